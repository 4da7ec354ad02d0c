/*
 * Checks how board images are read, written, packed and converted between formats. Picture1 builds
 * an image whose header agrees with its pixels, Convert runs the conversion, and Canvas reads the
 * result back as one integer per pixel. Expected values come from three sources: numbers worked
 * out by hand, files written by a Python model, and ConvertPixelValue for large pictures. Other
 * tests pass headers that contradict the data and look for zeros where no data reached. The tests
 * share one global, g_displayImageFormat, which a single test changes and sets to RGY at its end.
 */
#include "orvix/render/board_image.h"
#include "orvix/render/image_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvix {
namespace {

BoardImage Picture1(uint16_t format, uint16_t width, uint16_t height, std::vector<uint8_t> pixels,
                    uint16_t timing = 1) {
    BoardImage img;
    img.header.kind = 1;
    img.header.format = format;
    img.header.timing = timing;
    img.header.width = width;
    img.header.height = height;
    img.header.bytesPerRow = static_cast<uint16_t>(ImageFormatBytesPerRow(format, width));
    // The size must be read before the pixels are moved away on the next line.
    img.header.dataSize = static_cast<uint32_t>(pixels.size());
    img.pixels = std::move(pixels);
    return img;
}

// count is in pixels, not bytes, and the buffer must hold at least that many.
std::vector<uint32_t> Canvas(const PixelBuffer& b, uint16_t display, size_t count) {
    const int bpp = CanvasBytesPerPixel(display);
    std::vector<uint32_t> v;
    for (size_t i = 0; i < count; ++i) {
        uint32_t x = 0;
        // Canvas pixels are little-endian: the bytes 0x00, 0x80 read as 0x8000.
        for (int k = 0; k < bpp; ++k) x |= uint32_t(b.pixels[i * bpp + k]) << (8 * k);
        v.push_back(x);
    }
    return v;
}

std::vector<uint32_t> Convert(const BoardImage& img, uint16_t display, size_t count) {
    PixelBuffer b;
    // EXPECT is used because a fatal ASSERT needs a function that returns void.
    EXPECT_TRUE(ConvertBoardImage(b, img.header, img.pixels, display));
    return Canvas(b, display, count);
}

TEST(BoardImageTest, HeaderCodecRoundTrips) {
    // The multi-byte values have differing bytes, so a swapped byte order or field shows up: 320
    // is 0x0140 and must appear as 0x40, 0x01.
    BoardImageHeader h{0x4400, 16, 0x3005, 320, 64, 640, 0x12345678};
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    WriteBoardImageHeader(w, h);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x44, 16, 0, 0x05, 0x30, 0x40, 0x01, 64, 0, 0x80, 0x02,
                                           0x78, 0x56, 0x34, 0x12}));
    ByteReader r(bytes);
    BoardImageHeader back;
    ASSERT_TRUE(ReadBoardImageHeader(r, back));
    EXPECT_EQ(back.timing, 0x3005);
    EXPECT_EQ(back.dataSize, 0x12345678u);
    // One byte less than the 16 of a header must be refused.
    ByteReader shortReader(std::span<const uint8_t>(bytes).first(15));
    EXPECT_FALSE(ReadBoardImageHeader(shortReader, back));
}

TEST(BoardImageTest, FrameCountFromTiming) {
    // The expected counts follow the low byte of the timing, with 0 counted as 1: 300 is 0x12C,
    // whose low byte 0x2C is 44.
    EXPECT_EQ(BoardImageFrameCount(0x1005), 5u);
    EXPECT_EQ(BoardImageFrameCount(300), 44u);
    EXPECT_EQ(BoardImageFrameCount(0), 1u);
    EXPECT_EQ(BoardImageFrameCount(4095), 255u);
    EXPECT_EQ(BoardImageFrameCount(0x1000), 1u);
    PixelBuffer b;
    ASSERT_TRUE(ConvertBoardImage(b, Picture1(IMAGE_FORMAT_GRAY, 4, 2, std::vector<uint8_t>(8, 1), 0).header,
                                  std::vector<uint8_t>(8, 1), IMAGE_FORMAT_GRAY));
    EXPECT_EQ(b.frames, 1);
    EXPECT_EQ(b.size, 8);
    // For this picture the rule gives 4 x (2 x 1 + 1) + 16 = 28, the same as 16 + 16 - 4.
    EXPECT_GE(b.capacity, 8u * 2 + 16 - 4); // rowBytes x (height x frames + 1) + 16
}

