#include "main_frame.h"

#include "platform/resources.h"

#include <wx/menu.h>

namespace orvix {

namespace {

wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

struct CommandMap {
    int commandId;
    int wxId;
};
const CommandMap kCommands[] = {
    {ID_FILE_NEW, wxID_NEW},
    {ID_FILE_OPEN, wxID_OPEN},
    {ID_FILE_SAVE, wxID_SAVE},
    {ID_FILE_SAVE_AS, wxID_SAVEAS},
    {ID_APP_EXIT, wxID_EXIT},
};

// Popup titles of menu 128 take the resource ids 1.. in menu order.
constexpr unsigned IDM_POPUP_FILE = 1;
constexpr unsigned AFX_IDS_APP_TITLE = 57344;

} // namespace

int CMainFrame::WxCommandId(int commandId) {
    for (const auto& c : kCommands)
        if (c.commandId == commandId) return c.wxId;
    return commandId;
}

CMainFrame::CMainFrame(wxDocManager* manager, const wxString& title)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, title, wxPoint(50, 50), wxSize(1024, 700)) {
    BuildMenuBar();
    BindSimulationCommands();
    InitLinkDefaults();
}

void CMainFrame::BuildMenuBar() {
    auto* file = new wxMenu;
    auto add = [&](int commandId) { file->Append(WxCommandId(commandId), Text(LoadMenuText(commandId))); };
    add(ID_FILE_NEW);
    add(ID_FILE_OPEN);
    add(ID_FILE_SAVE);
    add(ID_FILE_SAVE_AS);
    file->AppendSeparator();
    add(ID_APP_EXIT);
    auto* bar = new wxMenuBar;
    bar->Append(file, Text(LoadMenuText(IDM_POPUP_FILE)));
    SetMenuBar(bar);
}

void CMainFrame::SetDocumentTitle(const std::string& name) {
    std::string title = LoadResString(AFX_IDS_APP_TITLE);
    if (title.empty()) title = "Orvix";
    if (!name.empty()) title += " - " + name;
    SetTitle(Text(title));
}

void CMainFrame::InitLinkDefaults() {
    m_bLinkOpen = 0;
    m_bBusy = 0;
}

} // namespace orvix
