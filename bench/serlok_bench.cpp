// Serlok's speed figures.
//
// XMODEM: 1 MB sent by lrzsz's `sx` (128-byte CRC packets) through a
// pseudo-terminal pair to the terminal's receiver (serial link, CComm reader
// thread, XmodemReceiver), against a plain copy of the same bytes through
// the same pair to the same link in the same run. Counter
// "receive_over_copy" = copy time over receive time (goal: at least 0.5).
// A pseudo-terminal has no line rate, so the copy runs at memory speed while
// XMODEM waits for one ACK per 128 bytes: the ratio measures round trips.
// "receive_over_bare" compares with the floor of those round trips: sx on
// the same road to a receiver that only counts bytes and ACKs in one thread.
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
class SxRun {
public:
    SxRun(const std::string& src, int master) {
        int in[2], out[2];
        if (pipe(in) || pipe(out)) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execlp("sx", "sx", "-X", "-q", src.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_toSx = in[1];
        m_fromSx = out[0];
        m_relay = std::thread([this, master] {
            while (!m_stop) {
                pollfd p[2] = {{m_fromSx, POLLIN, 0}, {master, POLLIN, 0}};
                if (poll(p, 2, 20) <= 0) continue;
                uint8_t buf[4096];
                if (p[0].revents & POLLIN) {
                    ssize_t n = read(m_fromSx, buf, sizeof buf);
                    if (n > 0) linktest::WriteAll(master, std::vector<uint8_t>(buf, buf + n));
                }
                if (p[1].revents & POLLIN) {
                    ssize_t n = read(master, buf, sizeof buf);
                    if (n > 0) linktest::WriteAll(m_toSx, std::vector<uint8_t>(buf, buf + n));
                }
            }
        });
    }
    ~SxRun() {
        m_stop = true;
        if (m_relay.joinable()) m_relay.join();
        if (m_toSx >= 0) close(m_toSx);
        if (m_fromSx >= 0) close(m_fromSx);
        int status;
        if (m_pid > 0) waitpid(m_pid, &status, 0);
    }
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    int m_toSx = -1, m_fromSx = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_relay;
};

double XmodemOnce(const std::string& src, const std::string& dst, linktest::Pty& pty, SerlokLink& link,
                  Waker& waker) {
    SxRun sx(src, pty.master);
    if (!sx.Started()) return -1;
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
    if (rx.GetState() != XmodemReceiver::State::Finished) return -1;
    return t;
}

// The floor of the same road: a receiver that reads the terminal side in
// this thread and answers every 133 bytes with ACK, checking nothing.
double BareOnce(const std::string& src) {
    linktest::Pty pty;
    SxRun sx(src, pty.master);
    if (!sx.Started()) return -1;
    auto start = std::chrono::steady_clock::now();
    auto put = [&](uint8_t b) { return write(pty.keep, &b, 1) == 1; };
    auto get = [&](uint8_t* buf, size_t n) {
        size_t got = 0;
        while (got < n) {
            pollfd p{pty.keep, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) return false;
            ssize_t r = read(pty.keep, buf + got, n - got);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    };
    put('C');
    uint8_t packet[133];
    while (get(packet, 1)) {
        if (packet[0] == 0x04) {
            put(0x06);
            return Seconds(start);
        }
        if (packet[0] != 0x01 || !get(packet + 1, 132)) break;
        put(0x06);
    }
    return -1;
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
    double rxTotal = 0, copyTotal = 0, bareTotal = 0;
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
        double f = BareOnce(src);
        if (c < 0 || r < 0 || f < 0) {
            state.SkipWithError("transfer failed");
            break;
        }
        copyTotal += c;
        rxTotal += r;
        bareTotal += f;
        state.SetIterationTime(r);
    }
    if (rxTotal > 0) {
        state.counters["receive_over_copy"] = copyTotal / rxTotal;
        state.counters["receive_over_bare"] = bareTotal / rxTotal;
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
