// CComm and the frame's link functions over real pseudo-terminals.
#include "pty_harness.h"

#include "orvix/link/comm.h"
#include "orvix/link/link_frame.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"
#include "platform/serial_port.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <memory>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

using namespace orvix;
using namespace linktest;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 7;

struct Collected {
    std::mutex m;
    std::vector<std::vector<uint8_t>> chunks;
    size_t Total() {
        std::lock_guard l(m);
        size_t n = 0;
        for (auto& c : chunks) n += c.size();
        return n;
    }
    std::vector<uint8_t> All() {
        std::lock_guard l(m);
        std::vector<uint8_t> v;
        for (auto& c : chunks) v.insert(v.end(), c.begin(), c.end());
        return v;
    }
};

// Generous limit: it is only reached when something is broken, and a
// loaded machine may take a while to schedule the reader thread.
bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10000ms) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (cond()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return cond();
}

// A frame that counts the chunks its reader thread has queued, so a test
// can wait for bytes to have arrived instead of sleeping and hoping.
struct CountingFrame : CLinkFrame {
    std::atomic<int> queued{0};
    void OnChunkQueued() override { ++queued; }
    // The reader must be gone before this part of the object is.
    ~CountingFrame() override { CloseLink(); }
};

bool OpenComm(CComm& comm, Collected& got, uint32_t baud = 115200) {
    comm.SetPortParams(kPort, baud, 8, 0, 0, 2);
    comm.SetOwnerWindow([&got](const uint8_t* d, size_t n) {
        std::lock_guard l(got.m);
        got.chunks.emplace_back(d, d + n);
    });
    return comm.CreateEvents() && comm.Open();
}

} // namespace

TEST(PtyComm, ControlAndHighBytesPassUnchangedBothWays) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    MapPort(kPort, pty.path);
    CComm comm;
    Collected got;
    ASSERT_TRUE(OpenComm(comm, got)) << comm.LastError();

    std::vector<uint8_t> bytes = {0x11, 0x13, 0x0D, 0x0A, 0x03, 0x1A, 0x7F, 0xFF};
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
    // Board to client.
    WriteAll(pty.master, bytes);
    ASSERT_TRUE(WaitFor([&] { return got.Total() >= bytes.size(); }));
    EXPECT_EQ(got.All(), bytes);
    // Client to board.
    ASSERT_TRUE(comm.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(ReadFor(pty.master, bytes.size(), 10000), bytes);
    EXPECT_TRUE(comm.Close());
}

TEST(PtyComm, BurstArrivesInOrderInChunksOfAtMost1024) {
    Pty pty;
    MapPort(kPort, pty.path);
    CComm comm;
    Collected got;
    ASSERT_TRUE(OpenComm(comm, got));
    for (size_t size : {size_t(3000), size_t(20000)}) {
        {
            std::lock_guard l(got.m);
            got.chunks.clear();
        }
        std::vector<uint8_t> burst(size);
        for (size_t i = 0; i < size; ++i) burst[i] = static_cast<uint8_t>(i * 7 + i / 251);
        std::thread writer([&] { WriteAll(pty.master, burst); });
        bool all = WaitFor([&] { return got.Total() >= size; });
        if (!all) std::fprintf(stderr, "size %zu got %zu\n", size, got.Total());
        writer.join();
        ASSERT_TRUE(all) << size << " sent, " << got.Total() << " received";
        EXPECT_EQ(got.All(), burst);
        std::lock_guard l(got.m);
        EXPECT_GE(got.chunks.size(), (size + 1023) / 1024);
        for (auto& c : got.chunks) EXPECT_LE(c.size(), 1024u);
    }
}

