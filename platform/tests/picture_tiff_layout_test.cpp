// TIFF pictures of every orientation, sample layout, depth and odd size
// read as libtiff's own RGBA reader gives them top row first, pixel for
// pixel, with the picture's row padding zero: the decoder reads the raster
// bottom row first and turns it into the picture's rows in the same
// memory, and this holds that path to the plain one. The layouts include
// tiles smaller than the library's read-ahead and strips whose byte counts
// run past their data, which a valid file may hold and the decoder must
// not take for damage.
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace orvix {
namespace {

namespace fs = std::filesystem;

// The order matters: LayoutName uses the numeric value as an index into its table of names, so a
// new kind needs its name at the same position there.
enum class Samples { Rgb, Gray, MinIsWhite, Palette, Rgba };

// One way of storing a picture, given as an aggregate. The test's table fills the first three
// fields by position and others by designators, which must follow declaration order, so moving a
// field breaks the table.
struct Layout {
    Samples samples;
    uint16_t compression;
    uint32_t rowsPerStrip;  // 0: in tiles
    // Read only when rowsPerStrip is 0. TIFF wants both sides to be multiples of 16, and
    // WritePixels relies on that width to find a tile's first sample on a whole byte at every
    // depth.
    uint32_t tileWidth = 16, tileLength = 16;
    uint16_t bits = 0;      // 0: one bit for min-is-white, eight otherwise
    bool separatePlanes = false;
    // Bytes written after each strip's data and counted in its byte count.
    uint32_t slack = 0;
    // Set as a tag only when it differs from PREDICTOR_NONE, since libtiff knows the tag only for
    // codecs that support it, such as LZW and deflate.
    uint16_t predictor = PREDICTOR_NONE;
    // Without a StripByteCounts entry: the library estimates the one
    // strip's count from the file's size, taking in the directory after it.
    bool countsEstimated = false;
};

// An explicit depth wins. With bits at 0, a palette layout gives 8 and a min-is-white one gives 1.
uint16_t BitsOf(const Layout& l) { return l.bits ? l.bits : l.samples == Samples::MinIsWhite ? 1 : 8; }
uint16_t SamplesPerPixel(const Layout& l) {
    return l.samples == Samples::Rgb ? 3 : l.samples == Samples::Rgba ? 4 : 1;
}

// Spells out what tells one case from another, because the test stops at its first failed
// assertion and this text is what identifies the file that caused it.
std::string LayoutName(const Layout& l, uint16_t orientation, uint32_t w, uint32_t h) {
    static const char* names[] = {"rgb", "gray", "min-is-white", "palette", "rgba"};
    return std::string(names[int(l.samples)]) + " of " + std::to_string(BitsOf(l)) + " bits" +
           (l.separatePlanes ? " in planes" : "") + " compression " + std::to_string(l.compression) +
           " predictor " + std::to_string(l.predictor) +
           (l.rowsPerStrip ? " strips of " + std::to_string(l.rowsPerStrip)
                           : " tiles of " + std::to_string(l.tileWidth) + "x" + std::to_string(l.tileLength)) +
           " slack " + std::to_string(l.slack) + (l.countsEstimated ? " counts estimated" : "") + " orientation " + std::to_string(orientation) + " " +
           std::to_string(w) + "x" + std::to_string(h);
}

// WriteTiff calls this for the padded copy as well as WritePixels for the original, so strips
// copied in coded form are described by the same tags they were coded under.
void SetTags(TIFF* tif, const Layout& l, uint16_t orientation, uint32_t w, uint32_t h) {
    const uint16_t bits = BitsOf(l);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, SamplesPerPixel(l));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    // Goes before the predictor, which is a tag of the codec and is accepted only once the
    // compression is chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    if (l.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, l.predictor);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    if (l.rowsPerStrip) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
    } else {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, l.tileLength);
    }
    switch (l.samples) {
    case Samples::Rgb: TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB); break;
    case Samples::Rgba: {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        // Declares the fourth sample as alpha not yet multiplied into the colours. The field takes
        // a count and then an array, hence the one-element array.
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        break;
    }
    case Samples::Gray: TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK); break;
    case Samples::MinIsWhite: TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE); break;
    case Samples::Palette: {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // libtiff takes 1 << bits entries from each of the three arrays, using the BITSPERSAMPLE
        // set earlier. Two bits give 4 entries, eight bits give 256.
        const int n = 1 << bits;
        const size_t entries = size_t(n);
        std::vector<uint16_t> r(entries), g(entries), b(entries);
        for (int i = 0; i < n; ++i) {
            // Red rises over the full 16-bit range while green falls. At two bits, entry 1 has red
            // 1 * 65535 / 3 = 21845 and green 43690.
            r[size_t(i)] = uint16_t(i * 65535 / (n - 1));
            g[size_t(i)] = uint16_t(65535 - r[size_t(i)]);
            // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535. Entry 1
            // gets 7 * 257 = 1799.
            b[size_t(i)] = uint16_t(((i * 7) & 255) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        break;
    }
    }
}

