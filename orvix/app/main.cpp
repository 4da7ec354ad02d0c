#include "orvix_app.h"
#include "platform/font.h"
#include "platform/temp_files.h"
#include "zalp/compressor.h"

#include <cstdio>

int main(int argc, char** argv) {
    // The usage, in the profile's language, before anything starts.
    if (orvix::AsksForUsage(argc, argv)) {
        std::fputs(orvix::OrvixUsage().c_str(), stdout);
        return 0;
    }
    // An option it does not know is named, never passed over.
    if (const std::string option = orvix::UnknownOption(argc, argv); !option.empty()) {
        std::fputs(orvix::UnknownOptionMessage(option).c_str(), stderr);
        return 2;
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