TEST(PtyComm, CloseJoinsTheReaderEvenWhileTheOwnerIsBehind) {
    Pty pty;
    MapPort(kPort, pty.path);
    test::RecordingUi ui;
    CountingFrame frame;
    ASSERT_TRUE(frame.OpenLink(kPort, 115200));
    // Nobody pumps: the reader fills the frame's queue (64 chunks) and
    // then waits.
    std::atomic<bool> stop{false};
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    std::thread flood([&] {
        std::vector<uint8_t> block(4096, 0x55);
        while (!stop) {
            ssize_t n = write(pty.master, block.data(), block.size());
            if (n < 0) std::this_thread::sleep_for(1ms);
        }
    });
    const bool full = WaitFor([&] { return frame.queued >= 64; });
    auto t0 = std::chrono::steady_clock::now();
    frame.CloseLink();
    auto took = std::chrono::steady_clock::now() - t0;
    stop = true;
    flood.join();
    ASSERT_TRUE(full) << frame.queued << " chunks queued";
    // A reader left waiting for room would hold the close for ever.
    EXPECT_LT(took, 10s);
    EXPECT_FALSE(frame.m_comm.IsRunning());
    EXPECT_EQ(frame.ReadLinkByte(), LINK_CLOSED);
    // Closing again is harmless.
    EXPECT_TRUE(frame.m_comm.Close());
}

TEST(PtyComm, PortHeldByAnotherProcessDoesNotOpen) {
    Pty pty;
    MapPort(kPort, pty.path);
    PortHolder holder(pty.path);
    ASSERT_TRUE(holder.Holding());
    CComm comm;
    Collected got;
    EXPECT_FALSE(OpenComm(comm, got));
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_FALSE(comm.IsRunning());
}

TEST(PtyComm, SecondOpenInThisProcessFailsToo) {
    Pty pty;
    MapPort(kPort, pty.path);
    CComm first, second;
    Collected a, b;
    ASSERT_TRUE(OpenComm(first, a));
    EXPECT_FALSE(OpenComm(second, b));
    first.Close();
    EXPECT_TRUE(OpenComm(second, b));
}

TEST(PtyComm, FarEndClosingReadsAsLinkClosed) {
    Pty pty;
    MapPort(kPort, pty.path);
    test::RecordingUi ui;
    CountingFrame frame;
    // Far longer than a read of a closed link may take.
    frame.m_protocol.m_nReplyTimeoutMs = 60000;
    ASSERT_TRUE(frame.OpenLink(kPort, 115200));
    WriteAll(pty.master, {0x41, 0x42});
    ASSERT_TRUE(WaitFor([&] { return frame.queued > 0; }));  // the reader took them
    close(pty.TakeMaster());
    close(pty.keep);
    pty.keep = -1;
    ASSERT_TRUE(WaitFor([&] { return frame.m_comm.HungUp(); }));
    // Bytes that arrived before the close are still handed out, then the
    // link reads as closed; the reader has ended instead of spinning.
    std::vector<uint16_t> seen;
    for (int i = 0; i < 4; ++i) seen.push_back(frame.ReadLinkByte());
    EXPECT_EQ(seen, (std::vector<uint16_t>{0x41, 0x42, LINK_CLOSED, LINK_CLOSED}));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(frame.m_protocol.ReadDeviceInfo(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s) << "the read waited for its time-out";
    EXPECT_FALSE(frame.m_comm.IsOpen());
}

TEST(PtyComm, ClosingKeepsBytesWrittenButNotYetRead) {
    // A simplex transfer writes its end frame and closes at once: the board
    // must still get every byte, however late it reads. More than the far
    // end's read buffer holds, so part of it is still queued in the driver.
    Pty pty;
    MapPort(kPort, pty.path);
    CComm comm;
    Collected got;
    ASSERT_TRUE(OpenComm(comm, got));
    std::vector<uint8_t> sent(10000);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 13 + 1);
    ASSERT_TRUE(comm.Write(sent.data(), static_cast<uint32_t>(sent.size())));
    comm.ClosePort();
    EXPECT_EQ(ReadFor(pty.master, sent.size(), 30000), sent);
}

TEST(PtyComm, RatesBeyondTermiosAreSet) {
    Pty pty;
    for (uint32_t baud : {432000u, 864000u, 115200u}) {
        SerialPort port;
        ASSERT_TRUE(port.Open(pty.path));
        SerialParams p;
        p.baudRate = baud;
        ASSERT_TRUE(port.Configure(p)) << baud;
        uint32_t actual = 0;
        ASSERT_TRUE(ReadBaudRate(port.Fd(), actual));
        EXPECT_EQ(actual, baud);
    }
    MapPort(kPort, pty.path);
    CComm comm;
    Collected got;
    EXPECT_TRUE(OpenComm(comm, got, 864000));
}