// Writes the picture with libtiff; its samples are a pattern of x, y and
// the channel, different in every pixel of the sizes used (in their top
// bits, for depths under eight).
bool WritePixels(const std::string& path, const Layout& l, uint16_t orientation, uint32_t w, uint32_t h) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    SetTags(tif, l, orientation, w, h);
    const uint16_t bits = BitsOf(l), spp = SamplesPerPixel(l);
    // Separate planes mean one pass per channel with one sample per pixel in a row; otherwise one
    // pass holds all channels interleaved. RGB gives 3 and 1 in planes, 1 and 3 interleaved.
    const uint16_t planes = l.separatePlanes ? spp : 1, perRow = l.separatePlanes ? 1 : spp;
    // The sum wraps at 256: x 10, y 2, channel 0 gives 290 + 142 + 20 % 13 = 439, stored as 183.
    auto sample = [](uint32_t x, uint32_t y, uint32_t c) { return uint8_t(x * 29 + y * 71 + c * 97 + (x * y) % 13); };
    // Depends on the tags already set. It covers the full picture width, for one plane if they are
    // separate, rounded up to whole bytes: 9 one-bit pixels take 2.
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    auto fill = [&](uint32_t y, uint16_t plane) {
        // Samples under eight bits are ORed into place below, so bits left from the previous row
        // would mix with the new ones.
        std::fill(row.begin(), row.end(), 0);
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t k = 0; k < perRow; ++k) {
                const uint32_t c = l.separatePlanes ? plane : k;
                // An index in samples, not bytes; each depth below turns it into its own position.
                const size_t at = size_t(x) * perRow + k;
                const uint8_t v = sample(x, y, c);
                if (bits == 16) {
                    // The pattern byte goes on top and a second pattern below it. At x 2, y 3,
                    // channel 0, v is 21 and the low byte 17, giving 0x1511. It is stored in the
                    // machine's own byte order, which libtiff expects from its callers.
                    const uint16_t wide = uint16_t(v << 8 | uint8_t(x * 7 + y));
                    std::memcpy(&row[at * 2], &wide, 2);
                } else if (bits == 8) {
                    row[at] = v;
                } else {
                    const size_t bit = at * bits;
                    // Keeps the top bits of v and packs samples from the high end of each byte. At
                    // two bits, sample 5 starts at bit 10, so it lands in byte 1 shifted left by
                    // 4: v of 0xB5 gives 2, stored as 0x20. Depths 1, 2 and 4 divide 8, so no
                    // sample crosses a byte.
                    row[bit / 8] |= uint8_t((v >> (8 - bits)) << (8 - bits - bit % 8));
                }
            }
    };
    bool ok = true;
    if (!l.rowsPerStrip) {
        const uint32_t tw = l.tileWidth, th = l.tileLength;
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)), 0);
        const size_t tileRow = size_t(TIFFTileRowSize(tif));
        for (uint16_t plane = 0; plane < planes && ok; ++plane)
            for (uint32_t ty = 0; ty < h && ok; ty += th)
                for (uint32_t tx = 0; tx < w && ok; tx += tw) {
                    // Tiles at the right and bottom edges are written at full size; clearing keeps
                    // samples of the previous tile out of the part beyond the picture.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t y = ty; y < ty + th && y < h; ++y) {
                        fill(y, plane);
                        const size_t from = size_t(tx) * perRow * bits / 8;
                        // The last tile of a row may reach past the picture. For 37 RGB pixels of
                        // 8 bits the row has 111 bytes; the tile at x 32 starts at byte 96 and
                        // copies 15 of its 48.
                        const size_t n = std::min(tileRow, row.size() - from);
                        std::copy_n(row.begin() + ptrdiff_t(from), n, tile.begin() + ptrdiff_t((y - ty) * tileRow));
                    }
                    ok = TIFFWriteTile(tif, tile.data(), tx, ty, 0, plane) >= 0;
                }
    } else {
        // Planes go outermost so that each one's rows are written in sequence, as scanline writing
        // into compressed strips requires.
        for (uint16_t plane = 0; plane < planes && ok; ++plane)
            for (uint32_t y = 0; y < h && ok; ++y) {
                fill(y, plane);
                ok = TIFFWriteScanline(tif, row.data(), y, plane) >= 0;
            }
    }
    // Closing flushes the last strip and writes the directory, so the file can be read only after
    // this.
    TIFFClose(tif);
    return ok;
}

