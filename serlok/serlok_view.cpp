/*
 * Joins the serial or TCP link, the terminal window, the capture file and the stored settings.
 * Received chunks are routed on the user-interface thread to ShowReceived, which captures and then
 * displays them; typed keys go the other way through SendBytes. OnInitialUpdate must run once
 * before there is a terminal, and it also loads the settings that OpenConnection works from.
 * OnConnect changes those settings, and the destructor saves them.
 */
#include "serlok/serlok_view.h"

#include "platform/profile.h"
#include "platform/ui_services.h"
#include "serlok/serlok_ids.h"
#include "serlok/terminal_edit.h"
#include "serlok/ui/connection_dlg.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/sizer.h>

#include <cstdio>

namespace orvix::serlok {

namespace {
constexpr int kConnectTries = 4;
constexpr int kConnectTimeoutMs = 3000;
} // namespace

CSerlokView::CSerlokView(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    // Chunks wait in the link until the user-interface thread routes them.
    std::weak_ptr<bool> alive = m_alive;
    // Only queues work, so it may be called from the link's receive thread. The lambda holds a
    // weak pointer because a queued call can outlive the view: lock() then yields null and the
    // link is not touched.
    m_link.SetNotify([this, alive] {
        wxTheApp->CallAfter([this, alive] {
            if (alive.lock()) m_link.RouteReceived();
        });
    });
    m_link.SetShowSink([this](const uint8_t* d, size_t n) { ShowReceived(d, n); });
    m_link.SetPeerClosedNotice([this](const std::string& reason) { OnPeerClosed(reason); });
    m_link.SetUiPump([] { Ui().PumpMessages(); });
}

CSerlokView::~CSerlokView() {
    SaveSettings();
    *m_alive = false;
    // Cleared before the disconnect, so that data arriving during the shutdown queues no further
    // calls.
    m_link.SetNotify(nullptr);
    // The TCP receive thread has ended before the view's memory goes.
    m_link.Disconnect();
    m_capture.Close();
}

// Runs at start-up and again for New, Open and a recent file. The terminal and its sizer are made
// only the first time, while the settings are read from the profile on each call.
void CSerlokView::OnInitialUpdate() {
    if (m_xmodemFolder.empty()) m_xmodemFolder = U(wxFileName::GetCwd());
    if (!m_pEdit) {
        m_pEdit = new CTerminalEdit(this, 1000);
        m_pEdit->SetOwnerWindow(this);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pEdit, 1, wxEXPAND);
        SetSizer(sizer);
        // Typed keys go to the board only while connected; the screen shows
        // only what the board echoes.
        m_pEdit->SetKeySink([this](std::string_view bytes) {
            // False tells the terminal that no link took the key. Once connected the answer is
            // true even if the send fails, since SendBytes has already shown the error.
            if (!Connected()) return false;
            SendBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            return true;
        });
    }
    LoadSettings();
    // The link's mode is set before anything opens. A stored TCP choice goes no further than this
    // and waits for Connect.
    m_link.SetTcpMode(m_settings.IsTcp());
    // Only a port the user chose before opens by itself: a first start
    // (no port stored) waits for Connect instead of trying some device.
    if (!m_settings.IsTcp() && Profile().HasKey(kSerlokSection, "Port")) OpenConnection();
    m_pEdit->SetFocus();
}

void CSerlokView::LoadSettings() { m_settings = LoadSerlokSettings(Profile()); }

void CSerlokView::SaveSettings() {
    SaveSerlokSettings(Profile(), m_settings);
    Profile().Flush();
}

// Opens whatever m_settings describes and reports the outcome itself, so callers need no message
// of their own. A serial port is announced on success too; a TCP link reports only failure.
bool CSerlokView::OpenConnection() {
    std::string error;
    char text[64];
    if (m_settings.IsTcp()) {
        if (!m_link.OpenTcp(m_settings.Host(), static_cast<uint16_t>(m_settings.tcpPort), kConnectTries,
                            kConnectTimeoutMs, error)) {
            Ui().ShowMessage("Failed Socket Connect " + (error.empty() ? std::string() : "(" + error + ")"), "Socket",
                             MsgIcon::Error);
            return false;
        }
        return true;
    }
    bool ok = m_link.OpenSerial(m_settings.port, static_cast<uint32_t>(m_settings.baudRate), m_settings.dataBits,
                                m_settings.parity, m_settings.stopBits, m_settings.flowCtrl, error);
    // Port 3 gives "COM3 Open success."; a failure adds the link's reason on a second line when
    // there is one. Even the longest int leaves the text well within the 64 bytes.
    std::snprintf(text, sizeof text, ok ? "COM%d Open success." : "COM%d couldn't open. ", m_settings.port);
    Ui().ShowMessage(text + (ok || error.empty() ? std::string() : "\n" + error), "Commport",
                     ok ? MsgIcon::Information : MsgIcon::Error);
    return ok;
}

