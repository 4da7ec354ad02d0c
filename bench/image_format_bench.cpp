// Packing 24-bit pictures into every board format, and converting board
// pictures into the effect engine's source image. Items are pixels, so
// items_per_second reads as pixels per second.
#include "orvix/render/board_image.h"
#include "orvix/render/image_format.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace orvix;

// Returns h rows of random bytes and hands the row length back through stride, which the callers
// pass on to the packer.
std::vector<uint8_t> RandomPicture(uint32_t w, uint32_t h, size_t& stride) {
    // Rounds three bytes a pixel up to a multiple of four: a width of 5 needs 15 bytes and gets
    // 16, while 256 needs 768 and stays there.
    stride = (size_t(w) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> v(stride * h);
    // The fixed seed gives the same picture on each run, so timings can be compared between runs.
    std::mt19937 rng(1);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

void BM_PackPicture(benchmark::State& state) {
    const uint16_t format = static_cast<uint16_t>(state.range(0));
    const uint32_t w = static_cast<uint32_t>(state.range(1)), h = static_cast<uint32_t>(state.range(2));
    size_t stride = 0;
    const auto pic = RandomPicture(w, h, stride);
    // Allocated once before the loop, so the timing covers packing and no allocation.
    std::vector<uint8_t> out(ImageFormatBytesPerRow(format, w) * h);
    for (auto _ : state) {
        PackPictureBgr(format, pic.data(), w, h, stride, true, out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Widened to 64 bits before multiplying: at 1920x1080 an iteration is 2,073,600 pixels, and a
    // 32-bit product would wrap after about 2,071 iterations.
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
    state.SetLabel(ImageFormatName(format, false));
}

void PackArgs(benchmark::internal::Benchmark* b) {
    for (uint16_t f : kImageFormatsInListOrder) {
        b->Args({f, 256, 64});
        b->Args({f, 1920, 1080});
    }
}
BENCHMARK(BM_PackPicture)->Apply(PackArgs)->Unit(benchmark::kMicrosecond);

// The arguments are source format, target format, width and height, in the order ConvertArgs lists
// them.
void BM_ConvertBoardImage(benchmark::State& state) {
    const uint16_t src = static_cast<uint16_t>(state.range(0)), dst = static_cast<uint16_t>(state.range(1));
    const uint32_t w = static_cast<uint32_t>(state.range(2)), h = static_cast<uint32_t>(state.range(3));
    size_t stride = 0;
    const auto pic = RandomPicture(w, h, stride);
    BoardImage img;
    // The board image is built once, outside the timing; the loop measures the conversion alone.
    MakeBoardImage(src, pic.data(), static_cast<uint16_t>(w), static_cast<uint16_t>(h), stride, true, img);
    // Kept across iterations, so each pass after the first converts into a buffer object that was
    // already used.
    PixelBuffer source;
    for (auto _ : state) {
        ConvertBoardImage(source, img.header, img.pixels, dst);
        benchmark::DoNotOptimize(source.pixels.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
    state.SetLabel(std::string(ImageFormatName(src, false)) + "->" + ImageFormatName(dst, false));
}

void ConvertArgs(benchmark::internal::Benchmark* b) {
    const int pairs[][2] = {
        {IMAGE_FORMAT_RGY, IMAGE_FORMAT_RGY},
        {IMAGE_FORMAT_RGB8, IMAGE_FORMAT_RGB8},
        {IMAGE_FORMAT_FULL_COLOR, IMAGE_FORMAT_FULL_COLOR},
        {IMAGE_FORMAT_HIGH_FULL_COLOR, IMAGE_FORMAT_HIGH_FULL_COLOR},
        {IMAGE_FORMAT_FULL_COLOR24, IMAGE_FORMAT_FULL_COLOR24},
        {IMAGE_FORMAT_HIGH_FULL_COLOR, IMAGE_FORMAT_FULL_COLOR24},
        {IMAGE_FORMAT_FULL_COLOR24, IMAGE_FORMAT_HIGH_FULL_COLOR},
        {IMAGE_FORMAT_RGY, IMAGE_FORMAT_FULL_COLOR24},
        {IMAGE_FORMAT_FULL_COLOR, IMAGE_FORMAT_GRAY6},
        {IMAGE_FORMAT_MONO, IMAGE_FORMAT_RGB8},
    };
    // Five pairs keep their format and five change it; at two sizes each, that makes twenty runs.
    for (const auto& p : pairs) {
        b->Args({p[0], p[1], 256, 64});
        b->Args({p[0], p[1], 1920, 1080});
    }
}
BENCHMARK(BM_ConvertBoardImage)->Apply(ConvertArgs)->Unit(benchmark::kMicrosecond);

} // namespace
