// The main frame's settings commands: Screen size (32778) and Preview
// (32845) change the board's size or the zoom and re-create the simulation
// window; the accident-free settings (32849), the departmental ones (32871)
// and the registered-scenario manager (32859) hand the link's data to
// their dialogs and take it back. The values are worked out headless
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
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnNoAccidentSetting(); }, WxCommandId(ID_NOACCIDENT_SETTING));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDeptNoAccidentSetting(); }, WxCommandId(ID_DEPT_NOACCIDENT_SETTING));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnRegisteredScenarios(); }, WxCommandId(ID_REGISTERED_SCENARIOS));
    for (int id : {ID_SCREEN_SIZE, ID_PREVIEW_SETTING, ID_DEPT_NOACCIDENT_SETTING})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateWhenNotSimulating, this, WxCommandId(id));
}

void CMainFrame::OnUpdateWhenNotSimulating(wxUpdateUIEvent& event) { event.Enable(!m_wndSimBar.m_bPlaying); }

namespace {

// One of the commands that change how the board is shown: its dialog gets
// the values of the settings, OK applies them and re-creates the window.
void ChangeBoardView(CMainFrame& frame, int dialogId, DialogValues (*valuesOf)(const EditorSettings&),
                     bool (*apply)(EditorSettings&, const DialogValues&)) {
    if (!frame.m_wndEditor || frame.m_wndSimBar.m_bPlaying) return;
    EditorSettings& settings = frame.EditorSettingsBlock();
    DialogValues values = valuesOf(settings);
    if (!frame.m_wndEditor->Dialogs().Run(dialogId, values)) return;
    if (apply(settings, values)) frame.ShowSimulationBar();
}

} // namespace

void CMainFrame::OnScreenSize() { ChangeBoardView(*this, IDD_SCREEN_SIZE, ScreenSizeDialogValues, ApplyScreenSize); }

void CMainFrame::OnPreviewSetting() {
    ChangeBoardView(*this, IDD_PREVIEW_SETTINGS, PreviewDialogValues, ApplyPreviewSetting);
}

void CMainFrame::OnNoAccidentSetting() {
    if (!m_runNoAccidentDlg) return;
    NoAccidentDialogData data{m_link.m_bLinkOpen != 0, m_link.m_protocol.m_noAccident};
    if (!m_runNoAccidentDlg(data)) return;
    // The record carries the day it was last set.
    data.record.updateDate = CurrentDateYymmdd();
    m_link.m_protocol.m_noAccident = data.record;
}

void CMainFrame::OnDeptNoAccidentSetting() {
    CBoardProtocol& engine = m_link.m_protocol;
    if (engine.m_nLinkKind == LINK_NETWORK) {
        Ui().ShowMessage(" Unsupported function !!!", kAppCaption, MsgIcon::Information);
        return;
    }
    if (!m_runDeptNoAccidentDlg) return;
    DeptNoAccidentDialogData data;
    data.linkOpen = m_link.m_bLinkOpen != 0;
    data.table = engine.m_pDepartments ? *engine.m_pDepartments : DefaultDepartmentTable(CurrentDateYymmdd());
    if (!m_runDeptNoAccidentDlg(data)) return;
    if (!engine.m_pDepartments) engine.m_pDepartments = std::make_unique<DepartmentTable>();
    *engine.m_pDepartments = data.table;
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
