#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "orvix/render/effect_harness.h"

using namespace orvix;

namespace {

// What one pass showed: every frame of the region, the source and the
// frame count the step chose at frame 0.
struct Pass {
    int W = 0, H = 0, P = 0, SW = 0, SH = 0;
    std::vector<uint8_t> source;
    std::vector<std::vector<uint8_t>> frames;
    uint32_t boundAtStart = 0;
    int32_t delayAtStart = 0;
    bool ok = false;

    const std::vector<uint8_t>& Last() const { return frames.back(); }

    // A picture of the region size showing source rows sy.. and columns
    // sx.. at (dx, dy), w x h pixels, black elsewhere.
    std::vector<uint8_t> Placed(int sx, int dx, int w, int sy, int dy, int h) const {
        std::vector<uint8_t> out(size_t(W) * H * P, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(&out[(size_t(dy + y) * W + dx + x) * P],
                            &source[(size_t(sy + y) * SW + sx + x) * P], size_t(P));
        return out;
    }
    std::vector<uint8_t> Target() const {
        return Placed(0, W >= SW ? (W - SW) / 2 : 0, std::min(W, SW), 0, H >= SH ? (H - SH) / 2 : 0,
                      std::min(H, SH));
    }
    std::vector<uint8_t> Black() const { return std::vector<uint8_t>(size_t(W) * H * P, 0); }
};

Pass Play(uint16_t number, uint16_t format, int W, int H, int SW, int SH, uint16_t frames = 30,
          uint16_t delay = 30) {
    EffectHarnessSpec spec;
    spec.format = format;
    spec.boardWidth = W + 3;
    spec.boardHeight = H + 2;
    spec.regionX = 1;
    spec.regionY = 1;
    spec.regionWidth = W;
    spec.regionHeight = H;
    spec.sourceWidth = SW;
    spec.sourceHeight = SH;
    spec.number = number;
    spec.frames = frames;
    spec.delay = delay;
    spec.maxFrames = 20000;
    Pass pass;
    pass.W = W;
    pass.H = H;
    pass.SW = SW;
    pass.SH = SH;
    pass.P = CanvasBytesPerPixel(format);
    std::string error;
    pass.ok = RunEffectHarness(
        spec,
        [&](const EffectContext& ctx, uint32_t frame) {
            if (frame == 0) {
                pass.source.assign(ctx.source.pixels.get(), ctx.source.pixels.get() + ctx.source.size);
                pass.boundAtStart = ctx.work.frameCount;
                pass.delayAtStart = ctx.canvas.delay;
            }
            pass.frames.emplace_back(ctx.regionFrame.pixels.get(),
                                     ctx.regionFrame.pixels.get() + ctx.regionFrame.size);
        },
        &error);
    EXPECT_TRUE(pass.ok) << error;
    return pass;
}

// The state each move ends in, as the effect's definition gives it.
std::vector<uint8_t> ExpectedEnd(uint16_t number, const Pass& p) {
    const int W = p.W, H = p.H, SW = p.SW, SH = p.SH;
    const int x0 = W >= SW ? (W - SW) / 2 : 0;
    const int y0 = H >= SH ? (H - SH) / 2 : 0;
    const int rows = std::min(H, SH), copy = std::min(W, SW);
    const int D = SH - H;
    switch (number) {
    case 1:
        return SW <= W ? p.Target() : p.Placed(SW - W, 0, W, 0, y0, rows);
    case 11:
        return SW <= W ? p.frames.front() : p.Placed(SW - W, 0, W, 0, y0, rows);
    case 5:
    case 7:
        if (D > 0) return p.Placed(0, x0, copy, 0, 0, H);
        if (number == 5) return p.Placed(0, x0, copy, 0, H - rows, rows);
        return p.Placed(0, x0, copy, 1, H - rows, rows - 1);
    case 6:
        return D > 0 ? p.Placed(0, x0, copy, D, 0, H) : p.Placed(0, x0, copy, 0, H - rows, rows);
    case 8:
    case 22:
        return p.Black();
    default:
        return p.Target();
    }
}

}  // namespace

// Every move and scroll, over region sizes down to one pixel and odd
// sizes, with sources smaller, equal, wider and higher: the pass ends in
// its defined state within the frame bound it set at frame 0.
TEST(MoveEffects, EndStateOverASizeSweep) {
    const uint16_t numbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22};
    for (uint16_t format : {8, 16, 32}) {
        for (int W : {1, 2, 3, 5, 16}) {
            for (int H : {1, 2, 3, 7}) {
                const int sources[][2] = {{1, 1}, {W, H}, {W + 4, H + 3}, {std::max(1, W - 1), std::max(1, H - 2)}, {3, H + 5}};
                for (const auto& s : sources) {
                    for (uint16_t number : numbers) {
                        const Pass p = Play(number, format, W, H, s[0], s[1]);
                        ASSERT_FALSE(p.frames.empty());
                        const std::string where = "effect " + std::to_string(number) + " format " +
                                                  std::to_string(format) + " region " +
                                                  std::to_string(W) + "x" + std::to_string(H) +
                                                  " source " + std::to_string(s[0]) + "x" +
                                                  std::to_string(s[1]);
                        EXPECT_LE(p.frames.size(), std::max<uint32_t>(p.boundAtStart, 1)) << where;
                        EXPECT_TRUE(p.Last() == ExpectedEnd(number, p)) << where;
                    }
                }
            }
        }
    }
}

