#include "link_frame.h"

#include "platform/byte_io.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <chrono>
#include <thread>

namespace orvix {

CLinkFrame::CLinkFrame() {
    m_protocol.SetLink(this);
    m_comm.SetPump([this] { PumpPendingMessages(); });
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
    for (;;) {
        std::vector<uint8_t> chunk;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_chunks.empty()) break;
            chunk = std::move(m_chunks.front());
            m_chunks.pop_front();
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
    bool idle = m_protocol.m_nLinkKind == LINK_NETWORK ? m_netRing.Empty() : m_serialRing.Empty();
    if (idle) {
        std::unique_lock lock(m_queueMutex);
        uint64_t seen = m_arrivals;
        m_queueCv.wait_for(lock, std::chrono::microseconds(500),
                           [&] { return m_arrivals != seen || !m_chunks.empty(); });
    }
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

bool CLinkFrame::OpenNetLink() {
    if (!m_pNetLink) return false;
    if (m_bNetOpen) {
        m_pNetLink->Close();
        m_bNetOpen = false;
    }
    m_netRing.Reset();
    bool ok = m_pNetLink->Open(m_netRing, [this] {
        {
            std::lock_guard lock(m_queueMutex);
            ++m_arrivals;
        }
        m_queueCv.notify_all();
    });
    if (!ok) return false;
    m_bNetOpen = true;
    m_bLinkOpen = 1;
    return true;
}

bool CLinkFrame::OpenLink(int port, int baud) {
    if (m_protocol.m_nLinkKind == LINK_NETWORK) return OpenNetLink();
    m_nComPort = port;
    m_nBaudRate = baud;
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
    if (m_comm.Open()) {
        m_bLinkOpen = 1;
        return true;
    }
    m_bLinkOpen = 0;
    return false;
}

void CLinkFrame::OnConnect() { OpenLink(m_nComPort, m_nBaudRate); }

bool CLinkFrame::EnsureLinkOpen() {
    if (m_protocol.m_nLinkKind == LINK_NETWORK) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (OpenLink(0, 0)) return true;
            PumpPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(m_nNetRetryPauseMs));
        }
        return false;
    }
    if (m_bLinkOpen && m_comm.IsOpen()) return true;
    if (!m_comm.IsOpen()) OnConnect();
    if (m_bLinkOpen && m_comm.IsOpen()) return true;
    Ui().ShowMessage(LoadResString(IDS_CHECK_BOARD_LINK), kAppCaption, MsgIcon::Information);
    return false;
}

int CLinkFrame::CheckBoardLink(bool report) {
    int failed = -1;
    if (!EnsureLinkOpen()) failed = STEP_LINK;
    else if (!m_protocol.Handshake()) failed = STEP_HANDSHAKE;
    else if (!m_protocol.ReadDeviceInfo()) failed = STEP_DEVICE_INFO;
    else if (!m_protocol.ReadBoardSettings()) failed = STEP_BOARD_SETTINGS;
    if (failed >= 0 && report) ShowBoardFailure(failed);
    return failed;
}

