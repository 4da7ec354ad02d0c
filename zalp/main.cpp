// zalp: packs one file into a Zalp container.
#include "zalp/compressor.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Ended by a signal (the program that started it is ending): the hidden
// file beside the target goes, then the signal ends the program as it would
// have.
void EndBySignal(int sig) {
    zalp::RemovePendingFiles();
    ::raise(sig);  // the handler was reset on entry
}

// The test hold (kZalpTestHoldVariable): the process id at `path`, then a
// wait that only a signal ends (the end handler, or a kill).
void HoldForSignal(const std::string& path) {
    const std::string written = path + ".part";
    const std::string line = std::to_string(::getpid()) + "\n";
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool whole = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    if (::close(fd) != 0 || !whole || ::rename(written.c_str(), path.c_str()) != 0) {
        ::unlink(written.c_str());
        return;
    }
    for (;;) ::pause();
}

} // namespace

int main(int argc, char** argv) {
    // A file-size limit must turn into a failed write that is reported and
    // cleaned up, not into a kill that leaves half a container behind.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction end {};
    end.sa_handler = EndBySignal;
    end.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&end.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller has us ignore (a background run) stays ignored.
        struct sigaction was {};
        if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &end, nullptr);
    }
    const int status = zalp::RunZalp(argc, argv, stdout, stderr, std::getenv(zalp::kZalpCallerFlushesVariable));
    const char* hold = std::getenv(zalp::kZalpTestHoldVariable);
    const bool packed = status == zalp::kZalpExitOk && argc >= 2 && argc <= 3 &&
                        !(argc == 2 && std::strcmp(argv[1], "--help") == 0);
    if (packed && hold && *hold) HoldForSignal(hold);
    return status;
}
