// The small picture formats, read by our own code: TGA, PCX, ICO/CUR, PNM
// (P1-P6), WBMP and Sun raster.
#include "platform/picture_codecs.h"

#include <algorithm>
#include <cstring>

namespace orvix::picture_codecs {

namespace {

// Decodes simple raster formats from a byte span into a Picture. Apart from the icon decoder,
// which picks one image and hands it to the PNG or DIB decoder, each checks its header and size
// limits, then compares the claimed pixels with the bytes present before creating the picture.
// Palette pictures are filled through IndexRow and need ResolvePalette after their last index; the
// rest get colours directly. A refusal puts its reason in error, and one in mid-stream can leave
// out created but partly filled, so its pixels count only after a true result.
inline uint8_t Scale5(uint32_t v) { return static_cast<uint8_t>((v & 31) * 255 / 31); }

// Packs the parts as 0xRRGGBB, so (255, 128, 0) gives 0xFF8000. Nothing is masked: a part above
// 255 would spill into its neighbour.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// Spreads the levels evenly from black to white: four levels give 0, 85, 170 and 255. With 256
// levels entry i is grey i, which lets the decoders below store a brightness directly as an index.
// A single level is black, which avoids a division by zero.
std::vector<uint32_t> GrayPalette(uint32_t levels) {
    std::vector<uint32_t> p(levels);
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t v = levels > 1 ? i * 255 / (levels - 1) : 0;
        p[i] = Rgb(v, v, v);
    }
    return p;
}

} // namespace

// ---------------------------------------------------------------------------
// TGA

bool LooksLikeTga(std::span<const uint8_t> d) {
    if (d.size() < 18) return false;
    const uint8_t cmapType = d[1], type = d[2], cmapEntry = d[7], depth = d[16], desc = d[17];
    if (cmapType > 1) return false;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    if ((type == 1 || type == 9) && cmapType != 1) return false;
    if (cmapType == 1 && cmapEntry != 15 && cmapEntry != 16 && cmapEntry != 24 && cmapEntry != 32) return false;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
    if (desc & 0xC0) return false;
    const uint32_t w = Le16(d.data() + 12), h = Le16(d.data() + 14);
    return w != 0 && h != 0;
}

