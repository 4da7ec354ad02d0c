// What the fuzzer and the corpus replay do with one input: check it as a
// scenario file and, when it passes, build every row text. Never writes a
// file. Returns the reader's result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "orvix/files/item_row_text.h"
#include "orvix/files/scenario_file.h"

namespace orvix {

inline int FuzzScenarioFileInput(const uint8_t* data, size_t size) {
    ParsedScenario parsed;
    std::string error;
    ScenarioReadResult r = ParseScenarioFile(std::span<const uint8_t>(data, size), parsed, error);
    if (r != READ_OK) return r;
    RowTextContext ctx;
    ctx.moduleX = parsed.moduleX;
    ctx.moduleY = parsed.moduleY;
    size_t total = 0;
    for (const ScenarioItem& item : parsed.items) total += BuildItemRowText(item, ctx).description.size();
    // Every stored resource lies inside the input, and a picture becomes a
    // BMP without reading outside it.
    for (const StoredResource& res : parsed.resources)
        if (res.present) total += MakeBmpFromDib(std::span<const uint8_t>(data, size).subspan(res.dataOffset, res.header.dataSize)).size();
    return total == static_cast<size_t>(-1) ? -1 : r;
}

}  // namespace orvix
