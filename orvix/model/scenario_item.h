// The record of one scenario item. Every item type uses a few of its fields;
// the others keep their zero or empty values. The fixed blocks have one codec
// each (below), shared by the scenario file, the clipboard and board data.
#pragma once

#include "effect_settings.h"
#include "platform/record_fields.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvix {

enum ItemType : uint16_t {
    ITEM_IMAGE = 1,
    ITEM_CHAR_LINE = 2,
    ITEM_BUILTIN_IMAGE = 3,
    ITEM_COLOR = 4,
    ITEM_REGION = 8,
    ITEM_WAIT = 16,
    ITEM_EFFECT = 32,
    ITEM_TEXT = 64,
    ITEM_RTF = 128,
    ITEM_ANIMATION = 256,
    ITEM_CLOCK = 512,
    ITEM_REGION_EFFECT = 1024,
    ITEM_TIME_SCHEDULE = 2048,
    ITEM_TAB = 4096,
    ITEM_EXTERNAL_INFO = 8192,
    ITEM_NO_ACCIDENT = 0x4000,
    ITEM_DDAY = 0x4001,
    ITEM_DEPT_NO_ACCIDENT = 0x4002,
    ITEM_MOVIE = 0x4400,
    ITEM_BRIGHTNESS = 0x8001,
    ITEM_KEY_ID = 0x8002,
    ITEM_DATE_SCHEDULE = 0x8003,
    ITEM_ANNUAL_SCHEDULE = 0x8004,
    ITEM_EXTERNAL_OUTPUT = 0x8005,
};

// The 24 codes in table order.
extern const std::array<uint16_t, 24> kItemTypes;
bool IsKnownItemType(uint16_t type);

// The 8 named colours, COLORREF values (0x00BBGGRR), in index order; the
// index is red | green << 1 | blue << 2 of the channel bits.
struct NamedColor {
    const char* name;
    uint32_t colorRef;
};
extern const std::array<NamedColor, 8> kNamedColors;
enum ColorIndex : uint8_t {
    COLOR_BLACK = 0, COLOR_RED = 1, COLOR_GREEN = 2, COLOR_YELLOW = 3,
    COLOR_BLUE = 4, COLOR_MAGENTA = 5, COLOR_CYAN = 6, COLOR_WHITE = 7,
};

// Colour of a colour item: bytes blue, green, red, 0 (as a u32 0x00RRGGBB,
// a palette entry, not a COLORREF).
struct ItemColor {
    uint8_t blue = 0, green = 0, red = 0, reserved = 0;
    static ItemColor FromRgb(uint8_t r, uint8_t g, uint8_t b) { return {b, g, r, 0}; }
    static ItemColor FromColorRef(uint32_t cr) {
        return FromRgb(uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16));
    }
    bool operator==(const ItemColor&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.blue, v.green, v.red, v.reserved); }
};

struct ItemRegion {
    uint16_t x = 0, y = 0, width = 0, height = 0;  // board pixels
    bool operator==(const ItemRegion&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.x, v.y, v.width, v.height); }
};

// The effect words of an item: the settings and 2 reserved bytes.
struct ItemEffect {
    EffectSettings settings;
    uint16_t reserved = 0;
    bool operator==(const ItemEffect&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.settings, v.reserved); }
};

struct ImageFileEntry {
    uint8_t attribute = 0;  // 1 picture, 0 multi-frame, 3 package picture; char line: point size
    std::string path;       // CP949
    std::string name;       // CP949
    uint16_t code = 0;
    uint32_t value = 0;
    uint32_t value2 = 0;
    uint8_t option = 0;
    uint8_t option2 = 0;
    bool operator==(const ImageFileEntry&) const = default;
};

// The font style of a character-line entry, from its style name (CP949):
// "굵게" bold, "기울임꼴" italic, "굵은 기울임꼴" bold italic, anything
// else regular.
struct CharLineStyle {
    bool bold = false;
    bool italic = false;
    bool operator==(const CharLineStyle&) const = default;
};
CharLineStyle CharLineStyleFromName(const std::string& styleNameCp949);