// The picture, its strips (or tiles) copied as they are coded, each
// followed by `l.slack` zero bytes that its byte count takes in.
bool WriteTiff(const std::string& path, const Layout& l, uint16_t orientation, uint32_t w, uint32_t h) {
    if (l.slack == 0) return WritePixels(path, l, orientation, w, h);
    const std::string plain = path + ".plain";
    if (!WritePixels(plain, l, orientation, w, h)) return false;
    TIFF* in = TIFFOpen(plain.c_str(), "r");
    TIFF* out = in ? TIFFOpen(path.c_str(), "w") : nullptr;
    bool ok = out != nullptr;
    if (ok) {
        SetTags(out, l, orientation, w, h);
        const bool tiled = TIFFIsTiled(in);
        // With separate planes the count already takes in every plane: 37x23 RGB in 32x48 tiles
        // gives 2 tiles for each of 3 planes, 6 in all.
        const uint32_t striles = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
        for (uint32_t i = 0; i < striles && ok; ++i) {
            const uint64_t count = TIFFGetStrileByteCount(in, i);
            // The read fills the first `count` bytes and the tail stays zero. A strip of 100 bytes
            // with a slack of 37 makes a 137-byte buffer.
            std::vector<uint8_t> raw(size_t(count) + l.slack, 0);
            const tmsize_t n = static_cast<tmsize_t>(count), all = static_cast<tmsize_t>(raw.size());
            // Raw calls neither decode nor encode, so the data stays as coded. The larger size
            // handed to the write becomes the strip's byte count, and a short transfer on either
            // side fails the case.
            ok = (tiled ? TIFFReadRawTile(in, i, raw.data(), n) : TIFFReadRawStrip(in, i, raw.data(), n)) == n &&
                 (tiled ? TIFFWriteRawTile(out, i, raw.data(), all) : TIFFWriteRawStrip(out, i, raw.data(), all)) == all;
        }
    }
    if (out) TIFFClose(out);
    if (in) TIFFClose(in);
    std::remove(plain.c_str());
    return ok;
}

// The file without its StripByteCounts entry. Only for classic
// little-endian files, as libtiff writes them on this machine.
bool DropByteCounts(std::vector<uint8_t>& file) {
    auto at16 = [&](size_t o) { return uint16_t(file[o] | file[o + 1] << 8); };
    if (file.size() < 8 || file[0] != 'I' || file[1] != 'I') return false;
    // Bytes 4 to 7 of a classic header hold the offset of the first directory, lowest byte first.
    const size_t ifd = size_t(file[4]) | size_t(file[5]) << 8 | size_t(file[6]) << 16 | size_t(file[7]) << 24;
    if (ifd + 2 > file.size()) return false;
    const uint16_t n = at16(ifd);
    // A directory is a two-byte entry count, 12 bytes per entry and a four-byte offset of the next
    // directory. With 12 entries that is 2 + 144 + 4 = 150 bytes.
    const size_t end = ifd + 2 + size_t(n) * 12 + 4;
    if (end > file.size()) return false;
    for (uint16_t i = 0; i < n; ++i) {
        const size_t entry = ifd + 2 + size_t(i) * 12;
        if (at16(entry) != TIFFTAG_STRIPBYTECOUNTS) continue;
        // The later entries and the next directory's offset move up in
        // place, so that values stored after the directory stay where their
        // offsets point.
        std::copy(file.begin() + ptrdiff_t(entry + 12), file.begin() + ptrdiff_t(end), file.begin() + ptrdiff_t(entry));
        // After the move the old last 12 bytes are a leftover copy outside the shortened
        // directory.
        std::fill(file.begin() + ptrdiff_t(end - 12), file.begin() + ptrdiff_t(end), uint8_t(0));
        // The count must drop with the entry, or a reader would take the next directory's offset
        // and the zeroed bytes for one more entry.
        file[ifd] = uint8_t(n - 1);
        file[ifd + 1] = uint8_t((n - 1) >> 8);
        return true;
    }
    return false;
}

