#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "orvix/render/effect_harness.h"
#include "orvix/render/effect_shape_tables.h"

using namespace orvix;

namespace {

using Pixels = std::vector<uint8_t>;

// What one pass showed: the board picture under the region before it, the
// target (the source centred on black) and every frame of the region.
struct Pass {
    int W = 0, H = 0, P = 0;
    Pixels before, target;
    std::vector<Pixels> frames;
    bool ok = false;

    const Pixels& Last() const { return frames.back(); }
    const uint8_t* At(const Pixels& p, int x, int y) const { return &p[(size_t(y) * W + x) * P]; }
    bool Same(const Pixels& a, int ax, int ay, const Pixels& b, int bx, int by) const {
        return std::memcmp(At(a, ax, ay), At(b, bx, by), size_t(P)) == 0;
    }
    bool Black(const Pixels& a, int x, int y) const {
        const uint8_t* p = At(a, x, y);
        return std::all_of(p, p + P, [](uint8_t v) { return v == 0; });
    }
};

struct PlaySpec {
    uint16_t number;
    uint16_t format = 32;
    int W = 24, H = 12, SW = 20, SH = 9;
    uint16_t frames = 30, delay = 30;
    uint32_t maxFrames = 100000;
};

Pass Play(const PlaySpec& s, const std::function<void(const EffectContext&, uint32_t)>& look = {}) {
    EffectHarnessSpec spec;
    spec.format = s.format;
    spec.boardWidth = s.W + 3;
    spec.boardHeight = s.H + 2;
    spec.regionX = 2;
    spec.regionY = 1;
    spec.regionWidth = s.W;
    spec.regionHeight = s.H;
    spec.sourceWidth = s.SW;
    spec.sourceHeight = s.SH;
    spec.number = s.number;
    spec.frames = s.frames;
    spec.delay = s.delay;
    spec.maxFrames = s.maxFrames;
    Pass pass;
    pass.W = s.W;
    pass.H = s.H;
    pass.P = CanvasBytesPerPixel(s.format);
    std::string error;
    pass.ok = RunEffectHarness(
        spec,
        [&](const EffectContext& ctx, uint32_t frame) {
            const size_t size = size_t(ctx.regionFrame.size);
            if (frame == 0) {
                pass.before.assign(ctx.work.previous.get(), ctx.work.previous.get() + size);
                pass.target.assign(ctx.work.target.get(), ctx.work.target.get() + size);
            }
            pass.frames.emplace_back(ctx.regionFrame.pixels.get(), ctx.regionFrame.pixels.get() + size);
            if (look) look(ctx, frame);
        },
        &error);
    EXPECT_TRUE(pass.ok) << error;
    return pass;
}

std::vector<uint16_t> Range(int first, int last) {
    std::vector<uint16_t> out;
    for (int n = first; n <= last; ++n) out.push_back(uint16_t(n));
    return out;
}

// The members that end on the new picture whatever the sizes.
std::vector<uint16_t> RevealMembers() {
    std::vector<uint16_t> out = {20, 21};
    for (auto r : {Range(101, 127), Range(201, 220), Range(301, 320), Range(401, 404), Range(411, 420),
                   Range(501, 506)})
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

}  // namespace

TEST(ShapeTables, ConstantsAndBuiltTables) {
    EXPECT_EQ(BounceTable[4], 150);
    EXPECT_EQ(BounceTable[13], 100);
    EXPECT_FLOAT_EQ(ZoomScaleTable[0], 0.075085f);
    EXPECT_EQ(ZoomScaleTable[9], 1.0f);
    EXPECT_EQ(ZoomScaleTable[10], 1.0f);
    EXPECT_FLOAT_EQ(ZoomScaleTable[19], 7.450581f);
    // 3.14154 stands for pi: the cosine of 90 degrees is not 0.
    EXPECT_NEAR(DegreeSineTable().cosine[90], 0.0000263, 0.0000005);
    EXPECT_NEAR(DegreeSineTable().sine[90], 1.0, 1e-6);
    EXPECT_NEAR(FlatTurnTable()[9].sine, 1.0, 1e-6);
    EXPECT_NEAR(FlatTurnTable()[18].cosine, -1.0, 1e-6);
    EXPECT_EQ(TurnAxisTable[8][1], 2);  // 419 tilts twice as fast

    // 501 on frame 5: piece (0, 0) lands at (6, 8), piece (12, 0) at (4, 6).
    struct Piece { int k, x, y; };
    for (const Piece p : {Piece{0, 6, 8}, Piece{3, 4, 6}}) {
        const BurstPiece& b = BurstTable()[0][size_t(p.k)];
        EXPECT_EQ(b.startX + int(std::trunc(5.0f * b.vx)), p.x) << p.k;
        EXPECT_EQ(b.startY + int(std::trunc(5.0f * b.vy)), p.y) << p.k;
    }
    // 502-506 gather every piece at one point in ten steps.
    const int gather[5][2] = {{6, 6}, {0, 0}, {12, 0}, {0, 12}, {12, 12}};
    for (int e = 1; e < 6; ++e)
        for (const BurstPiece& b : BurstTable()[size_t(e)]) {
            EXPECT_EQ(b.endX, gather[e - 1][0]) << 501 + e;
            EXPECT_EQ(b.endY, gather[e - 1][1]) << 501 + e;
        }
}

TEST(ShapeTables, PatternMasks) {
    struct Case { EffectMaskId id; int w, h, levels, lowest, highest; };
    const Case cases[] = {
        {MASK_WATERDROP, 96, 16, 31, 0, 30}, {MASK_CIRCLE, 96, 16, 52, 0, 51},
        {MASK_DIAMOND, 96, 16, 61, 0, 60},   {MASK_LASER, 96, 16, 52, 0, 51},
        {MASK_FAN, 96, 16, 47, 0, 46},       {MASK_SPIRAL, 8, 8, 16, 0, 15},
        {MASK_BLOCK_SPIRAL, 8, 8, 16, 0, 15}, {MASK_PINWHEEL, 8, 8, 28, 0, 27},
        {MASK_ROUND_SPIRAL, 8, 8, 47, 0, 46}, {MASK_CHECK, 8, 8, 16, 0, 14},
        {MASK_RINGS, 16, 16, 9, 1, 8},        {MASK_CURTAIN, 16, 16, 25, 0, 24},
        {MASK_STAR, 16, 16, 12, 1, 10},       {MASK_WINDMILL, 16, 16, 31, 0, 30},
        {MASK_FLOWER, 16, 16, 24, 0, 23},     {MASK_V_CURTAIN, 16, 16, 22, 0, 21},
        {MASK_PATCH_SPIRAL, 16, 16, 19, 0, 18}, {MASK_TRIANGLES, 16, 16, 30, 0, 29},
        {MASK_BRICKS, 16, 16, 67, 0, 66},     {MASK_QUADRANTS, 16, 16, 45, 0, 44},
    };
    for (const Case& c : cases) {
        const EffectMask& m = GetEffectMask(c.id);
        EXPECT_EQ(m.width, c.w) << m.name;
        EXPECT_EQ(m.height, c.h) << m.name;
        EXPECT_EQ(m.levels, c.levels) << m.name;
        const uint8_t* end = m.values + m.width * m.height;
        EXPECT_EQ(*std::min_element(m.values, end), c.lowest) << m.name;
        EXPECT_EQ(*std::max_element(m.values, end), c.highest) << m.name;
    }
    const uint8_t spiral[64] = {12, 12, 12, 12, 12, 12, 11, 15, 13, 8, 8,  8,  8,  7,  11, 15,
                                13, 9,  5,  4,  4,  7,  11, 15, 13, 9, 5,  0,  3,  7,  11, 15,
                                13, 9,  5,  1,  2,  7,  11, 15, 13, 9, 5,  6,  6,  6,  11, 15,
                                13, 9,  10, 10, 10, 10, 10, 15, 13, 14, 14, 14, 14, 14, 14, 14};
    EXPECT_EQ(std::memcmp(GetEffectMask(MASK_SPIRAL).values, spiral, 64), 0);
}

// Frame counts the steps choose.
TEST(ShapeEffects, FrameCounts) {
    struct Case { uint16_t number; int W, H; uint16_t frames, delay; size_t want; };
    const Case cases[] = {
        {9, 30, 32, 60, 30, 40},    {20, 24, 12, 60, 45, 14},  {21, 40, 12, 60, 45, 31},
        {301, 24, 12, 10, 45, 10},  {320, 24, 12, 10, 45, 10}, {401, 24, 12, 36, 30, 37},
        {411, 24, 12, 20, 30, 20},  {420, 24, 12, 20, 30, 20}, {501, 24, 12, 30, 30, 31},
        {102, 24, 12, 38, 30, 38},  {101, 24, 12, 30, 30, 30},
        // 30 frames of 20 ms: 150 steps of 100 ms, rounded up to whole rolls of 31.
        {1017, 24, 12, 30, 20, 155}, {1017, 24, 12, 30, 0, 155}, {1026, 24, 12, 30, 20, 153},
        // Below four columns the cylinder shows the picture at once.
        {23, 3, 12, 30, 20, 1},     {23, 1, 1, 30, 20, 1},
        // One row high the folding wave ends once the picture is in.
        {10, 20, 1, 60, 30, 21}, {10, 21, 1, 60, 30, 21},
    };
    for (const Case& c : cases) {
        PlaySpec s{c.number};
        s.W = c.W, s.H = c.H, s.frames = c.frames, s.delay = c.delay;
        EXPECT_EQ(Play(s).frames.size(), c.want) << "effect " << c.number << " " << c.W << "x" << c.H;
    }
}

// Over odd and tiny regions, every format and sources smaller and larger
// than the region: each member ends within its frame bound on what it
// must show.
TEST(ShapeEffects, EndStatesOverASizeSweep) {
    const std::vector<uint16_t> reveal = RevealMembers();
    const int sizes[][2] = {{1, 1}, {1, 6}, {6, 1}, {2, 3}, {3, 2}, {7, 5}, {33, 17}};
    for (uint16_t format : {1, 2, 4, 8, 9, 10, 11, 16, 32}) {
        for (const auto& size : sizes) {
            const int W = size[0], H = size[1];
            const int sources[][2] = {{std::max(1, W - 3), std::max(1, H - 2)}, {W + 5, H + 4}};
            for (const auto& src : sources) {
                const std::string where = " format " + std::to_string(format) + " region " +
                                          std::to_string(W) + "x" + std::to_string(H) + " source " +
                                          std::to_string(src[0]) + "x" + std::to_string(src[1]);
                for (uint16_t number : reveal) {
                    PlaySpec s{number, format, W, H, src[0], src[1]};
                    s.maxFrames = 200;
                    const Pass p = Play(s);
                    ASSERT_FALSE(p.frames.empty());
                    EXPECT_LT(p.frames.size(), 200u) << number << where;
                    EXPECT_TRUE(p.Last() == p.target) << "effect " << number << where;
                }
                for (uint16_t number : Range(1017, 1026)) {
                    const Pass p = Play({number, format, W, H, src[0], src[1]});
                    EXPECT_TRUE(p.Last() == p.before) << "effect " << number << where;
                    if (format < 9)
                        for (const Pixels& f : p.frames) ASSERT_TRUE(f == p.before) << number << where;
                }
                // The sine wave ends on the picture for an even height; an
                // odd one keeps it squeezed into H - 1 rows, the last black.
                const Pass wave = Play({9, format, W, H, src[0], src[1]});
                if (H % 2 == 0) {
                    EXPECT_TRUE(wave.Last() == wave.target) << "effect 9" << where;
                } else {
                    for (int x = 0; x < W; ++x) EXPECT_TRUE(wave.Black(wave.Last(), x, H - 1)) << where;
                }
                const Pass fold = Play({10, format, W, H, src[0], src[1]});
                if (H == 1) EXPECT_TRUE(fold.Last() == fold.target) << "effect 10" << where;
                EXPECT_FALSE(Play({23, format, W, H, src[0], src[1]}).frames.empty()) << where;
            }
        }
    }
}

// Frame counts and delays at their limits, and large regions, played to
// their first frames: nothing reaches outside the region.
TEST(ShapeEffects, LimitsOfFramesDelaysAndSizes) {
    std::vector<uint16_t> all = RevealMembers();
    for (uint16_t n : {9, 10, 23, 1017, 1021, 1026}) all.push_back(n);
    for (uint16_t number : all) {
        for (uint16_t frames : {0, 1, 65535})
            for (uint16_t delay : {0, 65535}) {
                PlaySpec s{number, 16, 5, 3, 7, 2, frames, delay};
                s.maxFrames = 400;
                EXPECT_FALSE(Play(s).frames.empty()) << number;
            }
    }
    // Large regions, one member of each kind.
    for (uint16_t number : {9, 10, 20, 21, 23, 101, 102, 116, 201, 207, 303, 311, 402, 411, 419, 501, 1017}) {
        for (const auto& size : {std::pair{4096, 16}, std::pair{1024, 256}}) {
            PlaySpec s{number, 32, size.first, size.second, size.first / 3, size.second + 5};
            s.maxFrames = 2;
            EXPECT_EQ(Play(s).frames.size(), 2u) << number;
        }
    }
}

TEST(ShapeEffects, BouncingRise) {
    PlaySpec s{20, 8, 10, 32, 10, 32};
    const Pass p = Play(s);
    ASSERT_EQ(p.frames.size(), 14u);
    for (int x = 0; x < 10; ++x) {
        // Frame 0: the old picture moved up 16 rows, the new one's top half below.
        EXPECT_TRUE(p.Same(p.frames[0], x, 0, p.before, x, 16));
        EXPECT_TRUE(p.Same(p.frames[0], x, 16, p.target, x, 0));
        EXPECT_TRUE(p.Same(p.frames[0], x, 31, p.target, x, 15));
        // Frame 4 (150 %): target row 16 at row 0, the lowest 16 rows black.
        EXPECT_TRUE(p.Same(p.frames[4], x, 0, p.target, x, 16));
        for (int y = 16; y < 32; ++y) EXPECT_TRUE(p.Black(p.frames[4], x, y));
    }
    EXPECT_TRUE(p.frames[13] == p.target);
}

TEST(ShapeEffects, CylinderTables) {
    int32_t halfTurn = 0;
    std::vector<int> shade;
    Play({23, 32, 96, 8, 60, 8}, [&](const EffectContext& ctx, uint32_t frame) {
        if (frame != 0) return;
        halfTurn = ctx.work.halfTurn;
        shade.assign(ctx.work.shade.get(), ctx.work.shade.get() + 96);
    });
    EXPECT_EQ(halfTurn, 147);
    ASSERT_EQ(shade.size(), 96u);
    EXPECT_EQ(shade.front(), 20);
    EXPECT_EQ(shade.back(), 20);
    EXPECT_EQ(shade[47], 100);
    EXPECT_EQ(shade[48], 100);
    EXPECT_TRUE(std::is_sorted(shade.begin(), shade.begin() + 48));
    // An odd width: the last column repeats its neighbour, the middle is lit.
    Play({23, 32, 9, 4, 9, 4}, [&](const EffectContext& ctx, uint32_t frame) {
        if (frame != 0) return;
        EXPECT_EQ(ctx.work.columnMap[8], ctx.work.columnMap[7]);
        EXPECT_EQ(ctx.work.shade[4], ctx.work.shade[3]);
    });
}

TEST(ShapeEffects, MaskLevelsAndMaps) {
    // 102 with 38 frames: 37 times the float step stays below 38.
    int lastLevel = -1;
    Play({102, 32, 24, 12, 24, 12, 38}, [&](const EffectContext& ctx, uint32_t) { lastLevel = ctx.work.s2; });
    EXPECT_EQ(lastLevel, 37);

    struct Case { uint16_t number; int W, H; bool tiled; };
    // 96 x 32 with a 96 x 16 mask: 3072 is not above 3072, stretched (sy = 2);
    // 192 x 16 with a 16 x 16 mask: tiled, 12 copies side by side.
    std::vector<int> rows;
    for (const Case c : {Case{102, 96, 32, false}, Case{116, 192, 16, true}, Case{116, 20, 20, false}}) {
        Play({c.number, 8, c.W, c.H, c.W, c.H}, [&](const EffectContext& ctx, uint32_t frame) {
            if (frame != 0) return;
            const uint32_t* head = reinterpret_cast<const uint32_t*>(ctx.work.map.get());
            const uint32_t* cells = head + 4;
            EXPECT_EQ(head[0], uint32_t(c.W));
            for (int y = 0; y < c.H; ++y)
                for (int x = 0; x < c.W; ++x) {
                    const uint32_t cell = cells[size_t(y) * c.W + x];
                    const int mx = int(cell >> 16), my = int(cell & 0xFFFF);
                    if (c.tiled) {
                        ASSERT_EQ(mx, x % 16);
                        ASSERT_EQ(my, y);
                    } else {
                        ASSERT_LT(mx, int(head[0]) < 96 ? 16 : 96);
                        ASSERT_LT(my, 16);
                        if (c.W == 96 && x == 0) rows.push_back(my);
                        if (c.W == 96) ASSERT_EQ(mx, x) << x;
                    }
                }
        });
    }
    // Two region rows a mask row, about the middle.
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[16], 8);
    EXPECT_EQ(rows[31], 15);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
}

