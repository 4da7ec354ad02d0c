#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orvix/render/effect_dispatch.h"
#include "orvix/render/effect_harness.h"
#include "orvix/render/effect_steps.h"

using namespace orvix;

namespace {

// What one pass showed: the starting region frame, the new picture, every
// frame of the region and the canvas delay after each.
struct Pass {
    int W = 0, H = 0, P = 0;
    std::vector<uint8_t> start, target;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int32_t> delays;
    std::vector<int16_t> s2;  // the step's bar or window position per frame

    uint32_t Pixel(const std::vector<uint8_t>& buf, int x, int y) const {
        uint32_t v = 0;
        for (int k = 0; k < P; ++k) v |= uint32_t(buf[(size_t(y) * W + x) * P + k]) << (8 * k);
        return v;
    }
    // True when column x (all rows) of `buf` equals that of `want`.
    bool ColumnIs(const std::vector<uint8_t>& buf, const std::vector<uint8_t>& want, int x) const {
        for (int y = 0; y < H; ++y)
            if (Pixel(buf, x, y) != Pixel(want, x, y)) return false;
        return true;
    }
};

EffectHarnessSpec Spec(uint16_t number, uint16_t format, int W, int H, uint16_t frames = 30,
                       uint16_t delay = 30) {
    EffectHarnessSpec s;
    s.format = format;
    s.boardWidth = W + 2, s.boardHeight = H + 1;
    s.regionX = 1, s.regionY = 1, s.regionWidth = W, s.regionHeight = H;
    s.sourceWidth = W, s.sourceHeight = H;
    s.sourceSeed = 7, s.boardSeed = 9;
    s.number = number, s.frames = frames, s.delay = delay;
    s.maxFrames = 100000;
    return s;
}

Pass Play(const EffectHarnessSpec& spec) {
    Pass r;
    std::string error;
    RunEffectHarness(
        spec,
        [&](const EffectContext& c, uint32_t) {
            const uint8_t* p = c.regionFrame.pixels.get();
            r.frames.emplace_back(p, p + c.regionFrame.size);
            r.delays.push_back(c.canvas.delay);
            r.s2.push_back(c.work.s2);
        },
        &error,
        [&](const EffectContext& c) {
            r.W = c.regionFrame.width, r.H = c.regionFrame.height, r.P = c.work.bytesPerPixel;
            const uint8_t* p = c.regionFrame.pixels.get();
            r.start.assign(p, p + c.regionFrame.size);
            r.target.assign(c.work.target.get(), c.work.target.get() + c.regionFrame.size);
        });
    EXPECT_TRUE(error.empty()) << error;
    return r;
}

// A single-colour picture (24-bit BGR, bottom-up rows) as a board image.
BoardImage Plain(uint16_t format, int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> bgr(stride * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bgr[y * stride + x * 3] = b;
            bgr[y * stride + x * 3 + 1] = g;
            bgr[y * stride + x * 3 + 2] = r;
        }
    BoardImage image;
    EXPECT_TRUE(MakeBoardImage(format, bgr.data(), uint16_t(w), uint16_t(h), stride, true, image));
    return image;
}

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    if (pclose(pipe) != 0) out = "FAILED:" + out;
    return out;
}

const std::string kModel = std::string(ORVIX_SOURCE_DIR) + "/orvix/render/tests/effect_transition_model.py";

}  // namespace

TEST(Transitions, WipeFrameCountsIgnoreTheSettingsAndEndOnTheTarget) {
    struct Case { uint16_t number; int W, H; size_t frames; };
    const Case cases[] = {{601, 96, 8, 96},  {602, 96, 8, 96}, {603, 9, 20, 20}, {604, 9, 20, 20},
                          {605, 17, 5, 8},   {606, 17, 5, 8},  {607, 6, 13, 6},  {608, 6, 13, 6},
                          {605, 1, 3, 1},    {607, 3, 1, 1},   {609, 40, 20, 16}, {613, 40, 20, 8},
                          {616, 17, 33, 8},  {621, 40, 3, 3},  {622, 41, 3, 3},  {621, 5, 5, 1}};
    for (const Case& c : cases) {
        const Pass r = Play(Spec(c.number, 16, c.W, c.H, 3));
        EXPECT_EQ(r.frames.size(), c.frames) << c.number << " " << c.W << "x" << c.H;
        EXPECT_EQ(r.frames.back(), r.target) << c.number << " " << c.W << "x" << c.H;
    }
}

