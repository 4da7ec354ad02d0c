// Item board files read back from a board folder by a later compile: a part
// file (".knt") checked against the part the compile would write, and its
// packed file (".kzp") checked against the part. The input holds the part
// and the stored file (each a u16 length, then the bytes), then the packed
// file. A stored file taken for the part has the part's size and bytes
// past the header; a part always matches itself. A part is whole only at
// the number its header names.
#include "orvix/compiler/item_board_file.h"
#include "tests/fuzz/support/fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    fuzz::InputTaker in(data, size);
    const auto part = in.Bytes(1 << 20);
    const auto stored = in.Bytes(1 << 20);
    const auto packed = in.Rest();
    if (StoredPartMatches(stored, part)) {
        if (stored.size() != part.size() ||
            !std::equal(stored.begin() + kItemFileHeaderBytes, stored.end(), part.begin() + kItemFileHeaderBytes))
            std::abort();
    }
    if (StoredPartMatches(part, part) != (part.size() >= kItemFileHeaderBytes)) std::abort();
    if (PackedFileHolds(packed, part) && part.size() > (uint64_t(packed.size()) << 10)) std::abort();
    // Whole only with the length it says and the number its tag says.
    if (part.size() >= 4) {
        const int number = int(part[2] | part[3] << 8) - 1000;
        if (ItemFileWhole(part, number + 1) || (ItemFileWhole(part, number) && part.size() < kItemFileHeaderBytes))
            std::abort();
    }
    return 0;
}
