// ICMP echo: an ICMP datagram socket (SOCK_DGRAM, IPPROTO_ICMP), which the
// kernel allows to the groups that net.ipv4.ping_group_range names, else a
// raw ICMP socket where the process may open one (root, or the program
// given CAP_NET_RAW). Where neither is allowed Init fails, and LastError
// names the setting (Refused() and GroupRange() say it apart).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvix {

struct PingRequest {
    std::string target;          // a dotted address or a host name
    uint32_t replyAddress = 0;   // out: the replying address (first octet high)
    uint32_t roundTripMs = 0;    // out: the round-trip time in milliseconds
    uint8_t ttl = 128;
    uint32_t timeoutMs = 1000;
    uint8_t size = 32;           // data bytes ('E')
};

class IcmpPing {
public:
    // Whether echo requests can be sent; the first call decides and a
    // failed first call is not retried.
    bool Init();
    // One echo: true when a reply of the same size, all 'E', came back in
    // time; the request's out fields are set then. LastError says why not,
    // in the interface language of the call.
    bool Echo(PingRequest& request);
    const std::string& LastError() const { return m_error; }
    // Whether the last Echo's request left: a request that left and got no
    // fitting answer is a lost one, any other failure means no ping at all.
    bool LastRequestSent() const { return m_sent; }
    // Init failed because this user may open no ICMP socket at all.
    bool Refused() const { return !m_groupRange.empty(); }
    // net.ipv4.ping_group_range as it was when Init was refused ("1 0");
    // empty unless refused.
    const std::string& GroupRange() const { return m_groupRange; }

private:
    // Why Init failed, in the interface language of the call.
    std::string InitFailureText() const;

    bool m_initDone = false;
    bool m_available = false;
    bool m_raw = false;  // echoes go through a raw socket
    std::string m_groupRange;
    int m_initError = 0;  // why the ICMP socket could not be opened
    uint16_t m_identifier = 0;
    bool m_sent = false;
    std::string m_error;
    uint16_t m_sequence = 0;
};

// An ICMP message read from the socket (header and data) checked against
// the request: ECHO_MATCH for the echo of `size` bytes of 'E' with this
// sequence number, ECHO_OTHER for a message that is not its reply,
// ECHO_WRONG_DATA for its reply with another size or content.
enum EchoCheck : int { ECHO_OTHER = 0, ECHO_MATCH = 1, ECHO_WRONG_DATA = -1 };
EchoCheck CheckEchoReply(const uint8_t* message, size_t length, size_t size, uint16_t sequence);

// The Internet checksum of an ICMP message (RFC 1071), the checksum field
// counted as it stands.
uint16_t IcmpChecksum(const uint8_t* data, size_t length);

// The program's one instance.
IcmpPing& Pinger();

} // namespace orvix
