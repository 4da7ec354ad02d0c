// The simulated board as a program, for trying the link by hand: it opens a
// pseudo-terminal, prints the path of its terminal side and plays the board
// until its standard input closes.
//   board_sim [--version N] [--model 0xHEX] [--caps 0xHEX] [--busy-after-init MS]
#include "sim_board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    boardsim::Config cfg;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        long v = std::strtol(argv[i + 1], nullptr, 0);
        if (a == "--version") cfg.appVersion = static_cast<int16_t>(v);
        else if (a == "--model") cfg.modelCode = static_cast<uint32_t>(v);
        else if (a == "--caps") cfg.capabilities = static_cast<uint8_t>(v);
        else if (a == "--busy-after-init") cfg.busyAfterInitMs = static_cast<int>(v);
        else {
            std::fprintf(stderr, "usage: board_sim [--version N] [--model 0xHEX] [--caps 0xHEX] [--busy-after-init MS]\n");
            return 2;
        }
    }
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pseudo-terminal");
        return 1;
    }
    const char* path = ptsname(master);
    int keep = open(path, O_RDWR | O_NOCTTY);  // keeps the line up between clients
    std::printf("%s\n", path);
    std::fflush(stdout);
    boardsim::SimBoard board(master, cfg);
    board.Start();
    char buf[256];
    while (read(0, buf, sizeof buf) > 0) {}
    board.Stop();
    if (keep >= 0) close(keep);
    return 0;
}
