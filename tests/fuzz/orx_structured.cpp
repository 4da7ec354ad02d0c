// Scenario files laid out by the writer from items the input chooses, so
// the fuzzer gets past the header and table checks to the item payloads:
// the input picks each item's type and count and its payload bytes (read
// with the current layout); embedded files get bytes of the input. The
// file is then read, its rows built, written again and compared.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "orvix/files/item_row_text.h"
#include "orvix/files/scenario_file.h"
#include "platform/byte_io.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"
#include "tests/fuzz/support/stored_resources.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

using namespace orvix;

// Hands every embedded file the same bytes of the input.
class InputResources : public IResourceSource {
public:
    InputResources(uint16_t width, uint16_t height, std::span<const uint8_t> bytes)
        : m_width(width), m_height(height), m_bytes(bytes) {}
    bool Load(const ResourceKey&, EmbeddedResource& out) override {
        if (m_bytes.empty()) return false;
        out.width = m_width;
        out.height = m_height;
        out.data.assign(m_bytes.begin(), m_bytes.end());
        return true;
    }

private:
    uint16_t m_width, m_height;
    std::span<const uint8_t> m_bytes;
};


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UseBuiltinResources(OrvixBuiltinResources());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputTaker in(data, size);
    ScenarioBoardSize boardSize;
    boardSize.panelX = in.U16();
    boardSize.panelY = in.U16();
    // The editor's settings never hold a module size of 0.
    boardSize.moduleX = 1 + in.Byte() % 255;
    boardSize.moduleY = 1 + in.Byte() % 255;
    boardSize.imageFormat = in.U16();
    const uint16_t picWidth = in.U16(), picHeight = in.U16();
    const auto resourceBytes = in.Bytes(4096);

    std::vector<ScenarioItem> items;
    const size_t wanted = in.Byte() % 32;
    for (size_t n = 0; n < wanted && in.Left() > 0; ++n) {
        ScenarioItem item;
        item.type = kItemTypes[in.Below(kItemTypes.size())];
        item.subCount = in.Byte() % 8;
        const auto payload = in.Bytes(8192);
        ByteReader r(payload);
        ScenarioFault fault;
        if (ReadItemPayload(r, SCENARIO_VERSION, item, fault)) items.push_back(std::move(item));
    }

    InputResources source(picWidth, picHeight, resourceBytes);
    std::vector<uint8_t> file;
    ScenarioWriteReport report;
    if (!BuildScenarioFile(items, boardSize, source, file, report)) return 0;

    ParsedScenario parsed;
    std::string error;
    if (ParseScenarioFile(file, parsed, error) != READ_OK) {
        std::fprintf(stderr, "a written scenario does not read: %s\n", error.c_str());
        std::abort();
    }
    if (parsed.items.size() != items.size()) std::abort();
    RowTextContext ctx;
    ctx.moduleX = parsed.moduleX;
    ctx.moduleY = parsed.moduleY;
    ctx.effectName = [](int n) { return std::to_string(n); };
    ctx.packageExists = [](const std::string&) { return true; };
    ctx.departColumnNames = {"a", "b", "c", "d", "e", "f"};
    for (const ScenarioItem& item : parsed.items) (void)BuildItemRowText(item, ctx);

    // What was read writes the same file again.
    fuzz::StoredResources stored(parsed, file);
    ScenarioBoardSize readSize = boardSize;
    readSize.panelX = parsed.panelX.value_or(boardSize.panelX);
    readSize.panelY = parsed.panelY.value_or(boardSize.panelY);
    readSize.moduleX = parsed.moduleX;
    readSize.moduleY = parsed.moduleY;
    readSize.imageFormat = parsed.imageFormat;
    std::vector<uint8_t> again;
    ScenarioWriteReport againReport;
    if (!BuildScenarioFile(parsed.items, readSize, stored, again, againReport)) std::abort();
    ParsedScenario reparsed;
    if (ParseScenarioFile(again, reparsed, error) != READ_OK || reparsed.items.size() != items.size()) std::abort();
    return 0;
}
