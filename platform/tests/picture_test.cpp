#include "platform/picture.h"
#include "platform/reasons.h"
#include "platform/testing/picture_bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

namespace orvix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::Rgb;

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}
std::string Script() { return std::string(ORVIX_SOURCE_DIR) + "/platform/tests/picture_fixtures.py"; }

struct Fixture {
    std::string name, file;
    uint32_t width = 0, height = 0;
    size_t frames = 0;
    std::vector<uint32_t> delays;
    int tolerance = 0;
    int bits = 0;
};

class PictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = fs::temp_directory_path() / ("orvix_pictures_" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        const std::string cmd = "/usr/bin/python3 '" + Script() + "' make '" + s_dir.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream manifest(s_dir / "manifest");
        std::string line;
        while (std::getline(manifest, line)) {
            std::istringstream in(line);
            Fixture f;
            std::string delays;
            in >> f.name >> f.file >> f.width >> f.height >> f.frames >> delays >> f.tolerance >> f.bits;
            std::stringstream ds(delays);
            std::string d;
            while (std::getline(ds, d, ',')) f.delays.push_back(static_cast<uint32_t>(std::stoul(d)));
            s_fixtures.push_back(f);
        }
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    static fs::path s_dir;
    static std::vector<Fixture> s_fixtures;
};
fs::path PictureTest::s_dir;
std::vector<Fixture> PictureTest::s_fixtures;

TEST_F(PictureTest, DecodesLikePillow) {
    ASSERT_GE(s_fixtures.size(), 50u);
    std::ofstream verify(s_dir / "verify.list");
    for (const Fixture& f : s_fixtures) {
        SCOPED_TRACE(f.name);
        Picture pic;
        std::string error;
        ASSERT_TRUE(pic.Load((s_dir / f.file).string(), &error)) << error;
        ASSERT_EQ(pic.Width(), f.width);
        ASSERT_EQ(pic.Height(), f.height);
        ASSERT_EQ(pic.FrameCount(), f.frames);
        EXPECT_EQ(pic.Stride() % 4, 0u);
        const auto ref = ReadFileBytes(s_dir / (f.name + ".ref"));
        const size_t frameBytes = size_t(f.width) * f.height * 3;
        ASSERT_EQ(ref.size(), frameBytes * f.frames);
        for (size_t i = 0; i < f.frames; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            if (f.frames > 1) { EXPECT_EQ(pic.FrameDelayMs(i), f.delays[i]); }
            const auto got = Rgb(pic.Frame(i));
            int worst = 0;
            size_t firstBad = got.size();
            for (size_t k = 0; k < got.size(); ++k) {
                const int d = std::abs(int(got[k]) - int(ref[i * frameBytes + k]));
                if (d > f.tolerance && firstBad == got.size()) firstBad = k;
                worst = std::max(worst, d);
            }
            EXPECT_LE(worst, f.tolerance) << "first difference at byte " << firstBad;
        }
        if (f.bits) { EXPECT_EQ(pic.BitsPerPixel(), f.bits); }

        // The packed DIB at the picture's own depth decodes back to the same
        // pixels here and in Pillow (wrapped in a file header).
        const auto dib = pic.PackedDib();
        Picture back;
        ASSERT_TRUE(back.DecodeDib(dib, &error)) << error;
        EXPECT_EQ(Rgb(back), Rgb(pic));
        std::vector<uint8_t> file = {'B', 'M'};
        const uint32_t size = static_cast<uint32_t>(14 + dib.size());
        const uint32_t colours = dib[32] | (dib[33] << 8);
        const uint32_t off = 14 + 40 + 4 * colours;
        for (uint32_t v : {size, 0u, off})
            for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(v >> (8 * k)));
        file.insert(file.end(), dib.begin(), dib.end());
        const fs::path dibPath = s_dir / (f.name + ".dib.bmp");
        WriteFile(dibPath, file);
        // Pillow must read back exactly the pixels we hold.
        const fs::path first = s_dir / (f.name + ".first");
        WriteFile(first, Rgb(pic));
        verify << "dib " << dibPath.string() << ' ' << first.string() << ' ' << f.width << ' ' << f.height
               << ' ' << pic.BitsPerPixel() << '\n';
        // And the 24-bit BMP we save.
        const fs::path saved = s_dir / (f.name + ".saved.bmp");
        ASSERT_TRUE(pic.SaveBmp(saved.string(), &error)) << error;
        verify << "dib " << saved.string() << ' ' << first.string() << ' ' << f.width << ' ' << f.height
               << " 24\n";
    }
    verify.close();
    const std::string cmd = "/usr/bin/python3 '" + Script() + "' verify '" + (s_dir / "verify.list").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "Pillow disagrees with a saved BMP or packed DIB (see the lines above)";
}

