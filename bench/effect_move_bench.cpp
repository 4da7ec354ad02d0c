// Frames per second of the move and scroll effects: RunEffectStep and the
// copy to the board, as the simulation makes each frame, without the frame
// delay. Region sizes 256 x 64 and 1024 x 256 in formats 8, 16 and 32.
#include <benchmark/benchmark.h>

#include <cstring>

#include <vector>

#include "orvix/render/effect_dispatch.h"
#include "orvix/render/effect_driver.h"
#include "orvix/render/effect_harness.h"

using namespace orvix;

namespace {

void BM_MoveEffect(benchmark::State& state) {
    const uint16_t number = uint16_t(state.range(0));
    const int W = int(state.range(1)), H = int(state.range(2));
    const uint16_t format = uint16_t(state.range(3));
    g_displayImageFormat = format;
    EffectContext ctx;
    InitEffectCanvas(ctx, W, H, format);
    FillEffectTestPattern(ctx.canvas.pixels.get(), W, H, format, 2);
    SetEffectRegion(ctx.region, 0, 0, W, H);
    InitRegionFrame(ctx.regionFrame, W, H, format);
    // Wider and higher than the region, so the scrolls of wide and tall
    // sources have work to do.
    InitSourceImage(ctx.source, W * 2, H * 2, 1, format);
    FillEffectTestPattern(ctx.source.pixels.get(), W * 2, H * 2, format, 1);
    SetEffect(ctx.settings, number, 30, number == EFFECT_PAN_WIDE_SOURCE ? 200 : 60);
    if (!InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work)) {
        state.SkipWithError("work area");
        return;
    }
    CentreSourceInTarget(ctx);
    auto startPass = [&] {
        ctx.work.frameCount = ctx.settings.frames;
        ctx.work.frameIndex = 0;
        ctx.work.running = 1;
        ctx.canvas.delay = ctx.settings.delay;
        std::memcpy(ctx.regionFrame.pixels.get(), ctx.work.previous.get(), ctx.regionFrame.size);
    };
    startPass();
    for (auto _ : state) {
        RunEffectStep(ctx);
        BlitRegionToCanvas(ctx);
        benchmark::DoNotOptimize(ctx.canvas.pixels.get());
        if (!ctx.work.running || ++ctx.work.frameIndex >= ctx.work.frameCount) startPass();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    FreeEffectContext(ctx);
}

void MoveArgs(benchmark::internal::Benchmark* b) {
    const int numbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 6001};
    for (int n : numbers)
        for (auto [w, h] : {std::pair{256, 64}, std::pair{1024, 256}})
            for (int format : {8, 16, 32}) b->Args({n, w, h, format});
    b->ArgNames({"effect", "w", "h", "fmt"});
}

}  // namespace

BENCHMARK(BM_MoveEffect)->Apply(MoveArgs)->MinTime(0.05);

namespace {

// One pass played in real time with the monotonic clock and 1 ms sleeps,
// as the simulation thread plays it (without the painting): the CPU time
// against the wall time is the engine's share of a core while playing.
void BM_RealTimePass(benchmark::State& state) {
    const uint16_t number = uint16_t(state.range(0));
    const int W = int(state.range(1)), H = int(state.range(2));
    const uint16_t format = 32;
    g_displayImageFormat = format;
    EffectContext ctx;
    InitEffectCanvas(ctx, W, H, format);
    SetEffectRegion(ctx.region, 0, 0, W, H);
    InitRegionFrame(ctx.regionFrame, W, H, format);
    InitSourceImage(ctx.source, W * 2, H, 1, format);
    FillEffectTestPattern(ctx.source.pixels.get(), W * 2, H, format, 1);
    std::vector<uint8_t> copy;
    EffectDriverHooks hooks;
    hooks.frameReady = [&](const EffectCanvas& c) { copy.assign(c.pixels.get(), c.pixels.get() + c.size); };
    uint32_t frames = 0;
    for (auto _ : state) {
        // 30 frames of 30 ms (a pan across a source twice the region's
        // width), or a one-second wait item.
        if (number == EFFECT_PLAIN_WAIT)
            SetEffect(ctx.settings, number, 0, 1);
        else
            SetEffect(ctx.settings, number, 30, 30);
        InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work);
        EffectRunFlags flags;
        frames += RunSimulationDriver(ctx, flags, hooks).frames;
    }
    state.counters["frames"] = frames;
    FreeEffectContext(ctx);
}

}  // namespace

BENCHMARK(BM_RealTimePass)
    ->Args({EFFECT_PAN_WIDE_SOURCE, 256, 64})
    ->Args({EFFECT_PAN_WIDE_SOURCE, 1024, 256})
    ->Args({EFFECT_PLAIN_WAIT, 256, 64})
    ->ArgNames({"effect", "w", "h"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
