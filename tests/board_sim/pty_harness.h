// Test plumbing: pseudo-terminals, port mapping, the Python board as a
// child process, and a network link seam carried over a terminal.
#pragma once

#include "orvix/link/link_frame.h"
#include "platform/serial_port.h"

#include <atomic>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace linktest {

// A pseudo-terminal: the test or the C++ board uses the master side; the
// client opens the terminal side by its path. The harness keeps one
// terminal-side descriptor open so the master never reads as hung up
// before the client opens.
struct Pty {
    int master = -1;
    int keep = -1;
    std::string path;
    Pty();
    ~Pty();
    int TakeMaster() { int m = master; master = -1; return m; }
};

// Maps "COM<port>" to `path` in the profile.
void MapPort(int port, const std::string& path);

// Writes all bytes to a descriptor.
void WriteAll(int fd, const std::vector<uint8_t>& bytes);
// Reads from `fd` until `count` bytes or `ms` milliseconds.
std::vector<uint8_t> ReadFor(int fd, size_t count, int ms);

// The Python board: started with arguments, its terminal path read from
// its first output line; stopped by closing its stdin, then by signal.
class PyBoard {
public:
    explicit PyBoard(const std::vector<std::string>& args);
    ~PyBoard();
    const std::string& Path() const { return m_path; }
    bool Running() const { return m_pid > 0 && !m_path.empty(); }
    static std::string Crc(const std::vector<uint8_t>& bytes);
    static std::string Script();
private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    std::string m_path;
};

// A child process holding a terminal open and locked.
class PortHolder {
public:
    explicit PortHolder(const std::string& path);
    ~PortHolder();
    bool Holding() const { return m_holding; }
private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    bool m_holding = false;
};

// The network seam over a terminal: bytes sent go out on the terminal,
// bytes received are appended to the network ring by a receive thread.
class StreamNetLink final : public orvix::INetLink {
public:
    explicit StreamNetLink(std::string path) : m_path(std::move(path)) {}
    ~StreamNetLink() override { Close(); }
    bool Open(orvix::ReceiveRing& ring, std::function<void()> notify) override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    int Send(const uint8_t* data, size_t length) override;
private:
    std::string m_path;
    orvix::SerialPort m_port;
    std::thread m_thread;
    std::atomic<bool> m_open{false};
    int m_wake[2] = {-1, -1};
};

} // namespace linktest
