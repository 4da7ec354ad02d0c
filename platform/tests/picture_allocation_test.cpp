// Pictures whose headers claim large sizes that their bytes cannot fill
// fail without the picture ever being allocated, and pictures that their
// bytes leave mostly blank are bounded by what the bytes could describe. The largest single
// allocation is watched through the program's own operator new (this test
// binary only).
#include "platform/picture.h"
#include "platform/reasons.h"
#include "platform/testing/child_peak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

void* Allocate(size_t size) {
    if (g_watching.load(std::memory_order_relaxed)) {
        size_t seen = g_largest.load(std::memory_order_relaxed);
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
        }
    }
    return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace orvix {
namespace {

// "GIF89a", a 35075 x 1616 screen (57 Mpixel, inside the limits) with a
// two-colour table, then no image: a comment, then the end or nothing.
std::vector<uint8_t> HugeScreenWithoutFrame(bool trailer) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 0x03, 0x89, 0x50, 0x06, 0x80, 0, 0,
                              0, 0, 0, 0xFF, 0xFF, 0xFF, 0x21, 0xFE, 16};
    for (int i = 0; i < 16; ++i) g.push_back('x');
    g.push_back(0);
    if (trailer) g.push_back(';');
    return g;
}

// A TGA of 3855 x 3855 (type 2 raw or 10 run-length, 24 bits) followed by
// 100 bytes of pixels.
std::vector<uint8_t> LargeTga(uint8_t type) {
    std::vector<uint8_t> t = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F, 0x0F, 0x0F, 0x0F, 24, 0};
    t.resize(t.size() + 100, 0x0F);
    return t;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<uint8_t>(x >> shift));
}

// A BMP with a 40-byte header, a two-colour palette and the given RLE data.
std::vector<uint8_t> RleBmp(uint32_t width, uint32_t height, int bits, const std::vector<uint8_t>& rle) {
    std::vector<uint8_t> b = {'B', 'M'};
    Put32(b, static_cast<uint32_t>(62 + rle.size()));
    Put32(b, 0);
    Put32(b, 62);
    Put32(b, 40);
    Put32(b, width);
    Put32(b, height);
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bits));
    Put32(b, bits == 4 ? 2 : 1);  // BI_RLE4 / BI_RLE8
    Put32(b, static_cast<uint32_t>(rle.size()));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 2);
    Put32(b, 0);
    for (uint8_t x : {0, 0, 0, 0, 255, 255, 255, 0}) b.push_back(x);
    b.insert(b.end(), rle.begin(), rle.end());
    return b;
}

// Deltas that move an RLE stream `rows` rows up, past the last row of a
// canvas whose rows are all ended.
std::vector<uint8_t> SkipRows(uint32_t rows) {
    std::vector<uint8_t> rle;
    for (; rows > 0; rows -= std::min(rows, 255u)) rle.insert(rle.end(), {0, 2, 0, static_cast<uint8_t>(std::min(rows, 255u))});
    return rle;
}

enum class RleEnd { CutShort, EndedEarly, SkippedToTheEnd };

// 119 bytes claiming a 9472 x 5913 RLE4 picture: 26 runs of 255 pixels and
// the end of a line, then an absolute run of 255 pixels that is cut short,
// the end of the bitmap, or (a few bytes more) deltas past its last row.

std::vector<uint8_t> HugeRle4(RleEnd end) {
    std::vector<uint8_t> rle;
    for (int i = 0; i < 26; ++i) rle.insert(rle.end(), {0xFF, 0x12});
    rle.insert(rle.end(), {0, 0});
    if (end == RleEnd::EndedEarly) rle.insert(rle.end(), {0, 1, 0});
    else if (end == RleEnd::CutShort) rle.insert(rle.end(), {0, 0xFF, 0x34});
    else for (uint8_t x : SkipRows(5912)) rle.push_back(x);
    return RleBmp(9472, 5913, 4, rle);
}

