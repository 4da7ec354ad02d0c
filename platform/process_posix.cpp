#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvix {
namespace {

void Record(const int status, ProcessExit& exit) {
    if (WIFEXITED(status)) {
        exit.exited = true;
        exit.code = WEXITSTATUS(status);
        exit.signal = 0;
    } else if (WIFSIGNALED(status)) {
        exit.exited = false;
        exit.code = -1;
        exit.signal = WTERMSIG(status);
    }
}

std::string AbsoluteProgram(const std::string& program) {
    if (program.empty() || program[0] == '/') return program;
    std::string cwd;
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) {
            cwd = buf.data();
            break;
        }
        if (errno != ERANGE) return program;
        buf.resize(buf.size() * 2);
    }
    return cwd + "/" + program;
}

std::atomic<bool> g_usePidFds{true};

// A descriptor that becomes readable when the child ends (Linux 5.3 on);
// -1 where the kernel or a sandbox refuses it.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    if (!g_usePidFds.load()) return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // close-on-exec by itself
#else
    (void)pid;
    return -1;
#endif
}

// The children that end with their parent and have not been reaped, for the
// end-signal watcher. A child is reaped only after it has left the list, or
// (Poll) with the list locked, so the watcher never signals a reused id.
struct Children {
    std::mutex lock;
    std::vector<pid_t> running;
    bool ending = false;
};

Children& TheChildren() {
    static Children* children = new Children;  // never destroyed: the watcher may run during exit
    return *children;
}

void Forget(pid_t pid) {
    std::lock_guard<std::mutex> lock(TheChildren().lock);
    std::erase(TheChildren().running, pid);
}

bool StillRunning(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// What wakes a wait when the child ends: its process descriptor, or where
// there is none a helper thread that blocks until the child has ended,
// leaves it unreaped (WNOWAIT) and writes to a pipe. The helper lives only
// during one wait and is joined before the child is reaped, so it never
// waits on an id that was reaped and given to another process.
class EndWatch {
public:
    EndWatch(pid_t pid, int pidFd) {
        if (pidFd >= 0) {
            m_fd = pidFd;
            return;
        }
        if (::pipe2(m_pipe, O_CLOEXEC) != 0) return;
        try {
            m_helper = std::thread([pid, out = m_pipe[1]] {
                siginfo_t info{};
                while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
                }
                const char one = 1;
                (void)!::write(out, &one, 1);
            });
            m_fd = m_pipe[0];
        } catch (const std::system_error&) {
            // No thread: the wait looks at the child at every turn instead.
        }
    }
    ~EndWatch() {
        Join();
        for (int fd : m_pipe)
            if (fd >= 0) ::close(fd);
    }
    EndWatch(const EndWatch&) = delete;
    EndWatch& operator=(const EndWatch&) = delete;

    int Fd() const { return m_fd; }
    // Before the child is reaped: it has ended, or has been killed.
    void Join() {
        if (m_helper.joinable()) m_helper.join();
    }

private:
    int m_fd = -1;
    int m_pipe[2] = {-1, -1};
    std::thread m_helper;
};

int Millis(std::chrono::steady_clock::duration d) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return ms <= 0 ? 0 : ms > 1000000 ? 1000000 : static_cast<int>(ms);
}

} // namespace

WaitCanceller::WaitCanceller() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WaitCanceller::~WaitCanceller() {
    if (m_fd >= 0) ::close(m_fd);
}

void WaitCanceller::Cancel() {
    m_cancelled.store(true, std::memory_order_release);
    if (m_fd >= 0) {
        const uint64_t one = 1;
        (void)!::write(m_fd, &one, sizeof one);
    }
}

