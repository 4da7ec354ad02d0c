// Catalogue-wide checks of the effect engine: every number a scenario can
// hold has a step, every other number is unknown, and every number plays
// to its end over odd, tiny and wide regions in every board format.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "orvix/render/effect_catalogue.h"
#include "orvix/render/effect_dispatch.h"
#include "orvix/render/effect_harness.h"
#include "orvix/render/item_rendering.h"

using namespace orvix;

namespace {

// Numbers the engine plays that no catalogue row carries.
const int kEngineNumbers[] = {EFFECT_PLAIN_WAIT, EFFECT_PAN_WIDE_SOURCE, EFFECT_PAN_ZOOM,
                              EFFECT_ANIMATED_PICTURE, EFFECT_REPEATED_ITEM};

std::set<int> CatalogueNumbers() {
    std::set<int> numbers;
    for (int g = 0; g < kEffectGroupCount; ++g)
        for (const EffectCatalogueEntry& e : GetEffectGroupTable(g))
            if (e.number >= 0) numbers.insert(e.number);
    return numbers;
}

// One frame-0 step on a small context whose source is larger than the
// region; true when the dispatcher treated the number as unknown (the pass
// ended and the frame was not touched).
struct StepProbe {
    EffectContext ctx;
    uint16_t saved;
    StepProbe() : saved(g_displayImageFormat) {
        g_displayImageFormat = 16;
        EXPECT_TRUE(InitEffectCanvas(ctx, 12, 6, 16));
        FillEffectTestPattern(ctx.canvas.pixels.get(), 12, 6, 16, 4);
        SetEffectRegion(ctx.region, 0, 0, 12, 6);
        EXPECT_TRUE(InitRegionFrame(ctx.regionFrame, 12, 6, 16));
        EXPECT_TRUE(InitSourceImage(ctx.source, 20, 9, 1, 16));
        FillEffectTestPattern(ctx.source.pixels.get(), 20, 9, 16, 3);
        EXPECT_TRUE(InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work));
        InitPanZoomFromRegion(ctx.panZoom, ctx.region);
        CentreSourceInTarget(ctx);
    }
    ~StepProbe() { g_displayImageFormat = saved; }
    bool Unknown(uint16_t number) {
        for (int32_t i = 0; i < ctx.regionFrame.size; ++i) ctx.regionFrame.pixels[i] = uint8_t(i * 7 + 1);
        SetEffect(ctx.settings, number, 30, 30);
        ctx.work.frameCount = 30;
        ctx.work.frameIndex = 0;
        ctx.work.running = 1;
        RunEffectStep(ctx);
        if (ctx.work.running) return false;
        for (int32_t i = 0; i < ctx.regionFrame.size; ++i)
            if (ctx.regionFrame.pixels[i] != uint8_t(i * 7 + 1)) return false;
        return true;
    }
};

}  // namespace

TEST(EffectCatalogueWalk, EveryCatalogueNumberHasAStep) {
    StepProbe probe;
    const std::set<int> catalogue = CatalogueNumbers();
    EXPECT_EQ(catalogue.size(), 158u);
    for (int number : catalogue) {
        EXPECT_FALSE(probe.Unknown(uint16_t(number))) << "no step for effect " << number;
    }
    for (int number : kEngineNumbers) EXPECT_FALSE(probe.Unknown(uint16_t(number))) << number;
}

TEST(EffectCatalogueWalk, EveryOtherNumberEndsAfterOneUntouchedFrame) {
    StepProbe probe;
    std::set<int> known = CatalogueNumbers();
    known.insert(std::begin(kEngineNumbers), std::end(kEngineNumbers));
    for (int number = 0; number <= 65535; ++number) {
        if (known.count(number)) continue;
        ASSERT_TRUE(probe.Unknown(uint16_t(number))) << "effect " << number << " is not unknown";
    }
}

