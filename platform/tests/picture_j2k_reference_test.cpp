// JPEG 2000 pictures of picture_cases/ (make_j2k_cases.py) read as the
// format's reference decoder, opj_decompress, reads the same file: the
// colour spaces and profiles a JP2 file names, components subsampled off
// the origin's grid, a marker without a length segment, a codestream box
// that claims more bytes than the file has.
#include "platform/picture.h"
#include "platform/process.h"
#include "platform/temp_files.h"
#include "platform/testing/picture_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orvix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

// A PNM picture as the reference writes it: P5 or P6, 8 or 16 bits.
struct Pnm {
    uint32_t width = 0, height = 0, channels = 0, maxval = 0;
    std::vector<uint32_t> samples;

    // A sample at 8 bits, as the reader scales deeper samples.
    int Level(uint32_t x, uint32_t y, uint32_t channel) const {
        uint32_t v = samples[(size_t(y) * width + x) * channels + channel];
        for (uint32_t m = maxval; m > 255; m >>= 1) v >>= 1;
        return static_cast<int>(v);
    }
};

bool ReadPnm(const fs::path& path, Pnm& pnm) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    size_t pos = 2;
    auto number = [&](uint32_t& out) {
        for (;;) {
            while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
            if (pos < bytes.size() && bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
                continue;
            }
            break;
        }
        if (pos >= bytes.size() || !std::isdigit(bytes[pos])) return false;
        out = 0;
        while (pos < bytes.size() && std::isdigit(bytes[pos])) out = out * 10 + (bytes[pos++] - '0');
        return true;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return false;
    pnm.channels = bytes[1] == '6' ? 3 : 1;
    if (!number(pnm.width) || !number(pnm.height) || !number(pnm.maxval)) return false;
    ++pos;  // the one white space before the samples
    const size_t count = size_t(pnm.width) * pnm.height * pnm.channels, size = pnm.maxval > 255 ? 2 : 1;
    if (bytes.size() < pos + count * size) return false;
    pnm.samples.resize(count);
    for (size_t i = 0; i < count; ++i)
        pnm.samples[i] = size == 2 ? (bytes[pos + 2 * i] << 8) | bytes[pos + 2 * i + 1] : bytes[pos + i];
    return true;
}

// What opj_decompress makes of `file`.
Pnm Reference(const fs::path& file, const std::string& folder) {
    const std::string target = folder + "reference.pnm";
    fs::remove(target);
    ProcessOptions options;
    options.program = "/usr/bin/opj_decompress";
    options.args = {"-i", file.string(), "-o", target};
    Process tool;
    Pnm pnm;
    EXPECT_TRUE(tool.Start(options)) << "opj_decompress (libopenjp2-tools) is needed";
    EXPECT_EQ(tool.Wait(std::chrono::minutes(10)), ProcessWait::Exited);
    EXPECT_TRUE(tool.Exit().Succeeded()) << file;
    EXPECT_TRUE(ReadPnm(target, pnm)) << file;
    return pnm;
}

TEST(Jpeg2000ReferenceTest, PicturesReadAsTheReferenceDecoderReadsThem) {
    struct Case {
        const char* name;
        int tolerance;
        // Where the reference's one picture of the components lies on the
        // grid: its origin and the components' subsampling (1 where it
        // made the picture at full size).
        uint32_t x0 = 0, y0 = 0, dx = 1, dy = 1;
    };
    const Case cases[] = {
        // Colour spaces the colour specification names, at full size and
        // with subsampled chroma; a codestream of such chroma that names
        // none is sYCC too.
        {"j2k_sycc444.jp2", 0},
        {"j2k_sycc422.jp2", 0},
        {"j2k_sycc420.jp2", 0},
        {"j2k_esycc444.jp2", 0},
        {"j2k_esycc422.jp2", 0},
        {"j2k_esycc420.jp2", 0},
        {"j2k_plain420.j2k", 0},
        {"j2k_cmyk.jp2", 0},
        // CIELab and ICC profiles through the colour-management library.
        {"j2k_lab_default.jp2", 1},
        {"j2k_lab_given.jp2", 1},
        {"j2k_icc_rgb.jp2", 1},
        {"j2k_icc_grey.jp2", 1},
        // Origins off the subsampling grid: every pixel in its place.
        {"j2k_mono_1_160_5x3.j2k", 0, 1, 160, 5, 3},
        {"j2k_colour_2_7_4x4.j2k", 0, 2, 7, 4, 4},
        {"j2k_colour_5_128_2x1.j2k", 0, 5, 128, 2, 1},
        // Headers the reference reads.
        {"j2k_marker_ff30.j2k", 0},
        {"j2k_jp2c_claims_more.jp2", 0},
    };
    std::string why;
    const std::string folder = CreatePrivateFolder("j2k-reference", &why);
    ASSERT_FALSE(folder.empty()) << why;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = fs::path(ORVIX_SOURCE_DIR) / "platform/tests/picture_cases" / c.name;
        const Pnm reference = Reference(file, folder);
        ASSERT_FALSE(reference.samples.empty());
        Picture picture;
        std::string error;
        ASSERT_TRUE(picture.Decode(ReadFileBytes(file), &error)) << error;
        // A component's first sample is the first on the grid at or after
        // the origin; columns and rows before it show it too.
        const int64_t firstX = (c.x0 + c.dx - 1) / c.dx, firstY = (c.y0 + c.dy - 1) / c.dy;
        ASSERT_EQ((c.x0 + picture.Width() - 1) / c.dx - firstX + 1, reference.width);
        ASSERT_EQ((c.y0 + picture.Height() - 1) / c.dy - firstY + 1, reference.height);
        auto place = [](int64_t at, int64_t first, uint32_t side) {
            return static_cast<uint32_t>(std::clamp<int64_t>(at - first, 0, side - 1));
        };
        int most = 0;
        for (uint32_t y = 0; y < picture.Height(); ++y) {
            const uint8_t* row = picture.RowFromTop(y);
            const uint32_t ry = place((c.y0 + y) / c.dy, firstY, reference.height);
            for (uint32_t x = 0; x < picture.Width(); ++x) {
                const uint32_t rx = place((c.x0 + x) / c.dx, firstX, reference.width);
                for (uint32_t k = 0; k < 3; ++k) {
                    const int want = reference.Level(rx, ry, reference.channels == 3 ? k : 0);
                    most = std::max(most, std::abs(int(row[3 * x + 2 - k]) - want));
                }
            }
        }
        std::printf("%-28s largest difference %d\n", c.name, most);
        EXPECT_LE(most, c.tolerance);
    }
    fs::remove_all(folder);
}

// A valid page of a few KB whose decode takes some 750 MB (the reference
// reads it at 770): refused for that cost, said with the bound, never as
// data it cannot fill.
TEST(Jpeg2000ReferenceTest, ANearBlankPageBeyondTheBoundSaysWhatItWouldCost) {
    const fs::path file = fs::path(ORVIX_SOURCE_DIR) / "platform/tests/picture_cases/j2k_near_blank_8000.jp2";
    Picture picture;
    std::string error;
    ASSERT_FALSE(picture.Decode(ReadFileBytes(file), &error));
    unsigned need = 0, bound = 0;
    ASSERT_EQ(std::sscanf(error.c_str(), "JPEG 2000 picture would need %u MB of memory to read, more than the %u MB",
                          &need, &bound), 2)
        << error;
    EXPECT_EQ(bound, 512u);
    EXPECT_GE(need, 750u);   // three components of 64 M samples at 32 bits each, besides the picture
    EXPECT_LE(need, 1100u);
}

}  // namespace
}  // namespace orvix
