// Image packages (".kep"): a package file is taken or refused as a whole;
// every image of one that is taken has a header and decodes (both versions)
// or is refused, never read outside the file.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "orvix/render/image_package.h"
#include "platform/picture.h"
#include "tests/fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    const std::string path = fuzz::Scratch().Write("package.kep", std::span<const uint8_t>(data, size));
    CImagePackageList list;
    if (!list.AddPackage(path)) return 0;
    const int count = list.GetPackageHeader(0).imageCount;
    // Every image index the header claims, up to a bound that keeps one
    // input short; past the count the reads must refuse.
    for (int image = 0; image < std::min(count, 64) + 2; ++image) {
        for (int version = 0; version < 2; ++version) {
            const ImagePackageImageHeader header = list.GetImageHeader(0, image, version);
            Picture picture;
            if (uint64_t(header.width) * header.height <= (uint64_t(4) << 20))
                (void)list.DecodeImage(0, image, picture, version);
        }
    }
    (void)list.FindPackageByKey(list.GetPackageHeader(0).key);
    return 0;
}
