// libFuzzer target over the board file index reader ("index.dat"): any
// bytes must parse without a crash and store only slots 1..2047.
#include "orvix/compiler/build_tools.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvix::BoardFileIndex index{};
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int highest = orvix::CBuildTools::ParseBoardIndex(index, text);
    if (highest < 0 || highest >= orvix::kBoardFileSlots || index[0].fileNumber != 0) std::abort();
    return 0;
}
