// The board connection against boards on pseudo-terminals: the speed test
// finding a board that answers only at its own speed, the speed reset, the
// Connect checks of every link kind and Disconnect.
#include "pty_harness.h"
#include "sim_board.h"
#include "speed_board.h"
#include "transfer_rig.h"

#include "orvix/link/connection.h"
#include "platform/resources.h"
#include "platform/serial_port.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace orvix;
using namespace linktest;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 11;

struct Rig {
    test::RecordingUi ui;
    CLinkFrame frame;
    Rig() {
        UseBuiltinResources(OrvixBuiltinResources());
        frame.m_nComPort = 3;
        frame.m_nBaudRate = 9600;
    }
    ~Rig() { frame.CloseLink(); }
};

TEST(SpeedTest, FindsTheBoardAtItsOwnSpeedAndLeavesTheFrameAlone) {
    Rig rig;
    Pty pty;
    MapPort(kPort, pty.path);
    SpeedBoard board(pty.TakeMaster(), 57600);
    CSerialSpeedTest test(rig.frame, nullptr);
    // Each wrong speed is left unanswered and waited out shortly; the
    // board's own speed gets the heard time-out, so that the board's
    // thread, late on a busy machine, still answers inside it. The line
    // shown before each try names its speed.
    std::vector<std::string> shown;
    test.m_show = [&](const std::string& s) {
        shown.push_back(s);
        if (s.rfind("\nCOM11,", 0) == 0)
            test.m_testProtocol.m_nReplyTimeoutMs =
                s.rfind("\nCOM11,57600bps", 0) == 0 ? kHeardTimeoutMs : kSilentTimeoutMs;
    };
    EXPECT_EQ(test.Run(kPort), 57600);
    // The fifth speed of the first pass (a probe the board had not read
    // before the next opening emptied the line does not count on its side).
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& m) { return m.rfind("\nCOM11,", 0) == 0; }), 6);
    EXPECT_LE(board.Probes(), 5);
    ASSERT_FALSE(shown.empty());
    // Korean's particle follows the name without a blank; other languages keep it.
    const std::string connected = LoadResString(IDS_CONNECTED_AT);
    const bool particle = connected.rfind("\xEB\xA1\x9C", 0) == 0;  // "로"
    EXPECT_EQ(shown.back(), std::string("\nCOM11, 57600bps") + (particle ? "" : " ") + connected);
    // The frame as it was: its own port and speed, no link open.
    EXPECT_EQ(rig.frame.m_nComPort, 3);
    EXPECT_EQ(rig.frame.m_nBaudRate, 9600);
    EXPECT_EQ(rig.frame.m_bLinkOpen, 0);
    EXPECT_FALSE(rig.frame.m_comm.IsOpen());
    EXPECT_FALSE(rig.frame.m_protocol.IsBusy());
}

TEST(SpeedTest, NoBoardAfterThreePassesAndAnOpenLinkIsOpenAgain) {
    Rig rig;
    Pty other, pty;
    MapPort(kPort, pty.path);
    MapPort(3, other.path);
    ASSERT_TRUE(rig.frame.OpenLink(3, 9600));
    // A board that answers at no speed of the table, and one that answers
    // with other bytes.
    for (std::vector<uint8_t> answer : {std::vector<uint8_t>{'O', 'R', 'V'}, std::vector<uint8_t>{'x', 'y', 'z'}}) {
        Pty line;
        MapPort(kPort, line.path);
        SpeedBoard board(line.TakeMaster(), answer[0] == 'O' ? 1200 : 4800, answer);
        CSerialSpeedTest test(rig.frame, nullptr);
        test.m_testProtocol.m_nReplyTimeoutMs = 60;
        std::vector<std::string> shown;
        test.m_show = [&](const std::string& s) { shown.push_back(s); };
        EXPECT_EQ(test.Run(kPort), 0);
        // 27 tries (nine speeds, three passes). The board's own count may be
        // lower: opening the port at the next speed empties the line, so a
        // probe the board had not read yet under load is gone.
        const auto tries = std::count_if(shown.begin(), shown.end(),
                                         [](const std::string& m) { return m.rfind("\nCOM11,", 0) == 0; });
        EXPECT_EQ(tries, 27);
        EXPECT_GT(board.Probes(), 0);
        EXPECT_EQ(shown.back(), "\n" + LoadResString(IDS_NO_BOARD_INFO));
        if (answer[0] == 'x') {
            EXPECT_EQ(test.m_lastResult, TEST_NO_ANSWER);  // the last speed: silence
        }
        EXPECT_EQ(rig.frame.m_nComPort, 3);
        EXPECT_EQ(rig.frame.m_nBaudRate, 9600);
        EXPECT_EQ(rig.frame.m_bLinkOpen, 1);
        EXPECT_TRUE(rig.frame.m_comm.IsOpen());
    }
}

