// Writes the sample scenarios that ship in the program's Sample folder,
// built through the same record builders the Insert commands use and the
// same writer File > Save uses.
//
//   orvix-make-samples OUTDIR
//
// Run it from resources/samples: the picture, animation, rich-text and
// movie items name "sample.jpg", "blink.gif", "sample.rtf" and
// "sample.kmv" by relative paths, so the saved file holds no path of the
// machine it was made on (opening a sample extracts the embedded copies
// into the temp folder). OUTDIR receives "Getting started/Text, clock and
// picture.orx", "Getting started/Effects.orx" and "Getting started/Every
// item type.orx".
#include "orvix/files/resource_source.h"
#include "orvix/files/scenario_file.h"
#include "orvix/model/item_dialogs.h"
#include "orvix/render/effect_catalogue.h"
#include "platform/file_io.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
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

// A character line of `text` (ASCII) as older scenario files hold it, in
// yellow on black (every entry carries the line's colours).
ScenarioItem CharLine(const std::string& text) {
    ScenarioItem line = NewItem(ITEM_CHAR_LINE);
    for (char ch : text) {
        ImageFileEntry e;
        e.attribute = 14;  // point size
        e.path = "DejaVu Sans";
        e.name = "Regular";
        e.code = static_cast<uint8_t>(ch);
        e.value = 0xFFFF00;  // text colour as the file keeps it (0x00RRGGBB): yellow
        e.value2 = 0;        // background
        line.images.push_back(e);
    }
    line.subCount = static_cast<uint16_t>(line.images.size());
    return line;
}

