// TIFF pictures of every orientation, sample layout and odd size read as
// libtiff's own RGBA reader gives them top row first, pixel for pixel, with
// the picture's row padding zero: the decoder reads the raster bottom row
// first and turns it into the picture's rows in the same memory, and this
// holds that path to the plain one.
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <cstdio>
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

enum class Samples { Rgb, Gray, Bilevel, Palette, Rgba };

struct Layout {
    Samples samples;
    uint16_t compression;
    bool tiled;
    uint32_t rowsPerStrip;
};

std::string LayoutName(const Layout& l, uint16_t orientation, uint32_t w, uint32_t h) {
    static const char* names[] = {"rgb", "gray", "bilevel", "palette", "rgba"};
    return std::string(names[int(l.samples)]) + " compression " + std::to_string(l.compression) +
           (l.tiled ? " tiled" : " strips of " + std::to_string(l.rowsPerStrip)) + " orientation " +
           std::to_string(orientation) + " " + std::to_string(w) + "x" + std::to_string(h);
}

// Writes the picture with libtiff; its samples are a pattern of x, y and
// the channel, different in every pixel of the sizes used.
bool WriteTiff(const std::string& path, const Layout& l, uint16_t orientation, uint32_t w, uint32_t h) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    const uint16_t spp = l.samples == Samples::Rgb ? 3 : l.samples == Samples::Rgba ? 4 : 1;
    const uint16_t bits = l.samples == Samples::Bilevel ? 1 : 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    switch (l.samples) {
    case Samples::Rgb: TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB); break;
    case Samples::Rgba: {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        break;
    }
    case Samples::Gray: TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK); break;
    case Samples::Bilevel: TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE); break;
    case Samples::Palette: {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        std::vector<uint16_t> r(256), g(256), b(256);
        for (int i = 0; i < 256; ++i) {
            r[i] = uint16_t(i * 257);
            g[i] = uint16_t((255 - i) * 257);
            b[i] = uint16_t(((i * 7) & 255) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        break;
    }
    }
    auto sample = [](uint32_t x, uint32_t y, uint32_t c) { return uint8_t(x * 29 + y * 71 + c * 97 + (x * y) % 13); };
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    auto fill = [&](uint32_t y) {
        std::fill(row.begin(), row.end(), 0);
        for (uint32_t x = 0; x < w; ++x) {
            if (bits == 1) {
                if (sample(x, y, 0) & 0x10) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else {
                for (uint32_t c = 0; c < spp; ++c) row[size_t(x) * spp + c] = sample(x, y, c);
            }
        }
    };
    bool ok = true;
    if (l.tiled) {
        const uint32_t tw = 16, th = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tw);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, th);
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)), 0);
        const size_t tileRow = size_t(TIFFTileRowSize(tif));
        for (uint32_t ty = 0; ty < h && ok; ty += th)
            for (uint32_t tx = 0; tx < w && ok; tx += tw) {
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t y = ty; y < ty + th && y < h; ++y) {
                    fill(y);
                    const size_t from = size_t(tx) * spp * bits / 8;
                    const size_t n = std::min(tileRow, row.size() - from);
                    std::copy_n(row.begin() + ptrdiff_t(from), n, tile.begin() + ptrdiff_t((y - ty) * tileRow));
                }
                ok = TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
            }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
        for (uint32_t y = 0; y < h && ok; ++y) {
            fill(y);
            ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
        }
    }
    TIFFClose(tif);
    return ok;
}

// libtiff's RGBA of the file, top row first.
bool ReadReference(const std::string& path, uint32_t w, uint32_t h, std::vector<uint32_t>& raster) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    raster.assign(size_t(w) * h, 0);
    const int ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1);
    TIFFClose(tif);
    return ok != 0;
}

TEST(PictureTiffLayoutTest, EveryOrientationAndLayoutReadsAsLibtiffsRgba) {
    const fs::path dir = fs::temp_directory_path() / ("orvix-tiff-layout-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "case.tif").string();
    const Layout layouts[] = {
        {Samples::Rgb, COMPRESSION_LZW, false, 2},     {Samples::Rgb, COMPRESSION_NONE, false, 1000},
        {Samples::Rgb, COMPRESSION_ADOBE_DEFLATE, true, 0}, {Samples::Gray, COMPRESSION_PACKBITS, false, 3},
        {Samples::Bilevel, COMPRESSION_CCITTFAX4, false, 4}, {Samples::Bilevel, COMPRESSION_PACKBITS, true, 0},
        {Samples::Palette, COMPRESSION_LZW, false, 5},  {Samples::Rgba, COMPRESSION_NONE, false, 2},
    };
    // Widths around the eight-pixel steps and the four-byte row padding.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {2, 3}, {3, 2}, {7, 5}, {8, 1}, {9, 4}, {17, 9}, {37, 23}};
    int cases = 0;
    for (const Layout& layout : layouts)
        for (uint16_t orientation = 1; orientation <= 8; ++orientation)
            for (const auto& [w, h] : sizes) {
                const std::string name = LayoutName(layout, orientation, w, h);
                ASSERT_TRUE(WriteTiff(path, layout, orientation, w, h)) << name;
                std::ifstream in(path, std::ios::binary);
                const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
                std::vector<uint32_t> reference;
                ASSERT_TRUE(ReadReference(path, w, h, reference)) << name;
                Picture picture;
                std::string error;
                ASSERT_TRUE(picture.Decode(bytes, &error)) << name << ": " << error;
                ASSERT_EQ(picture.Width(), w) << name;
                ASSERT_EQ(picture.Height(), h) << name;
                ASSERT_EQ(picture.Stride(), Picture::StrideFor(w)) << name;
                ASSERT_EQ(picture.BitsSize(), Picture::StrideFor(w) * h) << name;
                for (uint32_t y = 0; y < h; ++y) {
                    for (uint32_t x = 0; x < w; ++x) {
                        const uint32_t abgr = reference[size_t(y) * w + x];
                        const uint32_t rgb = (TIFFGetR(abgr) << 16) | (TIFFGetG(abgr) << 8) | TIFFGetB(abgr);
                        ASSERT_EQ(picture.GetPixel(x, y), rgb) << name << " at " << x << "," << y;
                    }
                    const uint8_t* row = picture.RowFromTop(y);
                    for (size_t b = size_t(w) * 3; b < picture.Stride(); ++b)
                        ASSERT_EQ(row[b], 0) << name << ": padding of row " << y;
                }
                ++cases;
            }
    EXPECT_EQ(cases, 8 * 8 * 8);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace orvix