TEST(BoardImageTest, WorkedConversionsOfTheColourRule) {
    // RGY red, green; RGB8 blue.
    const auto rgy = Picture1(IMAGE_FORMAT_RGY, 2, 1, {0x60});  // red, green
    // 0x60 is 01 10 00 00 in bits: pixel 1 is red, pixel 2 green. A lit LED becomes the top bit of
    // its channel, which is 0x80 for red and 0x10 for green in the 3-3-2 format.
    EXPECT_EQ(Convert(rgy, IMAGE_FORMAT_FULL_COLOR, 2), (std::vector<uint32_t>{0x80, 0x10}));
    EXPECT_EQ(Convert(rgy, IMAGE_FORMAT_RG256, 2), (std::vector<uint32_t>{0x80, 0x08}));
    EXPECT_EQ(Convert(rgy, IMAGE_FORMAT_HIGH_FULL_COLOR, 2), (std::vector<uint32_t>{0x8000, 0x0400}));
    EXPECT_EQ(Convert(rgy, IMAGE_FORMAT_FULL_COLOR24, 2), (std::vector<uint32_t>{0x200000, 0x002000}));
    // The high nibble is the first pixel, and its value 4 is blue alone. It too becomes the top
    // bit of the blue channel: 0x02 of two bits, 0x10 of five, 0x20 of six.
    const auto blue = Picture1(IMAGE_FORMAT_RGB8, 1, 1, {0x40});
    EXPECT_EQ(Convert(blue, IMAGE_FORMAT_FULL_COLOR, 1), (std::vector<uint32_t>{0x02}));
    EXPECT_EQ(Convert(blue, IMAGE_FORMAT_HIGH_FULL_COLOR, 1), (std::vector<uint32_t>{0x0010}));
    EXPECT_EQ(Convert(blue, IMAGE_FORMAT_FULL_COLOR24, 1), (std::vector<uint32_t>{0x000020}));
    const auto ff = Picture1(IMAGE_FORMAT_FULL_COLOR, 1, 1, {0xFF});
    // Wider channels are filled with zeros from below. Red 111 becomes 11100, green 111000 and
    // blue 11000, together 0xE000 + 0x0700 + 0x18 = 0xE718.
    EXPECT_EQ(Convert(ff, IMAGE_FORMAT_HIGH_FULL_COLOR, 1), (std::vector<uint32_t>{0xE718}));
    // In six bits, 111 becomes 0x38 and the two blue bits 11 become 0x30.
    EXPECT_EQ(Convert(ff, IMAGE_FORMAT_FULL_COLOR24, 1), (std::vector<uint32_t>{0x00383830}));
    // The bytes are little-endian, so the third one, 0x3F, is full red; its upper three bits give
    // 0xE0.
    const auto red24 = Picture1(IMAGE_FORMAT_FULL_COLOR24, 1, 1, {0x00, 0x00, 0x3F, 0x00});
    EXPECT_EQ(Convert(red24, IMAGE_FORMAT_FULL_COLOR, 1), (std::vector<uint32_t>{0xE0}));
}