struct ItemTextBlock {
    std::string text;    // CP949
    std::string source;  // CP949, "{\rtf..." or an RTF file's content
    uint32_t backColor = 0;
    uint32_t textType = 0;
    int32_t charWidthPercent = 0;
    uint32_t reserved1 = 0;
    int32_t topOffset = 0;
    uint32_t reserved2 = 0;
    int32_t lineSpacing = 0;
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    uint32_t hasBackImage = 0;
    uint8_t fitToScreen = 0;
    uint8_t reserved3 = 0;
    uint8_t reserved4 = 0;
    int8_t smoothing = 0;
    uint32_t reserved5 = 0;
    uint32_t shadowColor = 0;
    bool operator==(const ItemTextBlock&) const = default;
    // The fixed words after the two strings (see WriteTextWords).
    template <class Io, class Self>
    static constexpr void WordFields(Io& io, Self& v) {
        io(v.backColor, v.textType);
        if (!io.more()) return;  // files before version 110 end here
        io(v.charWidthPercent, v.reserved1, v.topOffset, v.reserved2, v.lineSpacing, v.minWidth, v.minHeight,
           v.hasBackImage);
        if (!io.more()) return;  // and files before version 140 here
        io(v.fitToScreen, v.reserved3, v.reserved4, v.smoothing, v.reserved5, v.shadowColor);
    }
};

// Clock style word: low byte size index (bits 0-3), inverted colour bits
// (4 red off, 5 green off, 6 blue off), double width (bit 7); high byte the
// display type.
uint16_t MakeClockStyle(uint8_t sizeIndex, uint8_t colorIndex, bool doubleWidth, uint8_t displayType);
uint8_t ClockSizeIndex(uint16_t style);
uint8_t ClockColorIndex(uint16_t style);  // back to the 3-bit ColorIndex
bool ClockDoubleWidth(uint16_t style);
uint8_t ClockDisplayType(uint16_t style);

struct PanZoomPath {
    uint16_t startX = 0, startY = 0, startWidth = 0, startHeight = 0;
    uint16_t endX = 0, endY = 0, endWidth = 0, endHeight = 0;
    std::array<uint8_t, 12> reserved{};
    uint16_t duration = 0;  // ms
    uint16_t steps = 0;
    bool operator==(const PanZoomPath&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.startX, v.startY, v.startWidth, v.startHeight, v.endX, v.endY, v.endWidth, v.endHeight, v.reserved, v.duration, v.steps); }
};

struct HourlyBlock {
    int16_t startTime = 0;  // hour * 100 + minute
    uint16_t endTime = 0;   // 0 in a scenario; the compile fills it
    std::array<uint8_t, 12> reserved{};
    bool operator==(const HourlyBlock&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.startTime, v.endTime, v.reserved); }
};

struct NoAccidentBlock {
    uint8_t displayItem = 0;
    uint8_t sizeIndex = 0;
    uint8_t colorIndex = 0;
    uint8_t numberFormat = 0;
    uint32_t reserved = 0;
    bool operator==(const NoAccidentBlock&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.displayItem, v.sizeIndex, v.colorIndex, v.numberFormat, v.reserved); }
};

struct DepartmentBlock {
    uint8_t column = 0;
    uint8_t setting1 = 0;
    uint8_t setting2 = 0;
    uint8_t reserved = 0;
    uint8_t department = 0;  // 0-based
    std::array<uint8_t, 3> reserved2{};
    bool operator==(const DepartmentBlock&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.column, v.setting1, v.setting2, v.reserved, v.department, v.reserved2); }
};

struct BrightnessBlock {
    uint32_t eventCode = 0;  // 0x8001 for a brightness item
    int16_t time = 0;        // hour * 100 + minute
    int16_t level = 0;       // percent
    std::array<uint8_t, 8> reserved{};
    bool operator==(const BrightnessBlock&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.eventCode, v.time, v.level, v.reserved); }
};

struct DDayBlock {
    uint32_t targetDate = 0;  // yymmdd
    uint8_t displayFormat = 0;
    uint8_t sizeIndex = 0;
    uint8_t colorIndex = 0;
    uint8_t flags = 0;  // bit 0: on the last day show hh:mm:ss
    bool operator==(const DDayBlock&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.targetDate, v.displayFormat, v.sizeIndex, v.colorIndex, v.flags); }
};

struct KeyIdBlock {
    uint32_t keyId = 0;
    std::array<uint8_t, 12> reserved{};
    bool operator==(const KeyIdBlock&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.keyId, v.reserved); }
};

