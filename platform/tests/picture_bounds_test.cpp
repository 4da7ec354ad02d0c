// Each reader that a header can ask for far more than the data hold (GIF,
// JPEG, JPEG 2000), against a table of such files and of real pictures of
// the same kinds: a hostile file is refused, in a child whose peak memory
// is measured; a real one decodes to what Pillow decodes. Beside them, the
// stored cases of picture_cases/ (make_picture_cases.py): damaged TIFFs of
// every coding, refused as cheaply, and valid pictures far larger than
// their files, read whole.
#include "platform/picture.h"
#include "platform/reasons.h"
#include "platform/testing/child_peak.h"
#include "platform/testing/picture_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>

namespace orvix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::Rgb;

// What refusing a hostile file may raise the peak by: tens of MiB, where
// decoding what the headers claim would take hundreds or thousands.
constexpr long kRefusalPeakKb = 64 * 1024 + test::kFreedMemoryHeldKb;

// The same JPEG coded anew with arithmetic coding, sequential or
// progressive; the coefficients, and so the pixels, stay as they were.
std::vector<uint8_t> ArithmeticCoded(const std::vector<uint8_t>& jpeg, bool progressive) {
    jpeg_decompress_struct in {};
    jpeg_compress_struct out {};
    jpeg_error_mgr inErr {}, outErr {};
    in.err = jpeg_std_error(&inErr);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    out.err = jpeg_std_error(&outErr);
    jpeg_create_compress(&out);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    jpeg_copy_critical_parameters(&in, &out);
    out.arith_code = TRUE;
    if (progressive) jpeg_simple_progression(&out);
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_finish_decompress(&in);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    std::free(buffer);
    return bytes;
}

// A 256 x 192 picture of smooth colour with some noise, as libjpeg codes
// it (baseline, progressive or arithmetic-coded).
std::vector<uint8_t> CodedPicture(bool progressive, bool arithmetic) {
    jpeg_compress_struct out {};
    jpeg_error_mgr err {};
    out.err = jpeg_std_error(&err);
    jpeg_create_compress(&out);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    out.image_width = 256;
    out.image_height = 192;
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, 90, TRUE);
    out.arith_code = arithmetic ? TRUE : FALSE;
    if (progressive) jpeg_simple_progression(&out);
    jpeg_start_compress(&out, TRUE);
    std::vector<uint8_t> row(256 * 3);
    for (uint32_t y = 0; y < 192; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            row[3 * x] = static_cast<uint8_t>(x);
            row[3 * x + 1] = static_cast<uint8_t>((x * 7 + y * 13) * 2654435761u >> 27);
            row[3 * x + 2] = static_cast<uint8_t>(y);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&out, rows, 1);
    }
    jpeg_finish_compress(&out);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&out);
    std::free(buffer);
    return bytes;
}

