#include "orvix_app.h"
#include "platform/temp_files.h"
#include "zalp/compressor.h"

int main(int argc, char** argv) {
    // Ended by SIGTERM, SIGINT or SIGHUP during a compile: the compressor
    // still running and a container packed in this process leave nothing
    // beside the output. Before the toolkit starts any thread.
    orvix::WatchEndSignals();
    orvix::AtEndSignal(zalp::RemovePendingFiles);
    // Calling into the application's own file also links its code in from
    // the library.
    return orvix::RunOrvix(argc, argv);
}
