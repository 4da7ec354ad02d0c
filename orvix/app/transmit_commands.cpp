// Transmit > Scenario (32805): the checks, compile and packing of
// PrepareTransmit, then the transmission dialog (175) or, for a board that
// stores item files, the transfer dialog (245). The frame is busy for the
// whole command (CBoardCommandScope); every way out clears it.
#include "main_frame.h"

#include "orvix/compiler/chunks.h"
#include "orvix/compiler/transmit_scenario.h"
#include "orvix/compiler/ui/transfer_dlg.h"
#include "orvix/compiler/ui/transmit_dlg.h"
#include "orvix/link/connection.h"
#include "orvix/link/exchange_gate.h"
#include "orvix/model/globals.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

namespace orvix {

void CMainFrame::BindTransmitCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnTransmitScenario(); }, WxCommandId(ID_TRANSMIT_SCENARIO));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateTransmitScenario, this, WxCommandId(ID_TRANSMIT_SCENARIO));
}

void CMainFrame::OnUpdateTransmitScenario(wxUpdateUIEvent& event) {
    event.Enable(!m_link.CommandRunning() && !g_scenarioItems.empty() && m_link.m_bLinkOpen != 0);
}

void CMainFrame::OnTransmitScenario() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    // The compile's hold on the board folder lasts until this command ends,
    // however it ends: another run may use the folder afterwards.
    struct LetGoOfBoardFolder {
        CompileMembers& members;
        ~LetGoOfBoardFolder() { members.m_boardFolderUse.reset(); }
    } letGo{*this};
    CBoardProtocol& p = m_link.m_protocol;
    TransmitPaths paths{m_strProgramDir + m_strRs1Name, m_strPackPath, m_strPackPath2};
    TransmitPlan plan;
    {
        // The board checks may wait the whole reply time-out: the progress
        // window is up from the start, takes the input of the other windows
        // and its Cancel ends the wait under way.
        // A Cancel there ends the command quietly.
        CBoardWaitWindow wait(m_link, LoadResString(IDS_TRANSMIT_TITLE));
        plan = PrepareTransmit(m_link, *this, paths, CompressorPacker(m_strCompressorPath));
    }
    if (plan.status == PrepareStatus::Ready) {
        int result = wxID_CANCEL;
        if (plan.mode.itemFileMode) {
            CTransferDlg dlg(this, m_link);
            dlg.m_nCapacity = plan.storageCapacity;
            dlg.m_nFreeBytes = plan.storageFree;
            dlg.m_strIndexPath = m_strMachDir + std::to_string(p.m_deviceInfo.machineNumber) + "/index.dat";
            dlg.m_entries = BuildTransferList(*this, m_strMachDir + std::to_string(p.m_deviceInfo.machineNumber) + "/",
                                              m_transferFiles.empty() ? std::string() : m_transferFiles[0]);
            dlg.m_sendList = &m_sendList;
            dlg.m_nMaxFileBytes = static_cast<uint64_t>(std::max(g_nMaxScenarioBytes, 0));
            dlg.m_bSizeIsPacked = g_bBoardAbove520;
            result = m_runTransferDlg ? m_runTransferDlg(dlg) : dlg.ShowModal();
        } else {
            CTransmitDlg dlg(this, m_link);
            dlg.m_strPackPath = paths.pack;
            dlg.m_compiled = plan.compiled;
            dlg.m_bPackedTwice = plan.packedTwice;
            dlg.m_nCapacity = plan.capacity;
            dlg.m_nFileSize = plan.containerSize;
            dlg.m_fUsage = plan.usage;
            dlg.m_nMode = plan.chunkMode ? 2 : 0;
            dlg.m_strContainerPath = paths.container;
            dlg.m_strChunkFolder = m_strSdPackDir;
            dlg.m_chunks = plan.chunks;
            dlg.m_nTotalBlocks = plan.totalBlocks;
            dlg.m_nTotalSize = plan.totalSize;
            result = m_runTransmitDlg ? m_runTransmitDlg(dlg) : dlg.ShowModal();
        }
        if (result != wxID_OK) p.m_bExchangeActive = false;
        if (p.m_nLinkKind == LINK_CDMA) {
            p.Pause(100);
            p.HangUpCdmaModem();
        }
    }
}

} // namespace orvix
