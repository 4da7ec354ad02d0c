// The main frame's SD-card commands: SD card output (32876) writes the open
// scenario onto a removable FAT32 card, SD card format (32877) formats a
// card for boards that play from it. The work is headless
// (orvix/compiler/sd_output.h, sd_format.h); here are the dialogs around it.
// Both refuse while a board command or another card command runs.
#include "main_frame.h"
#include "orvix_app.h"

#include "orvix/compiler/compile_strings.h"
#include "orvix/controls/message_box/message_box.h"
#include "orvix/compiler/sd_format.h"
#include "orvix/compiler/sd_output.h"
#include "orvix/compiler/text_renderers.h"
#include "orvix/files/scenario_file_io.h"
#include "orvix/compiler/ui/removable_drive_dlg.h"
#include "orvix/compiler/ui/sd_format_dlg.h"
#include "orvix/link/exchange_gate.h"
#include "orvix/model/globals.h"
#include "orvix/model/messages.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <wx/gdicmn.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace orvix {
namespace {

// The frame takes no input for as long as a card command writes.
class CardCommandScope {
public:
    explicit CardCommandScope(CMainFrame& frame) : m_disabler(&frame) {}

private:
    wxWindowDisabler m_disabler;
};

wxString W(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

} // namespace

void CMainFrame::BindSdCardCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSdOutput(); }, WxCommandId(ID_SD_OUTPUT));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { OnUpdateSdOutput(e); }, WxCommandId(ID_SD_OUTPUT));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSdFormat(); }, WxCommandId(ID_SD_FORMAT));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateNoCommandRunning, this, WxCommandId(ID_SD_FORMAT));
}

void CMainFrame::OnUpdateSdOutput(wxUpdateUIEvent& event) {
    event.Enable(m_wndSimBar.m_bRunAll == 0 && !g_scenarioItems.empty() && !m_link.CommandRunning());
}

void CMainFrame::OnSdOutput() {
    if (g_scenarioItems.empty()) return;
    // The card commands share the one-command rule of the board commands.
    CBoardCommandScope command(m_link);
    if (!command) return;
    CRemovableDriveDlg dlg(this);
    if (dlg.ShowModal() != wxID_OK || dlg.m_strDrive.empty()) return;
    CardCommandScope scope(*this);

    SdOutputJob job;
    // The output pumps messages; it works on its own copy of the items.
    const std::vector<ScenarioItem> snapshot = g_scenarioItems;
    job.items = snapshot;
    job.cardRoot = dlg.m_strDrive;
    job.containerPath = m_strProgramDir + m_strRs1Name;
    job.pack = CompressorPacker(m_strCompressorPath);
    job.env = CompileEnvironmentOfFrame();
    ShowSdOutputResult(WriteSdCard(job));
}

CompileEnvironment CMainFrame::CompileEnvironmentOfFrame() {
    CompileEnvironment env;
    env.settings = EditorSettingsBlock();
    env.sources.imagePackages = &m_imagePackages;
    env.sources.imagePackageDir = m_strImagePackageDir;
    static RenderingTextRenderer textRenderer;
    env.sources.textRenderer = &textRenderer;
    env.tempFolder = m_strTempDir;
    // A picture a scenario read wrote out is named by its embedded file.
    if (const ScenarioFileIo* io = wxGetApp().FileIo())
        env.sources.shownName = [io](const std::string& path) { return io->Copies().ShownName(path); };
    const int dpi = wxGetDisplayPPI().GetHeight();
    env.screenDpiY = dpi > 0 ? dpi : 96;
    return env;
}

void CMainFrame::OnSdFormat() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    CRemovableDriveDlg dlg(this);
    dlg.m_bAllowFat16 = true;
    if (dlg.ShowModal() != wxID_OK || dlg.m_strDrive.size() < 2 || !dlg.ChosenDrive()) return;
    const RemovableDrive drive = *dlg.ChosenDrive();
    if (HoldsSystemOrHome(drive, m_strProgramFolder)) {
        ShowErrorMessage(LoadResString(IDS_SD_FORMAT_REFUSED));
        return;
    }
    auto card = OpenDriveCard(drive);
    // Everything on the card goes: ask first, naming it, with No as default.
    if (ShowMessageBox(W(SdFormatQuestion(*card)), W(kAppCaption), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this) !=
        wxYES)
        return;
    CardCommandScope scope(*this);
    CSdFormatDlg format(this, drive.mountPoint, std::move(card));
    format.ShowModal();
}

} // namespace orvix