uint16_t CLinkFrame::ReadLinkByte() {
    if (m_protocol.m_nLinkKind == LINK_NETWORK) {
        if (!m_bNetOpen || !m_pNetLink || !m_pNetLink->IsOpen()) return LINK_CLOSED;
        return m_netRing.Take();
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
    if (m_protocol.m_nLinkKind == LINK_NETWORK) {
        if (!m_bNetOpen || !m_pNetLink) return 0;
        return m_pNetLink->Send(data, static_cast<size_t>(length));
    }
    if (!m_comm.IsOpen()) return 0;
    return m_comm.Write(data, static_cast<uint32_t>(length)) ? 1 : 0;
}

int CLinkFrame::SendLinkByte(uint8_t byte) { return SendLinkData(&byte, 1); }

uint32_t CLinkFrame::GetOutQueueCount() {
    return m_comm.IsOpen() ? m_comm.GetOutQueueCount() : 0;
}

void CLinkFrame::CloseLink() {
    m_comm.Close();
    {
        std::lock_guard lock(m_queueMutex);
        m_chunks.clear();
    }
    if (m_pNetLink && m_bNetOpen) m_pNetLink->Close();
    m_bNetOpen = false;
    m_bLinkOpen = 0;
}

// Settings ----------------------------------------------------------------

void CLinkFrame::LoadLinkSettings(IProfile& p) {
    m_nComPort = p.GetInt("COM", "PORT", 1);
    m_nBaudRate = p.GetInt("COM", "BAUDRATE", 115200);
    m_nBoardIp = static_cast<uint32_t>(p.GetInt("NETWORK", "IP", static_cast<int>(0xC0A80002)));
    m_nNetMethod = static_cast<uint8_t>(p.GetInt("NETWORK", "NETMETHOD", 0));
    m_nAdapter = p.GetInt("NETWORK", "ADAPTER", 0);

    CBoardProtocol& e = m_protocol;
    e.m_nBlockSize = p.GetInt("TRANSSET", "Blocksize", 512);
    e.m_nStatusPeriod = p.GetInt("TRANSSET", "Period", 1);
    e.m_nTransferMethod = p.GetInt("TRANSSET", "Direct", METHOD_RESPONSE);
    e.m_nReplyTimeout = p.GetInt("TRANSSET", "RecvGap", 15);
    e.m_nLinkKind = p.GetInt("TRANSSET", "Device", LINK_SERIAL);
    e.m_strPhoneNumber = p.GetString("TRANSSET", "RecvNum", "");
    e.m_nDeviceCount = p.GetInt("TRANSSET", "DeviceCount", 2);
    e.m_nPortCount = p.GetInt("TRANSSET", "PortCount", 0);
    auto ports = p.GetBinary("TRANSSET", "PortNum");
    if (!ports || ports->size() != e.m_portList.size() * 4) {
        ports = std::vector<uint8_t>(e.m_portList.size() * 4, 0);
        p.WriteBinary("TRANSSET", "PortNum", *ports);
    }
    ByteReader pr(*ports);
    for (auto& v : e.m_portList) v = pr.u32();

    uint32_t today = TodayYymmdd();
    auto sndv = p.GetBinary("NDB", "Sndv");
    if (!sndv || !e.m_noAccident.Decode(*sndv)) {
        e.m_noAccident = NoAccidentRecord::Defaults(today);
        p.WriteBinary("NDB", "Sndv", e.m_noAccident.Encode());
    }
    auto depart = p.GetBinary("NDB", "Depart");
    if (!depart || !DecodeDepartmentTable(*depart, *e.m_pDepartments)) {
        *e.m_pDepartments = DefaultDepartmentTable(today);
    } else {
        for (auto& d : *e.m_pDepartments) d.TerminateName();
    }
}

void CLinkFrame::SaveLinkSettings(IProfile& p) const {
    p.WriteInt("COM", "PORT", m_nComPort);
    p.WriteInt("COM", "BAUDRATE", m_nBaudRate);
    p.WriteInt("NETWORK", "IP", static_cast<int>(m_nBoardIp));
    p.WriteInt("NETWORK", "NETMETHOD", m_nNetMethod);
    p.WriteInt("NETWORK", "ADAPTER", m_nAdapter);
    const CBoardProtocol& e = m_protocol;
    p.WriteInt("TRANSSET", "Blocksize", e.m_nBlockSize);
    p.WriteInt("TRANSSET", "Period", e.m_nStatusPeriod);
    p.WriteInt("TRANSSET", "Direct", e.m_nTransferMethod);
    p.WriteInt("TRANSSET", "RecvGap", e.m_nReplyTimeout);
    p.WriteInt("TRANSSET", "Device", e.m_nLinkKind);
    p.WriteString("TRANSSET", "RecvNum", e.m_strPhoneNumber);
    p.WriteInt("TRANSSET", "DeviceCount", e.m_nDeviceCount);
    p.WriteInt("TRANSSET", "PortCount", e.m_nPortCount);
    std::vector<uint8_t> ports;
    ByteWriter w(ports);
    for (auto v : e.m_portList) w.u32(v);
    p.WriteBinary("TRANSSET", "PortNum", ports);
    p.WriteBinary("NDB", "Sndv", e.m_noAccident.Encode());
    p.WriteBinary("NDB", "Depart", EncodeDepartmentTable(*e.m_pDepartments));
}

} // namespace orvix
