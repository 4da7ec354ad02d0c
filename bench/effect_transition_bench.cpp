// Frames per second of the transitions, fades, wait actions, fire and
// background actions and the pan and zoom: RunEffectStep and the copy to
// the board, as the simulation makes each frame, without the frame delay.
// Region sizes 256 x 64 and 1024 x 256 in formats 8, 16 and 32; effect 0
// runs in the same program as the yardstick (report each member's rate as
// a ratio to it). Also the cost of the pan and zoom planner.
#include <benchmark/benchmark.h>

#include <cstring>

#include "orvix/render/effect_dispatch.h"
#include "orvix/render/effect_harness.h"
#include "orvix/render/effect_steps.h"

using namespace orvix;

namespace {

void BM_TransitionEffect(benchmark::State& state) {
    const uint16_t number = uint16_t(state.range(0));
    const int W = int(state.range(1)), H = int(state.range(2));
    const uint16_t format = uint16_t(state.range(3));
    g_displayImageFormat = format;
    EffectContext ctx;
    InitEffectCanvas(ctx, W, H, format);
    FillEffectTestPattern(ctx.canvas.pixels.get(), W, H, format, 2);
    SetEffectRegion(ctx.region, 0, 0, W, H);
    InitRegionFrame(ctx.regionFrame, W, H, format);
    InitSourceImage(ctx.source, W * 2, H * 2, 1, format);
    FillEffectTestPattern(ctx.source.pixels.get(), W * 2, H * 2, format, 1);
    // The catalogue's frame count and delay.
    const EffectCatalogueEntry* entry = FindEffectEntry(number);
    SetEffect(ctx.settings, number, uint16_t(entry ? entry->delay : 30), uint16_t(entry ? entry->frames : 30));
    if (!InitEffectWorkArea(ctx.canvas, ctx.region, ctx.work)) {
        state.SkipWithError("work area");
        return;
    }
    ctx.panZoom = PanZoomPath{};
    ctx.panZoom.startWidth = uint16_t(W * 2), ctx.panZoom.startHeight = uint16_t(H * 2);
    ctx.panZoom.endX = uint16_t(W / 2), ctx.panZoom.endY = uint16_t(H / 2);
    ctx.panZoom.endWidth = uint16_t(W / 2), ctx.panZoom.endHeight = uint16_t(H / 2);
    ctx.panZoom.duration = 3000;
    CentreSourceInTarget(ctx);
    auto startPass = [&] {
        ctx.random.Seed(EffectRandom::kDefaultSeed);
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
    state.counters["delay_ms"] = double(entry ? entry->delay : 20);
    FreeEffectContext(ctx);
}

void TransitionArgs(benchmark::internal::Benchmark* b) {
    std::vector<int> numbers = {0};
    for (int n = 601; n <= 616; ++n) numbers.push_back(n);
    for (int n : {621, 622, 701, 702, 703}) numbers.push_back(n);
    for (int n = 1001; n <= 1016; ++n) numbers.push_back(n);
    numbers.push_back(EFFECT_PAN_ZOOM);
    for (int n : numbers)
        for (auto [w, h] : {std::pair{256, 64}, std::pair{1024, 256}})
            for (int format : {8, 16, 32}) b->Args({n, w, h, format});
    b->ArgNames({"effect", "w", "h", "fmt"});
}

void BM_PanZoomPlanner(benchmark::State& state) {
    PanZoomPath p;
    p.startWidth = 1000, p.startHeight = 300;
    p.endX = uint16_t(state.range(0)), p.endY = 40, p.endWidth = 500, p.endHeight = 150;
    p.duration = uint16_t(state.range(1));
    PanZoomState st;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlanPanZoom(p, st));
        benchmark::DoNotOptimize(st);
    }
}

}  // namespace

BENCHMARK(BM_TransitionEffect)->Apply(TransitionArgs)->MinTime(0.05);
BENCHMARK(BM_PanZoomPlanner)->Args({6, 1000})->Args({300, 5000})->Args({300, 200})->Args({60000, 65535});