void EndRunningChildren(std::chrono::milliseconds grace) {
    Children& children = TheChildren();
    {
        std::lock_guard<std::mutex> lock(children.lock);
        children.ending = true;
        for (pid_t pid : children.running) ::kill(pid, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(children.lock);
            if (std::none_of(children.running.begin(), children.running.end(), StillRunning)) return;
        }
        if (std::chrono::steady_clock::now() >= deadline) return;
        // Only on the way out of a program ended by a signal.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void UseProcessDescriptors(bool use) {
    g_usePidFds.store(use);
}

Process::~Process() {
    if (m_pid > 0) Kill();
}

Process::Process(Process&& other) noexcept : m_pid(other.m_pid), m_pidFd(other.m_pidFd), m_exit(other.m_exit) {
    other.m_pid = 0;
    other.m_pidFd = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        if (m_pid > 0) Kill();
        m_pid = other.m_pid;
        m_pidFd = other.m_pidFd;
        m_exit = other.m_exit;
        other.m_pid = 0;
        other.m_pidFd = -1;
    }
    return *this;
}

bool Process::Start(const ProcessOptions& options, int* error) {
    if (m_pid > 0) Kill();
    m_exit = ProcessExit{};

    // The child changes folder before it runs the program, so the program
    // path must not depend on the folder.
    std::string program = AbsoluteProgram(options.program);

    // Everything the child needs is prepared here: between fork and exec
    // the child of a threaded program may only make plain system calls.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The caller's environment with the options' entries in place of any
    // of the same name (a bare name only takes the caller's away).
    std::vector<char*> envp;
    if (!options.environment.empty()) {
        auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
        for (char** e = environ; *e; ++e) {
            const std::string_view name = nameOf(*e);
            if (std::none_of(options.environment.begin(), options.environment.end(),
                             [&](const std::string& extra) { return nameOf(extra) == name; }))
                envp.push_back(*e);
        }
        for (const std::string& extra : options.environment)
            if (extra.find('=') != std::string::npos) envp.push_back(const_cast<char*>(extra.c_str()));
        envp.push_back(nullptr);
    }
    char* const* childEnvironment = envp.empty() ? environ : envp.data();
    const char* workingFolder = options.workingFolder.empty() ? nullptr : options.workingFolder.c_str();
    const char* stdoutPath = options.stdoutPath.empty() ? nullptr : options.stdoutPath.c_str();
    const char* stderrPath = options.stderrPath.empty() ? nullptr : options.stderrPath.c_str();
    const bool hidden = options.hidden, endsWithParent = options.endsWithParent;
    const int stdoutFd = options.stdoutFd, stderrFd = options.stderrFd;
    const pid_t parent = ::getpid();

    // The child reports a failed start (its errno) through this pipe, which
    // closes unread when the program starts.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (error) *error = errno;
        return false;
    }
    // A child that ends with its parent is listed the moment it exists, and
    // none is started once the program is ending: the end-signal watcher
    // then sees every one. The child does not touch the lock it inherits.
    std::unique_lock<std::mutex> listed(TheChildren().lock, std::defer_lock);
    if (endsWithParent) {
        listed.lock();
        if (TheChildren().ending) {
            ::close(report[0]);
            ::close(report[1]);
            if (error) *error = ECANCELED;
            return false;
        }
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        if (error) *error = err;
        return false;
    }
    if (pid == 0) {
        auto fail = [&](int err) {
            (void)!::write(report[1], &err, sizeof err);
            _exit(127);
        };
        // A child the program waits for ends with it: a killed compile
        // leaves no tool blocked on a pipe or a card behind.
        if (endsWithParent) {
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
            if (::getppid() != parent) _exit(127);  // the parent has ended already
        }
        // Default signal handling and nothing blocked, whatever the parent
        // ignores or blocks.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2})
            ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Descriptors to hand on are moved above the standard three first,
        // so a dup2 onto 1 cannot close the one meant for 2.
        // A parent started with a standard descriptor closed has its pipe
        // there: the report pipe moves up too, or a dup2 below would take it.
        auto above = [&](int fd) {
            if (fd < 0 || fd > 2) return fd;
            const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (moved < 0) fail(errno);
            return moved;
        };
        report[1] = above(report[1]);
        const int out = above(stdoutFd), err = above(stderrFd);
        // The lowest free number may be the target itself (its parent's was
        // closed): then the file is already in place, and stays open.
        auto openOnto = [&](int target, const char* path, int flags) {
            const int fd = ::open(path, flags, 0644);
            if (fd < 0) fail(errno);
            if (fd == target) return;
            if (::dup2(fd, target) < 0) fail(errno);
            ::close(fd);
        };
        if (hidden) {
            openOnto(0, "/dev/null", O_RDONLY);
            openOnto(1, "/dev/null", O_WRONLY);
            openOnto(2, "/dev/null", O_WRONLY);
        }
        if (stdoutPath) openOnto(1, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC);
        if (stderrPath) openOnto(2, stderrPath, O_WRONLY | O_CREAT | O_TRUNC);
        if (out >= 0 && ::dup2(out, 1) < 0) fail(errno);
        if (err >= 0 && ::dup2(err, 2) < 0) fail(errno);
        if (workingFolder && ::chdir(workingFolder) != 0) fail(errno);
        ::execve(argv[0], argv.data(), childEnvironment);
        fail(errno);
    }
    if (endsWithParent) {
        TheChildren().running.push_back(pid);
        listed.unlock();
    }
    ::close(report[1]);
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof childError)) {
        if (endsWithParent) Forget(pid);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (error) *error = childError;
        return false;
    }
    m_pid = pid;
    m_pidFd = OpenPidFd(pid);
    return true;
}