// A JPEG whose data end early, or whose scan holds a marker where its data
// should go on, is refused rather than shown with grey rows; libjpeg only
// warns of either. The same pictures whole still read.
TEST(PictureJpegDamageTest, CutAndBrokenScansAreRefused) {
    const std::string cutShort = ReasonText(Reason::PictureCutShort, {"JPEG"});
    const std::string undecodable = ReasonText(Reason::PictureUndecodable, {"JPEG"});
    const auto cut = [](std::vector<uint8_t> b, double keep) {
        b.resize(static_cast<size_t>(b.size() * keep));
        return b;
    };
    // The end marker in the middle of the last scan: its rest is lost.
    const auto ended = [](std::vector<uint8_t> b) {
        const size_t at = b.size() * 6 / 10;
        b.resize(at);
        b.insert(b.end(), {0xFF, 0xD9});
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string reason;  // empty: reads
    };
    const std::vector<uint8_t> baseline = CodedPicture(false, false), progressive = CodedPicture(true, false),
                               arithmetic = CodedPicture(false, true), both = CodedPicture(true, true);
    const Case cases[] = {
        {"baseline", baseline, ""},
        {"progressive", progressive, ""},
        {"arithmetic", arithmetic, ""},
        {"arithmetic progressive", both, ""},
        {"baseline cut at 60 %", cut(baseline, 0.6), cutShort},
        {"progressive cut at 60 %", cut(progressive, 0.6), cutShort},
        {"arithmetic cut at 60 %", cut(arithmetic, 0.6), cutShort},
        {"baseline ended at 60 %", ended(baseline), undecodable},
        {"progressive ended at 60 %", ended(progressive), undecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        std::string error;
        const bool decoded = picture.Decode(c.bytes, &error);
        if (c.reason.empty()) {
            EXPECT_TRUE(decoded) << error;
            EXPECT_EQ(picture.Width(), 256u);
        } else {
            EXPECT_FALSE(decoded);
            EXPECT_EQ(error.substr(0, c.reason.size()), c.reason);
        }
    }
}

struct Case {
    std::string reader, name, kind;
    uint32_t width = 0, height = 0;
    size_t frames = 0;
    int tolerance = 0;
};

class PictureBoundsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("orvix_picture_bounds_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        const std::string cmd = "/usr/bin/python3 '" ORVIX_SOURCE_DIR "/platform/tests/picture_bounds_fixtures.py' " +
                                std::string(GetParam()) + " '" + m_dir.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream manifest(m_dir / "manifest");
        std::string line;
        while (std::getline(manifest, line)) {
            std::istringstream in(line);
            Case c;
            in >> c.reader >> c.name >> c.kind >> c.width >> c.height >> c.frames >> c.tolerance;
            m_cases.push_back(c);
        }
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
    std::vector<Case> m_cases;
};

TEST_P(PictureBoundsTest, HostileFilesAreRefusedCheaplyAndRealOnesRead) {
    int hostile = 0, real = 0;
    for (const Case& c : m_cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = ReadFileBytes(m_dir / c.name);
        ASSERT_FALSE(bytes.empty());
        if (c.kind == "refuse") {
            ++hostile;
            const test::ChildPeak peak = test::ChildPeakGrowth([&] {
                Picture picture;
                std::string error;
                if (picture.Decode(bytes, &error)) return 1;
                return error.empty() ? 2 : 0;
            });
            EXPECT_EQ(peak.ExitCode(), 0) << "1: decoded, 2: refused without a reason";
            EXPECT_LT(peak.growthKb, kRefusalPeakKb);
            continue;
        }
        ++real;
        if (c.kind == "arith" || c.kind == "arithprog") bytes = ArithmeticCoded(bytes, c.kind == "arithprog");
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(bytes, &error)) << error;
        ASSERT_EQ(picture.Width(), c.width);
        ASSERT_EQ(picture.Height(), c.height);
        ASSERT_EQ(picture.FrameCount(), c.frames);
        const std::vector<uint8_t> ref = ReadFileBytes(m_dir / (c.name + ".ref"));
        const size_t frameBytes = size_t(c.width) * c.height * 3;
        ASSERT_EQ(ref.size(), frameBytes * c.frames);
        for (size_t f = 0; f < c.frames; ++f) {
            const std::vector<uint8_t> got = Rgb(picture.Frame(f));
            int worst = 0;
            size_t first = got.size();
            for (size_t k = 0; k < got.size(); ++k) {
                const int d = std::abs(int(got[k]) - int(ref[f * frameBytes + k]));
                if (d > c.tolerance && first == got.size()) first = k;
                worst = std::max(worst, d);
            }
            EXPECT_LE(worst, c.tolerance) << "frame " << f << ", first difference at byte " << first;
        }
    }
    EXPECT_GE(hostile, 3);
    EXPECT_GE(real, 5);
}

fs::path StoredCase(const char* name) { return fs::path(ORVIX_SOURCE_DIR) / "platform/tests/picture_cases" / name; }

// Pages that claim 8000 x 8000 (or 256 x 256 in 16 strips, or 2000 x 2000
// in three sample planes) while a strip, tile or plane holds only its
// first bytes. Fax and JPEG fill what their data lack and
// NeXT whitens every row it is asked for, so these once gave blank pages.
TEST(PictureCasesTest, DamagedTiffsAreRefusedCheaply) {
    const char* const names[] = {
        "tiff_cut_zstd", "tiff_cut_lzma", "tiff_cut_webp", "tiff_cut_lerc", "tiff_cut_jpeg",
        "tiff_cut_jpeg_scan", "tiff_cut_g3", "tiff_cut_g4", "tiff_cut_ccitt_rle", "tiff_cut_next",
        "tiff_cut_thunderscan", "tiff_cut_pixarlog", "tiff_cut_sgilog", "tiff_tile_cut_zstd",
        "tiff_plane_cut_zstd", "tiff_last_strip_cut_deflate", "tiff_last_strip_cut_g4",
        "tiff_cut_jpeg_scan_ended", "tiff_g4_8000_file_cut_in_last_strip",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadFileBytes(StoredCase(name));
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(Picture::DetectType(bytes), PictureType::Tiff);
        const test::ChildPeak peak = test::ChildPeakGrowth([&] {
            Picture picture;
            std::string error;
            if (picture.Decode(bytes, &error)) return 1;
            return error.find("TIFF") == std::string::npos ? 2 : 0;
        });
        EXPECT_EQ(peak.ExitCode(), 0) << "1: decoded, 2: refused without a TIFF reason";
        EXPECT_LT(peak.growthKb, kRefusalPeakKb);
    }
}