bool DecodeTga(std::span<const uint8_t> d, Picture& out, std::string& error) {
    if (!LooksLikeTga(d)) return Refused(error, Reason::PictureNotOfKind, "TGA");
    // The format has no magic number: it is known by its header alone, so
    // that a file cut short after it is named as what it is.
    {
        const uint8_t cmapType = d[1], type = d[2], cmapEntry = d[7], depth = d[16];
        // The header, the id text of d[0] bytes and the colour map together: no id and 256 entries
        // of 24 bits give 18 + 0 + 256 * 3 = 786. The test below also proves that the map lies
        // inside the data, so the loop that reads it needs no check of its own.
        const size_t head = 18 + size_t(d[0]) + (cmapType ? size_t(Le16(d.data() + 5)) * ((cmapEntry + 7) / 8) : 0);
        const uint64_t pixels = uint64_t(Le16(d.data() + 12)) * Le16(d.data() + 14);
        if (head > d.size() || (type < 9 && d.size() - head < pixels * ((depth + 7) / 8)))
            return Refused(error, Reason::PictureCutShort, "TGA");
    }
    const uint8_t cmapType = d[1], type = d[2], cmapEntry = d[7], depth = d[16], desc = d[17];
    const uint32_t cmapFirst = Le16(d.data() + 3), cmapLen = Le16(d.data() + 5);
    const uint32_t w = Le16(d.data() + 12), h = Le16(d.data() + 14);
    if (!PictureSizeAllowed(w, h)) {
        error = PictureSizeRefusal("TGA", w, h);
        return false;
    }
    size_t p = 18 + d[0];
    const size_t entryBytes = (cmapEntry + 7) / 8;
    std::vector<uint32_t> cmap;
    auto colourAt = [&](const uint8_t* q, int bits) -> uint32_t {
        // Five bits per part, red highest. The shifted values still carry higher bits, which
        // Scale5 masks off before stretching 0..31 to 0..255: 0x7C00 gives red 31 * 255 / 31 = 255
        // and no green or blue. Larger entries are bytes in blue, green, red order.
        if (bits == 15 || bits == 16) {
            const uint32_t v = Le16(q);
            return Rgb(Scale5(v >> 10), Scale5(v >> 5), Scale5(v));
        }
        return Rgb(q[2], q[1], q[0]);
    };
    if (cmapType == 1) {
        cmap.resize(cmapLen);
        for (uint32_t i = 0; i < cmapLen; ++i) cmap[i] = colourAt(d.data() + p + i * entryBytes, cmapEntry);
        p += size_t(cmapLen) * entryBytes;
    }
    const bool mapped = type == 1 || type == 9;
    const bool gray = type == 3 || type == 11;
    const size_t pixBytes = (depth + 7) / 8;
    const bool rle = type >= 9;
    if (mapped && depth != 8 && depth != 16) return Refused(error, Reason::PictureKindUnsupported, "TGA");
    if (gray && depth != 8 && depth != 16) return Refused(error, Reason::PictureKindUnsupported, "TGA");
    // The pixels must fit in the bytes left before the picture is made: a
    // run packet of 1 + pixBytes bytes gives at most 128 pixels. A header
    // alone may claim tens of megabytes.
    {
        // For 24-bit pixels a run packet takes 4 bytes, so 400 bytes left allow at most 400 / 4 *
        // 128 = 12800 pixels. For uncompressed data this check is also what lets the pixel loop
        // copy without testing p.
        const uint64_t left = d.size() - std::min(p, d.size());
        const uint64_t most = rle ? left / (1 + pixBytes) * 128 : left / std::max<size_t>(pixBytes, 1);
        if (uint64_t(w) * h > most) return Refused(error, Reason::PictureCutShort, "TGA");
    }
    // File indices can be kept as they are only if they are one byte wide, the map starts at entry
    // 0 and it fits 256 entries. Otherwise each pixel is looked up and stored as a colour.
    const bool keepIndices = mapped && depth == 8 && cmapFirst == 0 && cmapLen > 0 && cmapLen <= 256;
    bool made = keepIndices ? out.CreateIndexed(w, h, 8, cmap) : out.Create(w, h);
    if (!made) return Refused(error, Reason::OutOfMemory);

    const bool topDown = desc & 0x20, rightToLeft = desc & 0x10;
    // A 32-bit pixel's fourth byte is its alpha where the header gives it
    // eight attribute bits.
    const bool alphaBits = !mapped && !gray && depth == 32 && (desc & 0x0F) == 8;
    // Stays empty when the pixels carry no alpha, so the any_of test after the loop is then false
    // and no row is blended.
    std::vector<uint8_t> alpha(alphaBits ? size_t(w) * h : 0);
    // Lives outside the loop because a repeat packet reads its pixel once and the following turns
    // use it again.
    uint8_t pixel[4] = {0, 0, 0, 0};
    uint32_t runLeft = 0;
    bool runRepeat = false;
    const uint64_t total = uint64_t(w) * h;
    for (uint64_t i = 0; i < total; ++i) {
        if (rle) {
            if (runLeft == 0) {
                if (p >= d.size()) return Refused(error, Reason::PictureCutShort, "TGA");
                const uint8_t head = d[p++];
                runRepeat = head & 0x80;
                // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times,
                // while 0x03 announces 4 separate pixels. The count runs over the whole picture,
                // so a packet may cross the end of a row.
                runLeft = (head & 0x7F) + 1u;
                if (runRepeat) {
                    if (p + pixBytes > d.size()) return Refused(error, Reason::PictureCutShort, "TGA");
                    std::memcpy(pixel, d.data() + p, pixBytes);
                    p += pixBytes;
                }
            }
            if (!runRepeat) {
                if (p + pixBytes > d.size()) return Refused(error, Reason::PictureCutShort, "TGA");
                std::memcpy(pixel, d.data() + p, pixBytes);
                p += pixBytes;
            }
            --runLeft;
        } else {
            std::memcpy(pixel, d.data() + p, pixBytes); // size checked above
            p += pixBytes;
        }
        const uint32_t fileRow = static_cast<uint32_t>(i / w), fileCol = static_cast<uint32_t>(i % w);
        // File order is turned into top-down coordinates: with h = 10 and the top-down bit clear,
        // the file's first row lands at y = 9.
        const uint32_t y = topDown ? fileRow : h - 1 - fileRow;
        const uint32_t x = rightToLeft ? w - 1 - fileCol : fileCol;
        if (mapped) {
            const uint32_t idx = depth == 8 ? pixel[0] : Le16(pixel);
            if (keepIndices) {
                out.IndexRow(y)[x] = static_cast<uint8_t>(idx);
            } else {
                // The map may start above index 0: with cmapFirst = 16, index 20 reads cmap[4]. An
                // index below the first entry makes the unsigned difference wrap, hence the
                // separate comparison; an index outside the map becomes black.
                const uint32_t k = idx - cmapFirst;
                out.SetPixel(x, y, idx >= cmapFirst && k < cmap.size() ? cmap[k] : 0);
            }
        } else if (gray) {
            // At 16 bits the first byte is taken as the brightness and the second is ignored.
            out.SetPixel(x, y, Rgb(pixel[0], pixel[0], pixel[0]));
        } else {
            out.SetPixel(x, y, colourAt(pixel, depth));
            if (alphaBits) alpha[size_t(y) * w + x] = pixel[3];
        }
    }
    if (keepIndices) out.ResolvePalette();
    // Alpha that is zero everywhere was never written: the picture is opaque.
    if (std::any_of(alpha.begin(), alpha.end(), [](uint8_t v) { return v != 0; }))
        for (uint32_t y = 0; y < h; ++y) RowOverBlack(out.RowFromTop(y), alpha.data() + size_t(y) * w, 1, w);
    return true;
}