TEST(SpeedTest, PortThatDoesNotOpenStopsAtOnce) {
    Rig rig;
    MapPort(kPort, "/nonexistent/tty");
    CSerialSpeedTest test(rig.frame, nullptr);
    std::vector<std::string> shown;
    test.m_show = [&](const std::string& s) { shown.push_back(s); };
    EXPECT_EQ(test.Run(kPort), 0);
    EXPECT_EQ(shown.back(), "\nCOM11 " + LoadResString(IDS_PORT_OPEN_FAILED));
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(rig.frame.m_bLinkOpen, 0);
}

TEST(SpeedReset, SpeedChangesOnlyAfterTheAck) {
    {
        Rig rig;
        Pty pty;
        MapPort(kPort, pty.path);
        SpeedBoard board(pty.TakeMaster(), 115200, {}, 400);  // switched on after 400 ms
        EXPECT_EQ(RunSpeedReset(rig.frame, kPort, 10000), SpeedResetResult::Acknowledged);
        EXPECT_GE(board.Resets(), 2);
        EXPECT_EQ(rig.frame.m_nBaudRate, 115200);
        EXPECT_EQ(rig.frame.m_nComPort, kPort);
        EXPECT_TRUE(rig.frame.m_comm.IsOpen());
        EXPECT_EQ(rig.frame.m_bLinkOpen, 1);
    }
    {
        Rig rig;
        Pty pty;
        MapPort(kPort, pty.path);
        SpeedBoard board(pty.TakeMaster(), 115200, {}, 60000);  // never on in time
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(RunSpeedReset(rig.frame, kPort, 500), SpeedResetResult::NoAnswer);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
        EXPECT_EQ(rig.frame.m_nBaudRate, 9600);
        EXPECT_EQ(rig.frame.m_nComPort, 3);
        EXPECT_FALSE(rig.frame.m_comm.IsOpen());
        EXPECT_EQ(rig.frame.m_bLinkOpen, 0);
    }
    {
        Rig rig;
        MapPort(kPort, "/nonexistent/tty");
        EXPECT_EQ(RunSpeedReset(rig.frame, kPort, 500), SpeedResetResult::PortFailed);
        EXPECT_EQ(rig.frame.m_nBaudRate, 9600);
    }
}

// A stop asked while the reset runs (the dialog's Close or Escape, seen in
// a pump of its waits) ends it before another byte: the line carries
// exactly what was written when the stop came, mid-sequence or not, and
// the frame is left as it was.
TEST(SpeedReset, NothingFollowsTheStop) {
    for (uint64_t stopAfter : {1u, 2u, 3u, 4u, 6u}) {
        SCOPED_TRACE(stopAfter);
        Rig rig;
        Pty pty;
        MapPort(kPort, pty.path);
        // What reached the line, read while the port is open.
        std::vector<uint8_t> line;
        auto drain = [&] {
            uint8_t buf[64];
            pollfd p{pty.master, POLLIN, 0};
            while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
                const ssize_t n = read(pty.master, buf, sizeof buf);
                if (n <= 0) break;
                line.insert(line.end(), buf, buf + n);
            }
        };
        bool stopAsked = false;
        rig.ui.onPump = [&] {
            drain();
            if (rig.frame.m_comm.BytesWritten() >= stopAfter) stopAsked = true;
        };
        EXPECT_EQ(RunSpeedReset(rig.frame, kPort, 60000, [&] { return stopAsked; }), SpeedResetResult::Stopped);
        rig.ui.onPump = nullptr;
        drain();
        EXPECT_EQ(rig.frame.m_comm.BytesWritten(), stopAfter) << "bytes written after the stop";
        std::vector<uint8_t> expected;
        while (expected.size() < stopAfter)
            expected.push_back(SPEED_RESET_SEQUENCE[expected.size() % SPEED_RESET_SEQUENCE.size()]);
        EXPECT_EQ(line, expected);
        EXPECT_EQ(rig.frame.m_nBaudRate, 9600);
        EXPECT_EQ(rig.frame.m_nComPort, 3);
        EXPECT_EQ(rig.frame.m_bLinkOpen, 0);
    }
}

