// Transfer speed of the board link against the simulated board.
//
// Serial: a pseudo-terminal at 115200 baud, the board reading no faster
// than the line (11520 bytes/s) and logging the line's idle gaps. Counter
// "line_share" = payload bytes/s over 11520 (goal: at least 0.95);
// "gaps_over_5ms" counts idle gaps between frames (only the status
// exchanges of Duplex may leave any).
//
// TCP: 10 MB to the loopback board with the network file sender, against a
// minimal client that sends the same frames to a board of its own with
// blocking socket reads, the two taking turns on one processor. Counter
// "over_minimal" = the sender's time over the minimal client's, the median
// of sixteen rounds (goal: at most 1.05).
#include "sim_board.h"

#include "orvix/link/download_frames.h"
#include "orvix/link/link_frame.h"
#include "orvix/link/net_frames.h"
#include "platform/file_io.h"
#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace orvix;

namespace {

// Each board takes a block of the file's size when a transfer begins and
// copies it when it ends. Left to adjust itself, the allocator maps some
// of those blocks afresh (every page then faults in) and hands out others
// from memory an earlier board freed, depending on which client went first
// and on which threads came before: a part of a client's time would follow
// that. One heap for every thread, blocks of the file's size taken from it
// and freed memory kept make every board's block come from memory already
// in use, after the first rounds.
[[maybe_unused]] const bool g_steadyHeap = [] {
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

std::string WriteTemp(const std::vector<uint8_t>& bytes, const char* name) {
    std::string path = std::string("/tmp/orvix-bench-") + std::to_string(getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

void SerialLine(benchmark::State& state, int method) {
    auto profile = MakeMemoryProfile();
    IProfile* previous = SetProfile(profile.get());
    const std::vector<uint8_t> file = Pattern(static_cast<size_t>(state.range(0)));
    const std::string path = WriteTemp(file, "serial.bin");
    double share = 0, gaps = 0, maxGap = 0;
    for (auto _ : state) {
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        std::string slave = ptsname(master);
        int keep = open(slave.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(keep, &t);
        cfmakeraw(&t);
        tcsetattr(keep, TCSANOW, &t);
        boardsim::Config cfg;
        cfg.readRate = 11520;
        boardsim::SimBoard board(master, cfg);
        board.Start();
        Profile().WriteString("COMPATH", "COM7", slave);
        CLinkFrame frame;
        CBoardProtocol& p = frame.m_protocol;
        p.m_nBlockSize = 1024;
        p.m_nTransferMethod = method;
        p.m_nStatusPeriod = 1;
        p.m_nReplyTimeout = 10;
        frame.OpenLink(7, 115200);
        auto t0 = std::chrono::steady_clock::now();
        int begin = p.BeginTransfer(static_cast<uint32_t>(file.size()));
        int sent = p.SendFile({}, path);
        int end = p.EndTransfer();
        // Simplex reads nothing back: the transfer is over when the board
        // has taken the last byte.
        while (method == METHOD_SIMPLEX && (board.Downloads().empty() || !board.Downloads().back().complete))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!begin || sent != SEND_OK || end <= 0 || board.StoredFile() != file) state.SkipWithError("transfer failed");
        share = static_cast<double>(file.size()) / seconds / 11520.0;
        for (double g : board.IdleGapsMs()) {
            if (g > 5) ++gaps;
            maxGap = std::max(maxGap, g);
        }
        frame.CloseLink();
        board.Stop();
        close(keep);
    }
    state.counters["line_share"] = share;
    state.counters["gaps_over_5ms"] = gaps;
    state.counters["max_gap_ms"] = maxGap;
    std::remove(path.c_str());
    SetProfile(previous);
}

void BM_SerialSimplex(benchmark::State& state) { SerialLine(state, METHOD_SIMPLEX); }
void BM_SerialDuplex(benchmark::State& state) { SerialLine(state, METHOD_DUPLEX); }

// The two clients of a TCP round take turns: each sends a slice of blocks
// while the other waits, so the load of a shared machine falls on both
// alike, however it changes during the round; only a client's own slices
// count towards its time. Both are connected before the first turn.
class Turns {
public:
    static constexpr int kMinimal = 0, kSender = 1;
    // Blocks per slice: some milliseconds of exchanges.
    static constexpr long kSlice = 16;

    explicit Turns(int first) : m_first(first) {}
    // Waits until both clients are ready and it is `who`'s turn; starts its
    // clock.
    void Begin(int who) {
        std::unique_lock lock(m_mutex);
        if (++m_ready == 2) m_turn = m_first;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_turn == who; });
        m_start = Clock::now();
    }
    // After a slice: the other client's turn, then this one's again.
    void Switch(int who) {
        std::unique_lock lock(m_mutex);
        Stop(who);
        if (!m_done[1 - who]) m_turn = 1 - who;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_turn == who; });
        m_start = Clock::now();
    }
    // The client has finished (or given up): the rest is the other's.
    void Finish(int who) {
        std::unique_lock lock(m_mutex);
        if (m_turn == who) Stop(who);
        m_done[who] = true;
        if (++m_ready < 2) m_cv.wait(lock, [&] { return m_turn == who || m_ready >= 2; });
        m_turn = 1 - who;
        m_cv.notify_all();
    }
    double Seconds(int who) const { return m_seconds[who]; }

private:
    using Clock = std::chrono::steady_clock;
    void Stop(int who) { m_seconds[who] += std::chrono::duration<double>(Clock::now() - m_start).count(); }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_first;
    int m_ready = 0;
    int m_turn = -1;
    bool m_done[2] = {false, false};
    double m_seconds[2] = {0, 0};
    Clock::time_point m_start;
};

