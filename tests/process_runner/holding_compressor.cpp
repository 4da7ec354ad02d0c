// A compressor for tests: runs the real zalp program on its one argument
// and, at one chosen run, holds still until it is sent an end signal, so a
// test can end it (or the compile that started it) at a known moment.
//
//   holding_compressor DATAFILE [TARGET --caller-flushes]
//
// (its arguments go to zalp as they come).
// Told by its environment (inherited from the test):
//   HOLDING_COMPRESSOR_ZALP   the real compressor (required)
//   HOLDING_COMPRESSOR_FILE   where a held run writes its process id and a
//                             line end (whole, through a rename); the runs
//                             are counted in this name + ".count"
//   HOLDING_COMPRESSOR_AT     the run (0 first) that holds or fails; none
//                             when unset
//   HOLDING_COMPRESSOR_WHEN   "before": hold before zalp runs; "after":
//                             hold once zalp has put its container in
//                             place; "fail": zalp does not run, exit 1
//
// The end signals are blocked from the start and taken by sigwait, so a
// signal that comes at any moment, also before the hold begins, ends the
// held run by that same signal: there is no moment where it is missed.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// This run's number: the length of the count file once this run added its
// byte.
long CountRun(const std::string& countFile) {
    const int fd = ::open(countFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    const bool ok = ::write(fd, "r", 1) == 1 && ::fstat(fd, &st) == 0;
    ::close(fd);
    return ok ? long(st.st_size) - 1 : -1;
}

// Runs zalp with the end signals unblocked and waits for it; its wait status.
int RunZalp(const char* zalp, int argc, char** args) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, ends;
    sigemptyset(&none);
    sigemptyset(&ends);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &ends);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv{const_cast<char*>(zalp)};
    argv.insert(argv.end(), args, args + argc);
    argv.push_back(nullptr);
    pid_t child = 0;
    const int e = posix_spawn(&child, zalp, nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (e != 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

// Writes the process id where the test looks, then waits for an end
// signal and ends by it.
[[noreturn]] void Hold(const std::string& file, const sigset_t& ends) {
    const std::string written = file + ".part";
    const std::string line = std::to_string(::getpid()) + "\n";
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != ssize_t(line.size()) || ::close(fd) != 0 ||
        ::rename(written.c_str(), file.c_str()) != 0)
        _exit(70);
    int sig = 0;
    while (sigwait(&ends, &sig) != 0) {
    }
    std::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::raise(sig);  // pending until it is unblocked just below
    ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
    _exit(128 + sig);
}

} // namespace

int main(int argc, char** argv) {
    sigset_t ends;
    sigemptyset(&ends);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, sig);
    ::sigprocmask(SIG_BLOCK, &ends, nullptr);
    const char* zalp = Env("HOLDING_COMPRESSOR_ZALP");
    if (argc < 2 || argc > 4 || !zalp) {
        std::fprintf(stderr, "usage: HOLDING_COMPRESSOR_ZALP=ZALP holding_compressor DATAFILE [TARGET --caller-flushes]\n");
        return 2;
    }
    const char* file = Env("HOLDING_COMPRESSOR_FILE");
    const char* at = Env("HOLDING_COMPRESSOR_AT");
    const char* when = Env("HOLDING_COMPRESSOR_WHEN");
    const bool chosen = file && at && when && CountRun(std::string(file) + ".count") == std::atol(at);
    if (chosen && std::strcmp(when, "fail") == 0) return 1;
    if (chosen && std::strcmp(when, "before") == 0) Hold(file, ends);
    const int status = RunZalp(zalp, argc - 1, argv + 1);
    if (status < 0) return 1;
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        ::sigprocmask(SIG_UNBLOCK, &ends, nullptr);
        ::raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (code == 0 && chosen && std::strcmp(when, "after") == 0) Hold(file, ends);
    return code;
}
