#include "scenario_item.h"

#include "platform/text_encoding.h"

#include <algorithm>

namespace orvix {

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

const std::array<NamedColor, 8> kNamedColors = {{
    {"Black", 0x000000}, {"Red", 0x0000FF}, {"Green", 0x00FF00}, {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000}, {"Magenta", 0xFF00FF}, {"Cyan", 0xFFFF00}, {"White", 0xFFFFFF},
}};

uint16_t MakeClockStyle(uint8_t sizeIndex, uint8_t colorIndex, bool doubleWidth, uint8_t displayType) {
    // The colour is stored as "channel off" bits: white is all clear.
    unsigned off = (~colorIndex) & 7u;
    unsigned low = (sizeIndex & 0x0Fu) | (off << 4) | (doubleWidth ? 0x80u : 0u);
    return static_cast<uint16_t>(low | (unsigned(displayType) << 8));
}
uint8_t ClockSizeIndex(uint16_t style) { return style & 0x0F; }
uint8_t ClockColorIndex(uint16_t style) { return static_cast<uint8_t>((~(style >> 4)) & 7u); }
bool ClockDoubleWidth(uint16_t style) { return (style & 0x80) != 0; }
uint8_t ClockDisplayType(uint16_t style) { return static_cast<uint8_t>(style >> 8); }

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

bool EncodeAnnualDays(const std::vector<std::pair<int, int>>& monthDays, AnnualDayList& out, uint16_t& dayCount) {
    std::vector<uint8_t> bytes;
    dayCount = 0;
    for (int month = 1; month <= 12; ++month) {
        std::vector<uint8_t> days;
        for (auto [m, d] : monthDays) {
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

bool DecodeAnnualDays(const AnnualDayList& list, std::vector<std::pair<int, int>>& monthDays) {
    monthDays.clear();
    const auto& b = list.bytes;
    size_t i = 0;
    while (i < b.size() && b[i] != 0) {
        int month = b[i] & 0x3F;
        if ((b[i] & 0xC0) != 0x40 || month < 1 || month > 12 || i + 1 >= b.size()) return false;
        size_t count = b[i + 1];
        if (i + 2 + count > b.size()) return false;
        for (size_t k = 0; k < count; ++k) {
            int day = b[i + 2 + k];
            if (day < 1 || day > 31) return false;
            monthDays.emplace_back(month, day);
        }
        i += 2 + count;
    }
    return true;
}

// --- codecs -----------------------------------------------------------------

namespace {
template <size_t N>
void WriteArray(ByteWriter& w, const std::array<uint8_t, N>& a) { w.bytes(a.data(), N); }
template <size_t N>
void ReadArray(ByteReader& r, std::array<uint8_t, N>& a) { r.bytes(a.data(), N); }
} // namespace

void WriteColor(ByteWriter& w, const ItemColor& c) {
    w.u8(c.blue);
    w.u8(c.green);
    w.u8(c.red);
    w.u8(c.reserved);
}
ItemColor ReadColor(ByteReader& r) {
    ItemColor c;
    c.blue = r.u8();
    c.green = r.u8();
    c.red = r.u8();
    c.reserved = r.u8();
    return c;
}

void WriteRegion(ByteWriter& w, const ItemRegion& v) {
    w.u16(v.x);
    w.u16(v.y);
    w.u16(v.width);
    w.u16(v.height);
}
ItemRegion ReadRegion(ByteReader& r) {
    ItemRegion v;
    v.x = r.u16();
    v.y = r.u16();
    v.width = r.u16();
    v.height = r.u16();
    return v;
}

void WriteWait(ByteWriter& w, uint16_t amount, uint16_t unit) {
    w.u16(amount);
    w.u16(unit);
}
void ReadWait(ByteReader& r, uint16_t& amount, uint16_t& unit) {
    amount = r.u16();
    unit = r.u16();
}

void WriteEffect(ByteWriter& w, const ItemEffect& v) {
    w.u16(v.settings.number);
    w.u16(v.settings.frames);
    w.u16(v.settings.delay);
    w.u16(v.reserved);
}
ItemEffect ReadEffect(ByteReader& r) {
    ItemEffect v;
    v.settings.number = r.u16();
    v.settings.frames = r.u16();
    v.settings.delay = r.u16();
    v.reserved = r.u16();
    return v;
}

void WriteClock(ByteWriter& w, uint16_t style, uint16_t seconds) {
    w.u16(style);
    w.u16(seconds);
}
void ReadClock(ByteReader& r, uint16_t& style, uint16_t& seconds) {
    style = r.u16();
    seconds = r.u16();
}

void WritePanZoom(ByteWriter& w, const PanZoomPath& v) {
    for (uint16_t x : {v.startX, v.startY, v.startWidth, v.startHeight, v.endX, v.endY, v.endWidth, v.endHeight})
        w.u16(x);
    WriteArray(w, v.reserved);
    w.u16(v.duration);
    w.u16(v.steps);
}
PanZoomPath ReadPanZoom(ByteReader& r) {
    PanZoomPath v;
    for (uint16_t* x : {&v.startX, &v.startY, &v.startWidth, &v.startHeight, &v.endX, &v.endY, &v.endWidth,
                        &v.endHeight})
        *x = r.u16();
    ReadArray(r, v.reserved);
    v.duration = r.u16();
    v.steps = r.u16();
    return v;
}

void WriteHourly(ByteWriter& w, const HourlyBlock& v) {
    w.s16(v.startTime);
    w.u16(v.endTime);
    WriteArray(w, v.reserved);
}
HourlyBlock ReadHourly(ByteReader& r) {
    HourlyBlock v;
    v.startTime = r.s16();
    v.endTime = r.u16();
    ReadArray(r, v.reserved);
    return v;
}

void WriteTabs(ByteWriter& w, const std::vector<uint32_t>& tabs) {
    for (size_t i = 0; i < kTabCount; ++i) w.u32(i < tabs.size() ? tabs[i] : 0);
}
std::vector<uint32_t> ReadTabs(ByteReader& r) {
    if (!r.has(kTabBytes)) {
        r.fail();
        return {};
    }
    std::vector<uint32_t> tabs(kTabCount);
    for (auto& t : tabs) t = r.u32();
    return tabs;
}

void WriteNoAccident(ByteWriter& w, const NoAccidentBlock& v) {
    w.u8(v.displayItem);
    w.u8(v.sizeIndex);
    w.u8(v.colorIndex);
    w.u8(v.numberFormat);
    w.u32(v.reserved);
}
NoAccidentBlock ReadNoAccident(ByteReader& r) {
    NoAccidentBlock v;
    v.displayItem = r.u8();
    v.sizeIndex = r.u8();
    v.colorIndex = r.u8();
    v.numberFormat = r.u8();
    v.reserved = r.u32();
    return v;
}

void WriteDepartment(ByteWriter& w, const DepartmentBlock& v) {
    w.u8(v.column);
    w.u8(v.setting1);
    w.u8(v.setting2);
    w.u8(v.reserved);
    w.u8(v.department);
    WriteArray(w, v.reserved2);
}
DepartmentBlock ReadDepartment(ByteReader& r) {
    DepartmentBlock v;
    v.column = r.u8();
    v.setting1 = r.u8();
    v.setting2 = r.u8();
    v.reserved = r.u8();
    v.department = r.u8();
    ReadArray(r, v.reserved2);
    return v;
}

void WriteBrightness(ByteWriter& w, const BrightnessBlock& v) {
    w.u32(v.eventCode);
    w.s16(v.time);
    w.s16(v.level);
    WriteArray(w, v.reserved);
}
BrightnessBlock ReadBrightness(ByteReader& r) {
    BrightnessBlock v;
    v.eventCode = r.u32();
    v.time = r.s16();
    v.level = r.s16();
    ReadArray(r, v.reserved);
    return v;
}

void WriteDDay(ByteWriter& w, const DDayBlock& v) {
    w.u32(v.targetDate);
    w.u8(v.displayFormat);
    w.u8(v.sizeIndex);
    w.u8(v.colorIndex);
    w.u8(v.flags);
}
DDayBlock ReadDDay(ByteReader& r) {
    DDayBlock v;
    v.targetDate = r.u32();
    v.displayFormat = r.u8();
    v.sizeIndex = r.u8();
    v.colorIndex = r.u8();
    v.flags = r.u8();
    return v;
}

void WriteKeyId(ByteWriter& w, const KeyIdBlock& v) {
    w.u32(v.keyId);
    WriteArray(w, v.reserved);
}
KeyIdBlock ReadKeyId(ByteReader& r) {
    KeyIdBlock v;
    v.keyId = r.u32();
    ReadArray(r, v.reserved);
    return v;
}

void WriteExternalInfo(ByteWriter& w, const ExternalInfoBlock& v) {
    w.u8(v.sizeStyle);
    w.u8(v.displayFormat);
    w.u8(v.zero);
    w.u8(v.reserved);
    WriteColor(w, v.color);
    WriteArray(w, v.reserved2);
}
ExternalInfoBlock ReadExternalInfo(ByteReader& r) {
    ExternalInfoBlock v;
    v.sizeStyle = r.u8();
    v.displayFormat = r.u8();
    v.zero = r.u8();
    v.reserved = r.u8();
    v.color = ReadColor(r);
    ReadArray(r, v.reserved2);
    return v;
}

void WriteDateSchedule(ByteWriter& w, const DateScheduleBlock& v) {
    w.u32(v.firstDate);
    w.u32(v.kind);
    w.u32(v.lastDate);
    w.u32(v.reserved);
}
DateScheduleBlock ReadDateSchedule(ByteReader& r) {
    DateScheduleBlock v;
    v.firstDate = r.u32();
    v.kind = r.u32();
    v.lastDate = r.u32();
    v.reserved = r.u32();
    return v;
}

void WriteExternalOutput(ByteWriter& w, const ExternalOutputBlock& v) {
    w.u8(v.port);
    w.u8(v.value);
    WriteArray(w, v.reserved);
}
ExternalOutputBlock ReadExternalOutput(ByteReader& r) {
    ExternalOutputBlock v;
    v.port = r.u8();
    v.value = r.u8();
    ReadArray(r, v.reserved);
    return v;
}

bool WriteAnnual(ByteWriter& w, const AnnualBlock& v, const AnnualDayList& days) {
    if (v.listLength < 0 || static_cast<size_t>(v.listLength) > AnnualDayList::kMaxBytes) return false;
    w.u16(v.dayCount);
    w.s16(v.listLength);
    w.u32(v.listRef);
    w.s16(v.year);
    w.u16(v.one);
    w.u16(v.weekdays);
    w.u16(v.zero);
    size_t n = static_cast<size_t>(v.listLength);
    size_t have = std::min(n, days.bytes.size());
    w.bytes(days.bytes.data(), have);
    w.zeros(n - have);
    return true;
}

void ReadAnnual(ByteReader& r, AnnualBlock& v, AnnualDayList& days) {
    v.dayCount = r.u16();
    v.listLength = r.s16();
    v.listRef = r.u32();
    v.year = r.s16();
    v.one = r.u16();
    v.weekdays = r.u16();
    v.zero = r.u16();
    days.bytes.clear();
    if (!r.ok()) return;
    if (v.listLength < 0 || static_cast<size_t>(v.listLength) > AnnualDayList::kMaxBytes) {
        r.fail();
        return;
    }
    days.bytes = r.bytes(static_cast<size_t>(v.listLength));
}

void WriteImageFileRecord(ByteWriter& w, const ImageFileRecord& v) {
    w.u8(v.attribute);
    // Keep one byte for the terminating zero.
    w.fixedString(v.path.substr(0, kImageRecordTextBytes - 1), kImageRecordTextBytes);
    w.fixedString(v.name.substr(0, kImageRecordTextBytes - 1), kImageRecordTextBytes);
    w.u8(0);  // alignment of the index word at offset 258
    w.u16(v.indexWord);
    w.u16(v.colorWord);
    w.u8(v.option);
    w.u8(v.option2);
}
uint8_t ColorRefTo6Bit(uint32_t cr) {
    unsigned r = (cr >> 6) & 3, g = (cr >> 14) & 3, b = (cr >> 22) & 3;
    return static_cast<uint8_t>(b << 4 | g << 2 | r);
}

uint32_t ColorRefFrom6Bit(uint8_t bits) {
    uint32_t r = bits & 3, g = (bits >> 2) & 3, b = (bits >> 4) & 3;
    return r << 6 | g << 14 | b << 22;
}

ImageFileRecord ReadImageFileRecord(ByteReader& r) {
    ImageFileRecord v;
    v.attribute = r.u8();
    v.path = r.fixedString(kImageRecordTextBytes);
    v.name = r.fixedString(kImageRecordTextBytes);
    r.skip(1);
    v.indexWord = r.u16();
    v.colorWord = r.u16();
    v.option = r.u8();
    v.option2 = r.u8();
    return v;
}

namespace {
void WriteCString(ByteWriter& w, const std::string& s) {
    // The stored string ends at its first zero byte.
    std::string t = s.substr(0, s.find('\0'));
    w.u32(static_cast<uint32_t>(t.size() + 1));
    w.bytes(t.data(), t.size());
    w.u8(0);
}
std::string ReadCString(ByteReader& r) {
    uint32_t len = r.u32();
    if (!r.has(len)) {
        r.fail();
        return {};
    }
    auto s = r.view(len);
    size_t n = 0;
    while (n < s.size() && s[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(s.data()), n);
}
} // namespace

void WriteTextWords(ByteWriter& w, const ItemTextBlock& v) {
    w.u32(v.backColor);
    w.u32(v.textType);
    w.s32(v.charWidthPercent);
    w.u32(v.reserved1);
    w.s32(v.topOffset);
    w.u32(v.reserved2);
    w.s32(v.lineSpacing);
    w.s32(v.minWidth);
    w.s32(v.minHeight);
    w.u32(v.hasBackImage);
    w.u8(v.fitToScreen);
    w.u8(v.reserved3);
    w.u8(v.reserved4);
    w.s8(v.smoothing);
    w.u32(v.reserved5);
    w.u32(v.shadowColor);
}

void ReadTextWords(ByteReader& r, ItemTextBlock& v) {
    v.backColor = r.u32();
    v.textType = r.u32();
    v.charWidthPercent = r.s32();
    v.reserved1 = r.u32();
    v.topOffset = r.s32();
    v.reserved2 = r.u32();
    v.lineSpacing = r.s32();
    v.minWidth = r.s32();
    v.minHeight = r.s32();
    v.hasBackImage = r.u32();
    v.fitToScreen = r.u8();
    v.reserved3 = r.u8();
    v.reserved4 = r.u8();
    v.smoothing = r.s8();
    v.reserved5 = r.u32();
    v.shadowColor = r.u32();
}

void WriteTextPayload(ByteWriter& w, const ItemTextBlock& v) {
    WriteCString(w, v.text);
    WriteCString(w, v.source);
    WriteTextWords(w, v);
}

void ReadTextPayload(ByteReader& r, ItemTextBlock& v, unsigned version) {
    v = ItemTextBlock{};
    v.text = ReadCString(r);
    v.source = ReadCString(r);
    if (version >= 140) {
        ReadTextWords(r, v);
        return;
    }
    v.backColor = r.u32();
    v.textType = r.u32();
    if (version >= 110) {
        v.charWidthPercent = r.s32();
        v.reserved1 = r.u32();
        v.topOffset = r.s32();
        v.reserved2 = r.u32();
        v.lineSpacing = r.s32();
        v.minWidth = r.s32();
        v.minHeight = r.s32();
        v.hasBackImage = r.u32();
    }
}

} // namespace orvix