// A two-colour GIF screen with three white 1 x 1 frames at (0,0), (1,0) and
// (2,0), left in place, restored to the picture before and cleared to the
// background.
std::vector<uint8_t> SmallFramesGif(uint32_t width, uint32_t height) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(g, width);
    Put16(g, height);
    g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    const uint8_t disposal[3] = {1, 3, 2};
    for (uint8_t x = 0; x < 3; ++x) {
        g.insert(g.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(disposal[x] << 2), 10, 0, 0, 0});
        g.insert(g.end(), {0x2C, x, 0, 0, 0, 1, 0, 1, 0, 0});
        g.insert(g.end(), {2, 2, 0x4C, 0x01, 0});  // clear, pixel 1, end
    }
    g.push_back(';');
    return g;
}

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A PNG claiming 60000 x 1000 RGB, with a short IDAT (a stored deflate
// block of 100 zero bytes).
std::vector<uint8_t> LargePng() {
    std::vector<uint8_t> p = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& body) {
        PutBe32(p, static_cast<uint32_t>(body.size()));
        const size_t start = p.size();
        p.insert(p.end(), type, type + 4);
        p.insert(p.end(), body.begin(), body.end());
        PutBe32(p, Crc32(p.data() + start, p.size() - start));
    };
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, 60000);
    PutBe32(ihdr, 1000);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    std::vector<uint8_t> idat = {0x78, 0x01, 0x00, 100, 0, 155, 0xFF};
    idat.resize(idat.size() + 100, 0);
    chunk("IDAT", idat);
    chunk("IEND", {});
    return p;
}

// A baseline JPEG claiming 60000 x 1000 gray (a flat quantization table,
// the standard Huffman tables), and 40 bytes of scan.
std::vector<uint8_t> LargeJpeg() {
    std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    j.resize(j.size() + 64, 1);
    j.insert(j.end(), {0xFF, 0xC0, 0, 11, 8, 0x03, 0xE8, 0xEA, 0x60, 1, 1, 0x11, 0,
                       0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});
    j.resize(j.size() + 40, 0);
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

// A run-length PCX of 4000 x 4000 with 8-bit gray lines, and 100 bytes.
std::vector<uint8_t> LargePcx() {
    std::vector<uint8_t> x(128, 0);
    x[0] = 0x0A;
    x[1] = 5;
    x[2] = 1;
    x[3] = 8;
    x[8] = 0x9F; x[9] = 0x0F;    // xmax 3999
    x[10] = 0x9F; x[11] = 0x0F;  // ymax 3999
    x[65] = 1;
    x[66] = 0xA0; x[67] = 0x0F;  // 4000 bytes a line
    x.resize(x.size() + 100, 0xFF);
    return x;
}

// An uncompressed 8-bit gray TIFF of 4000 x 4000 in one strip of 100 bytes.
std::vector<uint8_t> LargeTiff() {
    std::vector<uint8_t> t = {'I', 'I', 42, 0};
    Put32(t, 8);
    const uint16_t count = 8;
    Put16(t, count);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        Put16(t, tag);
        Put16(t, type);
        Put32(t, 1);
        if (type == 3) { Put16(t, value); Put16(t, 0); } else { Put32(t, value); }
    };
    const uint32_t data = 8 + 2 + count * 12 + 4;
    entry(256, 3, 4000);  // width
    entry(257, 3, 4000);  // length
    entry(258, 3, 8);     // bits per sample
    entry(259, 3, 1);     // no compression
    entry(262, 3, 1);     // black is zero
    entry(273, 4, data);  // strip offset
    entry(278, 3, 4000);  // rows per strip
    entry(279, 4, 100);   // strip bytes
    Put32(t, 0);
    t.resize(t.size() + 100, 0x80);
    return t;
}

