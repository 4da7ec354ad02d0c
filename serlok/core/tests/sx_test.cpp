// XMODEM receive from lrzsz's `sx` over a pseudo-terminal: the sender runs
// on pipes, and a relay in the test carries its bytes to the terminal's
// other side. The relay can hold back 'C' (so the sender sees only NAK and
// sends checksum packets), drop one ACK, corrupt one byte of a packet, set
// bytes of the sender's stream to chosen values (an SOH turned into EOT, a
// block number changed to the previous one), or cut the line (close the
// terminal's master side) in the middle of the transfer.
#include "pty_harness.h"

#include "serlok/core/serlok_link.h"
#include "serlok/core/xmodem_receiver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 42;

struct RelayFaults {
    bool holdC = false;
    int dropAck = -1;         // the n-th ACK (0-based) never reaches the sender
    long corruptAt = -1;      // this byte of the sender's stream is flipped
    std::vector<std::pair<long, uint8_t>> set;  // these bytes of the sender's stream get these values
    long cutAt = -1;          // the line is cut before this byte of the sender's stream
};

class SxSender {
public:
    // With a cut the sender owns the master side (it closes it).
    SxSender(const std::string& file, int ptyMaster, RelayFaults faults) : m_master(ptyMaster), m_f(faults) {
        int in[2], out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            for (int fd : {in[0], in[1], out[0], out[1], devnull}) close(fd);
            execlp("sx", "sx", "-X", "-q", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_toSx = in[1];
        m_fromSx = out[0];
        m_thread = std::thread([this] { Relay(); });
    }
    // Waits until the sender has started and waits for the receiver's first
    // request, blocked reading its input: requests sent while a loaded
    // machine is still starting it would pile up and each be answered with
    // a packet, which is a test of the machine, not of the receiver.
    bool WaitUntilListening() {
        const std::string proc = "/proc/" + std::to_string(m_pid);
        for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
             std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            std::string comm, call;
            std::getline(std::ifstream(proc + "/comm"), comm);
            std::getline(std::ifstream(proc + "/syscall"), call);
            // A read on descriptor 0 (the call's number is the machine's).
            if (comm == "sx" && call.rfind(std::to_string(SYS_read) + " 0x0 ", 0) == 0) return true;
        }
        return false;
    }
    ~SxSender() {
        m_stop = true;
        m_thread.join();
        close(m_toSx);
        close(m_fromSx);
        if (m_f.cutAt >= 0 && m_master >= 0) close(m_master);
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, &status, 0);
        }
    }