namespace {
class FakeLines final : public IModemLines {
public:
    bool SetDtr(bool on) override { dtr.push_back(on); return true; }
    bool GetDsr(bool& on) override {
        ++dsrReads;
        on = dsrStuck || (dsrScript.empty() ? false : dsrScript[std::min(dsrReads - 1, dsrScript.size() - 1)]);
        return true;
    }
    std::vector<bool> dtr;
    std::vector<bool> dsrScript;
    bool dsrStuck = false;
    size_t dsrReads = 0;
};
} // namespace

TEST(PtyComm, DtrAndAtCommandsThroughModemLines) {
    Pty pty;
    MapPort(kPort, pty.path);
    FakeLines lines;  // outlives the port, which drops DTR when it closes
    CComm comm;
    Collected got;
    comm.SetModemLines(&lines);
    comm.m_nDsrPollMs = 1;
    comm.m_nDsrRisePollMs = 1;
    comm.SetPump([] {});
    EXPECT_FALSE(comm.SetDtr(true));  // not open
    EXPECT_EQ(comm.SendAtCommand(AT_ATTENTION, 0), 0);
    ASSERT_TRUE(OpenComm(comm, got));
    lines.dtr.clear();

    // Raising an enabled DTR changes nothing; dropping from handshake
    // makes a real on-then-off change.
    EXPECT_TRUE(comm.SetDtr(true));
    EXPECT_TRUE(lines.dtr.empty());
    EXPECT_TRUE(comm.SetDtr(false));
    EXPECT_EQ(lines.dtr, (std::vector<bool>{false}));
    lines.dtr.clear();
    EXPECT_TRUE(comm.SetDtr(false));
    EXPECT_EQ(lines.dtr, (std::vector<bool>{true, false}));
    EXPECT_TRUE(comm.SetDtr(true));
    lines.dtr.clear();

    // Unknown code: -3 with DTR left low.
    EXPECT_EQ(comm.SendAtCommand(5, 0), -3);
    EXPECT_EQ(lines.dtr, (std::vector<bool>{false}));
    EXPECT_EQ(comm.GetDtrControl(), CComm::DTR_CONTROL_DISABLE);
    comm.SetDtr(true);

    // Select device 3: the text goes out while DTR is low, DTR rises after.
    lines.dtr.clear();
    lines.dsrScript = {false, false, true};
    lines.dsrReads = 0;
    EXPECT_EQ(comm.SendAtCommand(AT_SELECT_DEVICE, 3), 1);
    std::string sent = "ATO3\r";
    EXPECT_EQ(ReadFor(pty.master, sent.size(), 10000), std::vector<uint8_t>(sent.begin(), sent.end()));
    EXPECT_EQ(lines.dtr, (std::vector<bool>{false, true}));

    // DSR that never goes off: -1 after 200 polls.
    lines.dsrStuck = true;
    EXPECT_EQ(comm.SendAtCommand(AT_DEVICE_COUNT, 0), -1);
    EXPECT_EQ(CComm::AtCommandText(AT_DEVICE_INFO, 2), "AT+BTINFODEV?2\r");
    EXPECT_EQ(CComm::AtCommandText(AT_HANG_UP, 0), "ATH\r");
}

TEST(PtyLinkFrame, EnsureLinkOpenOpensOrAsksToCheckTheLink) {
    UseBuiltinResources(OrvixBuiltinResources());
    test::RecordingUi ui;
    {
        Pty pty;
        MapPort(kPort, pty.path);
        CLinkFrame frame;
        frame.m_nComPort = kPort;
        EXPECT_TRUE(frame.EnsureLinkOpen());  // runs Connect, which opens the port
        EXPECT_TRUE(frame.OnUpdateLinkOpen());
        EXPECT_TRUE(frame.EnsureLinkOpen());  // already open: untouched
        EXPECT_TRUE(ui.messages.empty());
    }
    MapPort(kPort, "/nonexistent/tty");
    CLinkFrame frame;
    frame.m_nComPort = kPort;
    EXPECT_FALSE(frame.EnsureLinkOpen());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "전광판 연결 상태를 확인하세요 ?");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);  // a plain box, no icon
    EXPECT_FALSE(frame.OnUpdateLinkOpen());
    EXPECT_EQ(frame.ReadLinkByte(), LINK_CLOSED);
    EXPECT_EQ(frame.SendLinkByte(0x16), 0);
}