TEST(BoardImageTest, EdgeCasesOfUnpackingAndGrayLevels) {
    // RGY width 5: the second byte carries one pixel in bits 7-6.
    const auto rgy5 = Picture1(IMAGE_FORMAT_RGY, 5, 1, {0x6C, 0x40});
    // 0x6C is 01 10 11 00, giving 1, 2, 3, 0, and the top bits of 0x40 give the fifth pixel.
    EXPECT_EQ(Convert(rgy5, IMAGE_FORMAT_RGY, 5), (std::vector<uint32_t>{1, 2, 3, 0, 1}));
    // The same picture on an RGB8 display reads four pixels per byte.
    EXPECT_EQ(Convert(rgy5, IMAGE_FORMAT_RGB8, 5), (std::vector<uint32_t>{1, 2, 3, 0, 1}));
    // RGB8 width 3: the second byte carries one pixel in its high nibble.
    const auto rgb3 = Picture1(IMAGE_FORMAT_RGB8, 3, 1, {0x74, 0x1F});
    // The low nibble 0xF of the second byte lies past the width and must not appear as a pixel.
    EXPECT_EQ(Convert(rgb3, IMAGE_FORMAT_RGB8, 3), (std::vector<uint32_t>{7, 4, 1}));
    // Gray 3 is dark and 4 yellow on RGY; any Gray6 level but 0 is yellow.
    const auto gray = Picture1(IMAGE_FORMAT_GRAY, 3, 1, {3, 4, 15});
    EXPECT_EQ(Convert(gray, IMAGE_FORMAT_RGY, 3), (std::vector<uint32_t>{0, 3, 3}));
    const auto gray6 = Picture1(IMAGE_FORMAT_GRAY6, 3, 1, {0, 1, 63});
    EXPECT_EQ(Convert(gray6, IMAGE_FORMAT_RGY, 3), (std::vector<uint32_t>{0, 3, 3}));
    // A lit gray pixel switches on every LED the display has: 3 for two colours, 7 for three.
    EXPECT_EQ(Convert(gray6, IMAGE_FORMAT_RGB8, 3), (std::vector<uint32_t>{0, 7, 7}));
    // Mono in and out.
    const auto mono = Picture1(IMAGE_FORMAT_MONO, 10, 1, {0xA9, 0x80});
    // The leftmost pixel is the top bit: 0xA9 is 10101001, and 0x80 adds a lit and a dark pixel.
    EXPECT_EQ(Convert(mono, IMAGE_FORMAT_MONO, 10), (std::vector<uint32_t>{1, 0, 1, 0, 1, 0, 0, 1, 1, 0}));
    EXPECT_EQ(Convert(mono, IMAGE_FORMAT_RGY, 3), (std::vector<uint32_t>{3, 0, 3}));
    EXPECT_EQ(Convert(mono, IMAGE_FORMAT_GRAY, 2), (std::vector<uint32_t>{15, 0}));
    const auto hfc = Picture1(IMAGE_FORMAT_HIGH_FULL_COLOR, 3, 1, {0x00, 0x80, 0x10, 0x00, 0xEF, 0x7B});
    // The values are 0x8000, 0x0010 and 0x7BEF. The first two have the top bit of red or blue set.
    // The third has 15, 31 and 15 in its channels, each just below its top bit, so it stays dark.
    EXPECT_EQ(Convert(hfc, IMAGE_FORMAT_MONO, 3), (std::vector<uint32_t>{1, 1, 0}));
}

TEST(BoardImageTest, ConvertingIntoItsOwnFormatGivesIdenticalBytes) {
    // These formats store a pixel in whole bytes, as the canvas does. Mono, RGY and RGB8 are not
    // listed because they pack several pixels into a byte and are spread out on conversion.
    for (uint16_t code : {IMAGE_FORMAT_FULL_COLOR, IMAGE_FORMAT_RG256, IMAGE_FORMAT_GRAY,
                          IMAGE_FORMAT_GRAY6, IMAGE_FORMAT_HIGH_FULL_COLOR, IMAGE_FORMAT_FULL_COLOR24}) {
        std::vector<uint8_t> px(ImageFormatBytesPerRow(code, 7) * 3);
        // The pattern also sets bits that some formats do not use, such as the high nibble of a
        // gray byte, so masking them would be noticed.
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37 + 11);
        const auto img = Picture1(code, 7, 3, px);
        PixelBuffer b;
        ASSERT_TRUE(ConvertBoardImage(b, img.header, img.pixels, code));
        EXPECT_EQ(std::vector<uint8_t>(b.pixels.get(), b.pixels.get() + px.size()), px) << code;
    }
}