// ---------------------------------------------------------------------------
// PCX

bool DecodePcx(std::span<const uint8_t> d, Picture& out, std::string& error) {
    if (d.size() < 128 || d[0] != 0x0A) return Refused(error, Reason::PictureNotOfKind, "PCX");
    const uint32_t bpp = d[3];
    const int64_t xmin = Le16(d.data() + 4), ymin = Le16(d.data() + 6);
    const int64_t xmax = Le16(d.data() + 8), ymax = Le16(d.data() + 10);
    const uint32_t planes = d[65], bytesPerLine = Le16(d.data() + 66);
    if (xmax < xmin || ymax < ymin) return Refused(error, Reason::PictureSizeRefused, "PCX");
    // Both corners are inclusive: 0 to 319 makes a width of 320. The order test above keeps the
    // differences from going negative.
    const uint32_t w = static_cast<uint32_t>(xmax - xmin + 1), h = static_cast<uint32_t>(ymax - ymin + 1);
    if (!PictureSizeAllowed(w, h)) {
        error = PictureSizeRefusal("PCX", w, h);
        return false;
    }
    const bool known = (bpp == 1 && planes >= 1 && planes <= 4) || (bpp == 2 && planes == 1) ||
                       (bpp == 4 && planes == 1) || (bpp == 8 && (planes == 1 || planes == 3 || planes == 4));
    if (!known) return Refused(error, Reason::PictureKindUnsupported, "PCX");
    // Each plane's line must hold w pixels, or the assembly below would read past it: 100 pixels
    // of 1 bit need 13 bytes, since 12 give just 96 bits.
    if (uint64_t(bytesPerLine) * 8 < uint64_t(w) * bpp) return Refused(error, Reason::PictureHeaderDamaged, "PCX");

    std::vector<uint32_t> palette;
    bool indexed = true;
    int ownDepth = 8;
    if (bpp == 8 && planes == 1) {
        // A 256-colour palette sits at the very end: the marker 0x0C and 256 * 3 bytes, 769 in
        // all. The minimum size keeps it from overlapping the 128-byte header. Without the marker
        // the indices are shown as greys.
        if (d.size() >= 128 + 769 && d[d.size() - 769] == 0x0C) {
            palette.resize(256);
            const uint8_t* q = d.data() + d.size() - 768;
            for (int i = 0; i < 256; ++i) palette[i] = Rgb(q[3 * i], q[3 * i + 1], q[3 * i + 2]);
        } else {
            palette = GrayPalette(256);
        }
    } else if (bpp == 1 && planes == 1) {
        palette = {0x000000, 0xFFFFFF};
        ownDepth = 1;
    } else if (bpp == 8) {
        indexed = false;
    } else {
        // Here the colours come from the header at offset 16. The accepted combinations reach at
        // most 16 colours, so at most 48 bytes are read, well inside the header.
        const uint32_t colours = 1u << (bpp * planes);
        palette.resize(colours);
        for (uint32_t i = 0; i < colours; ++i)
            palette[i] = Rgb(d[16 + 3 * i], d[17 + 3 * i], d[18 + 3 * i]);
        ownDepth = 4;
    }
    const size_t lineBytes = size_t(bytesPerLine) * planes;
    size_t p = 128;
    // Kept across lines, so that a run may go on from the end of one line into the next.
    uint32_t run = 0;
    uint8_t runValue = 0;
    const bool rle = d[2] == 1;
    // The pixel data stop before the trailing palette, so that truncated pixels cannot be filled
    // up from palette bytes.
    const size_t end = (bpp == 8 && planes == 1 && palette.size() == 256 && d.size() >= 128 + 769 &&
                        d[d.size() - 769] == 0x0C) ? d.size() - 769 : d.size();
    // The lines must fit in the bytes there are before the picture is made:
    // a run of two bytes gives at most 63.
    {
        const uint64_t left = end > p ? end - p : 0;
        const uint64_t most = rle ? left / 2 * 63 + left % 2 : left;
        if (uint64_t(lineBytes) * h > most) return Refused(error, Reason::PictureCutShort, "PCX");
    }
    bool made = indexed ? out.CreateIndexed(w, h, ownDepth, palette) : out.Create(w, h);
    if (!made) return Refused(error, Reason::OutOfMemory);
    std::vector<uint8_t> line(lineBytes);
    for (uint32_t y = 0; y < h; ++y) {
        for (size_t i = 0; i < lineBytes; ++i) {
            if (rle) {
                if (run == 0) {
                    if (p >= end) return Refused(error, Reason::PictureCutShort, "PCX");
                    uint8_t b = d[p++];
                    // Two set top bits mark a run with its count in the low six: C3 05 gives three
                    // bytes of 05. A plain byte stands for itself, so a value of C0 or above has
                    // to be written as a run.
                    if ((b & 0xC0) == 0xC0) {
                        run = b & 0x3F;
                        if (p >= end) return Refused(error, Reason::PictureCutShort, "PCX");
                        runValue = d[p++];
                    } else {
                        run = 1;
                        runValue = b;
                    }
                    // A run of zero yields no byte, so the same position is tried again. At i = 0
                    // the decrement wraps and the loop's increment brings it back to 0; the loop
                    // still ends because each try consumes two bytes.
                    if (run == 0) { --i; continue; }
                }
                line[i] = runValue;
                --run;
            } else {
                if (p >= end) return Refused(error, Reason::PictureCutShort, "PCX");
                line[i] = d[p++];
            }
        }
        if (!indexed) {
            uint8_t* o = out.RowFromTop(y);
            for (uint32_t x = 0; x < w; ++x) {
                // The planes hold red, green and blue in that order, while the picture's rows are
                // blue first. A fourth plane is decoded with the line but not used.
                o[3 * x + 2] = line[x];
                o[3 * x + 1] = line[bytesPerLine + x];
                o[3 * x + 0] = line[2 * size_t(bytesPerLine) + x];
            }
            continue;
        }
        uint8_t* idx = out.IndexRow(y);
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t v = 0;
            if (bpp == 8) {
                v = line[x];
            } else if (bpp == 1) {
                // Each plane gives one bit of the index, the first plane the lowest: bits 1, 0, 1,
                // 0 from four planes make index 5. The leftmost pixel is the top bit of its byte.
                for (uint32_t k = 0; k < planes; ++k)
                    v |= ((line[k * size_t(bytesPerLine) + x / 8] >> (7 - x % 8)) & 1u) << k;
            } else {
                const uint32_t perByte = 8 / bpp;
                // The leftmost pixel sits in the highest bits: at 2 bits per pixel, x = 1 shifts
                // by 8 - 2 * 2 = 4 and keeps bits 5 and 4.
                v = (line[x / perByte] >> (8 - bpp * (x % perByte + 1))) & ((1u << bpp) - 1);
            }
            idx[x] = static_cast<uint8_t>(v);
        }
    }
    if (indexed) out.ResolvePalette();
    return true;
}

