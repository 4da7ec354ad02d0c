// The frame encodings 41-43: quantising, row packing, the LZW block, the
// refusals, and multi-frame sequences decoded by the independent Python
// decoder (tests/board_data/frame_decoder.py) to the encoder's own
// reconstruction.
#include "board_test_util.h"

#include "orvix/compiler/frame_encoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace orvix;
using namespace orvix::test;

namespace {

// Checks the encoders first against codes worked out by hand, then against a decoder script found
// beside the walker. Each frame is coded as differences from a DpcmReconstruction, which the
// encoder updates to what a decoder will hold; it starts at zero and must pass through the frames
// of a sequence in order. Scene makes the input frames, and the tests write each encoded frame
// followed by the reconstruction into one file, so that the script can compare its own result
// frame by frame. The LZW tests also read the block header and codes directly.
std::string DecoderScript() {
    std::string walker = BOARD_DATA_WALKER;
    return walker.substr(0, walker.rfind('/')) + "/frame_decoder.py";
}

TEST(FrameEncoders, QuantisingDifferences) {
    // A negative difference wraps within the channel's range: -20 in 5 bits becomes 12, code 7,
    // and -63 in 6 bits becomes 1, code 1. Values between two steps take the lower one, so 4 and 5
    // share code 3.
    struct Case {
        int bits, difference, code;
    } cases[] = {
        {6, 4, 3},   {6, 5, 3},   {6, 0, 0},    {6, 63, 15}, {6, 100, 15},  // above every step: the largest
        {6, -1, 15},                                                        // 63: wraps to the source
        {5, -20, 7},                                                        // 12
        {5, 31, 15}, {5, 4, 3},   {5, -31, 1},  {6, -63, 1}, {5, 6, 4},
    };
    for (const Case& c : cases) {
        const uint8_t code = c.bits == 5 ? QuantizeStep5(int8_t(c.difference)) : QuantizeStep6(int8_t(c.difference));
        EXPECT_EQ(code, c.code) << c.bits << " bits, difference " << c.difference;
    }
}

TEST(FrameEncoders, PackedRowsAndInPlaceCodes) {
    // Width 3, format 32: nine codes and a zero low nibble in five bytes.
    const uint8_t pixels[3 * 4] = {4, 5, 63, 99, 1, 2, 3, 99, 0, 24, 32, 99};
    // A new reconstruction is all zero, so the differences of this first frame are the pixel
    // values themselves.
    DpcmReconstruction recon = NewDpcmReconstruction(3, 1);
    std::vector<uint8_t> out;
    ASSERT_TRUE(EncodeDpcmPacked(pixels, sizeof pixels, out, recon, 3, 1, 32));
    // The codes are 3 3 15, then 1 2 2, then 0 7 8, written high nibble first with one zero nibble
    // to fill the row. The fourth byte of a pixel, 99 here, is not coded.
    EXPECT_EQ(out, (std::vector<uint8_t>{0x33, 0xF1, 0x22, 0x07, 0x80}));
    // The second channel was 5 but is rebuilt as 4, the step its code stands for. The next frame
    // is coded against this 4, so the error does not build up.
    EXPECT_EQ(std::vector<uint8_t>(recon.begin(), recon.begin() + 4), (std::vector<uint8_t>{4, 4, 63, 0}));

    // In place: the three channel bytes become codes, byte 3 stays.
    uint8_t frame[3 * 4];
    std::memcpy(frame, pixels, sizeof frame);
    // Needs a reconstruction of its own: with the one used above, the differences would be taken
    // from the rebuilt pixels and not from zero.
    DpcmReconstruction r2 = NewDpcmReconstruction(3, 1);
    ASSERT_TRUE(EncodeDpcmInPlace(frame, sizeof frame, r2, 3, 1, 32));
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 4), (std::vector<uint8_t>{3, 3, 15, 99}));
    EXPECT_EQ(r2, recon);

    // Format 16: blue, green, red of the 5-6-5 value; two rows start afresh.
    const uint16_t v = uint16_t(20 << 11 | 40 << 5 | 7);
    const uint8_t p16[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 8)};
    DpcmReconstruction r16 = NewDpcmReconstruction(1, 2);
    // The output still holds five bytes from the first call; the four expected below show that it
    // is replaced, not appended to.
    ASSERT_TRUE(EncodeDpcmPacked(p16, sizeof p16, out, r16, 1, 2, 16));
    // Each row has the codes 5, 9, 9 and a zero nibble, so the second row begins on a byte of its
    // own.
    EXPECT_EQ(out, (std::vector<uint8_t>{0x59, 0x90, 0x59, 0x90}));  // 7->5, 40->9, 20->9
}

