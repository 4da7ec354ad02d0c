// Board > Registered Scenarios (32859): the manager of the registered
// scenarios of the work folder. The send inside it converts and packs a
// registered scenario on its own, never the open one; the frame is busy
// while it talks to the board.
#include "main_frame.h"

#include "orvix/compiler/chunks.h"
#include "orvix/compiler/text_renderers.h"
#include "orvix/compiler/ui/registered_scenario_dlg.h"

#include <wx/gdicmn.h>

namespace orvix {

void CMainFrame::BindRegisteredCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ShowRegisteredScenarios(); }, WxCommandId(ID_REGISTERED_SCENARIOS));
}

void CMainFrame::ShowRegisteredScenarios() {
    if (m_bBusy) return;
    orvix::ShowRegisteredScenarios(this, m_link, m_strRegisteredDir, [this] {
        RegisteredSendJob job;
        job.env.settings = EditorSettingsBlock();
        job.env.sources.imagePackages = &m_imagePackages;
        job.env.sources.imagePackageDir = m_strImagePackageDir;
        static RenderingTextRenderer textRenderer;
        job.env.sources.textRenderer = &textRenderer;
        job.env.tempFolder = m_strTempDir;
        job.env.showProgress = false;
        const int dpi = wxGetDisplayPPI().GetHeight();
        job.env.screenDpiY = dpi > 0 ? dpi : 96;
        job.pack = CompressorPacker(m_strCompressorPath);
        job.setBusy = [this](bool busy) { m_bBusy = busy ? 1 : 0; };
        return job;
    });
}

} // namespace orvix