// The multiplexer adapter and the modems, as the board link will speak to
// them, counted.
struct FakeDialogues : ILinkDialogues {
    int devices = 2;
    bool answers = true;
    std::vector<std::string> calls;
    CBoardProtocol* engine = nullptr;
    bool AdapterAttention() override { calls.push_back("attention"); return answers; }
    int CountDevices() override { calls.push_back("count"); return devices; }
    bool SelectDevice(int d) override { calls.push_back("select " + std::to_string(d)); return true; }
    bool DialCdmaModem() override { calls.push_back("dial cdma"); if (engine) engine->m_bCdmaConnected = true; return answers; }
    bool DialModem() override { calls.push_back("dial modem"); if (engine) engine->m_bModemConnected = true; return answers; }
    void HangUpCdmaModem() override { calls.push_back("hang up cdma"); if (engine) engine->m_bCdmaConnected = false; }
    void HangUpModem() override { calls.push_back("hang up modem"); if (engine) engine->m_bModemConnected = false; }
};

struct BoardRig : Rig {
    Pty pty;
    std::unique_ptr<boardsim::SimBoard> board;
    explicit BoardRig(boardsim::Config c = {}, int kind = LINK_SERIAL) {
        board = std::make_unique<boardsim::SimBoard>(pty.TakeMaster(), c);
        board->Start();
        MapPort(kPort, pty.path);
        frame.m_protocol.m_nReplyTimeoutMs = kHeardTimeoutMs;
        frame.m_protocol.m_nLinkKind = kind;
    }
    ~BoardRig() {
        frame.CloseLink();
        board->Stop();
    }
};

TEST(Connect, SerialBoardStepsInTheOrderTheBoardLogsThem) {
    struct Case { int16_t version; std::vector<int> requests; };
    const Case cases[] = {{242, {0x3F, QUERY_DEVICE_INFO}}, {243, {0x3F, QUERY_DEVICE_INFO, QUERY_SPECIAL_INFO}}};
    for (const auto& c : cases) {
        boardsim::Config cfg;
        cfg.appVersion = c.version;
        BoardRig rig(cfg);
        ConnectOutcome out = RunConnect(rig.frame, {kPort, 115200}, nullptr);
        EXPECT_FALSE(out.failed);
        EXPECT_TRUE(rig.ui.messages.empty());
        EXPECT_EQ(rig.board->Requests(), c.requests) << c.version;
        EXPECT_EQ(rig.ui.progressTitles, std::vector<std::string>{"전광판 연결"});
        EXPECT_EQ(rig.ui.steps, 3);
        EXPECT_EQ(rig.frame.m_bLinkOpen, 1);
        EXPECT_EQ(rig.frame.m_protocol.m_deviceInfo.appVersion, c.version);
    }
}

TEST(Connect, SilentBoardGivesOneMessageAndCancelGivesNone) {
    boardsim::Config cfg;
    cfg.fault = boardsim::Fault::Silence;
    {
        BoardRig rig(cfg);
        rig.frame.m_protocol.m_nReplyTimeoutMs = 100;
        ConnectOutcome out = RunConnect(rig.frame, {kPort, 115200}, nullptr);
        EXPECT_TRUE(out.failed);
        ASSERT_EQ(rig.ui.messages.size(), 1u);
        EXPECT_EQ(rig.ui.messages[0].text, LoadResString(IDS_NO_BOARD_INFO));
        EXPECT_EQ(rig.ui.messages[0].caption, LoadResString(IDS_COMM_ERROR));
        EXPECT_EQ(rig.ui.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(rig.frame.m_bLinkOpen, 1);  // the port did open
    }
    {
        BoardRig rig(cfg);
        rig.frame.m_protocol.m_nReplyTimeoutMs = 30000;
        rig.ui.onPump = [&] {
            if (rig.ui.pumps == 50) rig.ui.CancelProgress();
        };
        auto t0 = std::chrono::steady_clock::now();
        ConnectOutcome out = RunConnect(rig.frame, {kPort, 115200}, nullptr);
        // Far below the 30 s reply time-out, with room for fifty polls on
        // a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
        EXPECT_TRUE(out.cancelled);
        EXPECT_TRUE(rig.ui.messages.empty());
        EXPECT_FALSE(rig.frame.m_protocol.IsBusy());
        EXPECT_EQ(rig.frame.m_bLinkOpen, rig.frame.m_comm.IsOpen() ? 1 : 0);
        // The connect is over, so nothing more is written; what it wrote may
        // still be on its way through the pseudo-terminal to the board.
        const uint64_t written = rig.frame.m_comm.BytesWritten();
        const auto t1 = std::chrono::steady_clock::now();
        while ((rig.board->BytesRead() < written || rig.board->Requests().empty()) &&
               std::chrono::steady_clock::now() - t1 < 10s)
            std::this_thread::sleep_for(2ms);
        EXPECT_EQ(rig.board->Requests(), std::vector<int>{0x3F});  // one handshake, not tried again
    }
}

TEST(Connect, MultiPortListsTheDeadPorts) {
    BoardRig rig;
    rig.frame.m_protocol.m_nLinkKind = LINK_MULTIPORT;
    rig.frame.m_protocol.m_nPortCount = 3;
    rig.frame.m_protocol.m_portList = {};
    rig.frame.m_protocol.m_portList[0] = kPort;
    rig.frame.m_protocol.m_portList[1] = 12;
    rig.frame.m_protocol.m_portList[2] = 13;
    MapPort(12, "/nonexistent/tty12");
    MapPort(13, "/nonexistent/tty13");
    ConnectOutcome out = RunConnect(rig.frame, {1, 115200}, nullptr);
    EXPECT_EQ(out.failedPorts, (std::vector<int>{12, 13}));
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, "Port Error [2] : 12, 13, ");
    EXPECT_EQ(rig.ui.progressTitles,
              (std::vector<std::string>{"전광판 연결 1", "전광판 연결 2", "전광판 연결 3"}));
    EXPECT_EQ(rig.board->Requests(), (std::vector<int>{0x3F, QUERY_DEVICE_INFO, QUERY_SPECIAL_INFO}));
}

