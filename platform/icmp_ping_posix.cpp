#include "icmp_ping.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace orvix {
namespace {

int OpenIcmpSocket() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP); }

std::string RangeText() {
    std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
    std::string a, b;
    if (in >> a >> b) return a + " " + b;
    return "unknown";
}

bool Resolve(const std::string& target, in_addr& out) {
    if (inet_pton(AF_INET, target.c_str(), &out) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(target.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    out = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
    return true;
}

} // namespace

EchoCheck CheckEchoReply(const uint8_t* message, size_t length, size_t size, uint16_t sequence) {
    if (length < sizeof(icmphdr)) return ECHO_OTHER;
    icmphdr r;
    std::memcpy(&r, message, sizeof r);
    if (r.type != ICMP_ECHOREPLY || ntohs(r.un.echo.sequence) != sequence) return ECHO_OTHER;
    size_t dataSize = length - sizeof(icmphdr);
    if (dataSize != size) return ECHO_WRONG_DATA;
    for (size_t i = 0; i < dataSize; ++i)
        if (message[sizeof(icmphdr) + i] != 'E') return ECHO_WRONG_DATA;
    return ECHO_MATCH;
}

IcmpPing& Pinger() {
    static IcmpPing instance;
    return instance;
}

bool IcmpPing::Init() {
    if (m_initDone) return m_available;
    m_initDone = true;
    int fd = OpenIcmpSocket();
    if (fd < 0) {
        int err = errno;
        if (err == EACCES || err == EPERM)
            m_error = "ICMP echo is not allowed for this user: the setting net.ipv4.ping_group_range (now " +
                      RangeText() + ") does not include the user's group";
        else
            m_error = std::string("ICMP socket: ") + std::strerror(err);
        return false;
    }
    ::close(fd);
    m_available = true;
    return true;
}

bool IcmpPing::Echo(PingRequest& request) {
    m_sent = false;
    if (!Init()) return false;
    in_addr to{};
    if (!Resolve(request.target, to)) {
        m_error = "the host cannot be resolved: " + request.target;
        return false;
    }
    int fd = OpenIcmpSocket();
    if (fd < 0) {
        m_error = std::string("ICMP socket: ") + std::strerror(errno);
        return false;
    }
    int ttl = request.ttl;
    setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);

    const size_t n = request.size;
    std::vector<uint8_t> packet(sizeof(icmphdr) + n, 'E');
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.un.echo.sequence = htons(++m_sequence);
    std::memcpy(packet.data(), &header, sizeof header);  // id and checksum are the kernel's

    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_addr = to;
    auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&dest), sizeof dest) < 0) {
        m_error = std::string("send: ") + std::strerror(errno);
    } else {
        m_sent = true;
        m_error = "no reply within the time-out";
        std::vector<uint8_t> reply(std::max<size_t>(n, 8) + 28 + sizeof(icmphdr));
        for (;;) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            long left = static_cast<long>(request.timeoutMs) - static_cast<long>(elapsed.count());
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t got = recvfrom(fd, reply.data(), reply.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
            EchoCheck check = CheckEchoReply(reply.data(), got < 0 ? 0 : static_cast<size_t>(got), n, m_sequence);
            if (check == ECHO_OTHER) continue;
            if (check == ECHO_WRONG_DATA) {
                m_error = "the echo came back with other data";
                break;
            }
            auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            request.replyAddress = ntohl(from.sin_addr.s_addr);
            request.roundTripMs = static_cast<uint32_t>(rtt.count());
            m_error.clear();
            ok = true;
            break;
        }
    }
    ::close(fd);
    return ok;
}

} // namespace orvix
