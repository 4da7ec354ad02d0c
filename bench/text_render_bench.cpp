// Text and item rendering: a two-line Korean rich text against drawing the
// same glyphs straight with FreeType in the same run, the character width
// search (80 % against 100 %), a clock frame at 11 and 176 points in
// FullColor and FullColor24Bit (a frame has 100 ms), and a 1024 x 256 movie
// frame.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "orvix/render/effect_context.h"
#include "orvix/render/item_rendering.h"
#include "orvix/render/rtf_renderer.h"
#include "platform/font.h"
#include "platform/text_encoding.h"

namespace {

using namespace orvix;

const std::string& KoreanRtf() {
    static const std::string rtf = [] {
        std::string s = "{\\rtf1\\ansi\\ansicpg949{\\fonttbl{\\f0\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}"
                        "{\\colortbl;\\red255\\green255\\blue0;}\\f0\\fs32\\cf1 ";
        s += Utf8ToCp949("안전제일 무재해 달성") + "\\par " + Utf8ToCp949("오늘도 안전하게 2025년");
        return s + "}";
    }();
    return rtf;
}

void BM_RtfRenderKorean(benchmark::State& state) {
    for (auto _ : state) {
        CRtfRenderer r;
        r.Load(KoreanRtf());
        r.SetCharWidthPercent(int(state.range(0)));
        benchmark::DoNotOptimize(r.Render());
        benchmark::DoNotOptimize(r.m_pBits.data());
    }
    state.SetLabel(state.range(0) == 100 ? "natural width" : "width percent");
}
BENCHMARK(BM_RtfRenderKorean)->Arg(100)->Arg(80)->Unit(benchmark::kMicrosecond);

// The same glyphs loaded and rendered straight with FreeType, no layout, no
// cache.
void BM_FreeTypeSameGlyphs(benchmark::State& state) {
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    const std::string file = FontFileOfFamily("NanumGothic", false, false);
    if (file.empty() || FT_New_Face(lib, file.c_str(), 0, &face) != 0) {
        state.SkipWithError("NanumGothic not found");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 21);
    std::u32string text = U"안전제일 무재해 달성오늘도 안전하게 2025년";
    for (auto _ : state) {
        for (char32_t c : text) {
            FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeSameGlyphs)->Unit(benchmark::kMicrosecond);

void BM_RenderClock(benchmark::State& state) {
    const int sizeIndex = int(state.range(0));
    const uint16_t format = uint16_t(state.range(1));
    g_displayImageFormat.store(format);
    EffectContext c;
    InitEffectCanvas(c, 192, 64, format);
    InitRegionFrame(c.regionFrame, 192, 64, format);
    c.clockStyle = uint16_t(3 << 8 | sizeIndex);
    c.clockSeconds = 10;
    SetEffect(c.settings, EFFECT_CLOCK, 100, 100);
    BoardImage rendered;
    for (auto _ : state) {
        ++c.work.frameIndex;
        benchmark::DoNotOptimize(RenderClock(c, format, nullptr, rendered));
    }
    FreeEffectContext(c);
    state.SetLabel(std::to_string(11 * (sizeIndex + 1)) + " pt, format " + std::to_string(format));
}
BENCHMARK(BM_RenderClock)->Args({0, 8})->Args({15, 8})->Args({0, 32})->Args({15, 32})->Unit(benchmark::kMicrosecond);

void PutLe(std::vector<uint8_t>& v, size_t at, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

void BM_MovieFrame(benchmark::State& state) {
    const uint32_t w = 1024, h = 256, frames = 4;
    const auto path = std::filesystem::temp_directory_path() / ("orvix_bench_movie_" + std::to_string(::getpid()));
    std::vector<uint8_t> file(32 + 4 * frames);
    PutLe(file, 8, w, 4);
    PutLe(file, 12, h, 4);
    PutLe(file, 16, 32, 4);
    PutLe(file, 20, frames, 4);
    PutLe(file, 24, 40, 4);
    for (uint32_t k = 0; k < frames; ++k) {
        PutLe(file, 32 + 4 * k, uint32_t(file.size()), 4);
        std::vector<uint8_t> head(16 + size_t(w) * h * 2, uint8_t(k * 37));
        PutLe(head, 6, w, 2);
        PutLe(head, 8, h, 2);
        PutLe(head, 12, w * h * 2, 4);
        file.insert(file.end(), head.begin(), head.end());
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    ScenarioItem movie;
    movie.type = ITEM_MOVIE;
    movie.tail.moviePath = path.string();
    ItemRenderEnvironment env;
    BoardImage out;
    int frame = 0;
    for (auto _ : state) {
        ScenarioItem copy = movie;
        benchmark::DoNotOptimize(RenderItem(copy, uint16_t(state.range(0)), frame++ % int(frames), env, out).made);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}
BENCHMARK(BM_MovieFrame)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
