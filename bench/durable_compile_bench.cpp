// What durability costs the item-file compile, with the real system calls:
// the compile of 800 items (the mix of board_compile_bench, every pack by
// the zalp program as the editor runs it) in a child process, against the
// same child run under eatmydata, which turns every flush the compile and
// its compressor runs make (fsync, sync_file_range, syncfs, ...) into
// nothing. In alternating pairs on a disk folder, each child's compile
// timed inside it, everything written back before each child starts.
//
// BM_DurableAgainstEatmydata/0: a first compile onto an empty board (every
// item board file new); /1: an unchanged recompile, the board holding
// every file "index.dat" names (every picture kept, texts compiled again
// onto their own files). "durable_over_eatmydata" is the median of the
// pairs' ratios: goal <= 1.1 for both. "file_flushes" and "fs_flushes" are
// the flushes the compile itself asks for (files and folders; whole file
// systems).
//
//   durable_compile_bench --compile first|again FOLDER
// is the child: one compile in FOLDER, its seconds and flushes on a line.
#include "orvix/compiler/item_file_compile.h"
#include "platform/file_io.h"

#include "bench_folder.h"
#include "compile_bench_inputs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace orvix;
namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr size_t kItems = 800;
constexpr int kPairs = 11;

bench::BenchFolder g_folder("orvix-durable-bench-");

// The items of board_compile_bench's mix, their files made once in `folder`
// (a file already there is used as it is: its stamp must stay).
std::vector<ScenarioItem> Items(const std::string& folder) {
    auto picture = [&](uint32_t w, uint32_t h, int seed) {
        const std::string path = folder + "p" + std::to_string(w) + "x" + std::to_string(h) + "-" +
                                 std::to_string(seed) + ".bmp";
        return fs::exists(path) ? path : bench::MakePicture(folder, w, h, seed);
    };
    const std::string gif = fs::exists(folder + "anim100.gif") ? folder + "anim100.gif" : bench::MakeGif(folder);
    std::vector<ScenarioItem> items;
    for (size_t i = 0; i < kItems; ++i) {
        ScenarioItem it;
        it.subCount = 1;
        ImageFileEntry e;
        e.attribute = 1;
        switch (i % 5) {
        case 0: it.type = ITEM_IMAGE; e.path = picture(256, 64, int((i / 5) % (kItems / 20))); break;
        case 1: it.type = ITEM_IMAGE; e.path = picture(1024, 256, int((i / 5) % (kItems / 50))); break;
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

std::atomic<int> g_fileFlushes{0}, g_fsFlushes{0};
bool CountFlush(int, FlushScope scope) {
    ++(scope == FlushScope::FileSystem ? g_fsFlushes : g_fileFlushes);
    return true;
}

// The child: one compile; "seconds file-flushes fs-flushes" on stdout.
int CompileOnce(bool again, const std::string& folder) {
    const std::vector<ScenarioItem> items = Items(folder);
    bench::BoxText text;
    CompileEnvironment env;
    env.sources.textRenderer = &text;
    env.showProgress = false;
    env.tempFolder = folder;
    StorageTableView storage{2, {}};
    ItemFileEnvironment board;
    board.machDir = folder + "Mach/";
    board.machineNumber = 1;
    board.readStorageTable = [&storage](StorageTableView& t) {
        t = storage;
        return true;
    };
    board.formatStorage = [] { return true; };
    board.pack = CompressorPacker(ORVIX_ZALP_PROGRAM, false);
    const std::string boardFolder = BoardFolder(board), index = boardFolder + "/index.dat";
    std::error_code ec;
    if (again) {
        // The board holds what the index names.
        CBuildTools tools;
        BoardFileIndex named{};
        tools.ReadBoardIndex(named, index);
        for (const BoardFileEntry& e : named)
            if (e.fileNumber) storage.fileNumbers.push_back(static_cast<uint16_t>(e.fileNumber));
    } else {
        fs::remove_all(boardFolder, ec);
    }
    SetFlushGate(CountFlush);
    CompileMembers members;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = CompileScenarioItemFiles(items, folder + "items.rs1", 16, env, board, members);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    SetFlushGate(nullptr);
    if (!ok) return 1;
    // What the transfer leaves, for an unchanged recompile to find.
    CBuildTools tools;
    if (!again && !tools.WriteBoardIndexFile(index, members.m_workBoardIndex)) return 1;
    std::printf("%.6f %d %d\n", seconds, g_fileFlushes.load(), g_fsFlushes.load());
    return 0;
}

std::string EatMyData() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/libeatmydata.so", "/usr/lib/x86_64-linux-gnu/libeatmydata.so.1",
                             "/usr/lib/libeatmydata.so", "/usr/lib64/libeatmydata.so"})
        if (fs::exists(path)) return path;
    return {};
}

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    int fileFlushes = 0, fsFlushes = 0;
};

