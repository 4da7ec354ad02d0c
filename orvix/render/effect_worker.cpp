#include "orvix/render/effect_worker.h"

#include <pthread.h>

#include <cstring>

namespace orvix {

namespace {
// The worker whose thread this is, if any. Start and Stop ask this instead
// of reading m_thread, which the owner's thread may be assigning meanwhile.
thread_local const EffectWorker* t_runningWorker = nullptr;
}  // namespace

uint64_t EffectFrameMailbox::Post(const EffectCanvas& canvas, bool onlyChanged) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint8_t* p = canvas.pixels.get();
    if (onlyChanged && m_seq != 0 && p && m_width == canvas.width && m_height == canvas.height &&
        m_frame.size() == size_t(canvas.size) && std::memcmp(m_frame.data(), p, m_frame.size()) == 0)
        return 0;
    if (p)
        m_frame.assign(p, p + canvas.size);
    else
        m_frame.clear();
    m_width = canvas.width;
    m_height = canvas.height;
    return ++m_seq;
}

bool EffectFrameMailbox::Take(std::vector<uint8_t>& frame, uint64_t& seq) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_seq == seq) return false;
    // A copy: the frame stays to tell the next one whether it changed.
    frame.assign(m_frame.begin(), m_frame.end());
    seq = m_seq;
    return true;
}

void EffectFrameMailbox::Forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frame.clear();
}

void EffectFrameMailbox::CanvasSize(int32_t& width, int32_t& height) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    width = m_width;
    height = m_height;
}

uint64_t EffectWorker::Start(Mode mode, EffectContext& context, EffectDriverHooks hooks,
                             Callbacks callbacks, uint8_t repeatLowByte) {
    // A callback on the worker cannot restart its own thread.
    if (t_runningWorker == this) return 0;
    Stop();
    const uint64_t run = m_run.fetch_add(1, std::memory_order_acq_rel) + 1;
    m_workerRun.store(true, std::memory_order_release);
    m_active.store(true, std::memory_order_release);
    hooks.wakeup = &m_wakeup;
    m_thread = std::thread([this, mode, &context, hooks = std::move(hooks),
                            callbacks = std::move(callbacks), repeatLowByte, run]() mutable {
        t_runningWorker = this;
        pthread_setname_np(pthread_self(), mode == Mode::Simulation ? "orvix-sim" : "orvix-preview");
        // The simulation shows what is on the board: a frame that changed
        // nothing is not handed on. A preview shows every frame it makes.
        const bool onlyChanged = mode == Mode::Simulation;
        hooks.frameReady = [&](const EffectCanvas& canvas) {
            if (m_frames.Post(canvas, onlyChanged) == 0) return;
            if (callbacks.frameReady) callbacks.frameReady(run);
        };
        EffectPassStats stats;
        if (mode == Mode::Simulation) {
            EffectRunFlags flags;
            flags.workerRun = &m_workerRun;
            stats = RunSimulationDriver(context, flags, hooks, repeatLowByte);
        } else {
            stats = RunPreviewDriver(context, m_workerRun, hooks);
        }
        m_workerRun.store(false, std::memory_order_release);
        m_active.store(false, std::memory_order_release);
        if (callbacks.done) callbacks.done(run, stats);
    });
    return run;
}

void EffectWorker::Stop() {
    m_workerRun.store(false, std::memory_order_release);
    m_wakeup.Notify();
    // Called from a callback on the worker itself the flag is enough: the
    // pass ends as soon as the callback returns.
    if (t_runningWorker == this) return;
    if (m_thread.joinable()) m_thread.join();
    m_active.store(false, std::memory_order_release);
}

}  // namespace orvix
