#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "orvix/render/effect_worker.h"

using namespace orvix;

namespace {

// The UI thread's message queue: the worker's callbacks only post to it.
struct UiQueue {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::pair<char, uint64_t>> messages;  // 'f' frame, 'd' done
    void Post(char kind, uint64_t run) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            messages.emplace_back(kind, run);
        }
        cv.notify_one();
    }
    // Waits for the done notice of `run`, handing every frame notice to
    // `onFrame`; done notices of other runs are counted as stale.
    int WaitDone(uint64_t run, const std::function<void(uint64_t)>& onFrame) {
        int stale = 0;
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [&] { return !messages.empty(); });
            const auto m = messages.front();
            messages.pop_front();
            lock.unlock();
            if (m.first == 'f') {
                if (onFrame) onFrame(m.second);
            } else if (m.second == run) {
                return stale;
            } else {
                ++stale;
            }
        }
    }
};

struct Board {
    EffectContext ctx;
    uint16_t saved;
    Board(int w = 24, int h = 8) : saved(g_displayImageFormat) {
        g_displayImageFormat = 16;
        EXPECT_TRUE(InitEffectCanvas(ctx, w, h, 16));
        SetEffectRegion(ctx.region, 0, 0, w, h);
        EXPECT_TRUE(InitRegionFrame(ctx.regionFrame, w, h, 16));
        EXPECT_TRUE(InitSourceImage(ctx.source, w, h, 1, 16));
        std::memset(ctx.source.pixels.get(), 0x3C, ctx.source.size);
        EXPECT_TRUE(InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work));
    }
    ~Board() { g_displayImageFormat = saved; }
};

}  // namespace

TEST(EffectWorker, FramesReachTheUiThreadAndThePassReportsItsRun) {
    Board board;
    UiQueue ui;
    EffectWorker worker;
    SetEffect(board.ctx.settings, 3, 2, 8);
    EffectWorker::Callbacks cb;
    cb.frameReady = [&](uint64_t run) { ui.Post('f', run); };
    cb.done = [&](uint64_t run, const EffectPassStats& s) {
        EXPECT_EQ(s.frames, 8u);
        ui.Post('d', run);
    };
    const uint64_t run = worker.Start(EffectWorker::Mode::Simulation, board.ctx, {}, cb);
    EXPECT_EQ(run, 1u);
    std::vector<uint8_t> shown;
    uint64_t seq = 0;
    int notices = 0;
    ui.WaitDone(run, [&](uint64_t r) {
        EXPECT_EQ(r, run);
        ++notices;
        worker.Frames().Take(shown, seq);
    });
    worker.Stop();
    EXPECT_FALSE(worker.Active());
    EXPECT_EQ(notices, 8);
    EXPECT_EQ(seq, 8u);
    // The last frame painted is the target: the source fills the board.
    ASSERT_EQ(shown.size(), size_t(board.ctx.canvas.size));
    for (uint8_t b : shown) ASSERT_EQ(b, 0x3C);
}

TEST(EffectWorker, StopEndsALongWaitAndJoins) {
    Board board;
    EffectWorker worker;
    SetEffect(board.ctx.settings, EFFECT_PLAIN_WAIT, 2, 10);  // ten minutes
    std::atomic<int> frames{0};
    std::atomic<bool> stopped{false};
    EffectWorker::Callbacks cb;
    cb.frameReady = [&](uint64_t) { ++frames; };
    cb.done = [&](uint64_t, const EffectPassStats& s) { stopped = s.stopped; };
    worker.Start(EffectWorker::Mode::Simulation, board.ctx, {}, cb);
    while (frames.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(worker.Active());
    worker.Stop();
    EXPECT_FALSE(worker.Active());
    EXPECT_TRUE(stopped.load());
}

// Quick Stop then Run, 300 times: no crash, no hang, and every run after a
// restart is told apart from the late notices of the runs before it.
TEST(EffectWorker, RapidRestartsKeepRunsApart) {
    Board board(16, 4);
    UiQueue ui;
    EffectWorker worker;
    EffectWorker::Callbacks cb;
    cb.frameReady = [&](uint64_t run) { ui.Post('f', run); };
    cb.done = [&](uint64_t run, const EffectPassStats&) { ui.Post('d', run); };
    uint64_t last = 0;
    for (int i = 0; i < 300; ++i) {
        worker.Stop();
        // The run that is let finish brings in a picture never shown
        // before: the simulation posts only frames that change the board.
        const bool finish = i % 50 == 49;
        if (finish) std::memset(board.ctx.source.pixels.get(), 0x40 + i / 50, board.ctx.source.size);
        ASSERT_TRUE(InitEffectWorkArea(board.ctx.canvas, board.ctx.region, board.ctx.work));
        const bool moving = i % 3 == 0 || finish;
        SetEffect(board.ctx.settings, uint16_t(moving ? 8 : EFFECT_PLAIN_WAIT), 1, uint16_t(moving ? 40 : 2));
        const uint64_t run = worker.Start(EffectWorker::Mode::Simulation, board.ctx, {}, cb);
        ASSERT_EQ(run, last + 1);
        last = run;
        if (i % 50 == 49) {
            // Let this one finish: its done notice comes through, after
            // the stale ones of stopped runs.
            uint64_t frameRun = 0;
            ui.WaitDone(run, [&](uint64_t r) { frameRun = r; });
            EXPECT_EQ(frameRun, run);
        }
    }
    worker.Stop();
    EXPECT_EQ(worker.CurrentRun(), 300u);
}

// A callback that starts or stops its own worker is refused and harmless,
// even when the pass ends before Start has returned on the owner's thread.
// Under ThreadSanitizer this also checks that the worker never reads what
// the owner's thread is assigning.
TEST(EffectWorker, StartAndStopFromItsOwnCallbackAreRefused) {
    Board board(16, 4);
    EffectWorker worker;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<uint64_t> restarts;  // what Start from the done callback returned
    EffectWorker::Callbacks cb;
    cb.frameReady = [&](uint64_t) { worker.Stop(); };
    cb.done = [&](uint64_t, const EffectPassStats&) {
        const uint64_t again = worker.Start(EffectWorker::Mode::Simulation, board.ctx, {}, {});
        worker.Stop();
        std::lock_guard<std::mutex> lock(mutex);
        restarts.push_back(again);
        cv.notify_one();
    };
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(InitEffectWorkArea(board.ctx.canvas, board.ctx.region, board.ctx.work));
        SetEffect(board.ctx.settings, EFFECT_PLAIN_WAIT, 1, 2);
        ASSERT_EQ(worker.Start(EffectWorker::Mode::Simulation, board.ctx, {}, cb), uint64_t(i + 1));
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return restarts.size() == size_t(i + 1); }));
        EXPECT_EQ(restarts.back(), 0u);
    }
    worker.Stop();
    EXPECT_FALSE(worker.Active());
    EXPECT_EQ(worker.CurrentRun(), 50u);
}

