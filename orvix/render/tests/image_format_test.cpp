/*
 * Checks the conversion of 24-bit BGR pixels into the packed image formats, together with the
 * names, list positions and row sizes of those formats. Bgr builds a source row from readable
 * colours and PackRow packs it, looking for writes past the row on the way, so a vector test
 * compares just the returned bytes. Whole pictures and the canvas form, which keeps whole bytes
 * for each pixel, are tested by direct calls. The tests share constants and helpers but no state.
 */
#include "orvix/render/image_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace orvix {
namespace {

struct Rgb { uint8_t r, g, b; };

std::vector<uint8_t> Bgr(std::initializer_list<Rgb> pixels) {
    std::vector<uint8_t> v;
    for (auto p : pixels) { v.push_back(p.b); v.push_back(p.g); v.push_back(p.r); }
    return v;
}

// The buffer is 4 bytes longer than the row and filled with 0xEE, and those extra bytes must keep
// that value after packing. They are cut off before the return, so callers compare the exact row.
std::vector<uint8_t> PackRow(uint16_t code, const std::vector<uint8_t>& bgr) {
    const uint32_t w = static_cast<uint32_t>(bgr.size() / 3);
    std::vector<uint8_t> out(ImageFormatBytesPerRow(code, w) + 4, 0xEE); // guard bytes
    EXPECT_TRUE(PackRowBgr(code, bgr.data(), w, out.data()));
    for (size_t i = ImageFormatBytesPerRow(code, w); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past the row";
    out.resize(ImageFormatBytesPerRow(code, w));
    return out;
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kYellow{255, 255, 0}, kBlack{0, 0, 0},
    kWhite{255, 255, 255}, kBlue{0, 0, 255};

TEST(ImageFormatTest, TableOfCodesNamesPositionsAndSizes) {
    // bpr5 is the size of a row of 5 pixels: 2 bits each make 10 bits, so 2 bytes; 4 bits each
    // make 20 bits, so 3 bytes. The rows stand in list order, which is not code order: code 9
    // follows code 32.
    struct Row { uint16_t code; const char* en; const char* ko; int pos; int bits; size_t bpr5; int canvas; };
    const Row rows[] = {
        {1, "Mono", "단색", 0, 1, 1, 1},
        {2, "RGY", "삼색", 1, 2, 2, 1},
        {4, "RGB8", "8색", 2, 4, 3, 1},
        {8, "FullColor", "풀칼라", 3, 8, 5, 1},
        {16, "HighFullColor", "고품질풀칼라", 4, 16, 10, 2},
        {32, "FullColor24Bit", "풀칼라24Bit", 5, 32, 20, 4},
        {9, "RG256Color", "RG256칼라", 6, 8, 5, 1},
        {10, "Gray", "Gray", 7, 8, 5, 1},
        {11, "Gray6", "Gray6", 8, 8, 5, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.en);
        EXPECT_STREQ(ImageFormatName(r.code, false), r.en);
        EXPECT_STREQ(ImageFormatName(r.code, true), r.ko);
        EXPECT_EQ(ImageFormatListPosition(r.code), r.pos);
        EXPECT_STREQ(GetImageFormatName(r.pos, false), r.en);
        EXPECT_STREQ(GetImageFormatName(r.pos, true), r.ko);
        EXPECT_EQ(ImageFormatFromListPosition(r.pos), r.code);
        EXPECT_EQ(kImageFormatsInListOrder[r.pos], r.code);
        EXPECT_EQ(ImageFormatBitsPerPixel(r.code), r.bits);
        EXPECT_EQ(ImageFormatBytesPerRow(r.code, 5), r.bpr5);
        EXPECT_EQ(CanvasBytesPerPixel(r.code), r.canvas);
    }
    // Unknown codes and positions.
    EXPECT_EQ(ImageFormatListPosition(3), 2);
    EXPECT_EQ(ImageFormatListPosition(0), 2);
    // The two fallbacks differ: an unknown code maps to position 2, which is RGB8, while an
    // unknown position maps to RGY, which sits at position 1.
    EXPECT_EQ(ImageFormatFromListPosition(9), IMAGE_FORMAT_RGY);
    EXPECT_EQ(ImageFormatFromListPosition(-1), IMAGE_FORMAT_RGY);
    EXPECT_STREQ(ImageFormatName(3, false), "");
    EXPECT_STREQ(GetImageFormatName(-1, true), "");
    EXPECT_STREQ(GetImageFormatName(9, false), "");
    EXPECT_EQ(ImageFormatBytesPerRow(3, 5), 0u);
    // The output pointer is null, so the unknown code has to be refused before anything is
    // written.
    EXPECT_FALSE(PackRowBgr(3, Bgr({kRed}).data(), 1, nullptr));
    // Rounding of the sub-byte rows.
    EXPECT_EQ(ImageFormatBytesPerRow(IMAGE_FORMAT_RGY, 8), 2u);
    EXPECT_EQ(ImageFormatBytesPerRow(IMAGE_FORMAT_RGY, 9), 3u);
    EXPECT_EQ(ImageFormatBytesPerRow(IMAGE_FORMAT_RGB8, 4), 2u);
    EXPECT_EQ(ImageFormatBytesPerRow(IMAGE_FORMAT_MONO, 8), 1u);
    EXPECT_EQ(ImageFormatBytesPerRow(IMAGE_FORMAT_MONO, 9), 2u);
}

TEST(ImageFormatTest, PackingVectors) {
    // Two bits per pixel, first pixel in the top bits, red 01 and green 10: 01 10 11 00 gives
    // 0x6C, and the fifth pixel 01 is filled up with zeros to 0x40.
    EXPECT_EQ(PackRow(IMAGE_FORMAT_RGY, Bgr({kRed, kGreen, kYellow, kBlack, kRed})),
              (std::vector<uint8_t>{0x6C, 0x40}));
    // Four bits per pixel with red 1, green 2 and blue 4: white 7 and blue 4 make 0x74, red alone
    // in the high half makes 0x10.
    EXPECT_EQ(PackRow(IMAGE_FORMAT_RGB8, Bgr({kWhite, kBlue, kRed})), (std::vector<uint8_t>{0x74, 0x10}));
    const auto c = Bgr({{0xFF, 0x80, 0x40}});
    // Three bits of red, three of green, two of blue: 111 100 01 is 0xF1.
    EXPECT_EQ(PackRow(IMAGE_FORMAT_FULL_COLOR, c), (std::vector<uint8_t>{0xF1}));
    // 5-6-5 bits give 11111 100000 01000, or 0xFC08, stored low byte first.
    EXPECT_EQ(PackRow(IMAGE_FORMAT_HIGH_FULL_COLOR, c), (std::vector<uint8_t>{0x08, 0xFC}));
    // Each channel is shifted down to 6 bits and stored as blue, green, red and a zero byte: 0x40
    // >> 2 is 0x10.
    EXPECT_EQ(PackRow(IMAGE_FORMAT_FULL_COLOR24, c), (std::vector<uint8_t>{0x10, 0x20, 0x3F, 0x00}));
    EXPECT_EQ(PackRow(IMAGE_FORMAT_RG256, c), (std::vector<uint8_t>{0xF8}));
    EXPECT_EQ(PackRow(IMAGE_FORMAT_GRAY6, c), (std::vector<uint8_t>{0x27}));
    EXPECT_EQ(PackRow(IMAGE_FORMAT_GRAY, c), (std::vector<uint8_t>{0x0F}));
    // Only the top bits count in the sub-byte formats.
    EXPECT_EQ(PackRow(IMAGE_FORMAT_RGY, Bgr({{0x7F, 0x80, 0xFF}})), (std::vector<uint8_t>{0x80}));
}

TEST(ImageFormatTest, MonoIsOneBitMsbFirstLitByAnyTopBit) {
    // 10 pixels: lit, dark, lit (blue only), dark (all 0x7F), lit (green) ...
    const auto row = Bgr({kWhite, kBlack, {0, 0, 0x80}, {0x7F, 0x7F, 0x7F}, {0, 0x80, 0},
                          kBlack, kBlack, kRed, kRed, kBlack});
    // The first eight pixels read 10101001, which is 0xA9; the last two, red and black, start the
    // second byte as 10 and give 0x80.
    EXPECT_EQ(PackRow(IMAGE_FORMAT_MONO, row), (std::vector<uint8_t>{0xA9, 0x80}));
    EXPECT_EQ(PackColour(IMAGE_FORMAT_MONO, 0x80, 0, 0), 1u);
    EXPECT_EQ(PackColour(IMAGE_FORMAT_MONO, 0x7F, 0x7F, 0x7F), 0u);
}

TEST(ImageFormatTest, BitsBeyondTheWidthAreZeroForEveryWidth) {
    for (uint16_t code : {IMAGE_FORMAT_MONO, IMAGE_FORMAT_RGY, IMAGE_FORMAT_RGB8}) {
        for (uint32_t w = 1; w <= 17; ++w) {
            std::vector<uint8_t> bgr(3 * w, 0xFF);
            const auto out = PackRow(code, bgr);
            const uint32_t bits = static_cast<uint32_t>(ImageFormatBitsPerPixel(code)) * w;
            // Unused low bits of the last byte. Mono at width 9 takes 2 bytes, so 16 - 9 = 7 bits
            // are spare and the mask is 0x7F.
            const uint32_t spare = static_cast<uint32_t>(out.size()) * 8 - bits;
            EXPECT_EQ(out.back() & ((1u << spare) - 1), 0u) << "code " << code << " width " << w;
            // All pixels are white, so the last byte must hold at least one lit pixel; a row size
            // one byte too large would fail here.
            EXPECT_NE(out.back() >> spare, 0u);
        }
    }
}

TEST(ImageFormatTest, PackPictureTurnsBottomUpRowsIntoTopFirstRows) {
    // 2x2 picture, stride 8 (padded), bottom row red, top row green.
    std::vector<uint8_t> pic(16, 0);
    for (int x = 0; x < 2; ++x) {
        pic[3 * x + 2] = 0xFF;      // bottom row: red
        pic[8 + 3 * x + 1] = 0xFF;  // top row: green
    }
    std::vector<uint8_t> out(2);
    ASSERT_TRUE(PackPictureBgr(IMAGE_FORMAT_RGY, pic.data(), 2, 2, 8, true, out.data(), out.size()));
    // Each output row is one byte: two green pixels 10 10 give 0xA0 and come first, two red pixels
    // 01 01 give 0x50.
    EXPECT_EQ(out, (std::vector<uint8_t>{0xA0, 0x50}));
    std::vector<uint8_t> small(1);
    EXPECT_FALSE(PackPictureBgr(IMAGE_FORMAT_RGY, pic.data(), 2, 2, 8, true, small.data(), small.size()));
}

TEST(ImageFormatTest, CanvasFormHoldsOneValuePerPixel) {
    const auto row = Bgr({kRed, kBlue, {0xFF, 0x80, 0x40}});
    std::array<uint8_t, 12> out{};
    ASSERT_TRUE(PackRowBgrToCanvas(IMAGE_FORMAT_RGB8, row.data(), 3, out.data()));
    // RGB8 uses one byte per pixel here, not half a byte. The third pixel gives 1 + 2 = 3, because
    // its blue 0x40 lacks the top bit.
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 3);
    ASSERT_TRUE(PackRowBgrToCanvas(IMAGE_FORMAT_FULL_COLOR24, row.data(), 3, out.data()));
    EXPECT_EQ(out[0], 0x00); EXPECT_EQ(out[2], 0x3F);  // red
    EXPECT_EQ(out[4], 0x3F); EXPECT_EQ(out[6], 0x00);  // blue
    EXPECT_EQ(out[8], 0x10); EXPECT_EQ(out[9], 0x20); EXPECT_EQ(out[10], 0x3F); EXPECT_EQ(out[11], 0);
}

} // namespace
} // namespace orvix
