// What the application shell, the renderer and the compiler use of the
// editor: its item list (one row per element of g_scenarioItems) and its
// settings block. The editor view implements IItemListModel; tests use the
// fake in testing/fake_services.h.
#pragma once

#include "platform/profile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

class IItemListModel {
public:
    virtual ~IItemListModel() = default;
    virtual int RowCount() const = 0;
    // Deletes every row at once.
    virtual void DeleteAllRows() = 0;
    virtual void DeleteRow(int row) = 0;
    // Inserts a row whose first column shows `typeName` with the icon of
    // `itemType` and whose second column shows `description` (UTF-8).
    // False when the list refuses the row.
    virtual bool InsertRow(const std::string& typeName, const std::string& description, int itemType,
                           int row) = 0;
    // Selected rows in ascending order.
    virtual std::vector<int> SelectedRows() const = 0;
    // Where an inserted item goes: the first selected row (in front of
    // that item), else the row count (the end).
    virtual int GetInsertIndex() const = 0;
};

// The editor's settings, kept in profile section "GLOBAL".
struct EditorSettings {
    int PANELX = 256;
    int PANELY = 64;
    int MODULEX = 16;
    int MODULEY = 16;
    int DOTX = 1;
    int DOTY = 1;
    uint16_t IMAGEFORMAT = 2;  // RGY
    std::string IMAGEDIR = "C:";
    std::vector<uint32_t> TABPOS = DefaultTabs();
    std::string FONTFACE = "MS Sans Serif";
    std::string FONTSTYLE;  // default: string 61530 of the active module
    std::string FONTSIZE = "16";
    int TEXTCOLOR = 255;
    int BACKCOLOR = 0;
    int FIRSTLED = 255;     // COLORREF red
    int SECONDLED = 65280;  // COLORREF green
    int WAITTIME = 1000;
    int WAITUNIT = 1;       // 0 seconds, 1 milliseconds, 2 minutes
    int BOARDLINE = 0;
    int APPTYPE = 0;
    int APPMODE = 0;
    std::string APPXML = "http://";

    static std::vector<uint32_t> DefaultTabs();  // 64 x n, n = 1..256
};

inline constexpr const char* kEditorSection = "GLOBAL";
// The largest board side the settings keep (a 16-bit field's signed range).
inline constexpr int kMaxPanelSide = 32767;

// One of the nine ImageFormat codes of boards (1, 2, 4, 8, 9, 10, 11, 16, 32).
bool IsBoardImageFormatCode(int code);

// Reads the block with its defaults and fix-ups (PANELX/PANELY 16-32767,
// MODULEX/MODULEY below 1 become 16, DOTX/DOTY at least 1, an IMAGEFORMAT
// outside the nine codes becomes 2); a TABPOS value shorter than 1024 bytes
// is replaced by the defaults, which are written at once.
EditorSettings ReadEditorSettings(IProfile& profile);
// Writes what the view writes when it closes (APPTYPE, APPMODE, APPXML,
// FIRSTLED and SECONDLED are written by their own commands).
void WriteEditorSettings(IProfile& profile, const EditorSettings& s);

} // namespace orvix