TEST(Transitions, LinesAndBlocksComeInTheirOrder) {
    // 601 over 96 columns: frame f brings column f.
    const Pass left = Play(Spec(601, 8, 96, 4));
    for (int f : {0, 40, 95}) {
        EXPECT_TRUE(left.ColumnIs(left.frames[f], left.target, f)) << f;
        if (f < 95) EXPECT_TRUE(left.ColumnIs(left.frames[f], left.start, f + 1)) << f;
    }
    // 609 over 40 x 20: 3 x 2 blocks, the column of each block at once,
    // the last blocks cut at column 39 and row 19.
    const Pass mosaic = Play(Spec(609, 32, 40, 20));
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(mosaic.ColumnIs(mosaic.frames[0], mosaic.target, x), x % 16 == 0) << x;
    EXPECT_TRUE(mosaic.ColumnIs(mosaic.frames[7], mosaic.target, 39));
    EXPECT_FALSE(mosaic.ColumnIs(mosaic.frames[6], mosaic.target, 39));
    // 622 over 40: frame 0 columns 32-39, frame 2 columns 0-15.
    const Pass blocks = Play(Spec(622, 16, 40, 6));
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(blocks.ColumnIs(blocks.frames[0], blocks.target, x), x >= 32) << x;
        EXPECT_TRUE(blocks.ColumnIs(blocks.frames[2], blocks.target, x)) << x;
    }
    EXPECT_TRUE(blocks.ColumnIs(blocks.frames[1], blocks.start, 15));
    // 605 over an odd width: the last column, which no pair reaches, comes
    // with the last frame.
    const Pass odd = Play(Spec(605, 8, 7, 3));
    ASSERT_EQ(odd.frames.size(), 3u);
    EXPECT_TRUE(odd.ColumnIs(odd.frames[1], odd.start, 6));
    EXPECT_TRUE(odd.ColumnIs(odd.frames[2], odd.target, 6));
}

TEST(Fades, StepsOfTheBlend) {
    // 701, F = 30, four-byte pixels: 0 -> 63 reads 2 on frame 0, 63 on 29.
    BoardImage white = Plain(32, 8, 4, 255, 255, 255);
    EffectHarnessSpec s = Spec(701, 32, 8, 4, 30);
    s.boardSeed = 0;
    s.picture = &white;
    const Pass fade = Play(s);
    ASSERT_EQ(fade.frames.size(), 30u);
    EXPECT_EQ(fade.Pixel(fade.frames[0], 3, 2), 0x020202u);
    EXPECT_EQ(fade.Pixel(fade.frames[14], 3, 2), 0x1F1F1Fu);
    EXPECT_EQ(fade.Pixel(fade.frames[29], 3, 2), 0x3F3F3Fu);

    // 702, F = 30, W = 96: blocks of 3 columns, 61 frames; on frame 0 only
    // columns 0-2 have begun.
    BoardImage wide = Plain(16, 96, 2, 255, 255, 255);
    EffectHarnessSpec ws = Spec(702, 16, 96, 2, 30);
    ws.boardSeed = 0;
    ws.picture = &wide;
    const Pass sweep = Play(ws);
    ASSERT_EQ(sweep.frames.size(), 61u);
    for (int x = 0; x < 96; ++x)
        EXPECT_EQ(sweep.ColumnIs(sweep.frames[0], sweep.start, x), x >= 3) << x;
    EXPECT_EQ(sweep.frames.back(), sweep.target);

    // More blocks than F + 2 (W = 59, F = 30): the fade still reaches the
    // last column; 703 sweeps the other way.
    struct Case { uint16_t number; int W; uint16_t F; size_t frames; };
    const Case cases[] = {{702, 59, 30, 88}, {703, 59, 30, 88}, {703, 96, 30, 61},
                          {702, 5, 1, 3},    {701, 7, 1, 1},    {703, 1, 4, 9}};
    for (const Case& c : cases) {
        const Pass r = Play(Spec(c.number, 32, c.W, 3, c.F));
        EXPECT_EQ(r.frames.size(), c.frames) << c.number << " W " << c.W;
        EXPECT_EQ(r.frames.back(), r.target) << c.number << " W " << c.W;
    }
    ws.number = 703;
    const Pass back = Play(ws);
    for (int x = 0; x < 96; ++x)
        EXPECT_EQ(back.ColumnIs(back.frames[0], back.start, x), x < 93) << x;

    // One-byte pixels are not blended: the target at once.
    const Pass bytes = Play(Spec(701, 8, 10, 3, 5));
    EXPECT_EQ(bytes.frames[0], bytes.target);
}

