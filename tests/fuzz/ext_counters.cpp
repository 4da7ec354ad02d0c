// libFuzzer target over the local counter source reader: any bytes parse
// without a crash, and every value stays inside its board field.
#include "external_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzExternalParse(0, orvix::EXT_KIND_LOCAL, data, size);
    return 0;
}
