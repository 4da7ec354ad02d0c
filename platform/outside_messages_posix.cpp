/*
 * Passes short messages between programs of one user over a Unix-domain stream socket. The
 * listener binds a path and runs one thread that polls the listening socket and a stop pipe,
 * serves clients one after the other and hands a whole message to the handler. SendOutsideMessage
 * is the other end: it frames the bytes, connects, writes and closes. Both sides share the 4-byte
 * length header and its limits. The members the thread works with are set before it starts, and
 * Stop joins it before closing the descriptors.
 */
#include "outside_messages.h"
#include "system_text.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvix {

namespace {

std::string Errno(const char* what) { return std::string(what) + ": " + SystemErrorText(errno); }

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    // One byte stays free for the closing zero that the cleared structure supplies.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Reads exactly `n` bytes before `deadline`; false on time-out, end or error.
bool ReadAll(int fd, uint8_t* out, size_t n, std::chrono::steady_clock::time_point deadline) {
    size_t got = 0;
    while (got < n) {
        // The wait is worked out anew in each round, so a client that sends one byte at a time
        // gets no more time than one that sends nothing.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t k = recv(fd, out + got, n - got, MSG_DONTWAIT);
        if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (k <= 0) return false;
        got += static_cast<size_t>(k);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t k = send(fd, data, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        data += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// A folder of this user alone: a real folder (no link), owned by the user,
// mode 0700.
bool OwnPrivateFolder(const std::string& dir) {
    // lstat looks at a link itself, not at its target. The mask 077 covers group and others: 0700
    // passes, 0750 leaves 050 and fails.
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

} // namespace

std::string OutsideMessageSocketPath() {
    const std::string name = "orvix-" + std::to_string(getuid()) + ".sock";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::string(runtime) + "/" + name;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvix-" + std::to_string(getuid());
    // A folder that exists already is accepted here and judged by OwnPrivateFolder next, since
    // someone else may have made it.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!OwnPrivateFolder(dir)) return {};
    return dir + "/" + name;
}

bool COutsideMessageListener::Start(const std::string& path, Handler handler, std::string& error) {
    Stop();
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) {
        error = "socket path too long or empty";
        return false;
    }
    // Another running instance keeps its socket; a stale one is replaced.
    {
        // A connect that succeeds proves a live listener. After a failed one, a socket file left
        // at the path has to go, because bind fails on an existing name; any other kind of file is
        // left alone.
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            close(probe);
            error = "another instance listens on " + path;
            return false;
        }
        if (probe >= 0) close(probe);
        struct stat st{};
        if (lstat(path.c_str(), &st) == 0) {
            if (!S_ISSOCK(st.st_mode)) {
                error = path + " exists and is no socket";
                return false;
            }
            unlink(path.c_str());
        }
    }
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        error = Errno("socket");
        return false;
    }
    // The reset to -1 also keeps a later Stop from unlinking a path after a failed start.
    auto fail = [&](const char* what) {
        error = Errno(what);
        close(m_listenFd);
        m_listenFd = -1;
        return false;
    };
    if (bind(m_listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return fail("bind");
    // Done between bind and listen: until listen the socket refuses connections, so nobody
    // connects under a wider mode.
    if (chmod(path.c_str(), 0600) != 0) {
        unlink(path.c_str());
        return fail("chmod");
    }
    // A small backlog: a flood of connections is refused, not queued.
    if (listen(m_listenFd, 4) != 0) {
        unlink(path.c_str());
        return fail("listen");
    }
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        unlink(path.c_str());
        return fail("pipe");
    }
    m_path = path;
    m_handler = std::move(handler);
    m_thread = std::thread([this] { Run(); });
    return true;
}

void COutsideMessageListener::Stop() {
    if (m_thread.joinable()) {
        // The byte makes the thread's poll return. A client being served is finished first, so
        // this can wait for the read time-out and the handler; called from the handler it would
        // join its own thread.
        const uint8_t b = 1;
        (void)!write(m_stopPipe[1], &b, 1);
        m_thread.join();
    }
    for (int& fd : m_stopPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (m_listenFd >= 0) {
        close(m_listenFd);
        m_listenFd = -1;
        unlink(m_path.c_str());
    }
}

void COutsideMessageListener::Run() {
    for (;;) {
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        const int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        // The stop pipe is looked at before the listening socket, so Stop wins over clients still
        // in the backlog.
        if (r < 0 || (p[1].revents & POLLIN)) return;
        if (!(p[0].revents & POLLIN)) continue;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Serve(fd);
        close(fd);
    }
}

void COutsideMessageListener::Serve(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
        ++m_dropped;
        return;
    }
    // One deadline covers header and body together. Other clients wait meanwhile, since this runs
    // on the only listener thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nReadTimeoutMs);
    uint8_t head[4];
    if (!ReadAll(fd, head, sizeof head, deadline)) {
        ++m_dropped;
        return;
    }
    const uint32_t n = OutsideMessageLength(head);
    // The length is judged before the buffer is made, so a header can't ask for more than 4096
    // bytes.
    if (n == 0) {
        ++m_dropped;
        return;
    }
    std::vector<uint8_t> message(n);
    if (!ReadAll(fd, message.data(), n, deadline)) {
        ++m_dropped;
        return;
    }
    if (m_handler) m_handler(std::move(message));
}

uint32_t OutsideMessageLength(std::span<const uint8_t, 4> head) {
    // Bytes 2C 01 00 00 give 300. 00 10 00 00 gives 4096 and passes; 01 10 00 00 gives 4097 and
    // comes back as 0. The top byte is widened first because shifting it as an int could reach the
    // sign bit.
    const uint32_t n = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
    return n == 0 || n > OUTSIDE_MESSAGE_MAX ? 0 : n;
}

std::vector<uint8_t> EncodeOutsideMessage(std::span<const uint8_t> message) {
    if (message.empty() || message.size() > OUTSIDE_MESSAGE_MAX) return {};
    const uint32_t n = static_cast<uint32_t>(message.size());
    std::vector<uint8_t> out{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 24)};
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

bool DecodeOutsideMessage(std::span<const uint8_t> bytes, std::vector<uint8_t>& message) {
    if (bytes.size() < 4) return false;
    const uint32_t n = OutsideMessageLength(bytes.first<4>());
    if (n == 0 || bytes.size() - 4 < n) return false;
    message.assign(bytes.begin() + 4, bytes.begin() + 4 + n);
    return true;
}

// True means that the bytes were handed to the socket, not that the listener took them; it sends
// no answer.
bool SendOutsideMessage(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    if (bytes.empty() || bytes.size() > OUTSIDE_MESSAGE_MAX) {
        error = "a message holds 1 to 4096 bytes";
        return false;
    }
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) {
        error = "socket path too long or empty";
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = Errno("socket");
        return false;
    }
    bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (!ok) error = Errno("connect");
    const std::vector<uint8_t> framed = EncodeOutsideMessage(bytes);
    if (ok && !WriteAll(fd, framed.data(), framed.size())) {
        error = Errno("send");
        ok = false;
    }
    close(fd);
    return ok;
}

} // namespace orvix