// libtiff's RGBA of the file, top row first.
bool ReadReference(const std::string& path, uint32_t w, uint32_t h, std::vector<uint32_t>& raster) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    raster.assign(size_t(w) * h, 0);
    // Asking for the top-left origin gives rows from the top, where the plain call would give them
    // from the bottom. The final 1 makes libtiff stop at an error, so damaged data fails the read
    // and does not yield a partly filled reference.
    const int ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1);
    TIFFClose(tif);
    return ok != 0;
}

// Each case writes one file, reads it once through libtiff and once through Picture, and compares
// every pixel and padding byte.
TEST(PictureTiffLayoutTest, EveryOrientationAndLayoutReadsAsLibtiffsRgba) {
    // The process id keeps runs going on at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("orvix-tiff-layout-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "case.tif").string();
    // The third value is the rows per strip: 0 selects tiles, and 1000 exceeds the tallest size,
    // 23, so the picture is a single strip. The estimated-count layouts need that single strip.
    const Layout layouts[] = {
        {Samples::Rgb, COMPRESSION_LZW, 2},
        {Samples::Rgb, COMPRESSION_NONE, 1000},
        {Samples::Rgb, COMPRESSION_ADOBE_DEFLATE, 0},
        {Samples::Gray, COMPRESSION_PACKBITS, 3},
        {Samples::MinIsWhite, COMPRESSION_CCITTFAX4, 4},
        {Samples::MinIsWhite, COMPRESSION_PACKBITS, 0},
        {Samples::Palette, COMPRESSION_LZW, 5},
        {Samples::Rgba, COMPRESSION_NONE, 2},
        // Uncompressed tiles of fewer bytes than the library reads ahead.
        {Samples::MinIsWhite, COMPRESSION_NONE, 0},
        {.samples = Samples::Gray, .compression = COMPRESSION_NONE, .rowsPerStrip = 0, .tileWidth = 32,
         .tileLength = 48, .bits = 2},
        {.samples = Samples::Gray, .compression = COMPRESSION_NONE, .rowsPerStrip = 0, .bits = 16},
        {.samples = Samples::Palette, .compression = COMPRESSION_NONE, .rowsPerStrip = 0, .bits = 4},
        {.samples = Samples::MinIsWhite, .compression = COMPRESSION_NONE, .rowsPerStrip = 0, .bits = 8},
        {.samples = Samples::Rgba, .compression = COMPRESSION_NONE, .rowsPerStrip = 0, .separatePlanes = true},
        // Other depths, codings and planes.
        {.samples = Samples::MinIsWhite, .compression = COMPRESSION_LZW, .rowsPerStrip = 1, .bits = 4},
        {.samples = Samples::Gray, .compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 1000, .bits = 4},
        {.samples = Samples::Palette, .compression = COMPRESSION_PACKBITS, .rowsPerStrip = 0, .tileWidth = 32,
         .tileLength = 48, .bits = 2},
        {.samples = Samples::Rgb, .compression = COMPRESSION_LZW, .rowsPerStrip = 3, .bits = 16,
         .separatePlanes = true, .predictor = PREDICTOR_HORIZONTAL},
        // Byte counts that run past the coded data.
        {.samples = Samples::Rgb, .compression = COMPRESSION_NONE, .rowsPerStrip = 3, .slack = 37},
        {.samples = Samples::MinIsWhite, .compression = COMPRESSION_NONE, .rowsPerStrip = 1, .slack = 1},
        {.samples = Samples::Gray, .compression = COMPRESSION_LZW, .rowsPerStrip = 1, .bits = 16, .slack = 1,
         .predictor = PREDICTOR_HORIZONTAL},
        {.samples = Samples::Palette, .compression = COMPRESSION_PACKBITS, .rowsPerStrip = 7, .bits = 2,
         .slack = 4000},
        {.samples = Samples::Rgb, .compression = COMPRESSION_ADOBE_DEFLATE, .rowsPerStrip = 0, .tileWidth = 32,
         .tileLength = 48, .separatePlanes = true, .slack = 37},
        {.samples = Samples::MinIsWhite, .compression = COMPRESSION_CCITTFAX4, .rowsPerStrip = 5, .slack = 37},
        {.samples = Samples::Gray, .compression = COMPRESSION_LZW, .rowsPerStrip = 1000, .countsEstimated = true},
        {.samples = Samples::MinIsWhite, .compression = COMPRESSION_NONE, .rowsPerStrip = 1000,
         .countsEstimated = true},
        {.samples = Samples::Rgb, .compression = COMPRESSION_PACKBITS, .rowsPerStrip = 1000, .bits = 16,
         .countsEstimated = true},
    };
    // Widths around the eight-pixel steps and the four-byte row padding.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {2, 3}, {3, 2}, {7, 5}, {8, 1}, {9, 4}, {17, 9}, {37, 23}};
    int cases = 0;
    for (const Layout& layout : layouts)
        for (uint16_t orientation = 1; orientation <= 8; ++orientation)
            for (const auto& [w, h] : sizes) {
                const std::string name = LayoutName(layout, orientation, w, h);
                ASSERT_TRUE(WriteTiff(path, layout, orientation, w, h)) << name;
                std::vector<uint8_t> bytes;
                {
                    // The inner scope closes this stream before the same path may be rewritten
                    // below.
                    std::ifstream in(path, std::ios::binary);
                    bytes.assign(std::istreambuf_iterator<char>(in), {});
                }
                // The changed bytes go back to disk because libtiff reads the path while Picture
                // decodes the buffer; both must see the same file.
                if (layout.countsEstimated) {
                    ASSERT_TRUE(DropByteCounts(bytes)) << name;
                    // The temporary stream is flushed and closed at the end of this statement,
                    // before the reference is read.
                    std::ofstream(path, std::ios::binary | std::ios::trunc)
                        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
                }
                std::vector<uint32_t> reference;
                ASSERT_TRUE(ReadReference(path, w, h, reference)) << name;
                Picture picture;
                std::string error;
                ASSERT_TRUE(picture.Decode(bytes, &error)) << name << ": " << error;
                // Width and height are expected as stored for all eight orientations, including 5
                // to 8, whose definition exchanges rows and columns.
                ASSERT_EQ(picture.Width(), w) << name;
                ASSERT_EQ(picture.Height(), h) << name;
                ASSERT_EQ(picture.Stride(), Picture::StrideFor(w)) << name;
                ASSERT_EQ(picture.BitsSize(), Picture::StrideFor(w) * h) << name;
                for (uint32_t y = 0; y < h; ++y) {
                    for (uint32_t x = 0; x < w; ++x) {
                        const uint32_t abgr = reference[size_t(y) * w + x];
                        // libtiff packs red in the lowest byte, while GetPixel is compared as red,
                        // green, blue from the top: 0xFF332211 becomes 0x112233. Alpha is left out
                        // of the comparison.
                        const uint32_t rgb = (TIFFGetR(abgr) << 16) | (TIFFGetG(abgr) << 8) | TIFFGetB(abgr);
                        ASSERT_EQ(picture.GetPixel(x, y), rgb) << name << " at " << x << "," << y;
                    }
                    const uint8_t* row = picture.RowFromTop(y);
                    // Pixels take three bytes each, so padding starts at w * 3. With rows padded
                    // to four bytes, width 7 uses 21 bytes and leaves 3 to check.
                    for (size_t b = size_t(w) * 3; b < picture.Stride(); ++b)
                        ASSERT_EQ(row[b], 0) << name << ": padding of row " << y;
                }
                ++cases;
            }
    // Guards against a loop that quietly skips cases. The factors are the orientations and the
    // entries in `sizes`, so adding a size means changing the second 8.
    EXPECT_EQ(cases, int(std::size(layouts)) * 8 * 8);
    // With an error code, a failed removal does not throw and so does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace orvix
