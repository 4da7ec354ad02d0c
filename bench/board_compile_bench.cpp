// The board data compile and the chunking of its container.
//
// BM_CompileScenario: compile time before packing of a scenario of N items
// (pictures of 256x64 and 1024x256, texts, built-in pictures and one
// 100-frame GIF, each picture file used by several items) for formats 2, 16
// and 32, at 200, 400 and 800 items; the time must grow linearly with N.
// BM_CompileItemFiles: the same scenarios in item-file mode (format 16),
// a first compile onto an empty board (every item board file new) and an
// unchanged recompile (texts compiled again onto their own files, which
// stay); time must grow linearly, and the wall time stay within 1.5 times
// the CPU time.
// BM_SplitChunks against BM_RawDeflate: cutting and packing a 20 MB
// container into 32 KB chunks (the compressor's writer in this process)
// against zlib's raw deflate of the same bytes in one piece.
// BM_CompileItemFilesProgram and BM_SplitChunksProgram: the item-file
// compile of 800 items and the chunking of a 6.9 MB container with every
// pack done by the zalp program, as the editor's Transmit does, beside the
// same work packed in this process. The CPU time counts the children's;
// waiting for each child must not add to it: wall time within 1.5 times the
// CPU time.
// BM_CompileItemFilesDurable: the item-file compile of 800 items packed by
// the zalp program, durable (every output file and its name flushed) against
// the same compile with every flush skipped, in alternating pairs on a disk
// folder; "durable_over_unsynced" is the median of the pairs' wall-time
// ratios (goal <= 1.1), and "flushes" the flushes the compile itself makes
// (one per new file and one per folder that keeps a new name; once files
// are kept, one of their whole file system instead of one a file). With argument 0
// zalp leaves its flushes to the compile, as the editor runs it; with 1 it
// flushes each packed file and its folder itself too (the standalone
// command's way), which the compile's flush pass then repeats.
// BM_CompileMovie: one movie of 7, 40, 100 and 200 MB (320x240 frames of
// 16-bit pixels) compiled for a 16-bit board, each compile in a child; the
// counter peak_growth_MB is how far the child's peak memory rose: it must
// stay in the tens of MB whatever the movie's size.
#include "orvix/compiler/chunks.h"
#include "orvix/compiler/item_file_compile.h"
#include "orvix/compiler/scenario_compile.h"
#include "platform/file_io.h"
#include "platform/picture.h"
#include "platform/testing/child_peak.h"

#include "bench_folder.h"
#include "compile_bench_inputs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

bench::BenchFolder g_folder("orvix-compile-bench-");

const std::string& Folder() { return g_folder.path(); }

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds() { return CpuSeconds(RUSAGE_SELF); }
// This process and every child it has waited for (the zalp runs).
double CpuWithChildrenSeconds() { return CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN); }

// Wall and CPU time of the timed runs, reported as counters and one line.
struct WallAndCpu {
    double wall = 0, cpu = 0;
    // Runs `work` once and adds its wall time and the CPU time `cpuNow` counts.
    template <typename Work>
    void Time(double (*cpuNow)(), Work&& work) {
        const double cpu0 = cpuNow();
        const auto wall0 = std::chrono::steady_clock::now();
        work();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        cpu += cpuNow() - cpu0;
    }
    void Report(benchmark::State& state, const char* what) const {
        const double ratio = cpu > 0 ? wall / cpu : 0;
        state.counters["wall_s"] = wall / double(state.iterations());
        state.counters["cpu_s"] = cpu / double(state.iterations());
        state.counters["wall_over_cpu"] = ratio;
        std::printf("%s: wall %.3f s, CPU %.3f s per run, wall time over CPU time %.2f (goal <= 1.5)\n", what,
                    wall / double(state.iterations()), cpu / double(state.iterations()), ratio);
    }
};

std::string MakePicture(uint32_t w, uint32_t h, int seed) { return bench::MakePicture(Folder(), w, h, seed); }
std::string MakeGif() { return bench::MakeGif(Folder()); }
using bench::BoxText;

