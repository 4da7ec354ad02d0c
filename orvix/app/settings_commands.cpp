// The main frame's settings commands: Screen size (32778) and Preview
// (32845) change the board's size or the zoom and re-create the simulation
// window; the registered-scenario manager (32859) gets the work folder's
// list. (The accident-free commands are in no_accident_commands.cpp.) The values are worked out headless
// (orvix/model/settings_commands.h).
#include "main_frame.h"

#include "orvix/compiler/direct_scenario_list.h"
#include "orvix/editor/editor_form.h"
#include "orvix/model/file_path.h"
#include "orvix/model/frame_settings.h"
#include "orvix/model/settings_commands.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <filesystem>

#include <wx/dirdlg.h>

namespace orvix {

namespace {

constexpr unsigned IDS_SELECT_REGISTERED_FOLDER = 61540;

} // namespace

void CMainFrame::BindSettingsCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnScreenSize(); }, WxCommandId(ID_SCREEN_SIZE));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnPreviewSetting(); }, WxCommandId(ID_PREVIEW_SETTING));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnRegisteredScenarios(); }, WxCommandId(ID_REGISTERED_SCENARIOS));
    for (int id : {ID_SCREEN_SIZE, ID_PREVIEW_SETTING, ID_DEPT_NOACCIDENT_SETTING})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateWhenNotSimulating, this, WxCommandId(id));
}

void CMainFrame::OnUpdateWhenNotSimulating(wxUpdateUIEvent& event) { event.Enable(!m_wndSimBar.m_bPlaying); }

void CMainFrame::OnScreenSize() {
    if (!m_wndEditor || m_wndSimBar.m_bPlaying) return;
    EditorSettings& settings = EditorSettingsBlock();
    DialogValues values = ScreenSizeDialogValues(settings);
    if (!m_wndEditor->Dialogs().Run(IDD_SCREEN_SIZE, values)) return;
    if (ApplyScreenSize(settings, values)) ShowSimulationBar();
}

void CMainFrame::OnPreviewSetting() {
    if (!m_wndEditor || m_wndSimBar.m_bPlaying) return;
    EditorSettings& settings = EditorSettingsBlock();
    DialogValues values = PreviewDialogValues(settings);
    if (!m_wndEditor->Dialogs().Run(IDD_PREVIEW_SETTINGS, values)) return;
    if (ApplyPreviewSetting(settings, values)) ShowSimulationBar();
}

void CMainFrame::OnRegisteredScenarios() {
    if (m_link.m_protocol.m_nLinkKind == LINK_NETWORK) return;
    const std::string title = LoadResString(IDS_SELECT_REGISTERED_FOLDER);
    auto choose = [this, &title]() -> std::string {
        if (m_chooseFolder) return m_chooseFolder(title);
        wxDirDialog dlg(this, wxString::FromUTF8(title), wxEmptyString, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        return dlg.ShowModal() == wxID_OK ? dlg.GetPath().utf8_string() : std::string();
    };
    auto exists = [](const std::string& folder) {
        std::error_code ec;
        return std::filesystem::is_directory(CFilePath::ToNative(folder), ec);
    };
    auto announce = [](const std::string& folder) { Ui().ShowMessage(folder, kAppCaption, MsgIcon::Information); };
    const std::string folder = ResolveRegisteredFolder(m_strRegisteredDir, choose, exists, announce);
    if (folder.empty()) return;
    CDirectScenarioList list;
    if (!list.SetFolder(folder)) return;
    list.Load();
    if (m_runRegisteredScenarioDlg) m_runRegisteredScenarioDlg(list);
}

} // namespace orvix
