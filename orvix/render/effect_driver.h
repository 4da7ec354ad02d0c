// The frame drivers: they run an effect pass on a worker thread, frame by
// frame, and hand every finished frame to the owner through a callback.
//
// The worker never paints and never waits for the user-interface thread:
// the owner's frame callback copies the canvas and passes it on (the
// simulation window and the preview post it to their UI thread). The owner
// stops a pass by clearing its flags and waking the driver (EffectWakeup);
// the driver reads them before every frame and whenever its wait is woken,
// and the owner joins the worker before it touches the context again.
//
// Frame delays are measured on a monotonic wall clock; the clock is
// injected so tests can count frames and waits without sleeping. The
// steady clock sleeps to the frame's deadline in one wait (a thread that
// woke every millisecond would cost a tenth of a core for doing nothing).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "orvix/render/effect_context.h"

namespace orvix {

// Wakes a driver that waits out a frame delay. The owner notifies it
// after clearing a flag the driver reads; the driver then sees the flag at
// once instead of at the end of the delay.
class EffectWakeup {
public:
    void Notify();
    // Sleeps until `deadline` or until `go` turns false (tested whenever
    // Notify is called).
    void WaitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& go);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

class EffectClock {
public:
    virtual ~EffectClock() = default;
    // Milliseconds on a monotonic clock.
    virtual int64_t NowMs() = 0;
    // Sleeps about one millisecond.
    virtual void SleepSlice() = 0;
    // Sleeps until NowMs() reaches `deadlineMs` or `go` turns false; at
    // least one slice. Without an override it sleeps slice by slice (what
    // the clocks of tests count).
    virtual void SleepUntil(int64_t deadlineMs, EffectWakeup* wakeup, const std::function<bool()>& go);
};

// std::chrono::steady_clock; SleepUntil waits on the wake-up to the
// deadline when there is one.
EffectClock& SteadyEffectClock();

// What the driver gets from the item rendering for effects that render
// their picture again every frame (10001, 10002).
struct EffectItemFrame {
    bool ok = true;              // false: the picture cannot be read; the pass ends
    EffectSettings settings;     // the effect words of the rendered copy
    uint32_t frameCount = 0;     // 10002: frames of one pass
};

struct EffectDriverHooks {
    EffectClock* clock = nullptr;  // null: SteadyEffectClock()
    // Notified by the owner whenever it clears a run flag (null: the waits
    // see a cleared flag only at the end of a sleep slice).
    EffectWakeup* wakeup = nullptr;
    // Called on the worker with every finished frame, after the region
    // frame has been copied into the canvas. The canvas changes again once
    // it returns: copy what is to be shown and hand the copy to the UI
    // thread; never paint here and never wait for the UI thread.
    std::function<void(const EffectCanvas&)> frameReady;
    // 7001: draws the clock into the region frame.
    std::function<void(EffectContext&)> drawClock;
    // 10001 and 10002: renders the item's frame `frameIndex` into the
    // context's source.
    std::function<EffectItemFrame(EffectContext&, uint32_t frameIndex)> renderItem;
};

// Flags of the owner that keep a pass going; null flags count as set.
struct EffectRunFlags {
    const std::atomic<bool>* playing = nullptr;
    const std::atomic<bool>* workerRun = nullptr;
    bool Go() const {
        return (!playing || playing->load(std::memory_order_acquire)) &&
               (!workerRun || workerRun->load(std::memory_order_acquire));
    }
};

struct EffectPassStats {
    uint32_t frames = 0;   // frames handed to frameReady
    uint32_t waits = 0;    // frame delays waited
    bool stopped = false;  // ended because a flag was cleared
    bool refused = false;  // the context lacked its buffers; nothing ran
};

// Frames of a 5001 wait: `amount` in the unit (0 seconds, 1 milliseconds,
// any other minutes), 100 ms a frame.
uint32_t PlainWaitFrames(uint16_t amount, uint16_t unit);

// The simulation window's driver. `repeatLowByte` is the low byte of a
// 10002 item's repeat count (passes to play; 0 or 128 and above play one).
// The owner reports the item done once it returns.
EffectPassStats RunSimulationDriver(EffectContext& context, const EffectRunFlags& flags,
                                    const EffectDriverHooks& hooks, uint8_t repeatLowByte = 0);

// An effect preview's driver: plays one pass of the settings' effect; only
// the playing flag is read. Paints after each wait.
EffectPassStats RunPreviewDriver(EffectContext& context, const std::atomic<bool>& playing,
                                 const EffectDriverHooks& hooks);

}  // namespace orvix
