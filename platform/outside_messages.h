// Messages from other programs of the same user: the movie tool hands the
// running Orvix a file name. A Unix-domain socket in the user's runtime
// folder stands in for the window message other systems use; one message
// is a little-endian u32 length and that many bytes (at most 4096).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orvix {

inline constexpr size_t OUTSIDE_MESSAGE_MAX = 4096;

// "orvix-<uid>.sock" in $XDG_RUNTIME_DIR, or, when that is unset, in a
// folder of this user's own (mode 0700) under the temporary folder. Empty
// when no safe folder can be had.
std::string OutsideMessageSocketPath();

class COutsideMessageListener {
public:
    // Called on the listener's own thread with each whole message.
    using Handler = std::function<void(std::vector<uint8_t>)>;

    COutsideMessageListener() = default;
    COutsideMessageListener(const COutsideMessageListener&) = delete;
    COutsideMessageListener& operator=(const COutsideMessageListener&) = delete;
    ~COutsideMessageListener() { Stop(); }

    // Binds `path` (mode 0600; a stale socket there is replaced, a live one
    // is refused) and starts the thread. Only peers of this user are read.
    bool Start(const std::string& path, Handler handler, std::string& error);
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    // The time one client has for its whole message.
    int m_nReadTimeoutMs = 1000;
    // Messages dropped (other user, too long, short, silent), for the tests.
    std::atomic<int> m_dropped{0};

private:
    void Run();
    void Serve(int fd);

    int m_listenFd = -1;
    int m_stopPipe[2] = {-1, -1};
    std::string m_path;
    Handler m_handler;
    std::thread m_thread;
};

// The client side (the movie tool's): one message to the listener at `path`.
bool SendOutsideMessage(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

} // namespace orvix