private:
    void Relay() {
        long fromSx = 0;
        int acks = 0;
        while (!m_stop) {
            pollfd p[2] = {{m_fromSx, POLLIN, 0}, {m_master, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            uint8_t buf[4096];
            if (p[0].revents & (POLLIN | POLLHUP)) {
                ssize_t n = read(m_fromSx, buf, sizeof buf);
                if (n <= 0) {
                    // the sender ended: keep relaying the other way until stopped
                    m_fromSx = -1;
                } else {
                    std::vector<uint8_t> v(buf, buf + n);
                    for (size_t i = 0; i < v.size(); ++i) {
                        uint8_t& b = v[i];
                        if (fromSx == m_f.cutAt && m_master >= 0) {
                            linktest::WriteAll(m_master, std::vector<uint8_t>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i)));
                            close(m_master);
                            m_master = -1;
                        }
                        if (fromSx == m_f.corruptAt) b ^= 0x40;
                        for (const auto& [at, value] : m_f.set)
                            if (fromSx == at) b = value;
                        ++fromSx;
                    }
                    if (m_master >= 0) linktest::WriteAll(m_master, v);
                }
            }
            if (m_master >= 0 && (p[1].revents & POLLIN)) {
                ssize_t n = read(m_master, buf, sizeof buf);
                std::vector<uint8_t> v;
                for (ssize_t i = 0; i < n; ++i) {
                    uint8_t b = buf[i];
                    if (m_f.holdC && b == 'C') continue;
                    if (b == 0x06 && acks++ == m_f.dropAck) continue;
                    v.push_back(b);
                }
                if (!v.empty()) linktest::WriteAll(m_toSx, v);
            }
        }
    }

    int m_master;
    RelayFaults m_f;
    pid_t m_pid = -1;
    int m_toSx = -1, m_fromSx = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return v;
}

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(SxToSerlok, FilesArriveWithPadding) {
    struct Case {
        const char* name;
        size_t size;
        RelayFaults faults;
        bool crc;
        bool goodFileThere = false;  // a good file already at the target
        XmodemReceiver::State end = XmodemReceiver::State::Finished;
    } cases[] = {
        {"10000 bytes crc", 10000, {}, true},
        {"10000 bytes checksum", 10000, {true, -1, -1, {}}, false},
        {"300 packets crc", 300 * 128, {}, true},
        {"300 packets checksum", 300 * 128, {true, -1, -1, {}}, false},
        {"one ACK dropped", 10000, {false, 3, -1, {}}, true},
        {"one CRC corrupted", 10000, {false, -1, 133 * 2 + 70, {}}, true},
        {"one checksum corrupted", 10000, {true, -1, 132 * 4 + 131, {}}, false},
        // Damaged endings: none may end the transfer early.
        {"SOH changed to EOT mid-file", 10000, {false, -1, -1, {{133 * 5, 0x04}}}, true},
        {"EOT as the first byte", 10000, {false, -1, -1, {{0, 0x04}}}, true},
        {"last packet numbered as the previous", 10000, {false, -1, -1, {{133 * 78 + 1, 78}, {133 * 78 + 2, 255 - 78}}}, true},
        // Block 4's SOH turned into EOT: EOT and its block number 0x04 look
        // like the sender's repeated EOT; the packet is asked for again.
        {"SOH changed to EOT at block 4 crc", 10112, {false, -1, -1, {{133 * 3, 0x04}}}, true},
        {"SOH changed to EOT at block 4 checksum", 10112, {true, -1, -1, {{132 * 3, 0x04}}}, false},
        {"SOH changed to EOT at block 4 crc, a file there", 10112, {false, -1, -1, {{133 * 3, 0x04}}}, true, true},
        {"SOH changed to EOT at block 4 checksum, a file there", 10112, {true, -1, -1, {{132 * 3, 0x04}}}, false, true},
        {"SOH changed to EOT at block 260 crc", 40064, {false, -1, -1, {{133 * 259, 0x04}}}, true},
        // The line cut mid-file: said so, and the good file stays whole.
        {"line cut, a file there", 10000, {false, -1, -1, {}, 133 * 20 + 50}, true, true, XmodemReceiver::State::LineCut},
    };
    fs::path dir = fs::temp_directory_path() / ("serlok_sx_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const auto& c : cases) {
        auto data = Random(c.size, static_cast<uint32_t>(c.size + (c.crc ? 1 : 2)));
        fs::path src = dir / "source.bin";
        fs::path dst = dir / "received.bin";
        fs::remove(dst);
        fs::remove(dst.string() + ".part");
        const std::string good = "a good file of the same name";
        if (c.goodFileThere) std::ofstream(dst, std::ios::binary) << good;
        std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                   static_cast<std::streamsize>(data.size()));
        linktest::Pty pty;
        linktest::MapPort(kPort, pty.path);
        SerlokLink link;
        std::string error;
        ASSERT_TRUE(link.OpenSerial(kPort, 115200, 8, 0, 0, 2, error)) << error;
        link.SetMode(TERM_XMODEM_RECEIVE);
        auto start = std::chrono::steady_clock::now();
        auto now = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        };
        XmodemReceiver rx(dst.string(), [&](uint8_t b) { link.Send(&b, 1); });
        rx.startIntervalMs = 400;
        // Short, to keep the damaged cases quick, but long enough that a
        // busy machine's pauses inside a packet are not taken for the line
        // falling quiet or the sender falling silent.
        rx.silenceMs = 5000;
        rx.quietMs = 1000;
        link.SetXmodemSink([&](const uint8_t* d, size_t n) { rx.ParseBytes(d, n, now()); });
        SxSender sender(src.string(), c.faults.cutAt >= 0 ? pty.TakeMaster() : pty.master, c.faults);
        ASSERT_TRUE(sender.WaitUntilListening()) << c.name << ": sx never waited for the receiver";
        start = std::chrono::steady_clock::now();
        rx.Start(now());
        while (!rx.Done() && now() < 60000) {
            link.RouteReceived();
            rx.Tick(now(), link.Connected());  // as the receive dialog's timer does
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(rx.GetState(), c.end) << c.name << ": " << rx.Message();
        if (c.end != XmodemReceiver::State::Finished) {
            // Nothing received replaces what was there.
            if (c.goodFileThere) EXPECT_EQ(Slurp(dst), good) << c.name;
            else EXPECT_FALSE(fs::exists(dst)) << c.name;
            continue;
        }
        EXPECT_EQ(rx.CrcMode(), c.crc) << c.name;
        std::string want(data.begin(), data.end());
        want.append((128 - want.size() % 128) % 128, '\x1A');
        EXPECT_EQ(Slurp(dst), want) << c.name;
        // Three start requests went unanswered before the checksum fallback.
        if (c.faults.corruptAt >= 0) {
            EXPECT_EQ(rx.TotalRetry(), c.crc ? 1 : 4) << c.name;
        }
        // Each damage is one refusal, then the resent packet is taken.
        if (!c.faults.set.empty()) {
            EXPECT_EQ(rx.TotalRetry(), c.crc ? 1 : 4) << c.name;
        }
    }
    fs::remove_all(dir);
}

} // namespace