TEST_F(PictureTest, DetectsTheFormatByContent) {
    for (const Fixture& f : s_fixtures) {
        const auto bytes = ReadFileBytes(s_dir / f.file);
        const PictureType t = Picture::DetectType(bytes);
        EXPECT_NE(t, PictureType::Unknown) << f.name;
        const std::string prefix = f.name.substr(0, 3);
        if (prefix == "bmp") { EXPECT_EQ(t, PictureType::Bmp) << f.name; }
        if (prefix == "gif") { EXPECT_EQ(t, PictureType::Gif) << f.name; }
        if (prefix == "tga") { EXPECT_EQ(t, PictureType::Tga) << f.name; }
        if (prefix == "pcx") { EXPECT_EQ(t, PictureType::Pcx) << f.name; }
        if (prefix == "ras") { EXPECT_EQ(t, PictureType::SunRaster) << f.name; }
        if (prefix == "ico") { EXPECT_EQ(t, PictureType::Ico) << f.name; }
        if (prefix == "wbm") { EXPECT_EQ(t, PictureType::Wbmp) << f.name; }
    }
    EXPECT_EQ(Picture::DetectType(std::vector<uint8_t>{}), PictureType::Unknown);
    const std::string text = "hello, this is not a picture at all";
    EXPECT_EQ(Picture::DetectType(std::vector<uint8_t>(text.begin(), text.end())), PictureType::Unknown);
    Picture p;
    std::string error;
    EXPECT_FALSE(p.Decode(std::vector<uint8_t>(text.begin(), text.end()), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(p.Load((s_dir / "no-such-file.bmp").string(), &error));
    EXPECT_FALSE(p.Load(s_dir.string(), &error));
}

TEST_F(PictureTest, DecodeBmpFromMemory) {
    const auto bytes = ReadFileBytes(s_dir / "bmp8.dat");
    Picture a, b;
    ASSERT_TRUE(a.DecodeBmp(bytes));
    ASSERT_TRUE(b.Load((s_dir / "bmp8.dat").string()));
    EXPECT_EQ(Rgb(a), Rgb(b));
    // DecodeBmp takes only BMP.
    EXPECT_FALSE(a.DecodeBmp(ReadFileBytes(s_dir / "png_rgb.dat")));
    EXPECT_FALSE(a.IsValid());
}

// Truncated and bit-flipped copies of every fixture: each decodes or fails
// cleanly (ASan and UBSan watch the rest).
TEST_F(PictureTest, DamagedPicturesFailCleanly) {
    std::mt19937 rng(77);
    for (const Fixture& f : s_fixtures) {
        const auto good = ReadFileBytes(s_dir / f.file);
        std::vector<std::vector<uint8_t>> variants;
        for (size_t cut : {size_t(0), size_t(1), size_t(5), size_t(17), good.size() / 4, good.size() / 2,
                           good.size() - 1})
            variants.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(std::min(cut, good.size())));
        for (int k = 0; k < 24; ++k) {
            auto v = good;
            // Headers matter most: flip there more often.
            const size_t span = (k % 2) ? std::min<size_t>(v.size(), 64) : v.size();
            for (int n = 0; n < 1 + k % 3; ++n) v[rng() % span] ^= static_cast<uint8_t>(1u << (rng() % 8));
            variants.push_back(std::move(v));
        }
        for (const auto& v : variants) {
            Picture p;
            std::string error;
            if (p.Decode(v, &error)) {
                ASSERT_TRUE(p.IsValid()) << f.name;
                ASSERT_GE(p.BitsSize(), p.Stride() * p.Height());
                for (size_t i = 0; i < p.FrameCount(); ++i) ASSERT_EQ(p.Frame(i).Width(), p.Width());
                (void)p.PackedDib();
            } else {
                EXPECT_FALSE(error.empty()) << f.name;
                EXPECT_FALSE(p.IsValid());
            }
        }
    }
}

// A 2 x 1 BMP of 16-bit pixels with the given red, green and blue masks
// (a 40-byte header and the masks after it): pixels 0xF800 and 0x07E0. Its
// file size field says 1000, as a damaged file's may.
std::vector<uint8_t> MaskedBmp(uint32_t red, uint32_t green, uint32_t blue) {
    std::vector<uint8_t> b = {'B', 'M'};
    const auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(1000, 4);
    put(0, 4);
    put(14 + 40 + 12, 4);
    for (uint32_t v : {40u, 2u, 1u}) put(v, 4);
    put(1, 2);
    put(16, 2);
    for (uint32_t v : {3u, 4u, 0u, 0u, 0u, 0u, red, green, blue}) put(v, 4);
    put(0xF800, 2);
    put(0x07E0, 2);
    return b;
}

// Bit-field masks must each be one run of bits, none sharing a bit with
// another; otherwise no colour is meant and the picture is refused with
// that reason. Masks as most writers give them read as they say.
TEST(PictureBmpTest, MasksThatOverlapOrHaveGapsAreRefused) {
    struct Case {
        const char* name;
        uint32_t red, green, blue;
        uint32_t first, second;  // the pixels read, when it reads
    };
    const Case cases[] = {
        {"5-6-5", 0xF800, 0x07E0, 0x001F, 0xFF0000, 0x00FF00},
        {"5-5-5", 0x7C00, 0x03E0, 0x001F, 0xF60000, 0x08FF00},
        {"no blue", 0xF800, 0x07E0, 0, 0xFF0000, 0x00FF00},
        {"red and green overlap", 0xFC00, 0x07E0, 0x001F, 0, 0},
        {"red and blue overlap", 0xF800, 0x07E0, 0x00FF, 0, 0},
        {"green has a gap", 0xF800, 0x06E0, 0x001F, 0, 0},
        {"overlapping and with gaps", 0xF0F0, 0x3C3C, 0x0FF0, 0, 0},
    };
    const std::string refused = ReasonText(Reason::PictureMasksInvalid, {"BMP"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        std::string error;
        const bool decoded = p.Decode(MaskedBmp(c.red, c.green, c.blue), &error);
        if (c.first == 0) {
            EXPECT_FALSE(decoded);
            EXPECT_EQ(error, refused);
            continue;
        }
        ASSERT_TRUE(decoded) << error;
        ASSERT_EQ(p.Width(), 2u);
        EXPECT_EQ(p.GetPixel(0, 0), c.first);
        if (c.second) EXPECT_EQ(p.GetPixel(1, 0), c.second);
    }
}

// A PNG wider or higher than any picture may be is refused from its header
// with the limit, before libpng reads it.
TEST(PicturePngTest, SidesPastTheLimitAreRefusedWithTheLimit) {
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{65536, 2}, {2, 70000}, {0x7FFFFFFF, 1}}) {
        std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        for (uint32_t v : {width, height})
            for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
        png.insert(png.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});  // RGB; the CRC is not looked at first
        Picture p;
        std::string error;
        EXPECT_FALSE(p.Decode(png, &error));
        EXPECT_EQ(error, ReasonText(Reason::PictureSideOverLimit, {"PNG", width, height, kMaxPictureSide}));
    }
}

