// libFuzzer target over the movie file reader of the compile. Build with
// Clang and -DORVIX_FUZZ=ON; seed it with fuzz/corpus.
#include "orvix/compiler/fuzz/movie_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvix::FuzzMovieInput(data, size);
    return 0;
}
