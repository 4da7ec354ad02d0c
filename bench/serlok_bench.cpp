// Serlok's speed figures.
//
// XMODEM: 1 MB sent by lrzsz's `sx` (128-byte CRC packets) through a
// pseudo-terminal pair to the terminal's receiver (serial link, CComm reader
// thread, XmodemReceiver), against a plain copy of the same bytes through
// the same pair to the same link in the same run. Counter
// "receive_over_copy" = copy time over receive time (goal: at least 0.5).
// A pseudo-terminal has no line rate, so the copy runs at memory speed while
// XMODEM waits for one ACK per 128 bytes: the ratio measures round trips.
//
// Terminal: the cost of one appended 80-column line after 1,000 and after
// 100,000 lines of history (goal: not growing with the history).
#include "pty_harness.h"

#include "serlok/core/serlok_link.h"
#include "serlok/core/terminal_model.h"
#include "serlok/core/xmodem_receiver.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 43;
constexpr size_t kSize = 1 << 20;

// Wakes the user-interface loop of the bench when chunks arrive.
struct Waker {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    void Notify() {
        {
            std::lock_guard l(m);
            ready = true;
        }
        cv.notify_one();
    }
    void Wait() {
        std::unique_lock l(m);
        cv.wait_for(l, std::chrono::milliseconds(20), [&] { return ready; });
        ready = false;
    }
};

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// sx on pipes, bytes carried to and from the pty master by a relay thread.
double XmodemOnce(const std::string& src, const std::string& dst, linktest::Pty& pty, SerlokLink& link,
                  Waker& waker) {
    int in[2], out[2];
    if (pipe(in) || pipe(out)) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        execlp("sx", "sx", "-X", "-q", src.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::atomic<bool> stop{false};
    std::thread relay([&] {
        while (!stop) {
            pollfd p[2] = {{out[0], POLLIN, 0}, {pty.master, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            uint8_t buf[4096];
            if (p[0].revents & POLLIN) {
                ssize_t n = read(out[0], buf, sizeof buf);
                if (n > 0) linktest::WriteAll(pty.master, std::vector<uint8_t>(buf, buf + n));
            }
            if (p[1].revents & POLLIN) {
                ssize_t n = read(pty.master, buf, sizeof buf);
                if (n > 0) linktest::WriteAll(in[1], std::vector<uint8_t>(buf, buf + n));
            }
        }
    });
    auto start = std::chrono::steady_clock::now();
    auto now = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    XmodemReceiver rx(dst, [&](uint8_t b) { link.Send(&b, 1); });
    link.SetMode(TERM_XMODEM_RECEIVE);
    link.SetXmodemSink([&](const uint8_t* d, size_t n) { rx.ParseBytes(d, n, now()); });
    rx.Start(now());
    while (!rx.Done() && now() < 120000) {
        waker.Wait();
        link.RouteReceived();
        rx.Tick(now());
    }
    double t = Seconds(start);
    stop = true;
    relay.join();
    close(in[1]);
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    if (rx.GetState() != XmodemReceiver::State::Finished) return -1;
    return t;
}

double CopyOnce(const std::vector<uint8_t>& data, linktest::Pty& pty, SerlokLink& link, Waker& waker) {
    size_t got = 0;
    link.SetMode(TERM_SHOW);
    link.SetShowSink([&](const uint8_t*, size_t n) { got += n; });
    auto start = std::chrono::steady_clock::now();
    std::thread writer([&] { linktest::WriteAll(pty.master, data); });
    while (got < data.size() && Seconds(start) < 60) {
        waker.Wait();
        link.RouteReceived();
    }
    double t = Seconds(start);
    writer.join();
    return got == data.size() ? t : -1;
}

void BM_XmodemReceiveFromSx(benchmark::State& state) {
    std::vector<uint8_t> data(kSize);
    uint32_t x = 7;
    for (auto& b : data) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    fs::path dir = fs::temp_directory_path() / ("serlok_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string src = (dir / "src.bin").string(), dst = (dir / "dst.bin").string();
    std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), kSize);
    double rxTotal = 0, copyTotal = 0;
    for (auto _ : state) {
        linktest::Pty pty;
        linktest::MapPort(kPort, pty.path);
        SerlokLink link;
        Waker waker;
        link.SetNotify([&] { waker.Notify(); });
        std::string error;
        if (!link.OpenSerial(kPort, 115200, 8, 0, 0, 2, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        double c = CopyOnce(data, pty, link, waker);
        double r = XmodemOnce(src, dst, pty, link, waker);
        if (c < 0 || r < 0) {
            state.SkipWithError("transfer failed");
            break;
        }
        copyTotal += c;
        rxTotal += r;
        state.SetIterationTime(r);
    }
    if (rxTotal > 0) {
        state.counters["receive_over_copy"] = copyTotal / rxTotal;
        state.counters["receive_MBps"] = state.iterations() * (kSize / 1048576.0) / rxTotal;
        state.counters["copy_MBps"] = state.iterations() * (kSize / 1048576.0) / copyTotal;
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_XmodemReceiveFromSx)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_TerminalLineAfterHistory(benchmark::State& state) {
    TerminalText text;
    TerminalColumns columns;
    std::string line(78, 'x');
    line += "\r\n";
    auto feed = [&] { ShowChunk({reinterpret_cast<const uint8_t*>(line.data()), line.size()}, columns, text); };
    for (int64_t i = 0; i < state.range(0); ++i) feed();
    for (auto _ : state) feed();
    state.counters["history_lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_TerminalLineAfterHistory)->Arg(1000)->Arg(100000)->Iterations(20000);

} // namespace
