/*
 * Puts TCP and UDP sockets behind one object that holds a descriptor and an eventfd, so that
 * another thread can end a wait. ConnectTcp or OpenUdp sets both up after closing what was open
 * before. TCP receives block in recv and are ended by a shutdown, while the UDP receive and
 * WaitReadable poll the socket together with the eventfd. Interrupt sets m_interrupted before its
 * shutdown, and the TCP receive reads that flag to tell an interrupt from a closed peer. Close
 * clears it, so an object can be opened again.
 */
#include "net_socket.h"
#include "reasons.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace orvix {
namespace {

sockaddr_in Endpoint(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

} // namespace

std::vector<LocalAddress> ListLocalAddresses() {
    std::vector<LocalAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        if (ip == 0) continue;
        out.push_back({a->ifa_name ? a->ifa_name : "", ip});
    }
    freeifaddrs(list);
    return out;
}

NetSocket::NetSocket() = default;

NetSocket::~NetSocket() { Close(); }

bool NetSocket::ConnectTcp(uint32_t ip, uint16_t port, int timeoutMs, const std::function<bool()>& keepWaiting,
                           std::string& error) {
    Close();
    m_refused = false;
    // A refusal is said as such: the address and port are wrong, or the
    // board takes no connection there.
    auto connectFailed = [&](int err) {
        m_refused = err == ECONNREFUSED;
        return m_refused ? ReasonText(Reason::ConnectionRefused) : ReasonWithSystem(Reason::CannotConnect, err);
    };
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = ReasonWithSystem(Reason::SocketCannotOpen, errno);
        return false;
    }
    sockaddr_in to = Endpoint(ip, port);
    int r = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (r != 0 && errno != EINPROGRESS) {
        error = connectFailed(errno);
        ::close(fd);
        return false;
    }
    if (r != 0) {
        auto start = std::chrono::steady_clock::now();
        for (;;) {
            pollfd p{fd, POLLOUT, 0};
            // Waits in steps of 20 ms so that the time limit and keepWaiting are looked at between
            // them. The limit is tested after a step, so an attempt can run a little past
            // timeoutMs.
            int n = poll(&p, 1, 20);
            if (n > 0) break;
            if (n < 0 && errno != EINTR) {
                error = connectFailed(errno);
                ::close(fd);
                return false;
            }
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            if (ms.count() > timeoutMs) {
                error = ReasonText(Reason::ConnectTimedOut);
                ::close(fd);
                return false;
            }
            if (keepWaiting && !keepWaiting()) {
                error = ReasonText(Reason::ConnectCancelled);
                ::close(fd);
                return false;
            }
        }
        // A writable socket only means that the connect has ended; SO_ERROR tells whether it
        // succeeded, with 0 for success.
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            error = connectFailed(err);
            ::close(fd);
            return false;
        }
    }
    // Back to blocking sends and receives.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The members are set only now, so the failures above leave the object closed.
    m_fd = fd;
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_stream = true;
    return true;
}

bool NetSocket::OpenUdp(uint32_t bindIp, uint16_t bindPort, std::string& error) {
    Close();
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = ReasonWithSystem(Reason::SocketCannotOpen, errno);
        return false;
    }
    sockaddr_in local = Endpoint(bindIp, bindPort);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = ReasonWithSystem(Reason::SocketCannotBind, errno);
        ::close(fd);
        return false;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    m_fd = fd;
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return true;
}

