// Child processes: start a program with an argument array (never through a
// shell), in a chosen working folder, optionally hidden (no terminal: its
// standard streams go to the null device), and wait for it against a
// monotonic deadline, pumping the caller's idle work meanwhile. The wait
// wakes the moment the child ends (its process descriptor, or where the
// system has none a helper thread blocked on it), never on a sleep: a short
// tool run many times costs its own time, not a poll interval each.
#pragma once

#include <atomic>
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
    // "NAME=value" entries the child's environment has besides the
    // caller's; one replaces the caller's entry of the same name. A bare
    // "NAME" removes the caller's entry.
    std::vector<std::string> environment;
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
    Exited,     // the child has ended; Exit() tells how
    TimedOut,   // the deadline passed; the child was killed and reaped
    Cancelled,  // the wait's canceller was raised; the child was killed and reaped
    Failed,     // nothing to wait for (never started, or already reaped)
};

// Ends a wait at once from another thread, or from the wait's own idle work
// (a Cancel button handled while the wait pumps messages). Once raised it
// stays raised.
class WaitCanceller {
public:
    WaitCanceller();
    ~WaitCanceller();
    WaitCanceller(const WaitCanceller&) = delete;
    WaitCanceller& operator=(const WaitCanceller&) = delete;

    void Cancel();
    bool Cancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    // Readable once cancelled; -1 when none could be made (the wait then
    // notices the flag at its next turn of idle work).
    int WakeDescriptor() const { return m_fd; }

private:
    std::atomic<bool> m_cancelled{false};
    int m_fd = -1;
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
    // Waits until the child ends, `timeout` passes on the monotonic clock or
    // `cancel` is raised, returning as soon as one of them happens. With
    // `idle` it runs that at least every `pollInterval` meanwhile; without,
    // it just blocks.
    ProcessWait Wait(std::chrono::milliseconds timeout, const std::function<void()>& idle = {},
                     std::chrono::milliseconds pollInterval = std::chrono::milliseconds(10),
                     const WaitCanceller* cancel = nullptr);
    // Ends the child at once (SIGKILL) and reaps it.
    void Kill();
    // Lets a started child run on by itself: nobody waits for it or kills
    // it, and it is reaped in the background when it ends (never left as a
    // zombie). The Process then holds no child.
    void Detach();

    const ProcessExit& Exit() const { return m_exit; }
    int Id() const { return m_pid; }

private:
    // Reaps the child (killing it first when `kill`) and forgets it.
    void Reap(bool kill);
    // After waitpid gave `reaped` (the child, or an error): keeps how it
    // ended and lets it go.
    void Reaped(int reaped, int status);

    int m_pid = 0;
    int m_pidFd = -1;  // the child's process descriptor; -1 where there is none
    ProcessExit m_exit;
};

// For the end-signal watcher: asks every child still running that ends with
// its parent (ProcessOptions::endsWithParent) to end, by SIGTERM, so a tool
// can remove its temporary files, and waits until they have ended or
// `grace` has passed. From then on Start refuses to start anything (ECANCELED).
void EndRunningChildren(std::chrono::milliseconds grace);

// Tests only: false makes every later Start and Wait take the way of a
// system without process descriptors (a helper thread blocked on the child).
void UseProcessDescriptors(bool use);

} // namespace orvix
