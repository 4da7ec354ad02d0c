// Registered scenarios: the first byte picks the reader. 0: the pack's side
// record ("reg<id>.inf"), which must write back to a record that reads the
// same, and which names every field it was read from. Else: the registered
// scenario file itself, read into an item array with its embedded pictures
// put in a private work folder (emptied after each input).
#include "orvix/compiler/registered_convert.h"
#include "tests/fuzz/support/private_input.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    if (size < 1) return 0;
    if (data[0] == 0) {
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        RegisteredBuild build;
        if (!ParseRegisteredBuild(text, build)) return 0;
        for (const char* key : {"source=", "time=", "format=", "panelx=", "panely=", "modulex=", "moduley="}) {
            const std::string k = key;
            if (text.compare(0, k.size(), k) != 0 && text.find("\n" + k) == std::string::npos) std::abort();
        }
        RegisteredBuild again;
        if (!ParseRegisteredBuild(FormatRegisteredBuild(build), again) || !(again == build)) std::abort();
        return 0;
    }
    static fuzz::PrivateInputFile file("orvix-fuzz-registered");
    static fuzz::PrivateWorkFolder work("orvix-fuzz-registered-work");
    std::vector<ScenarioItem> items;
    std::string why;
    const int r = ReadStoredScenario(file.Hold({data + 1, size - 1}), work.Path(), items, why);
    if (r != 0 && !items.empty()) std::abort();
    work.Clear();
    return 0;
}
