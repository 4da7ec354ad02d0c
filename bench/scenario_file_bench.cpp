// Open and save of a 2000-item scenario with 50 embedded pictures.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orvix/model/editor_services.h"
#include "orvix/model/scenario_document.h"
#include "orvix/model/testing/fake_services.h"
#include "orvix/files/scenario_file_io.h"
#include "platform/file_io.h"
#include "platform/picture.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;

// `item` a picture item showing the file `name` in `folder`.
void MakePictureItem(ScenarioItem& item, const std::string& folder, const std::string& name) {
    item.type = ITEM_IMAGE;
    ImageFileEntry e;
    e.attribute = 1;
    e.path = folder + name;
    e.name = name;
    item.images.push_back(e);
}

// Shared input, written to disk once. The 2000 items split into 50 pictures, 500 texts, 500
// effects and 950 waits. The picture items hold paths into `folder`, so they are usable only while
// this object lives; the destructor deletes the folder with all that the benchmarks saved in it.
struct BenchScenario {
    std::string folder;
    std::vector<ScenarioItem> items;
    EditorSettings settings;

    BenchScenario() {
        folder = (fs::temp_directory_path() / "orx_bench").string();
        // Clears what an interrupted run may have left, since the destructor would not have run
        // then.
        fs::remove_all(folder);
        fs::create_directories(folder + "/pics");
        for (int p = 0; p < 50; ++p) {
            Picture pic;
            pic.Create(192, 64);
            // `p` enters only through y * p, so row 0 is the same in all 50 pictures and they
            // differ from row 1 on. The unsigned product wraps, and the mask keeps 24 bits of
            // colour.
            for (uint32_t y = 0; y < 64; ++y)
                for (uint32_t x = 0; x < 192; ++x) pic.SetPixel(x, y, (x * 1315423911u + y * p) & 0xFFFFFF);
            pic.SaveBmp(folder + "/pics/p" + std::to_string(p) + ".bmp");
        }
        settings.PANELX = 192;
        settings.PANELY = 64;
        for (int i = 0; i < 2000; ++i) {
            ScenarioItem& it = items.emplace_back();
            it.subCount = 1;
            // Tested first because multiples of 40 are also multiples of 4. Item 40 shows p1.bmp
            // and item 1960 shows p49.bmp, so each picture is used exactly once.
            if (i % 40 == 0) {
                MakePictureItem(it, folder + "/pics/", "p" + std::to_string(i / 40) + ".bmp");
            } else if (i % 4 == 1) {
                it.type = ITEM_TEXT;
                it.textBlock.text = "Item " + std::to_string(i);
                it.textBlock.source = "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Gulim;}} \\f0 Item " + std::to_string(i) + "}";
                it.textBlock.textType = ITEM_TEXT;
            } else if (i % 4 == 2) {
                it.type = ITEM_EFFECT;
                // Since i is 2, 6, 10 and so on here, the first value cycles through 3, 7, 11, 15
                // and 19. The cast is needed because braces reject narrowing from int.
                it.effect.settings = {static_cast<uint16_t>(1 + i % 20), 30, 25};
            } else {
                it.type = ITEM_WAIT;
                // The largest i is 1999, so the cast to 16 bits loses nothing.
                it.waitAmount = static_cast<uint16_t>(i);
            }
        }
    }
    ~BenchScenario() { fs::remove_all(folder); }

    // The environment points at this object's `settings`, so the result must not outlive the
    // scenario.
    ScenarioFileIo Io() {
        ScenarioFileEnvironment env;
        env.settings = &settings;
        env.tempFolder = folder + "/temp";
        return ScenarioFileIo(env);
    }
};

// Built on the first call, so a run filtered to other benchmarks doesn't pay for it. The callers
// ask for it before their timed loop.
BenchScenario& Scenario() {
    static BenchScenario s;
    return s;
}

