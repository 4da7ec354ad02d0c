// Packing and unpacking speed on a 100 MB mixed corpus (text, board
// pictures, random bytes):
//   zalp's writer against zlib's raw deflate at level 6 in memory, and
//   InflateContainer against zlib's raw inflate (with and without the CRC
//   that a container check needs).
// Zalp's memory use against input size is measured by zalp_memory.py.
#include "orvix/render/container.h"
#include "zalp/zalp_container.h"
#include "zalp/zalp_crc32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr size_t kCorpusSize = 100u << 20;

// A third each of text, board pictures and random bytes, in 1 MB blocks so
// the kinds alternate as they do in a scenario pack.
const std::vector<uint8_t>& Corpus() {
    static const std::vector<uint8_t> corpus = [] {
        std::vector<uint8_t> v;
        v.reserve(kCorpusSize);
        std::mt19937 rng(2026);
        static const char* words[] = {"board ", "scenario ", "\xC0\xFC\xB1\xA4\xC6\xC7 ", "clock ",
                                      "effect ", "item\r\n", "LED ", "module ", "weather 23.5 ", "D-DAY 12 "};
        int kind = 0;
        while (v.size() < kCorpusSize) {
            size_t end = std::min(kCorpusSize, v.size() + (1u << 20));
            switch (kind++ % 3) {
            case 0:
                while (v.size() < end) {
                    const char* w = words[rng() % 10];
                    while (*w && v.size() < end) v.push_back(static_cast<uint8_t>(*w++));
                }
                break;
            case 1: {  // 24-bit picture rows: gradients, flat panels and glyph-like strokes
                int row = 0;
                while (v.size() < end) {
                    for (int x = 0; x < 512 && v.size() + 3 <= end; ++x) {
                        bool stroke = ((x / 6 + row / 9) % 7 == 0) && (rng() % 4 != 0);
                        uint8_t r = stroke ? 255 : static_cast<uint8_t>(x / 4);
                        uint8_t g = stroke ? 255 : static_cast<uint8_t>(row % 256 < 128 ? 0 : 96);
                        uint8_t b = stroke ? 0 : static_cast<uint8_t>((x + row) / 8);
                        v.push_back(b);
                        v.push_back(g);
                        v.push_back(r);
                    }
                    ++row;
                    while (v.size() < end && v.size() % 4) v.push_back(0);
                }
                break;
            }
            default:
                while (v.size() < end) v.push_back(static_cast<uint8_t>(rng()));
            }
        }
        return v;
    }();
    return corpus;
}

// The corpus as a file, removed at exit. The name lives in a fixed buffer:
// an exit handler runs after the statics made before it was registered are
// destroyed, so it must not read a std::string.
char g_corpusPath[64];

void RemoveCorpusFile() {
    if (g_corpusPath[0]) std::remove(g_corpusPath);
}

std::string CorpusFile() {
    static const std::string path = [] {
        std::snprintf(g_corpusPath, sizeof g_corpusPath, "/tmp/orvix-zalp-bench-%ld.bin", static_cast<long>(::getpid()));
        FILE* f = std::fopen(g_corpusPath, "wb");
        if (f) {
            std::fwrite(Corpus().data(), 1, Corpus().size(), f);
            std::fclose(f);
        }
        std::atexit(RemoveCorpusFile);
        return std::string(g_corpusPath);
    }();
    return path;
}

std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& in) {
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&zs, in.size()));
    zs.next_in = const_cast<uint8_t*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A container of the corpus, made by zalp's writer.
const std::vector<uint8_t>& CorpusContainer() {
    static const std::vector<uint8_t> c = [] {
        int src = ::open(CorpusFile().c_str(), O_RDONLY);
        std::string out = CorpusFile() + ".kzp";
        int dst = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        zalp::ZalpWriter w;
        w.SetSaveName(1);
        w.SetSourceName("corpus.bin");
        w.WriteContainer(src, dst, static_cast<uint32_t>(Corpus().size()), 0);
        off_t len = ::lseek(dst, 0, SEEK_END);
        std::vector<uint8_t> bytes(static_cast<size_t>(len));
        ::pread(dst, bytes.data(), bytes.size(), 0);
        ::close(src);
        ::close(dst);
        ::unlink(out.c_str());
        return bytes;
    }();
    return c;
}

