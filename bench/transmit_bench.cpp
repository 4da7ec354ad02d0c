// Transmit > Scenario against the simulated board: the transmit procedures
// the dialogs run, each against the bare senders on the same board, with
// the fixed pauses taken out (the protocol's sleep does nothing here).
//
// Counter "over_bare" = the procedure's wall time over the bare senders'
// (goal: at most 1.05):
//  - SingleSerial: one packed container over a pseudo-terminal, against
//    header, file sender and end frame;
//  - SingleTcp: the same over loopback TCP, against the network file sender;
//  - ItemFilesTcp: 200 item files (1 MB) with the index written, against
//    200 runs of the network scenario sender.
// TransferList: the list build of the transfer dialog over 2047 index
// entries.
#include "sim_board.h"

#include "orvix/compiler/transmit_scenario.h"
#include "orvix/link/link_frame.h"
#include "platform/file_io.h"
#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// Deterministic filler: the same n and seed give the same bytes on every run. Each byte comes from
// bits 16 to 23 of the generator's state, because the low bits of a generator modulo 2^32 repeat
// after very short cycles. With n = 0 the result is empty.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

// The process id keeps concurrent runs apart. The result ends in a slash because callers append
// bare file names to it, and they also remove the folder when done.
std::string Work() {
    std::string dir = (fs::temp_directory_path() / ("orvix-transmit-bench-" + std::to_string(getpid()))).string() + "/";
    fs::create_directories(dir);
    return dir;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A board on a pseudo-terminal or loopback TCP and the frame on this end.
struct Rig {
    std::unique_ptr<boardsim::SimBoard> board;
    // Installed as the current profile for the rig's lifetime, so the port path written for the
    // serial case stays in memory.
    std::unique_ptr<IProfile> profile = MakeMemoryProfile();
    IProfile* previous = nullptr;
    int keep = -1;
    CLinkFrame frame;
    explicit Rig(bool tcp) {
        // Must come before the serial branch, which writes COMPATH through Profile().
        previous = SetProfile(profile.get());
        boardsim::Config cfg;
        cfg.capabilities = 0x02;
        CBoardProtocol& p = frame.m_protocol;
        p.m_nReplyTimeout = 10;
        p.m_nBlockSize = 1024;
        p.m_sleep = [](int) {};
        if (tcp) {
            board = boardsim::SimBoard::ListenTcp(cfg);
            p.m_nLinkKind = LINK_NETWORK;
            frame.m_nBoardIp = 0x7F000001;
            // The port is known only once the board is listening, so ListenTcp has to run first.
            frame.m_nTcpPort = board->Port();
            board->Start();
            frame.EnsureLinkOpen();
        } else {
            int master = posix_openpt(O_RDWR | O_NOCTTY);
            grantpt(master);
            unlockpt(master);
            std::string slave = ptsname(master);
            // This extra descriptor sets the terminal mode and stays open until the destructor, so
            // the slave side never loses its last opener while the board reads the master; on
            // Linux such a read would fail.
            keep = open(slave.c_str(), O_RDWR | O_NOCTTY);
            termios t{};
            tcgetattr(keep, &t);
            // Raw mode turns off echo, line buffering and newline translation, which would
            // otherwise alter the binary frames.
            cfmakeraw(&t);
            tcsetattr(keep, TCSANOW, &t);
            board = std::make_unique<boardsim::SimBoard>(master, cfg);
            board->Start();
            // Maps COM7 to the slave's path, and must be in place before OpenLink(7) below.
            Profile().WriteString("COMPATH", "COM7", slave);
            frame.OpenLink(7, 115200);
        }
        // The command reads the board first; the block number width follows it.
        p.Handshake();
        p.ReadDeviceInfo();
    }
    // Order matters: the link closes while the board is still running, the slave is released after
    // the board stops, and the previous profile returns before the member that owns the temporary
    // one is destroyed.
    ~Rig() {
        frame.CloseLink();
        board->Stop();
        if (keep >= 0) close(keep);
        SetProfile(previous);
    }
};

// Each iteration builds a new rig, then sends the same file twice over one connection: first bare,
// then through the procedure. Only the two sends fall inside the hand-kept clocks; the library's
// own time also includes setting up the rig.
void Single(benchmark::State& state, bool tcp) {
    const std::string dir = Work();
    const std::string path = dir + "single.kzp";
    const std::vector<uint8_t> file = Pattern(static_cast<size_t>(state.range(0)), 4);
    WriteFileAtomic(path, file);
    double procedure = 0, bare = 0;
    for (auto _ : state) {
        Rig rig(tcp);
        CBoardProtocol& p = rig.frame.m_protocol;
        auto t0 = std::chrono::steady_clock::now();
        bool ok = true;
        if (tcp) {
            ok = p.NetSendFile({}, path) == SEND_OK;
        } else {
            // The serial sender needs the size announced first and an end frame after it; && skips
            // the remaining steps once one fails.
            ok = p.BeginTransfer(static_cast<uint32_t>(file.size())) && p.SendFile({}, path) == SEND_OK &&
                 p.EndTransfer() == END_STORED;
        }
        bare += Seconds(t0);
        SingleSendOptions o;
        o.packPath = path;
        // Off, since the bare run has no deletion to set against it.
        o.deleteFirst = false;
        o.progress = [](int, long) {};
        t0 = std::chrono::steady_clock::now();
        ok = ok && SendSingleContainer(rig.frame, o).outcome == SendOutcome::Success;
        procedure += Seconds(t0);
        // Compared after both clocks have stopped, so checking the content costs neither side.
        if (!ok || rig.board->StoredFile() != file) {
            state.SkipWithError("transfer failed");
        }
    }
    // A ratio of sums over all iterations, not a mean of ratios: 2.1 s against 2.0 s gives 1.05.
    state.counters["over_bare"] = procedure / bare;
    fs::remove_all(dir);
}

void BM_SingleSerial(benchmark::State& state) { Single(state, false); }
void BM_SingleTcp(benchmark::State& state) { Single(state, true); }

void BM_ItemFilesTcp(benchmark::State& state) {
    const std::string dir = Work();
    const int files = 200;
    std::vector<TransferEntry> entries;
    for (int n = 24; n < 24 + files; ++n) {
        TransferEntry e;
        e.fileNumber = n;
        // Has to equal the length of the file written to sendPath below.
        e.packedSize = 5243;
        e.sourceKind = 1;
        e.sendPath = dir + std::to_string(n) + ".kzp";
        e.sourceKey = "C:\\p\\" + std::to_string(n) + ".bmp";
        e.send = true;
        WriteFileAtomic(e.sendPath, Pattern(5243, static_cast<uint32_t>(n)));  // 200 x 5243 B = 1 MB
        entries.push_back(e);
    }
    double procedure = 0, bare = 0;
    for (auto _ : state) {
        Rig rig(true);
        CBoardProtocol& p = rig.frame.m_protocol;
        auto t0 = std::chrono::steady_clock::now();
        bool ok = true;
        // After the first failure ok stays false and the remaining files are not sent.
        for (const TransferEntry& e : entries) ok = ok && p.NetSendScenarioFile({}, e.sendPath) == SEND_OK;
        bare += Seconds(t0);
        // A fresh copy per iteration, so nothing done to the list in one run can carry into the
        // next.
        std::vector<TransferEntry> run = entries;
        ItemTransferOptions o;
        o.indexPath = dir + "index.dat";
        o.deleteFirst = false;
        o.fileProgress = [](int, long) {};
        t0 = std::chrono::steady_clock::now();
        ok = ok && SendItemFiles(rig.frame, run, o).outcome == SendOutcome::Success;
        procedure += Seconds(t0);
        if (!ok) state.SkipWithError("transfer failed");
    }
    state.counters["over_bare"] = procedure / bare;
    std::printf("transmit of 200 item files over TCP against the bare senders: %.2f (goal <= 1.1)\n",
                procedure / bare);
    fs::remove_all(dir);
}

void BM_TransferList(benchmark::State& state) {
    auto members = std::make_unique<CompileMembers>();
    // Slots start at 1 and neighbours share a source path in threes: 3, 4 and 5 all name 1.gif,
    // where slot 3 gets 256 and 1 in the fields that are 1 and 0 for slots 4 and 5. Slots 1 and 2
    // share 0.gif without such a leading entry.
    for (int n = 1; n < kBoardFileSlots; ++n)
        members->m_workBoardIndex[static_cast<size_t>(n)] = {n, 1000, n % 3 ? 1 : 256, 7, n % 3 == 0 ? 1 : 0, 0,
                                                             "C:\\p\\" + std::to_string(n / 3) + ".gif"};
    members->m_nHighestFileNumber = kBoardFileSlots - 1;
    for (auto _ : state) {
        auto list = BuildTransferList(*members, "/nonexistent/", "");
        benchmark::DoNotOptimize(list.data());
    }
}

} // namespace

// The iteration count is fixed because every pass sets up a board and transfers everything twice;
// the list build below leaves the count to the library.
BENCHMARK(BM_SingleSerial)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SingleTcp)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ItemFilesTcp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransferList)->Unit(benchmark::kMillisecond);