long NetSocket::Send(const uint8_t* data, size_t length) {
    if (m_fd < 0) return -1;
    size_t off = 0;
    // An error part way through returns -1 although earlier bytes may already have gone, so the
    // caller can't tell how far the stream got. MSG_NOSIGNAL turns a broken connection into an
    // error return instead of SIGPIPE.
    while (off < length) {
        ssize_t n = ::send(m_fd, data + off, length - off, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        off += static_cast<size_t>(n);
    }
    return static_cast<long>(off);
}

long NetSocket::SendTo(uint32_t ip, uint16_t port, const uint8_t* data, size_t length) {
    if (m_fd < 0) return -1;
    sockaddr_in to = Endpoint(ip, port);
    ssize_t n = ::sendto(m_fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n < 0 ? -1 : static_cast<long>(n);
}

long NetSocket::Receive(uint8_t* buffer, size_t capacity, uint32_t* sourceIp) {
    if (m_fd < 0) return RECV_ERROR;
    if (m_stream) {
        // A TCP receive blocks in recv itself: one system call per reply,
        // and the kernel wakes this thread straight from the socket.
        // Interrupt's shutdown ends a waiting recv (it returns 0), which
        // the flag tells apart from a peer that closed.
        long got;
        // Nothing: the receive time-out that ReceiveWithin left set ran out.
        while ((got = ReceiveStream(buffer, capacity, 0)) == RECV_NOTHING) {}
        if (got > 0 && sourceIp) *sourceIp = 0;
        return got;
    }
    for (;;) {
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // Without an eventfd only the first entry is polled; the second entry's revents stays 0
        // from the initialiser, so the test below still holds.
        int n = poll(p, m_wakeFd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return RECV_ERROR;
        }
        // Tested before the data, so an interrupt wins over waiting datagrams. The eventfd isn't
        // read here and stays readable, so later calls return at once too.
        if (p[1].revents) return RECV_INTERRUPTED;
        if (!p[0].revents) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // A datagram reported by poll can still be gone by now, for example when its checksum
        // fails. MSG_DONTWAIT then gives EAGAIN and the loop polls again, where a blocking call
        // would wait out of reach of the eventfd.
        ssize_t got = ::recvfrom(m_fd, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return RECV_ERROR;
        }
        if (sourceIp) *sourceIp = ntohl(from.sin_addr.s_addr);
        return static_cast<long>(got);
    }
}

long NetSocket::ReceiveNow(uint8_t* buffer, size_t capacity) { return ReceiveStream(buffer, capacity, MSG_DONTWAIT); }

long NetSocket::ReceiveStream(uint8_t* buffer, size_t capacity, int flags) {
    if (m_fd < 0) return RECV_ERROR;
    for (;;) {
        // Checked before recv because bytes that arrived before the shutdown could still be read
        // after it.
        if (m_interrupted.load()) return RECV_INTERRUPTED;
        ssize_t got = ::recv(m_fd, buffer, capacity, flags);
        if (got < 0 && errno == EINTR) continue;
        // Interrupt's shutdown reads as a closed peer: the flag tells them
        // apart.
        if (got <= 0 && m_interrupted.load()) return RECV_INTERRUPTED;
        // EAGAIN: nothing yet, or the receive time-out ran out.
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? RECV_NOTHING : RECV_ERROR;
        return static_cast<long>(got);
    }
}

long NetSocket::ReceiveWithin(uint8_t* buffer, size_t capacity, std::chrono::microseconds timeout) {
    if (m_fd < 0) return RECV_ERROR;
    // A zero SO_RCVTIMEO means no time-out, so the wait is at least 1 microsecond. 1500000 becomes
    // 1 second and 500000 microseconds; the last value is kept to spare the system call when it
    // doesn't change.
    const long us = std::max<long>(static_cast<long>(timeout.count()), 1);
    if (us != m_receiveTimeoutUs) {
        timeval tv{};
        tv.tv_sec = us / 1000000;
        tv.tv_usec = us % 1000000;
        if (setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return RECV_ERROR;
        m_receiveTimeoutUs = us;
    }
    return ReceiveStream(buffer, capacity, 0);
}

bool NetSocket::WaitReadable() {
    if (m_fd < 0) return true;  // the receive tells the error
    for (;;) {
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        int n = poll(p, m_wakeFd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return true;  // the receive tells the error
        }
        // Reading the eventfd sets its counter back to 0, so several Wake calls before this point
        // end one wait together. A wake is reported even when bytes are there too.
        if (p[1].revents) {
            uint64_t count = 0;
            [[maybe_unused]] auto r = ::read(m_wakeFd, &count, sizeof count);
            return false;
        }
        if (p[0].revents) return true;
    }
}

void NetSocket::Wake() {
    if (m_wakeFd < 0) return;
    // The write adds to a counter, so a Wake with nobody waiting is kept for the next
    // WaitReadable.
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
}

void NetSocket::Interrupt() {
    // The flag must be set before the shutdown: recv returns as soon as the socket is shut down,
    // and ReceiveStream would otherwise report a closed peer.
    m_interrupted = true;
    if (m_wakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

void NetSocket::Close() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    m_fd = -1;
    m_wakeFd = -1;
    m_stream = false;
    m_receiveTimeoutUs = 0;
    m_interrupted = false;
}

uint16_t NetSocket::LocalPort() const {
    if (m_fd < 0) return 0;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

} // namespace orvix
