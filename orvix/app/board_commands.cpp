// The main frame's board commands: Board Settings, Transmit > Time and
// Transmit > Initialise. The work and the answer for every board are the
// link's (orvix/link/board_commands.h, board_settings_command.h); here are
// the menu bindings and the board information dialog.
#include "main_frame.h"
#include "orvix_app.h"

#include "orvix/link/board_commands.h"
#include "orvix/link/board_settings_command.h"
#include "orvix/link/exchange_gate.h"
#include "orvix/link/ui/board_info_dlg.h"
#include "orvix/link/ui/board_property_dlg.h"
#include "orvix/link/ui/package_dialogs.h"
#include "frame_art.h"
#include "orvix/link/ui/board_service_dialogs.h"

#include "platform/resources.h"
#include "platform/ui_services.h"

#include <ctime>

namespace orvix {

void CMainFrame::BindBoardCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnBoardSettings(); }, WxCommandId(ID_BOARD_SETTINGS));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSendTime(); }, WxCommandId(ID_TRANSMIT_TIME));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnInitBoard(); }, WxCommandId(ID_TRANSMIT_INIT));
}

// Every command here holds the link for its whole run, dialogs included
// (CBoardCommandScope); the dialogs' buttons hold it for each exchange they
// start (CExchangeScope).
void CMainFrame::OnBoardSettings() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    RunBoardSettings(m_link, {m_strAppPackageDir, m_strFontPackageDir}, AutoUpdateRunner(), [this] {
        CBoardInfoDlg dlg(this, m_link, wxGetApp().m_nLanguage == 1);
        dlg.m_deviceInfo = m_link.m_protocol.m_deviceInfo;
        dlg.m_settings = m_link.m_protocol.m_boardSettings;
        PlugServiceDialogs(dlg, m_link, wxGetApp().m_nLanguage == 1);
        dlg.ShowModal();
    });
}

void CMainFrame::OnSendTime() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    SendClock(m_link, [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local;
    });
}

void CMainFrame::OnInitBoard() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    // Initialising deletes every scenario on the boards: asked first, No
    // the default. The clock timer and the command-line tool never ask.
    if (!Ui().AskYesNoDefaultNo(LoadResString(IDS_ASK_INIT_BOARD), LoadResString(IDS_INIT_BOARD))) return;
    InitBoards(m_link);
}

// Board Information, Transmit > Program and the update window of Board
// Settings.
void CMainFrame::BindPackageCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnBoardInfo(); }, WxCommandId(ID_BOARD_INFO));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnProgramTransfer(); }, WxCommandId(ID_TRANSMIT_PROGRAM));
}

void CMainFrame::OnBoardInfo() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    DeviceInfo device;
    if (!ReadBoardProperties(m_link, device)) return;
    CBoardPropertyDlg dlg(this, DrawAppBitmap(32));
    dlg.m_deviceInfo = device;
    dlg.ShowModal();
}

void CMainFrame::OnProgramTransfer() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    CProgramSendDlg dlg(this, m_link);
    dlg.ShowModal();
}

PackageUpdateRunner CMainFrame::AutoUpdateRunner() {
    return [this](const std::string& path, int which, const std::string& info) {
        CAutoUpdateDlg dlg(this, m_link);
        dlg.m_strPackagePath = path;
        dlg.m_nPackageKind = which;
        dlg.m_nMode = UpdateModeFor(m_link.m_protocol, which);
        dlg.m_strInfo = info;
        dlg.m_strFontFolder = m_strFontPackageDir;
        dlg.m_bAnswer = false;
        dlg.ShowModal();
        return dlg.m_outcome;
    };
}

} // namespace orvix