TEST(PtyLinkFrame, MoreThanTheRingHoldsArrivesWholeAndInOrder) {
    Pty pty;
    MapPort(kPort, pty.path);
    test::RecordingUi ui;
    CountingFrame frame;
    ASSERT_TRUE(frame.OpenLink(kPort, 115200));
    frame.ResetReceiveRing();
    // Three rings' worth arrives before the exchange reads any: the chunks
    // wait in the queue for room instead of overflowing the ring.
    std::vector<uint8_t> flood(3 * RING_SIZE);
    for (size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<uint8_t>(i * 7 + i / 256);
    std::thread writer([&] { WriteAll(pty.master, flood); });
    ASSERT_TRUE(WaitFor([&] { return frame.queued >= 4; }));
    std::vector<uint8_t> got;
    auto until = std::chrono::steady_clock::now() + 10s;
    while (got.size() < flood.size() && std::chrono::steady_clock::now() < until) {
        uint16_t v = frame.ReadLinkByte();
        ASSERT_NE(v, RING_OVERFLOW);
        if (v & 0x8000) frame.PumpPendingMessages();
        else got.push_back(static_cast<uint8_t>(v));
    }
    writer.join();
    EXPECT_EQ(got, flood);
}

// An owner that hears of each queued chunk (as the main frame's link does)
// deleted while bytes keep arriving: its destructor stops the reader before
// the override goes, so the reader never calls into a half-destroyed object.
TEST(PtyLinkFrame, OwnerDeletedWhileBytesArrive) {
    Pty pty;
    MapPort(kPort, pty.path);
    test::RecordingUi ui;
    std::atomic<bool> writing{true};
    // Never blocks: between owners nobody reads and the terminal fills up.
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    std::thread writer([&] {
        const std::vector<uint8_t> burst(64, 0x5A);
        while (writing.load()) {
            if (write(pty.master, burst.data(), burst.size()) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 20; ++i) {
        auto frame = std::make_unique<CountingFrame>();
        ASSERT_TRUE(frame->OpenLink(kPort, 115200));
        ASSERT_TRUE(WaitFor([&] { return frame->queued > 0; }));
        frame.reset();
    }
    writing = false;
    writer.join();
}

TEST(PtyLinkFrame, FullRingFailsTheRunningExchange) {
    Pty pty;
    MapPort(kPort, pty.path);
    test::RecordingUi ui;
    CLinkFrame frame;
    // Windows far longer than the failing wait may take.
    frame.m_protocol.m_nAckWindowMs = 60000;
    frame.m_protocol.m_nReplyTimeoutMs = 60000;
    ASSERT_TRUE(frame.OpenLink(kPort, 115200));
    frame.ResetReceiveRing();
    // A handler handed more than the ring can hold refuses the rest rather
    // than overwrite unread bytes, and the exchange that reads fails.
    std::vector<uint8_t> flood(RING_SIZE + 100, 0x33);
    frame.OnCommReceive(flood.data(), flood.size());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(frame.m_protocol.WaitAck(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s) << "the wait ran out its window";
    EXPECT_EQ(frame.ReadLinkByte(), RING_OVERFLOW);
    frame.ResetReceiveRing();
    EXPECT_NE(frame.ReadLinkByte(), RING_OVERFLOW);
}

TEST(PtyLinkFrame, ResetDropsBytesThatArrivedBeforeTheRequest) {
    Pty pty;
    MapPort(kPort, pty.path);
    test::RecordingUi ui;
    CountingFrame frame;
    ASSERT_TRUE(frame.OpenLink(kPort, 115200));
    WriteAll(pty.master, {0x16, 0x01, 0x7F});  // a late answer to an earlier request
    // Queued, not yet handed to the ring.
    ASSERT_TRUE(WaitFor([&] { return frame.queued > 0; }));
    frame.ResetReceiveRing();
    EXPECT_EQ(frame.ReadLinkByte(), RING_EMPTY);
    WriteAll(pty.master, {0x06});
    ASSERT_TRUE(WaitFor([&] { return frame.ReadLinkByte() == 0x06; }));
}