// A size past the limits is refused with the size and the limit it passes,
// whatever the format; a size of nothing says so.
TEST(PictureSizeTest, SizesPastTheLimitsSayTheLimit) {
    auto le = [](std::vector<uint8_t>& b, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto png = [](uint32_t width, uint32_t height) {
        std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
        std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
        for (uint32_t v : {width, height})
            for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(v >> shift));
        chunk.insert(chunk.end(), {8, 2, 0, 0, 0});
        const uint32_t crc = static_cast<uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
        b.insert(b.end(), chunk.begin(), chunk.end());
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(crc >> shift));
        b.insert(b.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});  // where libpng stops reading the header
        b.resize(b.size() + 64, 0);
        return b;
    };
    auto bmp = [&](int32_t width, int32_t height) {
        std::vector<uint8_t> b = {'B', 'M'};
        for (uint32_t v : {54u + 64u, 0u, 54u, 40u, uint32_t(width), uint32_t(height)}) le(b, v, 4);
        le(b, 1, 2);
        le(b, 24, 2);
        b.resize(54 + 64, 0);
        return b;
    };
    auto gif = [&](uint32_t width, uint32_t height) {
        std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
        le(b, width, 2);
        le(b, height, 2);
        b.insert(b.end(), {0, 0, 0, ';'});
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"PNG, 9000 x 9000", png(9000, 9000), ReasonText(Reason::PicturePixelsOverLimit, {"PNG", 9000, 9000, kMaxPicturePixels})},
        {"BMP, 9000 x 9000", bmp(9000, 9000), ReasonText(Reason::PicturePixelsOverLimit, {"BMP", 9000, 9000, kMaxPicturePixels})},
        {"BMP, 70000 wide", bmp(70000, 2), ReasonText(Reason::PictureSideOverLimit, {"BMP", 70000, 2, kMaxPictureSide})},
        {"BMP, top-down 70000 high", bmp(2, -70000), ReasonText(Reason::PictureSideOverLimit, {"BMP", 2, 70000, kMaxPictureSide})},
        {"BMP, no rows", bmp(16, 0), ReasonText(Reason::PictureSizeRefused, {"BMP"})},
        {"GIF, 9000 x 9000", gif(9000, 9000), ReasonText(Reason::PicturePixelsOverLimit, {"GIF", 9000, 9000, kMaxPicturePixels})},
    };
    for (const Case& c : cases) {
        Picture p;
        std::string error;
        EXPECT_FALSE(p.Decode(c.bytes, &error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
}

TEST_F(PictureTest, HostileSizesAreRefusedWithoutAllocating) {
    // BMP claiming 60000 x 60000 in a few bytes.
    std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                0x60, 0xEA, 0, 0, 0x60, 0xEA, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0};
    bmp.resize(80, 0);
    Picture p;
    std::string error;
    EXPECT_FALSE(p.Decode(bmp, &error));
    // Within the limits but the pixels are not there.
    bmp[18] = 0x00; bmp[19] = 0x10; bmp[20] = 0; bmp[21] = 0; // 4096
    bmp[22] = 0x00; bmp[23] = 0x10; bmp[24] = 0; bmp[25] = 0;
    EXPECT_FALSE(p.Decode(bmp, &error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    // GIF with a 65535 x 65535 logical screen.
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, ';'};
    EXPECT_FALSE(p.Decode(gif, &error));
    // PNM with a header beyond the side limit, and one whose data are short.
    const std::string pnm = "P6\n70000 2\n255\n";
    EXPECT_FALSE(p.Decode(std::vector<uint8_t>(pnm.begin(), pnm.end()), &error));
    const std::string pnm2 = "P5\n4000 4000\n255\nabc";
    EXPECT_FALSE(p.Decode(std::vector<uint8_t>(pnm2.begin(), pnm2.end()), &error));
    // Sun raster: RLE that would need far more bytes than it has.
    std::vector<uint8_t> ras = {0x59, 0xA6, 0x6A, 0x95, 0, 0, 0x10, 0, 0, 0, 0x10, 0, 0, 0, 0, 24,
                                0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 1};
    EXPECT_FALSE(p.Decode(ras, &error));
}

// A frame with its own colour table, followed by a second frame: the
// first is drawn in its own colours. The reader frees a frame's table when
// it reads the next descriptor, so these colours must have been taken
// before. Cut short in the second frame's data, the animation is refused,
// naming that frame, rather than shown as the one frame before it.
TEST(PictureGifTest, FrameKeepsItsColourTableAfterTheNextDescriptor) {
    const std::vector<uint8_t> head = {
        'G', 'I', 'F', '8', '7', 'a', 4, 0, 4, 0, 0x01, 0, 0,  // 4 x 4 screen, no global table
        0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0x81,                      // frame 1, a local table of 4
        0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x08, 0x0C, 0x00, 0x01, 0x04, 0x10, 0x38, 0x70, 0xA0, 0x40, 0x82, 0x07, 0x03, 0x02, 0x00,
        0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0x00};                     // frame 2, no table of its own
    std::vector<uint8_t> gif = head;
    gif.insert(gif.end(), {0x08, 0x0C, 0x00, 0x01, 0x04, 0x10, 0x38, 0x70, 0xA0, 0x40, 0x82, 0x07, 0x03, 0x02, 0x00, ';'});
    Picture p;
    std::string error;
    ASSERT_TRUE(p.Decode(gif, &error)) << error;
    ASSERT_EQ(p.Width(), 4u);
    ASSERT_EQ(p.Height(), 4u);
    ASSERT_EQ(p.FrameCount(), 2u);
    // A checkerboard of black and red, starting with black.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(p.Frame(0).GetPixel(x, y), ((x + y) % 2) ? 0xFF0000u : 0u) << x << "," << y;

    gif = head;
    gif.insert(gif.end(), {0x02, 0x05, 0x84});
    EXPECT_FALSE(p.Decode(gif, &error));
    EXPECT_EQ(error, "GIF data cut short in frame 2");
}

// A progressive 8 x 8 gray JPEG: a first DC scan (point transform 13) and
// then `refinements` DC refinement scans of one bit each; the first 13
// refine the bits in turn, any after them a bit already refined (an
// inconsistent progression, which libjpeg warns of). Every scan goes over
// all the picture's coefficients, so a large picture of many cheap scans
// would keep the decoder busy for minutes: past 500 scans the file is
// refused.
std::vector<uint8_t> ProgressiveJpeg(int refinements) {
    std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    j.resize(j.size() + 64, 1);
    j.insert(j.end(), {0xFF, 0xC2, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});
    j.insert(j.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});  // DC table 0: one code, "0" for 0
    j.resize(j.size() + 15, 0);
    j.push_back(0);
    j.insert(j.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0x0D, 0x7F});  // DC first scan, Al 13
    for (int i = 0; i < refinements; ++i) {
        const uint8_t bits = i < 13 ? static_cast<uint8_t>((13 - i) << 4 | (12 - i)) : 0x10;  // Ah, Al
        j.insert(j.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, bits, 0x7F});  // DC refinement
    }
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

