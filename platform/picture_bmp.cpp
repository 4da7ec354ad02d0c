// Our own BMP / DIB reader: 1, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8,
// bit-field masks, top-down and bottom-up rows, OS/2 core headers.
#include "platform/picture_codecs.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orvix::picture_codecs {

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;

struct Mask {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    void Set(uint32_t m) {
        mask = m;
        if (m == 0) { shift = bits = 0; return; }
        shift = std::countr_zero(m);
        bits = std::popcount(m >> shift);
    }
    uint8_t Get(uint32_t v) const {
        if (bits == 0) return 0;
        const uint32_t c = (v & mask) >> shift;
        if (bits >= 8) return static_cast<uint8_t>(c >> (bits - 8));
        const uint32_t max = (1u << bits) - 1;
        return static_cast<uint8_t>(c * 255 / max);
    }
};

// A whole RLE stream may still leave most of its canvas blank: a delta
// jumps ahead, past the last row too, so a few bytes can stand for a
// canvas of any size. A canvas is taken only
// as far as its data could plausibly describe it: up to 512 x 512 pixels
// whatever the data, and beyond that 1024 pixels for every byte of RLE data
// (a run draws at most 255 pixels for two bytes, so an encoded picture has
// at most 128 a byte; the rest is room for deltas and rows ended early).
// Anything larger is refused before it is allocated.
constexpr uint64_t kRleFreePixels = uint64_t(512) * 512;
constexpr uint64_t kRlePixelsPerByte = 1024;

bool RleCanvasFitsItsData(uint32_t w, uint32_t h, size_t rleBytes) {
    return uint64_t(w) * h <= std::max(kRleFreePixels, kRlePixelsPerByte * uint64_t(rleBytes));
}

// RLE4 / RLE8 on a w x h canvas, its stream's rows bottom first (top
// first in a top-down bitmap, which Windows does not write but other
// writers do and the common readers read). With `out` null the stream is
// only walked, so that a damaged one is refused before the picture is
// made; else it is drawn into the index rows of `out`. The stream ends
// with its end-of-bitmap mark, or once its last row is ended. One whose
// bytes run out before either, or whose end-of-bitmap mark comes before
// its last row is drawn to its end (or passed by a delta), was cut short:
// it is refused rather than shown with the rows it never drew left blank,
// as the common readers refuse it.
bool DecodeRle(std::span<const uint8_t> s, bool four, bool topDown, uint32_t w, uint32_t h, Picture* out,
               std::string& error) {
    size_t p = 0;
    uint32_t x = 0, y = 0; // in the stream's order of rows
    auto put = [&](uint32_t v) {
        if (out && x < w && y < h) out->IndexRow(topDown ? y : h - 1 - y)[x] = static_cast<uint8_t>(v);
        ++x;
    };
    auto cutShort = [&] { return Refused(error, Reason::PictureCutShort, "BMP"); };
    while (y < h) {
        if (p + 2 > s.size()) return cutShort();
        const uint8_t n = s[p], c = s[p + 1];
        p += 2;
        if (n > 0) {
            if (!out) { // what the loop below does to x
                if (x < w) x = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(x) + n, w));
                continue;
            }
            for (uint32_t i = 0; i < n && x < w; ++i)
                put(four ? ((i & 1) ? (c & 15) : (c >> 4)) : c);
            continue;
        }
        if (c == 0) { x = 0; ++y; continue; }       // end of line
        if (c == 1) {                               // end of bitmap
            if (y + 1 < h || x < w) return cutShort();
            break;
        }
        if (c == 2) {                               // delta
            if (p + 2 > s.size()) return cutShort();
            x += s[p];
            y += s[p + 1];
            p += 2;
            continue;
        }
        // Absolute run of c pixels, padded to a 16-bit boundary.
        const size_t bytes = four ? (size_t(c) + 1) / 2 : c;
        if (p + bytes > s.size()) return cutShort();
        if (!out) {
            x += c;
        } else {
            for (uint32_t i = 0; i < c; ++i) {
                const uint8_t b = s[p + (four ? i / 2 : i)];
                put(four ? ((i & 1) ? (b & 15) : (b >> 4)) : b);
            }
        }
        p += (bytes + 1) & ~size_t(1);
    }
    return true;
}

// An icon image's mask (a bit a pixel, rows padded to 4 bytes, after its
// colours at `at`): a set bit is a transparent pixel, shown black. An
// image without its whole mask keeps every pixel.
void IconMaskOverBlack(std::span<const uint8_t> bits, size_t at, uint32_t w, uint32_t h, bool topDown,
                       Picture& out) {
    const size_t stride = ((size_t(w) + 31) / 32) * 4;
    if (at > bits.size() || bits.size() - at < stride * h) return;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* m = bits.data() + at + stride * (topDown ? y : h - 1 - y);
        for (uint32_t x = 0; x < w; ++x)
            if ((m[x / 8] >> (7 - (x & 7))) & 1) out.SetPixel(x, y, 0);
    }
}

} // namespace

