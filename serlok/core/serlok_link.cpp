/*
 * Carries received bytes from the receive threads to the thread that pumps, and sends on the
 * transport that m_tcpMode selects. The receive side just appends chunks to a queue and signals;
 * RouteReceived, run by Pump, ReadByte and ResetRing, takes them in order, and Route hands each to
 * a sink or a ring by mode. The mutex guards the queue and the notify callback, while mode, rings
 * and sinks have no lock, so routing and reading belong on one thread.
 */
#include "serlok/core/serlok_link.h"

#include <algorithm>

namespace orvix {

SerlokLink::SerlokLink() {
    m_comm.SetOwnerWindow([this](const uint8_t* data, size_t count) {
        if (count == 0) return;
        Queue(Chunk{false, false, {}, std::vector<uint8_t>(data, data + count)});
    });
}

// Disconnect closes just the transport of the current mode. OpenTcp leaves an open serial port
// alone, so the port is closed here as well.
SerlokLink::~SerlokLink() {
    m_comm.SetOwnerWindow(nullptr);
    Disconnect();
    m_comm.Close();
}

void SerlokLink::SetNotify(std::function<void()> notify) {
    std::lock_guard lock(m_mutex);
    m_notify = std::move(notify);
}

// The callback is copied under the lock and called after its release, so it may call RouteReceived
// or SetNotify without deadlocking on the mutex.
void SerlokLink::Queue(Chunk chunk) {
    std::function<void()> notify;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(chunk));
        notify = m_notify;
    }
    if (notify) notify();
}

void SerlokLink::Inject(const uint8_t* data, size_t count, bool fromTcp) {
    if (count == 0) return;
    Queue(Chunk{fromTcp, false, {}, std::vector<uint8_t>(data, data + count)});
}

bool SerlokLink::OpenSerial(int port, uint32_t baud, int dataBits, int parity, int stopBits, int flowCtrl,
                            std::string& error) {
    StopTcp();
    // Stays set when the open fails; TCP chunks still queued are then dropped by Route as stale.
    m_tcpMode = false;
    if (m_comm.IsRunning()) m_comm.Close();
    m_comm.SetPortParams(static_cast<uint8_t>(port), baud, static_cast<uint8_t>(dataBits),
                         static_cast<uint8_t>(parity), static_cast<uint8_t>(stopBits),
                         static_cast<uint8_t>(flowCtrl));
    if (!m_comm.CreateEvents() || !m_comm.Open()) {
        error = m_comm.LastError();
        return false;
    }
    m_serialRing.Reset();
    return true;
}

bool SerlokLink::OpenTcp(uint32_t ip, uint16_t port, int tries, int timeoutMs, std::string& error) {
    m_tcpMode = true;
    for (int attempt = 0; attempt < std::max(1, tries); ++attempt) {
        // Also clears up after a failed attempt, and joins an earlier thread: assigning to a
        // joinable std::thread would terminate the program.
        StopTcp();
        if (m_socket.ConnectTcp(ip, port, timeoutMs, [] { return true; }, error)) {
            m_tcpRing.Reset();
            // Set before the thread starts, so that a connection lost at once is not marked as
            // connected again.
            m_tcpConnected = true;
            m_tcpThread = std::thread([this] { TcpThread(); });
            return true;
        }
    }
    return false;
}

void SerlokLink::TcpThread() {
    uint8_t buffer[2048];
    while (true) {
        long got = m_socket.Receive(buffer, sizeof buffer);
        if (got > 0) {
            Queue(Chunk{true, false, {}, std::vector<uint8_t>(buffer, buffer + got)});
            continue;
        }
        if (got == NetSocket::RECV_INTERRUPTED) return;  // Disconnect
        // The peer closed or the connection failed: the link is down, and
        // the thread ends instead of spinning on a dead socket.
        m_tcpConnected = false;
        // Queued behind the bytes already received, so those are routed before the notice.
        Queue(Chunk{true, true, got == NetSocket::RECV_CLOSED ? "The connection was closed by the board."
                                                              : "The connection failed.", {}});
        return;
    }
}

