/*
 * Reads, writes and builds board pictures, and converts their pixels into the display format
 * inside a PixelBuffer. ConvertBoardImage creates the target, copies the bytes when both formats
 * match and are not packed below a byte, and otherwise picks a loop by the size of a source pixel.
 * The loops look their results up in tables made beforehand, mostly by ConvertPixelValue, so the
 * colour rules are not worked out per pixel. The one piece of shared state is the atomic display
 * format, which only the two-argument ConvertBoardImage reads here.
 */
#include "orvix/render/board_image.h"

#include "orvix/render/image_format.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace orvix {

std::atomic<uint16_t> g_displayImageFormat{IMAGE_FORMAT_RGY};

// The size is tested before any field is read, so a short input leaves h as it was.
bool ReadBoardImageHeader(ByteReader& in, BoardImageHeader& h) {
    if (!in.has(kBoardImageHeaderSize)) {
        in.fail();
        return false;
    }
    h = ReadFields<BoardImageHeader>(in);
    return in.ok();
}

void WriteBoardImageHeader(ByteWriter& out, const BoardImageHeader& h) { WriteFields(out, h); }

uint32_t BoardImageFrameCount(uint16_t timing) {
    // 0x3005 is above 4095 and gives 5 frames. 0x0105 is not, so only its low byte counts and it
    // gives 5 as well. 0x1000 leaves 0, which the next line turns into 1.
    uint32_t n = timing > 4095 ? (timing & 0x0FFFu) : (timing & 0x00FFu);
    return n == 0 ? 1 : n;
}

bool ParseBoardImage(std::span<const uint8_t> bytes, BoardImage& image) {
    ByteReader in(bytes);
    if (!ReadBoardImageHeader(in, image.header)) return false;
    // The header keeps the size it states even when fewer bytes follow, so header.dataSize can
    // exceed pixels.size() afterwards. Bytes past the stated size are ignored.
    size_t n = std::min<size_t>(image.header.dataSize, in.remaining());
    auto v = in.view(n);
    image.pixels.assign(v.begin(), v.end());
    return true;
}

// The header is written as it stands: dataSize is not recomputed from the pixels, so code that
// resizes the pixels has to update it as well.
std::vector<uint8_t> SerializeBoardImage(const BoardImage& image) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    WriteBoardImageHeader(w, image.header);
    w.bytes(image.pixels);
    return out;
}

bool MakeBoardImage(uint16_t format, const uint8_t* bgr, uint16_t width, uint16_t height,
                    size_t stride, bool bottomUp, BoardImage& image) {
    // An unknown format returns before anything is written, so image keeps its former content.
    if (!IsKnownImageFormat(format)) return false;
    const size_t rowBytes = ImageFormatBytesPerRow(format, width);
    image.header = BoardImageHeader{};
    image.header.kind = 1;
    image.header.format = format;
    image.header.timing = 1;
    image.header.width = width;
    image.header.height = height;
    // The field holds 16 bits, so a row of 80000 bytes is recorded as 65535. The data size and the
    // pixel buffer use the full row length, and ConvertBoardImage works from the width and not
    // from this field.
    image.header.bytesPerRow = static_cast<uint16_t>(std::min<size_t>(rowBytes, 0xFFFF));
    image.header.dataSize = static_cast<uint32_t>(rowBytes * height);
    image.pixels.assign(rowBytes * height, 0);
    return PackPictureBgr(format, bgr, width, height, stride, bottomUp, image.pixels.data(),
                          image.pixels.size());
}

// ---------------------------------------------------------------------------
// Pixel conversion.