// The minimal client: the network sender's frames in the same order, with
// blocking reads and nothing else, on a socket set up as the sender's is
// (connected, then blocking, no delay). It does what any client of the
// protocol must: reads the file a block at a time, as the sender does, and
// takes a block as held only when the board's check names its number and
// CRC.
bool MinimalClient(uint16_t port, const std::string& path, Turns& turns) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    int one = 1;
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto send = [&](const std::vector<uint8_t>& f) {
        return ::send(fd, f.data(), f.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(f.size());
    };
    std::vector<uint8_t> r(64);
    auto read = [&](size_t n) {
        r.resize(n);
        size_t got = 0;
        while (got < n) {
            ssize_t k = recv(fd, r.data() + got, n - got, 0);
            if (k <= 0) return false;
            got += static_cast<size_t>(k);
        }
        return true;
    };
    turns.Begin(Turns::kMinimal);
    uint64_t size = 0;
    const int file = OpenRegularFile(path, size);
    bool ok = connected && file >= 0;
    const uint16_t bs = NET_BLOCK_TCP;
    const int width = NetBlockNumberWidth(static_cast<uint32_t>(size), bs, 0);
    std::vector<uint8_t> buffer(bs);
    auto held = [&](uint32_t block, uint16_t crc) {
        uint32_t gotBlock = 0;
        uint16_t gotCrc = 0;
        return send(NetCheckFrame(block, width)) && read(NetCheckReplyLength(width)) &&
               ParseNetCheckReply(r, width, gotBlock, gotCrc) && gotBlock == block && gotCrc == crc;
    };
    ok = ok && send({0x02, 0x3F}) && read(1);
    ok = ok && send(NetBeginFrame(static_cast<uint32_t>(size), bs)) && read(1);
    const size_t n = (size + bs - 1) / bs;
    for (size_t i = 0; i < n && ok; ++i) {
        const size_t length = std::min<size_t>(bs, size - i * bs);
        ok = ::read(file, buffer.data(), length) == static_cast<ssize_t>(length);
        std::span<const uint8_t> block(buffer.data(), length);
        const uint16_t crc = Crc16Xmodem(block);
        ok = ok && !held(static_cast<uint32_t>(i), crc) &&
             send(NetBlockFrame(static_cast<uint32_t>(i), width, block)) && read(1) &&
             held(static_cast<uint32_t>(i), crc);
        if ((i + 1) % Turns::kSlice == 0) turns.Switch(Turns::kMinimal);
    }
    ok = ok && send(NetEndFrame(1)) && read(1) && r[0] == 0x06;
    turns.Finish(Turns::kMinimal);
    if (file >= 0) close(file);
    close(fd);
    return ok;
}

// The network file sender on an open link, with a progress callback as the
// transfer dialogs give it.
bool Sender(uint16_t port, const std::string& path, Turns& turns) {
    CLinkFrame frame;
    CBoardProtocol& p = frame.m_protocol;
    p.m_nLinkKind = LINK_NETWORK;
    frame.m_nBoardIp = 0x7F000001;
    frame.m_nTcpPort = port;
    const bool open = frame.EnsureLinkOpen();
    turns.Begin(Turns::kSender);
    const bool ok = open && p.NetSendFile(
                                [&](int kind, long block) {
                                    if (kind == 3 && (block + 1) % Turns::kSlice == 0) turns.Switch(Turns::kSender);
                                },
                                path) == SEND_OK;
    turns.Finish(Turns::kSender);
    frame.CloseLink();
    return ok;
}

