/*
 * Converts 24-bit colours into the pixel values of nine board formats and answers questions about
 * those formats from one table. The small inline functions hold the colour rule of each format;
 * PackColour calls them for a single value and PackRowBgr for a stored row. PackRow565 and
 * PackPictureBgr feed their input through PackRowBgr, while PackRowBgrToCanvas writes PackColour's
 * values without bit packing. No state is kept between calls, and callers own all the buffers.
 */
#include "orvix/render/image_format.h"

#include "orvix/model/mono_dot.h"

#include <cstring>

namespace orvix {

namespace {

// bitsPerPixel is the room a pixel takes when stored, not the bits its value uses: Gray fills 4 of
// its 8 bits and FullColor24Bit 18 of its 32. It has to agree with ImageFormatBytesPerRow.
struct FormatRow {
    uint16_t code;
    const char* english;
    const char* korean;
    int bitsPerPixel;
};

// In list order.
const FormatRow kFormats[IMAGE_FORMAT_COUNT] = {
    {IMAGE_FORMAT_MONO, "Mono", "단색", 1},
    {IMAGE_FORMAT_RGY, "RGY", "삼색", 2},
    {IMAGE_FORMAT_RGB8, "RGB8", "8색", 4},
    {IMAGE_FORMAT_FULL_COLOR, "FullColor", "풀칼라", 8},
    {IMAGE_FORMAT_HIGH_FULL_COLOR, "HighFullColor", "고품질풀칼라", 16},
    {IMAGE_FORMAT_FULL_COLOR24, "FullColor24Bit", "풀칼라24Bit", 32},
    {IMAGE_FORMAT_RG256, "RG256Color", "RG256칼라", 8},
    {IMAGE_FORMAT_GRAY, "Gray", "Gray", 8},
    {IMAGE_FORMAT_GRAY6, "Gray6", "Gray6", 8},
};

// Returns a pointer into the static table, or null for a code that is not listed; callers turn the
// null into their own fallback.
const FormatRow* Find(uint16_t code) {
    for (const auto& f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}

inline uint32_t Mono(uint8_t r, uint8_t g, uint8_t b) { return MonoDotLit(r, g, b) ? 1u : 0u; }
inline uint32_t Rgy(uint8_t r, uint8_t g) { return (r >> 7) | ((g >> 7) << 1); }
// Only the top bit of each channel counts, so 128 and above is on. Red 200, green 100, blue 255
// gives 1 + 0 + 4 = 5.
inline uint32_t Rgb8(uint8_t r, uint8_t g, uint8_t b) { return (r >> 7) | ((g >> 7) << 1) | ((b >> 7) << 2); }
inline uint32_t Full(uint8_t r, uint8_t g, uint8_t b) {
    // Red 200, green 100, blue 50 become 6, 3 and 0, which gives 192 + 12 + 0 = 204.
    return ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6);
}
inline uint32_t Rg256(uint8_t r, uint8_t g) { return ((r >> 4) << 4) | (g >> 4); }
// Only red is read, so the result is right for input whose channels are equal; it runs from 0 to
// 15.
inline uint32_t Gray(uint8_t r) { return r >> 4; }
inline uint32_t Gray6(uint8_t r, uint8_t g, uint8_t b) {
    // The weights add up to 10, so white gives 630 / 10 = 63 and the result stays within 6 bits.
    // The division rounds down: 200, 100, 50 gives 312 / 10 = 31.
    return (3u * (r >> 2) + 6u * (g >> 2) + (b >> 2)) / 10u;
}
inline uint32_t High(uint8_t r, uint8_t g, uint8_t b) {
    return ((uint32_t(r) >> 3) << 11) | ((uint32_t(g) >> 2) << 5) | (b >> 3);
}
inline uint32_t Full24(uint8_t r, uint8_t g, uint8_t b) {
    return ((uint32_t(r) >> 2) << 16) | ((uint32_t(g) >> 2) << 8) | (b >> 2);
}

// Packs pixels of up to 8 bits (bits = 1, 2 or 4) MSB first.
template <int Bits, typename F>
void PackSubByte(const uint8_t* bgr, uint32_t width, uint8_t* dst, F value) {
    // value must return no more than Bits bits, because a larger result would spill into the pixel
    // packed before it.
    constexpr int perByte = 8 / Bits;
    uint32_t x = 0;
    while (x + perByte <= width) {
        uint32_t byte = 0;
        for (int k = 0; k < perByte; ++k, bgr += 3)
            byte = (byte << Bits) | value(bgr[2], bgr[1], bgr[0]);
        *dst++ = static_cast<uint8_t>(byte);
        x += perByte;
    }
    // The last, partly filled byte is shifted up so its pixels start at the top bit and the unused
    // low bits are 0. With 2 bits and a width of 5, one pixel is left and moves up by 6, into bits
    // 7-6.
    if (x < width) {
        uint32_t byte = 0;
        int k = 0;
        for (; x < width; ++x, ++k, bgr += 3)
            byte = (byte << Bits) | value(bgr[2], bgr[1], bgr[0]);
        byte <<= Bits * (perByte - k);
        *dst = static_cast<uint8_t>(byte);
    }
}

// One byte per pixel; the source is blue first, so the channels are handed to value in reverse, as
// red, green, blue.
template <typename F>
void PackBytes(const uint8_t* bgr, uint32_t width, uint8_t* dst, F value) {
    for (uint32_t x = 0; x < width; ++x, bgr += 3) dst[x] = static_cast<uint8_t>(value(bgr[2], bgr[1], bgr[0]));
}

} // namespace

// Must keep the same order as kFormats, because the position functions below search and index that
// table, not this one.
const uint16_t kImageFormatsInListOrder[IMAGE_FORMAT_COUNT] = {
    IMAGE_FORMAT_MONO, IMAGE_FORMAT_RGY, IMAGE_FORMAT_RGB8,
    IMAGE_FORMAT_FULL_COLOR, IMAGE_FORMAT_HIGH_FULL_COLOR, IMAGE_FORMAT_FULL_COLOR24,
    IMAGE_FORMAT_RG256, IMAGE_FORMAT_GRAY, IMAGE_FORMAT_GRAY6};

bool IsKnownImageFormat(uint16_t code) { return Find(code) != nullptr; }

// Takes a format code, where GetImageFormatName takes a list position: 2 is "RGY" here and "RGB8"
// there. The strings are static, so the caller must not free them.
const char* ImageFormatName(uint16_t code, bool korean) {
    const FormatRow* f = Find(code);
    if (!f) return "";
    return korean ? f->korean : f->english;
}

const char* GetImageFormatName(int position, bool korean) {
    if (position < 0 || position >= IMAGE_FORMAT_COUNT) return "";
    return korean ? kFormats[position].korean : kFormats[position].english;
}

int ImageFormatListPosition(uint16_t code) {
    for (int i = 0; i < IMAGE_FORMAT_COUNT; ++i)
        if (kFormats[i].code == code) return i;
    // This fallback is a position, while the one in ImageFormatFromListPosition is a code. An
    // unknown code sent through both functions therefore comes back as RGB8, not RGY.
    return 2;
}

uint16_t ImageFormatFromListPosition(int position) {
    if (position < 0 || position >= IMAGE_FORMAT_COUNT) return IMAGE_FORMAT_RGY;
    return kFormats[position].code;
}

int ImageFormatBitsPerPixel(uint16_t code) {
    const FormatRow* f = Find(code);
    return f ? f->bitsPerPixel : 0;
}

size_t ImageFormatBytesPerRow(uint16_t code, uint32_t width) {
    // Widened first so that, where size_t has 64 bits, neither the rounding up nor the factor of 4
    // can wrap. A Mono row of 9 pixels needs (9 + 7) / 8 = 2 bytes.
    const size_t w = width;
    switch (code) {
    case IMAGE_FORMAT_MONO: return (w + 7) / 8;
    case IMAGE_FORMAT_RGY: return (w + 3) / 4;
    case IMAGE_FORMAT_RGB8: return (w + 1) / 2;
    case IMAGE_FORMAT_FULL_COLOR:
    case IMAGE_FORMAT_RG256:
    case IMAGE_FORMAT_GRAY:
    case IMAGE_FORMAT_GRAY6: return w;
    case IMAGE_FORMAT_HIGH_FULL_COLOR: return 2 * w;
    case IMAGE_FORMAT_FULL_COLOR24: return 4 * w;
    default: return 0;
    }
}

int CanvasBytesPerPixel(uint16_t code) {
    // Codes 1, 2 and 4 divide to 0 and are raised to 1; 8 to 11 give 1, 16 gives 2 and 32 gives 4.
    // Unknown codes get a size too, so callers check the code themselves.
    int b = code / 8;
    return b < 1 ? 1 : b;
}

uint32_t PackColour(uint16_t code, uint8_t r, uint8_t g, uint8_t b) {
    switch (code) {
    case IMAGE_FORMAT_MONO: return Mono(r, g, b);
    case IMAGE_FORMAT_RGY: return Rgy(r, g);
    case IMAGE_FORMAT_RGB8: return Rgb8(r, g, b);
    case IMAGE_FORMAT_FULL_COLOR: return Full(r, g, b);
    case IMAGE_FORMAT_RG256: return Rg256(r, g);
    case IMAGE_FORMAT_GRAY: return Gray(r);
    case IMAGE_FORMAT_GRAY6: return Gray6(r, g, b);
    case IMAGE_FORMAT_HIGH_FULL_COLOR: return High(r, g, b);
    case IMAGE_FORMAT_FULL_COLOR24: return Full24(r, g, b);
    default: return 0;
    }
}

// Each case must write exactly the bytes ImageFormatBytesPerRow reports, since PackPictureBgr
// spaces its rows by that figure.
bool PackRowBgr(uint16_t code, const uint8_t* bgr, uint32_t width, uint8_t* dst) {
    switch (code) {
    case IMAGE_FORMAT_MONO:
        PackSubByte<1>(bgr, width, dst, [](uint8_t r, uint8_t g, uint8_t b) { return Mono(r, g, b); });
        return true;
    case IMAGE_FORMAT_RGY:
        PackSubByte<2>(bgr, width, dst, [](uint8_t r, uint8_t g, uint8_t) { return Rgy(r, g); });
        return true;
    case IMAGE_FORMAT_RGB8:
        PackSubByte<4>(bgr, width, dst, [](uint8_t r, uint8_t g, uint8_t b) { return Rgb8(r, g, b); });
        return true;
    case IMAGE_FORMAT_FULL_COLOR:
        PackBytes(bgr, width, dst, [](uint8_t r, uint8_t g, uint8_t b) { return Full(r, g, b); });
        return true;
    case IMAGE_FORMAT_RG256:
        PackBytes(bgr, width, dst, [](uint8_t r, uint8_t g, uint8_t) { return Rg256(r, g); });
        return true;
    case IMAGE_FORMAT_GRAY:
        PackBytes(bgr, width, dst, [](uint8_t r, uint8_t, uint8_t) { return Gray(r); });
        return true;
    case IMAGE_FORMAT_GRAY6:
        PackBytes(bgr, width, dst, [](uint8_t r, uint8_t g, uint8_t b) { return Gray6(r, g, b); });
        return true;
    case IMAGE_FORMAT_HIGH_FULL_COLOR:
        // Low byte first, written byte by byte so the result does not depend on the machine's byte
        // order or on dst being aligned.
        for (uint32_t x = 0; x < width; ++x, bgr += 3, dst += 2) {
            uint32_t v = High(bgr[2], bgr[1], bgr[0]);
            dst[0] = static_cast<uint8_t>(v);
            dst[1] = static_cast<uint8_t>(v >> 8);
        }
        return true;
    case IMAGE_FORMAT_FULL_COLOR24:
        for (uint32_t x = 0; x < width; ++x, bgr += 3, dst += 4) {
            // The same bytes as Full24's value in little-endian order: blue lowest, then green,
            // red and a zero byte.
            dst[0] = static_cast<uint8_t>(bgr[0] >> 2);
            dst[1] = static_cast<uint8_t>(bgr[1] >> 2);
            dst[2] = static_cast<uint8_t>(bgr[2] >> 2);
            dst[3] = 0;
        }
        return true;
    default: return false;
    }
}

bool PackRow565(uint16_t code, const uint8_t* rgb565, uint32_t width, uint8_t* scratch, uint8_t* dst) {
    // Checked before the loop so that an unknown code leaves scratch untouched as well as dst.
    if (!IsKnownImageFormat(code)) return false;
    uint8_t* bgr = scratch;
    for (uint32_t x = 0; x < width; ++x, rgb565 += 2, bgr += 3) {
        const uint32_t v = rgb565[0] | (uint32_t(rgb565[1]) << 8);
        // The low bits freed by widening stay 0. The pixel 0xFFFF becomes 248, 252, 248, which
        // High packs back to 0xFFFF.
        bgr[2] = static_cast<uint8_t>(((v >> 11) & 0x1F) << 3);
        bgr[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) << 2);
        bgr[0] = static_cast<uint8_t>((v & 0x1F) << 3);
    }
    return PackRowBgr(code, scratch, width, dst);
}

