// Sets or clears the master passwords of the board dialogs in the
// installation's file (run by whoever installs the program, as the file's
// owner):
//   orvix-master-password [--file PATH] set 1|2    (the password on stdin)
//   orvix-master-password [--file PATH] clear 1|2
// The file keeps salted hashes only.
#include "orvix/link/board_password.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

using namespace orvix;

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: %s [--file PATH] set|clear 1|2\n(set reads the password from the standard input)\n",
                    argv[0]);
        return 0;
    }
    std::string file = MasterPasswordFile();
    int i = 1;
    if (argc > 2 && std::strcmp(argv[1], "--file") == 0) {
        file = argv[2];
        i = 3;
    }
    if (argc - i != 2 || (std::strcmp(argv[i + 1], "1") != 0 && std::strcmp(argv[i + 1], "2") != 0)) {
        std::fprintf(stderr, "usage: %s [--file PATH] set|clear 1|2\n", argv[0]);
        return 2;
    }
    const std::string action = argv[i];
    const bool first = argv[i + 1][0] == '1';
    MasterPasswords m = LoadMasterPasswords(file);
    std::string& slot = first ? m.hash1 : m.hash2;
    if (action == "clear") {
        slot.clear();
    } else if (action == "set") {
        std::string password;
        std::getline(std::cin, password);
        if (password.empty() || password.size() > kBoardPasswordMax) {
            std::fprintf(stderr, "a master password has 1 to %zu characters\n", kBoardPasswordMax);
            return 1;
        }
        slot = MakePasswordHash(password);
        if (slot.empty()) {
            std::fprintf(stderr, "the system cannot make a password hash\n");
            return 1;
        }
    } else {
        std::fprintf(stderr, "unknown action: %s\n", action.c_str());
        return 2;
    }
    if (!SaveMasterPasswords(file, m)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}
