// libFuzzer target over the registered-scenario list reader ("index.dat"):
// any bytes load without a crash into a list sorted by id whose status bits
// agree with the ids, and every entry the file can carry comes back the
// same after a save and a second load.
#include "orvix/compiler/direct_scenario_list.h"
#include "platform/text_encoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A value that survives the file: storable, not empty (an empty quoted value
// reads on to the next quotation mark) and unchanged by the code page.
bool Survives(const std::string& text) {
    return !text.empty() && orvix::IsStorableEntryText(text) &&
           orvix::Cp949ToUtf8(orvix::Utf8ToCp949(text)) == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvix::CDirectScenarioList list;
    list.LoadText(std::string(reinterpret_cast<const char*>(data), size));
    for (size_t i = 0; i < list.m_entries.size(); ++i) {
        const orvix::DirectScenarioEntry& e = list.m_entries[i];
        if (i > 0 && list.m_entries[i - 1].id > e.id) std::abort();
        if (((e.status & orvix::kEntryNegativeId) != 0) != (e.id < 0)) std::abort();
        if (list.FindById(e.id) < 0 || list.FindById(e.id) > static_cast<int>(i)) std::abort();
    }
    const int free = list.FindFreeId();
    if (free < 0 || list.FindById(free) >= 0) std::abort();

    orvix::CDirectScenarioList kept;
    for (const orvix::DirectScenarioEntry& e : list.m_entries)
        if (Survives(e.path) && Survives(e.description) && Survives(e.modified)) kept.m_entries.push_back(e);
    orvix::CDirectScenarioList again;
    again.LoadText(kept.SaveText());
    if (again.m_entries.size() != kept.m_entries.size()) std::abort();
    for (size_t i = 0; i < kept.m_entries.size(); ++i) {
        const orvix::DirectScenarioEntry& a = kept.m_entries[i];
        const orvix::DirectScenarioEntry& b = again.m_entries[i];
        if (a.id != b.id || a.path != b.path || a.description != b.description || a.modified != b.modified)
            std::abort();
    }
    return 0;
}
