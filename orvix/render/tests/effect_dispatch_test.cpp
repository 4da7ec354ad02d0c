/*
 * Runs the effect dispatcher one step at a time, without a driver, and checks whether it drew and
 * whether it ended the pass. The region frame is filled with a known pattern beforehand, so a
 * single comparison tells a drawn frame from an untouched one. The blend and speed helpers are
 * checked by themselves first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orvix/render/effect_dispatch.h"

using namespace orvix;

TEST(EffectHelpers, BlendChannel) {
    struct Case { uint8_t from, to; uint16_t step, steps; uint8_t want; };
    // The share of the difference is rounded toward zero before it is added or taken away: 10 to
    // 20 at 1/3 gives 10 + 3 = 13, and 20 to 10 gives 20 - 3 = 17. A step past the last stays at
    // the target, and 0 steps gives the target without a division.
    const Case cases[] = {{10, 20, 1, 3, 13}, {20, 10, 1, 3, 17}, {5, 5, 3, 4, 5},
                          {0, 63, 4, 4, 63},  {0, 63, 5, 4, 63},  {63, 0, 2, 4, 32},
                          {0, 255, 1, 2, 127}, {200, 100, 0, 10, 200}, {1, 9, 0, 0, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(BlendChannel(c.from, c.to, c.step, c.steps), c.want)
            << int(c.from) << "->" << int(c.to) << " " << c.step << "/" << c.steps;
}

TEST(EffectHelpers, SpeedTable) {
    struct Case { int distance, speed; };
    // The speed is the first index from 1 whose table entry is at least the distance: 3 fits entry
    // 1, 4 needs entry 2, and 1000 fits entry 31. Anything longer gets 32, whose own entry is 0.
    const Case cases[] = {{0, 1}, {3, 1}, {4, 2}, {64, 8}, {100, 10}, {1000, 31}, {1001, 32}, {30000, 32}};
    for (const Case& c : cases) EXPECT_EQ(SpeedForDistance(c.distance), c.speed) << c.distance;
    // At speed 8 a remainder of 64 slows down to 7, while 68 holds 8.
    EXPECT_EQ(NextSpeed(64, 8), 7);
    EXPECT_EQ(NextSpeed(68, 8), 8);
    EXPECT_EQ(NextSpeed(1, 1), 0);
    for (int r : {0, 1, 500, 5000}) EXPECT_EQ(NextSpeed(r, 32), 32);
    EXPECT_EQ(EffectSpeedTable[1], 3);
    EXPECT_EQ(EffectSpeedTable[31], 1000);
    EXPECT_EQ(EffectSpeedTable[32], 0);
}

namespace {

struct StepContext {
    EffectContext ctx;
    uint16_t saved;
    // A constructor cannot use ASSERT, which returns, so set-up failures are reported with EXPECT
    // and the rest still runs. The region covers the whole 12 x 6 board.
    StepContext() : saved(g_displayImageFormat) {
        g_displayImageFormat = 16;
        EXPECT_TRUE(InitEffectCanvas(ctx, 12, 6, 16));
        SetEffectRegion(ctx.region, 0, 0, 12, 6);
        EXPECT_TRUE(InitRegionFrame(ctx.regionFrame, 12, 6, 16));
        EXPECT_TRUE(InitSourceImage(ctx.source, 12, 6, 1, 16));
        std::memset(ctx.source.pixels.get(), 0x5A, ctx.source.size);
        EXPECT_TRUE(InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work));
        CentreSourceInTarget(ctx);
        // The frame has 12 x 6 x 2 = 144 bytes, so the pattern does not wrap; it meets the
        // source's 0x5A only at byte 90.
        for (int32_t i = 0; i < ctx.regionFrame.size; ++i) ctx.regionFrame.pixels[i] = uint8_t(i);
    }
    ~StepContext() { g_displayImageFormat = saved; }
    bool FrameUntouched() const {
        for (int32_t i = 0; i < ctx.regionFrame.size; ++i)
            if (ctx.regionFrame.pixels[i] != uint8_t(i)) return false;
        return true;
    }
    void Step(uint16_t number, uint32_t frameCount) {
        ctx.settings.number = number;
        ctx.work.frameCount = frameCount;
        ctx.work.frameIndex = 0;
        // Set before the step, so a 0 found afterwards was put there by the step itself.
        ctx.work.running = 1;
        RunEffectStep(ctx);
    }
};

}  // namespace

TEST(EffectDispatch, FrameCountZeroEndsThePassUntouched) {
    for (uint16_t number : {0, 1, 5, 8, 12, 22, 5001, 6001, 10001, 9999}) {
        StepContext s;
        s.Step(number, 0);
        EXPECT_EQ(s.ctx.work.running, 0) << number;
        EXPECT_TRUE(s.FrameUntouched()) << number;
    }
}

TEST(EffectDispatch, UnknownNumbersEndThePassUntouched) {
    // The frame count of 30 is valid, so the number alone ends the pass. 7001 is the clock, whose
    // frames come from the driver's drawClock hook and not from a step.
    for (uint16_t number : {24, 100, 128, 200, 221, 321, 405, 410, 421, 507, 617, 620, 623, 704,
                            1000, 1027, 6000, 7001, 9999}) {
        StepContext s;
        s.Step(number, 30);
        EXPECT_EQ(s.ctx.work.running, 0) << number;
        EXPECT_TRUE(s.FrameUntouched()) << number;
    }
}

TEST(EffectDispatch, PlainWaitLeavesTheFrameOnEveryFrame) {
    StepContext s;
    s.Step(EFFECT_PLAIN_WAIT, 30);
    for (uint32_t f = 1; f < 5; ++f) {
        s.ctx.work.frameIndex = f;
        RunEffectStep(s.ctx);
    }
    // The step does not end a plain wait; its length is left to the driver.
    EXPECT_EQ(s.ctx.work.running, 1);
    EXPECT_TRUE(s.FrameUntouched());
}

TEST(EffectDispatch, KnownNumbersDrawTheirFrame) {
    for (uint16_t number : {0, 1, 2, 3, 4, 8, 12, 13, 14, 15, 16, 17, 18, 19, 22, 10001, 10002}) {
        StepContext s;
        s.Step(number, 30);
        EXPECT_EQ(s.ctx.work.running, 1) << number;
        EXPECT_FALSE(s.FrameUntouched()) << number;
    }
}
