/*
 * Plays whole passes through the simulation and preview drivers and checks how many frames and
 * waits they make, when each frame is painted and how a pass ends. An Owner holds the context, the
 * flags and the hooks; the driver calls back into it for painting, sleeping, rendered items and
 * clock frames. With the fake clock everything runs on the test's own thread and the times are
 * exact, while two tests use the real clock. The simulation driver paints and then waits, and the
 * preview driver waits and then paints.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "orvix/render/effect_dispatch.h"
#include "orvix/render/effect_driver.h"

using namespace orvix;

namespace {

// A clock that moves only when the driver sleeps (1 ms a slice) or when a
// test advances it, so frame and wait counts are exact.
class FakeClock final : public EffectClock {
public:
    int64_t now = 0;
    int64_t slices = 0;
    // Runs after the slice is counted, so it sees the new time; tests use it to clear a flag in
    // the middle of a wait.
    std::function<void()> onSleep;
    int64_t NowMs() override { return now; }
    void SleepSlice() override {
        ++now;
        ++slices;
        if (onSleep) onSleep();
    }
};

// Everything one pass needs. The hooks hold a pointer to the clock member and a lambda that
// captures this, so an Owner has to stay where it was built.
struct Owner {
    EffectContext ctx;
    FakeClock clock;
    EffectDriverHooks hooks;
    std::atomic<bool> playing{true};
    std::atomic<bool> workerRun{true};
    std::vector<int64_t> paintTimes;
    uint16_t savedFormat;

    // The old format is saved in the initialiser list, before the body overwrites the global.
    // Region, frame and source all match the board's size, so nothing is clipped or centred.
    Owner(uint16_t format = 32, int w = 16, int h = 8) : savedFormat(g_displayImageFormat) {
        g_displayImageFormat = format;
        EXPECT_TRUE(InitEffectCanvas(ctx, w, h, format));
        SetEffectRegion(ctx.region, 0, 0, w, h);
        EXPECT_TRUE(InitRegionFrame(ctx.regionFrame, w, h, format));
        EXPECT_TRUE(InitSourceImage(ctx.source, w, h, 1, format));
        std::memset(ctx.source.pixels.get(), 7, ctx.source.size);
        EXPECT_TRUE(InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work));
        hooks.clock = &clock;
        // Records when a frame was painted, not what it showed. A test that puts its own
        // frameReady here loses these times unless it adds them itself.
        hooks.frameReady = [this](const EffectCanvas&) { paintTimes.push_back(clock.now); };
    }
    ~Owner() { g_displayImageFormat = savedFormat; }

    // Takes frames before delay, the reverse of SetEffect. The flags are passed as pointers, so a
    // hook that clears playing or workerRun is seen by the pass under way.
    EffectPassStats Run(uint16_t number, uint16_t frames, uint16_t delay, uint8_t repeat = 0) {
        SetEffect(ctx.settings, number, delay, frames);
        EffectRunFlags flags{&playing, &workerRun};
        return RunSimulationDriver(ctx, flags, hooks, repeat);
    }
};

}  // namespace

TEST(SimulationDriver, PlainWaitFramesAndWaits) {
    struct Case { uint16_t amount, unit; uint32_t frames; };
    // A plain wait reads the frames setting as an amount and the delay as its unit. Unit 0 is
    // seconds, 3 giving 30 frames of 100 ms; unit 1 is milliseconds, 250 giving 2; unit 5 is
    // minutes, 1 giving 600. Parts of a frame are dropped, but at least one frame is left.
    const Case cases[] = {
        {3, 0, 30}, {250, 1, 2}, {1, 5, 600}, {50, 1, 1}, {199, 1, 1}, {0, 0, 1}, {5, 0, 50}};
    for (const Case& c : cases) {
        Owner o;
        const EffectPassStats s = o.Run(EFFECT_PLAIN_WAIT, c.amount, c.unit);
        EXPECT_EQ(s.frames, c.frames) << c.amount << " unit " << c.unit;
        EXPECT_EQ(s.waits, c.frames - 1);
        // 100 ms a frame: the picture holds for (frames - 1) x 100 ms.
        EXPECT_EQ(o.clock.now, int64_t(c.frames - 1) * 100);
        EXPECT_FALSE(s.stopped);
    }
}

TEST(SimulationDriver, PassPaintsEveryFrameAndWaitsBetween) {
    Owner o;
    const EffectPassStats s = o.Run(3, 8, 30);  // "Top": 8 frames on an 8-row region
    EXPECT_EQ(s.frames, 8u);
    EXPECT_EQ(s.waits, 7u);
    ASSERT_EQ(o.paintTimes.size(), 8u);
    // The last of the 8 frames is painted at 7 x 30 = 210 ms, and no wait follows it.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(o.paintTimes[i], int64_t(i) * 30);

    Owner one;
    const EffectPassStats single = one.Run(0, 1, 30);
    EXPECT_EQ(single.frames, 1u);
    EXPECT_EQ(single.waits, 0u);
    EXPECT_EQ(one.clock.slices, 0);
}

TEST(SimulationDriver, NoWaitFollowsAStepThatEndsThePass) {
    // "Left4" over 16 pixels ends by itself after 11 frames, well inside
    // its frame bound.
    Owner o(8, 16, 4);
    // The bound is 60 frames, but the step clears running at the 11th, so there are 10 waits of 30
    // ms and the clock stops at 300.
    const EffectPassStats s = o.Run(12, 60, 30);
    EXPECT_EQ(s.frames, 11u);
    EXPECT_EQ(s.waits, 10u);
    EXPECT_EQ(o.clock.now, 300);
}

TEST(SimulationDriver, TimeSpentMakingAFrameCountsTowardItsDelay) {
    Owner o;
    o.hooks.frameReady = [&](const EffectCanvas&) {
        o.paintTimes.push_back(o.clock.now);
        // The frame painted at 0 leaves the clock at 12, so the driver sleeps only the remaining
        // 18 ms and the next frame still falls on 30.
        o.clock.now += 12;  // a slow painter
    };
    o.Run(3, 8, 30);
    ASSERT_EQ(o.paintTimes.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(o.paintTimes[i], int64_t(i) * 30);
}

TEST(SimulationDriver, FrameCountZeroAndUnknownNumbersPaintOneFrame) {
    // The pass ends in its first step, yet the board is painted once. EFFECT_CLOCK is among the
    // numbers because no drawClock hook is set here.
    for (uint16_t number : {uint16_t(0), uint16_t(999), uint16_t(EFFECT_CLOCK)}) {
        Owner o;
        const EffectPassStats s = o.Run(number, 0, 30);
        EXPECT_EQ(s.frames, 1u) << number;
        EXPECT_EQ(s.waits, 0u);
    }
}

TEST(SimulationDriver, StopsWithinAMillisecondOfTheFlag) {
    Owner o;
    int64_t clearedAt = -1;
    o.clock.onSleep = [&] {
        // 45 ms falls inside the first 100 ms wait. The clock has to read 45 when the driver
        // returns, so the flag is looked at after each slice and not just between frames.
        if (o.clock.now == 45) {
            o.workerRun = false;
            clearedAt = o.clock.now;
        }
    };
    const EffectPassStats s = o.Run(EFFECT_PLAIN_WAIT, 10, 0);
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.frames, 1u);
    EXPECT_EQ(o.clock.now, clearedAt);

    Owner p;
    p.hooks.frameReady = [&](const EffectCanvas&) {
        p.paintTimes.push_back(0);
        // The other flag is cleared while the third frame is painted. That frame still counts, and
        // either flag alone stops a pass.
        if (p.paintTimes.size() == 3) p.playing = false;
    };
    const EffectPassStats t = p.Run(8, 60, 30);
    EXPECT_TRUE(t.stopped);
    EXPECT_EQ(t.frames, 3u);
}

TEST(SimulationDriver, EveryEffectStartsFromThePictureOnTheBoard) {
    Owner o(8, 6, 4);
    for (uint32_t i = 0; i < o.ctx.canvas.size; ++i) o.ctx.canvas.pixels[i] = uint8_t(i + 1);
    // The work area keeps its own copy of the board, so it is taken again after the pattern is
    // written. Otherwise the pass would start from black.
    ASSERT_TRUE(InitEffectWorkArea(o.ctx.canvas, o.ctx.region, o.ctx.work));
    std::vector<uint8_t> first;
    o.hooks.frameReady = [&](const EffectCanvas& c) {
        // Only the first frame is kept; it has to show the board's pattern and not the source,
        // whose bytes are 7.
        if (first.empty()) first.assign(c.pixels.get(), c.pixels.get() + c.size);
    };
    o.Run(EFFECT_PLAIN_WAIT, 1, 0);
    ASSERT_EQ(first.size(), 24u);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(first[i], uint8_t(i + 1));
}

TEST(SimulationDriver, RepeatedItemPlaysItsPasses) {
    struct Case { uint8_t repeat; uint32_t passes; };
    // Repeat counts of 0 and 1 both play once, and so do 128 and 200 from the upper half of the
    // byte.
    for (const Case c : {Case{3, 3}, Case{0, 1}, Case{1, 1}, Case{128, 1}, Case{200, 1}}) {
        Owner o;
        int renders = 0;
        o.hooks.renderItem = [&](EffectContext& ctx, uint32_t) {
            ++renders;
            EffectItemFrame f;
            SetEffect(f.settings, EFFECT_REPEATED_ITEM, 40, 4);
            f.frameCount = 4;
            // Each rendering fills the source with its own number, so the board at the end shows
            // whether the last rendering reached it.
            std::memset(ctx.source.pixels.get(), renders, ctx.source.size);
            return f;
        };
        const EffectPassStats s = o.Run(EFFECT_REPEATED_ITEM, 4, 40, c.repeat);
        EXPECT_EQ(s.frames, 4 * c.passes) << int(c.repeat);
        // The waits run on across the passes: 3 passes of 4 frames make 12 frames and 11 waits.
        EXPECT_EQ(s.waits, 4 * c.passes - 1);
        EXPECT_EQ(o.ctx.canvas.pixels[0], uint8_t(renders));
    }
}

TEST(SimulationDriver, AnimatedPictureEndsWhenItsPictureCannotBeRead) {
    Owner o;
    o.hooks.renderItem = [&](EffectContext&, uint32_t index) {
        EffectItemFrame f;
        SetEffect(f.settings, EFFECT_ANIMATED_PICTURE, 0, 10);
        // Pictures 0 and 1 can be read and picture 2 cannot. The failing one is still counted as a
        // third frame, but no wait comes after it.
        f.ok = index < 2;
        return f;
    };
    const EffectPassStats s = o.Run(EFFECT_ANIMATED_PICTURE, 10, 50);
    EXPECT_EQ(s.frames, 3u);
    EXPECT_EQ(s.waits, 2u);
    EXPECT_EQ(o.ctx.canvas.delay, 50);  // a rendered delay of 0 keeps the item's
}

TEST(SimulationDriver, ClockFramesAreDrawnByTheClockRendering) {
    Owner o;
    int draws = 0;
    o.hooks.drawClock = [&](EffectContext& ctx) {
        ++draws;
        std::memset(ctx.regionFrame.pixels.get(), draws, ctx.regionFrame.size);
    };
    const EffectPassStats s = o.Run(EFFECT_CLOCK, 5, 100);
    EXPECT_EQ(s.frames, 5u);
    EXPECT_EQ(draws, 5);
    EXPECT_EQ(o.ctx.canvas.pixels[0], 5);
}

// The random numbers of a pass do not depend on the passes before it, in
// either driver.
TEST(SimulationDriver, EveryPassDrawsTheSameRandomNumbers) {
    Owner o;
    std::vector<int> drawn;
    o.hooks.drawClock = [&](EffectContext& ctx) { drawn.push_back(ctx.random.Next()); };
    o.Run(EFFECT_CLOCK, 3, 100);
    const std::vector<int> first = drawn;
    // Moves the generator on between the passes, so equal numbers can come only from the driver
    // resetting it at the start.
    o.ctx.random.Next();
    drawn.clear();
    o.Run(EFFECT_CLOCK, 3, 100);
    EXPECT_EQ(drawn, first);
    EffectRandom fresh;
    EXPECT_EQ(first.front(), fresh.Next());

    o.ctx.random.Next();
    std::atomic<bool> playing{true};
    SetEffect(o.ctx.settings, 0, 30, 1);
    RunPreviewDriver(o.ctx, playing, o.hooks);
    // Effect 0 draws no random number, so the first number after the preview is still the first of
    // the sequence.
    EXPECT_EQ(o.ctx.random.Next(), first[0]);
}

TEST(SimulationDriver, RefusesAContextWithoutItsBuffers) {
    Owner o;
    FreeEffectWorkArea(o.ctx.work);
    const EffectPassStats s = o.Run(1, 16, 30);
    EXPECT_TRUE(s.refused);
    EXPECT_EQ(s.frames, 0u);

    Owner p;
    // Each driver is refused for a different missing buffer, the work area above and the region
    // frame here, and no frame reaches the hook.
    FreePixelBuffer(p.ctx.regionFrame);
    std::atomic<bool> playing{true};
    EXPECT_TRUE(RunPreviewDriver(p.ctx, playing, p.hooks).refused);
    EXPECT_TRUE(p.paintTimes.empty());
}

TEST(PreviewDriver, PaintsAfterEachWait) {
    Owner o;
    std::atomic<bool> playing{true};
    SetEffect(o.ctx.settings, 4, 30, 8);
    const EffectPassStats s = RunPreviewDriver(o.ctx, playing, o.hooks);
    EXPECT_EQ(s.frames, 8u);
    EXPECT_EQ(s.waits, 7u);
    ASSERT_EQ(o.paintTimes.size(), 8u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(o.paintTimes[i], int64_t(i + 1) * 30);
    // No wait comes before the final frame when the frame count ends the pass, so frames 7 and 8
    // are both painted at 210 ms.
    EXPECT_EQ(o.paintTimes[7], 7 * 30);

    // "Left4" over 16 pixels ends itself after 11 of its 60 frames: that
    // frame too is painted after its wait.
    Owner slide(8, 16, 4);
    SetEffect(slide.ctx.settings, 12, 30, 60);
    const EffectPassStats t = RunPreviewDriver(slide.ctx, playing, slide.hooks);
    EXPECT_EQ(t.frames, 11u);
    EXPECT_EQ(t.waits, 11u);
    ASSERT_EQ(slide.paintTimes.size(), 11u);
    EXPECT_EQ(slide.paintTimes.back(), 11 * 30);
}

TEST(PreviewDriver, WaitActionsStartFromTheNewPicture) {
    Owner o(16, 10, 4);
    // The source has 10 x 4 x 2 = 80 bytes, so these values reach 238 without wrapping and no two
    // bytes are alike.
    for (int32_t i = 0; i < o.ctx.source.size; ++i) o.ctx.source.pixels[i] = uint8_t(i * 3 + 1);
    std::atomic<bool> playing{true};
    SetEffect(o.ctx.settings, 1005, 20, 30);
    std::vector<uint8_t> shown;
    // Overwritten at each frame, so what is compared afterwards is the last picture shown.
    o.hooks.frameReady = [&](const EffectCanvas& c) { shown.assign(c.pixels.get(), c.pixels.get() + c.size); };
    RunPreviewDriver(o.ctx, playing, o.hooks);
    ASSERT_EQ(shown.size(), o.ctx.source.size);
    EXPECT_EQ(0, std::memcmp(shown.data(), o.ctx.source.pixels.get(), shown.size()));
}

// The player's shape: the driver runs on a worker, frames go to the UI
// thread through a queue, Stop clears the flag and joins. Rapid toggles
// neither hang nor leave a worker behind.
TEST(SimulationDriver, WorkerStartsAndStopsRepeatedly) {
    Owner o(8, 32, 8);
    std::mutex mutex;
    std::vector<uint8_t> latest;
    int delivered = 0;
    o.hooks.clock = nullptr;  // real monotonic clock
    // Called on the worker thread, so the copy and the counter share the mutex with the waiting
    // loop below.
    o.hooks.frameReady = [&](const EffectCanvas& c) {
        std::lock_guard<std::mutex> lock(mutex);
        latest.assign(c.pixels.get(), c.pixels.get() + c.size);
        ++delivered;
    };
    for (int run = 0; run < 60; ++run) {
        // Odd runs play effect 8 with a 5 ms delay, even runs a plain wait of 3 seconds, so a stop
        // has to cut through both short and long waits.
        SetEffect(o.ctx.settings, uint16_t(run % 2 ? 8 : EFFECT_PLAIN_WAIT), run % 2 ? 5 : 0,
                  run % 2 ? 60 : 3);
        // The previous worker has been joined by now, so nothing else uses the context while its
        // buffers are replaced.
        ASSERT_TRUE(InitEffectWorkArea(o.ctx.canvas, o.ctx.region, o.ctx.work));
        o.workerRun = true;
        std::thread worker([&] {
            EffectRunFlags flags{&o.playing, &o.workerRun};
            RunSimulationDriver(o.ctx, flags, o.hooks);
        });
        // Stopped at once or after its first frames; on a busy machine a run
        // may end before the worker made any, so the last one waits for it.
        if (run == 59) {
            // The limit turns a worker that never delivers into a failed check and not an endless
            // loop.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            for (;;) {
                {
                    // The lock is let go before the sleep, or the worker could not deliver the
                    // frame this loop waits for.
                    std::lock_guard<std::mutex> lock(mutex);
                    if (delivered > 0) break;
                }
                if (std::chrono::steady_clock::now() > limit) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (run % 5)));
        }
        // The flag must be cleared before the join, or the join would last until the pass ended by
        // itself.
        o.workerRun = false;
        worker.join();
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_GT(delivered, 0);
}

TEST(SimulationDriver, RealClockWaitsAtLeastTheDelay) {
    Owner o(32, 16, 4);
    o.hooks.clock = nullptr;
    const auto start = std::chrono::steady_clock::now();
    const EffectPassStats s = o.Run(3, 4, 15);  // 4 rows, 3 waits of 15 ms
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(s.frames, 4u);
    // Millisecond readings: each wait may end up to 1 ms early.
    EXPECT_GE(elapsed, std::chrono::milliseconds(42));
}