TEST(FrameEncoders, RefusalsChangeNothing) {
    uint8_t px[64] = {1, 2, 3};
    std::vector<uint8_t> out;
    LzwPacker lzw;
    struct Case {
        const char* name;
        int w, h, format;
        // The byte count is passed apart from the buffer, so 60 can be claimed for a 4 x 4 picture
        // that needs 64.
        size_t bytes;
        size_t reconFor;  // pixels the reconstruction was made for
    } cases[] = {
        {"format 8", 2, 2, 8, 64, 4},      {"format 2", 2, 2, 2, 64, 4},   {"width 0", 0, 2, 32, 64, 0},
        {"height 0", 2, 0, 32, 64, 0},     {"negative", -1, 2, 32, 64, 0}, {"short pixels", 4, 4, 32, 60, 16},
        {"reconstruction size", 2, 2, 32, 64, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 7 so that clearing or updating it before the refusal would show.
        DpcmReconstruction recon(c.reconFor * 4, 7);
        const DpcmReconstruction before = recon;
        EXPECT_FALSE(EncodeDpcmInPlace(px, c.bytes, recon, c.w, c.h, c.format));
        EXPECT_FALSE(EncodeDpcmPacked(px, c.bytes, out, recon, c.w, c.h, c.format));
        EXPECT_EQ(EncodeDpcmLzw(px, c.bytes, out, recon, c.w, c.h, c.format, lzw), 0u);
        EXPECT_EQ(recon, before);
        EXPECT_EQ(px[0], 1);
    }
    // Format 16 cannot hold codes in place: refused, not passed on raw.
    DpcmReconstruction recon = NewDpcmReconstruction(2, 2);
    // Eight bytes and four pixels are right for 2 x 2 at format 16, so only the format can be the
    // cause of the refusal.
    EXPECT_FALSE(EncodeDpcmInPlace(px, 8, recon, 2, 2, 16));

    for (int bits : {0, 8, 15, 0x80, 0x89, -1}) EXPECT_EQ(lzw.LzwSetCodeBits(bits), kLzwError) << bits;
    std::vector<uint8_t> block;
    EXPECT_EQ(lzw.LzwPack(px, 0, 14, block), kLzwError);  // no input
    EXPECT_EQ(lzw.LzwPack(px, 3, 15, block), kLzwError);
    EXPECT_TRUE(block.empty());
}

TEST(FrameEncoders, LzwBlockOfRepeatedBytes) {
    const std::vector<uint8_t> input(1000, 0x5A);
    LzwPacker lzw;
    std::vector<uint8_t> block;
    // Here 0 means success and kLzwError failure, while EncodeDpcmLzw returns a byte count and
    // uses 0 for a refusal.
    ASSERT_EQ(lzw.LzwPack(input.data(), input.size(), 14, block), 0);
    ASSERT_GE(block.size(), 16u);
    EXPECT_EQ(block[0], 'K');
    EXPECT_EQ(block[1], 'L');
    EXPECT_EQ(block[2], 1);
    EXPECT_EQ(block[3], 14);
    // The header numbers are stored low byte first, unlike the codes after the header, which run
    // from the high bit down.
    auto u32 = [&](size_t at) { return uint32_t(block[at] | block[at + 1] << 8 | block[at + 2] << 16 | block[at + 3] << 24); };
    EXPECT_EQ(u32(4), block.size());
    EXPECT_EQ(u32(8), 1000u);
    EXPECT_EQ(u32(12), block.size() - 16);
    // Runs of 1, 2, 3 ... bytes: 45 codes for 1000 bytes, then the end
    // code 16383, then the flush code 0.
    EXPECT_LE(block.size(), LzwBlockBound(input.size()));
    const size_t payloadBits = (block.size() - 16) * 8;
    // Reads bit by bit because a 14-bit code does not end on a byte boundary.
    auto codeAt = [&](size_t bit) {
        uint32_t v = 0;
        for (size_t b = bit; b < bit + 14; ++b) v = v << 1 | ((block[16 + b / 8] >> (7 - b % 8)) & 1);
        return v;
    };
    size_t bit = 0, count = 0;
    uint32_t code = 0;
    while (bit + 14 <= payloadBits && code != 16383) code = codeAt(bit), bit += 14, ++count;
    EXPECT_EQ(code, 16383u);
    // Runs of 1 to 44 bytes cover 990, and a 45th code takes the last 10; the end code makes 46.
    EXPECT_EQ(count, 46u);
    // The flush code is 0 and so is the padding, so every bit left over must be zero.
    for (; bit < payloadBits; ++bit) EXPECT_EQ((block[16 + bit / 8] >> (7 - bit % 8)) & 1, 0) << bit;
    // The tables stay for the next block of this width; a new width makes
    // them anew at its size.
    EXPECT_EQ(lzw.TableSize(), 18041u);
    ASSERT_EQ(lzw.LzwPack(input.data(), 10, 12, block), 0);
    EXPECT_EQ(lzw.TableSize(), 5021u);
    lzw.LzwFree();
    EXPECT_FALSE(lzw.Initialised());
}

// A sequence of frames of a scene that moves, with noise and jumps larger
// than the biggest step, so that the coding wraps and catches up.
std::vector<std::vector<uint8_t>> Scene(int w, int h, int format, int frames, uint32_t seed) {
    const size_t bpp = format == 16 ? 2 : 4;
    std::vector<std::vector<uint8_t>> out;
    uint32_t s = seed;
    // Steps the state and returns it without its low 16 bits, as the low bits of such a generator
    // repeat after few steps. The fixed seed makes each run alike.
    auto next = [&] { return s = s * 1103515245u + 12345u, s >> 16; };
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> px(size_t(w) * h * bpp);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t base = uint32_t((x * 5 + y * 3 + f * 9) % 64);
                // The first channel drifts by 9 a frame with a little noise, the second flips
                // between 0 and 63 each frame, and the third is random. All stay below 64, the
                // 6-bit range.
                const uint32_t c0 = (base + next() % 3) & 63, c1 = ((x + f) % 2 ? 63 : 0), c2 = next() % 64;
                uint8_t* p = &px[(size_t(y) * w + x) * bpp];
                if (format == 16) {
                    // Format 16 has 5 bits for the outer channels, so those two are halved; the
                    // middle one keeps its 6 bits.
                    const uint16_t v = uint16_t((c2 >> 1) << 11 | c1 << 5 | (c0 >> 1));
                    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
                } else {
                    p[0] = uint8_t(c0), p[1] = uint8_t(c1), p[2] = uint8_t(c2), p[3] = 0xEE;
                }
            }
        out.push_back(std::move(px));
    }
    return out;
}