bool PackPictureBgr(uint16_t code, const uint8_t* bgr, uint32_t width, uint32_t height,
                    size_t srcStride, bool bottomUp, uint8_t* dst, size_t dstSize) {
    const size_t rowBytes = ImageFormatBytesPerRow(code, width);
    // A row size of 0 means an unknown code unless the width itself is 0; an empty picture passes
    // and writes nothing.
    if (rowBytes == 0 && width != 0) return false;
    // Dividing avoids a product that could overflow. For 3 rows of 4 bytes, 12 gives 4 and passes,
    // while 11 gives 3 and is refused.
    if (height != 0 && (dstSize / height < rowBytes)) return false;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = bgr + srcStride * (bottomUp ? (height - 1 - y) : y);
        PackRowBgr(code, src, width, dst + rowBytes * y);
    }
    return true;
}

bool PackRowBgrToCanvas(uint16_t code, const uint8_t* bgr, uint32_t width, uint8_t* dst) {
    if (!IsKnownImageFormat(code)) return false;
    const int bpp = CanvasBytesPerPixel(code);
    for (uint32_t x = 0; x < width; ++x, bgr += 3) {
        uint32_t v = PackColour(code, bgr[2], bgr[1], bgr[0]);
        if (code == IMAGE_FORMAT_RGB8) v &= 7; // bit 3 is always 0 anyway
        // Lowest byte first, as many bytes as the canvas pixel has: the 16-bit value 0xCB26 is
        // written as 26, CB.
        for (int k = 0; k < bpp; ++k) *dst++ = static_cast<uint8_t>(v >> (8 * k));
    }
    return true;
}

} // namespace orvix