TEST(WaitActions, DurationsAndTheUntouchedEnd) {
    struct Case { uint16_t number; uint16_t format; uint16_t F, D; size_t frames; };
    const Case cases[] = {
        {1001, 16, 30, 200, 15}, {1002, 8, 30, 200, 15}, {1011, 2, 30, 200, 15},
        {1003, 32, 30, 20, 150}, {1008, 9, 30, 30, 100}, {1010, 16, 30, 30, 100},
        {1001, 16, 30, 0, 15},   {1003, 16, 1, 0, 5},    {1001, 16, 1, 200, 1},
        {1006, 16, 30, 0, 150},  {1014, 4, 5, 65535, 1}, {1015, 32, 30, 20, 160},
        {1016, 32, 30, 20, 154}, {1012, 8, 7, 20, 7},    {1013, 16, 0, 20, 1}};
    for (const Case& c : cases) {
        const Pass r = Play(Spec(c.number, c.format, 96, 16, c.F, c.D));
        EXPECT_EQ(r.frames.size(), c.frames) << c.number << " F " << c.F << " D " << c.D;
        EXPECT_EQ(r.frames.back(), r.start) << c.number;
    }
    // 1001 at F 30, D 200: odd frames reversed (black stays black), even
    // frames the picture.
    EffectHarnessSpec s = Spec(1001, 16, 12, 4, 30, 200);
    const Pass rev = Play(s);
    for (size_t f = 0; f < rev.frames.size(); ++f)
        for (int x = 0; x < 12; ++x) {
            const uint32_t v = rev.Pixel(rev.start, x, 1);
            const uint32_t want = (f % 2 && v) ? (~v & 0xFFFF) : v;
            EXPECT_EQ(rev.Pixel(rev.frames[f], x, 1), want) << f << " " << x;
        }
    // 1008 on frames 6 and 22 (80 %): the picture moves down a fifth of H.
    const Pass shake = Play(Spec(1008, 8, 6, 20, 30, 30));
    for (int f : {6, 22}) {
        for (int y = 0; y < 4; ++y) EXPECT_EQ(shake.Pixel(shake.frames[f], 2, y), 0u) << f;
        EXPECT_EQ(shake.Pixel(shake.frames[f], 2, 4), shake.Pixel(shake.start, 2, 0)) << f;
        EXPECT_EQ(shake.Pixel(shake.frames[f], 5, 19), shake.Pixel(shake.start, 5, 15)) << f;
    }
    // A 1 x 1 region: every action plays and ends on the picture.
    for (uint16_t n = 1001; n <= 1016; ++n) {
        const Pass tiny = Play(Spec(n, 16, 1, 1, 3, 100));
        ASSERT_FALSE(tiny.frames.empty()) << n;
        EXPECT_EQ(tiny.frames.back(), tiny.start) << n;
    }
}

TEST(WaitActions, ReversalInvertsWithinThePixelLayout) {
    // Odd frames invert every channel bit the format has and no other: the
    // four-byte layout keeps byte 3 and each channel's top two bits clear.
    struct Case { uint16_t number, format; uint32_t mask; };
    const Case cases[] = {{1001, 2, 0x3},      {1011, 1, 0x3},        {1001, 4, 0xFF},
                          {1011, 9, 0xFF},     {1001, 16, 0xFFFF},    {1011, 16, 0xFFFF},
                          {1001, 32, 0x3F3F3F}, {1011, 32, 0x3F3F3F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " format " + std::to_string(c.format));
        const Pass r = Play(Spec(c.number, c.format, 12, 4, 30, 200));
        ASSERT_GT(r.frames.size(), 2u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 12; ++x) {
                const uint32_t v = r.Pixel(r.start, x, y);
                ASSERT_EQ(v & ~c.mask, 0u) << "the picture itself is in the layout";
                const uint32_t want = (v != 0 || c.number == 1011) ? v ^ c.mask : v;
                EXPECT_EQ(r.Pixel(r.frames[1], x, y), want) << x << "," << y;
                EXPECT_EQ(r.Pixel(r.frames[2], x, y), v) << x << "," << y;
            }
    }
}

