#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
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

} // namespace

Process::~Process() {
    if (m_pid > 0) Kill();
}

Process::Process(Process&& other) noexcept : m_pid(other.m_pid), m_exit(other.m_exit) {
    other.m_pid = 0;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        if (m_pid > 0) Kill();
        m_pid = other.m_pid;
        m_exit = other.m_exit;
        other.m_pid = 0;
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
        ::execve(argv[0], argv.data(), environ);
        fail(errno);
    }
    ::close(report[1]);
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (error) *error = childError;
        return false;
    }
    m_pid = pid;
    return true;
}

bool Process::Poll() {
    if (m_pid <= 0) return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    if (r == m_pid) Record(status, m_exit);
    m_pid = 0;  // ended, or no longer ours to wait for (ECHILD)
    return true;
}

ProcessWait Process::Wait(std::chrono::milliseconds timeout, const std::function<void()>& idle,
                          std::chrono::milliseconds pollInterval) {
    if (m_pid <= 0) return ProcessWait::Failed;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (Poll()) return ProcessWait::Exited;
        if (idle) idle();
        Clock::time_point now = Clock::now();
        if (now >= deadline) {
            Kill();
            return ProcessWait::TimedOut;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        std::this_thread::sleep_for(std::min(pollInterval, left + std::chrono::milliseconds(1)));
    }
}

void Process::Detach() {
    if (m_pid <= 0) return;
    const pid_t pid = m_pid;
    m_pid = 0;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void Process::Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == m_pid) Record(status, m_exit);
    m_pid = 0;
}

} // namespace orvix