TEST(MoveEffects, FrameCountsOfTheMoves) {
    struct Case { uint16_t number; int W, H, SW, SH; uint16_t frames; size_t want; };
    const Case cases[] = {
        {0, 20, 6, 5, 5, 30, 1},
        {1, 11, 4, 4, 4, 30, 11}, {2, 11, 4, 4, 4, 30, 11}, {1, 10, 4, 20, 4, 30, 20},
        {3, 9, 7, 9, 7, 30, 7},   {4, 9, 7, 9, 7, 30, 7},
        {8, 10, 4, 4, 4, 30, 20}, {8, 10, 4, 25, 4, 30, 35}, {22, 10, 4, 4, 4, 30, 20},
        {11, 10, 4, 10, 4, 30, 1}, {11, 10, 4, 26, 4, 30, 16},
        {12, 64, 4, 64, 4, 60, 20}, {12, 16, 4, 16, 4, 60, 11}, {13, 64, 4, 64, 4, 60, 20},
        {14, 4, 64, 4, 64, 60, 20}, {15, 4, 16, 4, 16, 60, 11},
        {16, 40, 32, 40, 32, 16, 40}, {18, 40, 32, 40, 32, 16, 40},
        {5, 8, 4, 8, 10, 30, 12}, {6, 8, 4, 8, 10, 30, 6}, {7, 8, 4, 8, 10, 30, 6},
        {5, 8, 4, 8, 4, 30, 1},   {6, 8, 4, 8, 3, 30, 1},
        {6001, 10, 4, 40, 4, 15, 15},
    };
    for (const Case& c : cases) {
        const Pass p = Play(c.number, 16, c.W, c.H, c.SW, c.SH, c.frames);
        EXPECT_EQ(p.frames.size(), c.want) << "effect " << c.number << " region " << c.W << "x" << c.H
                                           << " source " << c.SW << "x" << c.SH;
    }
}

TEST(MoveEffects, LeftAndRightEndWithTheSamePicture) {
    const Pass left = Play(1, 32, 11, 3, 4, 3);
    const Pass right = Play(2, 32, 11, 3, 4, 3);
    EXPECT_TRUE(left.Last() == right.Last());
    // Columns 3 to 6 hold the picture.
    EXPECT_TRUE(left.Last() == left.Placed(0, 3, 4, 0, 0, 3));
}

TEST(MoveEffects, SmoothLeftSpreadsEachPixelOverBlendedFrames) {
    struct Case { uint16_t delay; int sub; int delayAfter; };
    for (const Case c : {Case{150, 15, 10}, Case{100, 10, 10}, Case{250, 25, 10}}) {
        const Pass p = Play(1, 32, 6, 2, 3, 2, 30, c.delay);
        EXPECT_EQ(p.frames.size(), size_t(c.sub) * 6) << c.delay;
        EXPECT_EQ(p.delayAtStart, c.delayAfter);
        EXPECT_TRUE(p.Last() == p.Target());
        // Halfway through a pixel step the channels lie between the two
        // whole-pixel positions; byte 3 stays 0.
        const std::vector<uint8_t>& from = p.frames[size_t(c.sub) * 4 - 1];
        const std::vector<uint8_t>& mid = p.frames[size_t(c.sub) * 4 + c.sub / 2 - 1];
        const std::vector<uint8_t>& to = p.frames[size_t(c.sub) * 5 - 1];
        for (size_t i = 0; i < mid.size(); ++i) {
            if (i % 4 == 3) {
                EXPECT_EQ(mid[i], 0);
                continue;
            }
            EXPECT_GE(mid[i], std::min(from[i], to[i]));
            EXPECT_LE(mid[i], std::max(from[i], to[i]));
        }
    }
    // Other pixel sizes and short delays move whole pixels.
    EXPECT_EQ(Play(1, 16, 6, 2, 3, 2, 30, 150).frames.size(), 6u);
    EXPECT_EQ(Play(1, 32, 6, 2, 3, 2, 30, 99).frames.size(), 6u);
}

