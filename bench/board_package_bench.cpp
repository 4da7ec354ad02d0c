// Package transfer to the simulated board on a pseudo-terminal.
//
// A 2 MB package goes through the program's package sender (header,
// blocks with the response method's status queries, end reply) at block
// sizes 512 and 2048. In the same run the same framed bytes are written to
// another pseudo-terminal in one go while a thread drains it. Counter
// "over_raw" = the sender's bytes per second over the raw write's (goal: at
// least 0.8).
//
// BM_PackageTransferOnALine does the same against a board that reads no
// faster than a 2 Mbit/s line (200000 bytes per second), and compares with
// the same board taking the framed bytes written in one go: the share of
// the line the response method leaves to data. On a bare pseudo-terminal
// the raw write moves 2 MB in milliseconds, so there the figure is bounded
// by the per-block round trip of the response method (frame, status query,
// reply: a few thread wake-ups per block), not by the bytes.
#include "sim_board.h"

#include "orvix/link/board_packages.h"
#include "orvix/link/download_frames.h"
#include "orvix/link/link_frame.h"
#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace orvix;

namespace {

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 777;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

struct PtyPair {
    int master = -1, keep = -1;
    std::string slave;
    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
        keep = open(slave.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(keep, &t);
        cfmakeraw(&t);
        tcsetattr(keep, TCSANOW, &t);
    }
    ~PtyPair() {
        if (keep >= 0) close(keep);
    }
};

// Seconds to write `bytes` to a pseudo-terminal in one go while a thread
// reads the other side.
double RawSeconds(const std::vector<uint8_t>& bytes) {
    PtyPair pty;
    size_t got = 0;
    std::thread reader([&] {
        std::vector<uint8_t> buf(65536);
        while (got < bytes.size()) {
            ssize_t n = read(pty.master, buf.data(), buf.size());
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    });
    auto t0 = std::chrono::steady_clock::now();
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = write(pty.keep, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
    reader.join();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    close(pty.master);
    return s;
}

// The framed bytes of `data`: header, data frames, end.
std::vector<uint8_t> Framed(const std::vector<uint8_t>& data, uint16_t blockSize) {
    std::vector<uint8_t> framed = DownloadHeader(static_cast<uint32_t>(data.size()), blockSize);
    for (size_t at = 0, n = 0; at < data.size(); at += blockSize, ++n) {
        const size_t len = std::min<size_t>(blockSize, data.size() - at);
        const auto f = DataFrame(static_cast<uint16_t>(n), {data.data() + at, len}, blockSize);
        framed.insert(framed.end(), f.begin(), f.end());
    }
    const auto end = EndFrame();
    framed.insert(framed.end(), end.begin(), end.end());
    return framed;
}

constexpr int kLineBytesPerSecond = 200000;

// Seconds until a board reading at the line's rate holds `data` after
// `framed` was written to it in one go.
double RawLineSeconds(const std::vector<uint8_t>& framed, const std::vector<uint8_t>& data) {
    PtyPair pty;
    boardsim::Config c;
    c.readRate = kLineBytesPerSecond;
    boardsim::SimBoard board(pty.master, c);
    board.Start();
    auto t0 = std::chrono::steady_clock::now();
    std::thread writer([&] {
        size_t at = 0;
        while (at < framed.size()) {
            ssize_t n = write(pty.keep, framed.data() + at, framed.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
    });
    while (board.StoredFile() != data && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    writer.join();
    board.Stop();
    return s;
}

// The package sender against a board reading at `readRate` bytes per
// second (0: as fast as they come); the counters compare it with `raw`
// (seconds for the framed bytes in one go).
void RunPackageBench(benchmark::State& state, int readRate,
                     const std::function<double(const std::vector<uint8_t>&, const std::vector<uint8_t>&)>& raw) {
    auto profile = MakeMemoryProfile();
    IProfile* previous = SetProfile(profile.get());
    const uint16_t blockSize = static_cast<uint16_t>(state.range(0));
    const std::vector<uint8_t> data = Pattern(2u << 20);
    // The same frames the sender writes, without its queries.
    const std::vector<uint8_t> framed = Framed(data, blockSize);
    double ratio = 0, rate = 0;
    for (auto _ : state) {
        PtyPair pty;
        boardsim::Config c;
        c.readRate = readRate;
        boardsim::SimBoard board(pty.master, c);
        board.Start();
        Profile().WriteString("COMPATH", "COM9", pty.slave);
        CLinkFrame frame;
        CBoardProtocol& p = frame.m_protocol;
        p.m_nBlockSize = blockSize;
        p.m_nTransferMethod = METHOD_RESPONSE;
        p.m_nStatusPeriod = 1;
        p.m_nReplyTimeout = 10;
        frame.OpenLink(9, 115200);
        auto t0 = std::chrono::steady_clock::now();
        const int r = SendPackageData(frame, data, {});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r != PKG_OK || board.StoredFile() != data) state.SkipWithError("transfer failed");
        frame.CloseLink();
        board.Stop();
        rate = static_cast<double>(data.size()) / seconds;
        ratio = raw(framed, data) / seconds;
    }
    state.counters["bytes_per_s"] = rate;
    state.counters["over_raw"] = ratio;
    SetProfile(previous);
}

void BM_PackageTransfer(benchmark::State& state) {
    RunPackageBench(state, 0, [](const std::vector<uint8_t>& framed, const std::vector<uint8_t>&) {
        return RawSeconds(framed);
    });
}

void BM_PackageTransferOnALine(benchmark::State& state) { RunPackageBench(state, kLineBytesPerSecond, RawLineSeconds); }

} // namespace

BENCHMARK(BM_PackageTransferOnALine)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PackageTransfer)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(3);
