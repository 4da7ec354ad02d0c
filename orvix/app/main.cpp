#include "orvix_app.h"
#include "platform/font.h"
#include "platform/temp_files.h"
#include "zalp/compressor.h"

#include <cstdio>

int main(int argc, char** argv) {
    // The usage, as the console tools print it, before anything starts.
    if (orvix::AsksForUsage(argc, argv)) {
        std::fputs(orvix::kOrvixUsage, stdout);
        return 0;
    }
    // Ended by SIGTERM, SIGINT or SIGHUP during a compile: the compressor
    // still running and a container packed in this process leave nothing
    // beside the output. Before the toolkit starts any thread.
    orvix::WatchEndSignals();
    orvix::AtEndSignal(zalp::RemovePendingFiles);
    // The font configuration loads beside the toolkit's start.
    orvix::LoadFontConfigurationAhead();
    // Calling into the application's own file also links its code in from
    // the library.
    return orvix::RunOrvix(argc, argv);
}
