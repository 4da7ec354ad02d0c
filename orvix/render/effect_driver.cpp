#include "orvix/render/effect_driver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "orvix/render/effect_dispatch.h"

namespace orvix {

namespace {

class SteadyClock final : public EffectClock {
public:
    int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepSlice() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    void SleepUntil(int64_t deadlineMs, EffectWakeup* wakeup, const std::function<bool()>& go) override {
        if (!wakeup) {
            EffectClock::SleepUntil(deadlineMs, wakeup, go);
            return;
        }
        // The same epoch as NowMs; a deadline already past still yields
        // the processor once, as a slice would.
        const std::chrono::steady_clock::time_point deadline{std::chrono::milliseconds(deadlineMs)};
        if (deadline <= std::chrono::steady_clock::now()) {
            std::this_thread::yield();
            return;
        }
        wakeup->WaitUntil(deadline, go);
    }
};

// Waits until `delay` ms have passed since t0 or the flags are cleared; t0
// moves to the end of the wait, so the time spent making a frame counts
// toward its delay.
void WaitFrameDelay(EffectClock& clock, EffectWakeup* wakeup, int64_t& t0, int32_t delay, EffectPassStats& stats,
                    const std::function<bool()>& go) {
    ++stats.waits;
    clock.SleepUntil(t0 + delay, wakeup, go);
    t0 = clock.NowMs();
}

void PrepareDriverPass(EffectContext& context) {
    EffectWork& w = context.work;
    // Every pass draws the same random numbers, whatever ran before it.
    context.random.Seed(EffectRandom::kDefaultSeed);
    context.canvas.delay = context.settings.delay;
    w.frameCount = context.settings.frames;
    w.frameIndex = 0;
    w.running = 1;
    w.repeatCount = 0;
    w.maxWidth = EffectMaxWidth(context);
    w.maxHeight = EffectMaxHeight(context);
}

void CopyPreviousToFrame(EffectContext& context) {
    const uint32_t n = std::min(uint32_t(context.regionFrame.size), context.work.size);
    std::memcpy(context.regionFrame.pixels.get(), context.work.previous.get(), n);
}

void RenderItemFrame(EffectContext& context, const EffectDriverHooks& hooks, bool repeated) {
    EffectWork& w = context.work;
    if (!hooks.renderItem) {
        RunEffectStep(context);
        return;
    }
    const EffectItemFrame item = hooks.renderItem(context, w.frameIndex);
    if (!item.ok) {
        w.running = 0;
        return;
    }
    SetEffect(context.settings, item.settings.number, item.settings.delay, item.settings.frames);
    if (context.settings.delay != 0) context.canvas.delay = context.settings.delay;
    if (repeated) w.frameCount = item.frameCount;
    CentreSourceInTarget(context);
    RunEffectStep(context);
}

}  // namespace

void EffectWakeup::Notify() {
    // Taking the lock orders the flag written before it with the waiter's
    // test of it: a notice never falls between its test and its sleep.
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_cv.notify_all();
}

void EffectWakeup::WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& go) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_until(lock, deadline, [&] { return !go(); });
}

void EffectClock::SleepUntil(int64_t deadlineMs, EffectWakeup*, const std::function<bool()>& go) {
    do {
        SleepSlice();
    } while (NowMs() < deadlineMs && go());
}

EffectClock& SteadyEffectClock() {
    static SteadyClock clock;
    return clock;
}

uint32_t PlainWaitFrames(uint16_t amount, uint16_t unit) {
    if (unit == 0) return uint32_t(amount) * 10;
    if (unit == 1) return uint32_t(amount) / 100;
    return uint32_t(amount) * 600;
}