namespace {

struct SweepRegion {
    int W, H;
};
const SweepRegion kRegions[] = {{1, 1}, {2, 3}, {3, 2}, {17, 5}, {96, 32}, {97, 33}, {300, 16}};
const uint16_t kFormats[] = {1, 2, 4, 8, 9, 10, 11, 16, 32};

// The property the final frame of a pass holds, or none for the members
// whose end depends on more than the pictures (scrolls through the
// source).
enum class End { Target, Start, Black, SourceTopLeft, Tiled, LastSourceColumns, ClockCentred, Any };

End EndOf(int number, int SW, int W) {
    if (number == 1 && SW > W) return End::LastSourceColumns;
    if ((number >= 0 && number <= 4) || (number >= 12 && number <= 21) || (number >= 101 && number <= 506) ||
        (number >= 601 && number <= 622) || (number >= 701 && number <= 703))
        return End::Target;
    if ((number >= 1001 && number <= 1026) || number == EFFECT_PLAIN_WAIT) return End::Start;
    if (number == 8 || number == 22) return End::Black;
    if (number == EFFECT_PAN_ZOOM) return End::SourceTopLeft;
    if (number == EFFECT_ANIMATED_PICTURE || number == EFFECT_REPEATED_ITEM) return End::Tiled;
    if (number == EFFECT_CLOCK) return End::ClockCentred;
    return End::Any;
}

}  // namespace