// One round: both clients send `file` to boards of their own, set up alike,
// in turns; their times in seconds. False when a transfer failed or a
// board did not store the file.
bool TcpRound(const std::vector<uint8_t>& file, const std::string& path, int first, double& minimal,
              double& sender) {
    boardsim::Config cfg;
    cfg.appVersion = 300;
    auto minimalBoard = boardsim::SimBoard::ListenTcp(cfg);
    auto senderBoard = boardsim::SimBoard::ListenTcp(cfg);
    minimalBoard->Start();
    senderBoard->Start();
    Turns turns(first);
    bool minimalOk = false;
    std::thread other([&] { minimalOk = MinimalClient(minimalBoard->Port(), path, turns); });
    const bool senderOk = Sender(senderBoard->Port(), path, turns);
    other.join();
    minimalBoard->Stop();
    senderBoard->Stop();
    minimal = turns.Seconds(Turns::kMinimal);
    sender = turns.Seconds(Turns::kSender);
    return minimalOk && senderOk && minimalBoard->StoredFile() == file && senderBoard->StoredFile() == file;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Keeps the calling thread, and every thread it starts, on the processor
// it runs on now, until the end of its scope.
class OnOneProcessor {
public:
    OnOneProcessor() {
        m_kept = pthread_getaffinity_np(pthread_self(), sizeof m_before, &m_before) == 0;
        const int cpu = sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu < 0 ? 0 : cpu, &one);
        if (m_kept) pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
    ~OnOneProcessor() {
        if (m_kept) pthread_setaffinity_np(pthread_self(), sizeof m_before, &m_before);
    }
    OnOneProcessor(const OnOneProcessor&) = delete;
    OnOneProcessor& operator=(const OnOneProcessor&) = delete;

private:
    cpu_set_t m_before;
    bool m_kept = false;
};

// Rounds of the two clients in turns, each starting every other round; the
// figure is the median of the rounds' ratios. Four unmeasured rounds first
// bring the file, the code and the allocator in.
//
// Every thread of a round (the clients, their boards, the sender's reader)
// runs on one processor. Left to the scheduler, a client and its board
// share a processor for some exchanges and not for others, and on a
// virtual machine a wake-up across processors costs several exchanges, so
// a round's time would follow where the threads happened to run. On one
// processor it is the work of the exchanges alone, the client's, the
// system's and the board's, which is what the two clients differ in.
void BM_Tcp10MB(benchmark::State& state) {
    const std::vector<uint8_t> file = Pattern(10u << 20);
    const std::string path = WriteTemp(file, "tcp.bin");
    const int rounds = static_cast<int>(state.range(0));
    std::vector<double> minimal, sender, ratios;
    OnOneProcessor one;
    for (auto _ : state) {
        double m = 0, s = 0;
        for (int first : {Turns::kMinimal, Turns::kSender, Turns::kMinimal, Turns::kSender})
            if (!TcpRound(file, path, first, m, s)) state.SkipWithError("transfer failed");
        for (int i = 0; i < rounds; ++i) {
            if (!TcpRound(file, path, i % 2 ? Turns::kSender : Turns::kMinimal, m, s))
                state.SkipWithError("transfer failed");
            minimal.push_back(m);
            sender.push_back(s);
            ratios.push_back(m > 0 ? s / m : 0);
        }
    }
    const double ratio = Median(ratios);
    state.counters["over_minimal"] = ratio;
    state.counters["sender_s"] = Median(sender);
    state.counters["minimal_s"] = Median(minimal);
    std::printf("TCP send of 10 MB: sender %.3f s, minimal client %.3f s (medians); ratios", Median(sender),
                Median(minimal));
    for (double r : ratios) std::printf(" %.3f", r);
    std::printf(" (min %.3f, max %.3f)\n", *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("TCP send of 10 MB over a minimal client on the same board: %.3f (median, goal <= 1.05)\n", ratio);
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(BM_SerialSimplex)->Arg(48 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SerialDuplex)->Arg(48 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tcp10MB)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