TEST(ShapeEffects, SprayIsTheSameOnEveryRun) {
    const Pass a = Play({101, 16, 17, 9, 17, 9});
    const Pass b = Play({101, 16, 17, 9, 17, 9});
    EXPECT_TRUE(a.frames == b.frames);
    EXPECT_FALSE(a.frames[10] == a.target);
}

TEST(ShapeEffects, EnlargeThumbnailAndFlatTurnOffsets) {
    // 303 on frame 0 over 96 x 32: an 8 x 3 thumbnail in the top left corner.
    const Pass p = Play({303, 32, 96, 32, 96, 32});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) {
            if (x < 8 && y < 3) {
                const int tx = int(std::trunc(x / 0.075085 + 0.5)), ty = int(std::trunc(y / 0.075085 + 0.5));
                EXPECT_TRUE(p.Same(p.frames[0], x, y, p.target, tx, ty)) << x << "," << y;
            } else {
                EXPECT_TRUE(p.Same(p.frames[0], x, y, p.before, x, y)) << x << "," << y;
            }
        }
    // 403 with W = 96, H = 32: the picture starts 64 rows down and arrives.
    std::vector<int> dy;
    Play({403, 8, 96, 32, 96, 32, 36}, [&](const EffectContext& ctx, uint32_t) { dy.push_back(ctx.work.s3); });
    ASSERT_GE(dy.size(), 36u);
    EXPECT_EQ(dy[0], 64);
    EXPECT_EQ(dy[35], 64 - 64 * 35 / 36);
}