namespace {

// Gray levels run from 0 to 15 and Gray6 levels from 0 to 63, so the two need separate rules on
// the way to a display format.
enum class Kind { Colour, Gray, Gray6, None };

// A source pixel taken apart: colour channels with their bit widths (0 when
// the format lacks the channel), or a gray level.
struct Channels {
    Kind kind = Kind::None;
    uint32_t r = 0, g = 0, b = 0;
    int rw = 0, gw = 0, bw = 0;
    uint32_t level = 0;
};

// Splits a stored value by the bit layout of its format and masks off all other bits. An RG256
// value of 0xA5 gives red 10 and green 5, with the blue width left at 0 to say that the channel is
// absent.
Channels Decode(uint16_t fmt, uint32_t v) {
    Channels c;
    c.kind = Kind::Colour;
    switch (fmt) {
    case IMAGE_FORMAT_MONO:
        // A lit Mono dot counts as every channel on, like white in RGB8.
        c.r = c.g = c.b = v & 1;
        c.rw = c.gw = c.bw = 1;
        break;
    case IMAGE_FORMAT_RGY:
        c.r = v & 1; c.g = (v >> 1) & 1;
        c.rw = c.gw = 1;
        break;
    case IMAGE_FORMAT_RGB8:
        c.r = v & 1; c.g = (v >> 1) & 1; c.b = (v >> 2) & 1;
        c.rw = c.gw = c.bw = 1;
        break;
    case IMAGE_FORMAT_FULL_COLOR:
        c.r = (v >> 5) & 7; c.g = (v >> 2) & 7; c.b = v & 3;
        c.rw = 3; c.gw = 3; c.bw = 2;
        break;
    case IMAGE_FORMAT_RG256:
        c.r = (v >> 4) & 15; c.g = v & 15;
        c.rw = c.gw = 4;
        break;
    case IMAGE_FORMAT_HIGH_FULL_COLOR:
        c.r = (v >> 11) & 31; c.g = (v >> 5) & 63; c.b = v & 31;
        c.rw = 5; c.gw = 6; c.bw = 5;
        break;
    case IMAGE_FORMAT_FULL_COLOR24:
        // Each channel sits in the low 6 bits of its own byte; the two bits above are dropped.
        c.r = (v >> 16) & 63; c.g = (v >> 8) & 63; c.b = v & 63;
        c.rw = c.gw = c.bw = 6;
        break;
    case IMAGE_FORMAT_GRAY:
        c.kind = Kind::Gray;
        c.level = v & 15;
        break;
    case IMAGE_FORMAT_GRAY6:
        c.kind = Kind::Gray6;
        c.level = v & 63;
        break;
    default:
        c.kind = Kind::None;
        break;
    }
    return c;
}

// A channel of width `from` aligned at its top bit into width `to`.
inline uint32_t Align(uint32_t v, int from, int to) {
    // Widening fills the new low bits with 0, so a 3-bit 7 becomes 56 in 6 bits and not 63.
    // Narrowing keeps the top bits: a 6-bit 40 becomes 5 in 3 bits. A width of 0 on either side
    // means a missing channel and gives 0.
    if (from == 0 || to == 0) return 0;
    return from >= to ? (v >> (from - to)) : (v << (to - from));
}

// Packs channels in the layouts that Decode takes apart, so the two must change together. Each
// channel must already have the target's width, since the masks cut off higher bits instead of
// scaling. Channels the format lacks are ignored.
uint32_t EncodeColour(uint16_t fmt, uint32_t r, uint32_t g, uint32_t b) {
    switch (fmt) {
    case IMAGE_FORMAT_RGY: return (r & 1) | ((g & 1) << 1);
    case IMAGE_FORMAT_RGB8: return (r & 1) | ((g & 1) << 1) | ((b & 1) << 2);
    case IMAGE_FORMAT_FULL_COLOR: return ((r & 7) << 5) | ((g & 7) << 2) | (b & 3);
    case IMAGE_FORMAT_RG256: return ((r & 15) << 4) | (g & 15);
    case IMAGE_FORMAT_HIGH_FULL_COLOR: return ((r & 31) << 11) | ((g & 63) << 5) | (b & 31);
    case IMAGE_FORMAT_FULL_COLOR24: return ((r & 63) << 16) | ((g & 63) << 8) | (b & 63);
    default: return 0;
    }
}

// Channel widths of the colour display formats.
void Widths(uint16_t fmt, int& rw, int& gw, int& bw) {
    // Channels not set below keep width 0, which makes Align return 0 for them. The widths must
    // match those in Decode and the masks in EncodeColour.
    rw = gw = bw = 0;
    switch (fmt) {
    case IMAGE_FORMAT_RGY: rw = gw = 1; break;
    case IMAGE_FORMAT_RGB8: rw = gw = bw = 1; break;
    case IMAGE_FORMAT_FULL_COLOR: rw = 3; gw = 3; bw = 2; break;
    case IMAGE_FORMAT_RG256: rw = gw = 4; break;
    case IMAGE_FORMAT_HIGH_FULL_COLOR: rw = 5; gw = 6; bw = 5; break;
    case IMAGE_FORMAT_FULL_COLOR24: rw = gw = bw = 6; break;
    default: break;
    }
}

// The divisors bring each weighted sum to the 0 to 15 scale. White in the 16-bit format sums to 6
// * 31 + 3 * 31 + 31 = 310, and 310 / 20 is 15. The 3-3-2 format tops out lower: 69 / 10 is 6,
// doubled to 12.
uint32_t ColourToGray(uint16_t src, const Channels& c) {
    switch (src) {
    case IMAGE_FORMAT_MONO:
    case IMAGE_FORMAT_RGY:
    case IMAGE_FORMAT_RGB8: return c.r ? 15 : 0;
    case IMAGE_FORMAT_FULL_COLOR: return ((6 * c.g + 3 * c.r + 2 * c.b) / 10) * 2;
    case IMAGE_FORMAT_RG256: return (c.r + 2 * c.g) / 3;
    // Green has 6 bits here and the others 5, so it loses its lowest bit before it is weighted.
    case IMAGE_FORMAT_HIGH_FULL_COLOR: return (6 * (c.g >> 1) + 3 * c.r + c.b) / 20;
    case IMAGE_FORMAT_FULL_COLOR24: return (3 * c.r + 6 * c.g + c.b) / 40;
    default: return 0;
    }
}

// The same weights on a scale of 0 to 63. Only the 6-bit channels reach the top, 630 / 10 = 63;
// 16-bit white ends at 31 * 2 = 62, RG256 at 60 and 3-3-2 at 48.
uint32_t ColourToGray6(uint16_t src, const Channels& c) {
    switch (src) {
    case IMAGE_FORMAT_MONO:
    case IMAGE_FORMAT_RGY:
    case IMAGE_FORMAT_RGB8: return c.r ? 63 : 0;
    case IMAGE_FORMAT_FULL_COLOR: return ((6 * c.g + 3 * c.r + 2 * c.b) / 10) * 8;
    case IMAGE_FORMAT_RG256: return ((c.r + 2 * c.g) / 3) * 4;
    case IMAGE_FORMAT_HIGH_FULL_COLOR: return ((6 * (c.g >> 1) + 3 * c.r + c.b) / 10) * 2;
    case IMAGE_FORMAT_FULL_COLOR24: return (3 * c.r + 6 * c.g + c.b) / 10;
    default: return 0;
    }
}

uint32_t GrayToColour(uint16_t dst, uint32_t v) {
    switch (dst) {
    // Levels 0 to 3 stay dark and 4 to 15 light every channel the format has. This threshold is
    // lower than the one for a Mono display, which is 8.
    case IMAGE_FORMAT_RGY: return v >= 4 ? 3 : 0;
    case IMAGE_FORMAT_RGB8: return v >= 4 ? 7 : 0;
    case IMAGE_FORMAT_FULL_COLOR: return EncodeColour(dst, v >> 1, v >> 1, v >> 2);
    case IMAGE_FORMAT_RG256: return EncodeColour(dst, v, v, 0);
    // Level 15 gives 30, 60, 30: a multiplied level keeps its low bits at 0 and stays just under
    // full scale.
    case IMAGE_FORMAT_HIGH_FULL_COLOR: return EncodeColour(dst, 2 * v, 4 * v, 2 * v);
    case IMAGE_FORMAT_FULL_COLOR24: return EncodeColour(dst, 4 * v, 4 * v, 4 * v);
    default: return 0;
    }
}

uint32_t Gray6ToColour(uint16_t dst, uint32_t v) {
    switch (dst) {
    // Any level but 0 lights the dot, unlike the 4-bit gray rule with its threshold of 4.
    case IMAGE_FORMAT_RGY: return v != 0 ? 3 : 0;
    case IMAGE_FORMAT_RGB8: return v != 0 ? 7 : 0;
    case IMAGE_FORMAT_FULL_COLOR: return EncodeColour(dst, v >> 3, v >> 3, v >> 4);
    case IMAGE_FORMAT_RG256: return EncodeColour(dst, v >> 2, v >> 2, 0);
    case IMAGE_FORMAT_HIGH_FULL_COLOR: return EncodeColour(dst, v >> 1, v, v >> 1);
    case IMAGE_FORMAT_FULL_COLOR24: return EncodeColour(dst, v, v, v);
    default: return 0;
    }
}

} // namespace