struct ExternalInfoBlock {
    uint8_t sizeStyle = 0;  // bits 0-6 size index, bit 7 double width
    uint8_t displayFormat = 0;
    uint8_t zero = 0;
    uint8_t reserved = 0;
    ItemColor color;
    std::array<uint8_t, 8> reserved2{};
    bool operator==(const ExternalInfoBlock&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.sizeStyle, v.displayFormat, v.zero, v.reserved, v.color, v.reserved2); }
};

struct DateScheduleBlock {
    uint32_t firstDate = 0;  // yymmdd
    uint32_t kind = 0;
    uint32_t lastDate = 0;   // yymmdd
    uint32_t reserved = 0;
    bool operator==(const DateScheduleBlock&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.firstDate, v.kind, v.lastDate, v.reserved); }
};

// The encoded days of an annual schedule; owned by the record that holds it
// and copied with it. At most kMaxBytes bytes.
struct AnnualDayList {
    static constexpr size_t kMaxBytes = 400;
    std::vector<uint8_t> bytes;
    bool operator==(const AnnualDayList&) const = default;
};

struct AnnualBlock {
    uint16_t dayCount = 0;
    int16_t listLength = 0;   // bytes of the day list, a multiple of 16, at most 400
    uint32_t listRef = 0;     // stored, without meaning
    int16_t year = 0;         // 2008..2037
    uint16_t one = 0;         // 1 in items the editor makes
    uint16_t weekdays = 0;    // bit 6 Sunday .. bit 0 Saturday
    uint16_t zero = 0;
    bool operator==(const AnnualBlock&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.dayCount, v.listLength, v.listRef, v.year, v.one, v.weekdays, v.zero); }
};

// Builds the day list from selected days (month 1..12, day 1..31), month by
// month; pads with zeros to a multiple of 16. False when it would not fit
// in 400 bytes or a date is out of range.
bool EncodeAnnualDays(const std::vector<std::pair<int, int>>& monthDays, AnnualDayList& out, uint16_t& dayCount);
// The (month, day) pairs of a day list; false when the list is malformed.
bool DecodeAnnualDays(const AnnualDayList& list, std::vector<std::pair<int, int>>& monthDays);

struct ExternalOutputBlock {
    uint8_t port = 0;
    uint8_t value = 0;
    std::array<uint8_t, 14> reserved{};
    bool operator==(const ExternalOutputBlock&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.port, v.value, v.reserved); }
};

struct ItemTailBlock {
    std::string moviePath;  // CP949
    std::string movieName;  // CP949
    uint32_t repeatCount = 0;
    std::array<uint32_t, 3> reserved{};
    bool operator==(const ItemTailBlock&) const = default;
};

// Copies (assignment and copy construction) are deep: strings, the image
// entries, the tab array and the annual day list are the copy's own.
//
// The editor's names for some fields: fillColor = color, area = region,
// waitValue = waitAmount, clockFlags / clockType = low / high byte of
// clockStyle, regionEffect = panZoom, scheduleTime = hourly.startTime,
// tabPositions = tabs, accidentKind = noAccident.displayItem, deptColumn /
// deptNumber = department.column / .department, ddayDate = dday.targetDate,
// brightTime / brightLevel = brightness.time / .level, keyId = keyId.keyId,
// dateFrom / dateKind / dateTo = dateSchedule.firstDate / .kind / .lastDate,
// annualDayCount / annualYear / annualWeekdays = annual.dayCount / .year /
// .weekdays, annualDays = annualDays, outPort / outValue = externalOutput.port
// / .value, infoSize / infoFormat / infoColor = externalInfo.sizeStyle /
// .displayFormat / .color, text / rtf = textBlock.text / .source,
// moviePath / movieName / movieRepeat = tail.*; ImageFileEntry::flag =
// attribute, ::type = value.
struct ScenarioItem {
    uint16_t type = 0;
    uint16_t subCount = 0;
    ItemColor color;
    ItemRegion region;
    uint16_t waitAmount = 0;
    uint16_t waitUnit = 0;  // 0 seconds, 1 milliseconds, other minutes
    ItemEffect effect;
    std::vector<ImageFileEntry> images;
    ItemTextBlock textBlock;
    uint16_t clockStyle = 0;
    uint16_t clockSeconds = 0;
    PanZoomPath panZoom;
    HourlyBlock hourly;
    std::vector<uint32_t> tabs;
    NoAccidentBlock noAccident;
    DepartmentBlock department;
    BrightnessBlock brightness;
    DDayBlock dday;
    KeyIdBlock keyId;
    ExternalInfoBlock externalInfo;
    DateScheduleBlock dateSchedule;
    AnnualBlock annual;
    AnnualDayList annualDays;
    ExternalOutputBlock externalOutput;
    ItemTailBlock tail;

