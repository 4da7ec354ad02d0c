// Frames per second of the wave, bounce, cylinder, mask, enlarge and
// reduce, rotation and burst effects: RunEffectStep and the copy to the
// board, as the simulation makes each frame, without the frame delay.
// Regions 256 x 64 and 1024 x 256 in formats 8, 16 and 32.
//
// Counters: fps; vs_0, the frame rate as a share of effect 0's measured in
// the same run at the same size and format; ms, the time of one frame; and
// delay, the catalogue's default frame delay of the number, which the frame
// time must stay below for the simulation to keep up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "orvix/render/effect_catalogue.h"
#include "orvix/render/effect_dispatch.h"
#include "orvix/render/effect_harness.h"

using namespace orvix;

namespace {

// A context playing `number` over a W x H region, passes started again
// as they end.
class BenchPass {
public:
    BenchPass(uint16_t number, int W, int H, uint16_t format) {
        g_displayImageFormat = format;
        InitEffectCanvas(m_ctx, W, H, format);
        FillEffectTestPattern(m_ctx.canvas.pixels.get(), W, H, format, 2);
        SetEffectRegion(m_ctx.region, 0, 0, W, H);
        InitRegionFrame(m_ctx.regionFrame, W, H, format);
        InitSourceImage(m_ctx.source, W - W / 8, H - H / 8, 1, format);
        FillEffectTestPattern(m_ctx.source.pixels.get(), m_ctx.source.width, m_ctx.source.height, format, 1);
        const EffectCatalogueEntry* entry = FindEffectEntry(number);
        const int frames = entry && entry->frames > 0 ? entry->frames : 30;
        m_delay = entry && entry->delay > 0 ? entry->delay : 30;
        SetEffect(m_ctx.settings, number, uint16_t(m_delay), uint16_t(frames));
        m_ok = InitEffectWorkArea(m_ctx.canvas, m_ctx.region, m_ctx.work);
        CentreSourceInTarget(m_ctx);
        Start();
    }
    ~BenchPass() { FreeEffectContext(m_ctx); }

    bool Ok() const { return m_ok; }
    int Delay() const { return m_delay; }

    void Frame() {
        RunEffectStep(m_ctx);
        BlitRegionToCanvas(m_ctx);
        benchmark::DoNotOptimize(m_ctx.canvas.pixels.get());
        if (!m_ctx.work.running || ++m_ctx.work.frameIndex >= m_ctx.work.frameCount) Start();
    }

private:
    void Start() {
        m_ctx.random.Seed(EffectRandom::kDefaultSeed);
        m_ctx.work.frameCount = m_ctx.settings.frames;
        m_ctx.work.frameIndex = 0;
        m_ctx.work.running = 1;
        m_ctx.canvas.delay = m_ctx.settings.delay;
        std::memcpy(m_ctx.regionFrame.pixels.get(), m_ctx.work.previous.get(), m_ctx.regionFrame.size);
    }

    EffectContext m_ctx;
    int m_delay = 30;
    bool m_ok = false;
};

// Frames per second of effect 0 at a size and format, measured once.
double NoActionRate(int W, int H, uint16_t format) {
    static std::map<std::tuple<int, int, int>, double> rates;
    const auto key = std::make_tuple(W, H, int(format));
    auto it = rates.find(key);
    if (it != rates.end()) return it->second;
    BenchPass pass(0, W, H, format);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int64_t frames = 0;
    while (Clock::now() - start < std::chrono::milliseconds(200)) {
        for (int i = 0; i < 16; ++i) pass.Frame();
        frames += 16;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return rates[key] = double(frames) / seconds;
}

void BM_PictureEffect(benchmark::State& state) {
    const uint16_t number = uint16_t(state.range(0));
    const int W = int(state.range(1)), H = int(state.range(2));
    const uint16_t format = uint16_t(state.range(3));
    const double base = NoActionRate(W, H, format);
    BenchPass pass(number, W, H, format);
    if (!pass.Ok()) {
        state.SkipWithError("work area");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) pass.Frame();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = seconds > 0 ? double(state.iterations()) / seconds : 0;
    state.counters["fps"] = fps;
    state.counters["vs_0"] = base > 0 ? fps / base : 0;
    state.counters["ms"] = fps > 0 ? 1000.0 / fps : 0;
    state.counters["delay"] = pass.Delay();
}

void PictureArgs(benchmark::internal::Benchmark* b) {
    for (uint16_t n : PictureGoldenEffects())
        for (auto [w, h] : {std::pair{256, 64}, std::pair{1024, 256}})
            for (int format : {8, 16, 32}) b->Args({n, w, h, format});
    b->ArgNames({"effect", "w", "h", "fmt"});
}

}  // namespace

BENCHMARK(BM_PictureEffect)->Apply(PictureArgs)->MinTime(0.05);