// The order of the cases matters. Mono and gray displays are settled in the switch, then gray
// sources, so the last lines see only colour to colour. There RGB8 value 5 (red and blue) becomes
// 16, 0, 16 in the 16-bit format, which is 32784.
uint32_t ConvertPixelValue(uint16_t src, uint16_t dst, uint32_t value) {
    if (!IsKnownImageFormat(src) || !IsKnownImageFormat(dst)) return 0;
    const Channels c = Decode(src, value);
    switch (dst) {
    case IMAGE_FORMAT_MONO:
        // Lit when any channel's top bit is set (a gray level's top bit).
        if (c.kind == Kind::Gray) return c.level >= 8;
        if (c.kind == Kind::Gray6) return c.level >= 32;
        // The width is tested first because a missing channel would otherwise be shifted by -1,
        // which is undefined.
        return ((c.rw && (c.r >> (c.rw - 1))) || (c.gw && (c.g >> (c.gw - 1))) ||
                (c.bw && (c.b >> (c.bw - 1)))) ? 1 : 0;
    case IMAGE_FORMAT_GRAY:
        if (c.kind == Kind::Gray) return c.level;
        if (c.kind == Kind::Gray6) return c.level >> 2;
        return ColourToGray(src, c);
    case IMAGE_FORMAT_GRAY6:
        if (c.kind == Kind::Gray) return 4 * c.level;
        if (c.kind == Kind::Gray6) return c.level;
        return ColourToGray6(src, c);
    default:
        break;
    }
    if (c.kind == Kind::Gray) return GrayToColour(dst, c.level);
    if (c.kind == Kind::Gray6) return Gray6ToColour(dst, c.level);
    int rw, gw, bw;
    Widths(dst, rw, gw, bw);
    return EncodeColour(dst, Align(c.r, c.rw, rw), Align(c.g, c.gw, gw), Align(c.b, c.bw, bw));
}

