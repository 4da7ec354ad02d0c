// libFuzzer target: the checks made on a package file before it is sent
// (orvix/link/board_packages.h). The first byte picks the kind and mode.
#include "orvix/link/board_packages.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    if (size < 1) return 0;
    const int which = data[0] % 3;
    const int mode = (data[0] / 3) % 3;
    std::vector<uint8_t> file(data + 1, data + size);
    std::vector<uint8_t> out;
    const PackageProblem p = CheckPackage(file, which, mode, out);
    if (p == PackageProblem::None) {
        // What goes to the board is the file, less its header in the
        // package mode of a serial link.
        const size_t skip = mode == UPDATE_SERIAL_PACKAGE ? PackageHeader::kSize : 0;
        if (out.empty() || out.size() + skip != file.size()) std::abort();
        if (!std::equal(out.begin(), out.end(), file.begin() + static_cast<std::ptrdiff_t>(skip))) std::abort();
    } else if (!out.empty()) {
        std::abort();
    }
    PackageHeader h;
    if (h.Decode(file) != (file.size() >= PackageHeader::kSize)) std::abort();
    return 0;
}
