#include <cstdarg>
#include <cstdio>

#include "orvix/files/item_row_text.h"

#include "orvix/model/editor_geometry.h"
#include "orvix/model/format_names.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"

namespace orvix {

namespace {

std::string Format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    big.resize(static_cast<size_t>(n));
    return big;
}

std::string Utf8(const std::string& cp949) { return Cp949ToUtf8(cp949); }

// The few words of the descriptions, Korean in the Korean interface and
// English in every other, as the name tables of the program are chosen.
struct RowWords {
    const char* am;
    const char* pm;
    const char* waitFormat[3];  // seconds, milliseconds, minutes
    const char* clockFormat;
    const char* externalInfoFormat;
    const char* brightnessFormat;
    const char* colourNames[8];  // the named colours, in their table's order
    const char* fillColorFormat;
    const char* ddayPrefix;
    const char* accidentKinds[6];
};
constexpr RowWords kKoreanWords = {"오전", "오후", {"%d초", "%d ms", "%d분"}, "크기:%d, 종류:%d, %d초, %s",
                                   "%s - 크기:%d, %s", "밝기:%d, %s %d:%02d",
                                   {"검정", "빨강", "초록", "노랑", "파랑", "자홍", "청록", "흰색"},
                                   "채움색 : %s", "달성예정일 : ",
                                   {"목표일", "달성일", "달성률", "달성예정일", "시작일", "현재일"}};
constexpr RowWords kEnglishWords = {"AM", "PM", {"%d sec", "%d ms", "%d min"}, "Size:%d, Type:%d, %dsec, %s",
                                    "%s - Size:%d, %s", "Bright:%d, %s %d:%02d",
                                    {"Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "White"},
                                    "Fill Color : %s", "Arrange : ",
                                    {"Target", "Achieve", "Achieve Rate", "Arrange", "Begin", "Current"}};
const RowWords& Words(const RowTextContext& ctx) { return ctx.korean ? kKoreanWords : kEnglishWords; }

const char* HalfDay(int hour, const RowWords& w) { return hour <= 11 ? w.am : w.pm; }
int Hour12(int hour) {
    int h = hour >= 12 ? hour - 12 : hour;
    return h == 0 ? 12 : h;
}

// COLORREF of three stored bytes blue, green, red.
uint32_t ColourRefFromBgr(uint8_t blue, uint8_t green, uint8_t red) {
    return static_cast<uint32_t>(blue) << 16 | static_cast<uint32_t>(green) << 8 | red;
}

std::string DateText(uint32_t yymmdd) {
    unsigned yy = yymmdd / 10000, mm = yymmdd / 100 % 100, dd = yymmdd % 100;
    return Format("20%02u%s %u%s %u%s", yy, LoadResString(61543).c_str(), mm,
                  LoadResString(61544).c_str(), dd, LoadResString(61545).c_str());
}

// The readers and the print search the colour table (a colour outside it
// has no name); the editor's dialogs report a picker index, 0 (Black) for a
// colour outside the table.
// The name is in the row's language.
std::string ColourNameAt(uint32_t colorref, RowTextPlace place, const RowWords& words) {
    for (size_t i = 0; i < kNamedColors.size(); ++i)
        if (kNamedColors[i].colorRef == colorref) return words.colourNames[i];
    if (place == RowTextPlace::Insert || place == RowTextPlace::Edit) return words.colourNames[0];
    return {};
}

bool ReaderPlace(RowTextPlace p) {
    return p == RowTextPlace::Open || p == RowTextPlace::InsertScenario || p == RowTextPlace::Paste ||
           p == RowTextPlace::Print;
}

std::string FirstName(const ScenarioItem& item) {
    return item.images.empty() ? std::string() : Utf8(item.images[0].name);
}

}  // namespace

std::string NamedColourName(uint32_t colorref) {
    for (const NamedColor& c : kNamedColors)
        if (c.colorRef == colorref) return c.name;
    return {};
}

ItemRowText BuildItemRowText(const ScenarioItem& item, const RowTextContext& ctx) {
    ItemRowText row;
    unsigned id = ItemTypeNameId(item.type);
    if (id == 0) {
        // A type this program does not know: kept, played as nothing, and
        // listed so the list stays row for row with the items.
        row.typeName = Format("0x%04X", item.type);
        return row;
    }
    row.typeName = LoadResString(id);
    const RowWords& words = Words(ctx);
    std::string& d = row.description;
    switch (item.type) {
    case ITEM_IMAGE:
    case ITEM_ANIMATION:
        d = FirstName(item);
        break;
    case ITEM_CHAR_LINE: {
        std::string bytes;
        // A zero byte would end the text where the list shows it: left out.
        auto put = [&bytes](unsigned b) {
            if (b != 0) bytes += static_cast<char>(b);
        };
        for (size_t i = 0; i < item.subCount && i < item.images.size(); ++i) {
            uint16_t code = item.images[i].code;
            if (code > 0x80) put(code >> 8);
            put(code & 0xFF);
        }
        d = Utf8(bytes);
        break;
    }
    case ITEM_BUILTIN_IMAGE: {
        const ImageFileEntry* e = item.images.empty() ? nullptr : &item.images[0];
        std::string name = e ? e->name : std::string();
        unsigned type = e ? e->value : 0;
        unsigned code = e ? e->code : 0;
        // Only the readers and the print look the package up.
        bool found = !ReaderPlace(ctx.place) ||
                     (ctx.packageExists && ctx.packageExists(ctx.imagePackageDir + Utf8(name)));
        if (e == nullptr)
            d.clear();
        else if (found)
            d = Format("%s - Type:%d, Code:%d", Utf8(name).c_str(), static_cast<int>(type),
                       static_cast<int>(code));
        else
            d = Format("Embed File Not Found - Type:%d, Code:%d", static_cast<int>(type),
                       static_cast<int>(code));
        break;
    }
    case ITEM_COLOR:
        d = Format(words.fillColorFormat,
                   ColourNameAt(ColourRefFromBgr(item.color.blue, item.color.green, item.color.red), ctx.place, words)
                       .c_str());
        break;
    case ITEM_REGION: {
        int mx = ctx.moduleX > 0 ? ctx.moduleX : 16;
        int my = ctx.moduleY > 0 ? ctx.moduleY : 16;
        int firstCol = item.region.x / mx + 1;
        int firstRow = item.region.y / my + 1;
        d = Format("%d,%d ~ %d,%d", firstCol, firstRow, firstCol + item.region.width / mx - 1,
                   firstRow + item.region.height / my - 1);
        break;
    }
    case ITEM_WAIT:
        d = Format(words.waitFormat[item.waitUnit < 2 ? item.waitUnit : 2],
                   static_cast<int>(item.waitAmount));
        break;
    case ITEM_EFFECT:
        d = ctx.effectName ? ctx.effectName(item.effect.settings.number) : std::string();
        break;
    case ITEM_TEXT:
        d = Utf8(item.textBlock.text);
        break;
    case ITEM_RTF: {
        const std::string& t = item.textBlock.text;
        // Files made on Windows separate folders with '\\', ours with '/'.
        size_t slash = t.find_last_of("\\/");
        d = Utf8(slash == std::string::npos ? t : t.substr(slash + 1));
        break;
    }
    case ITEM_CLOCK: {
        unsigned style = item.clockStyle;
        unsigned index = (~style >> 4) & 7;
        d = Format(words.clockFormat, static_cast<int>((style & 15) + 1),
                   static_cast<int>(style >> 8), static_cast<int>(item.clockSeconds),
                   words.colourNames[index]);
        break;
    }
    case ITEM_REGION_EFFECT:
        d = Format("%d, %d, %d, %d", static_cast<int>(item.panZoom.endX),
                   static_cast<int>(item.panZoom.endY), static_cast<int>(item.panZoom.endWidth),
                   static_cast<int>(item.panZoom.endHeight));
        break;
    case ITEM_TIME_SCHEDULE: {
        int t = static_cast<uint16_t>(item.hourly.startTime);
        int h = t / 100;
        d = Format("%s %d:%02d", HalfDay(h, words), Hour12(h), t % 100);
        break;
    }
    case ITEM_TAB:
        d = "Local Tab Position";
        break;
    case ITEM_EXTERNAL_INFO: {
        const auto& x = item.externalInfo;
        d = Format(words.externalInfoFormat, GetExternalInfoFormatName(x.displayFormat, ctx.korean).c_str(),
                   static_cast<int>((x.sizeStyle & 127) + 1),
                   ColourNameAt(ColourRefFromBgr(x.color.blue, x.color.green, x.color.red), ctx.place, words).c_str());
        break;
    }
    case ITEM_NO_ACCIDENT: {
        // The readers take a stored kind modulo 6, the editor's dialog counts
        // one of 6 or more as 0; both name it in the interface language.
        const unsigned stored = item.noAccident.displayItem;
        d = words.accidentKinds[ReaderPlace(ctx.place) ? stored % 6 : (stored < 6 ? stored : 0)];
        break;
    }
    case ITEM_DDAY: {
        uint32_t date = item.dday.targetDate;
        // A scenario read whole (File > Open, a sample) and the printed
        // table leave out the final full stop.
        const bool noStop = ctx.place == RowTextPlace::Open || ctx.place == RowTextPlace::Print;
        d = words.ddayPrefix + Format(noStop ? "20%02u. %02u. %02u" : "20%02u. %02u. %02u.", date / 10000,
                                      date / 100 % 100, date % 100);
        break;
    }
    case ITEM_DEPT_NO_ACCIDENT: {
        // Six columns exist; a stored column beyond them has no name.
        unsigned column = item.department.column;
        std::string columnName = column < 6 && column < ctx.departColumnNames.size()
                                     ? ctx.departColumnNames[column]
                                     : std::string();
        d = Format("%s%d - %s", LoadResString(61565).c_str(),
                   static_cast<int>(item.department.department) + 1, columnName.c_str());
        break;
    }
    case ITEM_MOVIE:
        if (ctx.place == RowTextPlace::InsertScenario || ctx.place == RowTextPlace::Paste) {
            d = Utf8(item.tail.movieName);
            break;
        }
        d = Format("%s - %s:%d", Utf8(item.tail.movieName).c_str(), LoadResString(61553).c_str(),
                   static_cast<int>(item.tail.repeatCount));
        break;
    case ITEM_BRIGHTNESS: {
        int t = static_cast<uint16_t>(item.brightness.time);
        int h = t / 100;
        d = Format(words.brightnessFormat, static_cast<int>(item.brightness.level), HalfDay(h, words),
                   Hour12(h), t % 100);
        break;
    }
    case ITEM_KEY_ID:
        d = Format("OUT_KID : %d", static_cast<int>(item.keyId.keyId));
        break;
    case ITEM_DATE_SCHEDULE:
        d = DateText(item.dateSchedule.firstDate) + " ~ " + DateText(item.dateSchedule.lastDate);
        break;
    case ITEM_ANNUAL_SCHEDULE:
        d = Format("%d.%d ~ %d.%d", static_cast<int>(item.annual.year), 1,
                   static_cast<int>(item.annual.year), 12);
        break;
    case ITEM_EXTERNAL_OUTPUT:
        // The port is a byte 0-255: printed unsigned (port 200 is "com200").
        d = Format("com%d %d", static_cast<int>(item.externalOutput.port),
                   static_cast<int>(item.externalOutput.value));
        break;
    default:
        break;
    }
    return row;
}

}  // namespace orvix