// Fills the dialog from the settings and takes its values back only on OK. The new choice stays in
// m_settings even if opening then fails, so the next dialog shows it again.
void CSerlokView::OnConnect() {
    CConnectionDlg dlg(this);
    dlg.m_nPort = m_settings.port;
    dlg.m_nBaudRate = m_settings.baudRate;
    dlg.m_nDataBits = m_settings.dataBits;
    dlg.m_nParity = m_settings.parity;
    dlg.m_nStopBits = m_settings.stopBits;
    dlg.m_nFlowCtrl = m_settings.flowCtrl;
    dlg.m_bConnected = m_settings.IsTcp() ? m_link.TcpConnected() : m_link.SerialOpen();
    dlg.m_nHost = m_settings.Host();
    dlg.m_nTcpPort = m_settings.tcpPort;
    if (dlg.Run() != wxID_OK) return;
    // One special port value stands for TCP; any other value selects a serial port.
    if (dlg.m_nPort == SERLOK_TCP_PORT) {
        if (m_link.TcpConnected()) return;  // connected: keep the link and its settings
        // A serial link is closed while the mode still names it, and only then does the mode
        // change.
        if (!m_link.TcpMode()) m_link.Disconnect();
        m_link.SetTcpMode(true);
        m_settings.port = SERLOK_TCP_PORT;
        m_settings.tcpIp = static_cast<int>(dlg.m_nHost);
        m_settings.tcpPort = dlg.m_nTcpPort;
        OpenConnection();
        return;
    }
    if (m_link.TcpMode()) m_link.Disconnect();
    m_link.SetTcpMode(false);
    // An open port keeps its settings and the dialog's values are dropped; to apply new ones the
    // user disconnects first.
    if (m_link.SerialOpen()) return;
    m_settings.port = dlg.m_nPort;
    m_settings.baudRate = dlg.m_nBaudRate;
    m_settings.dataBits = dlg.m_nDataBits;
    m_settings.parity = dlg.m_nParity;
    m_settings.stopBits = dlg.m_nStopBits;
    m_settings.flowCtrl = dlg.m_nFlowCtrl;
    OpenConnection();
}

void CSerlokView::OnDisconnect() { m_link.Disconnect(); }

void CSerlokView::OnPeerClosed(const std::string& reason) {
    Ui().ShowMessage(reason, "Socket", MsgIcon::Error);
}

// The capture gets the bytes as they came, before ShowChunk prepares them for the screen. Without
// a terminal they can still be captured but are not shown.
void CSerlokView::ShowReceived(const uint8_t* data, size_t count) {
    if (count < 1) return;
    if (m_capture.IsOpen() && !m_capture.Write(data, count))
        Ui().ShowMessage("The capture file could not be written; the capture has stopped.\n" + m_capturePath,
                         kSerlokCaption, MsgIcon::Error);
    if (m_pEdit) ShowChunk({data, count}, m_columns, *m_pEdit);
}

// Returns false in two cases: silently when no link is up, and after an error message when the
// link refuses the bytes.
bool CSerlokView::SendBytes(const uint8_t* data, size_t count) {
    if (!m_link.Connected()) return false;
    if (m_link.Send(data, count)) return true;
    Ui().ShowMessage(m_link.LastSendError(), kSerlokCaption, MsgIcon::Error);
    return false;
}

// Asked by the frame on every update event, so it only reads state. Commands not named here, such
// as Connect and the settings dialogs, are always enabled.
bool CSerlokView::IsCommandEnabled(int id) const {
    switch (id) {
    case ID_DISCONNECT:
    case ID_SEND_TEXT_FILE:
    case ID_BLOCK_SEND:
    case ID_SEND_TIME:
        return Connected();
    case ID_XMODEM_SEND:
        return false;
    case ID_XMODEM_RECEIVE:
        // XMODEM runs on the serial link only.
        return !m_link.TcpMode();
    // Start and Stop exclude each other: exactly one of them is enabled at a time.
    case ID_CAPTURE_START:
        return !Capturing();
    case ID_CAPTURE_STOP:
        return Capturing();
    default:
        return true;
    }
}

} // namespace orvix::serlok
