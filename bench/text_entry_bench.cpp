// The text entry: one preview update per keystroke (write the editor's RTF,
// render it, convert every pixel to the board's format and XOR it onto the
// gridded board canvas) for 256 x 64 and 1024 x 256 boards in RGY and
// FullColor24Bit; the goal is under 16 ms at 256 x 64. Then reading and
// writing a 1 MB document against the renderer's own Load of it in the same
// run (goal: within 3 times).
#include <benchmark/benchmark.h>

#include "orvix/model/rich_text.h"
#include "orvix/render/rich_text_reader.h"
#include "orvix/render/rtf_renderer.h"

namespace {

using namespace orvix;

RichTextDocument TypedText() {
    RichTextDocument doc;
    RichTextParagraph p;
    p.alignment = 2;
    p.runs.push_back({"안전제일 무재해 ", "NanumGothic", 32, 0x00FFFF, 0, false, true});
    p.runs.push_back({"2026년 목표달성", "NanumGothic", 32, 0x0000FF, 0, false, false});
    doc.paragraphs.push_back(p);
    return doc;
}

void BM_PreviewPerKeystroke(benchmark::State& state) {
    const RichTextDocument doc = TypedText();
    BoardPreviewInput in;
    in.boardWidth = int(state.range(0));
    in.boardHeight = int(state.range(1));
    in.moduleWidth = 32, in.moduleHeight = 16;
    in.imageFormat = int(state.range(2));
    for (auto _ : state) {
        CRtfRenderer r;
        r.Load(WriteRtf(doc));
        r.SetShadowColor(255);
        if (r.Render() != 0) state.SkipWithError("render failed");
        in.bits = r.m_pBits.data();
        in.rowBytes = r.m_nRowBytes, in.width = r.m_nWidth, in.height = r.m_nHeight;
        benchmark::DoNotOptimize(ComposeBoardPreview(in));
    }
}
BENCHMARK(BM_PreviewPerKeystroke)
    ->Args({256, 64, 2})
    ->Args({256, 64, 32})
    ->Args({1024, 256, 2})
    ->Args({1024, 256, 32})
    ->Unit(benchmark::kMillisecond);

const std::string& MegabyteRtf() {
    static const std::string rtf = [] {
        RichTextDocument doc;
        for (int i = 0; doc.paragraphs.size() < 6000; ++i) {
            RichTextParagraph p;
            p.alignment = i % 3;
            p.runs.push_back({"Line " + std::to_string(i) + " 안전제일 ", "NanumGothic", 20 + i % 20,
                              uint32_t(i * 2654435761u) & 0xFFFFFF, 0, (i & 1) != 0, (i & 2) != 0});
            p.runs.push_back({"무재해 달성 2026년 plain text run", "DejaVu Sans", 24, 0x00FF00, 0x000000, false,
                              false, (i & 4) != 0});
            p.runs.back().hasHighlight = (i & 8) != 0;
            doc.paragraphs.push_back(p);
        }
        std::string s = WriteRtf(doc);
        return s;
    }();
    return rtf;
}

void BM_RtfReadWrite1MB(benchmark::State& state) {
    const std::string& rtf = MegabyteRtf();
    for (auto _ : state) benchmark::DoNotOptimize(WriteRtf(ReadRichText(rtf, 0xFFFF)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rtf.size()));
    state.counters["rtf_bytes"] = double(rtf.size());
}
BENCHMARK(BM_RtfReadWrite1MB)->Unit(benchmark::kMillisecond);

void BM_RendererLoad1MB(benchmark::State& state) {
    const std::string& rtf = MegabyteRtf();
    for (auto _ : state) {
        CRtfRenderer r;
        benchmark::DoNotOptimize(r.Load(rtf));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rtf.size()));
}
BENCHMARK(BM_RendererLoad1MB)->Unit(benchmark::kMillisecond);

} // namespace
