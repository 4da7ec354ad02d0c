// libFuzzer target over the clipboard block decoder; seed it with
// tests/fuzz/corpus/clipboard.
#include "tests/fuzz/clipboard_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvix::FuzzClipboardInput(data, size);
    return 0;
}
