// Child processes: start a program with an argument array (never through a
// shell), in a chosen working folder, optionally hidden (no terminal: its
// standard streams go to the null device), and wait for it against a
// monotonic deadline, pumping the caller's idle work between polls.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvix {

struct ProcessOptions {
    // The program's path. A relative path is taken from the caller's current
    // folder, not from the working folder below.
    std::string program;
    // The arguments after the program name, passed as they are.
    std::vector<std::string> args;
    // The child's working folder; empty keeps the caller's.
    std::string workingFolder;
    // Hidden: standard input, output and error on the null device.
    // Otherwise the child shares the caller's streams.
    bool hidden = true;
    // When set, standard output / error go to this file (created or
    // truncated), hidden or not.
    std::string stdoutPath;
    std::string stderrPath;
    // Or an open descriptor of the caller (a private temporary file) that
    // becomes the child's standard output / error; -1: not used.
    int stdoutFd = -1;
    int stderrFd = -1;
    // The child is killed when the caller ends (also by a signal), so a
    // tool the caller waits for is never left running on its own. A program
    // started to run on by itself (Detach) clears it.
    bool endsWithParent = true;
};

// How a child ended.
struct ProcessExit {
    bool exited = false;  // ended by exit(); `code` holds its status
    int code = -1;
    int signal = 0;       // the signal that ended it, when not exited
    bool Succeeded() const { return exited && code == 0; }
};

enum class ProcessWait {
    Exited,    // the child has ended; Exit() tells how
    TimedOut,  // the deadline passed; the child was killed and reaped
    Failed,    // nothing to wait for (never started, or already reaped)
};

class Process {
public:
    Process() = default;
    // A child that is still running when its Process goes away is killed
    // and reaped, so no child outlives its owner unnoticed.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;

    // Starts the child. False when it cannot start (no such program, not
    // executable, no such working folder); *error then holds the errno.
    bool Start(const ProcessOptions& options, int* error = nullptr);

    // True while a started child has not been reaped.
    bool Running() const { return m_pid > 0; }
    // Reaps the child if it has ended; true once it has.
    bool Poll();
    // Waits until the child ends or `timeout` passes on the monotonic clock,
    // calling `idle` between polls and sleeping `pollInterval` (or what is
    // left of the time-out) after each.
    ProcessWait Wait(std::chrono::milliseconds timeout, const std::function<void()>& idle = {},
                     std::chrono::milliseconds pollInterval = std::chrono::milliseconds(10));
    // Ends the child at once (SIGKILL) and reaps it.
    void Kill();
    // Lets a started child run on by itself: nobody waits for it or kills
    // it, and it is reaped in the background when it ends (never left as a
    // zombie). The Process then holds no child.
    void Detach();

    const ProcessExit& Exit() const { return m_exit; }
    int Id() const { return m_pid; }

private:
    int m_pid = 0;
    ProcessExit m_exit;
};

} // namespace orvix