void Process::Reap(bool kill) {
    Forget(m_pid);
    if (kill) ::kill(m_pid, SIGKILL);
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    Reaped(r, status);
}

void Process::Reaped(int reaped, int status) {
    if (reaped == m_pid) Record(status, m_exit);
    if (m_pidFd >= 0) ::close(m_pidFd);
    m_pidFd = -1;
    m_pid = 0;  // ended, or no longer ours to wait for (ECHILD)
}

bool Process::Poll() {
    if (m_pid <= 0) return true;
    int status = 0;
    pid_t r;
    {
        std::lock_guard<std::mutex> lock(TheChildren().lock);
        do {
            r = ::waitpid(m_pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) return false;
        std::erase(TheChildren().running, m_pid);
    }
    Reaped(r, status);
    return true;
}

ProcessWait Process::Wait(std::chrono::milliseconds timeout, const std::function<void()>& idle,
                          std::chrono::milliseconds pollInterval, const WaitCanceller* cancel) {
    if (m_pid <= 0) return ProcessWait::Failed;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    EndWatch watch(m_pid, m_pidFd);
    pollfd fds[2] = {{watch.Fd(), POLLIN, 0}, {cancel ? cancel->WakeDescriptor() : -1, POLLIN, 0}};
    auto end = [&](ProcessWait why) {
        if (why != ProcessWait::Exited) ::kill(m_pid, SIGKILL);
        watch.Join();
        Reap(false);
        return why;
    };
    int wait = 0;  // the first look does not block: the child may be gone already
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        const int ready = ::poll(fds, 2, wait);
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return end(ProcessWait::Exited);
        if (watch.Fd() < 0 && !StillRunning(m_pid)) return end(ProcessWait::Exited);
        if (idle) idle();
        if (cancel && cancel->Cancelled()) return end(ProcessWait::Cancelled);
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return end(ProcessWait::TimedOut);
        wait = Millis(deadline - now);
        if (idle || watch.Fd() < 0) wait = std::min(wait, Millis(std::max(pollInterval, std::chrono::milliseconds(1))));
        if (!idle && watch.Fd() < 0) wait = std::min(wait, 10);
    }
}

void Process::Detach() {
    if (m_pid <= 0) return;
    const pid_t pid = m_pid;
    Forget(pid);
    if (m_pidFd >= 0) ::close(m_pidFd);
    m_pidFd = -1;
    m_pid = 0;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void Process::Kill() {
    if (m_pid <= 0) return;
    Reap(true);
}

} // namespace orvix
