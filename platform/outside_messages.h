// Messages from other programs of the same user: the movie tool hands the
// running Orvix a file name. A Unix-domain socket in the user's runtime
// folder stands in for the window message other systems use; one message
// is a little-endian u32 length and that many bytes (at most 4096).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace orvix {

inline constexpr size_t OUTSIDE_MESSAGE_MAX = 4096;

// The length a message's 4-byte header announces, 0 when no message of that
// length is taken (none at all, or more than OUTSIDE_MESSAGE_MAX bytes).
uint32_t OutsideMessageLength(std::span<const uint8_t, 4> head);
// A message as it goes on the socket: header, then the bytes. Empty for a
// message that would not be taken.
std::vector<uint8_t> EncodeOutsideMessage(std::span<const uint8_t> message);
// The message at the start of `bytes` as the listener reads it: false when
// the header is refused or the bytes end before the message does. Bytes
// after the message are not part of it.
bool DecodeOutsideMessage(std::span<const uint8_t> bytes, std::vector<uint8_t>& message);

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