namespace {

// Writes the low B bytes of v, lowest byte first whatever the host's byte order, and needs no
// alignment of p. B is 1, 2 or 4.
template <int B>
inline void Store(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    if constexpr (B >= 2) p[1] = static_cast<uint8_t>(v >> 8);
    if constexpr (B == 4) {
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

// Runs f with the canvas bytes per pixel as a compile-time constant.
template <typename F>
void WithBytesPerPixel(int dbpp, F&& f) {
    // The size is chosen once, outside the pixel loops. Any size other than 1 or 2 is handled as
    // 4.
    if (dbpp == 1) f(std::integral_constant<int, 1>{});
    else if (dbpp == 2) f(std::integral_constant<int, 2>{});
    else f(std::integral_constant<int, 4>{});
}

// Sub-byte sources (Mono, RGY, RGB8): rows of bytesPerRow bytes, pixels MSB
// first, `bits` per pixel.
template <int B, int Bits>
void ConvertPackedRows(uint16_t src, const uint8_t* data, size_t avail, uint32_t width, size_t rows,
                       const uint32_t* lut, uint8_t* out) {
    constexpr uint32_t perByte = 8u / Bits;
    constexpr uint32_t mask = (1u << Bits) - 1;
    // Source rows each start on a whole byte, so their length comes from the format and width,
    // while the output rows follow each other with no gap.
    const size_t rb = ImageFormatBytesPerRow(src, width);
    for (size_t row = 0; row < rows; ++row) {
        const size_t start = row * rb;
        // Data that ends early leaves the remaining rows at the 0 they were created with.
        if (start >= avail) break;
        const size_t have = std::min(rb, avail - start);
        // A cut-off row yields only the pixels its bytes hold: one Mono byte of a 10-pixel row
        // gives 8.
        const uint32_t pixels = static_cast<uint32_t>(std::min<size_t>(width, have * perByte));
        const uint8_t* in = data + start;
        uint8_t* o = out + row * size_t(width) * B;
        uint32_t x = 0;
        // Whole bytes go first and the loop after this one takes the rest. For 10 Mono pixels,
        // this loop does 0 to 7, then pixels 8 and 9 come from bits 7 and 6 of the second byte.
        for (; x + perByte <= pixels; x += perByte) {
            const uint32_t byte = in[x / perByte];
            for (uint32_t k = 0; k < perByte; ++k)
                Store<B>(o + size_t(x + k) * B, lut[(byte >> (8 - Bits * (k + 1))) & mask]);
        }
        // Here x stands on a byte boundary, so k starts again at 0 with the top bits.
        for (uint32_t k = 0; x < pixels; ++x, ++k)
            Store<B>(o + size_t(x) * B, lut[(in[x / perByte] >> (8 - Bits * (k + 1))) & mask]);
    }
}

} // namespace

namespace {

// The 16- and 32-bit sources go through per-channel tables: into a colour
// format or Mono each channel contributes its own bits (OR-ed together);
// into Gray or Gray6 the weighted channel sum picks the level.
struct ChannelTables {
    bool gray = false;
    // Sixty-four entries cover the widest channel, 6 bits.
    uint32_t r[64] = {}, g[64] = {}, b[64] = {};
    // The largest weighted sum is 10 * 63 = 630, so each sum has an entry.
    uint32_t level[640] = {};
};

ChannelTables MakeChannelTables(uint16_t src, uint16_t dst) {
    ChannelTables t;
    const bool wide = src == IMAGE_FORMAT_FULL_COLOR24;
    const int rs = wide ? 16 : 11, gs = wide ? 8 : 5, bs = 0;
    if (dst == IMAGE_FORMAT_GRAY || dst == IMAGE_FORMAT_GRAY6) {
        // Gray needs the sum before the division: dividing per channel would round three times,
        // and OR-ing levels would not add them.
        t.gray = true;
        // Weighted sums of the gray rules: 3 r + 6 g + b, with the 16-bit
        // source's green taken at 5 bits.
        for (uint32_t v = 0; v < 64; ++v) {
            t.r[v] = 3 * v;
            t.g[v] = wide ? 6 * v : 6 * (v >> 1);
            t.b[v] = v;
        }
        for (uint32_t sum = 0; sum < 640; ++sum) {
            // These divisions repeat those in ColourToGray and ColourToGray6 and must stay equal
            // to them, or ConvertPixelValue and the picture loops would disagree.
            if (wide) t.level[sum] = dst == IMAGE_FORMAT_GRAY ? sum / 40 : sum / 10;
            else t.level[sum] = dst == IMAGE_FORMAT_GRAY ? sum / 20 : (sum / 10) * 2;
        }
        return t;
    }
    // Each entry converts one channel with the other two at 0. For a 16-bit source the red and
    // blue entries from 32 up are filled but not used, because ConvertChannels takes only 5 bits
    // for those channels.
    for (uint32_t v = 0; v < 64; ++v) {
        t.r[v] = ConvertPixelValue(src, dst, v << rs);
        t.g[v] = ConvertPixelValue(src, dst, v << gs);
        t.b[v] = ConvertPixelValue(src, dst, v << bs);
    }
    return t;
}

template <int B, bool Wide>
void ConvertChannels(const ChannelTables& t, const uint8_t* in, size_t n, uint8_t* out) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t r, g, b;
        if constexpr (Wide) {
            const uint8_t* p = in + 4 * i;
            // The bytes lie blue, green, red, and the fourth is not read. The masks also keep the
            // indexes inside the 64 entries.
            r = p[2] & 63; g = p[1] & 63; b = p[0] & 63;
        } else {
            // Built from single bytes, low one first, so the data needs no 16-bit alignment.
            const uint32_t v = in[2 * i] | (uint32_t(in[2 * i + 1]) << 8);
            r = v >> 11; g = (v >> 5) & 63; b = v & 31;
        }
        // Pure green 0x07E0 on a Gray display adds 0 + 6 * 31 + 0 = 186, and level[186] is 9.
        const uint32_t value = t.gray ? t.level[t.r[r] + t.g[g] + t.b[b]] : (t.r[r] | t.g[g] | t.b[b]);
        Store<B>(out + i * B, value);
    }
}

} // namespace

