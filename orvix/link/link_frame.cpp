#include "link_frame.h"
#include "for_each_target.h"
#include "net_frames.h"
#include "net_link.h"

#include "platform/byte_io.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace orvix {

CLinkFrame::CLinkFrame() {
    m_protocol.SetLink(this);
    m_comm.SetPump([this] { PumpPendingMessages(); });
    // A write waiting for the line keeps the window served; the user's
    // Cancel taken meanwhile ends it (the rest of the frame never goes).
    m_comm.SetWriteWait([this] {
        PumpPendingMessages();
        return !m_bCommandCancelled && !(m_protocol.m_bCancelRequested && !m_bCancelBeforeWrite);
    });
    InitLinkDefaults();
}

CLinkFrame::~CLinkFrame() { CloseLink(); }

void CLinkFrame::InitLinkDefaults() {
    m_nComPort = 1;
    m_nBaudRate = 115200;
    m_nByteSize = 8;
    m_nParity = 0;
    m_nStopBits = 0;
    m_nFlowControl = 2;
    m_bLinkOpen = 0;
    m_serialRing.Reset();
    m_nNoCarrierMatch = 0;
    m_autoSendTimers = {};
    m_bNetOpen = false;
    m_nAdapter = 0;
    m_nNetMethod = NET_TCP;
}

void CLinkFrame::QueueChunk(const uint8_t* data, size_t count) {
    {
        std::unique_lock lock(m_queueMutex);
        // Hold the reader back while the user-interface thread is behind,
        // as a sent message would; closing the port releases it.
        while (m_chunks.size() >= kMaxQueuedChunks && m_comm.IsRunning())
            m_queueCv.wait_for(lock, std::chrono::milliseconds(20));
        if (!m_comm.IsRunning()) return;
        m_chunks.emplace_back(data, data + count);
        ++m_arrivals;
    }
    m_queueCv.notify_all();
    OnChunkQueued();
}

void CLinkFrame::DispatchCommChunks() {
    // Only as many bytes as the ring has room for: the rest stays queued
    // (and holds the reader back) until the exchange has taken more, so a
    // reply longer than the ring, arriving faster than it is read, is still
    // read whole.
    for (;;) {
        std::vector<uint8_t> chunk;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_chunks.empty()) break;
            size_t room = m_serialRing.Free();
            if (room == 0) break;
            std::vector<uint8_t>& front = m_chunks.front();
            if (front.size() <= room) {
                chunk = std::move(front);
                m_chunks.pop_front();
            } else {
                chunk.assign(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(room));
                front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(room));
            }
        }
        m_queueCv.notify_all();
        OnCommReceive(chunk.data(), chunk.size());
    }
}

void CLinkFrame::PumpPendingMessages() {
    DispatchCommChunks();
    Ui().PumpMessages();
    // Nothing to read on the current transport: give the receive paths a
    // moment instead of spinning (a message loop would wait the same way).
    ReceiveRing& ring = m_protocol.m_nLinkKind == LINK_NETWORK ? m_netRing : m_serialRing;
    // A network link that reads its socket on this thread: the reply wakes
    // this thread alone.
    if (m_protocol.m_nLinkKind == LINK_NETWORK && ring.Empty()) {
        INetLink* link = NetLink();
        if (m_bNetOpen && link && link->WaitHere(std::chrono::microseconds(500))) return;
    }
    // A network reply usually follows within some tens of microseconds: look
    // for it briefly before sleeping, which saves a thread wake-up per
    // exchange. (Serial bytes reach the ring only through this thread.)
    if (m_protocol.m_nLinkKind == LINK_NETWORK) {
        const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        while (ring.Empty() && std::chrono::steady_clock::now() < spinUntil) std::this_thread::yield();
    }
    if (ring.Empty()) {
        std::unique_lock lock(m_queueMutex);
        uint64_t seen = m_arrivals;
        // Bytes that came between the test above and the lock end the wait
        // at once too.
        m_queueCv.wait_for(lock, std::chrono::microseconds(500),
                           [&] { return m_arrivals != seen || !m_chunks.empty() || !ring.Empty(); });
    }
}

void CLinkFrame::PumpWithoutWaiting() {
    DispatchCommChunks();
    Ui().PumpMessages();
}

