// The SD card and the registered scenario list.
//
// BM_CardFill against BM_PlainWrite: the card's 0xFF fill through the
// mounted-drive backend (a temporary folder stands for the card: blocks of
// 1 MiB, progress after each, synced) against a plain write of the same
// bytes in the same blocks, synced; the goal is at least 80% of the plain
// write's speed.
// BM_SdOutput: the SD output of a 200-item scenario (pictures of 256x64 and
// 1024x256, texts, one 100-frame GIF; every picture item its own card file)
// onto a folder.
// BM_ListLoad / BM_ListSave: "index.dat" of 1000, 5000 and 10000 entries;
// the time must grow linearly.
#include "orvix/compiler/direct_scenario_list.h"
#include "orvix/compiler/sd_output.h"
#include "platform/card_media.h"
#include "platform/file_io.h"
#include "platform/picture.h"

#include "bench_folder.h"
#include "compile_bench_inputs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// Both fill benchmarks write this amount, 64 blocks of 1 MiB, so their rates compare directly.
constexpr uint64_t kFillBytes = 64ull << 20;

bench::BenchFolder g_folder("orvix-sd-bench-");

// Callers append file names with no separator, so the path has to end in one for the files to land
// inside the folder.
const std::string& Folder() { return g_folder.path(); }

void BM_CardFill(benchmark::State& state) {
    RemovableDrive drive;
    drive.name = "bench";
    drive.mountPoint = Folder();
    // A stated size of 1 GiB, well above the 64 MiB that are filled.
    drive.sizeBytes = 1ull << 30;
    auto card = OpenDriveCard(drive);
    uint64_t steps = 0;
    for (auto _ : state) {
        std::string why;
        // `steps` is incremented before the comparison, so the callback answers true each time. It
        // costs one addition, which keeps the timing about the fill itself.
        if (!card->FillFile("ksd0.ksd", kFillBytes, 0xFF, [&](uint64_t) { return ++steps > 0; }, why))
            state.SkipWithError(why.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFillBytes));
}
// Wall time matters here: a sync mostly waits for the device, and CPU time would leave that wait
// out.
BENCHMARK(BM_CardFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWrite(benchmark::State& state) {
    // Allocated and filled once before the loop, so only the file work is timed.
    const std::vector<uint8_t> block(1u << 20, 0xFF);
    const std::string path = Folder() + "plain.bin";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The total is a whole multiple of the block, so there is no shorter last write. A partial
        // write counts as a failure, just as -1 does.
        for (uint64_t done = 0; done < kFillBytes; done += block.size())
            if (::write(fd, block.data(), block.size()) != ssize_t(block.size())) state.SkipWithError("write");
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFillBytes));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string MakePicture(uint32_t w, uint32_t h, int seed) { return bench::MakePicture(Folder(), w, h, seed); }
std::string MakeGif() { return bench::MakeGif(Folder()); }
using bench::BoxText;

void BM_SdOutput(benchmark::State& state) {
    const size_t n = 200;
    std::vector<std::string> small, large;
    for (int i = 0; i < 10; ++i) small.push_back(MakePicture(256, 64, i));
    for (int i = 0; i < 4; ++i) large.push_back(MakePicture(1024, 256, i));
    const std::string gif = MakeGif();
    std::vector<ScenarioItem> items;
    for (size_t i = 0; i < n; ++i) {
        ScenarioItem it;
        it.subCount = 1;
        ImageFileEntry e;
        e.attribute = 1;
        // Within a case i % 4 is constant, so i / 4 does the cycling: items 1, 5, 9, 13 and 17
        // take large pictures 0, 1, 2, 3 and 0. Indexing with i itself would give item 1, 5, 9 and
        // so on the same large picture 1 each time.
        switch (i % 4) {
        case 0: it.type = ITEM_IMAGE; e.path = small[(i / 4) % small.size()]; break;
        case 1: it.type = ITEM_IMAGE; e.path = large[(i / 4) % large.size()]; break;
        case 2:
            it.type = ITEM_TEXT;
            it.textBlock.source = "{\\rtf1 text " + std::to_string(i) + "}";
            break;
        default: it.type = ITEM_ANIMATION; e.path = gif; e.attribute = 0; break;
        }
        // Text items get an entry as well, one whose path was never set.
        it.images.push_back(e);
        items.push_back(it);
    }
    // The job holds only a pointer to this renderer, so it has to stay alive until the last
    // WriteSdCard call.
    BoxText text;
    // Made once; each pass then writes to the same card folder and the same container path.
    fs::create_directories(Folder() + "card");
    SdOutputJob job;
    job.items = items;
    job.cardRoot = Folder() + "card/";
    job.containerPath = Folder() + "sd.rs1";
    job.pack = InProcessPacker();
    job.env.sources.textRenderer = &text;
    job.env.showProgress = false;
    job.env.tempFolder = Folder();
    // Holds the count of the last pass, reported after the loop.
    int files = 0;
    for (auto _ : state) {
        const SdOutputResult r = WriteSdCard(job);
        if (r.code != SdOutputCode::Ok) state.SkipWithError(r.message.c_str());
        files = r.files;
    }
    state.counters["card_files"] = files;
}
BENCHMARK(BM_SdOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

// One list serves all sizes and both list benchmarks. Each call empties and refills it, so entries
// from a previous size don't add up, and the reference returned stays valid until the program
// ends.
CDirectScenarioList& ListOf(size_t n) {
    static CDirectScenarioList list;
    list.SetFolder(Folder());
    list.m_entries.clear();
    // The first field counts down from n to 1 while the texts count up from 0. Entries are nearly
    // equal in length, so the amount of data grows in step with n.
    for (size_t i = 0; i < n; ++i)
        list.m_entries.push_back({int32_t(n - i), 0, "description of scenario " + std::to_string(i),
                                  "/srv/scenarios/show " + std::to_string(i) + ".orx", "20240105093000"});
    return list;
}

void BM_ListSave(benchmark::State& state) {
    CDirectScenarioList& list = ListOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        if (!list.Save()) state.SkipWithError("save failed");
    state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ListSave)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListLoad(benchmark::State& state) {
    CDirectScenarioList& list = ListOf(static_cast<size_t>(state.range(0)));
    // Writes the file that the loop reads, with this size's entries, so the result doesn't depend
    // on which benchmark ran before.
    list.Save();
    for (auto _ : state) {
        // Each load starts from an empty list. Destroying the old entries falls inside the timed
        // part, and that cost is linear in their number too.
        list.m_entries.clear();
        if (!list.Load()) state.SkipWithError("load failed");
    }
    state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ListLoad)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
