/*
 * Checks how the buffers of an effect context are sized, refused, filled and copied, calling the
 * set-up functions and single steps directly with no driver or clock around them. The canvas comes
 * first, then the region, region frame and source, and the work area last, because it is built
 * from the canvas and the region. The display format is a global, so tests that build a work area
 * set it to match their buffers and put it back afterwards. Expected bytes are worked out again
 * from pixel coordinates inside the tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "orvix/render/effect_context.h"
#include "orvix/render/effect_dispatch.h"

using namespace orvix;

namespace {

// Swaps the global display format for one test and puts the old value back on every way out of the
// scope, including the early return of a failed ASSERT. MakeContext writes the global too and
// restores nothing, so its callers keep one of these alive.
struct FormatScope {
    uint16_t saved;
    explicit FormatScope(uint16_t f) : saved(g_displayImageFormat) { g_displayImageFormat = f; }
    ~FormatScope() { g_displayImageFormat = saved; }
};

// A context with board, region frame, source and work area, as an owner
// sets one up.
void MakeContext(EffectContext& ctx, uint16_t format, int bw, int bh, int rx, int ry, int rw, int rh,
           int sw, int sh) {
    // InitEffectWorkArea is given no format, so the global has to agree with the buffers before it
    // is called. A failed ASSERT in here returns from this helper only; the calling test runs on.
    g_displayImageFormat = format;
    ASSERT_TRUE(InitEffectCanvas(ctx, bw, bh, format));
    SetEffectRegion(ctx.region, rx, ry, rw, rh);
    ASSERT_TRUE(InitRegionFrame(ctx.regionFrame, rw, rh, format));
    ASSERT_TRUE(InitSourceImage(ctx.source, sw, sh, 1, format));
    ASSERT_TRUE(InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work));
}

// Bytes run from 1 to 251 and start again, so none is 0 and a copied source byte cannot be
// mistaken for black. Rows shorter than 251 bytes also differ from their neighbours, so a copy
// from the wrong row shows.
void FillIndexed(PixelBuffer& b) {
    for (int32_t i = 0; i < b.size; ++i) b.pixels[i] = uint8_t(i % 251 + 1);
}

}  // namespace

TEST(EffectCanvas, SizesFollowTheFormat) {
    struct Case { uint16_t format; int w, h; int rowBytes; uint32_t size, words; };
    // The word count is the size divided by 4 and rounded down: 33 x 2 = 66 bytes a row, 66 x 3 =
    // 198 bytes, 198 / 4 = 49 words, and a single byte gives 0 words. Formats 11, 2 and 1 take one
    // byte a pixel here.
    const Case cases[] = {
        {32, 192, 64, 768, 49152, 12288},
        {11, 192, 64, 192, 12288, 3072},
        {16, 33, 3, 66, 198, 49},
        {2, 5, 1, 5, 5, 1},
        {1, 1, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        EffectContext ctx;
        ASSERT_TRUE(InitEffectCanvas(ctx, c.w, c.h, c.format));
        EXPECT_EQ(ctx.canvas.rowBytes, c.rowBytes) << c.format;
        EXPECT_EQ(ctx.canvas.size, c.size);
        EXPECT_EQ(ctx.canvas.words, c.words);
        // Blocks are whole groups of 16 pixels and the remainder is dropped: 33 gives 2, and 5
        // gives 0.
        EXPECT_EQ(ctx.canvas.widthBlocks, c.w >> 4);
        EXPECT_EQ(ctx.canvas.heightBlocks, c.h >> 4);
        EXPECT_EQ(ctx.canvas.delay, 30);
        EXPECT_EQ(ctx.canvas.valid, 1);
        for (uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(ctx.canvas.pixels[i], 0);

        PixelBuffer frame;
        ASSERT_TRUE(InitRegionFrame(frame, c.w, c.h, c.format));
        EXPECT_EQ(frame.kind, 4);
        EXPECT_EQ(frame.rowBytes, c.rowBytes);
        EXPECT_EQ(frame.size, c.size);
        EXPECT_EQ(frame.words, c.words);
    }
}

TEST(EffectCanvas, EmptyAndOversizedBoardsAreRefusedBeforeAnyBuffer) {
    struct Case { int w, h; uint16_t format; };
    // Sides are refused at 0, below 0 and from 32768 up. 32767 x 32767 keeps to the side limit,
    // but at 4 bytes a pixel it needs 4294705156 bytes, more than a signed 32-bit size holds.
    const Case cases[] = {{0, 64, 8}, {64, 0, 8}, {-5, 10, 8}, {10, -1, 32},
                          {32768, 1, 8}, {1, 40000, 8}, {32767, 32767, 32}};
    for (const Case& c : cases) {
        EffectContext ctx;
        // A good canvas comes first, so the refused call must also drop the buffer that was
        // already there, leaving null pixels and not a stale 8 x 8 board.
        ASSERT_TRUE(InitEffectCanvas(ctx, 8, 8, 8));
        EXPECT_FALSE(InitEffectCanvas(ctx, c.w, c.h, c.format)) << c.w << "x" << c.h;
        EXPECT_EQ(ctx.canvas.pixels, nullptr);
        EXPECT_EQ(ctx.canvas.valid, 0);
        EXPECT_EQ(ctx.canvas.size, 0u);
    }
    // The largest side fits in memory as 32-bit fields.
    EffectContext wide;
    ASSERT_TRUE(InitEffectCanvas(wide, 32767, 2, 32));
    EXPECT_EQ(wide.canvas.rowBytes, 131068);
    EXPECT_EQ(wide.canvas.widthBlocks, 2047);
}

TEST(EffectWorkArea, RefusesEmptyRegionsAndFitsRegionsToTheBoard) {
    FormatScope scope(16);
    EffectContext ctx;
    ASSERT_TRUE(InitEffectCanvas(ctx, 32, 16, 16));
    SetEffectRegion(ctx.region, 4, 4, 0, 8);
    EXPECT_FALSE(InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work));
    EXPECT_EQ(ctx.work.previous, nullptr);
    // An empty region frame never plays, whatever buffer it was given.
    InitRegionFrame(ctx.regionFrame, 0, 8, 16);
    EXPECT_FALSE(EffectContextReady(ctx));
    SetEffectRegion(ctx.region, 4, 4, 40000, 8);
    EXPECT_FALSE(InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work));

    // Fitting cuts the region to the 32 x 16 board: columns 24 to 44 stop at 32, leaving 8, and
    // rows -3 to 7 start at 0, leaving 7. A region wholly right of the board ends with width 0 and
    // a false result.
    SetEffectRegion(ctx.region, 24, -3, 20, 10);
    ASSERT_TRUE(FitEffectRegion(ctx.canvas, ctx.region));
    EXPECT_EQ(ctx.region.x, 24);
    EXPECT_EQ(ctx.region.y, 0);
    EXPECT_EQ(ctx.region.width, 8);
    EXPECT_EQ(ctx.region.height, 7);
    SetEffectRegion(ctx.region, 40, 0, 5, 5);
    EXPECT_FALSE(FitEffectRegion(ctx.canvas, ctx.region));
    EXPECT_EQ(ctx.region.width, 0);
}

TEST(EffectWorkArea, HoldsTheBoardUnderTheRegionAndAgreesWithTheFrame) {
    FormatScope scope(32);
    EffectContext ctx;
    MakeContext(ctx, 32, 20, 10, 3, 2, 7, 5, 4, 4);
    // MakeContext built its work area over a black board, so it is built again once the board has
    // a pattern; the saved picture is taken at that moment.
    for (uint32_t i = 0; i < ctx.canvas.size; ++i) ctx.canvas.pixels[i] = uint8_t(i);
    ASSERT_TRUE(InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work));
    EXPECT_EQ(ctx.work.width, 7);
    EXPECT_EQ(ctx.work.rowBytes, 28);
    EXPECT_EQ(ctx.work.size, 140u);
    EXPECT_EQ(ctx.work.words, 35u);
    EXPECT_EQ(ctx.work.bytesPerPixel, 4);
    // The saved picture is packed at 28 bytes a row while the board steps 20 x 4 = 80 bytes, so
    // region row 0 starts at board byte 2 x 80 + 3 x 4 = 172.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0, std::memcmp(ctx.work.previous.get() + i * 28,
                                 ctx.canvas.pixels.get() + (2 + i) * 80 + 12, 28));
    EXPECT_TRUE(EffectContextReady(ctx));

    // A region frame re-created for another region without a new work area
    // must not run: the steps would write past the work buffers.
    PixelBuffer tall;
    ASSERT_TRUE(InitSourceImage(tall, 2, 40000, 1, 32));
    std::swap(tall, ctx.source);
    EXPECT_FALSE(EffectContextReady(ctx));  // beyond the steps' 16-bit positions
    // The good source goes back in, so the next refusal can come only from the region frame.
    std::swap(tall, ctx.source);
    ASSERT_TRUE(InitRegionFrame(ctx.regionFrame, 12, 9, 32));
    EXPECT_FALSE(EffectContextReady(ctx));
    // These fields look like a pass under way, so running reaches 0 only if RunEffectStep itself
    // turns down the 12 x 9 frame beside a 7 x 5 work area.
    ctx.work.frameCount = 5;
    ctx.work.running = 1;
    RunEffectStep(ctx);
    EXPECT_EQ(ctx.work.running, 0);
}

TEST(EffectWorkArea, SineTableEqualsPythonsValues) {
    int8_t sine[128];
    // Entry i is 128 x sin(i x 1130.4 / 23040), about one full turn over 128 entries. Entry 8 is
    // 48.96, cut to 48. Entry 32 comes to just under 128 and is cut to 127, so the peak still fits
    // in int8_t.
    FillEffectSineTable(sine);
    EXPECT_EQ(sine[0], 0);
    EXPECT_EQ(sine[8], 48);
    EXPECT_EQ(sine[32], 127);
    EXPECT_EQ(sine[64], 0);
    EXPECT_EQ(sine[96], -127);
    EXPECT_EQ(sine[100], -125);

    // The same rule worked out by Python: single-precision constants, the
    // product in double precision, truncated toward zero.
    const char* script =
        "import math,struct\n"
        "f=lambda v: struct.unpack('f',struct.pack('f',v))[0]\n"
        "a,b=f(1130.4),f(23040.0)\n"
        "print(' '.join(str(int(128*math.sin(i*a/b))) for i in range(128)))\n";
    // The process id keeps test runs going on at the same time from overwriting each other's
    // script.
    const std::string path = ::testing::TempDir() + "effect_sine_" + std::to_string(::getpid()) + ".py";
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(script, out);
    std::fclose(out);
    FILE* pipe = popen(("/usr/bin/python3 " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<int> python;
    int v;
    while (std::fscanf(pipe, "%d", &v) == 1) python.push_back(v);
    // The exit status is checked before the count, so a Python error is reported as one, and the
    // count is checked before the loop indexes the vector.
    ASSERT_EQ(pclose(pipe), 0);
    std::remove(path.c_str());
    ASSERT_EQ(python.size(), 128u);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(sine[i], python[i]) << "entry " << i;
}

TEST(EffectWorkArea, CentresTheSourceInTheTarget) {
    // The offsets are half the spare room rounded down, or 0 when there is none: 10 x 4 gives (16
    // - 10) / 2 = 3 and (8 - 4) / 2 = 2, while 5 x 12 is centred across but starts at the top row.
    struct Case { int sw, sh; int dx, dy; };
    // 16 x 8 region: a small source is centred on black, a large one shows
    // its top-left part.
    const Case cases[] = {{10, 4, 3, 2}, {20, 10, 0, 0}, {16, 8, 0, 0}, {1, 1, 7, 3}, {5, 12, 5, 0}};
    FormatScope scope(8);
    for (uint16_t format : {8, 16, 32}) {
        for (const Case& c : cases) {
            EffectContext ctx;
            MakeContext(ctx, format, 16, 8, 0, 0, 16, 8, c.sw, c.sh);
            FillIndexed(ctx.source);
            CentreSourceInTarget(ctx);
            const int P = ctx.work.bytesPerPixel;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x)
                    for (int k = 0; k < P; ++k) {
                        const int sx = x - c.dx, sy = y - c.dy;
                        const bool inside = sx >= 0 && sy >= 0 && sx < c.sw && sy < c.sh;
                        const uint8_t want =
                            inside ? ctx.source.pixels[sy * ctx.source.rowBytes + sx * P + k] : 0;
                        ASSERT_EQ(ctx.work.target[y * 16 * P + x * P + k], want)
                            << "format " << format << " source " << c.sw << "x" << c.sh << " at "
                            << x << "," << y;
                    }
        }
    }
}

TEST(EffectWorkArea, TileSourceRepeatsTheSourceFromTheTopLeft) {
    FormatScope scope(16);
    EffectContext ctx;
    MakeContext(ctx, 16, 10, 5, 0, 0, 10, 5, 4, 2);
    FillIndexed(ctx.source);
    ctx.work.frameIndex = 0;
    TileSourceStep(ctx);
    EXPECT_EQ(ctx.work.s0, 3);
    EXPECT_EQ(ctx.work.s1, 1);
    // The step leaves the work area describing the source tile, 4 pixels and 4 x 2 = 8 bytes a
    // row, no longer the 10-pixel region.
    EXPECT_EQ(ctx.work.width, 4);
    EXPECT_EQ(ctx.work.rowBytes, 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x) {
            const int sx = x % 4, sy = y % 2;
            EXPECT_EQ(0, std::memcmp(ctx.regionFrame.pixels.get() + y * 20 + x * 2,
                                     ctx.source.pixels.get() + sy * 8 + sx * 2, 2))
                << x << "," << y;
        }
}

TEST(EffectWorkArea, BlitPlacesTheFrameOnTheBoard) {
    FormatScope scope(8);
    EffectContext ctx;
    MakeContext(ctx, 8, 12, 6, 5, 2, 7, 4, 3, 3);
    std::memset(ctx.regionFrame.pixels.get(), 0xAB, ctx.regionFrame.size);
    BlitRegionToCanvas(ctx);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) {
            // The region ends exactly on the board's edges, 5 + 7 = 12 and 2 + 4 = 6, so a blit
            // one column or row too far would leave the board.
            const bool in = x >= 5 && y >= 2 && y < 6;
            EXPECT_EQ(ctx.canvas.pixels[y * 12 + x], in ? 0xAB : 0) << x << "," << y;
        }
}

TEST(EffectRandom, FifteenBitsDeterministicPerContext) {
    // Both generators start from the same default state and must stay in step. One of 10000 draws
    // has to pass 32000, which a generator of fewer than 15 bits could not reach.
    EffectRandom a, b;
    int high = 0;
    for (int i = 0; i < 10000; ++i) {
        const int v = a.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        ASSERT_EQ(v, b.Next());
        high = std::max(high, v);
    }
    EXPECT_GT(high, 32000);
    // One context's draws do not move another's.
    EffectContext c1, c2;
    c1.random.Next();
    c1.random.Next();
    EffectRandom fresh;
    EXPECT_EQ(c2.random.Next(), fresh.Next());
}

TEST(EffectSettings, SetEffectTakesDelayBeforeFrames) {
    EffectSettings s;
    SetEffect(s, 12, 45, 60);
    EXPECT_EQ(s.number, 12);
    EXPECT_EQ(s.delay, 45);
    EXPECT_EQ(s.frames, 60);
    EffectRegion r;
    SetEffectRegion(r, 1, 2, 30, 20);
    PanZoomPath p;
    InitPanZoomFromRegion(p, r);
    EXPECT_EQ(p.startWidth, 30);
    EXPECT_EQ(p.endHeight, 20);
    EXPECT_EQ(p.startX, 0);
    EXPECT_EQ(p.duration, 30);
    EXPECT_EQ(p.steps, 10);
}
