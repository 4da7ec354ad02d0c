// The terminal's link against real things: a loopback TCP echo server for
// the console, capture and a peer that closes; pseudo-terminals for the
// serial console and the text send; the simulated boards (pty and TCP) for
// the block send and the clock set.
#include "echo_server.h"
#include "pty_harness.h"
#include "sim_board.h"

#include "serlok/core/block_send.h"
#include "serlok/core/serlok_link.h"
#include "serlok/core/terminal_commands.h"
#include "serlok/core/terminal_model.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// Runs a real SerlokLink against a live peer and checks what each side ends up with. The console
// tests attach a Console, then call PumpUntil, which routes received bytes to the sinks until the
// expected output appears. The board tests build a BoardRig over a pty or TCP, run a block send or
// clock set to its end, and then ask the simulated board what it recorded. For the serial cases
// MapPort has to tie the port number to the pty before OpenSerial uses it.
constexpr int kPort = 41;  // COM41 maps to each test's terminal

// Pumps the link (as the user-interface thread does) until `done` or 10 s.
bool PumpUntil(SerlokLink& link, const std::function<bool()>& done, int ms = 10000) {
    // The time limit only bounds a failure, since success returns on the first pass that meets the
    // condition. The steady clock keeps changes of the system time out of it.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        link.RouteReceived();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct Console {
    TerminalText text;
    TerminalColumns columns;
    CaptureFile capture;
    void Attach(SerlokLink& link) {
        // The sink keeps `this`, so the Console must stay alive and in place for as long as the
        // link can route bytes to it.
        link.SetShowSink([this](const uint8_t* d, size_t n) {
            // The capture takes the raw bytes before the columns and control bytes are worked out,
            // so the file keeps what the screen drops.
            capture.Write(d, n);
            ShowChunk({d, n}, columns, text);
        });
    }
};

fs::path TempDir(const std::string& name) {
    // The process id keeps test programs running side by side apart, and the removal below clears
    // what an earlier process with the same id may have left.
    fs::path p = fs::temp_directory_path() / ("serlok_link_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

TEST(SerlokLinkTcp, EchoCaptureAndPeerClose) {
    fs::path dir = TempDir("echo");
    serloktest::EchoServer server;
    SerlokLink link;
    Console console;
    console.Attach(link);
    std::string error;
    ASSERT_TRUE(console.capture.Open((dir / "cap.txt").string(), error)) << error;
    // Address and port are given in host byte order: 0x7F000001 is 127.0.0.1.
    ASSERT_TRUE(link.OpenTcp(0x7F000001, server.port, 4, 2000, error)) << error;
    EXPECT_TRUE(link.Connected());
    // Seven bytes go out. The backspace deletes the C, so the screen ends as AB, a line break and
    // D, while the capture file must hold all seven.
    const std::string typed = "AB\r\nC\bD";
    ASSERT_TRUE(link.Send(reinterpret_cast<const uint8_t*>(typed.data()), typed.size()));
    // The text can match only after the final D has been routed, so by then the capture has been
    // given every byte and may be closed.
    EXPECT_TRUE(PumpUntil(link, [&] { return console.text.Text() == "AB\r\nD"; })) << console.text.Text();
    console.capture.Close();
    std::ifstream f(dir / "cap.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), typed);
    link.Disconnect();
    EXPECT_FALSE(link.Connected());
    EXPECT_FALSE(link.Send(reinterpret_cast<const uint8_t*>("x"), 1));
    fs::remove_all(dir);
}

TEST(SerlokLinkTcp, ClosedPeerIsNoticedAndRefusedAddresses) {
    serloktest::EchoServer server(1);
    SerlokLink link;
    std::string reason;
    link.SetPeerClosedNotice([&](const std::string& r) { reason = r; });
    std::string error;
    ASSERT_TRUE(link.OpenTcp(0x7F000001, server.port, 4, 2000, error)) << error;
    ASSERT_TRUE(link.Send(reinterpret_cast<const uint8_t*>("Q"), 1));
    // The peer's close must be noticed without anything more being sent;
    // the bound is generous so a loaded machine does not fail it.
    EXPECT_TRUE(PumpUntil(link, [&] { return !reason.empty(); }, 10000));
    EXPECT_FALSE(link.Connected());
    // A close by the peer reads as LINK_CLOSED, unlike the RING_EMPTY that the serial test expects
    // after its own Disconnect.
    EXPECT_EQ(link.ReadByte(), LINK_CLOSED);
    link.Disconnect();

    // Nothing listens: four tries, then a clear failure. The port is held
    // bound without a listener, so no test running beside this one can
    // take it.
    const int held = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&a), &len), 0);
    SerlokLink other;
    EXPECT_FALSE(other.OpenTcp(0x7F000001, ntohs(a.sin_port), 4, 500, error));
    EXPECT_FALSE(other.Connected());
    close(held);
}