TEST(WaitActions, NeonRingsWalkTheBorder) {
    // Each ring r covers the border of the rectangle r pixels inside the
    // edge, every pixel of it and nothing else.
    struct Case { int W, H, rings; };
    for (const Case& c : {Case{96, 16, 1}, Case{96, 64, 3}, Case{5, 40, 2}, Case{3, 2, 1}}) {
        const int L = 2 * (c.W + c.H) - 4;
        EXPECT_EQ(std::min(c.H / 32 + 1, 3), c.rings);
        for (int r = 0; r < c.rings; ++r) {
            std::set<std::pair<int, int>> got, want;
            for (int i = 0; i < L; ++i) {
                int x, y;
                if (NeonRingPixel(c.W, c.H, i, r, x, y)) got.insert({x, y});
            }
            for (int y = r; y < c.H - r; ++y)
                for (int x = r; x < c.W - r; ++x)
                    if (x == r || y == r || x == c.W - 1 - r || y == c.H - 1 - r) want.insert({x, y});
            EXPECT_EQ(got, want) << c.W << "x" << c.H << " ring " << r;
        }
    }
    EXPECT_EQ(2 * (96 + 16) - 4, 220);
    // The walk starts at the top left corner and goes clockwise.
    int x, y;
    ASSERT_TRUE(NeonRingPixel(96, 16, 0, 0, x, y));
    EXPECT_EQ(std::pair(x, y), std::pair(0, 0));
    ASSERT_TRUE(NeonRingPixel(96, 16, 95, 0, x, y));
    EXPECT_EQ(std::pair(x, y), std::pair(95, 0));
    ASSERT_TRUE(NeonRingPixel(96, 16, 219, 0, x, y));
    EXPECT_EQ(std::pair(x, y), std::pair(0, 1));
    // 1004 over 96 x 16 in format 32: the top left pixel steps through the
    // palette one entry a frame.
    const Pass neon = Play(Spec(1004, 32, 96, 16, 30, 20));
    for (int f = 0; f < 20; ++f)
        EXPECT_EQ(neon.Pixel(neon.frames[f], 0, 0), BasicPaletteValue(32, f % 16)) << f;
    EXPECT_EQ(BasicPaletteValue(32, 8), 0x383838u);
    EXPECT_EQ(BasicPaletteValue(16, 11), 0xFFE0u);
    EXPECT_EQ(ColourIndex(4, 13), 5);
    EXPECT_EQ(ColourIndex(2, -1), 3);
}

TEST(WaitActions, StarCounts) {
    struct Case { int W, H, stars; };
    for (const Case& c : {Case{31, 48, 0}, Case{64, 15, 0}, Case{32, 16, 1}, Case{384, 48, 3},
                          Case{256, 64, 32}, Case{96, 32, 6}})
        EXPECT_EQ(StarCount(c.W, c.H), c.stars) << c.W << "x" << c.H;
    // No stars: the picture stands for the whole pass.
    const Pass none = Play(Spec(1010, 16, 31, 20, 12, 100));
    for (const auto& frame : none.frames) EXPECT_EQ(frame, none.start);
    const Pass some = Play(Spec(1010, 16, 384, 48, 12, 100));
    EXPECT_NE(some.frames[0], some.start);
}