void BM_ZlibRawDeflateInMemory(benchmark::State& state) {
    const auto& in = Corpus();
    size_t outSize = 0;
    for (auto _ : state) {
        auto out = RawDeflate(in);
        outSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["ratio"] = static_cast<double>(outSize) / static_cast<double>(in.size());
}

// The writer as zalp runs it: source file in, target file out, 16 KB writes.
void BM_ZalpWriteContainer(benchmark::State& state) {
    const std::string src = CorpusFile();
    const std::string dstPath = state.range(0) ? std::string("/dev/null") : src + ".out";
    for (auto _ : state) {
        int s = ::open(src.c_str(), O_RDONLY);
        int d = ::open(dstPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        zalp::ZalpWriter w;
        w.SetSaveName(1);
        w.SetSourceName("corpus.bin");
        if (w.WriteContainer(s, d, static_cast<uint32_t>(Corpus().size()), 0) != zalp::ZALP_OK)
            state.SkipWithError("write failed");
        ::close(s);
        ::close(d);
    }
    if (!state.range(0)) ::unlink(dstPath.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Corpus().size()));
}

void BM_ZlibRawInflate(benchmark::State& state) {
    static const std::vector<uint8_t> packed = RawDeflate(Corpus());
    std::vector<uint8_t> out(Corpus().size());
    bool withCrc = state.range(0) != 0;
    bool fresh = state.range(1) != 0;
    for (auto _ : state) {
        if (fresh) {  // a new output block per call, as a caller of a whole-file inflate needs
            out = std::vector<uint8_t>();
            out.resize(Corpus().size());
        }
        z_stream zs{};
        inflateInit2(&zs, -15);
        zs.next_in = const_cast<uint8_t*>(packed.data());
        zs.avail_in = static_cast<uInt>(packed.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        if (inflate(&zs, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&zs);
        if (withCrc) benchmark::DoNotOptimize(crc32(0, out.data(), static_cast<uInt>(out.size())));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_InflateContainer(benchmark::State& state) {
    const auto& c = CorpusContainer();
    bool fresh = state.range(0) != 0;
    std::vector<uint8_t> out;
    // A reused buffer has its size from an earlier call, as the raw
    // inflate's buffer has before its loop: the first call of a repetition
    // would otherwise pay a fresh buffer's page faults inside the timing.
    if (!fresh && orvix::InflateContainer(c, out) != orvix::CONTAINER_OK) state.SkipWithError("inflate failed");
    for (auto _ : state) {
        if (fresh) out = std::vector<uint8_t>();
        if (orvix::InflateContainer(c, out) != orvix::CONTAINER_OK) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Corpus().size()));
}

// The fastest repetition: the machine's other work only ever adds time.
double Fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

} // namespace

// Each repetition is one or a few whole passes over the corpus; compare the
// "_min" rows (run with --benchmark_enable_random_interleaving=true so the
// machine's other load falls on all of them alike).
#define ZALP_BENCH_PASSES(n) Unit(benchmark::kMillisecond)->Iterations(n)->Repetitions(7)->ComputeStatistics("min", Fastest)
BENCHMARK(BM_ZlibRawDeflateInMemory)->ZALP_BENCH_PASSES(1);
BENCHMARK(BM_ZalpWriteContainer)->Arg(0)->Arg(1)->ArgName("devnull")->ZALP_BENCH_PASSES(1);
BENCHMARK(BM_ZlibRawInflate)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"zlibcrc", "fresh"})->ZALP_BENCH_PASSES(3);
BENCHMARK(BM_InflateContainer)->Arg(0)->Arg(1)->ArgName("fresh")->ZALP_BENCH_PASSES(3);

namespace {

void BM_Crc32(benchmark::State& state) {
    const auto& in = Corpus();
    bool folded = state.range(0) != 0;
    for (auto _ : state) {
        uint32_t crc = folded ? zalp::Crc32Update(0, in.data(), in.size())
                              : static_cast<uint32_t>(crc32(0, in.data(), static_cast<uInt>(in.size())));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

} // namespace

BENCHMARK(BM_Crc32)->Arg(0)->Arg(1)->ArgName("folded")->ZALP_BENCH_PASSES(5);

namespace {

// Keeps the fastest repetition of each benchmark besides printing the table.
class MinReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min") best[r.run_name.str()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double Find(const std::string& prefix) const {
        for (const auto& [name, t] : best)
            if (name.rfind(prefix, 0) == 0) return t;
        return 0;
    }
    std::map<std::string, double> best;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MinReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double raw = reporter.Find("BM_ZlibRawInflate/zlibcrc:1/fresh:0");
    const double reused = reporter.Find("BM_InflateContainer/fresh:0");
    const double rawFresh = reporter.Find("BM_ZlibRawInflate/zlibcrc:1/fresh:1");
    const double fresh = reporter.Find("BM_InflateContainer/fresh:1");
    if (raw > 0 && reused > 0)
        std::printf("InflateContainer into a reused buffer over raw inflate + CRC-32: %.2f (goal <= 1.1)\n", reused / raw);
    if (rawFresh > 0 && fresh > 0)
        std::printf("InflateContainer into a fresh buffer over raw inflate + CRC-32: %.2f\n", fresh / rawFresh);
    return 0;
}
