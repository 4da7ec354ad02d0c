// JPEG 2000 pictures (codestreams and JP2 files) alone
// (see picture_codec_fuzz_body.h).
#include "tests/fuzz/picture_codec_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using orvix::PictureType;
    const std::span<const uint8_t> bytes(data, size);
    orvix::fuzz::FuzzPictureFormats({PictureType::Jpeg2000}, bytes);
    return 0;
}