TEST(PictureAllocationTest, ClaimedSizesTheBytesCannotFillAreRefusedBeforeAllocating) {
    struct Case { const char* name; std::vector<uint8_t> bytes; std::string reason; };
    const auto larger = [](const char* format) { return ReasonText(Reason::PictureLargerThanData, {format}); };
    const Case cases[] = {
        {"GIF screen, no frame", HugeScreenWithoutFrame(true), ""},
        {"GIF screen, cut short", HugeScreenWithoutFrame(false), ""},
        {"GIF screen, small frames", SmallFramesGif(9472, 5913), larger("GIF")},
        {"TGA raw", LargeTga(2), ""},
        {"TGA run-length", LargeTga(10), ""},
        {"BMP RLE4, cut short", HugeRle4(RleEnd::CutShort), "BMP data cut short"},
        {"BMP RLE4, ended early", HugeRle4(RleEnd::EndedEarly), "BMP data cut short"},
        {"BMP RLE4, skipped to the end", HugeRle4(RleEnd::SkippedToTheEnd), larger("BMP")},
        {"BMP RLE8, blank", RleBmp(1024, 1024, 8, SkipRows(1024)), larger("BMP")},
        {"PNG", LargePng(), larger("PNG")},
        {"JPEG", LargeJpeg(), larger("JPEG")},
        {"PCX run-length", LargePcx(), ReasonText(Reason::PictureCutShort, {"PCX"})},
        {"TIFF", LargeTiff(), larger("TIFF")},
    };
    for (const Case& c : cases) {
        Picture picture;
        std::string error;
        g_largest = 0;
        g_watching = true;
        const bool decoded = picture.Decode(c.bytes, &error);
        g_watching = false;
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_LT(g_largest.load(), size_t(1) << 20) << c.name;
    }
    const std::vector<uint8_t> rle4 = HugeRle4(RleEnd::CutShort);
    EXPECT_EQ(rle4.size(), 119u);
}

// The same 119-byte RLE4 file costs the process a few MiB at most, counting
// what every library allocates (about 0.5 MiB here, 2 MiB under
// AddressSanitizer; the whole canvas would take over 160 MiB).
TEST(PictureAllocationTest, TheHugeRle4FileCostsLittleMemory) {
    for (RleEnd end : {RleEnd::CutShort, RleEnd::EndedEarly, RleEnd::SkippedToTheEnd}) {
        const std::vector<uint8_t> bytes = HugeRle4(end);
        const test::ChildPeak peak = test::ChildPeakGrowth([&] {
            Picture picture;
            std::string error;
            return picture.Decode(bytes, &error) ? 1 : 0;
        });
        EXPECT_TRUE(peak.Succeeded()) << int(end);
        EXPECT_LT(peak.growthKb, 8 * 1024) << int(end);
    }
}

// Canvases that the data leave mostly blank still decode while they stay
// small: a 512 x 512 RLE8 picture whose deltas skip every row, and a 500 x 500 GIF
// screen with three 1 x 1 frames, composited by their disposal.
TEST(PictureAllocationTest, MostlyBlankPicturesOfModestSizeStillDecode) {
    Picture bmp;
    std::string error;
    ASSERT_TRUE(bmp.Decode(RleBmp(512, 512, 8, SkipRows(512)), &error)) << error;
    EXPECT_EQ(bmp.Width(), 512u);
    EXPECT_EQ(bmp.GetPixel(0, 511), 0u);

    Picture gif;
    ASSERT_TRUE(gif.Decode(SmallFramesGif(500, 500), &error)) << error;
    ASSERT_EQ(gif.FrameCount(), 3u);
    EXPECT_EQ(gif.Width(), 500u);
    const uint32_t white = 0xFFFFFF;
    const uint32_t expected[3][4] = {
        {white, 0, 0, 0},      // drawn, left in place
        {white, white, 0, 0},  // drawn, then restored
        {white, 0, white, 0},  // drawn over the restored screen
    };
    for (size_t f = 0; f < 3; ++f)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(gif.Frame(f).GetPixel(x, 0), expected[f][x]) << "frame " << f << " x " << x;
    EXPECT_EQ(gif.Frame(2).GetPixel(499, 499), 0u);
}

}  // namespace
}  // namespace orvix
