// IPv4 sockets for the board link: a TCP client whose connect waits without
// blocking the caller, a UDP socket bound to a local address, a receive that
// another thread can interrupt, and the computer's IPv4 addresses.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvix {

// One IPv4 address of the computer (first octet in the high byte).
struct LocalAddress {
    std::string name;  // the interface's name
    uint32_t ip = 0;
};
// The computer's IPv4 addresses other than 0.0.0.0, in the system's order
// (one getifaddrs list: adapter names and bind addresses come from it).
std::vector<LocalAddress> ListLocalAddresses();

class NetSocket {
public:
    NetSocket();
    ~NetSocket();
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // Connects to ip:port. The connect runs without blocking: `keepWaiting`
    // is called between short waits (false gives up), and `timeoutMs` bounds
    // the whole attempt. A failed attempt leaves no socket open.
    bool ConnectTcp(uint32_t ip, uint16_t port, int timeoutMs, const std::function<bool()>& keepWaiting,
                    std::string& error);
    // The last ConnectTcp failed because the far end refused it (nothing
    // takes connections at that address and port).
    bool ConnectRefused() const { return m_refused; }
    // A UDP socket bound to bindIp (port `bindPort`, 0 any), broadcast on.
    bool OpenUdp(uint32_t bindIp, uint16_t bindPort, std::string& error);

    // TCP: sends all bytes (a short send is continued); the count, or -1.
    long Send(const uint8_t* data, size_t length);
    // UDP: one datagram; the count, or -1.
    long SendTo(uint32_t ip, uint16_t port, const uint8_t* data, size_t length);

    enum : long { RECV_CLOSED = 0, RECV_ERROR = -1, RECV_INTERRUPTED = -2, RECV_NOTHING = -3 };
    // Waits for data: the byte count, RECV_CLOSED when a TCP peer closed,
    // RECV_ERROR, or RECV_INTERRUPTED once Interrupt was called. `sourceIp`
    // receives the sender's address of a datagram.
    long Receive(uint8_t* buffer, size_t capacity, uint32_t* sourceIp = nullptr);
    // TCP: takes what has arrived without waiting: as Receive, or
    // RECV_NOTHING when no byte is there yet.
    long ReceiveNow(uint8_t* buffer, size_t capacity);
    // TCP: waits up to about `timeout` (in the system's timer steps) for
    // bytes, in one blocking receive: as ReceiveNow.
    long ReceiveWithin(uint8_t* buffer, size_t capacity, std::chrono::microseconds timeout);
    // TCP: waits until a receive would not block (bytes, a closed peer, an
    // error, Interrupt): true; or until Wake: false. It only waits, so
    // another thread may take the bytes first.
    bool WaitReadable();
    // Ends the WaitReadable that runs now, or else the next one.
    void Wake();
    // Wakes a waiting Receive for good (any thread); the socket is shut down.
    void Interrupt();
    // Closes the socket (after the receiving thread has ended).
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The local port of a bound socket (0 when unknown).
    uint16_t LocalPort() const;

private:
    // TCP: one receive with `flags`, as ReceiveNow.
    long ReceiveStream(uint8_t* buffer, size_t capacity, int flags);

    int m_fd = -1;
    int m_wakeFd = -1;                       // eventfd of Wake and Interrupt
    bool m_stream = false;                   // TCP: Receive blocks in recv
    bool m_refused = false;                  // the last connect was refused
    long m_receiveTimeoutUs = 0;             // SO_RCVTIMEO as last set (0: none)
    std::atomic<bool> m_interrupted{false};  // Interrupt was called
};

} // namespace orvix
