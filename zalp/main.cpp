// zalp: packs one file into a Zalp container.
#include "zalp/compressor.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Ended by a signal (the program that started it is ending): the hidden
// file beside the target goes, then the signal ends the program as it would
// have.
void EndBySignal(int sig) {
    zalp::RemovePendingFiles();
    ::raise(sig);  // the handler was reset on entry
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
    return zalp::RunZalp(argc, argv, stdout, stderr);
}