void BM_SaveScenario(benchmark::State& state) {
    BenchScenario& s = Scenario();
    ScenarioFileIo io = s.Io();
    // The document works on a copy, so nothing it does to its items can reach the list the other
    // benchmarks share.
    std::vector<ScenarioItem> items = s.items;
    ScenarioDocumentCore doc(items);
    // `io` is declared before `doc` and so is destroyed after it, which keeps this pointer valid
    // for the document's whole life.
    doc.SetFileIo(&io);
    const std::string path = s.folder + "/bench.orx";
    for (auto _ : state) {
        if (!doc.SaveDocument(path)) state.SkipWithError("save failed");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_SaveScenario)->Unit(benchmark::kMillisecond);

void BM_OpenScenario(benchmark::State& state) {
    BenchScenario& s = Scenario();
    ScenarioFileIo io = s.Io();
    std::vector<uint8_t> file;
    // The input is made here from the shared items rather than taken from the save benchmark, so
    // this one can run alone.
    io.WriteScenarioFile(s.items, file);
    const std::string path = s.folder + "/open.orx";
    WriteFileAtomic(path, file);
    std::vector<ScenarioItem> items;
    test::FakeItemList list;
    for (auto _ : state) {
        // A fresh buffer each time, so its allocation and the disk read count towards the open.
        std::vector<uint8_t> data;
        ReadWholeFile(path, data);
        if (io.ReadScenarioFile(data, path, items, &list) != 0) state.SkipWithError("open failed");
    }
    // `items` and `list` are reused by each pass, so an open has to replace their content:
    // appending would leave 4000 after two passes.
    if (items.size() != 2000 || list.rows.size() != 2000) state.SkipWithError("wrong item count");
}
BENCHMARK(BM_OpenScenario)->Unit(benchmark::kMillisecond);

// Opening on a computer without the pictures: all 50 are written out.
void BM_OpenScenarioExtracting(benchmark::State& state) {
    BenchScenario& s = Scenario();
    ScenarioFileIo io = s.Io();
    // Saved where the pictures are, then the item paths rewritten in place
    // (same length, so every offset holds) to a folder that does not exist.
    std::vector<uint8_t> file;
    io.WriteScenarioFile(s.items, file);
    std::string from = s.folder + "/pics/";
    std::string to = s.folder + "/gone/";
    // "/pics/" and "/gone/" both have six characters, so a match is overwritten exactly. The bound
    // keeps the comparison inside the buffer; a file shorter than the path gives no pass at all.
    for (size_t i = 0; i + from.size() <= file.size(); ++i)
        if (std::equal(from.begin(), from.end(), file.begin() + static_cast<long>(i)))
            std::copy(to.begin(), to.end(), file.begin() + static_cast<long>(i));
    const std::string path = s.folder + "/show.orx";
    WriteFileAtomic(path, file);
    std::vector<ScenarioItem> items;
    test::FakeItemList list;
    for (auto _ : state) {
        std::vector<uint8_t> data;
        ReadWholeFile(path, data);
        if (io.ReadScenarioFile(data, path, items, &list) != 0) state.SkipWithError("open failed");
    }
    // Checks the rewrite as well as the extraction: a path it missed would still name an existing
    // picture. The figure is that of the last open.
    if (io.LastExtraction().written.size() != 50) state.SkipWithError("expected 50 copies");
}
BENCHMARK(BM_OpenScenarioExtracting)->Unit(benchmark::kMillisecond);

// Opening a 100 MB scenario whose 256 pictures are all missing: each is
// written out as a throw-away copy, which is never flushed.
void BM_OpenLargeScenarioExtracting(benchmark::State& state) {
    // A folder separate from the shared scenario's, so it can be removed at the end without
    // touching files the other benchmarks need.
    const std::string folder = (fs::temp_directory_path() / "orx_bench_large").string();
    fs::remove_all(folder);
    fs::create_directories(folder + "/pics");
    EditorSettings settings;
    settings.PANELX = 512;
    settings.PANELY = 256;
    std::vector<ScenarioItem> items;
    // At 3 bytes a pixel a picture takes 512 * 256 * 3 = 393216 bytes, and 256 of them about 100
    // million.
    for (int p = 0; p < 256; ++p) {
        Picture pic;
        pic.Create(512, 256);
        // With p + 1 as the factor, picture 0 varies from row to row too; a factor of 0 would make
        // all its rows equal.
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 512; ++x) pic.SetPixel(x, y, (x * 2654435761u ^ y * 40503u * (p + 1)) & 0xFFFFFF);
        const std::string name = "p" + std::to_string(p) + ".bmp";
        pic.SaveBmp(folder + "/pics/" + name);
        ScenarioItem& it = items.emplace_back();
        it.subCount = 1;
        MakePictureItem(it, folder + "/pics/", name);
    }
    ScenarioFileEnvironment env;
    env.settings = &settings;
    env.tempFolder = folder + "/temp";
    ScenarioFileIo io(env);
    std::vector<uint8_t> file;
    io.WriteScenarioFile(items, file);
    const std::string from = folder + "/pics/", to = folder + "/gone/";
    for (size_t i = 0; i + from.size() <= file.size(); ++i)
        if (std::equal(from.begin(), from.end(), file.begin() + static_cast<long>(i)))
            std::copy(to.begin(), to.end(), file.begin() + static_cast<long>(i));
    const std::string path = folder + "/show.orx";
    WriteFileAtomic(path, file);
    test::FakeItemList list;
    for (auto _ : state) {
        std::vector<uint8_t> data;
        ReadWholeFile(path, data);
        if (io.ReadScenarioFile(data, path, items, &list) != 0) state.SkipWithError("open failed");
    }
    // The rewrite kept the length, so the buffer's size is also that of the file on disk.
    state.counters["bytes"] = static_cast<double>(file.size());
    if (io.LastExtraction().written.size() != 256) state.SkipWithError("expected 256 copies");
    fs::remove_all(folder);
}
// A fixed count replaces the library's own choice, which bounds the run to three opens of this
// large file.
BENCHMARK(BM_OpenLargeScenarioExtracting)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orvix
