// Pictures from anywhere: every decoder (the hand-written BMP/DIB/RLE, TGA,
// PCX, ICO/CUR, PNM, WBMP and Sun raster ones and the library ones for GIF,
// PNG, JPEG, TIFF and JPEG 2000) through the content detection, from memory
// and from a file, and the bytes as a packed DIB. A picture that decodes
// writes a BMP and a packed DIB that decode again to the same size.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/picture.h"
#include "tests/fuzz/picture_codec_fuzz_body.h"
#include "tests/fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    const std::span<const uint8_t> bytes(data, size);
    Picture fromMemory;
    std::string error;
    const bool decoded = fromMemory.Decode(bytes, &error);
    // A few hundred bytes may describe pictures up to the limits (64 Mpixel,
    // 512 MiB of frames); those are decoded once, not written back and read
    // again, so one input stays short.
    if (decoded && uint64_t(fromMemory.Width()) * fromMemory.Height() * fromMemory.FrameCount() > (uint64_t(2) << 20))
        return 0;
    if (decoded) fuzz::CheckWritesBack(fromMemory);

    // The file path reads the same bytes and must come to the same answer.
    Picture fromFile;
    const std::string path = fuzz::Scratch().Write("picture", bytes);
    if (fromFile.Load(path, &error) != decoded) std::abort();
    if (decoded && (fromFile.Width() != fromMemory.Width() || fromFile.Height() != fromMemory.Height() ||
                    fromFile.FrameCount() != fromMemory.FrameCount()))
        std::abort();

    Picture dib;
    if (dib.DecodeDib(bytes, &error)) fuzz::CheckWritesBack(dib);
    return 0;
}
