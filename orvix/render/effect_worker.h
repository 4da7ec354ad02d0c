// Runs effect passes on a worker thread for the simulation window and the
// effect previews, and hands the frames over to the user-interface thread.
//
// The worker never paints: each finished frame is copied into a mailbox
// and the owner is told; the owner (on its UI thread, e.g. through a posted
// call) takes the newest frame out and paints it. A frame the UI has not
// taken yet is replaced by the next one, so a slow painter never holds the
// pass up. Each pass has a run number; the done notice carries it, so an
// owner that has stopped one run and started another can ignore a late
// notice of the earlier run.
//
// The simulation's worker posts a frame only when it changed the picture
// (a wait or a clock between its seconds posts nothing), and sleeps to the
// end of each frame delay unless Stop wakes it.
//
// Start and Stop are called on the owner's thread. Stop clears the run flag
// and joins the worker, after which the owner may touch the context again.
// The callbacks run on the worker: they must only post to the UI thread and
// never wait for it. A Start from a callback is refused (it returns 0) and a
// Stop from one only clears the run flag; the worker knows its own thread
// from a mark set before its first callback, never from the thread handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "orvix/render/effect_driver.h"

namespace orvix {

// The newest finished frame, passed from the worker to the UI thread
// without allocating once both sides have a buffer of the frame's size.
class EffectFrameMailbox {
public:
    // Worker: stores a copy of the canvas; returns its sequence number.
    // With `onlyChanged`, a canvas equal to the frame posted last is not
    // posted again (0 is returned): a still picture costs no repaint.
    uint64_t Post(const EffectCanvas& canvas, bool onlyChanged = false);
    // UI: copies the newest frame into `frame` when it is newer than `seq`,
    // and sets `seq` to its number. False when there is nothing new.
    bool Take(std::vector<uint8_t>& frame, uint64_t& seq);
    // Size of the canvas the frames come from.
    void CanvasSize(int32_t& width, int32_t& height) const;
    // Forgets the frame posted last (the owner's picture was made anew), so
    // the next one is posted whatever it holds.
    void Forget();

private:
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_frame;
    uint64_t m_seq = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

class EffectWorker {
public:
    enum class Mode { Simulation, Preview };
    struct Callbacks {
        // A new frame waits in Frames().
        std::function<void(uint64_t run)> frameReady;
        // The pass has ended (or was refused, or stopped); the worker ends
        // right after.
        std::function<void(uint64_t run, const EffectPassStats& stats)> done;
    };

    EffectWorker() = default;
    EffectWorker(const EffectWorker&) = delete;
    EffectWorker& operator=(const EffectWorker&) = delete;
    ~EffectWorker() { Stop(); }

    // Stops a pass still running, then starts one on `context` and returns
    // its run number (counting from 1); 0 when called from a callback of
    // the worker itself. `hooks.frameReady` is the worker's own; the clock
    // and the rendering hooks are passed on.
    uint64_t Start(Mode mode, EffectContext& context, EffectDriverHooks hooks, Callbacks callbacks,
                   uint8_t repeatLowByte = 0);
    // Clears the run flag and waits until the worker has ended.
    void Stop();
    // True from Start until the worker has ended its pass.
    bool Active() const { return m_active.load(std::memory_order_acquire); }
    uint64_t CurrentRun() const { return m_run.load(std::memory_order_acquire); }
    EffectFrameMailbox& Frames() { return m_frames; }

private:
    std::thread m_thread;
    std::atomic<bool> m_workerRun{false};
    std::atomic<bool> m_active{false};
    std::atomic<uint64_t> m_run{0};
    EffectFrameMailbox m_frames;
    EffectWakeup m_wakeup;
};

}  // namespace orvix