// The mix of N items: every fifth a 256x64 picture (N/20 files), a
// 1024x256 picture (N/50 files), a text, a built-in picture, the GIF; so
// the distinct pictures grow with N as the items do.
const std::vector<ScenarioItem>& Items(size_t n) {
    static std::vector<std::string> small, large;
    static std::string gif = MakeGif();
    while (small.size() < n / 20) small.push_back(MakePicture(256, 64, int(small.size())));
    while (large.size() < n / 50) large.push_back(MakePicture(1024, 256, int(large.size())));
    static std::vector<std::vector<ScenarioItem>> cache(1000);
    std::vector<ScenarioItem>& items = cache[n];
    if (!items.empty()) return items;
    for (size_t i = 0; i < n; ++i) {
        ScenarioItem it;
        it.subCount = 1;
        ImageFileEntry e;
        e.attribute = 1;
        switch (i % 5) {
        case 0: it.type = ITEM_IMAGE; e.path = small[(i / 5) % (n / 20)]; break;
        case 1: it.type = ITEM_IMAGE; e.path = large[(i / 5) % (n / 50)]; break;
        case 2:
            it.type = ITEM_TEXT;
            it.textBlock.source = "{\\rtf1 text " + std::to_string(i) + "}";
            break;
        case 3: it.type = ITEM_BUILTIN_IMAGE; e.name = "none.kep"; e.code = uint16_t(i % 4); break;
        default: it.type = ITEM_ANIMATION; e.path = gif; e.attribute = 0; break;
        }
        it.images.push_back(e);
        items.push_back(it);
    }
    return items;
}

