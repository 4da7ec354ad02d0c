// Writes the sample scenarios that ship in the program's Sample folder,
// built through the same record builders the Insert commands use and the
// same writer File > Save uses.
//
//   orvix-make-samples OUTDIR
//
// Run it from resources/samples: the picture item names "sample.jpg" by a
// relative path, so the saved file holds no path of the machine it was made
// on (opening a sample extracts the embedded copy into the temp folder).
// OUTDIR receives "Getting started/Text, clock and picture.orx" and
// "Getting started/Effects.orx".
#include "orvix/files/resource_source.h"
#include "orvix/files/scenario_file.h"
#include "orvix/model/item_dialogs.h"
#include "orvix/render/effect_catalogue.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace orvix;

namespace {

ItemDialogContext Board() {
    ItemDialogContext c;
    c.panelX = 96;
    c.panelY = 32;
    c.moduleX = 16;
    c.moduleY = 16;
    return c;
}

bool Add(std::vector<ScenarioItem>& items, uint16_t type, DialogValues v) {
    ScenarioItem item = NewItem(type);
    if (!ApplyDialogValues(v, Board(), item)) {
        std::fprintf(stderr, "type %u: the values make no record\n", unsigned(type));
        return false;
    }
    items.push_back(item);
    return true;
}

bool AddText(std::vector<ScenarioItem>& items, const std::string& line) {
    DialogValues v = InsertDialogValues(ITEM_TEXT, Board());
    v.strings["m_strRtf"] = "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl;\\red255\\green200\\blue0;}"
                            "\\f0\\fs20\\cf1 " + line + "\\par}";
    int why = 0;
    std::optional<ScenarioItem> t = MakeTextItem(v, line, false, why);
    if (!t) {
        std::fprintf(stderr, "text \"%s\": message %d\n", line.c_str(), why);
        return false;
    }
    items.push_back(*t);
    return true;
}

bool AddEffect(std::vector<ScenarioItem>& items, int number) {
    const EffectCatalogueEntry* e = FindEffectEntry(number);
    if (!e) {
        std::fprintf(stderr, "effect %d is not in the catalogue\n", number);
        return false;
    }
    const int group = FindEffectGroup(number), index = FindEffectIndex(number);
    return Add(items, ITEM_EFFECT,
               {{{"m_nEffect", number},
                 {"m_nFrames", GetEffectFrames(group, index, {Board().panelX, Board().panelY})},
                 {"m_nDelay", GetEffectDelay(group, index)}}});
}

bool AddWait(std::vector<ScenarioItem>& items, int seconds) {
    return Add(items, ITEM_WAIT, {{{"m_nWaitValue", seconds}, {"m_nWaitUnit", 0}}});
}

bool Write(const std::vector<ScenarioItem>& items, const std::filesystem::path& out) {
    ScenarioBoardSize size;
    size.panelX = Board().panelX;
    size.panelY = Board().panelY;
    FileResourceSource source;
    std::vector<uint8_t> bytes;
    ScenarioWriteReport report;
    if (!BuildScenarioFile(items, size, source, bytes, report) || !report.notEmbedded.empty()) {
        std::fprintf(stderr, "%s: %s%s\n", out.string().c_str(), report.error.c_str(),
                     report.notEmbedded.empty() ? "" : " (a picture could not be embedded)");
        return false;
    }
    std::filesystem::create_directories(out.parent_path());
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f.good()) return false;
    std::printf("%s: %zu items, %zu bytes\n", out.string().c_str(), items.size(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvix-make-samples OUTDIR (run in resources/samples)\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "Getting started";

    // A greeting, the time for ten seconds, then the picture.
    std::vector<ScenarioItem> basic;
    bool ok = AddText(basic, "Welcome") && AddEffect(basic, 1) && AddWait(basic, 2);
    ok = ok && Add(basic, ITEM_CLOCK, {{{"m_nSize", 1}, {"COLOR_INDEX", 3}, {"m_nFormat", 0}, {"m_nSeconds", 10}}});
    basic.push_back(MakePictureItem("sample.jpg", 1));
    ok = ok && AddEffect(basic, 23) && AddWait(basic, 3);
    ok = ok && Write(basic, dir / "Text, clock and picture.orx");

    // One text and one picture shown through a handful of effects.
    std::vector<ScenarioItem> effects;
    ok = ok && Add(effects, ITEM_COLOR, {{{"m_crColor", 0x00FFFF}}});
    ok = ok && AddText(effects, "Orvix effects");
    for (int number : {1, 3, 16, 20}) ok = ok && AddEffect(effects, number) && AddWait(effects, 1);
    effects.push_back(MakePictureItem("sample.jpg", 1));
    for (int number : {2, 4, 23}) ok = ok && AddEffect(effects, number) && AddWait(effects, 1);
    ok = ok && Write(effects, dir / "Effects.orx");
    return ok ? 0 : 1;
}
