// CLinkFrame: the main frame's link functions, headless. It owns the serial port,
// the protocol engine and the two receive rings, opens and closes the link,
// sends bytes on the current transport and hands received bytes back one at
// a time. The GUI's main frame derives from it.
//
// Received serial chunks: the CComm reader thread queues each chunk here;
// PumpPendingMessages (user-interface thread) hands the queued chunks to
// OnCommReceive, which fills the serial ring, and then lets the user
// interface pump its own events. A GUI owner overrides OnChunkQueued to
// wake its event loop (the WM_COMM_RECEIVED path) and calls
// DispatchCommChunks from the event it posts.
#pragma once

#include "board_protocol.h"
#include "comm.h"
#include "receive_ring.h"

#include "orvix/model/frame_settings.h"
#include "platform/profile.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvix {

// The network link seam: TCP or UDP transport that fills the network ring
// from its own receive thread.
class INetLink {
public:
    virtual ~INetLink() = default;
    // Opens the connection; its receive thread appends to `ring` (empty it
    // first) and calls `notify` after each append. While the ring has no
    // room (ReceiveRing::Free) it waits rather than have bytes refused: a
    // reply may be longer than the ring.
    virtual bool Open(ReceiveRing& ring, std::function<void()> notify) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int Send(const uint8_t* data, size_t length) = 0;
    // The far end closed the connection: no further bytes will arrive.
    virtual bool PeerClosed() const { return false; }
    // Called by the ring's reader while it waits for a reply: a link that
    // can reads its transport on this thread for about `slice`, appends to
    // the ring and calls `notify` as its receive thread would, and returns
    // true. False: it cannot (now); the caller waits for the notify.
    virtual bool WaitHere(std::chrono::microseconds slice) {
        (void)slice;
        return false;
    }
    // Called by the ring's reader before it empties the ring for a new
    // request: bytes that have arrived but are not in the ring yet go in
    // first, so they are emptied with it.
    virtual void TakeArrived() {}
};

class CNetworkLink;

// Lets the user interface handle its pending events (outside a frame).
void PumpPendingMessages();

class CLinkFrame : public ILinkHost {
public:
    CLinkFrame();
    ~CLinkFrame() override;
    CLinkFrame(const CLinkFrame&) = delete;
    CLinkFrame& operator=(const CLinkFrame&) = delete;

    void InitLinkDefaults();
    bool OpenLink(int port, int baud);
    bool EnsureLinkOpen();
    uint16_t ReadLinkByte() override;
    void ResetReceiveRing() override;
    // 1 sent whole; 0 nothing sent (the transport is closed, the command
    // was cancelled, or a Cancel came while a serial write waited); -1 the
    // serial line went away or did not take every byte (CComm::Write).
    int SendLinkData(const uint8_t* data, int length) override;
    int SendLinkByte(uint8_t byte);
    uint32_t GetOutQueueCount() override;
    void WaitUntilSent(int maxMs) override;
    uint32_t LineBaudRate() override { return m_comm.m_nBaudRate; }
    int LineBitsPerByte() override { return m_comm.BitsPerByte(); }
    void PumpPendingMessages() override;
    void PumpWithoutWaiting() override;
    bool SetDtr(bool raise) override { return m_comm.SetDtr(raise); }
    int SendAtCommand(uint32_t code, int argument) override { return m_comm.SendAtCommand(code, argument); }
    // The WM_COMM_RECEIVED handler: stores a chunk in the serial ring (bytes
    // beyond its room are refused and fail the running exchange).
    long OnCommReceive(const uint8_t* data, size_t count);
    // Hands the queued chunks to OnCommReceive (user-interface thread), as
    // far as the serial ring has room; the rest stays queued.
    void DispatchCommChunks();
    // Closes the serial port and the network link.
    void CloseLink();
    // The opening steps of a board command: link, handshake, device
    // information, board settings. -1 when all succeed, else the step code
    // of the one that failed (LinkFailureStep); with `report` the failure
    // box "%s : %d" is shown.
    int CheckBoardLink(bool report);
    // Enables the commands that need an open link.
    bool OnUpdateLinkOpen() const { return m_bLinkOpen != 0; }

    // The Connect command: asks for the port and opens it. Headless: opens
    // the configured port.
    virtual void OnConnect();
    // Called on the reader thread after a chunk was queued.
    virtual void OnChunkQueued() {}

