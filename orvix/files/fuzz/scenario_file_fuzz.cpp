// libFuzzer target over the scenario file reader. Build with Clang and
// -DORVIX_FUZZ=ON; seed it with tests/corpus.
#include "orvix/files/fuzz/scenario_file_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvix::FuzzScenarioFileInput(data, size);
    return 0;
}
