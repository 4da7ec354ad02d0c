// Decoders behind Picture::Decode. Each takes the whole file in memory,
// fills `out` and returns true, or returns false with a short reason in
// `error`. None keeps state between calls.
#pragma once

#include "platform/picture.h"
#include "platform/reasons.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orvix::picture_codecs {

// Ends a decode for `reason` (of the format `format`): false, `error` set.
inline bool Refused(std::string& error, Reason reason, const char* format = "") {
    error = ReasonText(reason, {format});
    return false;
}

// The reason a decode ends with, what the library said after it (its words
// are English: shown only where the interface is).
inline std::string LibraryRefusal(Reason reason, const char* format, const char* words) {
    return ReasonText(reason, {format}) + EnglishDetail(words ? words : "");
}

// Why a picture of `width` x `height` is refused: no pixels, or the limit
// it passes, said with its size.
inline std::string PictureSizeRefusal(const char* format, uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) return ReasonText(Reason::PictureSizeRefused, {format});
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        return ReasonText(Reason::PictureSideOverLimit, {format, width, height, kMaxPictureSide});
    return ReasonText(Reason::PicturePixelsOverLimit, {format, width, height, kMaxPicturePixels});
}

// Transparency, one rule for every format: a board has no transparent
// light, and what is transparent is left dark, so a pixel shows its colour
// laid over black (half transparent, at half its level). `alpha` runs from
// 0 (transparent) to 255 (opaque); the level is rounded to the nearest.
inline uint8_t OverBlack(uint32_t level, uint32_t alpha) {
    const uint32_t t = level * alpha + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}
inline uint32_t OverBlackRgb(uint32_t rgb, uint32_t alpha) {
    return (uint32_t(OverBlack((rgb >> 16) & 0xFF, alpha)) << 16) |
           (uint32_t(OverBlack((rgb >> 8) & 0xFF, alpha)) << 8) | OverBlack(rgb & 0xFF, alpha);
}
// A row of `width` pixels of three bytes each over black, their alphas
// `step` bytes apart.
inline void RowOverBlack(uint8_t* pixels, const uint8_t* alpha, size_t step, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, pixels += 3, alpha += step)
        for (int k = 0; k < 3; ++k) pixels[k] = OverBlack(pixels[k], *alpha);
}

bool DecodeBmpFile(std::span<const uint8_t> data, Picture& out, std::string& error);
// A DIB (info header + palette + bits). `bitsOffset` is where the bits start
// counted from the start of `dib` (0: right after the palette). `icon` reads
// the doubled height of an icon image and ignores its AND mask.
bool DecodeDibData(std::span<const uint8_t> dib, size_t bitsOffset, bool icon, Picture& out,
                   std::string& error);
bool DecodeGif(std::span<const uint8_t> data, Picture& out, std::string& error);
bool DecodeJpeg(std::span<const uint8_t> data, Picture& out, std::string& error);
// A JPEG's rows as they are decoded: `begin` gets the size once, `row` gives
// where row y (top first, BGR) goes, `done` (may be empty) takes it once
// written. A false from either ends the read with `error` empty.
struct JpegRowTarget {
    std::function<bool(uint32_t width, uint32_t height)> begin;
    std::function<uint8_t*(uint32_t y)> row;
    std::function<bool(uint32_t y)> done;
};
bool ReadJpegRows(std::span<const uint8_t> data, const JpegRowTarget& target, std::string& error);
// A GIF's frames one at a time, composed on one screen: `begin` once the
// first is drawn (the screen's size, the frames the file holds, the first
// frame's delay), then `frame` with the screen after each frame is drawn.
// A false from either ends the read with `error` empty.
struct GifFrameTarget {
    std::function<bool(uint32_t width, uint32_t height, uint64_t frames, uint32_t firstDelayMs)> begin;
    std::function<bool(const Picture& screen)> frame;
};
bool ReadGifFrames(std::span<const uint8_t> data, const GifFrameTarget& target, std::string& error);
bool DecodePng(std::span<const uint8_t> data, Picture& out, std::string& error);
// A PNG's rows as they are decoded (an interlaced one's as its last pass
// is read): `begin` gets the size and, for a picture that keeps its
// indices, its depth (1, 4 or 8) and palette (else 24 and none); `row`
// gives where row y (top first) goes, a byte an index or BGR; `done` (may
// be empty) takes it once written. A false from either ends the read with
// `error` empty.
struct PngRowTarget {
    std::function<bool(uint32_t width, uint32_t height, int depth, const std::vector<uint32_t>& palette)> begin;
    std::function<uint8_t*(uint32_t y)> row;
    std::function<bool(uint32_t y)> done;
};
bool ReadPngRows(std::span<const uint8_t> data, const PngRowTarget& target, std::string& error);
bool DecodeTiff(std::span<const uint8_t> data, Picture& out, std::string& error);
bool DecodeJpeg2000(std::span<const uint8_t> data, Picture& out, std::string& error);
// A JPEG 2000 picture's rows as they are decoded, in the same shape as a
// JPEG's: a tiled picture a band of tile rows at a time, so that neither
// the library nor the caller holds it whole.
using Jpeg2000RowTarget = JpegRowTarget;
bool ReadJpeg2000Rows(std::span<const uint8_t> data, const Jpeg2000RowTarget& target, std::string& error);
// The same for the file open at `fd`, whose bytes `data` were read whole
// from it: they are walked and weighed, then let go (`data` emptied), and
// the library reads the file through `fd` (at offsets, no further than
// those bytes). After the last band the file is read once more and must
// hold those bytes still, else the read fails ("the file changed while it
// was being packed") and the rows handed on are to be dropped.
bool ReadJpeg2000FileRows(int fd, std::vector<uint8_t>& data, const Jpeg2000RowTarget& target, std::string& error);
// The bytes a JPEG 2000 picture's decode is reckoned to take at its peak,
// as the decoder weighs it before it decodes, into a Picture or, without
// `holdsPicture`, row by row (StreamPicture); 0 where it is refused first.
uint64_t Jpeg2000DecodeCost(std::span<const uint8_t> data, bool holdsPicture = true);
bool DecodeTga(std::span<const uint8_t> data, Picture& out, std::string& error);
bool DecodePcx(std::span<const uint8_t> data, Picture& out, std::string& error);
bool DecodeIco(std::span<const uint8_t> data, Picture& out, std::string& error);
bool DecodePnm(std::span<const uint8_t> data, Picture& out, std::string& error);
bool DecodeWbmp(std::span<const uint8_t> data, Picture& out, std::string& error);
bool DecodeSunRaster(std::span<const uint8_t> data, Picture& out, std::string& error);


// Plausibility checks of the formats without a magic number.
bool LooksLikeWbmp(std::span<const uint8_t> data);
bool LooksLikeTga(std::span<const uint8_t> data);

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace orvix::picture_codecs
