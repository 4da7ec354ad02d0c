/*
 * Gives the link tests a line without hardware: a raw pseudo-terminal whose path the profile maps
 * to a COM port, helpers that read and write descriptors within limits, and Python child processes
 * that play the board, compute a CRC or hold a lock on the port. A child is steered through its
 * pipes: its first output line says it is ready or gives its result, and closing its stdin asks it
 * to end. StreamNetLink carries the network protocol over the same kind of line, with a thread
 * that moves bytes into the receive ring.
 */
#include "pty_harness.h"

#include "platform/profile.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace linktest {

// Any failure before the name is known returns without setting path.
Pty::Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) return;
    path = name;
    // This extra open of the far end keeps the line alive between opens; without it the master
    // would see a hang-up whenever the last user closed the port.
    keep = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    tcgetattr(keep, &tio);
    // Raw mode stops the terminal from echoing, translating line ends or acting on control
    // characters, which would alter binary frames.
    cfmakeraw(&tio);
    tcsetattr(keep, TCSANOW, &tio);
}

Pty::~Pty() {
    if (keep >= 0) close(keep);
    if (master >= 0) close(master);
}

void MapPort(int port, const std::string& path) {
    orvix::Profile().WriteString("COMPATH", "COM" + std::to_string(port), path);
}

// A short write moves the offset on, and a full or interrupted one is tried again after 500
// microseconds with no time limit. Any other error ends the call with the rest unsent, and the
// caller is not told.
void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) { usleep(500); continue; }
            return;
        }
        off += static_cast<size_t>(n);
    }
}

std::vector<uint8_t> ReadFor(int fd, size_t count, int ms) {
    std::vector<uint8_t> out;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        uint8_t buf[4096];
        // Never takes more than is still wanted, so later bytes stay in the line: for a count of
        // 5000, a full first read of 4096 leaves at most 904 for the next.
        ssize_t n = read(fd, buf, std::min(sizeof buf, count - out.size()));
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

namespace {

// Spawns /usr/bin/python3 with `args`; the child's stdin and stdout are
// pipes. Returns the pid.
pid_t SpawnPython(const std::vector<std::string>& args, int& toChild, int& fromChild) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. A child holding the write end
    // of its own stdin would never see it close.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> all = {"/usr/bin/python3"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers go into the strings of all, which must not change until the spawn is done.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, "/usr/bin/python3", &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The parent drops the child's ends, so reading the output meets its end once the child has
    // gone.
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    return pid;
}

// Reads one byte at a time so that nothing after the newline is taken. At the time limit or the
// end of input it returns what it has, perhaps nothing.
std::string ReadLine(int fd, int ms) {
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

// Closes stdin, then waits up to 200 times 10 ms, about 2 seconds, before killing the child. Both
// values end as -1, so a second call does nothing.
void StopChild(pid_t& pid, int& stdinFd) {
    if (stdinFd >= 0) { close(stdinFd); stdinFd = -1; }
    if (pid <= 0) return;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) { pid = -1; return; }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

std::string PyBoard::Script() { return std::string(ORVIX_SOURCE_DIR) + "/tests/board_sim/py_board.py"; }

PyBoard::PyBoard(const std::vector<std::string>& args) {
    std::vector<std::string> all = {Script()};
    all.insert(all.end(), args.begin(), args.end());
    int out = -1;
    m_pid = SpawnPython(all, m_stdin, out);
    // The script's first line is the path of its pseudo-terminal; m_stdin stays open to keep the
    // script running.
    if (m_pid > 0) m_path = ReadLine(out, 10000);
    if (out >= 0) close(out);
}

PyBoard::~PyBoard() { StopChild(m_pid, m_stdin); }

std::string PyBoard::Crc(const std::vector<uint8_t>& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string h;
    for (uint8_t b : bytes) { h += hex[b >> 4]; h += hex[b & 15]; }
    int in = -1, out = -1;
    pid_t pid = SpawnPython({Script(), "--crc", h}, in, out);
    std::string line = ReadLine(out, 10000);
    close(out);
    StopChild(pid, in);
    return line;
}

PortHolder::PortHolder(const std::string& path) {
    int out = -1;
    std::string code =
        "import fcntl,os,sys\n"
        "fd=os.open(sys.argv[1],os.O_RDWR|os.O_NOCTTY)\n"
        "fcntl.flock(fd,fcntl.LOCK_EX)\n"
        "print('held',flush=True)\n"
        "sys.stdin.read()\n";
    m_pid = SpawnPython({"-c", code, path}, m_stdin, out);
    // The word is printed only after the lock is taken, so a true m_holding means that the port is
    // already locked.
    m_holding = m_pid > 0 && ReadLine(out, 10000) == "held";
    if (out >= 0) close(out);
}

PortHolder::~PortHolder() { StopChild(m_pid, m_stdin); }

// The ring is captured by reference and filled from the thread, so it must live until Close has
// joined it. The ring is reset before the thread starts, so no new byte is lost.
bool StreamNetLink::Open(orvix::ReceiveRing& ring, std::function<void()> notify) {
    Close();
    if (!m_port.Open(m_path) || !m_port.Configure({})) return false;
    if (pipe2(m_wake, O_CLOEXEC) != 0) return false;
    ring.Reset();
    m_open = true;
    m_thread = std::thread([this, &ring, notify] {
        uint8_t buf[2048];
        while (m_open) {
            auto w = m_port.WaitReadable(m_wake[0]);
            if (w != orvix::SerialPort::WaitResult::Readable) break;
            size_t got = 0;
            if (m_port.Read(buf, sizeof buf, got) == orvix::SerialPort::ReadResult::HungUp) break;
            for (size_t i = 0; i < got; ++i) ring.Put(buf[i]);
            // Called on the reader thread, once for each batch and after all its bytes are in the
            // ring.
            if (got) notify();
        }
    });
    return true;
}

// The order matters: the flag and the wake byte end the thread's wait, and only after the join may
// the pipe and port it uses be closed. Open calls this first, so it must also work on a link that
// is not open.
void StreamNetLink::Close() {
    m_open = false;
    if (m_wake[1] >= 0) { ssize_t n = write(m_wake[1], "x", 1); (void)n; }
    if (m_thread.joinable()) m_thread.join();
    for (int& fd : m_wake) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    m_port.Close();
}

// All or nothing for the caller: the full length when the write succeeds within its 1000 ms limit,
// otherwise -1.
int StreamNetLink::Send(const uint8_t* data, size_t length) {
    return m_port.Write(data, length, 1000) ? static_cast<int>(length) : -1;
}

} // namespace linktest
