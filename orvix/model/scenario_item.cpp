/*
 * Converts the blocks of a scenario item to and from their stored bytes, and packs clock styles,
 * colours and lists of yearly days. Fixed blocks walk one field list in both directions, so the
 * order of writing and reading cannot drift apart. Strings, tabs and the annual block have steps
 * of their own because their lengths need checking or filling up. The stream readers report short
 * or invalid data by failing the ByteReader, not by a return value, so the reader's state has to
 * be checked after them.
 */
#include "scenario_item.h"

#include "platform/text_encoding.h"

#include <algorithm>

namespace orvix {

// The size is fixed at 24, so a new type needs a larger number. Raising it without adding the
// entry would leave a 0 that IsKnownItemType accepts.
const std::array<uint16_t, 24> kItemTypes = {
    ITEM_IMAGE, ITEM_CHAR_LINE, ITEM_BUILTIN_IMAGE, ITEM_COLOR, ITEM_REGION, ITEM_WAIT,
    ITEM_EFFECT, ITEM_TEXT, ITEM_RTF, ITEM_ANIMATION, ITEM_CLOCK, ITEM_REGION_EFFECT,
    ITEM_TIME_SCHEDULE, ITEM_TAB, ITEM_EXTERNAL_INFO, ITEM_NO_ACCIDENT, ITEM_DDAY,
    ITEM_DEPT_NO_ACCIDENT, ITEM_MOVIE, ITEM_BRIGHTNESS, ITEM_KEY_ID, ITEM_DATE_SCHEDULE,
    ITEM_ANNUAL_SCHEDULE, ITEM_EXTERNAL_OUTPUT,
};

bool IsKnownItemType(uint16_t type) {
    return std::find(kItemTypes.begin(), kItemTypes.end(), type) != kItemTypes.end();
}

// Values are COLORREFs, with red in the lowest byte. The position is a sum of channel bits, 1 red,
// 2 green and 4 blue, so Yellow stands at 3; the order therefore carries meaning.
const std::array<NamedColor, 8> kNamedColors = {{
    {"Black", 0x000000}, {"Red", 0x0000FF}, {"Green", 0x00FF00}, {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000}, {"Magenta", 0xFF00FF}, {"Cyan", 0xFFFF00}, {"White", 0xFFFFFF},
}};

// Bits 0-3 hold the size, 4-6 the inverted colour, 7 the double width and 8-15 the display type.
// Example: size 2, colour 1, double width and display type 3 give off = 6, low = 0xE2 and the
// style 0x03E2. A size above 15 loses its upper bits.
uint16_t MakeClockStyle(uint8_t sizeIndex, uint8_t colorIndex, bool doubleWidth, uint8_t displayType) {
    // The colour is stored as "channel off" bits: white is all clear.
    unsigned off = (~colorIndex) & 7u;
    unsigned low = (sizeIndex & 0x0Fu) | (off << 4) | (doubleWidth ? 0x80u : 0u);
    return static_cast<uint16_t>(low | (unsigned(displayType) << 8));
}
uint8_t ClockSizeIndex(uint16_t style) { return style & 0x0F; }
// Undoes the inversion: 0x03E2 has 6 in bits 4-6, which gives colour 1 again.
uint8_t ClockColorIndex(uint16_t style) { return static_cast<uint8_t>((~(style >> 4)) & 7u); }
bool ClockDoubleWidth(uint16_t style) { return (style & 0x80) != 0; }
uint8_t ClockDisplayType(uint16_t style) { return static_cast<uint8_t>(style >> 8); }

// Compares bytes exactly, so the name must be in CP949 as well; any other name gets the default
// style. The three texts are converted once, on the first call.
CharLineStyle CharLineStyleFromName(const std::string& name) {
    // Entries keep their texts in CP949.
    static const std::string bold = Utf8ToCp949("굵게");
    static const std::string italic = Utf8ToCp949("기울임꼴");
    static const std::string boldItalic = Utf8ToCp949("굵은 기울임꼴");
    if (name == bold) return {true, false};
    if (name == italic) return {false, true};
    if (name == boldItalic) return {true, true};
    return {};
}

// Writes for each month that has days a marker byte 0x40 | month, a count and the days in
// ascending order, then zeros up to a multiple of 16. Example: (3,5), (3,1), (3,5) become 43 02 01
// 05 in hex and twelve zeros, with dayCount 2 because duplicates count once. An empty input gives
// no bytes. On failure out keeps its old value, but dayCount has already been overwritten.
bool EncodeAnnualDays(const std::vector<std::pair<int, int>>& monthDays, AnnualDayList& out, uint16_t& dayCount) {
    std::vector<uint8_t> bytes;
    dayCount = 0;
    for (int month = 1; month <= 12; ++month) {
        std::vector<uint8_t> days;
        for (auto [m, d] : monthDays) {
            // The whole input is checked during the pass for January, so a bad date fails before
            // any month is encoded.
            if (m < 1 || m > 12 || d < 1 || d > 31) return false;
            if (m == month && std::find(days.begin(), days.end(), d) == days.end())
                days.push_back(static_cast<uint8_t>(d));
        }
        if (days.empty()) continue;
        std::sort(days.begin(), days.end());
        bytes.push_back(static_cast<uint8_t>(0x40 | month));
        bytes.push_back(static_cast<uint8_t>(days.size()));
        bytes.insert(bytes.end(), days.begin(), days.end());
        dayCount = static_cast<uint16_t>(dayCount + days.size());
    }
    while (bytes.size() % 16) bytes.push_back(0);
    if (bytes.size() > AnnualDayList::kMaxBytes) return false;
    out.bytes = std::move(bytes);
    return true;
}

// Reads the groups EncodeAnnualDays writes, up to the first zero byte or the end of the list. A
// false result can leave the days decoded so far in monthDays, so callers must not use them.
// Groups may repeat a month or a day; that is not checked here.
bool DecodeAnnualDays(const AnnualDayList& list, std::vector<std::pair<int, int>>& monthDays) {
    monthDays.clear();
    const auto& b = list.bytes;
    size_t i = 0;
    while (i < b.size() && b[i] != 0) {
        int month = b[i] & 0x3F;
        // The marker needs 01 in its top two bits and a count byte after it; the next test makes
        // sure that all the counted days are there before they are read.
        if ((b[i] & 0xC0) != 0x40 || month < 1 || month > 12 || i + 1 >= b.size()) return false;
        size_t count = b[i + 1];
        if (i + 2 + count > b.size()) return false;
        for (size_t k = 0; k < count; ++k) {
            int day = b[i + 2 + k];
            if (day < 1 || day > 31) return false;
            monthDays.emplace_back(month, day);
        }
        // Skips marker, count and days: 43 02 01 05 moves i by 4.
        i += 2 + count;
    }
    return true;
}

// --- codecs -----------------------------------------------------------------
// Each block's fields are listed once, in its record (scenario_item.h); the
// writers and readers below walk that list.

static_assert(FieldBytes<ItemColor>() == kColorBytes);
// These checks tie each field list to its size in the file, so adding or retyping a field stops
// the build until the size constant agrees.
static_assert(FieldBytes<ItemRegion>() == kRegionBytes);
static_assert(FieldBytes<ItemEffect>() == kEffectBytes);
static_assert(FieldBytes<PanZoomPath>() == kPanZoomBytes);
static_assert(FieldBytes<HourlyBlock>() == kHourlyBytes);
static_assert(FieldBytes<NoAccidentBlock>() == kNoAccidentBytes);
static_assert(FieldBytes<DepartmentBlock>() == kDepartmentBytes);
static_assert(FieldBytes<BrightnessBlock>() == kBrightnessBytes);
static_assert(FieldBytes<DDayBlock>() == kDDayBytes);
static_assert(FieldBytes<KeyIdBlock>() == kKeyIdBytes);
static_assert(FieldBytes<ExternalInfoBlock>() == kExternalInfoBytes);
static_assert(FieldBytes<DateScheduleBlock>() == kDateScheduleBytes);
static_assert(FieldBytes<AnnualBlock>() == kAnnualBytes);
static_assert(FieldBytes<ExternalOutputBlock>() == kExternalOutputBytes);
static_assert(FieldBytes<ImageFileRecord>() == kImageFileRecordBytes);
// The text block also holds strings of varying length, so only its fixed words are measured.
static_assert(ListBytes<ItemTextBlock>([](auto& io, const auto& r) { ItemTextBlock::WordFields(io, r); }) ==
              kTextWordBytes);

namespace {
// Wait and clock are two loose words of the item each.
template <class Io, class T>
void WordPair(Io& io, T& first, T& second) { io(first, second); }
} // namespace

void WriteColor(ByteWriter& w, const ItemColor& c) { WriteFields(w, c); }
ItemColor ReadColor(ByteReader& r) { return ReadFields<ItemColor>(r); }
void WriteRegion(ByteWriter& w, const ItemRegion& v) { WriteFields(w, v); }
ItemRegion ReadRegion(ByteReader& r) { return ReadFields<ItemRegion>(r); }

// Writer and reader share WordPair, which keeps amount before unit in both. The values are taken
// by copy because WordPair wants references it could change.
void WriteWait(ByteWriter& w, uint16_t amount, uint16_t unit) {
    FieldWriter io(w);
    WordPair(io, amount, unit);
}
void ReadWait(ByteReader& r, uint16_t& amount, uint16_t& unit) {
    FieldReader io(r);
    WordPair(io, amount, unit);
}

void WriteEffect(ByteWriter& w, const ItemEffect& v) { WriteFields(w, v); }
ItemEffect ReadEffect(ByteReader& r) { return ReadFields<ItemEffect>(r); }

void WriteClock(ByteWriter& w, uint16_t style, uint16_t seconds) {
    FieldWriter io(w);
    WordPair(io, style, seconds);
}
void ReadClock(ByteReader& r, uint16_t& style, uint16_t& seconds) {
    FieldReader io(r);
    WordPair(io, style, seconds);
}

void WritePanZoom(ByteWriter& w, const PanZoomPath& v) { WriteFields(w, v); }
PanZoomPath ReadPanZoom(ByteReader& r) { return ReadFields<PanZoomPath>(r); }
void WriteHourly(ByteWriter& w, const HourlyBlock& v) { WriteFields(w, v); }
HourlyBlock ReadHourly(ByteReader& r) { return ReadFields<HourlyBlock>(r); }

// Writes exactly kTabCount words: missing tabs become 0 and surplus ones are dropped. ReadTabs
// therefore returns the full count, even for a list that was shorter when written.
void WriteTabs(ByteWriter& w, const std::vector<uint32_t>& tabs) {
    for (size_t i = 0; i < kTabCount; ++i) w.u32(i < tabs.size() ? tabs[i] : 0);
}
std::vector<uint32_t> ReadTabs(ByteReader& r) {
    // Checked for the whole block at once, so short data gives an empty list rather than a partly
    // filled one.
    if (!r.has(kTabBytes)) {
        r.fail();
        return {};
    }
    std::vector<uint32_t> tabs(kTabCount);
    for (auto& t : tabs) t = r.u32();
    return tabs;
}

void WriteNoAccident(ByteWriter& w, const NoAccidentBlock& v) { WriteFields(w, v); }
NoAccidentBlock ReadNoAccident(ByteReader& r) { return ReadFields<NoAccidentBlock>(r); }
void WriteDepartment(ByteWriter& w, const DepartmentBlock& v) { WriteFields(w, v); }
DepartmentBlock ReadDepartment(ByteReader& r) { return ReadFields<DepartmentBlock>(r); }
void WriteBrightness(ByteWriter& w, const BrightnessBlock& v) { WriteFields(w, v); }
BrightnessBlock ReadBrightness(ByteReader& r) { return ReadFields<BrightnessBlock>(r); }
void WriteDDay(ByteWriter& w, const DDayBlock& v) { WriteFields(w, v); }
DDayBlock ReadDDay(ByteReader& r) { return ReadFields<DDayBlock>(r); }
void WriteKeyId(ByteWriter& w, const KeyIdBlock& v) { WriteFields(w, v); }
KeyIdBlock ReadKeyId(ByteReader& r) { return ReadFields<KeyIdBlock>(r); }
void WriteExternalInfo(ByteWriter& w, const ExternalInfoBlock& v) { WriteFields(w, v); }
ExternalInfoBlock ReadExternalInfo(ByteReader& r) { return ReadFields<ExternalInfoBlock>(r); }
void WriteDateSchedule(ByteWriter& w, const DateScheduleBlock& v) { WriteFields(w, v); }
DateScheduleBlock ReadDateSchedule(ByteReader& r) { return ReadFields<DateScheduleBlock>(r); }
void WriteExternalOutput(ByteWriter& w, const ExternalOutputBlock& v) { WriteFields(w, v); }
ExternalOutputBlock ReadExternalOutput(ByteReader& r) { return ReadFields<ExternalOutputBlock>(r); }

// listLength decides how many bytes follow, not the size of days. With 32 declared and 16 held, 16
// zeros are added; a longer list is cut. An invalid length returns false before anything is
// written.
bool WriteAnnual(ByteWriter& w, const AnnualBlock& v, const AnnualDayList& days) {
    if (v.listLength < 0 || static_cast<size_t>(v.listLength) > AnnualDayList::kMaxBytes) return false;
    WriteFields(w, v);
    size_t n = static_cast<size_t>(v.listLength);
    size_t have = std::min(n, days.bytes.size());
    w.bytes(days.bytes.data(), have);
    w.zeros(n - have);
    return true;
}

void ReadAnnual(ByteReader& r, AnnualBlock& v, AnnualDayList& days) {
    v = ReadFields<AnnualBlock>(r);
    days.bytes.clear();
    if (!r.ok()) return;
    // The length comes from the file and is tested before the cast, since a negative value would
    // turn into a huge count.
    if (v.listLength < 0 || static_cast<size_t>(v.listLength) > AnnualDayList::kMaxBytes) {
        r.fail();
        return;
    }
    days.bytes = r.bytes(static_cast<size_t>(v.listLength));
}

void WriteImageFileRecord(ByteWriter& w, const ImageFileRecord& v) { WriteFields(w, v); }

// Uses the same bit layout as PackColour6, so values from either function can be unpacked by the
// other's counterpart.
uint8_t ColorRefTo6Bit(uint32_t cr) {
    unsigned r = (cr >> 6) & 3, g = (cr >> 14) & 3, b = (cr >> 22) & 3;
    return static_cast<uint8_t>(b << 4 | g << 2 | r);
}

uint32_t ColorRefFrom6Bit(uint8_t bits) {
    uint32_t r = bits & 3, g = (bits >> 2) & 3, b = (bits >> 4) & 3;
    return r << 6 | g << 14 | b << 22;
}

ImageFileRecord ReadImageFileRecord(ByteReader& r) { return ReadFields<ImageFileRecord>(r); }

namespace {
// The stored length counts the terminating zero: "AB" is written as 3, A, B, 0, and an empty
// string as 1, 0.
void WriteCString(ByteWriter& w, const std::string& s) {
    // The stored string ends at its first zero byte.
    std::string t = s.substr(0, s.find('\0'));
    w.u32(static_cast<uint32_t>(t.size() + 1));
    w.bytes(t.data(), t.size());
    w.u8(0);
}
std::string ReadCString(ByteReader& r) {
    uint32_t len = r.u32();
    // A length word larger than the bytes left fails the reader before any of them is used.
    if (!r.has(len)) {
        r.fail();
        return {};
    }
    auto s = r.view(len);
    // The text stops at the first zero, but all len bytes have been taken, so the next field
    // starts in the right place. A string stored without a zero is accepted at its full length.
    size_t n = 0;
    while (n < s.size() && s[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(s.data()), n);
}
} // namespace

void WriteTextWords(ByteWriter& w, const ItemTextBlock& v) {
    FieldWriter io(w);
    ItemTextBlock::WordFields(io, v);
}

// Expects the complete set of words; text from older versions has to go through ReadTextPayload,
// which limits them.
void ReadTextWords(ByteReader& r, ItemTextBlock& v) {
    FieldReader io(r);
    ItemTextBlock::WordFields(io, v);
}

// The order of text, source and words must match ReadTextPayload, because nothing in the data
// marks where each part begins.
void WriteTextPayload(ByteWriter& w, const ItemTextBlock& v) {
    WriteCString(w, v.text);
    WriteCString(w, v.source);
    WriteTextWords(w, v);
}

bool EndsWithItsZero(std::span<const uint8_t> stored) { return !stored.empty() && stored.back() == 0; }

void ReadTextPayload(ByteReader& r, ItemTextBlock& v, unsigned version) {
    // Starting from defaults keeps values of an earlier read out of the words an older file does
    // not have.
    v = ItemTextBlock{};
    v.text = ReadCString(r);
    v.source = ReadCString(r);
    // Older files end the words early: two words before version 110, the
    // last 12 bytes missing before 140.
    FieldReader io(r, version >= 140 ? -1 : version >= 110 ? 2 : 1);
    ItemTextBlock::WordFields(io, v);
}

} // namespace orvix
