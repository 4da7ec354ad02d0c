// The main frame's link commands: Connect and Disconnect, the
// communication settings, the clock sending and the speed reset. The work
// is the link's (orvix/link/connection.h); here are the dialogs around it.
#include "main_frame.h"
#include "orvix_app.h"

#include "orvix/link/connection.h"
#include "orvix/link/exchange_gate.h"
#include "orvix/link/link_settings.h"
#include "orvix/link/net_link.h"
#include "orvix/link/ui/comm_setup_dlg.h"
#include "orvix/link/ui/net_connect_dlg.h"
#include "orvix/link/ui/serial_connect_dlg.h"
#include "orvix/link/ui/speed_reset_dlg.h"
#include "orvix/link/ui/time_send_interval_dlg.h"
#include "orvix/model/messages.h"
#include "platform/reasons.h"
#include "platform/resources.h"

#include <algorithm>

namespace orvix {

void CFrameLink::OnConnect() { m_frame->ConnectNow(); }

void CFrameLink::ShowLinkNotice(const std::string& text) {
    if (m_frame->GetStatusBar())
        m_frame->SetStatusText(wxString::FromUTF8(text.empty() ? LoadResString(AFX_IDS_IDLEMESSAGE) : text), 0);
}

void CFrameLink::OnLinkLostNoticed() {
    // Receive thread: the link is closed on the user-interface thread.
    m_frame->CallAfter([this] { CheckLinkLost(); });
}

void CMainFrame::BindLinkCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnConnect(); }, WxCommandId(ID_CONNECT));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_link.m_bLinkOpen == 0 && !m_link.CommandRunning()); },
         WxCommandId(ID_CONNECT));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDisconnect(); }, WxCommandId(ID_DISCONNECT));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCommSetup(); }, WxCommandId(ID_COMM_SETUP));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnTimeSendMethod(); }, WxCommandId(ID_TIME_SEND_METHOD));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSpeedReset(); }, WxCommandId(ID_SPEED_RESET));
    for (int id : {ID_COMM_SETUP, ID_SPEED_RESET})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateNoCommandRunning, this, WxCommandId(id));
}

void CMainFrame::OnConnect() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    ConnectNow();
}

void CMainFrame::ConnectNow() {
    CBoardProtocol& engine = m_link.m_protocol;
    ConnectRequest request;
    if (engine.m_nLinkKind == LINK_NETWORK) {
        CNetConnectDlg dlg(this);
        dlg.m_nNetMethod = m_link.m_nNetMethod;
        dlg.m_nAdapter = m_link.m_nAdapter;
        dlg.m_nBoardIp = m_link.m_nBoardIp;
        dlg.m_adapterNames = ListNetworkAdapters();
        dlg.m_echo = PingBoard;
        const bool ok = m_runNetConnect ? m_runNetConnect(dlg) : dlg.ShowModal() == wxID_OK;
        if (!ok) return;
        m_link.m_nNetMethod = static_cast<uint8_t>(dlg.m_nNetMethod);
        m_link.m_nAdapter = dlg.m_nAdapter;
        m_link.m_nBoardIp = dlg.m_nBoardIp;
    } else {
        if (engine.m_nLinkKind == LINK_MODEM) m_link.m_nBaudRate = 19200;
        CSerialConnectDlg dlg(this, m_link, m_pDialogues);
        dlg.m_nPort = m_link.m_nComPort;
        dlg.m_nBaud = m_link.m_nBaudRate;
        dlg.m_bPortEnabled = engine.m_nLinkKind != LINK_MULTIPORT;
        dlg.m_bBaudEnabled = engine.m_nLinkKind != LINK_MODEM;
        const bool ok = m_runSerialConnect ? m_runSerialConnect(dlg) : dlg.ShowModal() == wxID_OK;
        if (!ok) return;
        request.port = dlg.m_nPort;
        request.baud = dlg.m_nBaud;
    }
    // A new Connect replaces the link: what the status bar said of a board
    // connected before holds no more, whatever this one comes to.
    m_link.ShowLinkNotice("");
    m_lastConnect = RunConnect(m_link, request, m_pDialogues);
    // A failure has its box and a cancel wants nothing; a board that
    // answered is said in the status bar, where "Ready" stood, until the
    // link closes. A one-way link read no board: nothing to say.
    const ConnectOutcome& out = m_lastConnect;
    if (out.result == TARGET_CONFIRMED && !out.cancelled && !out.failed && out.failedPorts.empty() &&
        m_link.m_bLinkOpen)
        m_link.ShowLinkNotice(LoadResString(IDS_LINK_CONNECTED));
}