TEST(FireAndBackgrounds, FormatsAndPositions) {
    // 1007 on an RGY board and 1012 on a FullColor board: nothing moves.
    for (auto [number, format] : {std::pair<uint16_t, uint16_t>{1007, 2}, {1012, 8}, {1016, 4}}) {
        const Pass r = Play(Spec(number, format, 20, 8, 6, 20));
        for (const auto& frame : r.frames) EXPECT_EQ(frame, r.start) << number;
    }
    // 1006 over white text on black (format 16): the flames stay inside the
    // shapes and one pixel left of them, half picture, half fire.
    BoardImage bar = Plain(16, 4, 8, 255, 255, 255);
    EffectHarnessSpec s = Spec(1006, 16, 20, 8, 30, 20);
    s.boardSeed = 0;
    s.picture = &bar;
    const Pass fire = Play(s);
    for (size_t f = 0; f + 1 < fire.frames.size(); ++f)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 20; ++x)
                if (x < 7 || x > 11) EXPECT_EQ(fire.Pixel(fire.frames[f], x, y), 0u) << f << " " << x;
    bool tinted = false;
    for (const auto& frame : fire.frames)
        for (int x = 8; x < 12; ++x) tinted |= fire.Pixel(frame, x, 7) != 0xFFFF;
    EXPECT_TRUE(tinted);

    // 1014 over 96 columns: the bar at 0, 8 .. 88, back to -24 and up again.
    const Pass bar2 = Play(Spec(1014, 32, 96, 4, 30, 20));
    std::vector<int> positions;
    int pos = 0, dir = 1;
    for (size_t f = 0; f + 1 < bar2.frames.size(); ++f) {
        positions.push_back(pos);
        pos += 8 * dir;
        if (dir > 0 && pos >= 96) pos -= 8, dir = -1;
        if (dir < 0 && pos <= -32) pos += 8, dir = 1;
    }
    for (size_t f = 0; f + 1 < bar2.frames.size(); ++f) {
        const int p = positions[f];
        for (int x = 0; x < 96; ++x) {
            const uint32_t v = bar2.Pixel(bar2.start, x, 1);
            const bool inverted = x >= p && x < p + 32 && v != 0;
            EXPECT_EQ(bar2.Pixel(bar2.frames[f], x, 1), inverted ? v ^ 0x3F3F3F : v) << f << " " << x;
        }
    }
    EXPECT_EQ(*std::min_element(positions.begin(), positions.end()), -24);
    EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), 88);

    // 1016 over 100 columns: a cycle of 14 frames; its wipe reaches 96
    // columns, so columns 96-99 keep the colours of the cycle before.
    const Pass wipe = Play(Spec(1016, 32, 100, 2, 30, 20));
    std::vector<uint8_t> turned = wipe.start;
    RotateColours(turned.data(), 200, 4);
    for (int x = 0; x < 100; ++x)
        EXPECT_TRUE(wipe.ColumnIs(wipe.frames[13], x < 96 ? turned : wipe.start, x)) << x;
    // RotateColours: red from blue, green from red, blue from green.
    uint8_t four[4] = {1, 2, 3, 0};
    RotateColours(four, 1, 4);
    EXPECT_EQ(std::vector<uint8_t>(four, four + 4), (std::vector<uint8_t>{2, 3, 1, 0}));
    uint8_t two[2] = {0x3F, 0xF8};  // red 31, green 1, blue 31
    RotateColours(two, 1, 2);
    EXPECT_EQ(two[0] | two[1] << 8, 31 << 11 | 62 << 5 | 0);
    uint8_t one = 0x1E;
    RotateColours(&one, 1, 1);
    EXPECT_EQ(one, 0xE1);
}

TEST(PanZoom, PlannerExamples) {
    struct Case {
        PanZoomPath path;
        std::vector<int32_t> delays;
        int32_t easeSkip, stepPixels, cruise;
    };
    auto path = [](uint16_t sx, uint16_t sw, uint16_t ex, uint16_t ew, uint16_t duration) {
        PanZoomPath p;
        p.startX = sx, p.startWidth = sw, p.startHeight = 10;
        p.endX = ex, p.endWidth = ew, p.endHeight = 10;
        p.duration = duration;
        return p;
    };
    std::vector<int32_t> cruise300(300, 20);
    for (int i = 0; i < 5; ++i) cruise300[i] = 30 - 2 * i, cruise300[299 - i] = 30 - 2 * i;
    std::vector<int32_t> cruise20(20);
    const int32_t eased20[] = {454, 424, 393, 363, 333};
    for (int i = 0; i < 20; ++i) cruise20[i] = 303;
    for (int i = 0; i < 5; ++i) cruise20[i] = eased20[i], cruise20[19 - i] = eased20[i];
    const Case cases[] = {
        {path(5, 20, 5, 20, 700), {30}, 0, 1, 0},
        {path(0, 50, 6, 50, 1000), {357, 333, 309, 309, 333, 357}, 0, 1, 0},
        {path(0, 50, 300, 50, 5000), cruise300, 0, 1, 290},
        {path(0, 50, 20, 50, 5000), cruise20, 0, 1, 10},
        {path(0, 50, 300, 50, 200), {26, 24, 22, 20, 20, 20, 26, 28, 30}, 2, 37, 3},
    };
    for (const Case& c : cases) {
        PanZoomState st;
        const uint32_t frames = PlanPanZoom(c.path, st);
        ASSERT_EQ(frames, c.delays.size()) << c.path.endX;
        EXPECT_EQ(st.easeSkip, c.easeSkip);
        EXPECT_EQ(st.stepPixels, c.stepPixels);
        EXPECT_EQ(st.cruiseFrames, c.cruise);
        std::vector<int32_t> delays;
        for (uint32_t f = 0; f < frames; ++f) delays.push_back(PanZoomFrameDelay(st, f));
        EXPECT_EQ(delays, c.delays) << c.path.endX;
        // The independent model agrees.
        char args[128];
        std::snprintf(args, sizeof args, " --plan %u %u %u %u %u %u %u %u %u", c.path.startX, c.path.startY,
                      c.path.startWidth, c.path.startHeight, c.path.endX, c.path.endY, c.path.endWidth,
                      c.path.endHeight, c.path.duration);
        std::string want = std::to_string(frames);
        for (size_t i = 0; i < delays.size(); ++i) want += (i ? " " : " ") + std::to_string(delays[i]);
        EXPECT_EQ(RunCommand("/usr/bin/python3 " + kModel + args), want + "\n");
    }
    PanZoomState st;
    EXPECT_EQ(PlanPanZoom(path(0, 5, 9, 5, 0), st), 0u);
}

