// libFuzzer target: StatusReplies of the board link (orvix/link/fuzz/link_fuzz_bodies.h).
#include "orvix/link/fuzz/link_fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvix::FuzzStatusReplies(data, size);
    return 0;
}