    bool operator==(const ScenarioItem&) const = default;
};

// --- Codecs of the fixed blocks -------------------------------------------
// Writers append exactly the block's bytes; readers take exactly that many
// and leave the reader failed (ok() false) when the bytes are not there.

constexpr size_t kColorBytes = 4, kRegionBytes = 8, kWaitBytes = 4, kEffectBytes = 8, kClockBytes = 4,
                 kPanZoomBytes = 32, kHourlyBytes = 16, kTabCount = 256, kTabBytes = 1024,
                 kNoAccidentBytes = 8, kDepartmentBytes = 8, kBrightnessBytes = 16, kDDayBytes = 8,
                 kKeyIdBytes = 16, kExternalInfoBytes = 16, kDateScheduleBytes = 16, kAnnualBytes = 16,
                 kExternalOutputBytes = 16, kImageFileRecordBytes = 264, kImageRecordTextBytes = 128;

void WriteColor(ByteWriter& w, const ItemColor& c);
ItemColor ReadColor(ByteReader& r);
void WriteRegion(ByteWriter& w, const ItemRegion& v);
ItemRegion ReadRegion(ByteReader& r);
void WriteWait(ByteWriter& w, uint16_t amount, uint16_t unit);
void ReadWait(ByteReader& r, uint16_t& amount, uint16_t& unit);
void WriteEffect(ByteWriter& w, const ItemEffect& v);
ItemEffect ReadEffect(ByteReader& r);
void WriteClock(ByteWriter& w, uint16_t style, uint16_t seconds);
void ReadClock(ByteReader& r, uint16_t& style, uint16_t& seconds);
void WritePanZoom(ByteWriter& w, const PanZoomPath& v);
PanZoomPath ReadPanZoom(ByteReader& r);
void WriteHourly(ByteWriter& w, const HourlyBlock& v);
HourlyBlock ReadHourly(ByteReader& r);
// Exactly 256 positions: a shorter array is written with zeros after it,
// a longer one is cut.
void WriteTabs(ByteWriter& w, const std::vector<uint32_t>& tabs);
std::vector<uint32_t> ReadTabs(ByteReader& r);
void WriteNoAccident(ByteWriter& w, const NoAccidentBlock& v);
NoAccidentBlock ReadNoAccident(ByteReader& r);
void WriteDepartment(ByteWriter& w, const DepartmentBlock& v);
DepartmentBlock ReadDepartment(ByteReader& r);
void WriteBrightness(ByteWriter& w, const BrightnessBlock& v);
BrightnessBlock ReadBrightness(ByteReader& r);
void WriteDDay(ByteWriter& w, const DDayBlock& v);
DDayBlock ReadDDay(ByteReader& r);
void WriteKeyId(ByteWriter& w, const KeyIdBlock& v);
KeyIdBlock ReadKeyId(ByteReader& r);
void WriteExternalInfo(ByteWriter& w, const ExternalInfoBlock& v);
ExternalInfoBlock ReadExternalInfo(ByteReader& r);
void WriteDateSchedule(ByteWriter& w, const DateScheduleBlock& v);
DateScheduleBlock ReadDateSchedule(ByteReader& r);
void WriteExternalOutput(ByteWriter& w, const ExternalOutputBlock& v);
ExternalOutputBlock ReadExternalOutput(ByteReader& r);

