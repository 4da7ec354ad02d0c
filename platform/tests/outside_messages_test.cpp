// The outside-message socket: a message of this user reaches the handler;
// oversize, empty, short, silent and other users' messages are dropped;
// the socket is this user's alone; a stale socket is replaced and a live
// one kept.
#include "platform/outside_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvix;
using namespace std::chrono_literals;

namespace {

struct Inbox {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::vector<uint8_t>> messages;
    void Put(std::vector<uint8_t> m) {
        std::lock_guard lock(mutex);
        messages.push_back(std::move(m));
        cv.notify_all();
    }
    bool WaitFor(size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 60s, [&] { return messages.size() >= n; });
    }
};

struct Listening {
    std::string dir, path;
    Inbox inbox;
    COutsideMessageListener listener;
    // A client that sends gets ten seconds, so that one held up between its
    // connect and its send on a busy machine still gets through; only a
    // listener that waits out a silent client is given a short time.
    explicit Listening(int readTimeoutMs = 10000) {
        char tmpl[] = "/tmp/orvix-outside-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/orvix-test.sock";
        listener.m_nReadTimeoutMs = readTimeoutMs;
        std::string error;
        EXPECT_TRUE(listener.Start(path, [this](std::vector<uint8_t> m) { inbox.Put(std::move(m)); }, error)) << error;
    }
    ~Listening() {
        listener.Stop();
        rmdir(dir.c_str());
    }
    bool WaitDropped(int n) {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (listener.m_dropped.load() < n) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
};

// Raw bytes on the socket, then the connection closed.
void SendRaw(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (!bytes.empty()) {
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    close(fd);
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

} // namespace

TEST(OutsideMessages, ThisUsersMessagesArriveAndBadOnesAreDropped) {
    Listening l;
    struct stat st{};
    ASSERT_EQ(stat(l.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    struct Case { const char* name; std::vector<uint8_t> raw; };
    const Case bad[] = {
        {"length over 4096", {0x01, 0x10, 0, 0, 'a'}},
        {"length 0", {0, 0, 0, 0}},
        {"short message", {10, 0, 0, 0, 'a', 'b'}},
        {"short length", {3, 0}},
        {"closed at once", {}},
        {"length 0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    int dropped = 0;
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        SendRaw(l.path, c.raw);
        EXPECT_TRUE(l.WaitDropped(++dropped));
    }
    {
        // A client that connects and says nothing is timed out (by a
        // listener of its own, whose wait for it is short).
        Listening quiet(400);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", quiet.path.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_TRUE(quiet.WaitDropped(1));
        close(fd);
    }
    // The client side, and a Python client as the movie tool may be.
    std::string error;
    ASSERT_TRUE(SendOutsideMessage(l.path, Bytes("C:\\movies\\first.avi"), error)) << error;
    const std::string python = "/usr/bin/python3 -c \"import socket,struct,sys; s=socket.socket(socket.AF_UNIX);"
                               " s.connect(sys.argv[1]); m=b'second.avi'; s.sendall(struct.pack('<I',len(m))+m)\" " +
                               l.path;
    ASSERT_EQ(std::system(python.c_str()), 0);
    ASSERT_TRUE(l.inbox.WaitFor(2));
    EXPECT_EQ(l.inbox.messages[0], Bytes("C:\\movies\\first.avi"));
    EXPECT_EQ(l.inbox.messages[1], Bytes("second.avi"));
    EXPECT_EQ(l.listener.m_dropped.load(), dropped);
    EXPECT_FALSE(SendOutsideMessage(l.path, std::vector<uint8_t>(OUTSIDE_MESSAGE_MAX + 1, 'x'), error));
    EXPECT_FALSE(SendOutsideMessage(l.path, {}, error));
}

TEST(OutsideMessages, AnotherUsersMessageIsDropped) {
    if (getuid() != 0) GTEST_SKIP() << "needs to become another user";
    Listening l;
    // Opened to everyone for this test only, so the peer check itself is what
    // refuses the message.
    ASSERT_EQ(chmod(l.dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(l.path.c_str(), 0666), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        std::string error;
        _exit(SendOutsideMessage(l.path, Bytes("other.avi"), error) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The listener may close the connection as soon as it has seen the
    // peer, before the sender has written everything: either way is fine,
    // as long as the other user could become itself (2) and nothing came in.
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become another user";
    EXPECT_TRUE(l.WaitDropped(1));
    EXPECT_TRUE(l.inbox.messages.empty());
}

TEST(OutsideMessages, AStaleSocketIsReplacedALiveOneKept) {
    Listening l;
    COutsideMessageListener second;
    std::string error;
    EXPECT_FALSE(second.Start(l.path, {}, error));
    EXPECT_NE(error.find("another instance"), std::string::npos) << error;
    // A socket file nobody listens on (left by a crash).
    l.listener.Stop();
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", l.path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    Inbox inbox;
    ASSERT_TRUE(second.Start(l.path, [&](std::vector<uint8_t> m) { inbox.Put(std::move(m)); }, error)) << error;
    ASSERT_TRUE(SendOutsideMessage(l.path, Bytes("x.avi"), error)) << error;
    EXPECT_TRUE(inbox.WaitFor(1));
    second.Stop();
    struct stat st{};
    EXPECT_NE(stat(l.path.c_str(), &st), 0) << "the socket is removed when the listener stops";
}

TEST(OutsideMessages, SocketPathIsInAPrivateFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(OutsideMessageSocketPath(), "/run/user/4242/orvix-" + std::to_string(getuid()) + ".sock");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string path = OutsideMessageSocketPath();
    ASSERT_FALSE(path.empty());
    const std::string dir = path.substr(0, path.rfind('/'));
    struct stat st{};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST(OutsideMessages, FramingTakesOnlyWholeBoundedMessages) {
    const std::vector<uint8_t> name{'a', '.', 'm', 'p', '4'};
    const std::vector<uint8_t> framed = EncodeOutsideMessage(name);
    ASSERT_EQ(framed.size(), 9u);
    EXPECT_EQ(framed[0], 5);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool taken;
        size_t length;
    };
    std::vector<uint8_t> trailing = framed;
    trailing.push_back('x');
    std::vector<uint8_t> largest(4 + OUTSIDE_MESSAGE_MAX, 'n');
    largest[0] = 0x00, largest[1] = 0x10, largest[2] = 0, largest[3] = 0;
    std::vector<uint8_t> tooLong = largest;
    tooLong[0] = 0x01;  // 4097
    tooLong.push_back('n');
    const Case cases[] = {
        {"message", framed, true, 5},
        {"bytes after it", trailing, true, 5},
        {"short body", std::vector<uint8_t>(framed.begin(), framed.end() - 1), false, 0},
        {"short header", {5, 0, 0}, false, 0},
        {"empty", {}, false, 0},
        {"length 0", {0, 0, 0, 0, 'x'}, false, 0},
        {"largest", largest, true, OUTSIDE_MESSAGE_MAX},
        {"4097", tooLong, false, 0},
        {"length 0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 'x'}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> message;
        EXPECT_EQ(DecodeOutsideMessage(c.bytes, message), c.taken) << c.what;
        EXPECT_EQ(message.size(), c.length) << c.what;
    }
    EXPECT_TRUE(EncodeOutsideMessage({}).empty());
    EXPECT_TRUE(EncodeOutsideMessage(std::vector<uint8_t>(OUTSIDE_MESSAGE_MAX + 1, 'n')).empty());
}