TEST(PanZoom, WindowsAndBadPaths) {
    auto spec = [](PanZoomPath p, int W = 8, int H = 4) {
        EffectHarnessSpec s = Spec(EFFECT_PAN_ZOOM, 16, W, H, 10);
        s.sourceWidth = 16, s.sourceHeight = 8;
        s.panZoom = p;
        return s;
    };
    PanZoomPath p;
    // Start equal to end: one frame of the end rectangle, 30 ms.
    p.startX = p.endX = 4, p.startY = p.endY = 2, p.startWidth = p.endWidth = 8;
    p.startHeight = p.endHeight = 4, p.duration = 500;
    Pass one = Play(spec(p));
    ASSERT_EQ(one.frames.size(), 1u);
    EXPECT_EQ(one.delays[0], 30);
    EXPECT_EQ(one.s2[0], 4);
    // Duration 0: the pass ends after one call without drawing.
    p.duration = 0;
    Pass none = Play(spec(p));
    ASSERT_EQ(none.frames.size(), 1u);
    EXPECT_EQ(none.frames[0], none.start);
    // A window of zero width maps every column to its left edge; a window
    // beyond the source leaves the region black.
    p.duration = 65535, p.startWidth = p.endWidth = 0, p.startX = p.endX = 3;
    Pass thin = Play(spec(p));
    for (int x = 1; x < 8; ++x)
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(thin.Pixel(thin.frames.back(), x, y), thin.Pixel(thin.frames.back(), 0, y)) << x;
    p.startX = p.endX = 60000, p.startWidth = p.endWidth = 65535, p.startHeight = p.endHeight = 0;
    Pass beyond = Play(spec(p));
    EXPECT_EQ(beyond.frames.back(), std::vector<uint8_t>(beyond.frames.back().size(), 0));
    // The largest move there is still ends within its frame count.
    p = PanZoomPath{};
    p.endX = 65535, p.endY = 65535, p.endWidth = 65535, p.endHeight = 65535, p.duration = 65535;
    Pass far = Play(spec(p, 2, 3));
    PanZoomState st;
    EXPECT_EQ(far.frames.size(), PlanPanZoom(p, st));
    EXPECT_EQ(far.frames.back(), std::vector<uint8_t>(far.frames.back().size(), 0));
}

// Stored frame counts and delays at their extremes: every member plays a
// defined pass (cut after 3000 frames here), and a pass that ends by itself
// ends as the member does.
TEST(Transitions, ExtremeStoredFramesAndDelays) {
    for (uint16_t number : kTransitionGoldenEffects)
        for (auto [F, D] : {std::pair<uint16_t, uint16_t>{0, 0}, {0, 65535}, {65535, 0}, {65535, 65535}}) {
            EffectHarnessSpec s = Spec(number, 16, 17, 5, F, D);
            s.maxFrames = 3000;
            if (number == EFFECT_PAN_ZOOM) {
                PanZoomPath p;
                p.endX = 3, p.endWidth = 9, p.endHeight = 4, p.duration = D;
                s.panZoom = p;
            }
            const Pass r = Play(s);
            ASSERT_GE(r.frames.size(), 1u) << number;
            if (r.frames.size() == 3000 || number == EFFECT_PAN_ZOOM) continue;
            const bool waitAction = number > 1000;
            if (F == 0 || waitAction)
                EXPECT_EQ(r.frames.back(), r.start) << number << " F " << F << " D " << D;
            else
                EXPECT_EQ(r.frames.back(), r.target) << number << " F " << F << " D " << D;
        }
}
