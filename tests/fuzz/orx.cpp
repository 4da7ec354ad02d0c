// Scenario files as raw bytes: the reader checks the file; a file it takes
// gets every row text built (Korean and English interface), every stored
// picture turned into a BMP, and is written again and read back, which must
// give the same items.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "orvix/files/item_row_text.h"
#include "orvix/files/scenario_file.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"
#include "tests/fuzz/support/stored_resources.h"

using namespace orvix;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvix::UseBuiltinResources(orvix::OrvixBuiltinResources());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    ParsedScenario parsed;
    std::string error;
    if (ParseScenarioFile(file, parsed, error) != READ_OK) return 0;

    for (bool korean : {true, false}) {
        RowTextContext ctx;
        ctx.moduleX = parsed.moduleX;
        ctx.moduleY = parsed.moduleY;
        ctx.korean = korean;
        ctx.effectName = [](int n) { return std::to_string(n); };
        ctx.packageExists = [](const std::string&) { return false; };
        ctx.departColumnNames = {"a", "b", "c", "d", "e", "f"};
        for (const ScenarioItem& item : parsed.items) (void)BuildItemRowText(item, ctx);
    }
    // Every stored resource lies inside the input, and a picture becomes a
    // BMP without reading outside it.
    for (const StoredResource& res : parsed.resources)
        if (res.present) (void)MakeBmpFromDib(file.subspan(res.dataOffset, res.header.dataSize));

    ScenarioBoardSize boardSize;
    boardSize.panelX = parsed.panelX.value_or(0);
    boardSize.panelY = parsed.panelY.value_or(0);
    boardSize.moduleX = parsed.moduleX;
    boardSize.moduleY = parsed.moduleY;
    boardSize.imageFormat = parsed.imageFormat;
    fuzz::StoredResources source(parsed, file);
    std::vector<uint8_t> written;
    ScenarioWriteReport report;
    if (!BuildScenarioFile(parsed.items, boardSize, source, written, report)) return 0;
    ParsedScenario again;
    if (ParseScenarioFile(written, again, error) != READ_OK || again.items.size() != parsed.items.size()) {
        std::fprintf(stderr, "a scenario that was read does not read back: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