// ---------------------------------------------------------------------------
// ICO / CUR

bool DecodeIco(std::span<const uint8_t> d, Picture& out, std::string& error) {
    if (d.size() < 6) return Refused(error, Reason::PictureNotOfKind, "ICO");
    const uint32_t count = Le16(d.data() + 4);
    if (count == 0 || 6 + size_t(count) * 16 > d.size()) return Refused(error, Reason::PictureCutShort, "ICO");
    // The largest image, then the deepest.
    int best = -1;
    uint64_t bestKey = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = d.data() + 6 + 16 * size_t(i);
        // A side is stored in one byte, where 0 stands for 256.
        const uint32_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        const uint32_t offset = Le32(e + 12), size = Le32(e + 8);
        // Entries that start past the end or are empty are passed over, so one bad entry does not
        // spoil the others. It also keeps the subtraction d.size() - offset below from wrapping.
        if (offset >= d.size() || size == 0) continue;
        // The area sits above the 16-bit depth field, so depth decides only between equal areas:
        // 48 x 48 at 4 bits beats 32 x 32 at 32 bits. On a full tie the earlier entry stays.
        const uint64_t key = (uint64_t(w) * h << 16) | Le16(e + 6);
        if (best < 0 || key > bestKey) { best = static_cast<int>(i); bestKey = key; }
    }
    if (best < 0) return Refused(error, Reason::PictureNoImage, "ICO");
    const uint8_t* e = d.data() + 6 + 16 * size_t(best);
    const size_t offset = Le32(e + 12);
    // A length that runs past the end is clipped, not refused here; the decoder called below gets
    // what there is.
    const size_t size = std::min<size_t>(Le32(e + 8), d.size() - offset);
    auto image = d.subspan(offset, size);
    if (image.size() >= 8 && std::memcmp(image.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        return DecodePng(image, out, error);
    return DecodeDibData(image, 0, true, out, error);
}

// ---------------------------------------------------------------------------
// PNM

namespace {

// A cursor over the text parts of a PNM file. p moves forward only and stays within d, and each
// read first skips white space and comments, which run from # to the end of the line.
struct PnmReader {
    std::span<const uint8_t> d;
    size_t p = 0;
    void SkipSpace() {
        while (p < d.size()) {
            if (d[p] == '#') {
                while (p < d.size() && d[p] != '\n' && d[p] != '\r') ++p;
            } else if (d[p] == ' ' || d[p] == '\t' || d[p] == '\n' || d[p] == '\r' || d[p] == '\v' || d[p] == '\f') {
                ++p;
            } else {
                break;
            }
        }
    }
    // Fails on a missing digit or a value above max, leaving v untouched. The limit is tested
    // after each digit, so a long string of digits stops before n can overflow. On success p rests
    // on the first character after the number, which DecodePnm relies on to find the pixel data.
    bool Number(uint32_t& v, uint32_t max) {
        SkipSpace();
        if (p >= d.size() || d[p] < '0' || d[p] > '9') return false;
        uint64_t n = 0;
        while (p < d.size() && d[p] >= '0' && d[p] <= '9') {
            n = n * 10 + (d[p++] - '0');
            if (n > max) return false;
        }
        v = static_cast<uint32_t>(n);
        return true;
    }
    // Plain P1 bits may be written without spaces between them.
    bool Bit(uint32_t& v) {
        SkipSpace();
        if (p >= d.size() || (d[p] != '0' && d[p] != '1')) return false;
        v = d[p++] - '0';
        return true;
    }
};

} // namespace

bool DecodePnm(std::span<const uint8_t> d, Picture& out, std::string& error) {
    if (d.size() < 3 || d[0] != 'P' || d[1] < '1' || d[1] > '6') return Refused(error, Reason::PictureNotOfKind, "PNM");
    const int kind = d[1] - '0';
    PnmReader r{d, 2};
    uint32_t w = 0, h = 0, maxval = 1;
    if (!r.Number(w, kMaxPictureSide) || !r.Number(h, kMaxPictureSide)) return Refused(error, Reason::PictureHeaderDamaged, "PNM");
    // P1 and P4 carry no maximum, so it stays 1. Zero is refused because scale divides by it.
    if (kind != 1 && kind != 4 && (!r.Number(maxval, 65535) || maxval == 0)) return Refused(error, Reason::PictureHeaderDamaged, "PNM");
    if (!PictureSizeAllowed(w, h)) {
        error = PictureSizeRefusal("PNM", w, h);
        return false;
    }
    const bool binary = kind >= 4;
    if (binary) {
        // Exactly one white-space character ends the header.
        if (r.p >= d.size()) return Refused(error, Reason::PictureCutShort, "PNM");
        // Skipping more than one would eat pixel bytes that happen to equal a space or a line
        // feed.
        ++r.p;
    }
    const uint32_t channels = (kind == 3 || kind == 6) ? 3 : 1;
    const size_t sampleBytes = maxval > 255 ? 2 : 1;
    if (binary) {
        // P4 rows are padded to whole bytes, so 10 pixels take 2. This check covers the whole
        // picture, because sample and the P4 loop read binary data without testing the end.
        const uint64_t need = kind == 4 ? uint64_t((w + 7) / 8) * h : uint64_t(w) * h * channels * sampleBytes;
        if (d.size() - r.p < need) return Refused(error, Reason::PictureCutShort, "PNM");
    } else if (d.size() - r.p < uint64_t(w) * h * channels) {
        // Every plain sample takes at least one character.
        error = ReasonText(Reason::PictureCutShort, {"PNM"});
        return false;
    }
    // Brings 0..maxval to 0..255, rounded to nearest: with maxval 15, 7 gives (1785 + 7) / 15 =
    // 119. Samples above maxval are clamped first, or the result would not fit a byte.
    auto scale = [&](uint32_t v) -> uint8_t {
        if (v > maxval) v = maxval;
        return maxval == 255 ? static_cast<uint8_t>(v) : static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
    };
    auto sample = [&](uint32_t& v) -> bool {
        if (!binary) return r.Number(v, 65535);
        v = sampleBytes == 2 ? Be16(d.data() + r.p) : d[r.p];
        r.p += sampleBytes;
        return true;
    };
    if (kind == 1 || kind == 4) {
        // Bit 1 is black here, the reverse of the two-colour palettes in DecodePcx and DecodeWbmp.
        if (!out.CreateIndexed(w, h, 1, {0xFFFFFF, 0x000000})) return Refused(error, Reason::OutOfMemory);
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* idx = out.IndexRow(y);
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t v = 0;
                if (kind == 4) {
                    v = (d[r.p + x / 8] >> (7 - x % 8)) & 1;
                } else if (!r.Bit(v)) {
                    return Refused(error, Reason::PictureCutShort, "PNM");
                }
                idx[x] = static_cast<uint8_t>(v);
            }
            if (kind == 4) r.p += (w + 7) / 8;
        }
        out.ResolvePalette();
        return true;
    }
    const bool gray = channels == 1;
    bool made = gray ? out.CreateIndexed(w, h, 8, GrayPalette(256)) : out.Create(w, h);
    if (!made) return Refused(error, Reason::OutOfMemory);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* o = gray ? out.IndexRow(y) : out.RowFromTop(y);
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t s[3] = {0, 0, 0};
            for (uint32_t c = 0; c < channels; ++c)
                if (!sample(s[c])) return Refused(error, Reason::PictureCutShort, "PNM");
            if (gray) {
                o[x] = scale(s[0]);
            } else {
                // The samples arrive red first and are stored blue first.
                o[3 * x] = scale(s[2]);
                o[3 * x + 1] = scale(s[1]);
                o[3 * x + 2] = scale(s[0]);
            }
        }
    }
    if (gray) out.ResolvePalette();
    return true;
}