// One item of every type, each made as its Insert command makes it. Every
// item that draws is followed by an effect, which brings its picture onto
// the board (a wait or a region alone shows nothing new), so one pass shows
// each of them; their colours are ones an RGY board lights.
bool EveryItemType(std::vector<ScenarioItem>& items) {
    bool ok = Add(items, ITEM_COLOR, {{{"m_crColor", 0x00FFFF}}}) && AddEffect(items, 1) && AddWait(items, 1);
    ok = ok && AddText(items, "Every item") && AddEffect(items, 1) && AddWait(items, 1);
    items.push_back(CharLine("Line"));
    ok = ok && AddEffect(items, 3) && AddWait(items, 1);
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadWholeFile("sample.rtf", bytes, 16 << 20, &why) || bytes.empty()) {
        std::fprintf(stderr, "sample.rtf: %s (run in resources/samples)\n", bytes.empty() && why.empty() ? "empty" : why.c_str());
        return false;
    }
    const std::string rtf(bytes.begin(), bytes.end());
    items.push_back(MakeRtfItem("sample.rtf", rtf));
    ok = ok && AddEffect(items, 16) && AddWait(items, 1);
    items.push_back(MakePictureItem("sample.jpg", 1));
    ok = ok && AddEffect(items, 2);
    ok = ok && Add(items, ITEM_REGION_EFFECT,
                   {{{"m_nPlayTime", 2000}},
                    {},
                    {{"m_rcReference", {0, 0, 96, 32}}, {"m_rcSelection", {24, 8, 72, 24}}}});
    items.push_back(MakePictureItem("blink.gif", 4));
    ok = ok && AddEffect(items, 1) && AddWait(items, 1);
    items.push_back(MakeMovieItem("sample.kmv", 1));
    ok = ok && Add(items, ITEM_REGION, {{{"m_nStartX", 1}, {"m_nStartY", 1}, {"m_nEndX", 3}, {"m_nEndY", 2}}});
    ok = ok && Add(items, ITEM_CLOCK, {{{"m_nSize", 0}, {"COLOR_INDEX", 3}, {"m_nFormat", 1}, {"m_nSeconds", 3}}});
    ok = ok && Add(items, ITEM_REGION, {{{"m_nStartX", 4}, {"m_nStartY", 1}, {"m_nEndX", 6}, {"m_nEndY", 2}}});
    ok = ok && Add(items, ITEM_EXTERNAL_INFO, {{{"m_nSize", 1}, {"m_nFormat", 3}, {"m_crColor", 0x00FF00}}});
    ok = ok && AddEffect(items, 1) && AddWait(items, 1);
    ok = ok && Add(items, ITEM_REGION, {{{"m_nStartX", 1}, {"m_nStartY", 1}, {"m_nEndX", 6}, {"m_nEndY", 2}}});
    ok = ok && Add(items, ITEM_NO_ACCIDENT, {{{"m_nKind", 1}, {"m_nSize", 1}, {"m_nColorIndex", 3}}});
    ok = ok && AddEffect(items, 1) && AddWait(items, 1);
    ok = ok && Add(items, ITEM_DEPT_NO_ACCIDENT, {{{"m_nColumn", 1}, {"m_nSize", 1}, {"m_nColorIndex", 6}, {"m_nDepartment", 1}}});
    ok = ok && AddEffect(items, 1) && AddWait(items, 1);
    ok = ok && Add(items, ITEM_DDAY, {{{"m_nTargetDate", 301231}, {"m_nForm", 1}, {"m_nSize", 1}, {"m_nColorIndex", 1}}});
    ok = ok && AddEffect(items, 1) && AddWait(items, 2);
    // A picture of a built-in image package: the board's own package
    // pictures (a missing package shows as a small black square).
    items.push_back(MakeBuiltInImageItem("Orvix signs.kep", 1, 0));
    // Only events follow: without a wait the first text would take the
    // board again at once.
    ok = ok && AddEffect(items, 1) && AddWait(items, 2);
    ok = ok && Add(items, ITEM_TAB, {{}, {}, {{"m_tabPositions", std::vector<uint32_t>(256, 0)}}});
    ok = ok && Add(items, ITEM_TIME_SCHEDULE, {{{"m_nHour", 8}, {"m_nMinute", 0}}});
    ok = ok && Add(items, ITEM_DATE_SCHEDULE, {{{"m_nFromDate", 270101}, {"m_nToDate", 271231}}});
    ok = ok && Add(items, ITEM_ANNUAL_SCHEDULE,
                   {{{"m_nYear", 2027}, {"m_nWeekdays", 1}, {"m_nDayCount", 1}, {"m_nListLength", 16}}, {},
                    {{"m_dayList", {0x41, 1, 9}}}});
    ok = ok && Add(items, ITEM_BRIGHTNESS, {{{"m_nHour", 20}, {"m_nMinute", 0}, {"m_nBrightness", 60}}});
    ok = ok && Add(items, ITEM_KEY_ID, {{{"m_nKeyId", 1}}});
    ok = ok && Add(items, ITEM_EXTERNAL_OUTPUT, {{{"m_nPort", 1}, {"m_nValue", 1}}});
    return ok;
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
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    // Written to a temporary file and renamed into place: a failed write
    // keeps the sample that is there.
    std::string why;
    if (!WriteFileAtomic(out.string(), bytes, &why)) {
        std::fprintf(stderr, "%s: %s\n", out.string().c_str(), why.c_str());
        return false;
    }
    std::printf("%s: %zu items, %zu bytes\n", out.string().c_str(), items.size(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit must turn into a failed write that is reported,
    // not into a kill.
    std::signal(SIGXFSZ, SIG_IGN);
    const char* const usage = "usage: orvix-make-samples OUTDIR (run in resources/samples)\n";
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    // A usage error names the argument and why.
    std::string why;
    if (argc < 2) why = "no output folder given";
    else if (argv[1][0] == 0) why = "the output folder is an empty name";
    else if (argv[1][0] == '-') why = std::string("unknown argument ") + argv[1];
    else if (argc > 2) why = std::string("extra argument ") + argv[2];
    if (!why.empty()) {
        std::fprintf(stderr, "orvix-make-samples: %s\n%s", why.c_str(), usage);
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
    ok = ok && Add(effects, ITEM_COLOR, {{{"m_crColor", 0x00FFFF}}}) && AddEffect(effects, 1) && AddWait(effects, 1);
    ok = ok && AddText(effects, "Orvix effects");
    for (int number : {1, 3, 16, 20}) ok = ok && AddEffect(effects, number) && AddWait(effects, 1);
    effects.push_back(MakePictureItem("sample.jpg", 1));
    for (int number : {2, 4, 23}) ok = ok && AddEffect(effects, number) && AddWait(effects, 1);
    ok = ok && Write(effects, dir / "Effects.orx");

    std::vector<ScenarioItem> every;
    ok = ok && EveryItemType(every) && Write(every, dir / "Every item type.orx");
    return ok ? 0 : 1;
}