    // One board exchange at a time. m_bBusy: a board command (a menu
    // command with its dialogs, a timer's send) holds the link from its
    // start to its end; m_nExchanges: an exchange that a button of such a
    // command's dialog started is running. The scopes of exchange_gate.h
    // are the one place that sets and tests them; the update handlers and
    // the timers read CommandRunning.
    int m_bBusy = 0;
    int m_nExchanges = 0;
    bool ExchangeRunning() const { return m_nExchanges > 0 || m_protocol.m_bExchangeActive; }
    bool CommandRunning() const { return m_bBusy != 0 || ExchangeRunning(); }
    // The user cancelled the running command in its wait window
    // (CBoardWaitWindow) or closed the dialog whose exchange ran
    // (CDialogExchange): the command ends quietly and shows no failure;
    // SendLinkData sends nothing while it is set. Cleared when its command
    // (CBoardCommandScope) or the dialog's exchange ends.
    bool m_bCommandCancelled = false;
    // A short notice for the user that needs no answer (the status bar of
    // the main window): why a command did not start, a link that went away.
    // An empty text takes the notice back.
    virtual void ShowLinkNotice(const std::string& text) { (void)text; }

    // A lost line: a serial device that went away (unplugged, reads failing
    // with EIO, the far end hung up) or a TCP board that closed the
    // connection. The receive thread calls OnLinkLostNoticed; the owner
    // then runs CheckLinkLost on its user-interface thread (the GUI frame
    // from its event loop, the scopes of exchange_gate.h at their end),
    // which closes the link, clears m_bLinkOpen and says so, unless a
    // command or an exchange still runs: that one learns of the loss from
    // its reads (LINK_CLOSED) and must still read what came before it.
    // True when it closed the link.
    bool CheckLinkLost();
    bool LinkLost() const;
    // Called on the receive thread; a GUI owner wakes its event loop to run
    // CheckLinkLost.
    virtual void OnLinkLostNoticed() {}

    // Replaces the frame's own network link (tests); nullptr goes back to it.
    void SetNetLink(INetLink* link) { m_pNetLink = link; }
    // The frame's own TCP/UDP link, built from m_nBoardIp, m_nNetMethod,
    // m_nAdapter and the endpoints below at every open.
    CNetworkLink& OwnNetLink();
    // Where the own network link goes: the board's TCP port, the UDP
    // destination and port, and a bind address replacing the adapter's
    // (0: the adapter's). Tests and the developer tool use loopback ones.
    uint16_t m_nTcpPort = 5000;
    uint32_t m_nUdpDestIp = 0xFFFFFFFF;
    uint16_t m_nUdpDestPort = 5003;
    uint32_t m_nBindIp = 0;
    // The network opening attempts of EnsureLinkOpen stop after this long.
    int m_nNetRetryLimitMs = 30000;

    // The link part of the frame's settings (profile sections COM, NETWORK,
    // TRANSSET and NDB, loaded and range-checked by FrameSettings): taken in
    // at the first activation, given back at shut-down.
    void ApplySettings(const FrameSettings& settings);
    void CaptureSettings(FrameSettings& settings) const;

    // Pause between the network opening attempts of EnsureLinkOpen.
    int m_nNetRetryPauseMs = 100;

    CComm m_comm;
    CBoardProtocol m_protocol;
    ReceiveRing m_serialRing;
    ReceiveRing m_netRing;

    int m_nComPort = 1;
    int m_nBaudRate = 115200;
    uint8_t m_nByteSize = 8;
    uint8_t m_nParity = 0;
    uint8_t m_nStopBits = 0;
    uint8_t m_nFlowControl = 2;
    int m_bLinkOpen = 0;
    int m_nNoCarrierMatch = 0;
    uint32_t m_nBoardIp = 0xC0A80002;
    uint8_t m_nNetMethod = NET_TCP;
    int m_nAdapter = 0;
    bool m_bNetOpen = false;
    std::array<uint32_t, 3> m_autoSendTimers{};
    // The notice of a lost link is showing (taken back at the next opening).
    bool m_bLossShown = false;

private:
    void QueueChunk(const uint8_t* data, size_t count);
    void TakeBackLossNotice();
    bool OpenNetLink();

    INetLink* NetLink();

    // A Cancel was already pending when the running write started: it
    // does not end that write (a request sent after a Cancel on purpose).
    bool m_bCancelBeforeWrite = false;
    INetLink* m_pNetLink = nullptr;
    std::unique_ptr<CNetworkLink> m_ownNetLink;
    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<std::vector<uint8_t>> m_chunks;
    uint64_t m_arrivals = 0;  // chunks queued or network bytes appended
    static constexpr size_t kMaxQueuedChunks = 64;
};

} // namespace orvix