TEST(FrameEncoders, PythonDecoderRebuildsEveryFrame) {
    BoardTempFolder dir;
    struct Case {
        uint8_t mode;
        int format, w, h, frames;
    } cases[] = {
        {41, 32, 13, 7, 5}, {42, 32, 13, 7, 5}, {42, 16, 13, 7, 5}, {43, 32, 13, 7, 5},
        {43, 16, 13, 7, 5}, {43, 16, 1, 1, 3},  {42, 16, 2, 3, 2},  {43, 32, 200, 60, 3},  // fills the dictionary
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " format " << c.format << " " << c.w << "x"
                                        << c.h);
        // The layout the script reads: four letters, mode, format, then width, height and frame
        // count in 16 bits each, low byte first. Every frame follows as a 32-bit length, its data
        // and the reconstruction.
        std::vector<uint8_t> file = {'D', 'P', 'C', 'T', c.mode, uint8_t(c.format)};
        auto put16 = [&](uint16_t v) { file.push_back(uint8_t(v)), file.push_back(uint8_t(v >> 8)); };
        auto put32 = [&](uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); };
        put16(uint16_t(c.w)), put16(uint16_t(c.h)), put16(uint16_t(c.frames));
        // Made once for each case, outside the frame loop, because every frame is coded against
        // the one before.
        DpcmReconstruction recon = NewDpcmReconstruction(c.w, c.h);
        LzwPacker lzw;
        for (std::vector<uint8_t>& px : Scene(c.w, c.h, c.format, c.frames, 7)) {
            std::vector<uint8_t> data;
            bool ok = false;
            // The encoder overwrites the pixels with codes, so the copy into data has to come
            // after the call.
            if (c.mode == 41) ok = EncodeDpcmInPlace(px.data(), px.size(), recon, c.w, c.h, c.format), data = px;
            if (c.mode == 42) ok = EncodeDpcmPacked(px.data(), px.size(), data, recon, c.w, c.h, c.format);
            if (c.mode == 43) {
                const size_t n = EncodeDpcmLzw(px.data(), px.size(), data, recon, c.w, c.h, c.format, lzw);
                // The bound is taken from the packed rows, not the pixels: at width 13, 39 codes
                // fill 20 bytes, and seven rows give 140.
                ok = n == data.size() && n <= LzwBlockBound(DpcmPackedRowBytes(c.w) * size_t(c.h));
            }
            ASSERT_TRUE(ok);
            put32(uint32_t(data.size()));
            file.insert(file.end(), data.begin(), data.end());
            file.insert(file.end(), recon.begin(), recon.end());
        }
        const std::string path = dir / "case.bin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        const ScriptRun run = RunScript(DecoderScript(), "check '" + path + "'");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "ok " + std::to_string(c.frames) + "\n");
    }
}

