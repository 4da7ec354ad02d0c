// A stand-in for the movie tool: writes what it was started with (one line
// per argument, then the working folder) to $ORVIX_STUB_LOG, and, when
// $ORVIX_STUB_REPLY is set, sends that file name to the running Orvix the
// way the real tool reports a saved movie.
#include "platform/outside_messages.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* log = std::getenv("ORVIX_STUB_LOG");
    if (log) {
        const std::string temp = std::string(log) + ".part";
        if (FILE* f = std::fopen(temp.c_str(), "w")) {
            std::fprintf(f, "argc=%d\n", argc - 1);
            for (int i = 1; i < argc; ++i) std::fprintf(f, "arg=%s\n", argv[i]);
            char cwd[4096] = {};
            std::fprintf(f, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
            std::fclose(f);
            std::rename(temp.c_str(), log);  // the test sees it whole
        }
    }
    if (const char* reply = std::getenv("ORVIX_STUB_REPLY")) {
        std::string error;
        const std::string name(reply);
        if (!orvix::SendOutsideMessage(orvix::OutsideMessageSocketPath(),
                                       std::vector<uint8_t>(name.begin(), name.end()), error)) {
            std::fprintf(stderr, "movie tool stub: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
