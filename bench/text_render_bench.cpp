// Text and item rendering: a two-line Korean rich text against drawing the
// same glyphs straight with FreeType in the same run, the character width
// search (80 % against 100 %), a clock frame at 11 and 176 points in
// FullColor and FullColor24Bit (a frame has 100 ms), and a 1024 x 256 movie
// frame.
//
// BM_DistinctTexts: 500 distinct two-line text items (Korean, Latin and
// digits in five faces and four sizes, as a scenario holds them) drawn one
// after the other, smoothed (0) or with hard edges (2), in the Windows
// faces files carry (굴림, 바탕, 돋움, Arial, Times New Roman) or in the
// text entry's own faces. "cold" draws them in a fresh child process, as
// the first compile of a session does, and reports the child's CPU time
// for the drawing alone (fontconfig and the faces are opened before the
// clock starts); "warm" draws them again in a process that has drawn them
// before. The time is for all 500 items.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sys/wait.h>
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

// Syllables and words of everyday board texts; item n takes a different
// choice of them, so no two items are alike while their glyphs repeat.
std::vector<std::string> DistinctTexts(bool listFaces) {
    static const char* const kWindowsFaces[] = {"\\'b1\\'bc\\'b8\\'b2", "\\'b9\\'d9\\'c5\\'c1", "\\'b5\\'b8\\'bf\\'f2", "Arial",
                                                "Times New Roman"};
    static const char* const kListFaces[] = {"NanumGothic", "NanumMyeongjo", "NanumBarunGothic", "DejaVu Sans",
                                             "Liberation Sans"};
    const char* const* kFaces = listFaces ? kListFaces : kWindowsFaces;
    static const char* const kWords[] = {"안전제일", "무재해", "달성", "오늘도", "안전하게", "출입금지", "환영합니다",
                                         "공지사항", "주차장", "만차", "입구", "출구", "영업중", "할인", "행사",
                                         "Welcome", "Exit", "Open", "Sale", "Parking", "Notice", "LED"};
    std::vector<std::string> texts;
    for (int n = 0; n < 500; ++n) {
        std::string body;
        for (int k = 0; k < 3; ++k) body += std::string(kWords[(n * 7 + k * 5 + n / 22) % 22]) + " ";
        body += std::to_string(2000 + n) + "\n" + kWords[(n * 3 + 1) % 22] + " " + std::to_string(n % 60) + ":" +
                std::to_string(10 + n % 50);
        std::string rtf = std::string("{\\rtf1\\ansi\\ansicpg949{\\fonttbl{\\f0\\fcharset129 ") + kFaces[n % 5] +
                          ";}}{\\colortbl;\\red255\\green255\\blue0;}\\f0\\fs" + std::to_string(2 * (10 + 2 * (n / 5 % 4))) +
                          "\\cf1 ";
        for (char c : Utf8ToCp949(body)) rtf += c == '\n' ? std::string("\\par ") : std::string(1, c);
        texts.push_back(rtf + "}");
    }
    return texts;
}

void RenderDistinctTexts(const std::vector<std::string>& texts, int smoothing) {
    for (const std::string& rtf : texts) {
        CRtfRenderer r;
        r.Load(rtf);
        r.SetSmoothingMode(smoothing);
        benchmark::DoNotOptimize(r.Render());
        benchmark::DoNotOptimize(r.m_pBits.data());
    }
}

double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_DistinctTexts(benchmark::State& state) {
    const int smoothing = int(state.range(0));
    const bool cold = state.range(1) != 0;
    const bool listFaces = state.range(2) != 0;
    const std::vector<std::string> texts = DistinctTexts(listFaces);
    if (!cold) RenderDistinctTexts(texts, smoothing);
    for (auto _ : state) {
        if (!cold) {
            const double start = CpuNow();
            RenderDistinctTexts(texts, smoothing);
            state.SetIterationTime(CpuNow() - start);
            continue;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            // fontconfig and every face are opened before the clock starts.
            std::string ignored;
            FontFilesAvailable(&ignored);
            for (const char* face : {"NanumGothic", "NanumMyeongjo", "NanumBarunGothic", "DejaVu Sans",
                                     "Liberation Sans", "Liberation Serif"}) {
                LogFont f;
                f.lfFaceName = face;
                TextExtent e;
                MeasureText(f, "", e);
            }
            const double start = CpuNow();
            RenderDistinctTexts(texts, smoothing);
            const double spent = CpuNow() - start;
            const ssize_t wrote = ::write(fds[1], &spent, sizeof spent);
            ::_exit(wrote == sizeof spent ? 0 : 1);
        }
        ::close(fds[1]);
        double spent = 0;
        const bool got = child > 0 && ::read(fds[0], &spent, sizeof spent) == sizeof spent;
        ::close(fds[0]);
        int status = 0;
        if (child > 0) ::waitpid(child, &status, 0);
        if (!got) {
            state.SkipWithError("the drawing child failed");
            return;
        }
        state.SetIterationTime(spent);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
    state.SetLabel(std::string(cold ? "cold" : "warm") + (smoothing == 2 ? ", hard edges" : ", smoothed") +
                   (listFaces ? ", list faces" : ", Windows faces"));
}
BENCHMARK(BM_DistinctTexts)
    ->Args({0, 1, 0})
    ->Args({2, 1, 0})
    ->Args({0, 0, 0})
    ->Args({2, 0, 0})
    ->Args({0, 1, 1})
    ->Args({0, 0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
