/*
 * Sends one ICMP echo at a time over IPv4 and waits for its reply. The first Init finds out which
 * kind of socket the process may open and keeps the answer; Echo calls Init itself, then opens a
 * socket of that kind for each request. The sequence number raised by Echo ties a reply to its
 * request through CheckEchoReply. The instance's fields have no lock, so calls on it must not
 * overlap.
 */
#include "icmp_ping.h"
#include "reasons.h"
#include "system_text.h"

#include <algorithm>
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

// On failure the callers read errno straight afterwards, so nothing may come between that could
// change it.
int OpenIcmpSocket(bool raw) { return socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP); }

std::string RangeText() {
    std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
    std::string a, b;
    if (in >> a >> b) return a + " " + b;
    return "?";  // unreadable: a sign, in every language
}

// A dotted address needs no lookup. For a name the first IPv4 result is taken; the AF_INET hint is
// what makes the cast to sockaddr_in valid.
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

// For size 32 a fitting message has 40 bytes, 8 of them header. The identifier is not looked at
// here; Echo compares it beforehand on a raw socket.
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

// Bytes 08 00 00 00 45 add up as 0x0800 + 0x0000 + 0x4500 = 0x4D00, giving 0xB2FF: an odd last
// byte counts as a high byte. Folding repeats because it can carry again, as 0x1FFFF becomes
// 0x10000 and then 1.
uint16_t IcmpChecksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2) sum += static_cast<uint32_t>(data[length - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

IcmpPing& Pinger() {
    static IcmpPing instance;
    return instance;
}

// An empty m_groupRange means that the socket failed for a reason other than permission, kept in
// m_initError.
std::string IcmpPing::InitFailureText() const {
    return m_groupRange.empty() ? ReasonWithSystem(Reason::PingSocket, m_initError)
                                : ReasonText(Reason::PingNotAllowed, {m_groupRange});
}

// The socket opened here is only a probe and is closed again. m_initDone is set before the
// attempt, so a failure sticks.
bool IcmpPing::Init() {
    if (m_initDone) {
        // Said again in the language of this call.
        if (!m_available) m_error = InitFailureText();
        return m_available;
    }
    m_initDone = true;
    int fd = OpenIcmpSocket(false);
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
        // Outside the group range: a raw socket, where the process may.
        fd = OpenIcmpSocket(true);
        if (fd >= 0) {
            m_raw = true;
            // The kernel sets no identifier on a raw socket: replies to
            // other programs' requests are told apart by this one.
            m_identifier = static_cast<uint16_t>(::getpid() ^ 0x4F52);
        } else if (errno == EACCES || errno == EPERM) {
            m_groupRange = RangeText();  // never empty: it marks the refusal
            m_error = InitFailureText();
            return false;
        }
    }
    // Reached with any other error from either attempt. m_groupRange stays empty, so Refused() is
    // false.
    if (fd < 0) {
        m_initError = errno;
        m_error = InitFailureText();
        return false;
    }
    ::close(fd);
    m_available = true;
    return true;
}

bool IcmpPing::Echo(PingRequest& request) {
    // Cleared first, so that a failure before sending is not taken for a lost request.
    m_sent = false;
    if (!Init()) return false;
    in_addr to{};
    if (!Resolve(request.target, to)) {
        m_error = ReasonText(Reason::HostUnresolved, {request.target});
        return false;
    }
    int fd = OpenIcmpSocket(m_raw);
    if (fd < 0) {
        m_error = ReasonWithSystem(Reason::PingSocket, errno);
        return false;
    }
    int ttl = request.ttl;
    setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);

    const size_t n = request.size;
    // Filled with 'E' throughout; the header is then copied over the first 8 bytes.
    std::vector<uint8_t> packet(sizeof(icmphdr) + n, 'E');
    icmphdr header{};
    header.type = ICMP_ECHO;
    // The first echo carries 1, and after 65535 the number wraps to 0. m_sequence keeps the value
    // for the comparison with replies.
    header.un.echo.sequence = htons(++m_sequence);
    if (m_raw) {
        header.un.echo.id = htons(m_identifier);
        std::memcpy(packet.data(), &header, sizeof header);
        // The sum must be taken with the checksum field still zero, so the header goes into the
        // packet once before it and again after.
        header.checksum = htons(IcmpChecksum(packet.data(), packet.size()));
    }
    // On a datagram socket the identifier and checksum are the kernel's.
    std::memcpy(packet.data(), &header, sizeof header);

    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_addr = to;
    // Taken after the name lookup, so a slow lookup uses up none of timeoutMs.
    auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&dest), sizeof dest) < 0) {
        m_error = ReasonText(Reason::SendLabel) + " " + SystemErrorText(errno);
    } else {
        m_sent = true;
        // Stands if the time runs out; a fitting reply clears it and a wrong one replaces it.
        m_error = ReasonText(Reason::PingNoReply);
        // A raw socket reads the IP header too (up to 60 bytes).
        std::vector<uint8_t> reply(std::max<size_t>(n, 8) + 28 + sizeof(icmphdr) + (m_raw ? 60 : 0));
        // The remaining time is worked out anew on each pass, so unrelated messages cannot prolong
        // the wait: after 400 of 1000 ms, poll gets 600.
        for (;;) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            long left = static_cast<long>(request.timeoutMs) - static_cast<long>(elapsed.count());
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            // A time-out and an interrupted poll both return to the top, where the clock decides.
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            // The buffer exceeds the expected message, 68 bytes against 40 for size 32 on a
            // datagram socket, so a longer reply is not cut to a fitting length.
            ssize_t got = recvfrom(fd, reply.data(), reply.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
            const uint8_t* message = reply.data();
            // A failed read counts as length 0, which the checks below pass over.
            size_t length = got < 0 ? 0 : static_cast<size_t>(got);
            if (m_raw) {
                // Every ICMP message of the host arrives: skip the IP header
                // and take only replies with this program's identifier.
                const size_t ipHeader = length > 0 ? static_cast<size_t>(message[0] & 0x0F) * 4 : 0;
                // A first byte of 0x45 means 5 words, so 20 bytes, the smallest IP header.
                if (ipHeader < 20 || length < ipHeader + sizeof(icmphdr)) continue;
                message += ipHeader;
                length -= ipHeader;
                icmphdr r;
                std::memcpy(&r, message, sizeof r);
                if (ntohs(r.un.echo.id) != m_identifier) continue;
            }
            EchoCheck check = CheckEchoReply(message, length, n, m_sequence);
            // On a raw socket this also skips the program's own request when it pings this host.
            if (check == ECHO_OTHER) continue;
            if (check == ECHO_WRONG_DATA) {
                m_error = ReasonText(Reason::PingWrongData);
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