// Headers whose data size or frame count disagree with the bytes: the
// conversion handles the smaller and never leaves either buffer (run under
// ASan this catches any overrun).
TEST(BoardImageTest, MismatchedSizesStayInsideBothBuffers) {
    struct Case { uint16_t timing; uint32_t dataSize; size_t bytes; };
    const Case cases[] = {
        {1, 1000000, 10},   // data size far beyond the bytes given
        {200, 5, 5},        // many frames, few bytes
        {1, 4, 4000},       // more bytes than the data size
        {3, 0xFFFFFFFF, 0}, // no bytes at all
    };
    for (uint16_t src : kImageFormatsInListOrder) {
        for (uint16_t dst : kImageFormatsInListOrder) {
            for (const Case& c : cases) {
                // The width of 9 ends in the middle of a byte in the packed formats, and
                // bytesPerRow is 0.
                BoardImageHeader h{1, src, c.timing, 9, 4, 0, c.dataSize};
                // Exact-size heap block so ASan sees any read past it.
                std::unique_ptr<uint8_t[]> data(new uint8_t[c.bytes ? c.bytes : 1]);
                // Bytes of 0xFF make stray pixels visible against the expected zeros. The case
                // without bytes still gets a block of one, so the pointer is valid while the span
                // is empty.
                std::memset(data.get(), 0xFF, c.bytes ? c.bytes : 1);
                PixelBuffer b;
                ASSERT_TRUE(ConvertBoardImage(b, h, std::span<const uint8_t>(data.get(), c.bytes), dst));
                // The pixels beyond what the data held stay 0.
                const size_t total = size_t(9) * 4 * BoardImageFrameCount(c.timing) * CanvasBytesPerPixel(dst);
                // At most 8 pixels come from one byte.
                const size_t filled = std::min<size_t>(c.bytes, c.dataSize) * 8 * CanvasBytesPerPixel(dst);
                // With 200 frames and 5 bytes, a one-byte display has 36 x 200 = 7200 canvas
                // bytes, of which at most 5 x 8 = 40 can be filled; the rest must be 0. Where
                // filled passes total, as with 10 bytes and one frame, the loop checks nothing and
                // the case serves to catch overruns.
                for (size_t i = filled; i < total; ++i) ASSERT_EQ(b.pixels[i], 0) << src << "->" << dst;
            }
        }
    }
}

// A picture with no pixels converts to the empty 0 x 0 source at once, into
// every format: a width of 0 with the largest height and frame count walks
// no rows.
TEST(BoardImageTest, PicturesWithoutPixelsConvertToTheEmptySource) {
    struct Case { uint16_t width, height, timing; };
    // The timing 0x1FFF asks for 255 frames, yet the result must have one. The last case has
    // neither width nor height.
    const Case cases[] = {{0, 5, 1}, {0, 65535, 0x1FFF}, {9, 0, 0x1FFF}, {0, 0, 1}};
    const std::vector<uint8_t> data(100, 0xFF);
    for (const Case& c : cases) {
        for (uint16_t src : kImageFormatsInListOrder) {
            for (uint16_t dst : kImageFormatsInListOrder) {
                PixelBuffer b;
                ASSERT_TRUE(ConvertBoardImage(b, BoardImageHeader{1, src, c.timing, c.width, c.height, 0, 100}, data, dst));
                EXPECT_EQ(b.width, 0);
                EXPECT_EQ(b.height, 0);
                EXPECT_EQ(b.frames, 1);
                // The empty source still owns a buffer, so its pointer is not null.
                EXPECT_NE(b.pixels, nullptr);
            }
        }
    }
}

