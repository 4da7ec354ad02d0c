// What each single-format picture target does with one input: bytes whose
// content is taken for one of the target's formats are decoded as
// Picture::Decode decodes them, and nothing else is tried, so that a run
// spends its time in those decoders (the picture target spreads its time
// over every format, the file path and DIBs). A picture that decodes is
// whole (bits for every row, every frame of the picture's size) and writes
// a BMP and a packed DIB that decode again to the same size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>

#include "platform/picture.h"

namespace orvix::fuzz {

// A decoded picture writes a BMP and a packed DIB that decode again to the
// same size.
inline void CheckWritesBack(const Picture& picture) {
    Picture again;
    if (!again.DecodeBmp(picture.EncodeBmp()) || again.Width() != picture.Width() ||
        again.Height() != picture.Height())
        std::abort();
    Picture dib;
    if (!dib.DecodeDib(picture.PackedDib()) || dib.Width() != picture.Width() || dib.Height() != picture.Height())
        std::abort();
}

inline void CheckWholePicture(const Picture& picture) {
    if (!picture.IsValid() || picture.BitsSize() < picture.Stride() * picture.Height()) std::abort();
    for (size_t i = 0; i < picture.FrameCount(); ++i) {
        const Picture& frame = picture.Frame(i);
        if (frame.Width() != picture.Width() || frame.Height() != picture.Height() ||
            frame.BitsSize() < frame.Stride() * frame.Height())
            std::abort();
    }
    // Pictures up to the limits (64 Mpixel, 512 MiB of frames) are decoded
    // once, not written back, so that one input stays short.
    if (uint64_t(picture.Width()) * picture.Height() * picture.FrameCount() > (uint64_t(2) << 20)) return;
    CheckWritesBack(picture);
}

inline void FuzzPictureFormats(std::initializer_list<PictureType> types, std::span<const uint8_t> bytes) {
    if (std::find(types.begin(), types.end(), Picture::DetectType(bytes)) == types.end()) return;
    Picture picture;
    std::string error;
    if (picture.Decode(bytes, &error)) CheckWholePicture(picture);
    else if (error.empty() || picture.IsValid()) std::abort();
}

} // namespace orvix::fuzz