// ---------------------------------------------------------------------------
// WBMP (type 0: black and white, 1 = white)

namespace {

// Reads a number in groups of seven bits, highest first, where a set top bit means another byte
// follows: 81 48 gives 1 * 128 + 72 = 200. Stopping after four bytes bounds the value to 28 bits;
// a fourth byte that still asks for more fails.
bool MultiByte(std::span<const uint8_t> d, size_t& p, uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= d.size()) return false;
        const uint8_t b = d[p++];
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

// On success p is the offset of the first pixel byte and both sides are non-zero. On failure the
// outputs may be partly set and must not be used.
bool WbmpHeader(std::span<const uint8_t> d, uint32_t& w, uint32_t& h, size_t& p) {
    p = 0;
    uint32_t type = 0;
    if (!MultiByte(d, p, type) || type != 0) return false;
    if (p >= d.size() || d[p] != 0) return false;
    ++p;
    if (!MultiByte(d, p, w) || !MultiByte(d, p, h)) return false;
    return w > 0 && h > 0;
}

} // namespace

bool LooksLikeWbmp(std::span<const uint8_t> d) {
    uint32_t w, h;
    size_t p;
    if (!WbmpHeader(d, w, h, p)) return false;
    // The header is so weak a sign that the length must match exactly for the data to be
    // recognised. DecodeWbmp is more lenient and accepts extra bytes after the last row.
    return d.size() - p == uint64_t((w + 7) / 8) * h;
}

