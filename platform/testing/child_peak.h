// Measures how much a piece of work raises peak memory, in a forked child.
// A child's own peak (ru_maxrss, VmHWM) starts with every page of the
// parent that is resident at the fork, so a test program run whole (or
// under AddressSanitizer, whose quarantine holds hundreds of MB) would be
// charged for memory the work never took. The child therefore resets its
// peak to its resident size where the kernel lets it, takes that size as
// the start, runs the work and tells the parent how far the peak rose.
//
// The kernel counts a process's resident pages per processor and adds them
// up lazily, so a figure read from /proc may be off by up to a batch of
// pages for every processor the process ran on, for each kind of page. The
// child keeps to the one processor it starts on, which bounds that error
// by kPeakCountSlackKb() however busy the machine is and wherever the
// scheduler would have moved it.
#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvix::test {

// What the run may hold on top of its own memory: AddressSanitizer keeps
// freed blocks in its quarantine (256 MiB unless ASAN_OPTIONS says
// otherwise) before they are given back, so work that streams hundreds of
// MB through small buffers keeps up to that much of them resident.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr long kFreedMemoryHeldKb = 256 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr long kFreedMemoryHeldKb = 256 * 1024;
#else
inline constexpr long kFreedMemoryHeldKb = 0;
#endif
#else
inline constexpr long kFreedMemoryHeldKb = 0;
#endif

// The most the figures may be off when read from one processor: three
// kinds of resident page (anonymous, file, shared memory), each with a
// batch of max(32, 2 x processors) pages not yet added up.
inline long PeakCountSlackKb() {
    const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF));
    const long pageKb = std::max(1L, ::sysconf(_SC_PAGESIZE) / 1024);
    return 3 * std::max(32L, 2 * processors) * pageKb;
}

struct ChildPeak {
    int status = -1;  // as waitpid gives it
    // The child's peak resident size over its resident size at the start,
    // in KiB. LONG_MAX when the child could not tell (it died before its
    // report, or the kernel gives no figures), so that every limit fails.
    long growthKb = LONG_MAX;

    bool Succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// A "Name:   123 kB" line of /proc/self/status, in KiB; -1 if absent. Read
// with plain calls: the figure must not move because it was read.
inline long ProcStatusKb(const char* name) {
    char text[8192];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t used = 0;
    for (ssize_t n; used < sizeof text - 1 && (n = ::read(fd, text + used, sizeof text - 1 - used)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    text[used] = '\0';
    const size_t length = std::strlen(name);
    for (const char* line = text; *line; ) {
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') return std::strtol(line + length + 1, nullptr, 10);
        const char* end = std::strchr(line, '\n');
        if (!end) break;
        line = end + 1;
    }
    return -1;
}

// Forks; the child runs `work` and exits with what it returns. The parent
// waits and gets the exit status and the growth of the child's peak. Where
// the kernel refuses the reset, the peak may still hold the parent's and
// the growth is overstated: a check fails rather than passes wrongly.
// `work` must not use the test framework's assertions (they would report
// in the child); it says what went wrong by its return value.
inline ChildPeak ChildPeakGrowth(const std::function<int()>& work) {
    ChildPeak result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const int cpu = ::sched_getcpu();
        if (cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            (void)::sched_setaffinity(0, sizeof one, &one);
        }
        const int refs = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
        if (refs >= 0) {
            (void)!::write(refs, "5", 1);  // peak := resident now
            ::close(refs);
        }
        const long start = ProcStatusKb("VmRSS");
        const int code = work();
        const long peak = ProcStatusKb("VmHWM");
        const long growth = start < 0 || peak < 0 ? LONG_MAX : peak - start;
        (void)!::write(fds[1], &growth, sizeof growth);
        ::_exit(code);
    }
    ::close(fds[1]);
    long growth = LONG_MAX;
    size_t got = 0;
    for (ssize_t n; got < sizeof growth && (n = ::read(fds[0], reinterpret_cast<char*>(&growth) + got,
                                                         sizeof growth - got)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fds[0]);
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    result.growthKb = got == sizeof growth ? growth : LONG_MAX;
    return result;
}

}  // namespace orvix::test
