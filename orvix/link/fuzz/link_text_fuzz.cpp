// libFuzzer target over the connection's text rules. Build with Clang and
// -DORVIX_FUZZ=ON; seed it with corpus/.
#include "orvix/link/fuzz/link_text_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvix::FuzzLinkTextInput(data, size);
    return 0;
}