void CMainFrame::OnDisconnect() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    DisconnectLink(m_link, m_pDialogues);
    m_link.ShowLinkNotice("");
}

void CMainFrame::CloseLinkForExit() {
    DisconnectLink(m_link, m_pDialogues);
    m_link.CloseLink();
}

void CMainFrame::OnCommSetup() {
    // The settings change the link under a running exchange otherwise.
    CBoardCommandScope command(m_link);
    if (!command) return;
    CBoardProtocol& engine = m_link.m_protocol;
    CommSetupValues values = CommSetupValues::FromProtocol(engine);
    CCommSetupDlg dlg(this, wxGetApp().m_nLanguage);
    dlg.m_nBlockSize = values.blockSize;
    dlg.m_nTransferMethod = values.transferMethod;
    dlg.m_nLinkKind = values.linkKind;
    dlg.m_nStatusPeriod = values.statusPeriod;
    dlg.m_nReplyTimeout = values.replyTimeout;
    dlg.m_strPhoneNumber = values.phoneNumber;
    dlg.m_chosenPorts = values.chosenPorts;
    const bool ok = m_runCommSetup ? m_runCommSetup(dlg) : dlg.ShowModal() == wxID_OK;
    if (!ok) return;
    values.blockSize = dlg.m_nBlockSize;
    values.transferMethod = dlg.m_nTransferMethod;
    values.linkKind = dlg.m_nLinkKind;
    values.statusPeriod = dlg.m_nStatusPeriod;
    values.replyTimeout = dlg.m_nReplyTimeout;
    values.phoneNumber = dlg.m_strPhoneNumber;
    values.chosenPorts = dlg.m_chosenPorts;
    // A link of the old kind is closed the old way before the kind changes.
    if (values.linkKind != engine.m_nLinkKind && m_link.m_bLinkOpen) DisconnectLink(m_link, m_pDialogues);
    values.ApplyTo(engine);
}

namespace {
// A menu text as a sentence names the command: no access key, no "...".
std::string CommandName(std::string label) {
    label = label.substr(0, label.find('\t'));
    for (size_t at = label.find("(&"); at != std::string::npos; at = label.find("(&")) {
        const size_t close = label.find(')', at);
        if (close == std::string::npos) break;
        label.erase(at, close - at + 1);
    }
    label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
    while (!label.empty() && (label.back() == '.' || label.back() == ' ')) label.pop_back();
    return label;
}
} // namespace

bool CMainFrame::RefusedOverNetwork(int command) {
    if (m_link.m_protocol.m_nLinkKind != LINK_NETWORK) return false;
    // Nothing at all happened before: the user could not tell why.
    constexpr unsigned IDS_NOT_OVER_NETWORK = 62391;
    ShowErrorMessage(FillText(LoadResString(IDS_NOT_OVER_NETWORK), {CommandName(LoadMenuText(command))}));
    return true;
}

void CMainFrame::OnTimeSendMethod() {
    if (RefusedOverNetwork(ID_TIME_SEND_METHOD)) return;
    CTimeSendIntervalDlg dlg(this);
    dlg.m_nInterval = m_settings.timeSendGap;
    const bool ok = m_runTimeSendDlg ? m_runTimeSendDlg(dlg) : dlg.ShowModal() == wxID_OK;
    if (!ok) return;
    m_settings.timeSendGap = dlg.m_nInterval;
    const bool known = dlg.m_nInterval > 0 && dlg.m_nInterval < static_cast<int>(TIME_SEND_INTERVALS.size());
    RestartTimeSendTimer(known ? TIME_SEND_INTERVALS[static_cast<size_t>(dlg.m_nInterval)] : 0);
}

void CMainFrame::RestartTimeSendTimer(int periodMs) {
    StopTimer(m_timeSendTimer, m_nTimeSendTimer);
    if (periodMs > 0) StartTimer(m_timeSendTimer, m_nTimeSendTimer, TIMER_TIME_SEND, periodMs, false);
}

void CMainFrame::OnSpeedReset() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    if (m_link.m_protocol.m_nLinkKind != LINK_SERIAL) {
        // The reset speaks to one board on a serial port.
        constexpr unsigned IDS_SPEED_RESET_NORMAL_ONLY = 62384;
        ShowErrorMessage(LoadResString(IDS_SPEED_RESET_NORMAL_ONLY));
        return;
    }
    // The frame's speed becomes 115200 only when the board acknowledges.
    CSpeedResetDlg dlg(this, m_link);
    dlg.m_nPort = m_link.m_nComPort;
    dlg.m_nBaud = 115200;
    dlg.ShowModal();
}

} // namespace orvix
