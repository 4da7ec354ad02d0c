// The no-accident dialogs: the site's accident-free record (228) and the
// table of department records (257). Each edits a copy; "전송" sends it to
// the board of the current link and, when the board confirms, makes it the
// engine's; "가져오기" reads the board's. A value is converted between days
// and hours only when the user edits it or sends: opening and OK change
// nothing, and "전송" sends the values as shown (in days, whole days).
#pragma once

#include "orvix/link/board_records.h"
#include "orvix/link/link_frame.h"

#include <functional>
#include <memory>
#include <string>
#include <wx/dialog.h>

class wxChoice;
class wxDatePickerCtrl;
class wxDateEvent;
class wxStaticText;
class wxTextCtrl;

namespace orvix {

// Date pickers hold yymmdd dates (year 2000 + yy). A date the record
// cannot mean is shown as `today` (ShownDate), the date a send writes.
uint32_t YymmddOfPicker(const wxDatePickerCtrl* picker);
void SetPickerYymmdd(wxDatePickerCtrl* picker, uint32_t yymmdd, uint32_t today);

class CNoAccidentDlg : public wxDialog {
public:
    enum {
        IDD = 228,
        IDC_SEND = 3, IDC_GET_INFO = 4,
        IDC_UNIT = 1143, IDC_INCREMENT = 1144, IDC_INCREMENT_UNIT = 1145, IDC_TARGET = 1146,
        IDC_TARGET_UNIT = 1147, IDC_ACHIEVED = 1148, IDC_ACHIEVED_UNIT = 1149, IDC_EXPECTED_DATE = 1150,
        IDC_START_DATE = 1151, IDC_HELP = 1152,
    };

    CNoAccidentDlg(wxWindow* parent, CLinkFrame& frame, bool korean);

    int m_bLinkOpen = 0;
    NoAccidentRecord m_record;
    int m_nUnit = 0;
    std::string m_strTarget, m_strAchieved, m_strIncrement, m_strHelp;
    // Today as yymmdd (the clock unless replaced).
    std::function<uint32_t()> m_today;

    void OnInitDialog();
    void OnGetInfo();
    void OnSend();
    void OnUnitChanged();
    void ShowValues();
    // Every value typed is a whole number the record holds in the unit
    // shown; else the first that is not is named with its range in a box,
    // gets the keyboard, and false (OK and Send then do nothing).
    bool CheckTypedValues();

private:
    void ShowUnitTexts();
    void OnValueEdited(wxTextCtrl* edit, int32_t& low, int32_t& high, std::string& text);
    void SetHelp(unsigned text);
    CLinkFrame& m_frame;
    bool m_bKorean;
    wxChoice* m_unit = nullptr;
    wxTextCtrl *m_target = nullptr, *m_achieved = nullptr, *m_increment = nullptr;
    wxStaticText *m_targetUnit = nullptr, *m_achievedUnit = nullptr, *m_incrementUnit = nullptr, *m_help = nullptr;
    wxDatePickerCtrl *m_expected = nullptr, *m_start = nullptr;
};

class CDeptNoAccidentDlg : public wxDialog {
public:
    enum {
        IDD = 257,
        IDC_EXPECTED_DATE = 1150, IDC_START_DATE = 1151, IDC_INCREMENT = 1144, IDC_TARGET = 1146,
        IDC_ACHIEVED = 1148, IDC_DEPARTMENT = 1214, IDC_NAME = 1215, IDC_SEND = 1216, IDC_GET_INFO = 1217,
        IDC_UNIT = 1218,
    };

    CDeptNoAccidentDlg(wxWindow* parent, CLinkFrame& frame, bool korean);

    std::unique_ptr<DepartmentTable> m_pTable;
    int m_bLinkOpen = 0;
    int m_nDepartment = 0;
    std::string m_strName, m_strTarget, m_strAchieved, m_strIncrement;
    int m_nUnit = 0;
    std::function<uint32_t()> m_today;

    void OnInitDialog();
    void ShowDepartment();
    void OnGetInfo();
    void OnSend();
    // As CNoAccidentDlg's, for the department shown: asked before OK, Send
    // and before another department or unit is shown.
    bool CheckTypedValues();

private:
    DepartmentRecord& Current() { return (*m_pTable)[static_cast<size_t>(m_nDepartment)]; }
    CLinkFrame& m_frame;
    bool m_bKorean;
    bool m_bFilling = false;
    wxChoice *m_department = nullptr, *m_unit = nullptr;
    wxTextCtrl *m_name = nullptr, *m_target = nullptr, *m_achieved = nullptr, *m_increment = nullptr;
    wxDatePickerCtrl *m_expected = nullptr, *m_start = nullptr;
};

} // namespace orvix
