// What each single-format picture target does with one input: bytes whose
// content is taken for one of the target's formats are decoded as
// Picture::Decode decodes them, and nothing else is tried, so that a run
// spends its time in those decoders (the picture target spreads its time
// over every format, the file path and DIBs). A picture that decodes is
// whole (bits for every row, every frame of the picture's size) and writes
// a BMP and a packed DIB that decode again to the same size, and streams
// row by row to the same rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>

#include "platform/picture.h"
#include "platform/picture_codecs.h"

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

// The same bytes handed on row by row as they are decoded (as a compile
// reads them) give the decoded picture's rows, every frame in order; bytes
// that do not decode do not stream either (a GIF aside: a stream holds one
// frame, so only the limit of all frames together does not bind it; and a
// JPEG 2000 picture whose decode is weighed beyond the bound with the whole
// picture beside it: a stream never holds it).
inline void CheckStreamsAlike(std::span<const uint8_t> bytes, const Picture* picture) {
    uint64_t rows = 0, frames = 0;
    bool same = true;
    PictureRows sink;
    sink.begin = [&](uint32_t width, uint32_t height, uint64_t count, uint32_t) {
        frames = count;
        return !picture || (width == picture->Width() && height == picture->Height());
    };
    sink.row = [&](const uint8_t* row) {
        if (picture && rows < uint64_t(picture->Height()) * picture->FrameCount()) {
            const Picture& frame = picture->Frame(static_cast<size_t>(rows / picture->Height()));
            same = same && std::equal(row, row + size_t(picture->Width()) * 3,
                                      frame.RowFromTop(static_cast<uint32_t>(rows % picture->Height())));
        }
        ++rows;
        return true;
    };
    std::string error;
    const bool streamed = StreamPicture(bytes, sink, error);
    if (!picture) {
        const bool wholeTooCostly = Picture::DetectType(bytes) == PictureType::Jpeg2000 &&
                                    picture_codecs::Jpeg2000DecodeCost(bytes) > kMaxPictureFramesBytes;
        if (streamed && Picture::DetectType(bytes) != PictureType::Gif && !wholeTooCostly) std::abort();
        if (!streamed && error.empty()) std::abort();
        return;
    }
    if (!streamed || !same || frames != picture->FrameCount() || rows != uint64_t(picture->Height()) * frames)
        std::abort();
}

inline void FuzzPictureFormats(std::initializer_list<PictureType> types, std::span<const uint8_t> bytes) {
    if (std::find(types.begin(), types.end(), Picture::DetectType(bytes)) == types.end()) return;
    Picture picture;
    std::string error;
    const bool decoded = picture.Decode(bytes, &error);
    if (decoded) CheckWholePicture(picture);
    else if (error.empty() || picture.IsValid()) std::abort();
    if (!decoded || uint64_t(picture.Width()) * picture.Height() * picture.FrameCount() <= (uint64_t(2) << 20))
        CheckStreamsAlike(bytes, decoded ? &picture : nullptr);
}

} // namespace orvix::fuzz