TEST(Connect, MultiplexerComparesTheDeviceCountSetting) {
    struct Case { int devices, deviceCount; bool ok; };
    const Case cases[] = {{2, 2, true}, {3, 2, false}, {3, 3, true}, {0, 0, false}, {-1, 2, false}};
    for (const auto& c : cases) {
        BoardRig rig({}, LINK_MULTIPLEXER);
        rig.frame.m_protocol.m_nDeviceCount = c.deviceCount;
        FakeDialogues d;
        d.devices = c.devices;
        ConnectOutcome out = RunConnect(rig.frame, {kPort, 115200}, &d);
        EXPECT_EQ(!out.failed, c.ok) << c.devices << " of " << c.deviceCount;
        if (c.ok) {
            EXPECT_EQ(d.calls, (std::vector<std::string>{"attention", "count", "select 1"}));
            EXPECT_EQ(rig.ui.steps, 6);
            EXPECT_EQ(rig.frame.m_protocol.m_nCurrentDevice, 1);
        }
        EXPECT_EQ(rig.ui.messages.size(), c.ok ? 0u : 1u);
    }
}

TEST(Connect, ModemsDialAndTheCdmaCallEnds) {
    for (int kind : {LINK_CDMA, LINK_MODEM}) {
        BoardRig rig({}, kind);
        FakeDialogues d;
        d.engine = &rig.frame.m_protocol;
        ConnectOutcome out = RunConnect(rig.frame, {kPort, 19200}, &d);
        EXPECT_FALSE(out.failed);
        const std::vector<std::string> dialled = kind == LINK_CDMA
            ? std::vector<std::string>{"dial cdma", "hang up cdma"} : std::vector<std::string>{"dial modem"};
        EXPECT_EQ(d.calls, dialled);
        // Disconnect hangs up a modem only while its call is up.
        DisconnectLink(rig.frame, &d);
        EXPECT_FALSE(rig.frame.m_comm.IsOpen());
        EXPECT_EQ(rig.frame.m_bLinkOpen, 0);
        if (kind == LINK_MODEM) {
            EXPECT_EQ(d.calls.back(), "hang up modem");
        }
        const size_t calls = d.calls.size();
        rig.frame.OpenLink(kPort, 19200);
        DisconnectLink(rig.frame, &d);
        EXPECT_EQ(d.calls.size(), calls);
    }
    // Without the dialogues the modem kinds fail at their first step.
    BoardRig rig({}, LINK_MODEM);
    EXPECT_TRUE(RunConnect(rig.frame, {kPort, 19200}, nullptr).failed);
}

TEST(Connect, NetworkBoardOverTheLinkSeam) {
    BoardRig rig({}, LINK_NETWORK);
    StreamNetLink net(rig.pty.path);
    rig.frame.SetNetLink(&net);
    ConnectOutcome out = RunConnect(rig.frame, {0, 0}, nullptr);
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(rig.board->Requests(), (std::vector<int>{0x13F, 0x100 + QUERY_DEVICE_INFO, 0x100 + QUERY_SPECIAL_INFO}));
    DisconnectLink(rig.frame, nullptr);
    EXPECT_FALSE(net.IsOpen());
    EXPECT_EQ(rig.frame.m_bLinkOpen, 0);
    rig.frame.SetNetLink(nullptr);
}

} // namespace