// The item types whose stored form is one fixed block of the record (or
// its two loose words): one list for the scenario file, the clipboard and
// board data, in both directions. False for every other type, which each
// of them stores its own way.
template <class Io, class Item>
constexpr bool FixedBlockFields(Io& io, Item& item) {
    switch (item.type) {
    case ITEM_COLOR: io(item.color); return true;
    case ITEM_REGION: io(item.region); return true;
    case ITEM_WAIT: io(item.waitAmount, item.waitUnit); return true;
    case ITEM_EFFECT: io(item.effect); return true;
    case ITEM_CLOCK: io(item.clockStyle, item.clockSeconds); return true;
    case ITEM_REGION_EFFECT: io(item.panZoom); return true;
    case ITEM_TIME_SCHEDULE: io(item.hourly); return true;
    case ITEM_EXTERNAL_INFO: io(item.externalInfo); return true;
    case ITEM_NO_ACCIDENT: io(item.noAccident); return true;
    case ITEM_DDAY: io(item.dday); return true;
    case ITEM_DEPT_NO_ACCIDENT: io(item.department); return true;
    case ITEM_BRIGHTNESS: io(item.brightness); return true;
    case ITEM_KEY_ID: io(item.keyId); return true;
    case ITEM_DATE_SCHEDULE: io(item.dateSchedule); return true;
    case ITEM_EXTERNAL_OUTPUT: io(item.externalOutput); return true;
    default: return false;
    }
}

// The annual block followed by its day list (listLength bytes of it; the
// list's own bytes, zero-filled to that length). False when listLength is
// negative or above 400.
bool WriteAnnual(ByteWriter& w, const AnnualBlock& v, const AnnualDayList& days);
// Reads the block and its day list; a listLength outside 0..400 fails the
// reader (nothing beyond the block is trusted then).
void ReadAnnual(ByteReader& r, AnnualBlock& v, AnnualDayList& days);

// The stored form of one image entry (264 bytes). Index and colour words
// carry what the record kind puts there (resource index, package code,
// 6-bit colours); the scenario file maps entries to and from them.
struct ImageFileRecord {
    uint8_t attribute = 0;
    std::string path;  // at most 127 bytes are stored
    std::string name;  // at most 127 bytes are stored
    uint16_t indexWord = 0;
    uint16_t colorWord = 0;
    uint8_t option = 0;
    uint8_t option2 = 0;
    bool operator==(const ImageFileRecord&) const = default;
    // The texts keep a terminating zero; a zero byte aligns the index word
    // at offset 258.
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.attribute);
        io.terminatedText(v.path, kImageRecordTextBytes);
        io.terminatedText(v.name, kImageRecordTextBytes);
        io.pad(1);
        io(v.indexWord, v.colorWord, v.option, v.option2);
    }
};
void WriteImageFileRecord(ByteWriter& w, const ImageFileRecord& v);
// The 6-bit form of a COLORREF kept in character-line records: the top two
// bits of each channel (bits 5-4 blue, 3-2 green, 1-0 red). Expanding puts
// each 2-bit field back at the top of its channel byte, the rest 0.
uint8_t ColorRefTo6Bit(uint32_t colorRef);
uint32_t ColorRefFrom6Bit(uint8_t bits);
// A text field without a terminating zero is taken up to its 128th byte.
ImageFileRecord ReadImageFileRecord(ByteReader& r);

// The 52 fixed bytes of a text block: ten words from backColor to
// hasBackImage, fitToScreen, two reserved bytes, smoothing, the reserved
// word and shadowColor. The file's text payload and the clipboard share it.
constexpr size_t kTextWordBytes = 52;
void WriteTextWords(ByteWriter& w, const ItemTextBlock& v);
void ReadTextWords(ByteReader& r, ItemTextBlock& v);

// The text payload of text and RTF items: lengths, both strings with their
// terminating zeros, then the fixed words (60 bytes besides the strings).
void WriteTextPayload(ByteWriter& w, const ItemTextBlock& v);
// `version` is the scenario file version: below 110 only the two first
// words follow the strings, below 140 the last 12 bytes are missing.
// A string length of 0 gives an empty string.
void ReadTextPayload(ByteReader& r, ItemTextBlock& v, unsigned version);

// Whether the bytes a stored string takes end with its terminating zero: a
// text string of a scenario file (its length word counts the zero) and a
// clipboard string with its padding alike. A string whose last byte is
// not 0 has lost its end (a damaged length, or a stray byte where the
// zero belongs), so the reader refuses the item instead of showing what
// follows as part of the text.
bool EndsWithItsZero(std::span<const uint8_t> stored);

} // namespace orvix