TEST(SerlokLinkSerial, ConsoleTextSendAndClosedPort) {
    linktest::Pty pty;
    linktest::MapPort(kPort, pty.path);
    SerlokLink link;
    Console console;
    console.Attach(link);
    std::string error;
    ASSERT_TRUE(link.OpenSerial(kPort, 115200, 8, 0, 0, 2, error)) << error;
    linktest::WriteAll(pty.master, {'o', 'k', '\r', '\n', '>'});
    EXPECT_TRUE(PumpUntil(link, [&] { return console.text.Text() == "ok\r\n>"; }));

    std::vector<uint8_t> text;
    // Each ten bytes are eight letters, a CR and an LF. The comparison below therefore also fails
    // if the terminal settings translate line endings on the way out.
    for (int i = 0; i < 1000; ++i) text.push_back(static_cast<uint8_t>(i % 10 == 9 ? '\n' : i % 10 == 8 ? '\r' : 'a' + i % 26));
    ASSERT_TRUE(SendTextPieces(link, text));
    EXPECT_EQ(linktest::ReadFor(pty.master, text.size(), 10000), text);

    // Bytes of the XMODEM mode go to the receiver, never to the screen.
    std::vector<uint8_t> xm;
    // The sink is in place before the mode changes, so the first byte routed in the new mode
    // already has somewhere to go.
    link.SetXmodemSink([&](const uint8_t* d, size_t n) { xm.insert(xm.end(), d, d + n); });
    link.SetMode(TERM_XMODEM_RECEIVE);
    linktest::WriteAll(pty.master, {1, 2, 3});
    EXPECT_TRUE(PumpUntil(link, [&] { return xm.size() == 3; }));
    EXPECT_EQ(console.text.Text(), "ok\r\n>");

    link.Disconnect();
    EXPECT_FALSE(link.Send(text.data(), 10));
    EXPECT_FALSE(link.LastSendError().empty());
    EXPECT_EQ(link.ReadByte(), RING_EMPTY);
}

// A simulated board on a pty or on loopback TCP, with the link connected.
struct BoardRig {
    // Members are destroyed in reverse order: the link, then the board, then the pty. Over TCP the
    // pty stays null.
    std::unique_ptr<linktest::Pty> pty;
    std::unique_ptr<boardsim::SimBoard> board;
    SerlokLink link;
    BoardRig(boardsim::Config c, bool tcp) {
        std::string error;
        if (tcp) {
            // The port is known once ListenTcp returns, and the board is started before the link
            // connects to it.
            board = boardsim::SimBoard::ListenTcp(c);
            board->Start();
            EXPECT_TRUE(link.OpenTcp(0x7F000001, board->Port(), 4, 2000, error)) << error;
        } else {
            pty = std::make_unique<linktest::Pty>();
            // TakeMaster hands the master side to the board, while the Pty object stays behind for
            // its path.
            board = std::make_unique<boardsim::SimBoard>(pty->TakeMaster(), c);
            linktest::MapPort(kPort, pty->path);
            board->Start();
            EXPECT_TRUE(link.OpenSerial(kPort, 115200, 8, 0, 0, 2, error)) << error;
        }
        link.SetMode(TERM_BLOCK_SEND);
    }
    ~BoardRig() {
        // The link disconnects first, so it closes from its own side instead of finding its peer
        // gone.
        link.Disconnect();
        board->Stop();
    }
};

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        // The unsigned product wraps modulo 2^32, and a fixed seed gives the same data on each
        // run. The byte is taken from bits 16 to 23 because the lowest bits of such a generator
        // repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