TEST(BoardImageTest, UnknownFormatsLeaveTheSourceCleared) {
    PixelBuffer b;
    std::vector<uint8_t> px(16, 0xFF);
    // The source code is 3 here, and further down the display code is 77. The conversion returns
    // true both times, and the input of 0xFF must leave no trace in the buffer.
    ASSERT_TRUE(ConvertBoardImage(b, BoardImageHeader{1, 3, 1, 4, 4, 4, 16}, px, IMAGE_FORMAT_FULL_COLOR));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b.pixels[i], 0);
    ASSERT_TRUE(ConvertBoardImage(b, BoardImageHeader{1, 8, 1, 4, 4, 4, 16}, px, 77));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b.pixels[i], 0);
}

TEST(BoardImageTest, GlobalDisplayFormatIsUsedByTheShortForm) {
    const auto img = Picture1(IMAGE_FORMAT_FULL_COLOR, 1, 1, {0xFF});
    // The form without a display argument reads this global, so the result must equal the explicit
    // conversion of the same pixel above, 0xE718.
    g_displayImageFormat = IMAGE_FORMAT_HIGH_FULL_COLOR;
    PixelBuffer b;
    ASSERT_TRUE(ConvertBoardImage(b, img));
    EXPECT_EQ(Canvas(b, IMAGE_FORMAT_HIGH_FULL_COLOR, 1)[0], 0xE718u);
    // The global outlives the test, so it is left at RGY for tests that run later in the same
    // process.
    g_displayImageFormat = IMAGE_FORMAT_RGY;
}

TEST(BoardImageTest, MakeAndParseBoardImage) {
    // Two pixels take 6 bytes, and two bytes of padding fill the row to its stride of 8.
    std::vector<uint8_t> bgr = {0, 0, 255, 0, 255, 0, 0, 0}; // red, green (stride 8)
    BoardImage img;
    ASSERT_TRUE(MakeBoardImage(IMAGE_FORMAT_RGY, bgr.data(), 2, 1, 8, true, img));
    EXPECT_EQ(img.header.kind, 1);
    EXPECT_EQ(img.header.timing, 1);
    // Two pixels of 2 bits each fit into one byte; 01 for red and 10 for green give 0x60.
    EXPECT_EQ(img.header.bytesPerRow, 1);
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{0x60}));
    BoardImage back;
    ASSERT_TRUE(ParseBoardImage(SerializeBoardImage(img), back));
    EXPECT_EQ(back.pixels, img.pixels);
    // 15 bytes cannot hold the 16-byte header.
    EXPECT_FALSE(ParseBoardImage(std::vector<uint8_t>(15), back));
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// All 81 (source, display) pairs against an independent Python model.
TEST(BoardImageTest, AllPairsAgreeWithTheIndependentModel) {
    // The process id in the name keeps test runs at the same time from overwriting each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvix_convert_model_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int seed : {1, 2, 3}) {
        // The script gets the directory and the seed, and must finish before the reads below. File
        // names do not contain the seed, so each round replaces the files of the one before. The
        // quotes keep paths with spaces in one piece.
        const std::string cmd = std::string("/usr/bin/python3 '") + ORVIX_SOURCE_DIR +
                                "/orvix/render/tests/board_convert_model.py' '" + dir.string() + "' " +
                                std::to_string(seed);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        for (uint16_t src : kImageFormatsInListOrder) {
            BoardImage img;
            ASSERT_TRUE(ParseBoardImage(ReadFile(dir / ("pic_" + std::to_string(src) + ".bin")), img));
            for (uint16_t dst : kImageFormatsInListOrder) {
                const auto expected =
                    ReadFile(dir / ("exp_" + std::to_string(src) + "_" + std::to_string(dst) + ".bin"));
                PixelBuffer b;
                ASSERT_TRUE(ConvertBoardImage(b, img.header, img.pixels, dst));
                // Checked before the comparison, which copies expected.size() bytes from the
                // buffer and would otherwise read past its end.
                ASSERT_LE(expected.size(), b.capacity);
                EXPECT_EQ(std::vector<uint8_t>(b.pixels.get(), b.pixels.get() + expected.size()), expected)
                    << "source " << src << " display " << dst << " seed " << seed;
            }
        }
        // The packer against the model's packing table, on a random picture
        // of an odd width, stored bottom-up with padded rows.
        const auto rgb = ReadFile(dir / "rgb.bin");
        ASSERT_GE(rgb.size(), 4u);
        // The file begins with width and height, two little-endian bytes each, followed by three
        // bytes per pixel, which the next check confirms before anything is indexed.
        const uint32_t w = rgb[0] | (rgb[1] << 8), h = rgb[2] | (rgb[3] << 8);
        ASSERT_EQ(rgb.size(), 4 + size_t(w) * h * 3);
        // Rounds the row up to a multiple of 4: a width of 5 needs 15 bytes and gets 16.
        const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
        std::vector<uint8_t> bgr(stride * h, 0);
        // Turns the model's top-down RGB into bottom-up BGR: row 0 goes to the last row, and
        // channel 0, blue, is taken from index 2.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    bgr[stride * (h - 1 - y) + 3 * x + c] = rgb[4 + (size_t(y) * w + x) * 3 + (2 - c)];
        for (uint16_t fmt : kImageFormatsInListOrder) {
            const auto expected = ReadFile(dir / ("pack_" + std::to_string(fmt) + ".bin"));
            // The buffer has exactly the packed size, so the whole of it can be compared with the
            // model's file.
            std::vector<uint8_t> out(ImageFormatBytesPerRow(fmt, w) * h);
            ASSERT_TRUE(PackPictureBgr(fmt, bgr.data(), w, h, stride, true, out.data(), out.size()));
            EXPECT_EQ(out, expected) << "packing into " << fmt << " seed " << seed;
        }
    }
    // A failed ASSERT returns before this point, so the files of that round stay behind.
    std::filesystem::remove_all(dir);
}