bool ConvertBoardImage(PixelBuffer& source, const BoardImageHeader& header,
                       std::span<const uint8_t> data, uint16_t display) {
    // A picture without pixels converts to the empty picture at once (a
    // width of 0 would otherwise walk height x frames empty rows).
    if (header.width == 0 || header.height == 0) return InitSourceImage(source, 0, 0, 1, display);
    const uint32_t frames = BoardImageFrameCount(header.timing);
    if (!InitSourceImage(source, header.width, header.height, static_cast<int32_t>(frames), display))
        return false;
    // A display format without a conversion leaves the (zeroed) source as is,
    // and so does a picture format without unpacking.
    if (!IsKnownImageFormat(display) || !IsKnownImageFormat(header.format)) return true;

    const uint16_t src = header.format;
    // The smaller of the stated and the given size bounds the reads in the loops below.
    const size_t avail = std::min<size_t>(header.dataSize, data.size());
    const uint32_t width = header.width;
    // Frames follow each other without a gap, so they are treated as one tall picture of height x
    // frames rows.
    const size_t rows = size_t(header.height) * frames;
    const size_t totalPixels = size_t(width) * rows;
    const int dbpp = CanvasBytesPerPixel(display);
    uint8_t* out = source.pixels.get();
    const uint8_t* in = data.data();

    // Same byte, 16-bit or 32-bit format: the bytes themselves.
    if (src == display && src != IMAGE_FORMAT_MONO && src != IMAGE_FORMAT_RGY &&
        src != IMAGE_FORMAT_RGB8) {
        // A picture without data bytes keeps the zeroed source (memcpy must
        // not see the null pointer of empty data, even for no bytes).
        if (avail > 0) std::memcpy(out, in, std::min(avail, totalPixels * size_t(dbpp)));
        return true;
    }

    switch (src) {
    case IMAGE_FORMAT_MONO:
    case IMAGE_FORMAT_RGY:
    case IMAGE_FORMAT_RGB8: {
        const int bits = ImageFormatBitsPerPixel(src);
        uint32_t lut[16];
        // Mono fills 2 entries and RGY 4; the index is the pixel's bits as unpacked from the byte.
        for (uint32_t v = 0; v < (1u << bits); ++v) lut[v] = ConvertPixelValue(src, display, v);
        WithBytesPerPixel(dbpp, [&](auto b) {
            constexpr int B = decltype(b)::value;
            if (bits == 1) ConvertPackedRows<B, 1>(src, in, avail, width, rows, lut, out);
            else if (bits == 2) ConvertPackedRows<B, 2>(src, in, avail, width, rows, lut, out);
            else ConvertPackedRows<B, 4>(src, in, avail, width, rows, lut, out);
        });
        break;
    }
    case IMAGE_FORMAT_FULL_COLOR:
    case IMAGE_FORMAT_RG256:
    case IMAGE_FORMAT_GRAY:
    case IMAGE_FORMAT_GRAY6: {
        uint32_t lut[256];
        for (uint32_t v = 0; v < 256; ++v) lut[v] = ConvertPixelValue(src, display, v);
        // One byte is one pixel here and rows have no padding, so the picture is walked as a
        // single run.
        const size_t n = std::min(avail, totalPixels);
        WithBytesPerPixel(dbpp, [&](auto b) {
            constexpr int B = decltype(b)::value;
            for (size_t i = 0; i < n; ++i) Store<B>(out + i * B, lut[in[i]]);
        });
        break;
    }
    case IMAGE_FORMAT_HIGH_FULL_COLOR:
    case IMAGE_FORMAT_FULL_COLOR24: {
        const bool wide = src == IMAGE_FORMAT_FULL_COLOR24;
        const size_t step = wide ? 4 : 2;
        // The division drops an incomplete last pixel: 7 bytes of 16-bit data give 3 pixels.
        const size_t n = std::min(avail / step, totalPixels);
        const ChannelTables t = MakeChannelTables(src, display);
        WithBytesPerPixel(dbpp, [&](auto bp) {
            constexpr int B = decltype(bp)::value;
            if (wide) ConvertChannels<B, true>(t, in, n, out);
            else ConvertChannels<B, false>(t, in, n, out);
        });
        break;
    }
    default:
        break;
    }
    return true;
}

// The display format is loaded once, so a change made during the conversion does not mix two
// formats in one picture.
bool ConvertBoardImage(PixelBuffer& source, const BoardImage& image) {
    return ConvertBoardImage(source, image.header, image.pixels, g_displayImageFormat.load());
}

} // namespace orvix