TEST(SerlokBoards, BlockSendOverPtyAndTcp) {
    using boardsim::Fault;
    struct Case {
        const char* name;
        Fault fault;
        std::vector<int> queries;
        int block;
        int result;
        // True when the board must hold the whole file afterwards; for the other cases only the
        // result code is checked.
        bool stored;
    } cases[] = {
        {"clean", Fault::None, {}, 0, BLOCK_SEND_OK, true},
        {"dropped block resent", Fault::DropBlock, {0x300}, 2, BLOCK_SEND_OK, true},
        {"bad crc resent", Fault::CorruptCrc, {0x300}, 5, BLOCK_SEND_OK, true},
        {"list beyond the file", Fault::MissingBeyond, {0x92}, 0, BLOCK_SEND_OK, true},
        {"list of 3000", Fault::MissingCount3000, {0x92}, 0, BLOCK_SEND_DATA, false},
        {"end refused", Fault::RefuseEnd, {0xA8}, 0, BLOCK_SEND_END, false},
        {"garbage before the missing list", Fault::Chatter, {}, 0, BLOCK_SEND_DATA, false},
        {"silent board", Fault::Silence, {}, 0, BLOCK_SEND_PROBE, false},
    };
    const auto data = Random(6000, 7);
    for (bool tcp : {false, true}) {
        for (const auto& c : cases) {
            boardsim::Config cfg;
            cfg.fault = c.fault;
            cfg.faultQueries = c.queries;
            cfg.faultBlock = c.block;
            // A new rig for each case and transport, so that no fault or stored file carries over
            // to the next.
            BoardRig rig(cfg, tcp);
            CBlockSender sender(rig.link);
            sender.ymLimitKb = 1;
            sender.passPauseMs = 50;
            int last = 0;
            // Only reports of kind 1 are kept. The last one must be 12 for these 6000 bytes, with
            // or without a resent block.
            sender.onProgress = [&](int kind, int value) { if (kind == 1) last = value; };
            EXPECT_EQ(sender.SendData(data), c.result) << c.name << (tcp ? " tcp" : " pty");
            if (c.stored) {
                EXPECT_EQ(rig.board->StoredFile(), data) << c.name;
                EXPECT_EQ(last, 12);
            }
        }
    }
}

TEST(SerlokBoards, ClockSetOverPtyAndTcp) {
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 5 March 2024, which the date frame
    // carries as 0x18, 0x03, 0x05.
    when.tm_year = 124;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_sec = 9;
    const std::array<uint8_t, 8> date = {0x02, 0x04, 0x43, 0x18, 0x03, 0x05, 0xF9, 0x03};
    const std::array<uint8_t, 8> time = {0x02, 0x04, 0x41, 0x0E, 0x07, 0x09, 0x7A, 0x03};
    for (bool tcp : {false, true}) {
        {
            BoardRig rig({}, tcp);
            EXPECT_TRUE(RunClockSet(rig.link, when));
            auto frames = rig.board->ClockFrames();
            // Stops the test here on a wrong count, because the two lines below index the frames.
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_EQ(frames[0], date);
            EXPECT_EQ(frames[1], time);
        }
        {
            boardsim::Config c;
            c.fault = boardsim::Fault::Silence;
            c.faultQueries = {0x404};
            BoardRig rig(c, tcp);
            EXPECT_FALSE(RunClockSet(rig.link, when, 300));
            // The board records the date frame but does not answer it, and without that ACK the
            // time frame must not be sent.
            EXPECT_EQ(rig.board->ClockFrames().size(), 1u);
        }
    }
}

} // namespace