// The decoder is not a mirror of the encoder: a damaged block is caught.
TEST(FrameEncoders, PythonDecoderRefusesADamagedBlock) {
    BoardTempFolder dir;
    std::vector<std::vector<uint8_t>> scene = Scene(9, 4, 16, 1, 3);
    DpcmReconstruction recon = NewDpcmReconstruction(9, 4);
    LzwPacker lzw;
    std::vector<uint8_t> data;
    ASSERT_GT(EncodeDpcmLzw(scene[0].data(), scene[0].size(), data, recon, 9, 4, 16, lzw), 0u);
    // The first cut ends inside the 16-byte block header, the second inside the codes.
    for (size_t cut : {size_t(10), data.size() - 3}) {
        std::vector<uint8_t> file = {'D', 'P', 'C', 'T', 43, 16, 9, 0, 4, 0, 1, 0};
        // The stored length is that of the cut data, so the outer file is consistent and the
        // damage can be noticed only inside the block.
        const uint32_t n = uint32_t(cut);
        file.insert(file.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
        file.insert(file.end(), data.begin(), data.begin() + ptrdiff_t(cut));
        file.insert(file.end(), recon.begin(), recon.end());
        const std::string path = dir / "cut.bin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        const ScriptRun run = RunScript(DecoderScript(), "check '" + path + "'");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        // An uncaught Python exception also exits with 1, so the output must begin with the
        // script's own error text to count as a refusal.
        EXPECT_EQ(run.output.rfind("error: ", 0), 0u) << run.output;
    }
}

} // namespace