// Damage that the decoder only warns about, going on with what it can
// (JPEG pads what its data lack with grey, fax fills a bad row, PackBits
// drops what overruns its row, old-style LZW stops where its strip does),
// refuses the page; so does a strip that runs
// past the end of the file, before any strip is decoded. A fax page of 125
// strips whose strip 31 is halved stops being read there: its refusal costs
// a quarter of the raster's 256 MB, where reading on cost all of it.
TEST(PictureCasesTest, TiffsDamagedWhereTheDecoderOnlyWarnsAreRefused) {
    const std::string undecodable = ReasonText(Reason::PictureStripUndecodable, {"TIFF"});
    const std::string cutShort = ReasonText(Reason::PictureCutShort, {"TIFF"});
    struct Case {
        const char* name;
        const std::string& reason;
        long peakKb;
    };
    const Case cases[] = {
        {"tiff_damaged_jpeg_strip", undecodable, kRefusalPeakKb},
        {"tiff_damaged_jpeg_strips16", undecodable, kRefusalPeakKb},
        {"tiff_damaged_jpeg_tiles", undecodable, kRefusalPeakKb},
        {"tiff_damaged_jpeg_rgb_strip", undecodable, kRefusalPeakKb},
        {"tiff_damaged_jpeg_grey_strip", undecodable, kRefusalPeakKb},
        {"tiff_damaged_jpeg_grey_planes", undecodable, kRefusalPeakKb},
        {"tiff_damaged_jpeg_cmyk_strip", undecodable, kRefusalPeakKb},
        {"tiff_damaged_jpeg_cmyk_planes", undecodable, kRefusalPeakKb},
        {"tiff_damaged_jpeg_two_pages", undecodable, kRefusalPeakKb},
        {"tiff_cut_jpeg_scan_ended", undecodable, kRefusalPeakKb},
        {"tiff_damaged_g3_tiles_cut", undecodable, kRefusalPeakKb},
        {"tiff_damaged_g4_row_strips_too_long", undecodable, kRefusalPeakKb},
        {"tiff_damaged_packbits_overrun", undecodable, kRefusalPeakKb},
        {"tiff_damaged_old_style_lzw", undecodable, kRefusalPeakKb},
        {"tiff_g4_8000_file_cut_in_last_strip", cutShort, 8 * 1024 + test::kFreedMemoryHeldKb},
        {"tiff_g4_8000_strip_31_halved", undecodable, 128 * 1024 + test::kFreedMemoryHeldKb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = ReadFileBytes(StoredCase(c.name));
        ASSERT_FALSE(bytes.empty());
        Picture picture;
        std::string error;
        EXPECT_FALSE(picture.Decode(bytes, &error));
        EXPECT_EQ(error.substr(0, error.find(": ", c.reason.size())), c.reason);
        const test::ChildPeak peak = test::ChildPeakGrowth([&] {
            Picture inChild;
            std::string ignored;
            return inChild.Decode(bytes, &ignored) ? 1 : 0;
        });
        EXPECT_EQ(peak.ExitCode(), 0);
        EXPECT_LT(peak.growthKb, c.peakKb);
    }
}

// The pixels of `file` as tiff2rgba gives them, RGB from the top row.
std::vector<uint8_t> ReferenceTiffPixels(const fs::path& file, uint32_t& width, uint32_t& height) {
    const fs::path out = fs::temp_directory_path() / ("orvix_tiff2rgba_" + std::to_string(::getpid()) + ".tif");
    const std::string cmd = "tiff2rgba -c none '" + file.string() + "' '" + out.string() + "' 2>/dev/null";
    std::vector<uint8_t> rgb;
    if (std::system(cmd.c_str()) != 0) return rgb;
    if (TIFF* tif = TIFFOpen(out.c_str(), "r")) {
        uint16_t samples = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize64(tif)));
        for (uint32_t y = 0; samples == 4 && y < height && TIFFReadScanline(tif, row.data(), y) == 1; ++y)
            for (uint32_t x = 0; x < width; ++x) rgb.insert(rgb.end(), &row[4 * size_t(x)], &row[4 * size_t(x) + 3]);
        TIFFClose(tif);
    }
    fs::remove(out);
    return rgb;
}

