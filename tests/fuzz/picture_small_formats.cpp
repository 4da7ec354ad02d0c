// TGA, PCX, ICO/CUR, PNM, WBMP and Sun raster pictures
// (see picture_codec_fuzz_body.h).
#include "tests/fuzz/picture_codec_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using orvix::PictureType;
    const std::span<const uint8_t> bytes(data, size);
    orvix::fuzz::FuzzPictureFormats({PictureType::Tga, PictureType::Pcx, PictureType::Ico, PictureType::Pnm,
                                    PictureType::Wbmp, PictureType::SunRaster},
                                   bytes);
    return 0;
}