void BM_CompileScenario(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const int format = static_cast<int>(state.range(1));
    const std::vector<ScenarioItem>& items = Items(n);
    BoxText text;
    CompileEnvironment env;
    env.sources.textRenderer = &text;
    env.showProgress = false;
    env.tempFolder = Folder();
    const std::string target = Folder() + "bench.rs1";
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!CompileScenario(items, target, format, env)) state.SkipWithError("compile failed");
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    // Time spent waiting (for the disk, above all) shows as wall time
    // beyond the CPU time.
    state.counters["wall_over_cpu"] = cpu > 0 ? wall / cpu : 0;
    if (n == 200)
        std::printf("compile of 200 items, format %d: wall time over CPU time %.2f (goal <= 1.5)\n", format,
                    cpu > 0 ? wall / cpu : 0.0);
    state.counters["items"] = static_cast<double>(n);
    state.counters["us_per_item"] = benchmark::Counter(static_cast<double>(n),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompileScenario)
    ->ArgsProduct({{200, 400, 800}, {2, 16, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A movie of about `mb` MB of 320x240 frames, sparse (black frames are
// holes), so that making it costs neither room nor time.
std::string MakeMovie(int mb) {
    const uint32_t w = 320, h = 240;
    const uint64_t pixelBytes = uint64_t(w) * h * 2, frameBytes = 16 + pixelBytes;
    const uint32_t frames = uint32_t((uint64_t(mb) << 20) / frameBytes);
    const uint64_t first = 32 + 4ull * frames, size = first + frameBytes * frames;
    std::vector<uint8_t> head;
    auto le = [](std::vector<uint8_t>& b, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    head = {'k', 'm', 'v', 1};
    le(head, size, 4);
    for (uint32_t v : {w, h, 32u, frames}) le(head, v, 4);
    le(head, 100, 2);
    head.resize(32, 0);
    for (uint32_t i = 0; i < frames; ++i) le(head, first + frameBytes * i, 4);
    const std::string path = Folder() + "movie" + std::to_string(mb) + ".kmv";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    for (uint32_t i = 0; i < frames && ok; ++i) {
        std::vector<uint8_t> fh(6, 0);
        le(fh, w, 2);
        le(fh, h, 2);
        le(fh, 0, 2);
        le(fh, pixelBytes, 4);
        ok = fseeko(f, off_t(first + frameBytes * i), SEEK_SET) == 0 && std::fwrite(fh.data(), 1, 16, f) == 16;
    }
    ok = ok && ::ftruncate(::fileno(f), off_t(size)) == 0;
    return std::fclose(f) == 0 && ok ? path : std::string();
}

void BM_CompileMovie(benchmark::State& state) {
    const int mb = static_cast<int>(state.range(0));
    const std::string movie = MakeMovie(mb);
    if (movie.empty()) {
        state.SkipWithError("cannot make the movie");
        return;
    }
    ScenarioItem item;
    item.type = ITEM_MOVIE;
    item.subCount = 1;
    item.tail.moviePath = movie;
    item.tail.repeatCount = 1;
    const std::vector<ScenarioItem> items{item};
    CompileEnvironment env;
    env.showProgress = false;
    env.tempFolder = Folder();
    const std::string target = Folder() + "movie.rs1";
    long growthKb = 0;
    for (auto _ : state) {
        const test::ChildPeak peak = test::ChildPeakGrowth([&] { return CompileScenario(items, target, 16, env) ? 0 : 1; });
        if (!peak.Succeeded()) state.SkipWithError("compile failed");
        growthKb = std::max(growthKb, peak.growthKb);
    }
    std::remove(target.c_str());
    std::remove(movie.c_str());
    state.counters["peak_growth_MB"] = double(growthKb) / 1024.0;
    std::printf("movie of %d MB for a 16-bit board: peak memory grew by %.1f MB\n", mb, double(growthKb) / 1024.0);
}
BENCHMARK(BM_CompileMovie)->Arg(7)->Arg(40)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// An item-file board that reports the numbers in `storage`.
ItemFileEnvironment BenchBoard(StorageTableView& storage, int machine, ChunkPacker pack) {
    ItemFileEnvironment board;
    board.machDir = Folder() + "Mach/";
    board.machineNumber = machine;
    board.readStorageTable = [&storage](StorageTableView& t) {
        t = storage;
        return true;
    };
    board.formatStorage = [] { return true; };
    board.pack = std::move(pack);
    return board;
}

void BM_CompileItemFiles(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const bool unchanged = state.range(1) != 0;
    const std::vector<ScenarioItem>& items = Items(n);
    BoxText text;
    CompileEnvironment env;
    env.sources.textRenderer = &text;
    env.showProgress = false;
    env.tempFolder = Folder();
    StorageTableView storage{2, {}};
    ItemFileEnvironment board = BenchBoard(storage, int(n), InProcessPacker());
    const std::string target = Folder() + "items.rs1";
    std::error_code ec;
    // What the transfer leaves: the board holds the files, "index.dat" names them.
    auto transfer = [&](const CompileMembers& members) {
        CBuildTools tools;
        tools.WriteBoardIndexFile(BoardFolder(board) + "/index.dat", members.m_workBoardIndex);
        storage.fileNumbers.clear();
        for (const BoardFileEntry& e : members.m_workBoardIndex)
            if (e.fileNumber) storage.fileNumbers.push_back(static_cast<uint16_t>(e.fileNumber));
    };
    fs::remove_all(BoardFolder(board), ec);
    if (unchanged) {
        CompileMembers members;
        if (!CompileScenarioItemFiles(items, target, 16, env, board, members)) state.SkipWithError("compile failed");
        transfer(members);
    }
    WallAndCpu t;
    for (auto _ : state) {
        if (!unchanged) {
            state.PauseTiming();
            fs::remove_all(BoardFolder(board), ec);
            storage.fileNumbers.clear();
            state.ResumeTiming();
        }
        t.Time(ProcessCpuSeconds, [&] {
            CompileMembers members;
            if (!CompileScenarioItemFiles(items, target, 16, env, board, members))
                state.SkipWithError("compile failed");
        });
    }
    const double wall = t.wall, cpu = t.cpu;
    // The item board files written (all on a first compile) or kept (the
    // texts on an unchanged one) must not make the compile wait for the disk.
    state.counters["wall_over_cpu"] = cpu > 0 ? wall / cpu : 0;
    if (n == 200)
        std::printf("item-file compile of 200 items (%s): wall time over CPU time %.2f (goal <= 1.5)\n",
                    unchanged ? "unchanged recompile" : "first compile", cpu > 0 ? wall / cpu : 0.0);
    state.counters["us_per_item"] = benchmark::Counter(static_cast<double>(n),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompileItemFiles)
    ->ArgsProduct({{200, 400, 800}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A first item-file compile of N items, every item board file packed in
// this process (0) or by the zalp program (1).
void BM_CompileItemFilesProgram(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const bool program = state.range(1) != 0;
    const std::vector<ScenarioItem>& items = Items(n);
    BoxText text;
    CompileEnvironment env;
    env.sources.textRenderer = &text;
    env.showProgress = false;
    env.tempFolder = Folder();
    StorageTableView storage{2, {}};
    ItemFileEnvironment board =
        BenchBoard(storage, 5000 + int(n), program ? CompressorPacker(ORVIX_ZALP_PROGRAM, false) : InProcessPacker());
    const std::string target = Folder() + "items-program.rs1";
    std::error_code ec;
    WallAndCpu t;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(BoardFolder(board), ec);
        state.ResumeTiming();
        t.Time(CpuWithChildrenSeconds, [&] {
            CompileMembers members;
            if (!CompileScenarioItemFiles(items, target, 16, env, board, members))
                state.SkipWithError("compile failed");
        });
    }
    const std::string what = "item-file compile of " + std::to_string(n) + " items, packed " +
                             (program ? "by the zalp program" : "in process");
    t.Report(state, what.c_str());
}
BENCHMARK(BM_CompileItemFilesProgram)
    ->ArgsProduct({{800}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Counts the flushes the durable compile makes, or skips every one.
std::atomic<bool> g_skipFlushes{false};
std::atomic<int> g_flushes{0};
bool CountOrSkipFlush(int, FlushScope) {
    if (g_skipFlushes.load()) return false;
    ++g_flushes;
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// An item-file compile of 800 items packed by the zalp program, durable
// and unsynced in turn: the first one (range 1 = 0), or one of the same
// scenario again with the board holding every file (range 1 = 1), where
// the files are kept and only flushed.
void BM_CompileItemFilesDurable(benchmark::State& state) {
    const size_t n = 800;
    const int pairs = 7;
    const bool zalpFlushes = state.range(0) != 0;
    const bool again = state.range(1) != 0;
    const std::vector<ScenarioItem>& items = Items(n);
    BoxText text;
    CompileEnvironment env;
    env.sources.textRenderer = &text;
    env.showProgress = false;
    env.tempFolder = Folder();
    StorageTableView storage{2, {}};
    ItemFileEnvironment board = BenchBoard(storage, 7000, nullptr);
    const ChunkPacker leavesFlush = CompressorPacker(ORVIX_ZALP_PROGRAM, false),
                      flushesItself = CompressorPacker(ORVIX_ZALP_PROGRAM, true);
    const std::string target = Folder() + "items-durable.rs1";
    // One compile, its wall time; the board folder is emptied first and its
    // removal written back, so no compile pays for the one before it.
    auto compile = [&](bool durable) {
        std::error_code ec;
        fs::remove_all(BoardFolder(board), ec);
        std::remove(target.c_str());
        storage = StorageTableView{2, {}};
        if (again) {
            // The first compile and what its transfer leaves: the index,
            // and a board that holds every file.
            g_skipFlushes = !durable;
            board.pack = leavesFlush;
            CompileMembers first;
            if (!CompileScenarioItemFiles(items, target, 16, env, board, first)) state.SkipWithError("compile failed");
            CBuildTools tools;
            tools.WriteBoardIndexFile(BoardFolder(board) + "/index.dat", first.m_workBoardIndex);
            for (const BoardFileEntry& e : first.m_workBoardIndex)
                if (e.fileNumber) storage.fileNumbers.push_back(static_cast<uint16_t>(e.fileNumber));
        }
        ::sync();
        g_skipFlushes = !durable;
        g_flushes = 0;
        board.pack = durable && zalpFlushes ? flushesItself : leavesFlush;
        const auto t0 = std::chrono::steady_clock::now();
        CompileMembers members;
        if (!CompileScenarioItemFiles(items, target, 16, env, board, members)) state.SkipWithError("compile failed");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    SetFlushGate(CountOrSkipFlush);
    std::vector<double> durable, unsynced, ratios;
    int flushes = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < pairs; ++pair) {
            double d = 0, u = 0;
            if (pair % 2 == 0) {
                d = compile(true);
                flushes = g_flushes;
                u = compile(false);
            } else {
                u = compile(false);
                d = compile(true);
                flushes = g_flushes;
            }
            durable.push_back(d);
            unsynced.push_back(u);
            ratios.push_back(d / u);
        }
    }
    SetFlushGate(nullptr);
    const double ratio = Median(ratios);
    state.counters["durable_s"] = Median(durable);
    state.counters["unsynced_s"] = Median(unsynced);
    state.counters["durable_over_unsynced"] = ratio;
    state.counters["flushes"] = flushes;
    std::printf("item-file compile of 800 items%s packed by the zalp program%s: durable %.3f s, unsynced %.3f s "
                "(medians), %d flushes by the compile; ratios",
                again ? ", all kept," : "", zalpFlushes ? " flushing each file itself" : "", Median(durable),
                Median(unsynced), flushes);
    for (double r : ratios) std::printf(" %.3f", r);
    std::printf("\ndurable item-file compile over the unsynced one: %.3f (median, goal <= 1.1)\n", ratio);
}
BENCHMARK(BM_CompileItemFilesDurable)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A 20 MB container-like corpus: packed pictures (patterns) and text runs.
const std::vector<uint8_t>& Container() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(20u << 20);
        std::mt19937 rng(14);
        for (size_t i = 0; i < v.size(); ++i) {
            const size_t block = i >> 16;
            v[i] = block % 3 == 0 ? uint8_t((i * 7) ^ (i >> 9)) : block % 3 == 1 ? uint8_t(rng() & 0x0F)
                                                                                 : uint8_t("scenario "[i % 9]);
        }
        return v;
    }();
    return data;
}

void BM_SplitChunks(benchmark::State& state) {
    const std::string path = Folder() + "chunks.rs1";
    WriteFileAtomic(path, Container());
    fs::create_directories(Folder() + "sdkzp");
    ChunkEnvironment env;
    env.chunkFolder = Folder() + "sdkzp/";
    env.pack = InProcessPacker();
    env.showProgress = false;
    std::vector<ChunkRecord> records;
    for (auto _ : state) {
        if (SplitScenarioChunks(records, path, nullptr, env) == 0) state.SkipWithError("chunking failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Container().size()));
}
BENCHMARK(BM_SplitChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first 6.9 MB of the corpus (211 chunks) cut and packed in this
// process (0) or by the zalp program (1).
void BM_SplitChunksProgram(benchmark::State& state) {
    const bool program = state.range(0) != 0;
    const std::string path = Folder() + "chunks-program.rs1";
    const size_t size = 6900u * 1000u;
    WriteFileAtomic(path, std::vector<uint8_t>(Container().begin(), Container().begin() + long(size)));
    fs::create_directories(Folder() + "sdkzp-program");
    ChunkEnvironment env;
    env.chunkFolder = Folder() + "sdkzp-program/";
    env.pack = program ? CompressorPacker(ORVIX_ZALP_PROGRAM) : InProcessPacker();
    env.showProgress = false;
    std::vector<ChunkRecord> records;
    WallAndCpu t;
    for (auto _ : state) {
        t.Time(CpuWithChildrenSeconds, [&] {
            if (SplitScenarioChunks(records, path, nullptr, env) == 0) state.SkipWithError("chunking failed");
        });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    t.Report(state, program ? "chunks of 6.9 MB, packed by the zalp program" : "chunks of 6.9 MB, packed in process");
}
BENCHMARK(BM_SplitChunksProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RawDeflate(benchmark::State& state) {
    const std::vector<uint8_t>& in = Container();
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(in.size())) + 64);
    for (auto _ : state) {
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        benchmark::DoNotOptimize(z.total_out);
        deflateEnd(&z);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_RawDeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
