// Board > Registered Scenarios (32859): the manager of the registered
// scenarios of the work folder. The send inside it converts and packs a
// registered scenario on its own, never the open one; the frame is busy
// while it talks to the board.
#include "main_frame.h"

#include "orvix/compiler/chunks.h"
#include "orvix/compiler/ui/registered_scenario_dlg.h"

namespace orvix {

void CMainFrame::BindRegisteredCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowRegisteredScenarios(); }, WxCommandId(ID_REGISTERED_SCENARIOS));
}

void CMainFrame::ShowRegisteredScenarios() {
    if (m_bBusy) return;
    orvix::ShowRegisteredScenarios(this, m_link, m_strRegisteredDir, [this] {
        RegisteredSendJob job;
        job.env = CompileEnvironmentOfFrame();
        job.env.showProgress = false;
        job.pack = CompressorPacker(m_strCompressorPath);
        job.setBusy = [this](bool busy) { m_bBusy = busy ? 1 : 0; };
        return job;
    });
}

} // namespace orvix