// Large pictures take the table paths of the 16- and 32-bit sources; they
// must give what the per-pixel rules give.
TEST(BoardImageTest, LargePicturesMatchSmallOnes) {
    for (uint16_t src : {IMAGE_FORMAT_HIGH_FULL_COLOR, IMAGE_FORMAT_FULL_COLOR24}) {
        const uint16_t w = 600, h = 500;
        std::vector<uint8_t> px(ImageFormatBytesPerRow(src, w) * h);
        uint32_t s = 12345;
        // The fixed start value makes the same pixels on each run, so a failure can be repeated.
        for (auto& b : px) { s = s * 1103515245 + 12345; b = static_cast<uint8_t>(s >> 16); }
        for (uint16_t dst : kImageFormatsInListOrder) {
            PixelBuffer big;
            ASSERT_TRUE(ConvertBoardImage(big, BoardImageHeader{1, src, 1, w, h, 0, uint32_t(px.size())}, px, dst));
            const int bpp = CanvasBytesPerPixel(dst);
            const int sb = src == IMAGE_FORMAT_FULL_COLOR24 ? 4 : 2;
            // Every 997th of the 300000 pixels is compared, 301 in all. 997 is prime and does not
            // divide the width of 600, so the samples fall in changing columns.
            for (size_t i = 0; i < size_t(w) * h; i += 997) {
                uint32_t v = 0;
                for (int k = 0; k < sb; ++k) v |= uint32_t(px[i * sb + k]) << (8 * k);
                uint32_t got = 0;
                for (int k = 0; k < bpp; ++k) got |= uint32_t(big.pixels[i * bpp + k]) << (8 * k);
                // A picture already in the display's format must come back unchanged, including
                // the unused bits of 32-bit pixels, so the raw value is expected there.
                const uint32_t want = src == dst ? v : ConvertPixelValue(src, dst, v);
                ASSERT_EQ(got, want) << src << "->" << dst << " at " << i;
            }
        }
    }
}

} // namespace
} // namespace orvix
