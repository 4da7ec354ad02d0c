#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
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

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnActions() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnActions() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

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

    SpawnActions sp;
    int rc = 0;
    if (options.hidden) {
        rc |= posix_spawn_file_actions_addopen(&sp.actions, 0, "/dev/null", O_RDONLY, 0);
        rc |= posix_spawn_file_actions_addopen(&sp.actions, 1, "/dev/null", O_WRONLY, 0);
        rc |= posix_spawn_file_actions_addopen(&sp.actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (!options.stdoutPath.empty())
        rc |= posix_spawn_file_actions_addopen(&sp.actions, 1, options.stdoutPath.c_str(),
                                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.stderrPath.empty())
        rc |= posix_spawn_file_actions_addopen(&sp.actions, 2, options.stderrPath.c_str(),
                                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (options.stdoutFd >= 0) rc |= posix_spawn_file_actions_adddup2(&sp.actions, options.stdoutFd, 1);
    if (options.stderrFd >= 0) rc |= posix_spawn_file_actions_adddup2(&sp.actions, options.stderrFd, 2);
    if (!options.workingFolder.empty())
        rc |= posix_spawn_file_actions_addchdir_np(&sp.actions, options.workingFolder.c_str());

    // The child starts with default signal handling and nothing blocked,
    // whatever this process ignores or blocks.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, s);
    sigset_t none;
    sigemptyset(&none);
    rc |= posix_spawnattr_setsigdefault(&sp.attr, &defaults);
    rc |= posix_spawnattr_setsigmask(&sp.attr, &none);
    rc |= posix_spawnattr_setflags(&sp.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (rc != 0) {
        if (error) *error = ENOMEM;
        return false;
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    rc = posix_spawn(&pid, program.c_str(), &sp.actions, &sp.attr, argv.data(), environ);
    if (rc != 0) {
        if (error) *error = rc;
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