// Every number over every region size with a smaller, an equal and a
// larger source, the formats taking turns, with the catalogue's frame
// count and delay and with frames 1 and delay 0: each pass ends by itself
// within its bound and its last frame holds the member's end.
TEST(EffectSweep, EveryNumberEndsOverEveryRegionAndFormat) {
    const std::set<int> catalogue = CatalogueNumbers();
    std::vector<int> numbers(catalogue.begin(), catalogue.end());
    numbers.insert(numbers.end(), {EFFECT_PLAIN_WAIT, EFFECT_PAN_WIDE_SOURCE, EFFECT_CLOCK, EFFECT_PAN_ZOOM,
                                   EFFECT_ANIMATED_PICTURE, EFFECT_REPEATED_ITEM});
    const auto t0 = std::chrono::steady_clock::now();
    size_t passes = 0, turn = 0;
    for (int number : numbers) {
        const EffectCatalogueEntry* entry = FindEffectEntry(number);
        for (const SweepRegion& region : kRegions) {
            for (int rel = 0; rel < 3; ++rel) {
                const int SW = rel == 0 ? std::max(region.W / 2, 1) : rel == 1 ? region.W : region.W + 7;
                const int SH = rel == 0 ? std::max(region.H / 2, 1) : rel == 1 ? region.H : region.H + 5;
                for (int setting = 0; setting < 2; ++setting) {
                    EffectHarnessSpec s;
                    s.format = kFormats[turn++ % std::size(kFormats)];
                    s.boardWidth = region.W + 1, s.boardHeight = region.H + 1;
                    s.regionX = 1, s.regionY = 1, s.regionWidth = region.W, s.regionHeight = region.H;
                    s.sourceWidth = SW, s.sourceHeight = SH;
                    s.number = uint16_t(number);
                    s.frames = uint16_t(entry ? (entry->frames > 0 ? entry->frames : region.W) : 3);
                    s.delay = uint16_t(entry ? entry->delay : 30);
                    if (setting == 1) s.frames = 1, s.delay = 0;
                    if (number == EFFECT_PLAIN_WAIT) s.delay = 0;  // seconds
                    // The clock is drawn as the player draws it, at a fixed
                    // moment, in a style of the turn's choosing.
                    auto clockPicture = std::make_shared<BoardImage>();
                    if (number == EFFECT_CLOCK) {
                        s.frames = 20, s.delay = 100;
                        s.clockStyle = uint16_t(turn % 4);
                        s.drawClock = [clockPicture, format = s.format](EffectContext& c) {
                            RenderClock(c, format, [] { return WallTime{1700000000, 0}; }, *clockPicture);
                        };
                    }
                    if (number == EFFECT_PAN_ZOOM) {
                        // From a one-pixel window in the middle to the
                        // region's size at the top left corner.
                        PanZoomPath p;
                        p.startX = uint16_t(SW / 2), p.startY = uint16_t(SH / 2), p.startWidth = 1;
                        p.startHeight = 1, p.endWidth = uint16_t(region.W), p.endHeight = uint16_t(region.H);
                        p.duration = setting ? 0 : 700;
                        s.panZoom = p;
                    }
                    s.maxFrames = 200000;
                    std::vector<uint8_t> start, last, target, source;
                    uint32_t frames = 0;
                    int P = 1, srcRowBytes = 0, srcW = 0, srcH = 0;
                    std::string error;
                    const bool ok = RunEffectHarness(
                        s,
                        [&](const EffectContext& c, uint32_t) {
                            ++frames;
                            last.assign(c.regionFrame.pixels.get(), c.regionFrame.pixels.get() + c.regionFrame.size);
                        },
                        &error,
                        [&](const EffectContext& c) {
                            P = c.work.bytesPerPixel;
                            start.assign(c.regionFrame.pixels.get(), c.regionFrame.pixels.get() + c.regionFrame.size);
                            target.assign(c.work.target.get(), c.work.target.get() + c.regionFrame.size);
                            srcW = c.source.width, srcH = c.source.height, srcRowBytes = c.source.rowBytes;
                            source.assign(c.source.pixels.get(),
                                          c.source.pixels.get() + size_t(c.source.rowBytes) * c.source.height);
                        });
                    ++passes;
                    const std::string where = "effect " + std::to_string(number) + " format " +
                                              std::to_string(s.format) + " region " + std::to_string(region.W) +
                                              "x" + std::to_string(region.H) + " source " + std::to_string(SW) +
                                              "x" + std::to_string(SH) + " setting " + std::to_string(setting);
                    ASSERT_TRUE(ok) << where << ": " << error;
                    ASSERT_LT(frames, s.maxFrames) << where;
                    ASSERT_GE(frames, 1u) << where;
                    const int W = region.W, H = region.H;
                    std::vector<uint8_t> want;
                    End end = number == EFFECT_PAN_ZOOM && setting ? End::Start : EndOf(number, SW, W);
                    // A mask pass of one frame shows only its first level:
                    // its levels are spread over the frames it is given.
                    const bool maskMember = (number >= 101 && number <= 127) || (number >= 201 && number <= 220);
                    if (maskMember && s.frames == 1) end = End::Any;
                    switch (end) {
                    case End::Target: want = target; break;
                    case End::Start: want = start; break;
                    case End::Black: want.assign(last.size(), 0); break;
                    case End::SourceTopLeft:
                    case End::Tiled:
                    case End::LastSourceColumns:
                        want.assign(last.size(), 0);
                        for (int y = 0; y < H; ++y)
                            for (int x = 0; x < W; ++x) {
                                int sx = x, sy = y;
                                if (number == EFFECT_ANIMATED_PICTURE || number == EFFECT_REPEATED_ITEM)
                                    sx %= srcW, sy %= srcH;
                                if (number == 1) sx = srcW - W + x, sy = y - (H >= srcH ? (H - srcH) / 2 : 0);
                                // The window's edge column and row read the
                                // source's last ones.
                                if (number == EFFECT_PAN_ZOOM && sx == srcW) sx = srcW - 1;
                                if (number == EFFECT_PAN_ZOOM && sy == srcH) sy = srcH - 1;
                                if (sx >= srcW || sy >= srcH || sy < 0) continue;
                                std::memcpy(&want[(size_t(y) * W + x) * P], &source[size_t(sy) * srcRowBytes + sx * P],
                                            size_t(P));
                            }
                        break;
                    case End::ClockCentred: {
                        // Nothing outside the clock picture centred in the
                        // region, and something of it inside.
                        want = last;
                        const int cw = clockPicture->header.width, ch = clockPicture->header.height;
                        ASSERT_GT(cw, 0) << where;
                        const int left = (W - cw) / 2, top = (H - ch) / 2;
                        bool lit = false;
                        for (int y = 0; y < H; ++y)
                            for (int x = 0; x < W; ++x) {
                                const bool inside = x >= left && x < left + cw && y >= top && y < top + ch;
                                for (int b = 0; b < P; ++b) {
                                    uint8_t& v = want[(size_t(y) * W + x) * P + size_t(b)];
                                    if (!inside) v = 0;
                                    lit = lit || v != 0;
                                }
                            }
                        bool drawn = false;
                        for (uint8_t v : clockPicture->pixels) drawn = drawn || v != 0;
                        // A clock larger than the region may show only
                        // its dark middle.
                        if (cw <= W && ch <= H) EXPECT_EQ(lit, drawn) << where;
                        break;
                    }
                    case End::Any: want = last; break;
                    }
                    ASSERT_EQ(last, want) << where;
                }
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("effect sweep: %zu passes in %.1f s\n", passes, seconds);
}
