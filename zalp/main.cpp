// zalp: packs one file into a Zalp container.
#include "zalp/compressor.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    // A file-size limit must turn into a failed write that is reported and
    // cleaned up, not into a kill that leaves half a container behind.
    std::signal(SIGXFSZ, SIG_IGN);
    return zalp::RunZalp(argc, argv, stdout, stderr);
}