TEST(EffectWorker, PreviewPassPlaysOnce) {
    Board board;
    EffectWorker worker;
    SetEffect(board.ctx.settings, 4, 1, 8);
    std::atomic<uint32_t> frames{0};
    std::promise<void> finished;
    EffectWorker::Callbacks cb;
    cb.done = [&](uint64_t, const EffectPassStats& s) {
        frames = s.frames;
        finished.set_value();
    };
    worker.Start(EffectWorker::Mode::Preview, board.ctx, {}, cb);
    finished.get_future().wait();
    worker.Stop();
    EXPECT_EQ(frames.load(), 8u);
}

namespace {

// One pass on its own board and worker; the frames it showed, in order.
struct Player {
    Board board;
    EffectWorker worker;
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> shown;
    uint64_t seq = 0;
    std::promise<EffectPassStats> finished;

    Player(EffectWorker::Mode mode, uint16_t number, uint16_t delay, uint16_t frames) : board(40, 12) {
        // A picture with some shape, as the new one and on the board (the
        // wait actions of the simulation play on what the board shows).
        for (int32_t i = 0; i < board.ctx.source.size; ++i) board.ctx.source.pixels[i] = uint8_t(i % 7 ? 0xFF : 0);
        for (int32_t i = 0; i < board.ctx.canvas.size; ++i) board.ctx.canvas.pixels[i] = uint8_t(i % 5 ? 0xFF : 0);
        EXPECT_TRUE(InitEffectWorkArea(board.ctx.canvas, board.ctx.region, board.ctx.work));
        SetEffect(board.ctx.settings, number, delay, frames);
        EffectWorker::Callbacks cb;
        // Every frame, taken from the mailbox as soon as it is posted (on
        // the worker, so none is replaced before it is seen).
        cb.frameReady = [this](uint64_t) {
            std::vector<uint8_t> frame;
            std::lock_guard<std::mutex> lock(mutex);
            if (worker.Frames().Take(frame, seq)) shown.push_back(std::move(frame));
        };
        cb.done = [this](uint64_t, const EffectPassStats& s) { finished.set_value(s); };
        worker.Start(mode, board.ctx, {}, std::move(cb));
    }
    EffectPassStats Wait() {
        auto f = finished.get_future();
        EXPECT_EQ(f.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        const EffectPassStats s = f.get();
        worker.Stop();
        return s;
    }
};

}  // namespace

// An effect preview plays while the simulation plays: two workers, each on
// its own context and random numbers, give the frames each gives alone.
TEST(EffectWorker, PreviewAndSimulationPlayAtOnce) {
    struct Pass { EffectWorker::Mode mode; uint16_t number, delay, frames; };
    const Pass preview{EffectWorker::Mode::Preview, 701, 1, 20};
    // Fire lasts F x 100 / D frames: 20 of 10 ms.
    const Pass simulation{EffectWorker::Mode::Simulation, 1006, 10, 2};
    auto alone = [](const Pass& p) {
        Player player(p.mode, p.number, p.delay, p.frames);
        player.Wait();
        return player.shown;
    };
    const auto previewAlone = alone(preview), simulationAlone = alone(simulation);
    EXPECT_EQ(previewAlone.size(), 20u);
    EXPECT_EQ(simulationAlone.size(), 20u);
    EXPECT_NE(simulationAlone[3], simulationAlone[4]);
    for (int round = 0; round < 3; ++round) {
        Player sim(simulation.mode, simulation.number, simulation.delay, simulation.frames);
        Player pre(preview.mode, preview.number, preview.delay, preview.frames);
        pre.Wait();
        sim.Wait();
        EXPECT_EQ(pre.shown, previewAlone) << round;
        EXPECT_EQ(sim.shown, simulationAlone) << round;
    }
}
