// Board > Registered Scenarios (32859): the work folder is settled first
// (asked for once when none exists), then the manager of its registered
// scenarios runs, with or without one. The send inside it converts and packs a
// registered scenario on its own, never the open one; the frame is busy
// while it talks to the board.
#include "main_frame.h"

#include "orvix/compiler/chunks.h"
#include "orvix/compiler/compile_strings.h"
#include "orvix/compiler/direct_scenario_list.h"
#include "orvix/link/exchange_gate.h"
#include "orvix/model/file_path.h"
#include "orvix/model/settings_commands.h"
#include "platform/resources.h"
#include "platform/ui_services.h"
#include "orvix/compiler/ui/registered_scenario_dlg.h"

#include <filesystem>

#include <wx/dirdlg.h>

namespace orvix {

void CMainFrame::BindRegisteredCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnRegisteredScenarios(); }, WxCommandId(ID_REGISTERED_SCENARIOS));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateNoCommandRunning, this, WxCommandId(ID_REGISTERED_SCENARIOS));
}

void CMainFrame::OnRegisteredScenarios() {
    if (RefusedOverNetwork(ID_REGISTERED_SCENARIOS)) return;
    // The manager sends to the board: it holds the link while it is open.
    CBoardCommandScope command(m_link);
    if (!command) return;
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
    auto announce = [](const std::string& folder) {
        Ui().ShowMessage(LoadResString(IDS_REGISTERED_FOLDER_CHOSEN) + "\n" + folder, kAppCaption, MsgIcon::Information);
    };
    // Without a folder the manager still opens: its list stays empty until
    // its own folder change finds one.
    const std::string folder = ResolveRegisteredFolder(m_strRegisteredDir, choose, exists, announce);
    if (m_runRegisteredScenarioDlg) {
        CDirectScenarioList list;
        if (list.SetFolder(folder)) list.Load();
        m_runRegisteredScenarioDlg(list);
        return;
    }
    ShowRegisteredScenarios();
}

void CMainFrame::ShowRegisteredScenarios() {
    RunRegisteredScenarioManager(this, m_link, m_strRegisteredDir, [this] {
        RegisteredSendJob job;
        job.env = CompileEnvironmentOfFrame();
        job.env.showProgress = false;
        job.pack = CompressorPacker(m_strCompressorPath);
        // The command holds the link for the manager's whole run.
        job.setBusy = [](bool) {};
        return job;
    });
}

} // namespace orvix
