// Transfer speed of the board link against the simulated board.
//
// Serial: a pseudo-terminal at 115200 baud, the board reading no faster
// than the line (11520 bytes/s) and logging the line's idle gaps. Counter
// "line_share" = payload bytes/s over 11520 (goal: at least 0.95);
// "gaps_over_5ms" counts idle gaps between frames (only the status
// exchanges of Duplex may leave any).
//
// TCP: 10 MB to the loopback board with the network file sender, against a
// minimal client that sends the same frames to the same board with
// blocking socket reads. Counter "over_minimal" = the sender's wall time
// over the minimal client's (goal: at most 1.15).
#include "sim_board.h"

#include "orvix/link/download_frames.h"
#include "orvix/link/link_frame.h"
#include "orvix/link/net_frames.h"
#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace orvix;

namespace {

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

// The minimal client: the network sender's frames in the same order, with
// blocking reads and nothing else.
bool MinimalClient(uint16_t port, const std::vector<uint8_t>& data) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto send = [&](const std::vector<uint8_t>& f) { return ::send(fd, f.data(), f.size(), 0) == static_cast<ssize_t>(f.size()); };
    auto read = [&](size_t n) {
        std::vector<uint8_t> r(n);
        size_t got = 0;
        while (got < n) {
            ssize_t k = recv(fd, r.data() + got, n - got, 0);
            if (k <= 0) return std::vector<uint8_t>{};
            got += static_cast<size_t>(k);
        }
        return r;
    };
    const uint16_t bs = NET_BLOCK_TCP;
    const int width = NetBlockNumberWidth(static_cast<uint32_t>(data.size()), bs, 0);
    send({0x02, 0x3F});
    read(1);
    send(NetBeginFrame(static_cast<uint32_t>(data.size()), bs));
    read(1);
    const size_t n = (data.size() + bs - 1) / bs;
    for (size_t i = 0; i < n; ++i) {
        std::span<const uint8_t> block(data.data() + i * bs, std::min<size_t>(bs, data.size() - i * bs));
        send(NetCheckFrame(static_cast<uint32_t>(i), width));
        read(NetCheckReplyLength(width));
        send(NetBlockFrame(static_cast<uint32_t>(i), width, block));
        read(1);
        send(NetCheckFrame(static_cast<uint32_t>(i), width));
        read(NetCheckReplyLength(width));
    }
    send(NetEndFrame(1));
    bool ok = read(1) == std::vector<uint8_t>{0x06};
    close(fd);
    return ok;
}

// One run of each client; their wall times in seconds.
bool TcpRound(const std::vector<uint8_t>& file, const std::string& path, double& minimal, double& sender) {
    boardsim::Config cfg;
    cfg.appVersion = 300;
    auto board = boardsim::SimBoard::ListenTcp(cfg);
    board->Start();
    auto t0 = std::chrono::steady_clock::now();
    bool ok = MinimalClient(board->Port(), file) && board->StoredFile() == file;
    minimal = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    board->Stop();

    board = boardsim::SimBoard::ListenTcp(cfg);
    board->Start();
    CLinkFrame frame;
    CBoardProtocol& p = frame.m_protocol;
    p.m_nLinkKind = LINK_NETWORK;
    frame.m_nBoardIp = 0x7F000001;
    frame.m_nTcpPort = board->Port();
    ok = frame.EnsureLinkOpen() && ok;
    t0 = std::chrono::steady_clock::now();
    ok = p.NetSendFile({}, path) == SEND_OK && ok;
    sender = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ok = ok && board->StoredFile() == file;
    frame.CloseLink();
    board->Stop();
    return ok;
}

// Best of three rounds each, alternating, so the load of a shared machine
// weighs on both clients alike.
void BM_Tcp10MB(benchmark::State& state) {
    const std::vector<uint8_t> file = Pattern(10u << 20);
    const std::string path = WriteTemp(file, "tcp.bin");
    double bestMinimal = 1e9, bestSender = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            double minimal = 0, sender = 0;
            if (!TcpRound(file, path, minimal, sender)) state.SkipWithError("transfer failed");
            bestMinimal = std::min(bestMinimal, minimal);
            bestSender = std::min(bestSender, sender);
        }
    }
    state.counters["over_minimal"] = bestSender / bestMinimal;
    std::printf("TCP send of 10 MB over a minimal client on the same board: %.2f (goal <= 1.15)\n",
                bestSender / bestMinimal);
    state.counters["sender_s"] = bestSender;
    state.counters["minimal_s"] = bestMinimal;
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(BM_SerialSimplex)->Arg(48 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SerialDuplex)->Arg(48 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tcp10MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