// This program as the child, under eatmydata when `preload` is given.
ChildRun RunChild(bool again, const std::string& preload) {
    ChildRun run;
    ::sync();  // no child pays for the writing of the one before it
    const std::string out = g_folder.path() + "child.out";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) env.push_back(*e);
    if (!preload.empty()) env.push_back("LD_PRELOAD=" + preload);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string mode = again ? "again" : "first", folder = g_folder.path(), flag = "--compile";
    char* argv[] = {self.data(), flag.data(), mode.data(), folder.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int e = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0) return run;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    if (FILE* f = std::fopen(out.c_str(), "r")) {
        run.ok = std::fscanf(f, "%lf %d %d", &run.seconds, &run.fileFlushes, &run.fsFlushes) == 3;
        std::fclose(f);
    }
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_DurableAgainstEatmydata(benchmark::State& state) {
    const bool again = state.range(0) != 0;
    const std::string preload = EatMyData();
    if (preload.empty()) {
        state.SkipWithError("eatmydata is not installed (Debian package eatmydata)");
        return;
    }
    std::vector<double> durable, eaten, ratios;
    ChildRun counted;
    for (auto _ : state) {
        Items(g_folder.path());  // the inputs, made once
        if (again && !RunChild(false, {}).ok) {  // the first compile and its index
            state.SkipWithError("compile failed");
            return;
        }
        for (int pair = 0; pair < kPairs; ++pair) {
            ChildRun d, u;
            if (pair % 2 == 0) {
                d = RunChild(again, {});
                u = RunChild(again, preload);
            } else {
                u = RunChild(again, preload);
                d = RunChild(again, {});
            }
            if (!d.ok || !u.ok) {
                state.SkipWithError("compile failed");
                return;
            }
            counted = d;
            durable.push_back(d.seconds);
            eaten.push_back(u.seconds);
            ratios.push_back(d.seconds / u.seconds);
        }
    }
    const double ratio = Median(ratios);
    state.counters["durable_s"] = Median(durable);
    state.counters["eatmydata_s"] = Median(eaten);
    state.counters["durable_over_eatmydata"] = ratio;
    state.counters["file_flushes"] = counted.fileFlushes;
    state.counters["fs_flushes"] = counted.fsFlushes;
    std::printf("item-file compile of %zu items, %s, packed by the zalp program: durable %.3f s, under eatmydata "
                "%.3f s (medians); %d file and folder flushes, %d file-system flushes; ratios",
                kItems, again ? "unchanged recompile" : "first compile", Median(durable), Median(eaten),
                counted.fileFlushes, counted.fsFlushes);
    for (double r : ratios) std::printf(" %.3f", r);
    std::printf("\ndurable over eatmydata: %.3f (median, goal <= 1.1)\n", ratio);
}
BENCHMARK(BM_DurableAgainstEatmydata)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--compile") == 0) {
        std::string folder = argv[3];
        if (folder.empty() || folder.back() != '/') folder += '/';
        return CompileOnce(std::strcmp(argv[2], "again") == 0, folder);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
