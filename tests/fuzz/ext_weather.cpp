// libFuzzer target over the weather and counter source reader: any bytes parse
// without a crash, and every value stays inside its board field.
#include "external_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzExternalParse(0, orvix::EXT_KIND_TEXT, data, size);
    return 0;
}
