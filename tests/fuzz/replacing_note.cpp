// libFuzzer target over the reader of the note of board numbers being
// replaced ("replacing.dat"): any bytes either read as a note of numbers
// 24..2047 that writes back to the very same text, or are refused (and
// then trusted for no number).
#include "orvix/compiler/build_tools.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<int> numbers;
    if (!orvix::CBuildTools::ParseReplacingNote(text, numbers)) return 0;
    for (int n : numbers)
        if (n < orvix::kFirstItemFileNumber || n >= orvix::kBoardFileSlots) std::abort();
    // Leading zeros aside, the note writes back as it was read.
    std::vector<int> again;
    if (!orvix::CBuildTools::ParseReplacingNote(orvix::CBuildTools::FormatReplacingNote(numbers), again) ||
        again != numbers)
        std::abort();
    return 0;
}
