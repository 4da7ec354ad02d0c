// A line that goes away and the one-exchange rule, on the headless link:
// a serial device behind a path that the test points at one pseudo-terminal
// and then at another (a USB adapter pulled and plugged in again), a TCP
// board that closes its connection, and the two scopes every board command
// and every dialog exchange run under.
#include "pty_harness.h"
#include "sim_board.h"
#include "transfer_rig.h"

#include "orvix/link/connection.h"
#include "orvix/link/exchange_gate.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace orvix;
using namespace linktest;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 14;

// The headless link with its notices recorded.
class NoticedLink final : public CLinkFrame {
public:
    void ShowLinkNotice(const std::string& text) override { notices.push_back(text); }
    std::vector<std::string> notices;
};

// Pumps as the program's event loop would after the receive thread's
// notice (the GUI frame runs CheckLinkLost from it), until `done` or a
// generous bound.
bool PumpUntil(CLinkFrame& link, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
        link.PumpPendingMessages();
        link.CheckLinkLost();
        usleep(1000);
    }
    return done();
}

// The stable path of the adapter: a link the test points at a terminal.
struct DevicePath {
    fs::path path = fs::temp_directory_path() / ("orvix_port_" + std::to_string(getpid()));
    void PointAt(const std::string& terminal) {
        std::error_code ec;
        fs::remove(path, ec);
        fs::create_symlink(terminal, path);
    }
    ~DevicePath() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

std::string Format(unsigned id, const std::string& value) {
    char text[512];
    std::snprintf(text, sizeof text, LoadResString(id).c_str(), value.c_str());
    return text;
}

TEST(LinkLoss, PulledSerialDeviceClosesTheLinkAndTheReplugWorks) {
    UseBuiltinResources(OrvixBuiltinResources());
    test::RecordingUi ui;
    NoticedLink link;
    DevicePath device;
    auto first = std::make_unique<Pty>();
    device.PointAt(first->path);
    MapPort(kPort, device.path.string());
    ASSERT_TRUE(link.OpenLink(kPort, 115200));
    ASSERT_EQ(link.m_bLinkOpen, 1);

    // The adapter goes: its terminal closes on the far side.
    first.reset();
    EXPECT_TRUE(PumpUntil(link, [&] { return link.m_bLinkOpen == 0; }));
    EXPECT_FALSE(link.m_comm.IsRunning());
    ASSERT_EQ(link.notices.size(), 1u);
    EXPECT_EQ(link.notices[0], Format(IDS_PORT_LOST, "COM14 (" + device.path.string() + ")"));
    EXPECT_TRUE(ui.messages.empty()) << "a notice, not a box";

    // Plugged in again under the same path: Connect opens it and the board
    // answers; the notice is taken back.
    Pty second;
    device.PointAt(second.path);
    boardsim::SimBoard board(second.TakeMaster(), boardsim::Config{});
    board.Start();
    link.OnConnect();
    ASSERT_EQ(link.m_bLinkOpen, 1);
    link.m_protocol.m_nReplyTimeoutMs = kHeardTimeoutMs;
    EXPECT_EQ(link.m_protocol.Handshake(), 1);
    ASSERT_EQ(link.notices.size(), 2u);
    EXPECT_EQ(link.notices[1], "");
    board.Stop();
    link.CloseLink();
}

TEST(LinkLoss, ARunningCommandReadsTheLossAndTheLinkClosesWhenItEnds) {
    UseBuiltinResources(OrvixBuiltinResources());
    test::RecordingUi ui;
    NoticedLink link;
    auto pty = std::make_unique<Pty>();
    MapPort(kPort, pty->path);
    ASSERT_TRUE(link.OpenLink(kPort, 115200));
    {
        CBoardCommandScope command(link);
        ASSERT_TRUE(command);
        pty.reset();
        // The command's read learns of it at once, not at its time-out ...
        EXPECT_TRUE(PumpUntil(link, [&] { return link.ReadLinkByte() == LINK_CLOSED; }));
        // ... and the link stays as the command found it until the command ends.
        EXPECT_EQ(link.m_bLinkOpen, 1);
        EXPECT_TRUE(link.notices.empty());
    }
    EXPECT_EQ(link.m_bLinkOpen, 0);
    EXPECT_FALSE(link.m_comm.IsRunning());
    EXPECT_EQ(link.notices.size(), 1u);
}

TEST(LinkLoss, DisconnectClearsAPortWhoseDeviceWentAway) {
    UseBuiltinResources(OrvixBuiltinResources());
    test::RecordingUi ui;
    for (int kind : {LINK_SERIAL, LINK_MODEM}) {
        SCOPED_TRACE(kind);
        NoticedLink link;
        link.m_protocol.m_nLinkKind = kind;
        auto pty = std::make_unique<Pty>();
        MapPort(kPort, pty->path);
        ASSERT_TRUE(link.OpenLink(kPort, 19200));
        link.m_protocol.m_bModemConnected = kind == LINK_MODEM;
        pty.reset();
        // Nothing has pumped: the loss is known to the port only.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!link.m_comm.HungUp() && std::chrono::steady_clock::now() < until) usleep(1000);
        ASSERT_TRUE(link.m_comm.HungUp());
        ASSERT_EQ(link.m_bLinkOpen, 1);
        DisconnectLink(link, nullptr);
        EXPECT_EQ(link.m_bLinkOpen, 0);
        EXPECT_FALSE(link.m_comm.IsRunning());
        EXPECT_FALSE(link.m_protocol.m_bModemConnected);
    }
}

TEST(LinkLoss, TcpBoardThatClosesClosesTheLink) {
    UseBuiltinResources(OrvixBuiltinResources());
    test::RecordingUi ui;
    NoticedLink link;
    link.m_protocol.m_nLinkKind = LINK_NETWORK;
    link.m_protocol.m_nReplyTimeoutMs = kHeardTimeoutMs;
    link.m_nBoardIp = 0x7F000001;
    link.m_nNetMethod = NET_TCP;
    auto board = boardsim::SimBoard::ListenTcp(boardsim::Config{});
    board->Start();
    link.m_nTcpPort = board->Port();
    ASSERT_TRUE(link.OpenLink(0, 0));
    ASSERT_EQ(link.m_protocol.Handshake(), 1);
    board->Stop();
    EXPECT_TRUE(PumpUntil(link, [&] { return link.m_bLinkOpen == 0; }));
    EXPECT_FALSE(link.m_bNetOpen);
    ASSERT_EQ(link.notices.size(), 1u);
    EXPECT_EQ(link.notices[0], Format(IDS_BOARD_CLOSED_LINK, "127.0.0.1"));
    // The board back: the link opens and talks again.
    auto again = boardsim::SimBoard::ListenTcp(boardsim::Config{});
    again->Start();
    link.m_nTcpPort = again->Port();
    ASSERT_TRUE(link.OpenLink(0, 0));
    EXPECT_EQ(link.m_protocol.Handshake(), 1);
    again->Stop();
    link.CloseLink();
}

// Which scope starts in which state of the link.
TEST(ExchangeGate, OneCommandAndOneExchangeAtATime) {
    UseBuiltinResources(OrvixBuiltinResources());
    struct Case {
        const char* state;
        int busy, exchanges;
        bool active;
        bool command, exchange;
    };
    const Case cases[] = {
        {"idle", 0, 0, false, true, true},
        {"a command runs (its dialog is open)", 1, 0, false, false, true},
        {"a dialog's exchange runs", 1, 1, false, false, false},
        {"a query waits", 0, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        NoticedLink link;
        link.m_bBusy = c.busy;
        link.m_nExchanges = c.exchanges;
        link.m_protocol.m_bExchangeActive = c.active;
        {
            CBoardCommandScope command(link);
            EXPECT_EQ(static_cast<bool>(command), c.command);
            if (command) {
                EXPECT_EQ(link.m_bBusy, 1);
                // Nothing else starts inside it.
                CBoardCommandScope second(link, Refusal::Silent);
                EXPECT_FALSE(second);
            }
        }
        EXPECT_EQ(link.m_bBusy, c.busy) << "as found";
        {
            CExchangeScope exchange(link);
            EXPECT_EQ(static_cast<bool>(exchange), c.exchange);
            if (exchange) {
                CExchangeScope second(link, Refusal::Silent);
                EXPECT_FALSE(second);
            }
        }
        EXPECT_EQ(link.m_nExchanges, c.exchanges);
        // Every refusal said why, once; a silent one said nothing.
        const size_t started = (c.command ? 1 : 0) + (c.exchange ? 1 : 0);
        EXPECT_EQ(link.notices.size(), 2 - started);
        for (const std::string& n : link.notices) EXPECT_EQ(n, LoadResString(IDS_EXCHANGE_RUNNING));
    }
}

} // namespace
