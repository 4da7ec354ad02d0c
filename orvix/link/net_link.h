// The network link: TCP to the board (port 5000) or UDP datagrams behind
// the UdpHeader (to 255.255.255.255:5003), each with one receive thread
// that fills the frame's network ring. Tests and the developer tool point
// it at loopback addresses and ports of their own.
#pragma once

#include "link_frame.h"
#include "link_settings.h"
#include "net_frames.h"

#include "platform/net_socket.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvix {

struct NetLinkConfig {
    int method = NET_TCP;
    uint32_t boardIp = 0xC0A80002;       // 192.168.0.2
    uint16_t tcpPort = 5000;
    uint32_t udpDestIp = 0xFFFFFFFF;     // every board of the segment
    uint16_t udpDestPort = 5003;
    int adapter = 0;                     // index into ListLocalAddresses()
    uint32_t bindIp = 0;                 // when not 0, used instead of the adapter's address
    int connectTimeoutMs = 10000;        // one TCP attempt
    int attempts = 4;                    // TCP attempts of one open
    // Called while a connect waits; false gives up (Cancel).
    std::function<bool()> keepWaiting;
};

// The descriptions of the computer's network adapters for the connection
// dialog: one line per IPv4 address, in the order the UDP bind index uses.
std::vector<std::string> ListNetworkAdapters();
// One echo request of the connection dialog's ping (32 data bytes, TTL
// 128) to `address` (first octet high).
EchoReply PingBoard(uint32_t address, int timeoutMs);

class CNetworkLink final : public INetLink {
public:
    CNetworkLink() = default;
    ~CNetworkLink() override { Close(); }

    void Configure(const NetLinkConfig& config) { m_config = config; }
    const NetLinkConfig& Config() const { return m_config; }

    bool Open(ReceiveRing& ring, std::function<void()> notify) override;
    // Stops the receive thread (shuts the socket down, which ends a waiting
    // receive, and joins it) and closes the socket.
    void Close() override;
    bool IsOpen() const override { return m_open.load(); }
    bool PeerClosed() const override { return m_peerClosed.load(); }
    int Send(const uint8_t* data, size_t length) override;

    const std::string& LastError() const { return m_error; }
    // The first 8 bytes of the last datagram of at least 9 bytes.
    std::array<uint8_t, 8> LastUdpHeader();
    // The local port of the UDP socket (tests answer to it).
    uint16_t LocalPort() const { return m_socket.LocalPort(); }

private:
    bool OpenTcp();
    bool OpenUdp();
    void StartThread(ReceiveRing& ring, std::function<void()> notify);
    void ReceiveLoop(ReceiveRing* ring, std::function<void()> notify);
    void Append(ReceiveRing& ring, const uint8_t* data, size_t n);

    NetLinkConfig m_config;
    NetSocket m_socket;
    std::thread m_thread;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_peerClosed{false};
    std::string m_error;
    std::mutex m_headerMutex;
    std::array<uint8_t, 8> m_lastHeader{};
};

} // namespace orvix
