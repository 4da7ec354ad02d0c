// The developer tool against the simulated board: each link kind, each
// sender, and its exit status (0 only when every target confirmed, 3 when
// every target was sent the data without a confirmation, 1 on a failure).
#include "tool_run.h"
#include "transfer_rig.h"

#include "orvix/link/for_each_target.h"
#include "tools/ping_run.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <thread>

using namespace linktest;

namespace {

// The word of a board exchange's result, as the tool prints it in English.
std::string Word(int result) { return orvix::TargetResultWord(result); }

struct ToolCase {
    const char* name;
    Via via;
    boardsim::Config config;
    std::string args;        // before the command; %PATH% and %PORT% are filled in
    std::string command;     // %FILE% is filled in
    int exit;
    std::vector<int> devicesHolding;
    bool prefixed;
    // Devices that must have been sent nothing.
    std::vector<int> devicesSentNothing = {};
    size_t fileSize = 2500;
};

boardsim::Config Multiplexer(std::vector<int> refusing) {
    boardsim::Config c;
    c.front = boardsim::Front::Multiplexer;
    c.devices = 3;
    c.refusingDevices = std::move(refusing);
    return c;
}

std::string Fill(std::string s, const std::string& key, const std::string& value) {
    for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    return s;
}

class LinkTool : public ::testing::TestWithParam<ToolCase> {};

} // namespace

TEST_P(LinkTool, SendsToEveryTargetAndReportsByItsExitStatus) {
    const ToolCase& c = GetParam();
    boardsim::Config cfg = c.config;
    cfg.appVersion = 300;
    TransferRig rig(cfg, c.via);
    std::vector<uint8_t> file = Pattern(c.fileSize, 12);
    TempFile tmp(file);
    std::string args = Fill(c.args, "%PATH%", rig.pty ? rig.pty->path : "");
    args = Fill(args, "%PORT%", std::to_string(rig.board->Port()));
    // The tool has one reply time-out for the whole run: a run that ends at
    // a silent device waits it out there, so it keeps a short one; every
    // other run needs each of its replies heard.
    const bool silentDevice = !cfg.silentDevices.empty() || !cfg.silentAfterDevices.empty();
    std::string cmd = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool " + args +
                      (silentDevice ? " --timeout 2 " : " --timeout 10 ") +
                      Fill(c.command, "%FILE%", tmp.path) + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << cmd;
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << cmd;
    std::vector<uint8_t> expected = file;
    if (c.prefixed) expected.insert(expected.begin(), {0x1F, 0x08});
    for (int d : c.devicesHolding) {
        EXPECT_TRUE(Eventually([&] { return rig.board->StoredFile(d) == expected; })) << "device " << d;
    }
    for (int d : c.devicesSentNothing) EXPECT_TRUE(rig.board->Downloads(d).empty()) << "device " << d;
}