EffectPassStats RunSimulationDriver(EffectContext& context, const EffectRunFlags& flags,
                                    const EffectDriverHooks& hooks, uint8_t repeatLowByte) {
    EffectPassStats stats;
    if (!EffectContextReady(context)) {
        context.work.running = 0;
        stats.refused = true;
        return stats;
    }
    EffectClock& clock = hooks.clock ? *hooks.clock : SteadyEffectClock();
    EffectWork& w = context.work;
    const uint16_t number = context.settings.number;
    PrepareDriverPass(context);
    // A clock counts its frames in 32 bits: the settings carry the count
    // cut to 16 bits when the display time is above 6553 s.
    if (number == EFFECT_CLOCK) w.frameCount = std::max(w.frameCount, uint32_t(context.clockSeconds) * 10);

    const bool plainWait = number == EFFECT_PLAIN_WAIT;
    uint32_t waitLength = 0, waitCounter = 0;
    if (plainWait) {
        context.canvas.delay = 100;
        waitLength = PlainWaitFrames(context.settings.frames, context.settings.delay);
    }
    // Passes to play; a repeat byte of 128 or more counts as negative.
    int repeat = 0;
    if (number == EFFECT_REPEATED_ITEM) repeat = int(int8_t(repeatLowByte));
    w.repeatCount = int8_t(repeat);

    if (!plainWait && number != EFFECT_CLOCK) CentreSourceInTarget(context);
    // Every effect starts from the picture that is on the board.
    CopyPreviousToFrame(context);

    int64_t t0 = clock.NowMs();
    const std::function<bool()> go = [&] { return flags.Go(); };
    while (w.running && go()) {
        if (number == EFFECT_CLOCK) {
            if (hooks.drawClock) hooks.drawClock(context);
        } else if (number == EFFECT_ANIMATED_PICTURE) {
            RenderItemFrame(context, hooks, false);
        } else if (number == EFFECT_REPEATED_ITEM) {
            RenderItemFrame(context, hooks, true);
        } else {
            RunEffectStep(context);
        }
        BlitRegionToCanvas(context);
        ++stats.frames;
        if (hooks.frameReady) hooks.frameReady(context.canvas);

        if (plainWait) {
            // Compared with >=: a wait shorter than one frame has a length
            // of 0 and ends after its first frame.
            if (++waitCounter >= waitLength) {
                w.running = 0;
                break;
            }
        } else {
            ++w.frameIndex;
            if (w.frameIndex >= w.frameCount) {
                repeat = int(w.repeatCount) - 1;
                w.repeatCount = int8_t(repeat < 1 ? 0 : repeat);
                if (repeat < 1) w.running = 0;
                w.frameIndex = 0;
                w.frameCount = 0;
            }
            // No wait follows the last frame of a pass.
            if (!w.running) break;
        }
        WaitFrameDelay(clock, hooks.wakeup, t0, context.canvas.delay, stats, go);
    }
    stats.stopped = !go();
    return stats;
}

EffectPassStats RunPreviewDriver(EffectContext& context, const std::atomic<bool>& playing,
                                 const EffectDriverHooks& hooks) {
    EffectPassStats stats;
    if (!EffectContextReady(context)) {
        context.work.running = 0;
        stats.refused = true;
        return stats;
    }
    EffectClock& clock = hooks.clock ? *hooks.clock : SteadyEffectClock();
    EffectWork& w = context.work;
    PrepareDriverPass(context);
    CentreSourceInTarget(context);
    const uint16_t number = context.settings.number;
    // The wait actions start from the new picture; the others from the
    // frame as Play left it.
    if (number > 1000 && number < 1050)
        std::memcpy(context.regionFrame.pixels.get(), w.target.get(), context.regionFrame.size);

    const std::function<bool()> go = [&] { return playing.load(std::memory_order_acquire); };
    int64_t t0 = clock.NowMs();
    while (w.running && go()) {
        RunEffectStep(context);
        if (!go()) break;
        BlitRegionToCanvas(context);
        if (!go()) break;
        ++w.frameIndex;
        // The preview paints after the wait, so a frame that ended the pass
        // early still stands for its delay before it shows.
        if (w.frameIndex < w.frameCount)
            WaitFrameDelay(clock, hooks.wakeup, t0, context.canvas.delay, stats, go);
        else
            w.running = 0;
        ++stats.frames;
        if (hooks.frameReady) hooks.frameReady(context.canvas);
    }
    stats.stopped = !go();
    return stats;
}

}  // namespace orvix