bool DecodeWbmp(std::span<const uint8_t> d, Picture& out, std::string& error) {
    uint32_t w, h;
    size_t p;
    if (!WbmpHeader(d, w, h, p)) return Refused(error, Reason::PictureNotOfKind, "WBMP");
    if (!PictureSizeAllowed(w, h)) {
        error = PictureSizeRefusal("WBMP", w, h);
        return false;
    }
    const size_t rowBytes = (w + 7) / 8;
    if (d.size() - p < rowBytes * h) return Refused(error, Reason::PictureCutShort, "WBMP");
    if (!out.CreateIndexed(w, h, 1, {0x000000, 0xFFFFFF})) return Refused(error, Reason::OutOfMemory);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* idx = out.IndexRow(y);
        const uint8_t* s = d.data() + p + rowBytes * y;
        for (uint32_t x = 0; x < w; ++x) idx[x] = (s[x / 8] >> (7 - x % 8)) & 1;
    }
    out.ResolvePalette();
    return true;
}

// ---------------------------------------------------------------------------
// Sun raster

bool DecodeSunRaster(std::span<const uint8_t> d, Picture& out, std::string& error) {
    if (d.size() < 32 || Be32(d.data()) != 0x59A66A95u) return Refused(error, Reason::PictureNotOfKind, "Sun raster");
    const uint32_t w = Be32(d.data() + 4), h = Be32(d.data() + 8), depth = Be32(d.data() + 12);
    const uint32_t type = Be32(d.data() + 20), mapType = Be32(d.data() + 24), mapLength = Be32(d.data() + 28);
    if (!PictureSizeAllowed(w, h)) {
        error = PictureSizeRefusal("Sun raster", w, h);
        return false;
    }
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return Refused(error, Reason::PictureKindUnsupported, "Sun raster");
    if (type > 3) return Refused(error, Reason::PictureKindUnsupported, "Sun raster");
    // The size test at the top makes d.size() - 32 at least 0, and this comparison puts the whole
    // map inside the data before it is read.
    if (mapType > 1 || mapLength > d.size() - 32) return Refused(error, Reason::PictureHeaderDamaged, "Sun raster");
    std::vector<uint32_t> palette;
    if (mapType == 1 && mapLength >= 3) {
        const uint32_t n = std::min<uint32_t>(mapLength / 3, 256);
        const uint8_t* m = d.data() + 32;
        palette.resize(n);
        // The map holds its reds, then its greens, then its blues: 300 bytes make 100 entries, and
        // entry i takes m[i], m[100 + i] and m[200 + i]. The spacing follows the full map even
        // when just 256 entries are kept.
        for (uint32_t i = 0; i < n; ++i) palette[i] = Rgb(m[i], m[mapLength / 3 + i], m[2 * (mapLength / 3) + i]);
    }
    size_t p = 32 + size_t(mapLength);
    // Rows are padded to 16 bits: 9 pixels of 1 bit give (9 + 15) / 16 * 2 = 2 bytes, and 5 pixels
    // of 24 bits give 16 bytes for 15 used.
    const size_t lineBytes = ((size_t(w) * depth + 15) / 16) * 2;
    const size_t need = lineBytes * h;
    // The pixel rows, un-run-length-coded when needed; never more than the
    // rows take.
    std::vector<uint8_t> raw;
    if (type == 2) {
        // The reservation is bounded by what the remaining bytes could expand to, so a header that
        // claims a huge picture over little data does not take its full size.
        raw.reserve(std::min<size_t>(need, (d.size() - p) * 128));
        while (raw.size() < need && p < d.size()) {
            const uint8_t b = d[p++];
            if (b != 0x80) { raw.push_back(b); continue; }
            if (p >= d.size()) break;
            const uint8_t n = d[p++];
            // 0x80 is the escape byte: 80 00 is a literal 0x80, and 80 03 41 is four bytes of 41,
            // the count being stored less one. Other bytes stand for themselves.
            if (n == 0) { raw.push_back(0x80); continue; }
            if (p >= d.size()) break;
            const uint8_t v = d[p++];
            // A run that would pass the last row is cut, so raw ends at exactly need bytes.
            raw.insert(raw.end(), std::min<size_t>(size_t(n) + 1, need - raw.size()), v);
        }
        if (raw.size() < need) return Refused(error, Reason::PictureCutShort, "Sun raster");
    } else {
        if (d.size() - p < need) return Refused(error, Reason::PictureCutShort, "Sun raster");
        raw.assign(d.begin() + static_cast<std::ptrdiff_t>(p), d.begin() + static_cast<std::ptrdiff_t>(p + need));
    }
    if (depth == 1 || depth == 8) {
        // Without a usable map, 1-bit pictures show 0 as white and 1 as black, and 8-bit ones are
        // grey.
        if (depth == 1 && palette.size() < 2) palette = {0xFFFFFF, 0x000000};
        if (depth == 8 && palette.empty()) palette = GrayPalette(256);
        const int own = depth == 1 ? 1 : 8;
        // A map longer than the depth can address is cut, to two colours for 1-bit pictures.
        if (palette.size() > (size_t(1) << own)) palette.resize(size_t(1) << own);
        if (!out.CreateIndexed(w, h, own, palette)) return Refused(error, Reason::OutOfMemory);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* s = raw.data() + lineBytes * y;
            uint8_t* idx = out.IndexRow(y);
            for (uint32_t x = 0; x < w; ++x)
                idx[x] = depth == 8 ? s[x] : static_cast<uint8_t>((s[x / 8] >> (7 - x % 8)) & 1);
        }
        out.ResolvePalette();
        return true;
    }
    if (!out.Create(w, h)) return Refused(error, Reason::OutOfMemory);
    const size_t px = depth / 8;
    // Type 3 stores red first. The other accepted types store blue first, which is already the
    // picture's own order, so just type 3 swaps the outer bytes.
    const bool rgbOrder = type == 3;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* s = raw.data() + lineBytes * y;
        uint8_t* o = out.RowFromTop(y);
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* q = s + px * x + (depth == 32 ? 1 : 0); // 32 bits: a pad byte first
            const uint8_t c0 = q[0], c1 = q[1], c2 = q[2];
            o[3 * x] = rgbOrder ? c2 : c0;
            o[3 * x + 1] = c1;
            o[3 * x + 2] = rgbOrder ? c0 : c2;
        }
    }
    return true;
}

} // namespace orvix::picture_codecs