TEST(MoveEffects, SplitSlidesMoveTheirHalvesOppositeWays) {
    // Effect 16 with frames 16 on 32 rows: after one frame the upper rows
    // have taken a target column at the right, the lower ones at the left.
    const Pass p = Play(16, 8, 20, 32, 20, 32, 16);
    ASSERT_EQ(p.frames.size(), 20u);
    const std::vector<uint8_t> target = p.Target();
    const std::vector<uint8_t>& first = p.frames[0];
    for (int y = 0; y < 32; ++y) {
        if (y < 16)
            EXPECT_EQ(first[y * 20 + 19], target[y * 20 + 0]) << y;
        else
            EXPECT_EQ(first[y * 20 + 0], target[y * 20 + 19]) << y;
    }
    EXPECT_TRUE(p.Last() == target);
    // A split of the height or more takes half the height (a split of 0
    // is a frame count of 0, which ends the pass before any step).
    for (uint16_t split : {32, 40}) {
        const Pass q = Play(18, 8, 6, 32, 6, 32, split);
        const std::vector<uint8_t> t = q.Target();
        EXPECT_EQ(q.frames[0][15 * 6 + 0], t[15 * 6 + 5]) << split;  // row 15 from the left
        EXPECT_EQ(q.frames[0][16 * 6 + 5], t[16 * 6 + 0]) << split;  // row 16 from the right
    }
}

TEST(MoveEffects, Left5BlinksEvery200MillisecondsOfDelay) {
    const Pass p = Play(22, 8, 12, 3, 5, 3, 30, 30);
    ASSERT_EQ(p.frames.size(), 24u);
    const std::vector<uint8_t> black = p.Black();
    for (size_t f = 0; f < 6; ++f) EXPECT_FALSE(p.frames[f] == black) << f;
    EXPECT_TRUE(p.frames[6] == black);  // the flag first flips on the 7th frame
    EXPECT_TRUE(p.frames[12] == black);
    EXPECT_FALSE(p.frames[13] == black);  // 420 ms: flipped back
}

TEST(MoveEffects, WideSourceScrollsEndOnItsLastColumns) {
    const Pass p = Play(11, 16, 10, 5, 31, 3);
    EXPECT_EQ(p.frames.size(), 21u);
    EXPECT_TRUE(p.frames[0] == p.Placed(1, 0, 10, 0, 1, 3));
    EXPECT_TRUE(p.Last() == p.Placed(21, 0, 10, 0, 1, 3));
}

TEST(MoveEffects, PanAcrossAWideSource) {
    // 30 columns over 15 frames, two a frame; the rows below a low source
    // stay black.
    const Pass p = Play(6001, 32, 10, 6, 40, 2, 15);
    ASSERT_EQ(p.frames.size(), 15u);
    const std::vector<uint8_t>& f0 = p.frames[0];
    const std::vector<uint8_t> cols = p.Placed(10, 8, 2, 0, 2, 2);
    for (int y = 0; y < 6; ++y)
        for (int x = 8; x < 10; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(f0[(y * 10 + x) * 4 + k], cols[(y * 10 + x) * 4 + k]) << x << "," << y;
    // The last frame shows source columns 30 to 39 in its right part as
    // they came in.
    const std::vector<uint8_t> tail = p.Placed(30, 0, 10, 0, 2, 2);
    EXPECT_TRUE(p.Last() == tail);
    // A source no wider than the region leaves the frame as it is.
    const Pass q = Play(6001, 32, 10, 6, 8, 2, 5);
    EXPECT_TRUE(q.Last() == q.frames.front());
}

// The pan over region sizes down to one pixel, in one column a frame and
// in a single jump wider than the region: it ends on the source's last W
// columns, the rows beside a low source black.
TEST(MoveEffects, PanAcrossAWideSourceEndsOnItsLastColumnsOverASizeSweep) {
    for (uint16_t format : {1, 16, 32})
        for (int W : {1, 2, 3, 5})
            for (int H : {1, 2, 3, 7})
                for (int SH : {1, H, H + 2})
                    for (int SW : {2 * W, 2 * W + 3}) {
                        for (uint16_t frames : {uint16_t(SW - W), uint16_t(1)}) {
                            const Pass p = Play(EFFECT_PAN_WIDE_SOURCE, format, W, H, SW, SH, frames);
                            const int rows = std::min(H, SH), y0 = SH > H ? 0 : (H - SH) / 2;
                            EXPECT_EQ(p.frames.size(), frames);
                            EXPECT_TRUE(p.Last() == p.Placed(SW - W, 0, W, 0, y0, rows))
                                << "format " << format << " region " << W << "x" << H << " source " << SW
                                << "x" << SH << " frames " << frames;
                        }
                    }
}
