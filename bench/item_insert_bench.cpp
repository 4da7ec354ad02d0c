// Insert commands through the item store and its list (2,000 against
// 20,000 items: the time per item should stay flat), and the item table's
// print layout of a 2,000-item scenario against measuring its texts alone.
#include "orvix/files/item_row_text.h"
#include "orvix/files/item_table_print.h"
#include "orvix/model/item_dialogs.h"
#include "orvix/model/item_store.h"
#include "orvix/model/testing/fake_services.h"

#include <benchmark/benchmark.h>

using namespace orvix;

namespace {

// Spreads the values by index: item 125 gets hour 5, minute 5 and brightness 25. The combination
// repeats every 600 items, the least common multiple of 24, 60 and 100.
ScenarioItem Typed(int i) {
    ScenarioItem item = NewItem(ITEM_BRIGHTNESS);
    ApplyDialogValues({{{"m_nHour", i % 24}, {"m_nMinute", i % 60}, {"m_nBrightness", i % 100}}}, {}, item);
    return item;
}

void BM_InsertAtEnd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<ScenarioItem> items;
        test::FakeItemList list;
        // Declared after the vector and the list it is given, so it is destroyed before them.
        ItemStore store(items, &list, {[] {}, [] {}});
        RowTextContext ctx;
        ctx.place = RowTextPlace::Insert;
        for (int i = 0; i < n; ++i) {
            const ScenarioItem item = Typed(i);
            const ItemRowText row = BuildItemRowText(item, ctx);
            // The position is asked of the list again for each insert, since the previous one may
            // have moved it. Building the item and its row text is part of the time too.
            store.InsertWithRow(item, row.typeName, row.description, list.GetInsertIndex());
        }
        benchmark::DoNotOptimize(items.data());
    }
    // Counts n items a pass, so a flat cost per item shows as equal rates for 2,000 and 20,000.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InsertAtEnd)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Every character 6 units wide, lines 10 high, 600 dots per inch.
struct FixedSurface : ITextSurface {
    // At 600 dots per inch, 4960 by 7016 is about 8.27 by 11.69 inches, an A4 page.
    int PageWidth() const override { return 4960; }
    int PageHeight() const override { return 7016; }
    int DotsPerInch() const override { return 600; }
    void SelectFont(const ReportFont&) override {}
    // Counts bytes: "abc" is 18 wide, and a character stored in two bytes is 12.
    int TextWidth(const std::string& s) override { return 6 * static_cast<int>(s.size()); }
    int TextHeight() override { return 10; }
    void DrawText(int, int, const std::string& s, uint32_t) override { benchmark::DoNotOptimize(s.data()); }
    void DrawRule(int, int, int, int, uint32_t) override {}
    bool StartPage() override { return true; }
    void EndPage() override {}
};

// Both print benchmarks use these same items, so their times can be set against each other.
std::vector<ScenarioItem> Scenario() {
    std::vector<ScenarioItem> items;
    for (int i = 0; i < 2000; ++i) items.push_back(Typed(i));
    return items;
}

void BM_PrintLayout2000(benchmark::State& state) {
    const std::vector<ScenarioItem> items = Scenario();
    for (auto _ : state) {
        // A new surface and printer for each pass, so no layout state carries over.
        FixedSurface surface;
        CReportPrinter printer(surface);
        benchmark::DoNotOptimize(PrintItemTable(printer, items, {}, {}));
    }
}
BENCHMARK(BM_PrintLayout2000)->Unit(benchmark::kMillisecond);

void BM_MeasureTexts2000(benchmark::State& state) {
    const std::vector<ScenarioItem> items = Scenario();
    RowTextContext ctx;
    ctx.place = RowTextPlace::Print;
    for (auto _ : state) {
        FixedSurface surface;
        long total = 0;
        for (const ScenarioItem& item : items) {
            const ItemRowText row = BuildItemRowText(item, ctx);
            // Two widths an item and no layout: the baseline for the full print.
            total += surface.TextWidth(row.typeName) + surface.TextWidth(row.description);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_MeasureTexts2000)->Unit(benchmark::kMillisecond);

} // namespace
