// How long a test waits for a reference tool it started (opj_compress,
// djpeg, ImageMagick...). Such a tool always ends, and on a busy machine it
// takes what it takes, so the wait has no limit of its own: a tool that
// hangs is ended by the test runner's timeout for the whole case.
#pragma once

#include <chrono>

namespace orvix::test {

inline constexpr auto kToolRunsToItsEnd = std::chrono::hours(24);

}  // namespace orvix::test
