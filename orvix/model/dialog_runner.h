// How the editor opens its modal dialogs: every opener names the dialog by
// its template id, puts the values in, and on OK takes the values back out.
// No dialog writes an item or a setting itself. The program installs a
// runner that shows the real dialogs; tests install a scripted one
// (testing/scripted_dialogs.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvix {

// The values of one dialog, by field name (the dialog's member names).
struct DialogValues {
    std::map<std::string, int> ints{};
    std::map<std::string, std::string> strings{};
    std::map<std::string, std::vector<uint32_t>> arrays{};

    int Int(const std::string& name, int fallback = 0) const {
        auto it = ints.find(name);
        return it == ints.end() ? fallback : it->second;
    }
    std::string String(const std::string& name) const {
        auto it = strings.find(name);
        return it == strings.end() ? std::string() : it->second;
    }
    std::vector<uint32_t> Array(const std::string& name) const {
        auto it = arrays.find(name);
        return it == arrays.end() ? std::vector<uint32_t>() : it->second;
    }
};

class IDialogRunner {
public:
    virtual ~IDialogRunner() = default;
    // Runs dialog `dialogId` modally with `values` in; true on OK, with
    // `values` then holding what the dialog returned. On Cancel (or for a
    // dialog the runner does not know) false and `values` unchanged.
    virtual bool Run(int dialogId, DialogValues& values) = 0;
};

// Template ids of the dialogs the editor opens.
enum EditorDialogId : int {
    IDD_SCREEN_SIZE = 140,    // in/out: m_nModulesAcross, m_nModulesDown, m_nModuleWidth, m_nModuleHeight
    IDD_WAIT_TIME = 173,      // in/out: m_nWaitValue, m_nWaitUnit
    IDD_TEXT_ADD = 186,       // see text_add_dlg.h
    IDD_EFFECT_EDIT = 203,    // in/out: m_nEffect, m_nFrames, m_nDelay (-1: catalogue default)
    IDD_AREA_SELECT = 204,    // in: m_nModulesAcross, m_nModulesDown; in/out: m_nStartX, m_nStartY, m_nEndX, m_nEndY
    IDD_IMAGE_TYPE = 205,     // in/out: m_nImageFormat
    IDD_TIME_DISPLAY = 212,   // in/out: m_nSize, m_nSeconds, m_bDoubleWidth, m_nFormat, m_crColor
    IDD_PREVIEW_SETTINGS = 219,  // in/out: m_nZoomIndex, m_bShowGrid
    IDD_TAB_POSITION = 226,   // in/out: m_tabPositions (256 entries)
    IDD_TIME_SCHEDULE = 227,  // in/out: m_nHour, m_nMinute
    IDD_NO_ACCIDENT_DISPLAY = 229,  // in/out: m_nKind, m_nSize, m_nColorIndex, m_nDisplayFlags; in: m_strFontDir
    IDD_BRIGHTNESS = 230,     // in/out: m_nBrightness, m_nHour, m_nMinute
    IDD_DDAY = 231,           // in/out: m_nTargetDate, m_nForm, m_nSize, m_nColorIndex, m_nDisplayFlags; in: m_strFontDir
    IDD_COLOR_ITEM = 232,     // in/out: m_crColor (COLORREF)
    IDD_KEY_ID = 237,         // in/out: m_nKeyId
    IDD_EXTERNAL_INFO = 238,  // in/out: m_nSize, m_nFormat, m_bDoubleWidth, m_crColor; out also m_nColorIndex
    IDD_DATE_SCHEDULE = 239,  // in/out: m_nFromDate, m_nToDate (yymmdd), m_nDateKind
    IDD_DEPT_NO_ACCIDENT_DISPLAY = 258,  // in/out: m_nDepartment, m_nColumn, m_nSize, m_nColorIndex
    IDD_ANNUAL_SCHEDULE = 261,  // in: m_nYear, m_nWeekdays, m_dayList; out: also m_nDayCount, m_nListLength
    IDD_EXTERNAL_OUTPUT = 326,  // in/out: m_nPort, m_nValue
    IDD_LED_COLOR = 334,      // in/out: m_crFirstLed, m_crSecondLed
};

} // namespace orvix