TEST(ShapeEffects, BurstGathersOnePointPerTile) {
    // 503 on frame 10: all pieces of a tile at (0, 0); with one-byte pixels
    // they mix by OR, otherwise the last piece (start (12, 12)) is on top.
    for (uint16_t format : {8, 32}) {
        const Pass p = Play({503, format, 16, 16, 16, 16});
        const Pixels& f = p.frames[10];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                if (x >= 4 || y >= 4) {
                    EXPECT_TRUE(p.Black(f, x, y));
                    continue;
                }
                if (format == 32) {
                    EXPECT_TRUE(p.Same(f, x, y, p.before, 12 + x, 12 + y));
                    continue;
                }
                uint8_t mixed = 0;
                for (int k = 0; k < 16; ++k) mixed |= *p.At(p.before, (k % 4) * 4 + x, (k / 4) * 4 + y);
                EXPECT_EQ(*p.At(f, x, y), mixed);
            }
    }
}

// 411 on its first frame (frame 1): the picture turned 189 degrees at
// 0.51975 of its size, centred on black. A target of the region's size
// covers 0.52 x (64 |cos| + 32 |sin|) by 0.52 x (64 |sin| + 32 |cos|)
// pixels, and a pixel near the centre shows the target pixel turned back.
TEST(ShapeEffects, PerspectiveFirstFrameIsHalfSizeTurned189Degrees) {
    const Pass p = Play({411, 32, 64, 32, 64, 32, 20});
    ASSERT_EQ(p.frames.size(), 20u);
    const Pixels& f = p.frames[0];
    int x0 = 64, x1 = -1, y0 = 32, y1 = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            if (!p.Black(f, x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    const double a = 0.02083 * 48 * 0.51975, c = std::cos(189 * M_PI / 180), s = std::sin(189 * M_PI / 180);
    EXPECT_NEAR(x1 - x0 + 1, a * (64 * std::fabs(c) + 32 * std::fabs(s)), 2.0);
    EXPECT_NEAR(y1 - y0 + 1, a * (64 * std::fabs(s) + 32 * std::fabs(c)), 2.0);
    // Screen (X, Y) = a R(x, y) in centre coordinates; turned back, the
    // pixel 6 right of and 3 below the centre shows this target pixel.
    const int X = 6, Y = 3;
    const double x = (c * X - s * Y) / a, y = (s * X + c * Y) / a;
    const int tx = int(std::floor(x)) + 32, ty = int(std::floor(y)) + 16;
    EXPECT_TRUE(p.Same(f, X + 32, Y + 16, p.target, tx, ty)) << tx << "," << ty;
    EXPECT_TRUE(p.frames.back() == p.target);
}