namespace {
boardsim::Config SilentDevice(int device, long afterBytes) {
    boardsim::Config c = Multiplexer({});
    if (afterBytes < 0) {
        c.silentDevices = {device};
    } else {
        c.silentAfterBytes = afterBytes;
        c.silentAfterDevices = {device};
    }
    return c;
}
// A board that reads no faster than a 9600 baud line: the port's driver
// makes room only as it reads, in steps further apart than a second.
boardsim::Config AtLinePace() {
    boardsim::Config c;
    c.readRate = 960;
    return c;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Board, LinkTool,
    ::testing::Values(
        ToolCase{"SerialFile", Via::Serial, {}, "--serial %PATH% --block-size 512", "send %FILE%", 0, {1}, false},
        ToolCase{"SerialPrefixDuplex", Via::Serial, {}, "--serial %PATH% --method duplex", "send %FILE% --sender prefix", 0, {1}, true},
        ToolCase{"SerialSimplexIsNotConfirmed", Via::Serial, {}, "--serial %PATH% --method simplex", "send %FILE%", 3, {1}, false},
        ToolCase{"SerialSimplexCommandIsNotConfirmed", Via::Serial, {}, "--serial %PATH% --method simplex", "command 1F0F0100", 3, {}, false},
        ToolCase{"MultiplexerSimplexIsNotConfirmed", Via::Serial, Multiplexer({}), "--serial %PATH% --kind 1 --devices 3 --method simplex", "send %FILE%", 3, {1, 2, 3}, false},
        ToolCase{"SerialSimplexCancelledFails", Via::Serial, {}, "--serial %PATH% --method simplex --block-size 128", "send %FILE% --cancel-after 2", 1, {}, false},
        ToolCase{"SerialCancelled", Via::Serial, {}, "--serial %PATH% --block-size 128", "send %FILE% --cancel-after 2", 1, {}, false},
        ToolCase{"MultiplexerWithARefusingDevice", Via::Serial, Multiplexer({2}), "--serial %PATH% --kind 1", "send %FILE%", 1, {1, 3}, false},
        ToolCase{"MultiplexerAllDevices", Via::Serial, Multiplexer({}), "--serial %PATH% --kind 1", "send %FILE%", 0, {1, 2, 3}, false},
        // A silent device ends the send: the next one is sent nothing.
        ToolCase{"MultiplexerStopsAtASilentDevice", Via::Serial, SilentDevice(2, -1), "--serial %PATH% --kind 1 --devices 3", "send %FILE%", 1, {1}, false, {3}},
        ToolCase{"MultiplexerStopsAtADeviceSilentMidData", Via::Serial, SilentDevice(2, 1500), "--serial %PATH% --kind 1 --devices 3 --block-size 256", "send %FILE%", 1, {1}, false, {3}},
        // One way at 9600 baud to a board that takes the bytes at the
        // line's pace: every frame goes out whole, however long the port
        // takes to make room for it.
        ToolCase{"SerialSimplexAtTheLinesPace", Via::Serial, AtLinePace(), "--serial %PATH% --baud 9600 --method simplex --block-size 1024", "send %FILE% --sender file", 3, {1}, false, {}, 30000},
        ToolCase{"TcpScenario", Via::Tcp, {}, "--tcp 127.0.0.1:%PORT%", "send %FILE% --sender net-scenario", 0, {1}, true},
        ToolCase{"TcpInfo", Via::Tcp, {}, "--tcp 127.0.0.1:%PORT%", "info", 0, {}, false},
        ToolCase{"UdpFile", Via::Udp, {}, "--udp 127.0.0.1 --udp-dest 127.0.0.1:%PORT% --bind 127.0.0.1", "send %FILE%", 0, {1}, false},
        ToolCase{"SerialCommand", Via::Serial, {}, "--serial %PATH%", "command 1F0F0100", 0, {}, false},
        // A command packet is data: a silent device ends the run there, as
        // every send does, and the next device is sent nothing.
        ToolCase{"MultiplexerCommandStopsAtASilentDevice", Via::Serial, SilentDevice(2, -1), "--serial %PATH% --kind 1 --devices 3", "command 1F0F0100", 1, {}, false, {3}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

std::string RunCapturing(const std::string& cmd, int& exitStatus) {
    std::string out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = pclose(pipe);
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

} // namespace

TEST(LinkToolConnect, PrintsEachStepAndWhereItFailed) {
    struct Case {
        const char* name;
        Via via;
        boardsim::Config config;
        std::string args;
        int exit;
        std::string last;  // how the last line printed begins
        std::string lastStep;
    };
    boardsim::Config silent;
    silent.fault = boardsim::Fault::Silence;
    boardsim::Config modem;
    modem.front = boardsim::Front::Modem;
    const Case cases[] = {
        {"serial", Via::Serial, {}, "--serial %PATH%", 0, "connected", "1: special information"},
        {"silent", Via::Serial, silent, "--serial %PATH%", 1, "failed: ", "1: handshake"},
        {"multiplexer of 3", Via::Serial, Multiplexer({}), "--serial %PATH% --kind 1 --devices 3", 0, "connected", "1: special information"},
        {"multiplexer of 3 set to 2", Via::Serial, Multiplexer({}), "--serial %PATH% --kind 1 --devices 2", 1, "failed: ", "1: RX1001 Count Search"},
        {"dial-up", Via::Serial, modem, "--serial %PATH% --kind 4 --phone 0101234567", 0, "connected", "1: special information"},
        {"dead second port", Via::Serial, {}, "--serial %PATH% --ports %PATH%,/nonexistent/orvix-tty", 1, "failed: Port Error [1] : 2, ", "2: open"},
        {"tcp", Via::Tcp, {}, "--tcp 127.0.0.1:%PORT%", 0, "connected", "1: special information"},
        {"udp", Via::Udp, {}, "--udp 127.0.0.1 --udp-dest 127.0.0.1:%PORT% --bind 127.0.0.1", 0, "connected", "1: special information"},
        // A one-way link opens its port (a multiplexer's adapter still
        // answers and its devices are counted) and reads no board: never
        // "connected", but the words of a read it cannot make.
        {"one-way serial", Via::Serial, {}, "--serial %PATH% --method simplex", 1,
         orvix::TargetResultWord(orvix::TARGET_NOT_READ), "1: open"},
        {"one-way multiplexer", Via::Serial, Multiplexer({}), "--serial %PATH% --kind 1 --devices 3 --method simplex", 1,
         orvix::TargetResultWord(orvix::TARGET_NOT_READ), "1: Master Device 1 Connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRig rig(c.config, c.via);
        std::string args = Fill(c.args, "%PATH%", rig.pty ? rig.pty->path : "");
        args = Fill(args, "%PORT%", std::to_string(rig.board->Port()));
        // Only the silent board is waited out; every other step is heard.
        const std::string timeout = c.config.fault == boardsim::Fault::Silence ? " --timeout 1" : " --timeout 10";
        const std::string cmd = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool " + args + timeout + " connect";
        int exit = -2;
        const std::string out = RunCapturing(cmd, exit);
        EXPECT_EQ(exit, c.exit) << out;
        std::vector<std::string> lines;
        for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(out.substr(at, nl - at));
        ASSERT_GE(lines.size(), 2u) << out;
        EXPECT_EQ(lines.back().rfind(c.last, 0), 0u) << out;  // the failure's text follows
        EXPECT_EQ(lines[lines.size() - 2], c.lastStep) << out;
    }
}

// The exit statuses are told in the usage, the one of a send that went out
// whole without a confirmation among them.
TEST(LinkToolHelp, NamesEveryExitStatus) {
    int exit = -2;
    const std::string out = RunCapturing(std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool --help", exit);
    EXPECT_EQ(exit, 0) << out;
    for (const char* status : {"0 every target confirmed", "3 sent whole, not confirmed", "1 failed", "2 usage error"})
        EXPECT_NE(out.find(status), std::string::npos) << status << "\n" << out;
}

// `send` says what became of each target the run was to serve, one line
// each in the words of the windows' lists, and ends with one line that
// says what the run came to, agreeing with its exit status. A board it
// never read (a one-way link) gets no line of a model and versions.
TEST(LinkToolSend, EndsWithOneLineThatSaysWhatHappened) {
    const std::string notSent = ModuleText("OrvixEng.dll", orvix::IDS_RESULT_NOT_SENT);
    ASSERT_FALSE(notSent.empty());
    boardsim::Config silent;
    silent.fault = boardsim::Fault::Silence;
    silent.faultCount = 1000;
    struct Case {
        const char* name;
        boardsim::Config config;
        std::string args;
        int exit;
        std::vector<std::string> targets;  // the "target N: ..." lines, in order
        std::string last;
        bool boardRead;
    };
    const Case cases[] = {
        {"one board", {}, "", 0, {"target 1: " + Word(orvix::TARGET_CONFIRMED)}, Word(orvix::TARGET_CONFIRMED), true},
        {"silent from the start", silent, "", 1, {"target 1: " + Word(orvix::TARGET_NO_REPLY)},
         Word(orvix::TARGET_NO_REPLY), false},
        {"second device refuses", Multiplexer({2}), "--kind 1 --devices 3", 1,
         {"target 1: " + Word(orvix::TARGET_CONFIRMED), "target 2: " + Word(orvix::TARGET_REFUSED),
          "target 3: " + Word(orvix::TARGET_CONFIRMED)},
         Word(orvix::TARGET_REFUSED), true},
        {"second device silent", SilentDevice(2, -1), "--kind 1 --devices 3", 1,
         {"target 1: " + Word(orvix::TARGET_CONFIRMED), "target 2: " + Word(orvix::TARGET_NO_REPLY),
          "target 3: " + notSent},
         Word(orvix::TARGET_NO_REPLY), true},
        {"one way", {}, "--method simplex", 3, {"target 1: " + Word(orvix::TARGET_UNCONFIRMED)},
         Word(orvix::TARGET_UNCONFIRMED), false},
        {"one way to a multiplexer", Multiplexer({}), "--kind 1 --devices 3 --method simplex", 3,
         {"target 1: " + Word(orvix::TARGET_UNCONFIRMED), "target 2: " + Word(orvix::TARGET_UNCONFIRMED),
          "target 3: " + Word(orvix::TARGET_UNCONFIRMED)},
         Word(orvix::TARGET_UNCONFIRMED), false},
    };
    const TempFile file(Pattern(2500, 31));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRig rig(c.config, Via::Serial);
        // A run that meets a silent board waits it out; the others are heard.
        const bool silent = c.config.fault == boardsim::Fault::Silence || !c.config.silentDevices.empty();
        const std::string cmd = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool --serial " + rig.pty->path +
                                " " + c.args + (silent ? " --timeout 1" : " --timeout 10") + " send " + file.path;
        int exit = -2;
        const std::string out = RunTool(ToolEnv{}, cmd, exit);
        EXPECT_EQ(exit, c.exit) << out;
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_FALSE(lines.empty()) << out;
        EXPECT_EQ(lines.back(), c.last) << out;
        EXPECT_EQ(TargetVerdicts(lines), c.targets) << out;
        EXPECT_EQ(out.find("model 0x") != std::string::npos, c.boardRead) << out;
        EXPECT_FALSE(HasHangul(out)) << out;
    }
}

// A board whose replies come damaged (a bad CRC in its block checks, a
// garbled status or end reply, a wrong trailer or checksum) has one word on
// every link, the tool's last line and its target's line alike: a damaged
// reply, never a refusal and never silence.
TEST(LinkToolDamagedReply, OneWordOnSerialTcpAndUdp) {
    auto fault = [](boardsim::Fault f, std::vector<int> queries) {
        boardsim::Config c;
        c.fault = f;
        c.faultQueries = std::move(queries);
        c.faultCount = 1000;
        return c;
    };
    const std::string udp = "--udp 127.0.0.1 --udp-dest 127.0.0.1:%PORT% --bind 127.0.0.1";
    struct Case {
        const char* name;
        Via via;
        boardsim::Config config;
        std::string args;
        std::string command;
    };
    const Case cases[] = {
        // Block checks whose CRC is not that of the block the board took.
        {"tcp check replies with a bad crc", Via::Tcp, fault(boardsim::Fault::CorruptReply, {0x11C}),
         "--tcp 127.0.0.1:%PORT%", "send %FILE%"},
        {"udp check replies with a bad crc", Via::Udp, fault(boardsim::Fault::CorruptReply, {0x11C}), udp,
         "send %FILE%"},
        // The serial block's status and the end reply, garbled.
        {"serial status replies garbled", Via::Serial, fault(boardsim::Fault::CorruptReply, {0x58}),
         "--serial %PATH%", "send %FILE%"},
        {"serial end reply garbled", Via::Serial, fault(boardsim::Fault::CorruptReply, {0xA8}), "--serial %PATH%",
         "send %FILE%"},
        // The board's records with a wrong trailer or checksum.
        {"serial device record with a wrong trailer", Via::Serial, fault(boardsim::Fault::WrongTrailer, {1}),
         "--serial %PATH%", "info"},
        {"tcp device record with a wrong checksum", Via::Tcp, fault(boardsim::Fault::WrongChecksum, {0x101}),
         "--tcp 127.0.0.1:%PORT%", "info"},
        {"udp settings cut short", Via::Udp, fault(boardsim::Fault::Truncate, {0x100}), udp, "info"},
    };
    const TempFile file(Pattern(5000, 41));
    const std::string damaged = Word(orvix::TARGET_DAMAGED_REPLY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRig rig(c.config, c.via);
        std::string args = Fill(c.args, "%PATH%", rig.pty ? rig.pty->path : "");
        args = Fill(args, "%PORT%", std::to_string(rig.board->Port()));
        // The damaged reply must be heard, or it would read as silence; a
        // reply cut short is heard, then its missing rest is waited out.
        const bool cutShort = c.config.fault == boardsim::Fault::Truncate;
        const std::string cmd = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool " + args +
                                (cutShort ? " --timeout 1 " : " --timeout 10 ") + Fill(c.command, "%FILE%", file.path);
        int exit = -2;
        const std::string out = RunTool(ToolEnv{}, cmd, exit);
        EXPECT_EQ(exit, 1) << out;
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_FALSE(lines.empty()) << out;
        EXPECT_EQ(lines.back(), damaged) << out;
        EXPECT_NE(out.find("target 1: " + damaged), std::string::npos) << out;
        EXPECT_EQ(out.find(Word(orvix::TARGET_REFUSED)), std::string::npos) << out;
        EXPECT_EQ(out.find(Word(orvix::TARGET_NO_REPLY)), std::string::npos) << out;
    }
}

// A board that paused answers an earlier run's request for its settings
// after that run gave up: the next run meets the late reply before it has
// read the board, so before it knows the version the reply's length follows.
// It passes the reply over whole, whatever that length, and reads the board.
TEST(LinkToolLateReply, ASettingsReplyLeftByAnEarlierRunIsPassedOver) {
    for (int16_t version : {100, 150, 180, 400}) {
        SCOPED_TRACE("board version " + std::to_string(version));
        boardsim::Config cfg;
        cfg.appVersion = version;
        TransferRig rig(cfg, Via::Serial);
        rig.board->HoldReplyTo(orvix::QUERY_BOARD_SETTINGS);
        // The first run waits out the held reply; the next must hear every one.
        const std::string tool = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool --serial " + rig.pty->path;
        int exit = -2;
        std::string out = RunTool(ToolEnv{}, tool + " --timeout 1 info", exit);
        EXPECT_EQ(exit, 1) << out;
        ASSERT_TRUE(Eventually([&] { return rig.board->Held(); }));
        // The board goes on once the next run's request waits on the line.
        const size_t waiting = rig.board->PendingBytes();
        std::thread wake([&] {
            Eventually([&] { return rig.board->PendingBytes() > waiting; });
            rig.board->Hold(false);
        });
        out = RunTool(ToolEnv{}, tool + " --timeout 10 info", exit);
        wake.join();
        EXPECT_EQ(exit, 0) << out;
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_FALSE(lines.empty()) << out;
        EXPECT_EQ(lines.back(), Word(orvix::TARGET_CONFIRMED)) << out;
        EXPECT_EQ(out.find(Word(orvix::TARGET_DAMAGED_REPLY)), std::string::npos) << out;
    }
}

// Asked to read a board over a one-way link, the tool reads nothing, sends
// the board nothing, says why on each target's line and on its last one,
// and fails; over the network, where the method does not apply, it reads.
TEST(LinkToolOneWay, InfoSaysAOneWayLinkCannotReadTheBoard) {
    boardsim::Config multiplexer;
    multiplexer.front = boardsim::Front::Multiplexer;
    multiplexer.devices = 2;
    struct Case {
        const char* name;
        Via via;
        boardsim::Config config;
        std::string args;
        int exit;
        std::vector<std::string> targets;
        std::string last;
    };
    const std::string notRead = Word(orvix::TARGET_NOT_READ);
    const Case cases[] = {
        {"serial", Via::Serial, {}, "--serial %PATH% --method simplex", 1, {"target 1: " + notRead}, notRead},
        {"multiplexer", Via::Serial, multiplexer, "--serial %PATH% --kind 1 --devices 2 --method simplex", 1,
         {"target 1: " + notRead, "target 2: " + notRead}, notRead},
        {"tcp", Via::Tcp, {}, "--tcp 127.0.0.1:%PORT% --method simplex", 0,
         {"target 1: " + Word(orvix::TARGET_CONFIRMED)}, Word(orvix::TARGET_CONFIRMED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRig rig(c.config, c.via);
        std::string args = Fill(c.args, "%PATH%", rig.pty ? rig.pty->path : "");
        args = Fill(args, "%PORT%", std::to_string(rig.board->Port()));
        int exit = -2;
        const std::string out =
            RunTool(ToolEnv{}, std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool " + args + " --timeout 10 info", exit);
        EXPECT_EQ(exit, c.exit) << out;
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_FALSE(lines.empty()) << out;
        EXPECT_EQ(lines.back(), c.last) << out;
        EXPECT_EQ(TargetVerdicts(lines), c.targets) << out;
        if (c.exit != 0) {
            // No query reached the board, and no model was printed as read.
            for (int q : rig.board->Requests()) EXPECT_FALSE(q == 0x3F || q == 0 || q == 1) << q;
            EXPECT_EQ(out.find("model 0x"), std::string::npos) << out;
        }
    }
}

namespace {
// A loopback port that was just free ("127.0.0.1:PORT"): connecting to it
// is refused; "" when none could be had.
std::string RefusingLoopbackAddress() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return {};
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(s);
    return ok ? "127.0.0.1:" + std::to_string(ntohs(a.sin_port)) : std::string();
}
} // namespace

// Every way a `send` over TCP fails ends alike: the target's line, then the
// line that says what the run came to, exit 1; the sender's word where the
// file here was at fault; and where the board could not be reached or
// failed, its address and port named, so that a wrong one shows at once.
TEST(LinkToolSend, EveryFailureOverTcpEndsWithTheTargetAndTheVerdict) {
    boardsim::Config silentMidData;
    silentMidData.fault = boardsim::Fault::Silence;
    silentMidData.faultQueries = {0x11C, 0x11D};  // the block checks and the end
    silentMidData.faultCount = 1000;
    // A container's magic with nothing whole behind it.
    std::vector<uint8_t> damagedBytes = Pattern(3000, 7);
    damagedBytes[0] = 0x1F;
    damagedBytes[1] = 0xAB;
    const TempFile good(Pattern(3000, 5)), damaged(damagedBytes);
    const std::string missing = testing::TempDir() + "orvix-no-such-file-" + std::to_string(::getpid()) + ".kzp";
    struct Case {
        const char* name;
        bool board;                 // a simulated board listens (else the port refuses)
        boardsim::Config config;
        std::string file;
        int result;
        bool senderLine;            // "  sender: <word>" before the target's line
        bool addressNamed;
    };
    const Case cases[] = {
        {"refused port", false, {}, good.path, orvix::TARGET_LINK_FAILED, false, true},
        {"missing file", true, {}, missing, orvix::TARGET_LOCAL_FILE, true, false},
        {"damaged file", true, {}, damaged.path, orvix::TARGET_LOCAL_FILE, true, false},
        {"board silent in the data", true, silentMidData, good.path, orvix::TARGET_NO_REPLY, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TransferRig> rig;
        std::string address;
        if (c.board) {
            rig = std::make_unique<TransferRig>(c.config, Via::Tcp);
            address = "127.0.0.1:" + std::to_string(rig->board->Port());
        } else {
            address = RefusingLoopbackAddress();
            ASSERT_FALSE(address.empty());
        }
        int exit = -2;
        const std::string out = RunTool(ToolEnv{}, std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool --tcp " +
                                                       address + " --timeout 1 send " + c.file +
                                                       " --sender net-scenario",
                                        exit);
        EXPECT_EQ(exit, 1) << out;
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_GE(lines.size(), 2u) << out;
        EXPECT_EQ(lines.back(), Word(c.result)) << out;
        EXPECT_EQ(lines[lines.size() - 2], "target 1: " + Word(c.result)) << out;
        if (c.senderLine) {
            ASSERT_GE(lines.size(), 3u) << out;
            EXPECT_EQ(lines[lines.size() - 3], "  sender: " + Word(c.result)) << out;
        }
        EXPECT_EQ(out.find(address) != std::string::npos, c.addressNamed) << out;
        for (const std::string& line : lines)
            EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t')) << "ends in a blank: " << line;
        // A file that does not check whole reaches no board.
        if (rig && c.result == orvix::TARGET_LOCAL_FILE) {
            EXPECT_TRUE(rig->board->Downloads(1).empty()) << out;
        }
    }
}

// Over a multiplexer the file is checked before the adapter is searched:
// a damaged or unreadable file to send, or a scenario to transmit that
// does not read, ends the run with the word of a file on this computer and
// exit 1 whether an adapter answers on the line or nothing does, and not
// one byte goes on the line (no AT line, no device selected, no data).
TEST(LinkToolSend, AFileThatCannotBeSentOverAMultiplexerIsSaidBeforeTheSearch) {
    std::vector<uint8_t> damagedBytes = Pattern(3000, 7);
    damagedBytes[0] = 0x1F;  // a container's magic with nothing whole behind it
    damagedBytes[1] = 0xAB;
    const TempFile damaged(damagedBytes), scenario(Pattern(3000, 8));
    const std::string dir = testing::TempDir();
    const std::string missing = dir + "orvix-no-such-file-" + std::to_string(::getpid()) + ".kzp";
    const std::string damagedOrx = dir + "orvix-damaged-" + std::to_string(::getpid()) + ".orx";
    std::filesystem::copy_file(scenario.path, damagedOrx, std::filesystem::copy_options::overwrite_existing);
    struct Case {
        const char* name;
        std::string command;
    };
    const Case cases[] = {
        {"damaged file sent", "send " + damaged.path},
        {"missing file sent", "send " + missing},
        {"a folder sent", "send " + dir},
        {"damaged scenario transmitted", "transmit " + damagedOrx},
    };
    const std::string local = Word(orvix::TARGET_LOCAL_FILE);
    for (const bool adapter : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (adapter ? ", an adapter answers" : ", nothing on the line"));
            // Nothing on the line: a terminal whose other end the test
            // holds and reads; else the simulated adapter with 3 boards.
            Pty bare;
            std::unique_ptr<TransferRig> rig;
            if (adapter) rig = std::make_unique<TransferRig>(Multiplexer({}), Via::Serial);
            const std::string path = adapter ? rig->pty->path : bare.path;
            int exit = -2;
            const std::string out = RunTool(ToolEnv{}, std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool --serial " +
                                                           path + " --kind 1 --timeout 1 " + c.command,
                                            exit);
            EXPECT_EQ(exit, 1) << out;
            const std::vector<std::string> lines = LinesOf(out);
            ASSERT_FALSE(lines.empty()) << out;
            EXPECT_EQ(lines.back(), local) << out;
            EXPECT_EQ(TargetVerdicts(lines), std::vector<std::string>{"target 1: " + local}) << out;
            EXPECT_EQ(out.find("multiplexer"), std::string::npos) << out;
            // The tool has ended: whatever it wrote waits on the line or
            // was read by the board.
            if (adapter) {
                EXPECT_EQ(rig->board->PendingBytes(), 0u);
                EXPECT_EQ(rig->board->BytesRead(), 0u);
                EXPECT_TRUE(rig->board->AtLines().empty());
                EXPECT_TRUE(rig->board->Selections().empty());
            } else {
                EXPECT_TRUE(ReadFor(bare.master, 1, 50).empty());
            }
        }
    }
    std::filesystem::remove(damagedOrx);
}

// A multiplexer adapter that does not answer ends every command the way a
// port that does not open does: its target "port or device not reachable",
// then the verdict, exit 1; the reason on standard error. Told its devices
// (--devices 3), the run goes on to the boards, which do not answer: each
// device has its line, the first "no reply".
TEST(LinkToolSend, ASilentMultiplexerAdapterListsEachTargetAndTheVerdict) {
    const std::string notSent = ModuleText("OrvixEng.dll", orvix::IDS_RESULT_NOT_SENT);
    ASSERT_FALSE(notSent.empty());
    const TempFile file(Pattern(300, 3));
    const std::string failed = Word(orvix::TARGET_LINK_FAILED);
    for (const std::string& command : {"send " + file.path, std::string("info"), std::string("command 1F0F0100")}) {
        for (const int devices : {0, 3}) {
            SCOPED_TRACE(command + (devices ? ", 3 devices" : ""));
            Pty bare;
            int exit = -2;
            const std::string out =
                RunTool(ToolEnv{}, std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool --serial " + bare.path +
                                       " --kind 1" + (devices ? " --devices 3" : "") + " --timeout 1 " + command,
                        exit);
            EXPECT_EQ(exit, 1) << out;
            const std::string first = devices ? Word(orvix::TARGET_NO_REPLY) : failed;
            const std::vector<std::string> lines = LinesOf(out);
            const std::vector<std::string> targets = TargetVerdicts(lines);
            ASSERT_EQ(targets.size(), devices ? 3u : 1u) << out;
            EXPECT_EQ(targets[0], "target 1: " + first) << out;
            // A data send ends at the silent first board; a read goes on.
            if (devices && command != "info") EXPECT_EQ(targets[2], "target 3: " + notSent) << out;
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), first) << out;
            if (!devices) EXPECT_NE(out.find("no multiplexer device found"), std::string::npos) << out;
        }
    }
}

// A file that cannot be sent over several ports, or to a multiplexer told
// its devices, is said once, for the first target, and every other target
// is listed as not sent, as when a board ends the run; no line sees a byte.
TEST(LinkToolSend, AFileThatCannotBeSentToSeveralTargetsLeavesTheOthersNotSent) {
    const std::string notSent = ModuleText("OrvixEng.dll", orvix::IDS_RESULT_NOT_SENT);
    ASSERT_FALSE(notSent.empty());
    std::vector<uint8_t> damagedBytes = Pattern(3000, 5);
    damagedBytes[0] = 0x1F;  // a container's magic with nothing whole behind it
    damagedBytes[1] = 0xAB;
    const TempFile damaged(damagedBytes);
    const std::string missing = testing::TempDir() + "orvix-no-such-file-" + std::to_string(::getpid()) + ".kzp";
    const std::string local = Word(orvix::TARGET_LOCAL_FILE);
    const std::pair<bool, std::string> cases[] = {{false, damaged.path}, {false, missing}, {true, damaged.path},
                                                  {true, missing}};
    for (const auto& [multiplexer, file] : cases) {
        SCOPED_TRACE(file + (multiplexer ? ", multiplexer of 3" : ", 3 ports"));
        Pty a, b, c;
        const std::string link = multiplexer ? " --kind 1 --devices 3"
                                             : " --ports " + a.path + "," + b.path + "," + c.path;
        int exit = -2;
        const std::string out = RunTool(ToolEnv{}, std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool --serial " +
                                                       a.path + link + " --timeout 1 send " + file,
                                        exit);
        EXPECT_EQ(exit, 1) << out;
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_FALSE(lines.empty()) << out;
        EXPECT_EQ(lines.back(), local) << out;
        EXPECT_EQ(TargetVerdicts(lines), (std::vector<std::string>{"target 1: " + local, "target 2: " + notSent,
                                                                   "target 3: " + notSent}))
            << out;
        for (const Pty* port : {&a, &b, &c}) EXPECT_TRUE(ReadFor(port->master, 1, 50).empty()) << port->path;
    }
}

// The box texts a run prints on the console end in no blank in any
// language, though some table texts do (a box does not show it).
TEST(LinkToolSend, AFileThatCannotBeOpenedIsSaidWithoutATrailingBlankInEveryLanguage) {
    const std::string missing = testing::TempDir() + "orvix-no-such-file-" + std::to_string(::getpid()) + ".kzp";
    const std::string address = RefusingLoopbackAddress();
    ASSERT_FALSE(address.empty());
    for (const char* lang : {"en_US.UTF-8", "ko_KR.UTF-8", "ja_JP.UTF-8", "tr_TR.UTF-8"}) {
        SCOPED_TRACE(lang);
        ToolEnv env;
        env.lang = lang;
        int exit = -2;
        const std::string out = RunTool(env, std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool --tcp " + address +
                                                 " --timeout 1 send " + missing + " --sender net-scenario",
                                        exit);
        EXPECT_EQ(exit, 1) << out;
        EXPECT_NE(out.find(missing), std::string::npos) << out;
        for (const std::string& line : LinesOf(out))
            EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t')) << "ends in a blank: " << line;
    }
}

// A network address nobody answers at is named with its port wherever the
// run ends, so a wrong address or port shows at once; never a word that
// sends the user to a cable alone.
TEST(LinkToolNetwork, AnAddressThatCannotBeReachedIsNamed) {
    const std::string address = RefusingLoopbackAddress();
    ASSERT_FALSE(address.empty());
    const TempFile file(Pattern(100, 3));
    for (const std::string& command :
         {std::string("info"), std::string("connect"), "send " + file.path, std::string("command 1F0F0100")}) {
        SCOPED_TRACE(command);
        int exit = -2;
        const std::string out = RunTool(ToolEnv{}, std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool --tcp " +
                                                       address + " --timeout 1 " + command,
                                        exit);
        EXPECT_EQ(exit, 1) << out;
        EXPECT_NE(out.find(address), std::string::npos) << out;
        // Nothing listens there: the connection was refused, and said so.
        EXPECT_NE(out.find("refused"), std::string::npos) << out;
        // `info` and `command` end as `send` does: the target, the verdict.
        if (command == "connect") continue;
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_GE(lines.size(), 2u) << out;
        EXPECT_EQ(lines.back(), Word(orvix::TARGET_LINK_FAILED)) << out;
        EXPECT_EQ(lines[lines.size() - 2], "target 1: " + Word(orvix::TARGET_LINK_FAILED)) << out;
    }
}

namespace {

// A prober that stands in for the network: it may be refused any ICMP
// socket, and answers the echoes it is told to, in turn; the others get
// the pinger's words for a request that left and heard nothing.
struct ScriptedProber {
    bool allowed = true;
    std::deque<bool> answers;
    std::string error;
    int echoes = 0;
    bool Init() {
        if (!allowed) error = "ICMP echo is not allowed for this user";
        return allowed;
    }
    bool Echo(orvix::PingRequest& r) {
        ++echoes;
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty()) answers.pop_front();
        if (!answer) {
            error = "no reply within the time-out";
            return false;
        }
        r.replyAddress = 0xC0000201;
        r.roundTripMs = 3;
        return true;
    }
    const std::string& LastError() const { return error; }
};

// What RunPing wrote to its two streams.
struct PingOutput {
    int exit = -1;
    std::string out, err;
};
PingOutput PingWith(ScriptedProber& prober, const std::string& host, long count) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    PingOutput o;
    if (!out || !err) return o;
    o.exit = orvix::tool_ping::RunPing(prober, host, count, 32, out, err);
    auto slurp = [](std::FILE* f) {
        std::string text;
        std::rewind(f);
        char buf[256];
        while (size_t n = std::fread(buf, 1, sizeof buf, f)) text.append(buf, n);
        std::fclose(f);
        return text;
    };
    o.out = slurp(out);
    o.err = slurp(err);
    return o;
}

} // namespace

// `ping` says of every echo nobody answered that no reply came from the
// host, with the reason, and fails; one answered of two still fails. A user
// who may open no ICMP socket is told so once, the host named, and never
// sees a reply line.
TEST(LinkToolPing, NoReplyIsSaidWithTheHostAndFails) {
    // The English words the texts fall back to, whatever an earlier test
    // of this process made active.
    orvix::UseBuiltinResources({});
    const std::string host = "192.0.2.1";
    const std::string silent = "no reply from " + host + ": no reply within the time-out";
    const std::string reply = "reply from 192.0.2.1: bytes=32 time=3ms";
    struct Case {
        const char* name;
        bool allowed;
        std::deque<bool> answers;
        long count;
        int exit;
        std::string out, err;
        int echoes;
    };
    const Case cases[] = {
        {"nothing answers", true, {}, 2, 1, silent + "\n" + silent + "\n", "", 2},
        {"one of two answered", true, {false, true}, 2, 1, silent + "\n" + reply + "\n", "", 2},
        {"every echo answered", true, {true, true}, 2, 0, reply + "\n" + reply + "\n", "", 2},
        {"no ICMP socket for this user", false, {}, 3, 1, "", host + ": ICMP echo is not allowed for this user\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProber prober;
        prober.allowed = c.allowed;
        prober.answers = c.answers;
        const PingOutput o = PingWith(prober, host, c.count);
        EXPECT_EQ(o.exit, c.exit);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(prober.echoes, c.echoes);
    }
}

// The tool itself, with the system's ICMP sockets: the loopback address
// answers where this user may ping; where it may not (tried as an
// unprivileged user when the test runs as root), the run fails naming the
// address, without a crash and without a reply line. Where the test may
// make a network namespace of its own (root), an address in it that has
// no route gets the no-reply line for real.
TEST(LinkToolPing, TheRealPingerRepliesOrSaysWhyNamingTheAddress) {
    if (::geteuid() == 0 && std::system("/usr/bin/unshare -n /bin/true >/dev/null 2>&1") == 0) {
        SCOPED_TRACE("a network of its own with nothing in it");
        int exit = -2;
        const std::string out = RunTool(
            ToolEnv{}, "/usr/bin/unshare -n " + std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool ping 192.0.2.1 --count 2", exit);
        EXPECT_EQ(exit, 1) << out;
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_EQ(lines.size(), 2u) << out;
        for (const std::string& l : lines) EXPECT_EQ(l.rfind("no reply from 192.0.2.1: ", 0), 0u) << out;
    }
    const std::string tool = std::string(ORVIX_BINARY_DIR) + "/bin/orvix-link-tool";
    // {who, command prefix, the tool it runs}
    std::vector<std::array<std::string, 3>> runs = {{"this user", "", tool}};
    // setpriv drops root to a user outside the default ping group range
    // ("1 0") and without the raw-socket right. That user may not read a
    // build below a private folder (root's home): it runs a copy of the
    // tool and its language modules in a folder anyone may read.
    std::string shared;
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0) {
        char stem[] = "/tmp/orvix-ping-tool-XXXXXX";
        ASSERT_NE(::mkdtemp(stem), nullptr);
        shared = stem;
        namespace fs = std::filesystem;
        fs::copy(tool, shared + "/orvix-link-tool");
        fs::copy(std::string(ORVIX_BINARY_DIR) + "/bin/Lang", shared + "/Lang");
        const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(shared, readable);
        fs::permissions(shared + "/orvix-link-tool", readable);
        fs::permissions(shared + "/Lang", readable);
        for (const auto& module : fs::directory_iterator(shared + "/Lang"))
            fs::permissions(module.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::others_read);
        runs.push_back({"an unprivileged user",
                        "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all ",
                        shared + "/orvix-link-tool"});
    }
    for (const auto& [who, prefix, program] : runs) {
        SCOPED_TRACE(who);
        int exit = -2;
        const std::string out = RunTool(ToolEnv{}, prefix + program + " ping 127.0.0.1 --count 1", exit);
        ASSERT_TRUE(exit == 0 || exit == 1) << out;
        EXPECT_NE(out.find("127.0.0.1"), std::string::npos) << out;
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_FALSE(lines.empty()) << out;
        if (exit == 0) {
            EXPECT_EQ(lines[0].rfind("reply from 127.0.0.1: bytes=32 ", 0), 0u) << out;
        } else {
            for (const std::string& l : lines) EXPECT_NE(l.rfind("reply from", 0), 0u) << out;
        }
    }
    if (!shared.empty()) std::filesystem::remove_all(shared);
}
