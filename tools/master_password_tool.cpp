// Sets or clears the master passwords of the board dialogs in the
// installation's file (run by whoever installs the program, as the file's
// owner):
//   orvix-master-password [--file PATH] set 1|2    (the password on stdin)
//   orvix-master-password [--file PATH] clear 1|2
// The file keeps salted hashes only.
#include "orvix/link/board_password.h"
#include "tools/tool_args.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

using namespace orvix;

namespace {

const char* const kUsage =
    "usage: orvix-master-password [--file PATH] set|clear 1|2\n(set reads the password from the standard input)\n";

// Passes on the exit status 2 of a usage error, so main can return it directly; status 1 is left
// for a password, hash or write that fails.
int Usage(const std::string& why) { return tool_args::UsageError("orvix-master-password", why, kUsage); }

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::string file = MasterPasswordFile();
    std::string action, number;
    // Options and words may mix: "set 1 --file p" reads the same as "--file p set 1". The first
    // bare word is the action, the second the number.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--file") {
            if (i + 1 >= argc || argv[i + 1][0] == 0) return Usage("--file needs a value");
            // The increment steps over the value, which would otherwise be read as the action or
            // the number.
            file = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return Usage("unknown argument " + a);
        } else if (action.empty()) {
            if (a != "set" && a != "clear") return Usage(a + ": not an action (set or clear)");
            action = a;
        } else if (number.empty()) {
            if (a != "1" && a != "2") return Usage(action + " " + a + ": the password number is 1 or 2");
            number = a;
        } else {
            return Usage("extra argument " + a);
        }
    }
    if (action.empty()) return Usage("no action given (set or clear)");
    if (number.empty()) return Usage(action + " needs the password number (1 or 2)");
    const bool first = number == "1";
    // Both hashes are loaded because the save takes the pair: changing one hands the other back as
    // it was loaded.
    MasterPasswords m = LoadMasterPasswords(file);
    // A reference into m, so what is put in slot is what gets saved.
    std::string& slot = first ? m.hash1 : m.hash2;
    if (action == "clear") {
        slot.clear();
    } else {
        std::string password;
        // Takes one line without its newline, spaces kept; input that ends at once leaves it
        // empty, which is refused next.
        std::getline(std::cin, password);
        if (password.empty() || password.size() > kBoardPasswordMax) {
            std::fprintf(stderr, "a master password has 1 to %zu characters\n", kBoardPasswordMax);
            return 1;
        }
        slot = MakePasswordHash(password);
        // Returning here, before the save, leaves the file as it was.
        if (slot.empty()) {
            std::fprintf(stderr, "the system cannot make a password hash\n");
            return 1;
        }
    }
    if (!SaveMasterPasswords(file, m)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}
