#include "net_link.h"

#include "platform/icmp_ping.h"
#include "platform/reasons.h"

#include <algorithm>
#include <chrono>

namespace orvix {

std::vector<std::string> ListNetworkAdapters() {
    std::vector<std::string> names;
    for (const LocalAddress& a : ListLocalAddresses()) names.push_back(a.name + " (" + Ipv4Text(a.ip) + ")");
    return names;
}

EchoReply PingBoard(uint32_t address, int timeoutMs) {
    EchoReply reply;
    PingRequest request;
    request.target = Ipv4Text(address);
    request.timeoutMs = static_cast<uint32_t>(std::max(timeoutMs, 1));
    IcmpPing& ping = Pinger();
    if (ping.Echo(request)) {
        reply.status = EchoReply::Reply;
        reply.roundTripMs = static_cast<int>(request.roundTripMs);
    } else if (ping.LastRequestSent()) {
        reply.status = EchoReply::TimedOut;
    } else {
        reply.status = EchoReply::Failed;
        // Why, in the interface language: the network's refusal with the
        // system's reason, or how an administrator allows the echo.
        reply.reason = ping.LastError();
    }
    return reply;
}

bool CNetworkLink::OpenTcp() {
    for (int attempt = 0; attempt < std::max(m_config.attempts, 1); ++attempt) {
        if (m_socket.ConnectTcp(m_config.boardIp, m_config.tcpPort, m_config.connectTimeoutMs, m_config.keepWaiting,
                                m_error))
            return true;
        if (m_config.keepWaiting && !m_config.keepWaiting()) return false;
    }
    return false;
}

bool CNetworkLink::OpenUdp() {
    uint32_t bindIp = m_config.bindIp;
    if (bindIp == 0) {
        std::vector<LocalAddress> list = ListLocalAddresses();
        if (m_config.adapter < 0 || static_cast<size_t>(m_config.adapter) >= list.size()) {
            m_error = ReasonText(Reason::NoLocalAddress, {m_config.adapter});
            return false;
        }
        bindIp = list[static_cast<size_t>(m_config.adapter)].ip;
    }
    return m_socket.OpenUdp(bindIp, 0, m_error);
}

bool CNetworkLink::Open(ReceiveRing& ring, std::function<void()> notify) {
    Close();
    m_error.clear();
    bool ok = m_config.method == NET_UDP ? OpenUdp() : OpenTcp();
    if (!ok) return false;
    ring.Reset();
    StartThread(ring, std::move(notify));
    return true;
}

namespace {

// The receive thread stays off the socket this long after a wait for a
// reply: the exchanges of a transfer follow each other closer than that.
constexpr std::chrono::milliseconds kStandAside{50};

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t Ns(std::chrono::nanoseconds d) { return d.count(); }

} // namespace

void CNetworkLink::StartThread(ReceiveRing& ring, std::function<void()> notify) {
    m_peerClosed = false;
    m_run = true;
    m_ring = &ring;
    m_notify = std::move(notify);
    m_waiters = 0;
    m_lastWaitEnd = SteadyNs() - Ns(kStandAside);
    m_threadPolls = false;
    m_replyLate = true;
    m_open = true;
    if (m_config.method == NET_UDP)
        m_thread = std::thread([this] { ReceiveLoop(m_ring, m_notify); });
    else
        m_thread = std::thread([this] { ReceiveLoopTcp(); });
}

CNetworkLink::Read CNetworkLink::ReadSocket(std::chrono::microseconds wait) {
    if (m_peerClosed.load()) return Read::Nothing;
    // No more than the ring takes: a reply longer than the ring stays in
    // the socket until the reader has made room.
    const size_t room = std::min<size_t>(m_ring->Free(), m_readBuffer.size());
    if (room == 0) return Read::RingFull;
    long n = wait.count() > 0 ? m_socket.ReceiveWithin(m_readBuffer.data(), room, wait)
                              : m_socket.ReceiveNow(m_readBuffer.data(), room);
    if (n == NetSocket::RECV_NOTHING) return Read::Nothing;
    if (n == NetSocket::RECV_INTERRUPTED) return Read::Interrupted;
    if (n <= 0) {
        // The board closed the connection (or it broke): no more bytes
        // will come, and the waits learn it at once.
        m_peerClosed = true;
        return Read::Closed;
    }
    for (long i = 0; i < n; ++i) m_ring->Put(m_readBuffer[static_cast<size_t>(i)]);
    return Read::Bytes;
}

bool CNetworkLink::WaitHere(std::chrono::microseconds slice) {
    if (m_config.method == NET_UDP || !m_open.load() || m_peerClosed.load()) return false;
    ++m_waiters;
    // Take the receive thread off the socket, or it would wake for the
    // reply as well.
    if (m_threadPolls.load()) m_socket.Wake();
    Read got = Read::Interrupted;
    {
        // Held through the wait: Close closes the socket only when no
        // thread waits on it (its Interrupt ends such a wait at once).
        std::lock_guard lock(m_readMutex);
        if (m_socket.IsOpen()) {
            // One blocking receive, as a plain client's: the reply wakes
            // this thread straight from the socket.
            got = ReadSocket(slice);
            if (got == Read::Nothing) m_replyLate = true;
        }
    }
    m_lastWaitEnd = SteadyNs();
    --m_waiters;
    if ((got == Read::Bytes || got == Read::Closed) && m_notify) m_notify();
    // A link being closed: the caller waits its own way.
    return got != Read::Interrupted;
}

void CNetworkLink::TakeArrived() {
    if (m_config.method == NET_UDP || !m_open.load()) return;
    Read got = Read::Nothing;
    {
        std::lock_guard lock(m_readMutex);
        // Stale bytes follow an exchange that went wrong: a reply that came
        // late (a wait ran out) or one with bytes to spare (left in the
        // ring). After clean exchanges the look is spared, a receive per
        // request.
        if (m_socket.IsOpen() && (m_replyLate || !m_ring->Empty())) got = ReadSocket();
        m_replyLate = false;
    }
    if ((got == Read::Bytes || got == Read::Closed) && m_notify) m_notify();
}

bool CNetworkLink::StandAside() {
    if (m_waiters.load() == 0 && SteadyNs() - m_lastWaitEnd.load() >= Ns(kStandAside)) return false;
    std::unique_lock lock(m_asideMutex);
    m_asideCv.wait_for(lock, kStandAside, [this] { return !m_run.load(); });
    return true;
}

void CNetworkLink::ReceiveLoopTcp() {
    while (m_run.load() && !m_peerClosed.load()) {
        if (StandAside()) continue;
        // Announced before the last look at the waiters: a thread that
        // starts to wait now either sees it and wakes this one, or is seen.
        // (Either way the bytes stay in order: whoever reads holds the
        // read lock.)
        m_threadPolls = true;
        if (m_waiters.load() > 0) {
            m_threadPolls = false;
            continue;
        }
        const bool readable = m_socket.WaitReadable();
        m_threadPolls = false;
        if (!readable) continue;  // a waiting thread, or Close
        Read got;
        {
            std::lock_guard lock(m_readMutex);
            got = ReadSocket();
        }
        if (got == Read::Interrupted) break;
        if ((got == Read::Bytes || got == Read::Closed) && m_notify) m_notify();
        // The reader has not made room yet.
        if (got == Read::RingFull) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CNetworkLink::Append(ReceiveRing& ring, const uint8_t* data, size_t n) {
    // Wait for room instead of letting the ring refuse bytes: a reply may be
    // longer than the ring and is read while it arrives.
    for (size_t i = 0; i < n && m_run.load();) {
        if (ring.Free() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ring.Put(data[i++]);
    }
}

void CNetworkLink::ReceiveLoop(ReceiveRing* ring, std::function<void()> notify) {
    std::vector<uint8_t> buffer(UDP_MAX_DATAGRAM + 1);
    const bool udp = m_config.method == NET_UDP;
    while (m_run.load()) {
        uint32_t source = 0;
        long n = m_socket.Receive(buffer.data(), udp ? buffer.size() : UDP_MAX_DATAGRAM, &source);
        if (n == NetSocket::RECV_INTERRUPTED) break;
        if (!udp && n <= 0) {
            // The board closed the connection (or it broke): no more bytes
            // will come, and the waits learn it at once.
            m_peerClosed = true;
            if (notify) notify();
            break;
        }
        if (n <= 0) continue;
        if (udp) {
            std::array<uint8_t, 8> header{};
            std::span<const uint8_t> payload = FilterDatagram(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)),
                                                              source, m_config.boardIp, &header);
            if (n >= 9 && static_cast<size_t>(n) <= UDP_MAX_DATAGRAM) {
                std::lock_guard lock(m_headerMutex);
                m_lastHeader = header;
            }
            if (payload.empty()) continue;
            Append(*ring, payload.data(), payload.size());
        } else {
            Append(*ring, buffer.data(), static_cast<size_t>(n));
        }
        if (notify) notify();
    }
}

void CNetworkLink::Close() {
    {
        std::lock_guard lock(m_asideMutex);
        m_run = false;
    }
    m_asideCv.notify_all();
    m_socket.Interrupt();
    if (m_thread.joinable()) m_thread.join();
    {
        std::lock_guard lock(m_readMutex);
        m_socket.Close();
    }
    m_open = false;
}

int CNetworkLink::Send(const uint8_t* data, size_t length) {
    if (!m_open.load()) return 0;
    if (m_config.method == NET_UDP) {
        if (length > UDP_MAX_DATA) return -1;
        std::vector<uint8_t> datagram(UDP_HEADER_SIZE + length);
        std::array<uint8_t, UDP_HEADER_SIZE> header = UdpHeader(m_config.boardIp);
        std::copy(header.begin(), header.end(), datagram.begin());
        std::copy(data, data + length, datagram.begin() + UDP_HEADER_SIZE);
        return static_cast<int>(m_socket.SendTo(m_config.udpDestIp, m_config.udpDestPort, datagram.data(), datagram.size()));
    }
    return static_cast<int>(m_socket.Send(data, length));
}

std::array<uint8_t, 8> CNetworkLink::LastUdpHeader() {
    std::lock_guard lock(m_headerMutex);
    return m_lastHeader;
}

} // namespace orvix
