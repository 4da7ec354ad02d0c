// The network link: TCP to the board (port 5000) or UDP datagrams behind
// the UdpHeader (to 255.255.255.255:5003), each with one receive thread
// that fills the frame's network ring. Tests and the developer tool point
// it at loopback addresses and ports of their own.
//
// TCP: the thread that waits for a reply reads the socket itself
// (WaitHere), so a reply wakes that thread alone; the receive thread stands
// aside while it waits and a moment after, and otherwise takes the bytes
// that come between exchanges and notices a board that closed. Whoever
// reads holds m_readMutex from the receive to the append, so the bytes
// reach the ring in order and once.
#pragma once

#include "link_frame.h"
#include "link_settings.h"
#include "net_frames.h"

#include "platform/net_socket.h"

#include <array>
#include <atomic>
#include <condition_variable>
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
    bool WaitHere(std::chrono::microseconds slice) override;
    void TakeArrived() override;

    const std::string& LastError() const { return m_error; }
    // The last open was refused by the far end (TCP).
    bool ConnectRefused() const { return m_socket.ConnectRefused(); }
    // The first 8 bytes of the last datagram of at least 9 bytes.
    std::array<uint8_t, 8> LastUdpHeader();
    // The local port of the UDP socket (tests answer to it).
    uint16_t LocalPort() const { return m_socket.LocalPort(); }

private:
    bool OpenTcp();
    bool OpenUdp();
    void StartThread(ReceiveRing& ring, std::function<void()> notify);
    void ReceiveLoop(ReceiveRing* ring, std::function<void()> notify);
    void ReceiveLoopTcp();
    void Append(ReceiveRing& ring, const uint8_t* data, size_t n);
    enum class Read { Nothing, Bytes, Closed, RingFull, Interrupted };
    // TCP: moves what the socket holds, as far as the ring has room, into
    // the ring. Closed only for the read that saw the board close.
    // `wait`: how long it may wait for bytes (0: not at all).
    Read ReadSocket(std::chrono::microseconds wait = {});  // under m_readMutex
    bool StandAside();

    NetLinkConfig m_config;
    NetSocket m_socket;
    std::thread m_thread;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_peerClosed{false};
    std::string m_error;
    std::mutex m_headerMutex;
    std::array<uint8_t, 8> m_lastHeader{};

    // TCP: the ring and notify of the open link (set before its receive
    // thread starts), and the two readers of the socket.
    ReceiveRing* m_ring = nullptr;
    std::function<void()> m_notify;
    std::mutex m_readMutex;                          // one reader at a time
    std::array<uint8_t, RING_SIZE> m_readBuffer{};   // under m_readMutex
    std::atomic<int> m_waiters{0};                   // threads in WaitHere
    std::atomic<int64_t> m_lastWaitEnd{0};           // steady clock, ns
    std::atomic<bool> m_threadPolls{false};          // the receive thread waits on the socket
    bool m_replyLate = true;                         // a wait ran out; under m_readMutex
    std::mutex m_asideMutex;
    std::condition_variable m_asideCv;
};

} // namespace orvix
