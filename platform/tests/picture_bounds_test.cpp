// Each reader that a header can ask for far more than the data hold (GIF,
// JPEG, JPEG 2000), against a table of such files and of real pictures of
// the same kinds: a hostile file is refused, in a child whose peak memory
// is measured; a real one decodes to what Pillow decodes.
#include "platform/picture.h"
#include "platform/testing/child_peak.h"
#include "platform/testing/picture_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <jpeglib.h>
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

INSTANTIATE_TEST_SUITE_P(Readers, PictureBoundsTest, ::testing::Values("gif", "jpeg", "j2k"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace orvix