long CLinkFrame::OnCommReceive(const uint8_t* data, size_t count) {
    if (count == 0) return 0;
    static constexpr char kNoCarrier[] = "NO CARRIER";
    if (m_nNoCarrierMatch > 10 || m_nNoCarrierMatch < 0) m_nNoCarrierMatch = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = data[i];
        if (m_protocol.m_nLinkKind == LINK_MODEM) {
            if (b == static_cast<uint8_t>(kNoCarrier[m_nNoCarrierMatch])) {
                if (++m_nNoCarrierMatch == 10) {
                    m_protocol.m_bModemConnected = false;
                    m_nNoCarrierMatch = 0;
                }
            } else {
                m_nNoCarrierMatch = 0;
            }
        }
        m_serialRing.Put(b);  // a full ring marks itself and fails the exchange
    }
    return 1;
}

namespace {
constexpr unsigned IDS_CONNECTION_REFUSED_AT = 62646;
std::string& LinkRefusalSlot() {
    static std::string refusal;
    return refusal;
}
} // namespace

const std::string& LastLinkRefusal() { return LinkRefusalSlot(); }

CNetworkLink& CLinkFrame::OwnNetLink() {
    if (!m_ownNetLink) m_ownNetLink = std::make_unique<CNetworkLink>();
    return *m_ownNetLink;
}

INetLink* CLinkFrame::NetLink() { return m_pNetLink ? m_pNetLink : m_ownNetLink.get(); }

bool CLinkFrame::OpenNetLink() {
    if (INetLink* open = NetLink(); open && m_bNetOpen) open->Close();
    m_bNetOpen = false;
    m_protocol.m_nNetMethod = m_nNetMethod;
    if (!m_pNetLink) {
        NetLinkConfig c;
        c.method = m_nNetMethod == NET_UDP ? NET_UDP : NET_TCP;
        c.boardIp = m_nBoardIp;
        c.tcpPort = m_nTcpPort;
        c.udpDestIp = m_nUdpDestIp;
        c.udpDestPort = m_nUdpDestPort;
        c.adapter = m_nAdapter;
        c.bindIp = m_nBindIp;
        c.connectTimeoutMs = m_protocol.ReplyTimeoutMs();
        c.keepWaiting = [this] {
            PumpPendingMessages();
            return !m_protocol.m_bCancelRequested;
        };
        OwnNetLink().Configure(c);
    }
    INetLink* link = NetLink();
    m_netRing.Reset();
    LinkRefusalSlot().clear();
    bool ok = link->Open(m_netRing, [this, link] {
        {
            std::lock_guard lock(m_queueMutex);
            ++m_arrivals;
        }
        m_queueCv.notify_all();
        // The board closed the connection: no further bytes will come.
        if (link->PeerClosed()) OnLinkLostNoticed();
    });
    if (!ok) {
        // A refusal names the address: a wrong address or port, or a board
        // that takes no connection, is seen at once.
        if (!m_pNetLink && m_nNetMethod != NET_UDP && OwnNetLink().ConnectRefused())
            LinkRefusalSlot() = FillText(LoadResString(IDS_CONNECTION_REFUSED_AT),
                                         {Ipv4Text(m_nBoardIp) + ":" + std::to_string(m_nTcpPort)});
        return false;
    }
    m_bNetOpen = true;
    m_bLinkOpen = 1;
    TakeBackLossNotice();
    return true;
}

bool CLinkFrame::OpenLink(int port, int baud) {
    if (m_protocol.m_nLinkKind == LINK_NETWORK) return OpenNetLink();
    m_nComPort = port;
    m_nBaudRate = baud;
    LinkRefusalSlot().clear();
    // A port opened afresh has no failed write behind it.
    m_protocol.ClearWriteFailure();
    if (m_comm.IsRunning()) m_comm.Close();
    {
        std::lock_guard lock(m_queueMutex);
        m_chunks.clear();
    }
    m_comm.SetPortParams(static_cast<uint8_t>(port), static_cast<uint32_t>(baud), m_nByteSize, m_nParity,
                         m_nStopBits, m_nFlowControl);
    m_comm.CreateEvents();
    // The owner is in place before the reader starts, so no early byte is
    // dropped.
    m_comm.SetOwnerWindow([this](const uint8_t* d, size_t n) { QueueChunk(d, n); });
    m_comm.SetLostHandler([this] { OnLinkLostNoticed(); });
    if (m_comm.Open()) {
        m_bLinkOpen = 1;
        TakeBackLossNotice();
        return true;
    }
    m_bLinkOpen = 0;
    return false;
}

void CLinkFrame::OnConnect() { OpenLink(m_nComPort, m_nBaudRate); }