void SerlokLink::StopTcp() {
    if (m_tcpThread.joinable()) {
        // Wake the thread, wait for it, then close: the socket is not closed while Receive may
        // still be using it.
        m_socket.Interrupt();
        m_tcpThread.join();
    }
    m_socket.Close();
    m_tcpConnected = false;
}

void SerlokLink::Disconnect() {
    if (m_tcpMode) StopTcp();
    else m_comm.Close();
}

void SerlokLink::Route(Chunk& chunk, size_t& used) {
    if (chunk.closed) {
        used = 1;
        if (m_tcpMode && m_peerClosed) m_peerClosed(chunk.reason);
        return;
    }
    // A chunk of a transport that is no longer the current one is stale.
    if (chunk.tcp != m_tcpMode) {
        used = chunk.bytes.size();
        return;
    }
    const uint8_t* data = chunk.bytes.data() + used;
    size_t left = chunk.bytes.size() - used;
    switch (m_mode) {
    case TERM_BLOCK_SEND: {
        // Only what the ring has room for; the rest waits for the reader.
        ReceiveRing& ring = chunk.tcp ? m_tcpRing : m_serialRing;
        // With 100 bytes left and room for 30, 30 go in and `used` grows by 30; RouteReceived
        // keeps the other 70.
        size_t n = std::min<size_t>(left, ring.Free());
        for (size_t i = 0; i < n; ++i) ring.Put(data[i]);
        used += n;
        return;
    }
    case TERM_XMODEM_RECEIVE:
        // XMODEM runs on the serial link only.
        if (!chunk.tcp && m_xmodem) m_xmodem(data, left);
        used = chunk.bytes.size();
        return;
    default:
        if (m_show) m_show(data, left);
        used = chunk.bytes.size();
        return;
    }
}

void SerlokLink::RouteReceived() {
    while (true) {
        Chunk chunk;
        {
            // Held just for the pop, so sinks run unlocked and the receive threads can go on
            // queuing.
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) return;
            chunk = std::move(m_queue.front());
            m_queue.pop_front();
        }
        size_t used = 0;
        Route(chunk, used);
        if (!chunk.closed && used < chunk.bytes.size()) {
            // The ring is full: keep the rest in front for the next round.
            chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + static_cast<std::ptrdiff_t>(used));
            std::lock_guard lock(m_mutex);
            // Back at the front to keep the byte order; looping on would find the ring still full.
            m_queue.push_front(std::move(chunk));
            return;
        }
    }
}

bool SerlokLink::Send(const uint8_t* data, size_t count) {
    m_sendError.clear();
    if (count == 0) return true;
    if (m_tcpMode) {
        if (!m_tcpConnected) {
            m_sendError = "Not connected.";
            return false;
        }
        if (m_socket.Send(data, count) != static_cast<long>(count)) {
            m_sendError = "The bytes could not be sent on the connection.";
            return false;
        }
        return true;
    }
    if (!m_comm.IsOpen()) {
        m_sendError = "The port is not open.";
        return false;
    }
    if (!m_comm.Write(data, static_cast<uint32_t>(count))) {
        m_sendError = "The bytes could not be written to the port.";
        return false;
    }
    return true;
}

uint16_t SerlokLink::ReadByte() {
    RouteReceived();
    if (m_tcpMode) {
        // Bytes left in the ring are handed out before the closed link is reported.
        if (!m_tcpConnected && m_tcpRing.Empty()) return LINK_CLOSED;
        return m_tcpRing.Take();
    }
    if (!m_comm.IsOpen()) return RING_EMPTY;
    return m_serialRing.Take();
}

void SerlokLink::ResetRing() {
    // In TERM_BLOCK_SEND, routing first moves waiting chunks into the ring, as far as it has room,
    // so old bytes are discarded with it.
    RouteReceived();
    (m_tcpMode ? m_tcpRing : m_serialRing).Reset();
}

bool SerlokLink::OutputDrained() { return m_tcpMode || !m_comm.IsOpen() || m_comm.GetOutQueueCount() == 0; }

void SerlokLink::Pump() {
    if (m_uiPump) m_uiPump();
    RouteReceived();
}

void SerlokLink::SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int64_t SerlokLink::NowMs() {
    // The steady clock keeps time-outs unaffected by changes of the system time.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
        .count();
}

} // namespace orvix
