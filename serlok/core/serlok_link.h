// The terminal's link to a board: a serial port (CComm, its reader thread)
// or a TCP connection (a receive thread), never both. Received chunks wait
// in one queue until the user-interface thread takes them (Pump), which
// routes them by TerminalMode: shown, handed to the XMODEM receiver (serial
// only) or put in the transport's ReceiveRing for the transfers.
#pragma once

#include "orvix/link/comm.h"
#include "orvix/link/receive_ring.h"
#include "platform/net_socket.h"
#include "serlok/core/serlok_io.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvix {

enum TerminalMode : int { TERM_SHOW = 0, TERM_XMODEM_RECEIVE = 2, TERM_BLOCK_SEND = 3 };

class SerlokLink final : public ISerlokIo {
public:
    using ChunkSink = std::function<void(const uint8_t* data, size_t count)>;

    SerlokLink();
    ~SerlokLink() override;
    SerlokLink(const SerlokLink&) = delete;
    SerlokLink& operator=(const SerlokLink&) = delete;

    // Received chunks in TERM_SHOW, and serial chunks in TERM_XMODEM_RECEIVE.
    void SetShowSink(ChunkSink sink) { m_show = std::move(sink); }
    void SetXmodemSink(ChunkSink sink) { m_xmodem = std::move(sink); }
    // Called on a receive thread when chunks wait for Pump (the program
    // posts a Pump to its user-interface thread). May be null.
    void SetNotify(std::function<void()> notify);
    // Called from Pump once the TCP peer closed or failed.
    void SetPeerClosedNotice(std::function<void(const std::string& reason)> notice) {
        m_peerClosed = std::move(notice);
    }

    // Serial mode: opens COM`port` (closing an open port first).
    bool OpenSerial(int port, uint32_t baud, int dataBits, int parity, int stopBits, int flowCtrl,
                    std::string& error);
    // TCP mode: up to `tries` connects to ip:port, each bounded by `timeoutMs`.
    bool OpenTcp(uint32_t ip, uint16_t port, int tries, int timeoutMs, std::string& error);
    // Closes the current transport; a TCP receive thread has ended on return.
    void Disconnect();

    bool TcpMode() const { return m_tcpMode; }
    void SetTcpMode(bool tcp) { m_tcpMode = tcp; }
    bool SerialOpen() const { return m_comm.IsOpen(); }
    bool TcpConnected() const { return m_tcpConnected.load(); }
    bool Connected() const { return m_tcpMode ? TcpConnected() : SerialOpen(); }

    TerminalMode Mode() const { return m_mode; }
    void SetMode(TerminalMode mode) { m_mode = mode; }

    // Routes the chunks that arrived (user-interface thread; the program's
    // handler of the notification calls it).
    void RouteReceived();
    // A chunk as if it had arrived on the transport (tests, fuzzing).
    void Inject(const uint8_t* data, size_t count, bool fromTcp);

    // ISerlokIo over the current transport. ReadByte pumps first.
    bool Send(const uint8_t* data, size_t count) override;
    uint16_t ReadByte() override;
    void ResetRing() override;
    bool OutputDrained() override;
    // The installed event pump (the program's), then RouteReceived.
    void Pump() override;
    void SleepMs(int ms) override;
    int64_t NowMs() override;
    void SetUiPump(std::function<void()> pump) { m_uiPump = std::move(pump); }
    const std::string& LastSendError() const { return m_sendError; }

    CComm& Comm() { return m_comm; }

private:
    struct Chunk {
        bool tcp;
        bool closed;  // the TCP peer closed or failed (no bytes)
        std::string reason;
        std::vector<uint8_t> bytes;
    };
    void Queue(Chunk chunk);
    void TcpThread();
    void StopTcp();
    void Route(Chunk& chunk, size_t& used);

    CComm m_comm;
    ReceiveRing m_serialRing;
    ReceiveRing m_tcpRing;
    NetSocket m_socket;
    std::thread m_tcpThread;
    std::atomic<bool> m_tcpConnected{false};
    bool m_tcpMode = false;
    TerminalMode m_mode = TERM_SHOW;

    std::mutex m_mutex;
    std::deque<Chunk> m_queue;
    std::function<void()> m_notify;
    std::function<void()> m_uiPump;

    ChunkSink m_show;
    ChunkSink m_xmodem;
    std::function<void(const std::string&)> m_peerClosed;
    std::string m_sendError;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace orvix