bool CLinkFrame::EnsureLinkOpen() {
    if (m_protocol.m_nLinkKind == LINK_NETWORK) {
        // Up to 100 attempts, but never longer than the retry limit in all,
        // and a Cancel (SetBusy(false)) during the attempts ends them.
        m_protocol.m_bCancelRequested = false;
        const auto start = std::chrono::steady_clock::now();
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (OpenLink(0, 0)) return true;
            auto pauseEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nNetRetryPauseMs);
            do {
                PumpPendingMessages();
                if (m_protocol.m_bCancelRequested) return false;
            } while (std::chrono::steady_clock::now() < pauseEnd);
            if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(m_nNetRetryLimitMs)) return false;
        }
        return false;
    }
    if (m_bLinkOpen && m_comm.IsOpen()) return true;
    if (!m_comm.IsOpen()) OnConnect();
    if (m_bLinkOpen && m_comm.IsOpen()) return true;
    Ui().ShowMessage(LoadResString(IDS_CHECK_BOARD_LINK), kAppCaption, MsgIcon::None);
    return false;
}

int CLinkFrame::CheckBoardLink(bool report) {
    int failed = -1;
    if (!EnsureLinkOpen()) failed = STEP_LINK;
    else if (!m_protocol.Handshake()) failed = STEP_HANDSHAKE;
    else if (!m_protocol.ReadDeviceInfo()) failed = STEP_DEVICE_INFO;
    else if (!m_protocol.ReadBoardSettings()) failed = STEP_BOARD_SETTINGS;
    // A handshake or read that failed on a damaged reply says so.
    if (failed >= 0 && report) {
        const int result = failed == STEP_LINK ? TARGET_LINK_FAILED : NoValidReplyResult(*this);
        ShowBoardFailure(failed, ResultNote(result), result == TARGET_DAMAGED_REPLY);
    }
    return failed;
}

uint16_t CLinkFrame::ReadLinkByte() {
    if (m_protocol.m_nLinkKind == LINK_NETWORK) {
        INetLink* link = NetLink();
        if (!m_bNetOpen || !link || !link->IsOpen()) return LINK_CLOSED;
        // Bytes that arrived before the board closed are still handed out.
        uint16_t v = m_netRing.Take();
        if (v == RING_EMPTY && link->PeerClosed()) return LINK_CLOSED;
        return v;
    }
    // Bytes that arrived before the far end closed are still handed out.
    DispatchCommChunks();
    if (!m_comm.IsRunning()) return LINK_CLOSED;
    uint16_t v = m_serialRing.Take();
    if (v == RING_EMPTY && m_comm.HungUp()) return LINK_CLOSED;
    return v;
}

void CLinkFrame::ResetReceiveRing() {
    if (m_protocol.m_nLinkKind == LINK_NETWORK) {
        if (INetLink* link = NetLink(); m_bNetOpen && link) link->TakeArrived();
        m_netRing.Reset();
        return;
    }
    // Chunks still queued arrived before the request: they are as stale as
    // the bytes in the ring and must not open the coming reply.
    {
        std::lock_guard lock(m_queueMutex);
        m_chunks.clear();
    }
    m_queueCv.notify_all();
    m_serialRing.Reset();
}

void PumpPendingMessages() { Ui().PumpMessages(); }

int CLinkFrame::SendLinkData(const uint8_t* data, int length) {
    if (length <= 0) return 0;
    // The user cancelled the command in its wait window: whatever step of
    // it still runs, nothing more reaches the board.
    if (m_bCommandCancelled) return 0;
    if (m_protocol.m_nLinkKind == LINK_NETWORK) {
        INetLink* link = NetLink();
        if (!m_bNetOpen || !link) return 0;
        return link->Send(data, static_cast<size_t>(length));
    }
    // A serial line that did not take every byte (closed, gone, or not
    // emptying within the time its bytes need) is a failed write: the
    // frame did not go out whole. A Cancel during the write is none.
    if (!m_comm.IsRunning()) return 0;
    if (m_comm.HungUp()) return -1;
    m_bCancelBeforeWrite = m_protocol.m_bCancelRequested;
    if (m_comm.Write(data, static_cast<uint32_t>(length))) return 1;
    const bool cancelled = m_bCommandCancelled || (m_protocol.m_bCancelRequested && !m_bCancelBeforeWrite);
    return cancelled ? 0 : -1;
}

int CLinkFrame::SendLinkByte(uint8_t byte) { return SendLinkData(&byte, 1); }

uint32_t CLinkFrame::GetOutQueueCount() {
    return m_comm.IsOpen() ? m_comm.GetOutQueueCount() : 0;
}

