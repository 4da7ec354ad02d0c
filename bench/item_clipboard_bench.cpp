// The item clipboard's encode and decode against the scenario writer and
// reader on the same items: 2,000 mixed items (and 500 / 1,000 for the
// growth) and 200 long rich texts. Goal: within 2x of the file codecs and
// linear in the item count.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "orvix/files/scenario_file.h"
#include "orvix/model/item_clipboard.h"

namespace orvix {
namespace {

// Embedded pictures are not the comparison: the file stores none here, the
// clipboard carries paths anyway.
class NoResources final : public IResourceSource {
public:
    // Reports every key as not found, so the writer gets no embedded data from here.
    bool Load(const ResourceKey&, EmbeddedResource&) override { return false; }
};

// Cycles through four kinds of item by index, so any count that is a multiple of four holds equal
// shares; 2,000 items are 500 of each. Names, texts and waits carry the index, which keeps items
// of one kind from being identical.
std::vector<ScenarioItem> MixedItems(int n) {
    std::vector<ScenarioItem> items;
    for (int i = 0; i < n; ++i) {
        ScenarioItem& it = items.emplace_back();
        it.subCount = 1;
        switch (i % 4) {
        case 0: {
            it.type = ITEM_IMAGE;
            ImageFileEntry e;
            e.attribute = 1;
            e.name = "p" + std::to_string(i) + ".bmp";
            e.path = "pics/" + e.name;
            it.images.push_back(e);
            break;
        }
        case 1:
            it.type = ITEM_TEXT;
            it.textBlock.text = "Item " + std::to_string(i);
            it.textBlock.source = "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Gulim;}} \\f0 Item " + std::to_string(i) + "}";
            it.textBlock.textType = ITEM_TEXT;
            break;
        case 2:
            it.type = ITEM_EFFECT;
            // Only indexes 2, 6, 10 and so on reach this case, so the first setting takes just the
            // values 3, 7, 11, 15 and 19.
            it.effect.settings = {static_cast<uint16_t>(1 + i % 20), 30, 25};
            break;
        default:
            it.type = ITEM_WAIT;
            it.waitAmount = static_cast<uint16_t>(i);
            break;
        }
    }
    return items;
}

// The long body is built once and copied into each item; the index appended at the end makes every
// source differ, though the bulk of the bytes is the same.
std::vector<ScenarioItem> LongRichTexts(int n) {
    std::vector<ScenarioItem> items;
    std::string body;
    // The size is tested before each line is added, so the body ends on a whole line at 20,000
    // bytes or slightly more.
    for (int k = 0; body.size() < 20000; ++k) body += "\\cf" + std::to_string(k % 8) + " Line " + std::to_string(k) + "\\par ";
    for (int i = 0; i < n; ++i) {
        ScenarioItem& it = items.emplace_back();
        it.subCount = 1;
        it.type = ITEM_TEXT;
        it.textBlock.textType = ITEM_TEXT;
        it.textBlock.text = "Long text " + std::to_string(i);
        it.textBlock.source = "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Gulim;}} " + body + std::to_string(i) + "}";
    }
    return items;
}

// The second argument picks the kind of items, nonzero meaning long rich texts; the first is their
// count.
std::vector<ScenarioItem> Items(const benchmark::State& state) {
    return state.range(1) ? LongRichTexts(static_cast<int>(state.range(0))) : MixedItems(static_cast<int>(state.range(0)));
}

// Lists 0 to n-1 in order, so the encoder is asked for the whole list.
std::vector<int> AllIndexes(size_t n) {
    std::vector<int> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int>(i);
    return v;
}

// Shared by the write benchmark, which times it, and the read benchmark, which calls it once for
// its input. The panel size is fixed, so the bytes depend on the items alone.
std::vector<uint8_t> ScenarioBytes(const std::vector<ScenarioItem>& items) {
    NoResources none;
    ScenarioBoardSize size;
    size.panelX = 192;
    size.panelY = 64;
    std::vector<uint8_t> out;
    ScenarioWriteReport report;
    BuildScenarioFile(items, size, none, out, report);
    return out;
}

void BM_ClipboardEncode(benchmark::State& state) {
    const std::vector<ScenarioItem> items = Items(state);
    const std::vector<int> indexes = AllIndexes(items.size());
    // Items and indexes are ready before the loop; the timing covers the encoding and the release
    // of its result.
    for (auto _ : state) benchmark::DoNotOptimize(EncodeItemsToClipboard(items, indexes));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
}

void BM_ScenarioWrite(benchmark::State& state) {
    const std::vector<ScenarioItem> items = Items(state);
    // Each pass starts from an empty output vector, so growing it counts towards the time.
    for (auto _ : state) benchmark::DoNotOptimize(ScenarioBytes(items));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
}

void BM_ClipboardDecode(benchmark::State& state) {
    const std::vector<ScenarioItem> items = Items(state);
    const std::vector<uint8_t> block = EncodeItemsToClipboard(items, AllIndexes(items.size()));
    for (auto _ : state) {
        ClipboardPaste paste = DecodeClipboardBlock(block);
        // A decoder that dropped items would look fast, so a short count fails the run. Only the
        // count is compared, not the contents.
        if (paste.items.size() != items.size()) state.SkipWithError("not every item decoded");
        benchmark::DoNotOptimize(paste);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
}

void BM_ScenarioRead(benchmark::State& state) {
    const std::vector<ScenarioItem> items = Items(state);
    const std::vector<uint8_t> file = ScenarioBytes(items);
    for (auto _ : state) {
        // Made anew in each pass, so building and freeing the parsed items is timed here as it is
        // for the clipboard's paste.
        ParsedScenario parsed;
        std::string error;
        if (ParseScenarioFile(file, parsed, error) != READ_OK) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(items.size()));
}

// {items, long rich texts}
#define ORVIX_CLIPBOARD_ARGS ->Args({500, 0})->Args({1000, 0})->Args({2000, 0})->Args({200, 1})->Unit(benchmark::kMicrosecond)
// The macro starts with an arrow and so continues the registration's call chain. All four
// benchmarks take the same arguments, which lets their rows be compared pair by pair; the 200 rich
// texts come to about 4 MB of source.
BENCHMARK(BM_ClipboardEncode) ORVIX_CLIPBOARD_ARGS;
BENCHMARK(BM_ScenarioWrite) ORVIX_CLIPBOARD_ARGS;
BENCHMARK(BM_ClipboardDecode) ORVIX_CLIPBOARD_ARGS;
BENCHMARK(BM_ScenarioRead) ORVIX_CLIPBOARD_ARGS;

} // namespace
} // namespace orvix