TEST(PictureJpegTest, ProgressiveFilesOfTooManyScansAreRefused) {
    Picture p;
    std::string error;
    EXPECT_TRUE(p.Decode(ProgressiveJpeg(13), &error)) << error;
    EXPECT_EQ(p.Width(), 8u);
    EXPECT_FALSE(p.Decode(ProgressiveJpeg(20), &error));
    EXPECT_EQ(error.substr(0, 27), "JPEG data cannot be decoded");
    EXPECT_FALSE(p.Decode(ProgressiveJpeg(600), &error));
    EXPECT_EQ(error, "JPEG: too many scans");
}

TEST_F(PictureTest, ConcurrentDecodingGivesTheSamePictures) {
    std::vector<std::vector<uint8_t>> files;
    for (const Fixture& f : s_fixtures) files.push_back(ReadFileBytes(s_dir / f.file));
    std::vector<std::vector<uint8_t>> expected;
    for (const auto& bytes : files) {
        Picture p;
        EXPECT_TRUE(p.Decode(bytes));
        expected.push_back(Rgb(p));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < files.size(); ++i) {
                const size_t k = (i + t * 7) % files.size();
                Picture p;
                if (!p.Decode(files[k]) || Rgb(p) != expected[k]) ++mismatches;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(PictureOpsTest, PixelsCropAndResample) {
    Picture p;
    ASSERT_TRUE(p.Create(4, 3));
    EXPECT_EQ(p.Stride(), 12u);
    EXPECT_EQ(p.BitsPerPixel(), 24);
    p.SetPixel(0, 0, 0x112233);   // top-left
    p.SetPixel(3, 2, 0xAABBCC);   // bottom-right
    p.SetPixel(9, 9, 0xFFFFFF);   // outside: ignored
    EXPECT_EQ(p.GetPixel(0, 0), 0x112233u);
    EXPECT_EQ(p.GetPixel(9, 9), 0u);
    // Bottom-up storage: the top-left pixel lives in the last row.
    EXPECT_EQ(p.Bits()[2 * 12 + 0], 0x33);
    EXPECT_EQ(p.Bits()[3 * 3 + 2], 0xAA);

    Picture c = p;
    ASSERT_TRUE(c.Crop(2, 1, 10, 10)); // clipped to 2 x 2
    EXPECT_EQ(c.Width(), 2u);
    EXPECT_EQ(c.Height(), 2u);
    EXPECT_EQ(c.GetPixel(1, 1), 0xAABBCCu);
    EXPECT_FALSE(c.Crop(5, 0, 1, 1));

    Picture n = p;
    ASSERT_TRUE(n.Resample(8, 6, ResampleMode::Nearest));
    EXPECT_EQ(n.GetPixel(1, 1), 0x112233u);
    EXPECT_EQ(n.GetPixel(7, 5), 0xAABBCCu);
    EXPECT_FALSE(n.Resample(0, 5));

    // Bilinear enlargement of a two-pixel gradient, and box shrinking.
    Picture g;
    ASSERT_TRUE(g.Create(2, 1));
    g.SetPixel(0, 0, 0x000000);
    g.SetPixel(1, 0, 0xC8C8C8);
    ASSERT_TRUE(g.Resample(4, 1, ResampleMode::Bilinear));
    EXPECT_EQ(g.GetPixel(0, 0), 0u);
    EXPECT_EQ(g.GetPixel(1, 0), 0x323232u);
    EXPECT_EQ(g.GetPixel(2, 0), 0x969696u);
    EXPECT_EQ(g.GetPixel(3, 0), 0xC8C8C8u);
    ASSERT_TRUE(g.Resample(2, 1));
    EXPECT_EQ(g.GetPixel(0, 0), 0x191919u);
    EXPECT_EQ(g.GetPixel(1, 0), 0xAFAFAFu);
}

TEST(PictureOpsTest, PaletteIsKeptByCropAndDroppedByDrawing) {
    Picture p;
    ASSERT_TRUE(p.CreateIndexed(10, 2, 4, {0x000000, 0xFF0000, 0x00FF00}));
    p.IndexRow(0)[3] = 2;
    p.IndexRow(1)[9] = 1;
    p.ResolvePalette();
    EXPECT_EQ(p.GetPixel(3, 0), 0x00FF00u);
    Picture c = p;
    ASSERT_TRUE(c.Crop(3, 0, 7, 2));
    EXPECT_EQ(c.BitsPerPixel(), 4);
    auto dib = c.PackedDib();
    // The whole 16-entry table, those past the three colours zero.
    ASSERT_EQ(dib.size(), 40u + 16 * 4 + 2 * 4);
    EXPECT_EQ(dib[14], 4);           // bits per pixel
    EXPECT_EQ(dib[32], 16);          // colours used
    EXPECT_EQ(dib[40 + 4 + 2], 0xFF); // palette entry 1: red (B G R 0)
    for (size_t i = 40 + 3 * 4; i < 40 + 16 * 4; ++i) EXPECT_EQ(dib[i], 0) << i;
    const size_t bits = 40 + 16 * 4;
    EXPECT_EQ(dib[bits], 0x00);      // bottom row: index 0 .. then 1 at column 6
    EXPECT_EQ(dib[bits + 3], 0x10);  // even columns take the high nibble
    EXPECT_EQ(dib[bits + 4], 0x20);  // top row: index 2 at column 0
    c.SetPixel(0, 0, 0x123456);
    EXPECT_EQ(c.BitsPerPixel(), 24);
    EXPECT_EQ(c.PackedDib()[14], 24);
}

TEST(PictureOpsTest, SaveReplacesAFileWholeOrNotAtAll) {
    const fs::path dir = fs::temp_directory_path() / ("orvix_save_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path target = dir / "out.bmp";
    WriteFile(target, {'o', 'l', 'd'});
    Picture p;
    ASSERT_TRUE(p.Create(3, 2));
    p.SetPixel(1, 1, 0x0080FF);
    ASSERT_TRUE(p.SaveBmp(target.string()));
    Picture back;
    ASSERT_TRUE(back.Load(target.string()));
    EXPECT_EQ(back.GetPixel(1, 1), 0x0080FFu);
    EXPECT_EQ(fs::file_size(target), 54u + 2 * 12);
    std::string error;
    EXPECT_FALSE(p.SaveBmp((dir / "missing" / "x.bmp").string(), &error));
    EXPECT_FALSE(error.empty());
    Picture empty;
    EXPECT_FALSE(empty.SaveBmp(target.string()));
    EXPECT_EQ(fs::file_size(target), 54u + 2 * 12);
    // Only the target is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

} // namespace
} // namespace orvix

namespace orvix {
namespace {

std::vector<uint8_t> Dib24(uint32_t clrUsed) {
    // 2 x 1 picture: blue, red.
    std::vector<uint8_t> d = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                              8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) d.push_back(static_cast<uint8_t>(clrUsed >> (8 * k)));
    d.insert(d.end(), 4, 0);
    for (uint32_t i = 0; i < clrUsed; ++i) d.insert(d.end(), {0x11, 0x22, 0x33, 0});
    d.insert(d.end(), {0xFF, 0, 0, 0, 0, 0xFF, 0, 0});
    return d;
}

TEST(PictureOpsTest, PackedDibsWithAndWithoutAHintPalette) {
    for (uint32_t used : {0u, 2u}) {
        Picture p;
        std::string error;
        ASSERT_TRUE(p.DecodeDib(Dib24(used), &error)) << error;
        EXPECT_EQ(p.GetPixel(0, 0), 0x0000FFu) << used;
        EXPECT_EQ(p.GetPixel(1, 0), 0xFF0000u) << used;
    }
    auto cut = Dib24(0);
    cut.resize(cut.size() - 3);
    Picture p;
    EXPECT_FALSE(p.DecodeDib(cut));
    auto header = Dib24(0);
    header.resize(20);
    EXPECT_FALSE(p.DecodeDib(header));
}

} // namespace
} // namespace orvix
