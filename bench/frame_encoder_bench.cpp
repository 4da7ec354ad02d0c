// Encoding 43 (DPCM codes packed with LZW) against zlib's deflate at level 6
// of the same frame bytes, in the same run: a movie-like sequence of
// 1024 x 256 frames in the board's 16-bit format. Throughput is in MB of
// frame bytes a second (bytes_per_second); the goal is not slower than
// deflate. Encoding 42 alone shows what the LZW stage costs.
#include "orvix/compiler/frame_encoders.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>
#include <zlib.h>

namespace {

constexpr int kW = 1024, kH = 256, kFrames = 8;

// Frames of a scene drifting right with flat panels, gradients and text-like
// strokes, as a movie or animation on a board shows them.
const std::vector<std::vector<uint8_t>>& Frames() {
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> out;
        uint32_t s = 2026;
        for (int f = 0; f < kFrames; ++f) {
            std::vector<uint8_t> px(size_t(kW) * kH * 2);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const int sx = x + f * 3;
                    const bool stroke = ((sx / 6 + y / 9) % 7 == 0);
                    s = s * 1103515245u + 12345u;
                    const uint16_t r = uint16_t(stroke ? 31 : (sx / 32) & 31);
                    const uint16_t g = uint16_t(stroke ? 63 : (y / 4 + ((s >> 28) & 1)) & 63);
                    const uint16_t b = uint16_t((sx / 64 + y / 64) % 2 ? 20 : 4);
                    const uint16_t v = uint16_t(r << 11 | g << 5 | b);
                    px[(size_t(y) * kW + x) * 2] = uint8_t(v);
                    px[(size_t(y) * kW + x) * 2 + 1] = uint8_t(v >> 8);
                }
            out.push_back(std::move(px));
        }
        return out;
    }();
    return frames;
}

void BM_Encoding43(benchmark::State& state) {
    const auto& frames = Frames();
    orvix::LzwPacker lzw;
    std::vector<uint8_t> out;
    size_t bytes = 0, packed = 0;
    for (auto _ : state) {
        orvix::DpcmReconstruction recon = orvix::NewDpcmReconstruction(kW, kH);
        for (const auto& f : frames) {
            packed += orvix::EncodeDpcmLzw(f.data(), f.size(), out, recon, kW, kH, 16, lzw);
            bytes += f.size();
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["ratio"] = double(packed) / double(bytes);
}

void BM_Encoding42(benchmark::State& state) {
    const auto& frames = Frames();
    std::vector<uint8_t> out;
    size_t bytes = 0;
    for (auto _ : state) {
        orvix::DpcmReconstruction recon = orvix::NewDpcmReconstruction(kW, kH);
        for (const auto& f : frames) {
            benchmark::DoNotOptimize(orvix::EncodeDpcmPacked(f.data(), f.size(), out, recon, kW, kH, 16));
            bytes += f.size();
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_DeflateLevel6(benchmark::State& state) {
    const auto& frames = Frames();
    std::vector<uint8_t> out(compressBound(uLong(frames[0].size())));
    size_t bytes = 0, packed = 0;
    for (auto _ : state) {
        for (const auto& f : frames) {
            uLongf n = uLongf(out.size());
            compress2(out.data(), &n, f.data(), uLong(f.size()), 6);
            packed += n;
            bytes += f.size();
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["ratio"] = double(packed) / double(bytes);
}

} // namespace

BENCHMARK(BM_Encoding43)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encoding42)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateLevel6)->Unit(benchmark::kMillisecond);