bool DecodeDibData(std::span<const uint8_t> dib, size_t bitsOffset, bool icon, Picture& out,
                   std::string& error) {
    if (dib.size() < 12) return Refused(error, Reason::PictureCutShort, "BMP");
    const uint8_t* d = dib.data();
    const uint32_t hs = Le32(d);
    if (hs < 12 || hs > dib.size() || (hs > 12 && hs < 16) || hs > 1024) {
        return Refused(error, Reason::PictureHeaderDamaged, "BMP");
    }
    int64_t width, height;
    uint32_t bpp, compression = BI_RGB, clrUsed = 0;
    size_t entry = 4;
    if (hs == 12) {
        width = Le16(d + 4);
        height = Le16(d + 6);
        bpp = Le16(d + 10);
        entry = 3;
    } else {
        width = static_cast<int32_t>(Le32(d + 4));
        height = static_cast<int32_t>(Le32(d + 8));
        bpp = Le16(d + 14);
        if (hs >= 20) compression = Le32(d + 16);
        if (hs >= 36) clrUsed = Le32(d + 32);
    }
    if (hs == 64 && compression == 3) return Refused(error, Reason::PictureKindUnsupported, "BMP");
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (icon) height /= 2;
    if (!PictureSizeAllowed(static_cast<uint64_t>(std::max<int64_t>(width, 0)),
                            static_cast<uint64_t>(height)) || width <= 0) {
        error = PictureSizeRefusal("BMP", static_cast<uint64_t>(std::max<int64_t>(width, 0)),
                                   static_cast<uint64_t>(height));
        return false;
    }
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);

    // Bit-field masks: inside a v3+ header, or 12/16 bytes after a 40-byte one.
    size_t after = hs;
    Mask r, g, b, a;
    if (bpp == 16) { r.Set(0x7C00); g.Set(0x03E0); b.Set(0x001F); }
    else { r.Set(0xFF0000); g.Set(0x00FF00); b.Set(0x0000FF); }
    if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
        if (bpp != 16 && bpp != 32) return Refused(error, Reason::PictureHeaderDamaged, "BMP");
        size_t at = 40;
        if (hs == 40) {
            const size_t n = compression == BI_ALPHABITFIELDS ? 16 : 12;
            if (dib.size() < 40 + n) return Refused(error, Reason::PictureCutShort, "BMP");
            after = 40 + n;
        } else if (hs < 52) {
            return Refused(error, Reason::PictureHeaderDamaged, "BMP");
        }
        r.Set(Le32(d + at));
        g.Set(Le32(d + at + 4));
        b.Set(Le32(d + at + 8));
        // Each mask is one run of bits, and no bit is in two of them: else
        // a pixel has no colour that the masks could mean.
        const auto oneRun = [](const Mask& m) { return ((m.mask >> m.shift) & ((m.mask >> m.shift) + 1)) == 0; };
        if (!oneRun(r) || !oneRun(g) || !oneRun(b) || (r.mask & g.mask) || (r.mask & b.mask) || (g.mask & b.mask))
            return Refused(error, Reason::PictureMasksInvalid, "BMP");
        // An alpha mask, in a header that has one or after the colour
        // masks; taken only where it is one run of bits of its own.
        if (hs >= 56 || compression == BI_ALPHABITFIELDS) {
            a.Set(Le32(d + 52));
            if (!oneRun(a) || (a.mask & (r.mask | g.mask | b.mask))) a.Set(0);
        }
    } else if (compression == BI_RLE8) {
        if (bpp != 8) return Refused(error, Reason::PictureHeaderDamaged, "BMP");
    } else if (compression == BI_RLE4) {
        if (bpp != 4) return Refused(error, Reason::PictureHeaderDamaged, "BMP");
    } else if (compression != BI_RGB) {
        return Refused(error, Reason::PictureKindUnsupported, "BMP");
    }
    std::vector<uint32_t> palette;
    if (bpp == 1 || bpp == 4 || bpp == 8) {
        const uint32_t max = 1u << bpp;
        uint32_t count = clrUsed == 0 ? max : clrUsed;
        if (count > 256) return Refused(error, Reason::PictureHeaderDamaged, "BMP");
        if (after + size_t(count) * entry > dib.size()) {
            // A palette cut short by the start of the bits: read what is there.
            if (bitsOffset > after && bitsOffset <= dib.size())
                count = static_cast<uint32_t>(std::min<size_t>(count, (bitsOffset - after) / entry));
            else
                count = static_cast<uint32_t>((dib.size() - after) / entry);
            if (count == 0) return Refused(error, Reason::PictureHeaderDamaged, "BMP");
        }
        count = std::min(count, max);
        palette.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = d + after + i * entry;
            palette[i] = (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
        }
        after += size_t(clrUsed == 0 ? max : std::max(clrUsed, count)) * entry;
    } else if (bpp != 16 && bpp != 24 && bpp != 32) {
        return Refused(error, Reason::PictureKindUnsupported, "BMP");
    } else {
        // Deeper pictures may carry a palette for display hints: skip it.
        after += size_t(std::min<uint32_t>(clrUsed, 65536)) * entry;
    }
    const size_t start = bitsOffset != 0 ? bitsOffset : after;
    if (start > dib.size()) return Refused(error, Reason::PictureHeaderDamaged, "BMP");
    std::span<const uint8_t> bits = dib.subspan(start);

    if (compression == BI_RLE8 || compression == BI_RLE4) {
        const bool four = compression == BI_RLE4;
        if (!DecodeRle(bits, four, topDown, w, h, nullptr, error)) return false;
        if (!RleCanvasFitsItsData(w, h, bits.size())) {
            return Refused(error, Reason::PictureLargerThanData, "BMP");
        }
        if (!out.CreateIndexed(w, h, static_cast<int>(bpp), palette)) return Refused(error, Reason::OutOfMemory);
        if (!DecodeRle(bits, four, topDown, w, h, &out, error)) return false;
        out.ResolvePalette();
        return true;
    }

    const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
    const size_t lastRow = (size_t(w) * bpp + 7) / 8;
    if (bits.size() < stride * (h - 1) + lastRow) {
        return Refused(error, Reason::PictureCutShort, "BMP");
    }
    auto srcRow = [&](uint32_t yTop) {
        return bits.data() + stride * (topDown ? yTop : (h - 1 - yTop));
    };
    if (bpp <= 8) {
        if (!out.CreateIndexed(w, h, static_cast<int>(bpp), palette)) return Refused(error, Reason::OutOfMemory);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* s = srcRow(y);
            uint8_t* idx = out.IndexRow(y);
            for (uint32_t x = 0; x < w; ++x) {
                if (bpp == 8) idx[x] = s[x];
                else if (bpp == 4) idx[x] = (s[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
                else idx[x] = (s[x / 8] >> (7 - (x & 7))) & 1;
            }
        }
        out.ResolvePalette();
        if (icon) IconMaskOverBlack(bits, stride * h, w, h, topDown, out);
        return true;
    }
    if (!out.Create(w, h)) return Refused(error, Reason::OutOfMemory);
    // A 32-bit picture without masks may hold alpha in its fourth byte:
    // icons do, and so do the RGBA bitmaps of common writers.
    if (bpp == 32 && compression == BI_RGB) a.Set(0xFF000000u);
    bool alphaWritten = false;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* s = srcRow(y);
        uint8_t* o = out.RowFromTop(y);
        if (bpp == 24) {
            std::memcpy(o, s, size_t(w) * 3);
            continue;
        }
        for (uint32_t x = 0; x < w; ++x, o += 3) {
            const uint32_t v = bpp == 16 ? Le16(s + 2 * size_t(x)) : Le32(s + 4 * size_t(x));
            o[0] = b.Get(v);
            o[1] = g.Get(v);
            o[2] = r.Get(v);
            alphaWritten = alphaWritten || a.Get(v) != 0;
        }
    }
    // Alpha that is zero everywhere was never written (as many writers
    // leave it): the picture is opaque, an icon's mask says what is not.
    if (alphaWritten) {
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* s = srcRow(y);
            uint8_t* o = out.RowFromTop(y);
            for (uint32_t x = 0; x < w; ++x, o += 3) {
                const uint8_t alpha = a.Get(bpp == 16 ? Le16(s + 2 * size_t(x)) : Le32(s + 4 * size_t(x)));
                for (int k = 0; k < 3; ++k) o[k] = OverBlack(o[k], alpha);
            }
        }
    } else if (icon) {
        IconMaskOverBlack(bits, stride * h, w, h, topDown, out);
    }
    return true;
}

bool DecodeBmpFile(std::span<const uint8_t> data, Picture& out, std::string& error) {
    if (data.size() < 14 + 12 || data[0] != 'B' || data[1] != 'M') {
        return Refused(error, Reason::PictureNotOfKind, "BMP");
    }
    const uint32_t offBits = Le32(data.data() + 10);
    size_t bitsOffset = 0;
    if (offBits != 0) {
        if (offBits < 14 || offBits > data.size()) {
            return Refused(error, Reason::PictureHeaderDamaged, "BMP");
        }
        bitsOffset = offBits - 14;
    }
    return DecodeDibData(data.subspan(14), bitsOffset, false, out, error);
}

} // namespace orvix::picture_codecs