void CLinkFrame::WaitUntilSent(int maxMs) {
    if (m_protocol.m_nLinkKind != LINK_NETWORK && m_comm.IsOpen()) m_comm.WaitUntilSent(maxMs);
}

void CLinkFrame::CloseLink() {
    m_comm.Close();
    {
        std::lock_guard lock(m_queueMutex);
        m_chunks.clear();
    }
    if (INetLink* link = NetLink(); link && m_bNetOpen) link->Close();
    m_bNetOpen = false;
    m_bLinkOpen = 0;
}

// A lost line -------------------------------------------------------------

bool CLinkFrame::LinkLost() const {
    if (m_comm.IsRunning() && m_comm.HungUp()) return true;
    const INetLink* link = m_pNetLink ? m_pNetLink : m_ownNetLink.get();
    return m_bNetOpen && link && link->IsOpen() && link->PeerClosed();
}

bool CLinkFrame::CheckLinkLost() {
    // A command or an exchange that runs learns of the loss from its reads
    // and must still read what arrived before it; the check runs again
    // when it has ended.
    if (CommandRunning() || !LinkLost()) return false;
    const bool serial = m_comm.IsRunning() && m_comm.HungUp();
    char text[512];
    if (serial) {
        const std::string port = "COM" + std::to_string(m_comm.m_nPort) + " (" + m_comm.DevicePath() + ")";
        std::snprintf(text, sizeof text, LoadResString(IDS_PORT_LOST).c_str(), port.c_str());
    } else {
        std::snprintf(text, sizeof text, LoadResString(IDS_BOARD_CLOSED_LINK).c_str(), Ipv4Text(m_nBoardIp).c_str());
    }
    CloseLink();
    // A modem behind a port that went away has no call left to hang up.
    if (serial) {
        m_protocol.m_bCdmaConnected = false;
        m_protocol.m_bModemConnected = false;
    }
    m_bLossShown = true;
    ShowLinkNotice(text);
    return true;
}

void CLinkFrame::TakeBackLossNotice() {
    if (!m_bLossShown) return;
    m_bLossShown = false;
    ShowLinkNotice("");
}

// Settings ----------------------------------------------------------------

void CLinkFrame::ApplySettings(const FrameSettings& s) {
    m_nComPort = s.comPort;
    m_nBaudRate = s.baudRate;
    m_nBoardIp = s.boardIp;
    m_nNetMethod = s.netMethod;
    m_nAdapter = s.adapter;
    CBoardProtocol& e = m_protocol;
    e.m_nBlockSize = s.blockSize;
    e.m_nStatusPeriod = s.statusPeriod;
    e.m_nTransferMethod = s.transferMethod;
    e.m_nReplyTimeout = s.replyTimeout;
    e.m_nLinkKind = s.linkKind;
    e.m_strPhoneNumber = s.phoneNumber;
    e.m_nDeviceCount = s.deviceCount;
    e.m_nPortCount = s.portCount;
    e.m_portList = s.portList;
    e.m_noAccident.Decode(s.noAccident);
    if (e.m_pDepartments && DecodeDepartmentTable(s.departments, *e.m_pDepartments)) {
        for (auto& d : *e.m_pDepartments) d.TerminateName();
    }
}

void CLinkFrame::CaptureSettings(FrameSettings& s) const {
    s.comPort = m_nComPort;
    s.baudRate = m_nBaudRate;
    s.boardIp = m_nBoardIp;
    s.netMethod = m_nNetMethod;
    s.adapter = m_nAdapter;
    const CBoardProtocol& e = m_protocol;
    s.blockSize = e.m_nBlockSize;
    s.statusPeriod = e.m_nStatusPeriod;
    s.transferMethod = e.m_nTransferMethod;
    s.replyTimeout = e.m_nReplyTimeout;
    s.linkKind = e.m_nLinkKind;
    s.phoneNumber = e.m_strPhoneNumber;
    s.deviceCount = e.m_nDeviceCount;
    s.portCount = e.m_nPortCount;
    s.portList = e.m_portList;
    std::vector<uint8_t> record = e.m_noAccident.Encode();
    if (record.size() == s.noAccident.size()) std::copy(record.begin(), record.end(), s.noAccident.begin());
    if (e.m_pDepartments) {
        std::vector<uint8_t> table = EncodeDepartmentTable(*e.m_pDepartments);
        if (table.size() == s.departments.size()) std::copy(table.begin(), table.end(), s.departments.begin());
    }
}

} // namespace orvix
