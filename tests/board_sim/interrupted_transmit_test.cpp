// A transmit to an item-file board over TCP, UDP, serial or a multiplexer
// ended by Ctrl-C, TERM or KILL
// once the board has stored some of its new files, before "index.dat" says
// so: the developer tool runs as a real child process and is sent the real
// signal while the board holds. The next transmit, of a scenario that still
// has the picture whose number the interrupted one gave away, must make and
// send that number again: afterwards every file the index names is, on the
// board, the picture the index says. So too when the board folder is put
// back afterwards from a copy made before the interrupted transmit, or
// before a second transmit that ended well.
#include "tool_run.h"
#include "transfer_rig.h"

#include "orvix/compiler/build_tools.h"
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace orvix;
using namespace linktest;
namespace fs = std::filesystem;

namespace {

struct Work {
    std::string path;
    Work() {
        static int serial = 0;
        path = testing::TempDir() + "orvix-interrupted-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + "/";
        fs::create_directories(path);
    }
    ~Work() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string Script() { return ORVIX_SOURCE_DIR "/tests/board_sim/picture_scenario.py"; }

bool RunsOk(const std::string& command) { return std::system(command.c_str()) == 0; }

// A 16-bit board pixel of a 24-bit colour.
uint16_t Pixel565(uint32_t rgb) {
    return static_cast<uint16_t>(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
}

// The first pixel of an item board file's first frame (format 16).
int FirstPixel(const std::vector<uint8_t>& knt) {
    if (knt.size() < 40) return -1;
    const uint32_t frame = knt[36] | knt[37] << 8 | knt[38] << 16 | uint32_t(knt[39]) << 24;
    if (size_t(frame) + 18 > knt.size()) return -1;
    return knt[frame + 16] | knt[frame + 17] << 8;
}

// What the board holds now: its last stored item file of each number,
// unpacked.
std::map<int, std::vector<uint8_t>> BoardFiles(boardsim::SimBoard& board, int device = 1) {
    std::map<int, std::vector<uint8_t>> files;
    for (const boardsim::Download& d : board.Downloads(device)) {
        if (!d.complete || d.data.size() < 4 || d.data[0] != 0x1F || d.data[1] != 0x08) continue;
        std::vector<uint8_t> knt;
        if (!boardsim::InflateZalp(d.data.data() + 2, d.data.size() - 2, knt) || knt.size() < 4) continue;
        files[(knt[2] | knt[3] << 8) - 1000] = knt;
    }
    return files;
}

// The tool's transmit as a child of this process, in English; its output
// goes to `log`. Everything is made ready here: the test has threads, so
// the child does nothing between its start and the tool.
pid_t StartTransmit(const std::vector<std::string>& link, const std::string& scenario, const std::string& work,
                    const std::string& log) {
    std::string tool = ORVIX_BINARY_DIR "/bin/orvix-link-tool";
    std::vector<std::string> args = {tool};
    args.insert(args.end(), link.begin(), link.end());
    // long: the board holds while the test signals
    for (const char* a : {"--timeout", "60", "transmit"}) args.push_back(a);
    for (const std::string& a : {scenario, std::string("--work"), work, std::string("--changed-only")}) args.push_back(a);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "LC_ALL" && name != "LC_MESSAGES" && name != "LANGUAGE" && name != "LANG" &&
            name != "XDG_CONFIG_HOME" && name != "XDG_DATA_HOME")
            env.push_back(entry);
    }
    env.push_back("LANG=en_US.UTF-8");
    env.push_back("XDG_CONFIG_HOME=" + testing::TempDir() + "orvix-no-config");
    // The program's data folder of this run, outside the board folder.
    env.push_back("XDG_DATA_HOME=" + work + "data");
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The end signals reach the tool as a person's Ctrl-C would, even when
    // this test was started where they are ignored or blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, ends;
    sigemptyset(&none);
    sigemptyset(&ends);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &ends);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, tool.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the child's end, at most `limit`; its wait status, or -1 (the
// child is then killed).
int WaitFor(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return status;
        if (got < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

std::string Slurp(const std::string& path) {
    std::vector<uint8_t> b;
    ReadWholeFile(path, b);
    return std::string(b.begin(), b.end());
}

} // namespace

namespace {

struct Case {
    const char* name;
    int signal;  // 0: the second transmit runs to its end
    Via via;
    bool restored;
    int devices = 0;      // a multiplexer of that many boards (serial)
    int storedFiles = 3;  // item files the board stores before the signal
};

// Eight pictures of one colour each; 1, 3 and 5 change between the
// transmits, and the second scenario lacks picture 0, so that picture
// 1's new file takes number 24, which "index.dat" names for picture 0.
// `restored`: the board folder is put back afterwards from a copy made
// after the first transmit, which has no note of the numbers the
// interrupted one was replacing, and whose index names picture 0 at 24.
void TransmitKilledThenAgain(const Case& c) {
    const uint32_t colours[8] = {0x102030, 0x203040, 0x304050, 0x405060, 0x506070, 0x607080, 0x708090, 0x8090A0};
    const std::map<int, uint32_t> changed = {{1, 0xC01010}, {3, 0x10C010}, {5, 0x1010C0}};
    SCOPED_TRACE(c.name);
    Work fixture, work;
    std::map<std::string, uint32_t> colourOf;  // picture path -> its colour now
    std::vector<std::string> pictures;
    for (int i = 0; i < 8; ++i) {
        const std::string path = fixture.path + "p" + std::to_string(i) + ".bmp";
        char colour[8];
        std::snprintf(colour, sizeof colour, "%06X", colours[i]);
        ASSERT_TRUE(RunsOk("/usr/bin/python3 " + Script() + " picture " + path + " " + colour + " 1700000000"));
        pictures.push_back(path);
        colourOf[path] = colours[i];
    }
    auto scenario = [&](const std::string& name, size_t from) {
        std::string command = "/usr/bin/python3 " + Script() + " scenario " ORX_PEER " " + fixture.path + name;
        for (size_t i = from; i < pictures.size(); ++i) command += " " + pictures[i];
        EXPECT_TRUE(RunsOk(command));
        return fixture.path + name;
    };
    const std::string all = scenario("all.orx", 0), without0 = scenario("without0.orx", 1);

    boardsim::Config cfg;
    cfg.capabilities = 0x02;
    cfg.norFlash = 0;
    cfg.imageFormat = 16;
    cfg.files = {};
    if (c.devices) {
        cfg.front = boardsim::Front::Multiplexer;
        cfg.devices = c.devices;
    }
    TransferRig rig(cfg, c.via);
    std::vector<std::string> link;
    if (c.via == Via::Serial) {
        link = {"--serial", rig.pty->path};
        if (c.devices) link.insert(link.end(), {"--kind", "1", "--devices", std::to_string(c.devices)});
    } else if (c.via == Via::Tcp)
        link = {"--tcp", "127.0.0.1:" + std::to_string(rig.board->Port())};
    else
        link = {"--udp", "127.0.0.1", "--udp-dest", "127.0.0.1:" + std::to_string(rig.board->Port()), "--bind",
                "127.0.0.1"};
    const std::string board = work.path + "Mach/1234567890/", log = work.path + "tool.log";
    auto transmit = [&](const std::string& orx) {
        const pid_t pid = StartTransmit(link, orx, work.path, log);
        const int status = pid > 0 ? WaitFor(pid, std::chrono::seconds(120)) : -1;
        EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Slurp(log);
    };
    transmit(all);
    const int boards = std::max(c.devices, 1);
    for (int d = 1; d <= boards; ++d) ASSERT_EQ(rig.board->ItemFiles(d).size(), 8u) << Slurp(log);
    const std::string copy = work.path + "copy";
    if (c.restored) fs::copy(board, copy, fs::copy_options::recursive);

    for (const auto& [i, colour] : changed) {
        char text[8];
        std::snprintf(text, sizeof text, "%06X", colour);
        ASSERT_TRUE(RunsOk("/usr/bin/python3 " + Script() + " picture " + pictures[size_t(i)] + " " + text +
                        " 1700000600"));
        colourOf[pictures[size_t(i)]] = colour;
    }
    // The second transmit is ended once the board has stored three of
    // its files, and holds (or, without a signal, ends well).
    if (c.signal == 0) transmit(without0);
    else {
        rig.board->HoldAfterItemFiles(c.storedFiles);
        const pid_t pid = StartTransmit(link, without0, work.path, log);
        ASSERT_GT(pid, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!rig.board->Held() && std::chrono::steady_clock::now() < until && ::waitpid(pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(rig.board->Held()) << "the board never stored three files of the second transmit\n" << Slurp(log);
        ASSERT_EQ(::kill(pid, c.signal), 0);
        const int status = WaitFor(pid, std::chrono::seconds(60));
        EXPECT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status << "\n" << Slurp(log);
        rig.board->Hold(false);
    }
    if (c.signal && c.via == Via::Serial) {
        // A serial board reads what the killed sender left on the line,
        // answers it and gives up the download that stopped coming; the
        // late answers are not the next run's.
        ASSERT_TRUE(Eventually([&] { return rig.board->PendingBytes() == 0; }));
        rig.board->GiveUpDownloads();
        ReadFor(rig.pty->keep, 1 << 20, 100);
    }
    if (c.restored) {
        fs::remove_all(board);
        fs::copy(copy, board, fs::copy_options::recursive);
    }
    // The board folder holds picture 1's new file at 24, which the index
    // still names for picture 0; its packed size is made to agree with
    // the index, as two pictures of one size may: no proof either way.
    BoardFileIndex index{};
    CBuildTools::ParseBoardIndex(index, Slurp(board + "index.dat"));
    ASSERT_EQ(index[24].sourceKey, pictures[0]);
    std::vector<uint8_t> knt;
    ASSERT_TRUE(ReadWholeFile(board + "24.knt", knt));
    // Put back, the folder has picture 0's whole file at 24, as its index says.
    ASSERT_EQ(FirstPixel(knt), Pixel565(colourOf[pictures[c.restored ? 0 : 1]]));
    ASSERT_EQ(fs::exists(board + "replacing.dat"), !c.restored);
    if (!c.restored) {
        for (BoardFileEntry& e : index)
            if (e.fileNumber)
                e.packedSize = static_cast<int>(fs::file_size(board + std::to_string(e.fileNumber) + ".kzp"));
        CBuildTools tools;
        const std::string note = Slurp(board + "replacing.dat");
        ASSERT_TRUE(tools.WriteBoardIndexFile(board + "index.dat", index));
        ASSERT_TRUE(WriteFileAtomic(board + "replacing.dat", note));  // the index was only mended by the test
        ASSERT_TRUE(CBuildTools::KeepIndexDigest(board, work.path + "data/orvix/boards/"));  // so was its digest
    }

    // The next transmit, of a scenario that still has picture 0.
    transmit(all);
    const std::string out = Slurp(log);
    EXPECT_EQ(out.find("file 24 p0.bmp (on the board)"), std::string::npos) << out;
    BoardFileIndex after{};
    CBuildTools::ParseBoardIndex(after, Slurp(board + "index.dat"));
    for (int d = 1; d <= boards; ++d) {
        SCOPED_TRACE("board " + std::to_string(d));
        const std::map<int, std::vector<uint8_t>> held = BoardFiles(*rig.board, d);
        int named = 0;
        for (const BoardFileEntry& e : after) {
            if (!e.fileNumber) continue;
            ++named;
            SCOPED_TRACE("file " + std::to_string(e.fileNumber) + " " + e.sourceKey);
            const auto it = held.find(e.fileNumber);
            ASSERT_NE(it, held.end()) << out;
            EXPECT_EQ(FirstPixel(it->second), Pixel565(colourOf[e.sourceKey])) << out;
        }
        EXPECT_EQ(named, 8);
        // As the interrupted transmit left it, number 24 was picture 0's: it is again.
        EXPECT_EQ(after[24].sourceKey, pictures[0]);
        if (held.count(24)) {
            EXPECT_EQ(FirstPixel(held.at(24)), Pixel565(colours[0]));
        }
    }
    EXPECT_FALSE(fs::exists(board + "replacing.dat"));
}

} // namespace

TEST(InterruptedTransmit, NextTransmitSendsAgainEveryNumberThatWasBeingReplaced) {
    const Case cases[] = {{"Ctrl-C over TCP", SIGINT, Via::Tcp, false},
                          {"TERM over TCP", SIGTERM, Via::Tcp, false},
                          {"KILL over TCP", SIGKILL, Via::Tcp, false},
                          {"Ctrl-C over UDP", SIGINT, Via::Udp, false},
                          {"KILL over UDP", SIGKILL, Via::Udp, false},
                          {"KILL over TCP, the board folder put back from a copy", SIGKILL, Via::Tcp, true},
                          {"ended well over TCP, the board folder put back from a copy", 0, Via::Tcp, true}};
    for (const Case& c : cases) TransmitKilledThenAgain(c);
}

// The same over the serial links, whose board reads what the killed
// sender left on the line once it is released.
TEST(InterruptedTransmit, SerialAndMultiplexerLinksPutBackFromACopy) {
    const Case cases[] = {{"KILL over serial, put back", SIGKILL, Via::Serial, true},
                          {"KILL over a multiplexer of 3 in the second board, put back", SIGKILL, Via::Serial, true, 3, 4}};
    for (const Case& c : cases) TransmitKilledThenAgain(c);
}