// Old-style codings read as tiff2rgba reads them, though their set-up
// warns of the kind of file. Old-style JPEG of one strip (with
// RowsPerStrip and without) or one tile, whose first strip is read in parts
// before the page: not a band of its first rows over and over. Old-style
// LZW: not refused for its notice.
TEST(PictureCasesTest, OldStyleCodingsReadAsTheReferenceTool) {
    for (const char* name : {"tiff_ojpeg_strip", "tiff_ojpeg_strip_no_rows", "tiff_ojpeg_tile", "tiff_old_style_lzw"}) {
        SCOPED_TRACE(name);
        uint32_t width = 0, height = 0;
        const std::vector<uint8_t> reference = ReferenceTiffPixels(StoredCase(name), width, height);
        ASSERT_EQ(reference.size(), size_t(width) * height * 3) << "tiff2rgba";
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(ReadFileBytes(StoredCase(name)), &error)) << error;
        ASSERT_EQ(picture.Width(), width);
        ASSERT_EQ(picture.Height(), height);
        const std::vector<uint8_t> got = Rgb(picture);
        const auto first = std::mismatch(got.begin(), got.end(), reference.begin()).first;
        EXPECT_TRUE(first == got.end()) << "first difference at pixel " << (first - got.begin()) / 3;
    }
}

// The first strip of every plane, or the first tile, is decoded before the
// rest: a page in tiles and in planes reads as Pillow drew it.
TEST(PictureCasesTest, TiledAndPlanarTiffsReadAsDrawn) {
    const std::vector<uint8_t> drawn = ReadFileBytes(StoredCase("tiff_layouts.rgb"));
    ASSERT_EQ(drawn.size(), 96u * 64 * 3);
    for (const char* name : {"tiff_tiles_zstd", "tiff_planes_lzw", "tiff_tiled_planes_deflate"}) {
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(ReadFileBytes(StoredCase(name)), &error)) << name << ": " << error;
        EXPECT_EQ(Rgb(picture), drawn) << name;
    }
}

// Valid pictures of a few hundred bytes to a few KB: each reads at its own
// size, every pixel as drawn.
TEST(PictureCasesTest, PicturesFarLargerThanTheirFilesReadWhole) {
    constexpr uint32_t kWhite = 0xFFFFFF;
    struct Case {
        const char* name;
        uint32_t width, height;
        int tolerance;
        std::function<uint32_t(uint32_t x, uint32_t y)> colour;
    };
    const Case cases[] = {
        // A fax page with a black bar.
        {"tiff_fax_8000", 8000, 8000, 0,
         [](uint32_t x, uint32_t y) { return x >= 1000 && x <= 2999 && y >= 2000 && y <= 2499 ? 0u : kWhite; }},
        {"jp2_white_2000", 2000, 2000, 0, [](uint32_t, uint32_t) { return kWhite; }},
        {"jp2_white_4000x3000", 4000, 3000, 0, [](uint32_t, uint32_t) { return kWhite; }},
        {"j2k_white_grey_4000x3000", 4000, 3000, 0,
         [](uint32_t x, uint32_t) { return x < 2000 ? kWhite : 0x808080u; }},
        // Arithmetic-coded, progressive.
        {"jpeg_arith_progressive_white_4000", 4000, 4000, 2, [](uint32_t, uint32_t) { return kWhite; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(ReadFileBytes(StoredCase(c.name)), &error)) << error;
        ASSERT_EQ(picture.Width(), c.width);
        ASSERT_EQ(picture.Height(), c.height);
        uint64_t wrong = 0;
        std::string first;
        for (uint32_t y = 0; y < c.height; ++y) {
            const uint8_t* row = picture.RowFromTop(y);
            for (uint32_t x = 0; x < c.width; ++x) {
                const uint32_t want = c.colour(x, y);
                const int got[3] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
                const int expected[3] = {int(want >> 16), int((want >> 8) & 0xFF), int(want & 0xFF)};
                bool same = true;
                for (int k = 0; k < 3; ++k) same = same && std::abs(got[k] - expected[k]) <= c.tolerance;
                if (same) continue;
                if (wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
            }
        }
        EXPECT_EQ(wrong, 0u) << "first at " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, PictureBoundsTest, ::testing::Values("gif", "jpeg", "j2k"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace orvix
