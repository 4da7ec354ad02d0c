/*
 * Converts between scenario records and the named values the item dialogs exchange, one case per
 * item type, and builds picture, movie, rich-text and text records from files or dialog values.
 * For an insert, NewItem and InsertDialogValues supply a blank record and its starting values, and
 * ApplyDialogValues writes the answer into the record. For an edit, ItemToDialogValues fills the
 * dialog and ApplyDialogValues takes the result back, so the two switches must agree on keys,
 * scales and bit layouts. Text records are the exception: their values go back through
 * MakeTextItem. The only shared state is the constant command table; everything else works on its
 * arguments.
 */
#include "item_dialogs.h"

#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace orvix {

// The table is built on the first call and never changes afterwards, so references and pointers
// into it, such as those FindInsertCommand returns, stay valid between calls.
const std::vector<InsertCommandInfo>& InsertCommands() {
    // Columns are command id, item type, dialog id and type-name string id. A dialog id of 0 means
    // no template belongs to the row, and the row with item type 0 creates no record of its own.
    static const std::vector<InsertCommandInfo> commands = {
        {ID_INSERT_TEXT, ITEM_TEXT, IDD_TEXT_ADD, 61459},
        {ID_INSERT_FILE_IMAGE, ITEM_IMAGE, 0, 61458},
        {ID_INSERT_COLOR, ITEM_COLOR, IDD_COLOR_ITEM, 61470},
        {ID_INSERT_EFFECT, ITEM_EFFECT, IDD_EFFECT_EDIT, 61461},
        {ID_INSERT_REGION_CMD, ITEM_REGION, IDD_AREA_SELECT, 61462},
        {ID_INSERT_WAIT_TIME, ITEM_WAIT, IDD_WAIT_TIME, 61460},
        {ID_INSERT_CLOCK, ITEM_CLOCK, IDD_TIME_DISPLAY, 61463},
        {ID_INSERT_RTF, ITEM_RTF, 0, 61459},
        {ID_INSERT_REGION_EFFECT, ITEM_REGION_EFFECT, IDD_ACTIVE_IMAGE, 61464},
        {ID_INSERT_SCENARIO_CMD, 0, 0, 0},
        {ID_INSERT_TIME_SCHEDULE, ITEM_TIME_SCHEDULE, IDD_TIME_SCHEDULE, 61465},
        {ID_INSERT_DATE_SCHEDULE, ITEM_DATE_SCHEDULE, IDD_DATE_SCHEDULE, 61546},
        {ID_INSERT_ANNUAL_SCHEDULE, ITEM_ANNUAL_SCHEDULE, IDD_ANNUAL_SCHEDULE, 61573},
        {ID_INSERT_TAB_ITEM, ITEM_TAB, IDD_TAB_POSITION, 61466},
        {ID_INSERT_NO_ACCIDENT, ITEM_NO_ACCIDENT, IDD_NO_ACCIDENT_DISPLAY, 61467},
        {ID_INSERT_DEPT_NO_ACCIDENT, ITEM_DEPT_NO_ACCIDENT, IDD_DEPT_NO_ACCIDENT_DISPLAY, 61569},
        {ID_INSERT_BRIGHTNESS, ITEM_BRIGHTNESS, IDD_BRIGHTNESS, 61468},
        {ID_INSERT_KEY_ID, ITEM_KEY_ID, IDD_KEY_ID, 61541},
        {ID_INSERT_EXTERNAL_OUTPUT, ITEM_EXTERNAL_OUTPUT, IDD_EXTERNAL_OUTPUT, 61575},
        {ID_INSERT_DDAY, ITEM_DDAY, IDD_DDAY, 61469},
        {ID_INSERT_EXTERNAL_INFO, ITEM_EXTERNAL_INFO, IDD_EXTERNAL_INFO, 61542},
        {ID_INSERT_MOVIE, ITEM_MOVIE, IDD_MOVIE, 61552},
        {ID_INSERT_BUILTIN_IMAGE_CMD, ITEM_BUILTIN_IMAGE, IDD_BUILTIN_IMAGE, 61556},
    };
    return commands;
}

// A linear search that gives null for an unknown id, so callers must test the result before
// reading it.
const InsertCommandInfo* FindInsertCommand(int commandId) {
    for (const auto& c : InsertCommands())
        if (c.commandId == commandId) return &c;
    return nullptr;
}

// Sets only the type and sub-count. Any other field that must not keep its initial value has to be
// filled in by the caller or by ApplyDialogValues.
ScenarioItem NewItem(uint16_t type) {
    ScenarioItem item;
    item.type = type;
    item.subCount = 1;
    return item;
}

namespace {

// Packs red into the lowest byte, then green, then blue: red 255, green 128, blue 0 gives
// 0x0080FF.
uint32_t ColorRefOf(const ItemColor& c) { return c.red | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16; }

// The index of the eight named colours nearest to a COLORREF: each channel
// on from half its range.
int ColorIndexOf(uint32_t colorRef) {
    // Red is bit 0, green bit 1 and blue bit 2. For 0x0080FF red and green both reach 0x80 and
    // blue does not, so the index is 1 + 2 = 3.
    int index = 0;
    if ((colorRef & 0xFF) >= 0x80) index |= 1;
    if (((colorRef >> 8) & 0xFF) >= 0x80) index |= 2;
    if (((colorRef >> 16) & 0xFF) >= 0x80) index |= 4;
    return index;
}

// The colour index the picker reports, else the one of the chosen colour.
int PickedColorIndex(const DialogValues& v) {
    // The reported index wins over the colour because it is exact, while the colour has to be
    // rounded to the nearest of eight.
    auto it = v.ints.find("COLOR_INDEX");
    // The mask keeps the index within 0..7 whatever the dialog reports.
    if (it != v.ints.end()) return it->second & 7;
    // With neither value present the fallback 255 is pure red, which gives index 1.
    return ColorIndexOf(static_cast<uint32_t>(v.Int("m_crColor", 255)));
}

// Out-of-range numbers stop at the limit instead of wrapping: 300 becomes 255, where a plain cast
// would give 44, and a negative becomes 0.
uint8_t Byte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
// The same for 16 bits: 70000 becomes 65535, where a plain cast would give 4464.
uint16_t Word(long v) { return static_cast<uint16_t>(std::clamp<long>(v, 0, 65535)); }

// Order is left, top, right, bottom, the one RectOfArray reads. A negative edge wraps to a large
// unsigned value here and RectOfArray's cast to int32_t turns it back.
std::vector<uint32_t> RectArray(const EdgeRect& r) {
    return {uint32_t(r.left), uint32_t(r.top), uint32_t(r.right), uint32_t(r.bottom)};
}
EdgeRect RectOfArray(const std::vector<uint32_t>& a, const EdgeRect& fallback) {
    // A missing or short array gives the caller's fallback rectangle; entries beyond the fourth
    // are ignored.
    if (a.size() < 4) return fallback;
    return {int32_t(a[0]), int32_t(a[1]), int32_t(a[2]), int32_t(a[3])};
}

// Puts a rectangle into a form whose corner, width and height each fit 16 bits, as PanZoomPath
// stores them. Left 100 with right 20 becomes left 20, right 100.
EdgeRect Normalised(EdgeRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    r.left = std::clamp(r.left, 0, 65535);
    r.top = std::clamp(r.top, 0, 65535);
    // The limits start from the left edge clamped above, so this must come after it. A right edge
    // that now lies left of it gives width 0, and the width never exceeds 65535.
    r.right = std::clamp(r.right, r.left, r.left + 65535);
    r.bottom = std::clamp(r.bottom, r.top, r.top + 65535);
    return r;
}

} // namespace

// A type without a case here gets an empty set, leaving the dialog to its own starting values.
// Where a case starts from the board or the clock, the numbers come from the context.
DialogValues InsertDialogValues(uint16_t type, const ItemDialogContext& c) {
    DialogValues v;
    switch (type) {
    case ITEM_COLOR: v.ints["m_crColor"] = 255; break;
    case ITEM_WAIT:
        v.ints["m_nWaitValue"] = c.waitValue;
        v.ints["m_nWaitUnit"] = c.waitUnit;
        break;
    // The whole panel is turned into a temporary region record and sent through the editor's own
    // conversion, so insert and edit count modules alike. A 128 x 32 panel with 16 x 16 modules
    // starts as columns 1 to 8 and rows 1 to 2.
    case ITEM_REGION: {
        ScenarioItem whole = NewItem(ITEM_REGION);
        whole.region = {0, 0, Word(c.panelX), Word(c.panelY)};
        return ItemToDialogValues(whole, c);
    }
    case ITEM_TIME_SCHEDULE:
        v.ints["m_nHour"] = c.hour;
        v.ints["m_nMinute"] = c.minute;
        break;
    case ITEM_TAB: v.arrays["m_tabPositions"] = c.tabPositions; break;
    case ITEM_DEPT_NO_ACCIDENT:
        // Assigning the whole map replaces anything already in it, which is harmless because each
        // type is handled by a single case.
        v.ints = {{"m_nColumn", 1}, {"m_nSize", 0}, {"m_nDepartment", 0}, {"m_nColorIndex", 1}};
        break;
    case ITEM_BRIGHTNESS: v.ints = {{"m_nHour", 12}, {"m_nMinute", 0}, {"m_nBrightness", 100}}; break;
    case ITEM_TEXT:
        v.ints = {{"m_nBoardWidth", c.panelX}, {"m_nBoardHeight", c.panelY}, {"m_nModuleWidth", c.moduleX},
                  {"m_nModuleHeight", c.moduleY}, {"m_crShadow", 255}};
        break;
    case ITEM_REGION_EFFECT:
        v.ints = {{"m_nAreaWidth", c.panelX}, {"m_nAreaHeight", c.panelY}, {"m_nPlayTime", 1000}};
        break;
    default: break;
    }
    return v;
}

// Reads the record without changing it. The keys and encodings here are the ones ApplyDialogValues
// expects, so a key renamed or rescaled on one side must change on the other.
DialogValues ItemToDialogValues(const ScenarioItem& item, const ItemDialogContext& c) {
    DialogValues v;
    switch (item.type) {
    case ITEM_COLOR: v.ints["m_crColor"] = static_cast<int>(ColorRefOf(item.color)); break;
    case ITEM_REGION: {
        int c1, r1, c2, r2;
        ModulesOfRegion(item.region, c, c1, r1, c2, r2);
        // A module size below 1 counts as 16, as in ModulesOfRegion and RegionFromModules. This
        // avoids a division by zero and keeps the offered module counts equal to the limits those
        // two use.
        const int mx = c.moduleX >= 1 ? c.moduleX : 16, my = c.moduleY >= 1 ? c.moduleY : 16;
        v.ints = {{"m_nModulesAcross", std::max(1, c.panelX / mx)}, {"m_nModulesDown", std::max(1, c.panelY / my)},
                  {"m_nStartX", c1}, {"m_nStartY", r1}, {"m_nEndX", c2}, {"m_nEndY", r2}};
        break;
    }
    case ITEM_WAIT:
        v.ints["m_nWaitValue"] = item.waitAmount;
        v.ints["m_nWaitUnit"] = item.waitUnit;
        break;
    case ITEM_EFFECT:
        v.ints = {{"m_nEffect", item.effect.settings.number},
                  {"m_nFrames", item.effect.settings.frames},
                  {"m_nDelay", item.effect.settings.delay}};
        break;
    case ITEM_CLOCK: {
        // The style holds a colour index, not a colour. Both the index and its named colour are
        // passed, so PickedColorIndex can return the same index when nothing was changed.
        const int index = ClockColorIndex(item.clockStyle);
        v.ints = {{"m_nSize", ClockSizeIndex(item.clockStyle)},
                  {"m_bDoubleWidth", ClockDoubleWidth(item.clockStyle) ? 1 : 0},
                  {"m_nFormat", ClockDisplayType(item.clockStyle)},
                  {"m_nSeconds", item.clockSeconds},
                  {"m_crColor", static_cast<int>(kNamedColors[index].colorRef)},
                  {"COLOR_INDEX", index}};
        break;
    }
    case ITEM_TIME_SCHEDULE:
        // The time is stored as hour * 100 + minute: 1430 splits into 14 and 30.
        v.ints = {{"m_nHour", item.hourly.startTime / 100}, {"m_nMinute", item.hourly.startTime % 100}};
        break;
    case ITEM_TAB: v.arrays["m_tabPositions"] = item.tabs; break;
    case ITEM_EXTERNAL_INFO: {
        const uint32_t cr = ColorRefOf(item.externalInfo.color);
        // One byte holds both settings, the size in the low seven bits and double width in the top
        // bit: 130 means size 2 with double width on.
        v.ints = {{"m_nSize", item.externalInfo.sizeStyle & 127},
                  {"m_bDoubleWidth", (item.externalInfo.sizeStyle >> 7) & 1},
                  {"m_nFormat", item.externalInfo.displayFormat},
                  {"m_crColor", static_cast<int>(cr)}};
        break;
    }
    case ITEM_NO_ACCIDENT:
        v.ints = {{"m_nKind", item.noAccident.displayItem}, {"m_nSize", item.noAccident.sizeIndex},
                  {"m_nColorIndex", item.noAccident.colorIndex}, {"m_nDisplayFlags", item.noAccident.numberFormat}};
        break;
    case ITEM_DDAY:
        v.ints = {{"m_nTargetDate", static_cast<int>(item.dday.targetDate)}, {"m_nForm", item.dday.displayFormat},
                  {"m_nSize", item.dday.sizeIndex}, {"m_nColorIndex", item.dday.colorIndex},
                  {"m_nDisplayFlags", item.dday.flags}};
        break;
    case ITEM_DEPT_NO_ACCIDENT:
        v.ints = {{"m_nColumn", item.department.column}, {"m_nSize", item.department.setting1},
                  {"m_nColorIndex", item.department.setting2}, {"m_nDepartment", item.department.department}};
        break;
    case ITEM_BRIGHTNESS:
        v.ints = {{"m_nHour", item.brightness.time / 100}, {"m_nMinute", item.brightness.time % 100},
                  {"m_nBrightness", item.brightness.level}};
        break;
    case ITEM_KEY_ID: v.ints["m_nKeyId"] = static_cast<int>(item.keyId.keyId); break;
    case ITEM_DATE_SCHEDULE:
        v.ints = {{"m_nFromDate", static_cast<int>(item.dateSchedule.firstDate)},
                  {"m_nToDate", static_cast<int>(item.dateSchedule.lastDate)},
                  {"m_nDateKind", static_cast<int>(item.dateSchedule.kind)}};
        break;
    case ITEM_ANNUAL_SCHEDULE: {
        // The stored length may be negative or greater than the bytes held, so it is limited to
        // both ends before it is used as an iterator offset. A length of 40 over 37 bytes copies
        // 37.
        const size_t n = std::min<size_t>(std::max<int>(0, item.annual.listLength), item.annualDays.bytes.size());
        v.arrays["m_dayList"] = std::vector<uint32_t>(item.annualDays.bytes.begin(), item.annualDays.bytes.begin() + n);
        v.ints = {{"m_nYear", item.annual.year}, {"m_nWeekdays", item.annual.weekdays},
                  {"m_nDayCount", item.annual.dayCount}, {"m_nListLength", static_cast<int>(n)}};
        break;
    }
    case ITEM_EXTERNAL_OUTPUT:
        v.ints = {{"m_nPort", item.externalOutput.port}, {"m_nValue", item.externalOutput.value}};
        break;
    case ITEM_MOVIE:
        v.strings["m_strMovieFile"] = Cp949ToUtf8(item.tail.moviePath);
        v.ints["m_nRepeat"] = static_cast<int>(item.tail.repeatCount);
        break;
    case ITEM_BUILTIN_IMAGE:
        // The package path, key and image number live in the first picture entry, so a record
        // without one yields no values.
        if (!item.images.empty()) {
            v.ints = {{"m_nPackageKey", static_cast<int>(item.images[0].value)},
                      {"m_nImageIndex", item.images[0].code}};
            v.strings["m_strPackagePath"] = Cp949ToUtf8(item.images[0].path);
        }
        break;
    case ITEM_TEXT: {
        // Board and module sizes come from the context, because the text block does not supply
        // them; the remaining values are the record's own.
        const ItemTextBlock& t = item.textBlock;
        v.strings["m_strRtf"] = t.source;
        // The path is offered only when the flag is set and an entry exists, the pair that
        // MakeTextItem writes together.
        if (t.hasBackImage && !item.images.empty()) v.strings["m_strBackImage"] = Cp949ToUtf8(item.images[0].path);
        v.ints = {{"m_crBackground", static_cast<int>(t.backColor)},
                  {"m_nCharWidthPercent", t.charWidthPercent},
                  {"m_nTopOffset", t.topOffset},
                  {"m_nLineSpacing", t.lineSpacing},
                  {"m_nMinWidth", t.minWidth},
                  {"m_nMinHeight", t.minHeight},
                  {"m_bFitScreen", t.fitToScreen},
                  {"m_nSmoothing", t.smoothing},
                  {"m_crShadow", static_cast<int>(t.shadowColor)},
                  {"m_nBoardWidth", c.panelX},
                  {"m_nBoardHeight", c.panelY},
                  {"m_nModuleWidth", c.moduleX},
                  {"m_nModuleHeight", c.moduleY}};
        break;
    }
    case ITEM_REGION_EFFECT:
        v.ints = {{"m_nPlayTime", item.panZoom.duration}};
        v.arrays["m_rcReference"] = RectArray(ReferenceOf(item.panZoom));
        v.arrays["m_rcSelection"] = RectArray(SelectionOf(item.panZoom));
        break;
    default: break;
    }
    return v;
}

// Dispatches on the type the item already has, so the caller must set it first. A type without a
// case, text included, is refused.
bool ApplyDialogValues(const DialogValues& v, const ItemDialogContext& c, ScenarioItem& item) {
    // All changes go to a copy that replaces the item only at the end, so an early return of false
    // leaves the caller's record untouched.
    ScenarioItem out = item;
    switch (item.type) {
    case ITEM_COLOR: out.color = ItemColor::FromColorRef(static_cast<uint32_t>(v.Int("m_crColor", 255))); break;
    case ITEM_REGION:
        // Missing values default to the single module 1, 1. A span outside the panel's module grid
        // refuses the whole change.
        if (!RegionFromModules(v.Int("m_nStartX", 1), v.Int("m_nStartY", 1), v.Int("m_nEndX", 1), v.Int("m_nEndY", 1), c, out.region))
            return false;
        break;
    case ITEM_WAIT:
        out.waitAmount = Word(v.Int("m_nWaitValue"));
        out.waitUnit = Word(v.Int("m_nWaitUnit"));
        break;
    case ITEM_EFFECT:
        out.effect.settings = {Word(v.Int("m_nEffect")), Word(v.Int("m_nFrames")), Word(v.Int("m_nDelay"))};
        break;
    case ITEM_CLOCK:
        // The size is limited to 0..15 and the colour index to 0..7 before MakeClockStyle packs
        // them into the style.
        out.clockStyle = MakeClockStyle(static_cast<uint8_t>(std::clamp(v.Int("m_nSize"), 0, 15)),
                                        static_cast<uint8_t>(PickedColorIndex(v)), v.Int("m_bDoubleWidth") != 0,
                                        Byte(v.Int("m_nFormat")));
        out.clockSeconds = Word(v.Int("m_nSeconds"));
        break;
    case ITEM_TIME_SCHEDULE:
        // Each part is clamped before they are joined, so minutes can never spill into the hours:
        // hour 25, minute 75 gives 2359.
        out.hourly.startTime = static_cast<int16_t>(std::clamp(v.Int("m_nHour"), 0, 23) * 100 +
                                                    std::clamp(v.Int("m_nMinute"), 0, 59));
        break;
    case ITEM_TAB: out.tabs = v.Array("m_tabPositions"); break;
    case ITEM_EXTERNAL_INFO:
        // Rebuilds the byte ItemToDialogValues took apart: size 2 with double width gives 2 + 128
        // = 130.
        out.externalInfo.sizeStyle = static_cast<uint8_t>((v.Int("m_nSize") & 127) | (v.Int("m_bDoubleWidth") ? 128 : 0));
        out.externalInfo.displayFormat = Byte(v.Int("m_nFormat"));
        out.externalInfo.zero = 0;
        out.externalInfo.color = ItemColor::FromColorRef(static_cast<uint32_t>(v.Int("m_crColor", 255)));
        break;
    case ITEM_NO_ACCIDENT:
        out.noAccident.displayItem = Byte(v.Int("m_nKind"));
        out.noAccident.sizeIndex = Byte(v.Int("m_nSize"));
        out.noAccident.colorIndex = Byte(v.Int("m_nColorIndex", 3));
        out.noAccident.numberFormat = Byte(v.Int("m_nDisplayFlags"));
        break;
    case ITEM_DDAY:
        out.dday.targetDate = static_cast<uint32_t>(v.Int("m_nTargetDate"));
        out.dday.displayFormat = Byte(v.Int("m_nForm"));
        out.dday.sizeIndex = Byte(v.Int("m_nSize"));
        out.dday.colorIndex = Byte(v.Int("m_nColorIndex", 3));
        out.dday.flags = Byte(v.Int("m_nDisplayFlags"));
        break;
    case ITEM_DEPT_NO_ACCIDENT:
        out.department.column = Byte(v.Int("m_nColumn", 1));
        out.department.setting1 = Byte(v.Int("m_nSize"));
        out.department.setting2 = Byte(v.Int("m_nColorIndex", 1));
        out.department.department = Byte(v.Int("m_nDepartment"));
        break;
    case ITEM_BRIGHTNESS:
        // A record fresh from NewItem has only its type and sub-count set, so the block's own
        // event code is written here each time.
        out.brightness.eventCode = ITEM_BRIGHTNESS;
        out.brightness.time = static_cast<int16_t>(std::clamp(v.Int("m_nHour", 12), 0, 23) * 100 +
                                                   std::clamp(v.Int("m_nMinute"), 0, 59));
        out.brightness.level = static_cast<int16_t>(std::clamp(v.Int("m_nBrightness", 100), 0, 100));
        break;
    case ITEM_KEY_ID: out.keyId.keyId = static_cast<uint32_t>(v.Int("m_nKeyId")); break;
    case ITEM_DATE_SCHEDULE:
        out.dateSchedule.firstDate = static_cast<uint32_t>(v.Int("m_nFromDate"));
        out.dateSchedule.lastDate = static_cast<uint32_t>(v.Int("m_nToDate"));
        break;
    case ITEM_ANNUAL_SCHEDULE: {
        const std::vector<uint32_t> list = v.Array("m_dayList");
        // The explicit length takes priority over the number of entries in the array, which serves
        // only when no length is given.
        const int length = v.Int("m_nListLength", static_cast<int>(list.size()));
        // Checked before the length is narrowed to 16 bits and used as a buffer size.
        if (length < 0 || length > static_cast<int>(AnnualDayList::kMaxBytes)) return false;
        out.annual.dayCount = Word(v.Int("m_nDayCount"));
        out.annual.listLength = static_cast<int16_t>(length);
        out.annual.year = static_cast<int16_t>(v.Int("m_nYear"));
        out.annual.one = 1;
        out.annual.weekdays = Word(v.Int("m_nWeekdays"));
        out.annual.zero = 0;
        // The buffer gets exactly the stated length, filled with zeros. With length 5 and three
        // entries the last two bytes stay 0; entries past the length are dropped.
        out.annualDays.bytes.assign(static_cast<size_t>(length), 0);
        for (size_t i = 0; i < list.size() && i < out.annualDays.bytes.size(); ++i)
            out.annualDays.bytes[i] = static_cast<uint8_t>(list[i]);
        break;
    }
    case ITEM_EXTERNAL_OUTPUT:
        out.externalOutput.port = Byte(v.Int("m_nPort"));
        out.externalOutput.value = Byte(v.Int("m_nValue"));
        break;
    case ITEM_MOVIE: {
        const std::string path = v.String("m_strMovieFile");
        if (path.empty()) return false;
        out.tail.moviePath = Utf8ToCp949(path);
        // The stored name is kept while the path is unchanged, so a name that differs from the
        // path's last part survives an edit. A new path, or an empty name, takes the name from the
        // path.
        if (out.tail.movieName.empty() || item.tail.moviePath != out.tail.moviePath)
            out.tail.movieName = Utf8ToCp949(FileNameOf(path));
        out.tail.repeatCount = static_cast<uint32_t>(std::max(0, v.Int("m_nRepeat")));
        break;
    }
    case ITEM_BUILTIN_IMAGE: {
        const std::string path = v.String("m_strPackagePath");
        // A missing image number reads as -1 and is refused, just as an empty package path is.
        if (path.empty() || v.Int("m_nImageIndex", -1) < 0) return false;
        // The record is rebuilt from scratch rather than patched, so nothing from the old one is
        // carried over.
        out = MakeBuiltInImageItem(path, v.Int("m_nPackageKey"), v.Int("m_nImageIndex"));
        break;
    }
    case ITEM_REGION_EFFECT: {
        const EdgeRect whole{0, 0, c.panelX, c.panelY};
        // A rectangle the dialog did not return, or returned with fewer than four values, becomes
        // the whole panel.
        out.panZoom = MakeRegionEffectBlock(RectOfArray(v.Array("m_rcReference"), whole),
                                            RectOfArray(v.Array("m_rcSelection"), whole), v.Int("m_nPlayTime", 1000));
        out.subCount = 1;
        break;
    }
    default: return false;
    }
    item = std::move(out);
    return true;
}

// Types edited without a template and text are settled first; the others take their dialog from
// the Insert table, so a row added there also gives its type an editor. Types found in neither
// give 0.
int EditorDialogOf(uint16_t type) {
    switch (type) {
    case ITEM_IMAGE: case ITEM_ANIMATION: case ITEM_RTF: case ITEM_CHAR_LINE: return 0;
    case ITEM_TEXT: return IDD_TEXT_ADD;
    default: break;
    }
    for (const auto& c : InsertCommands())
        if (c.itemType == type && c.dialogId != 0) return c.dialogId;
    return 0;
}

std::vector<uint32_t> InitTabItem(const std::vector<ScenarioItem>& items, int index,
                                  const std::vector<uint32_t>& defaults) {
    // An index past the end starts at the last item, and an index of 0 or less skips the loop and
    // gives the defaults.
    for (int i = std::min(index, static_cast<int>(items.size())) - 1; i >= 0; --i)
        if (items[i].type == ITEM_TAB) return items[i].tabs;
    return defaults;
}

// The block stores corner and size, the dialogs use edges: an end X of 16 with width 32 gives left
// 16, right 48. The selection is the end of the movement and the reference its start.
EdgeRect SelectionOf(const PanZoomPath& b) {
    return {b.endX, b.endY, b.endX + b.endWidth, b.endY + b.endHeight};
}
EdgeRect ReferenceOf(const PanZoomPath& b) {
    return {b.startX, b.startY, b.startX + b.startWidth, b.startY + b.startHeight};
}

// The reverse of ReferenceOf and SelectionOf. Normalising first means that no difference below is
// negative or too big for 16 bits.
PanZoomPath MakeRegionEffectBlock(const EdgeRect& referenceIn, const EdgeRect& selectionIn, long playTimeMs) {
    const EdgeRect r = Normalised(referenceIn), s = Normalised(selectionIn);
    PanZoomPath b;
    b.startX = Word(r.left);
    b.startY = Word(r.top);
    b.startWidth = Word(r.right - r.left);
    b.startHeight = Word(r.bottom - r.top);
    b.endX = Word(s.left);
    b.endY = Word(s.top);
    b.endWidth = Word(s.right - s.left);
    b.endHeight = Word(s.bottom - s.top);
    b.duration = Word(playTimeMs);
    b.steps = 30;
    return b;
}

// Walks upwards from the item before the index and keeps the nearest hit of each kind, stopping
// once all three are found. Kinds not found keep the starting values: the whole panel and the
// default picture path.
RegionEffectContext LookBackRegionEffect(const std::vector<ScenarioItem>& items, int index, int panelX, int panelY,
                                         const PictureProber& probe) {
    RegionEffectContext ctx;
    ctx.areaWidth = panelX;
    ctx.areaHeight = panelY;
    ctx.reference = ctx.selection = {0, 0, panelX, panelY};
    // Each flag drops at the first hit of its kind, so items further up cannot replace a nearer
    // one.
    bool wantPicture = true, wantRegion = true, wantEffect = true;
    for (int i = std::min(index, static_cast<int>(items.size())) - 1;
         i >= 0 && (wantPicture || wantRegion || wantEffect); --i) {
        const ScenarioItem& item = items[i];
        if ((item.type == ITEM_IMAGE || item.type == ITEM_BUILTIN_IMAGE) && wantPicture) {
            // An item without a picture entry has nothing to show.
            if (item.images.empty() || !probe) continue;
            std::optional<PictureProbe> p = probe(item);
            if (!p) continue;
            ctx.picturePath = p->reference;
            // A region effect nearer to the index has already set the rectangles and must win. One
            // found further up still overwrites the picture's size later in the walk.
            if (wantEffect) ctx.reference = ctx.selection = {0, 0, p->width, p->height};
            wantPicture = false;
        } else if (item.type == ITEM_REGION && wantRegion) {
            ctx.areaWidth = item.region.width;
            ctx.areaHeight = item.region.height;
            wantRegion = false;
        } else if (item.type == ITEM_REGION_EFFECT && wantEffect) {
            // Both rectangles start from the area where the earlier effect ended, so a new effect
            // can carry on from there.
            ctx.reference = ctx.selection = SelectionOf(item.panZoom);
            ctx.continues = true;
            wantEffect = false;
        }
    }
    return ctx;
}

// Module numbers count from 1 and include both ends. With 16-pixel modules, columns 2 to 3 give x
// = (2 - 1) * 16 = 16 and width = (3 - 2 + 1) * 16 = 32.
bool RegionFromModules(int c1, int r1, int c2, int r2, const ItemDialogContext& c, ItemRegion& out) {
    const int mx = c.moduleX >= 1 ? c.moduleX : 16, my = c.moduleY >= 1 ? c.moduleY : 16;
    // Whole modules only: a panel 100 wide with 16-pixel modules has 6 columns. A panel narrower
    // than one module still counts as one.
    const int columns = std::max(1, c.panelX / mx), rows = std::max(1, c.panelY / my);
    // Tested before anything is written, so a refused span leaves `out` unchanged.
    if (!(1 <= c1 && c1 <= c2 && c2 <= columns && 1 <= r1 && r1 <= r2 && r2 <= rows)) return false;
    out.x = Word((c1 - 1) * mx);
    out.y = Word((r1 - 1) * my);
    out.width = Word((c2 - c1 + 1) * mx);
    out.height = Word((r2 - r1 + 1) * my);
    return true;
}

// The reverse of RegionFromModules: x 16 with width 32 gives first column 16 / 16 + 1 = 2 and last
// column 48 / 16 = 3. Regions that are not aligned to modules are rounded, so for them the trip
// back does not give the same pixels.
void ModulesOfRegion(const ItemRegion& region, const ItemDialogContext& c, int& c1, int& r1, int& c2, int& r2) {
    const int mx = c.moduleX >= 1 ? c.moduleX : 16, my = c.moduleY >= 1 ? c.moduleY : 16;
    const int columns = std::max(1, c.panelX / mx), rows = std::max(1, c.panelY / my);
    c1 = std::clamp(region.x / mx + 1, 1, columns);
    r1 = std::clamp(region.y / my + 1, 1, rows);
    // The lower limit is the first column just found, so a region narrower than a module still
    // gives a valid span of one. The first column must therefore be worked out before the last.
    c2 = std::clamp((region.x + region.width) / mx, c1, columns);
    r2 = std::clamp((region.y + region.height) / my, r1, rows);
}

std::string FileNameOf(const std::string& path) {
    // A path without a separator is returned whole; one that ends in a separator gives an empty
    // name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LowerExtension(const std::string& path) {
    // Only the name part is searched, so a dot in a folder name is not taken for an extension:
    // "a.b/c" gives "".
    const std::string name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot);
    // Only A to Z are changed, independent of the locale, so the bytes of non-ASCII UTF-8
    // characters pass through intact.
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return ext;
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
    // An empty folder adds no separator, which would otherwise turn a relative name into a path
    // from the root.
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// A frame count of 0 is treated like 1 and makes a still picture; two or more make an animation.
ScenarioItem MakePictureItem(const std::string& path, size_t frames) {
    ScenarioItem item = NewItem(frames > 1 ? ITEM_ANIMATION : ITEM_IMAGE);
    ImageFileEntry e;
    e.attribute = frames > 1 ? 0 : 1;
    e.path = Utf8ToCp949(path);
    e.name = Utf8ToCp949(FileNameOf(path));
    item.images.push_back(std::move(e));
    return item;
}

// The key goes into the entry's value and the image number into its code, the fields
// ItemToDialogValues reads back. The number is clamped to 16 bits, so callers refuse negatives
// beforehand, as ApplyDialogValues does.
ScenarioItem MakeBuiltInImageItem(const std::string& packagePath, int packageKey, int imageIndex) {
    ScenarioItem item = NewItem(ITEM_BUILTIN_IMAGE);
    ImageFileEntry e;
    e.attribute = 3;
    e.path = Utf8ToCp949(packagePath);
    e.name = Utf8ToCp949(FileNameOf(packagePath));
    e.value = static_cast<uint32_t>(packageKey);
    e.code = Word(imageIndex);
    item.images.push_back(std::move(e));
    return item;
}

// Takes UTF-8 and stores path and name in CP949. A negative repeat count becomes 0 instead of a
// huge unsigned number.
ScenarioItem MakeMovieItem(const std::string& path, int repeat) {
    ScenarioItem item = NewItem(ITEM_MOVIE);
    item.tail.moviePath = Utf8ToCp949(path);
    item.tail.movieName = Utf8ToCp949(FileNameOf(path));
    item.tail.repeatCount = static_cast<uint32_t>(std::max(0, repeat));
    return item;
}

// The file's path becomes the item's text and its content the source. The content is not checked
// here; ReadRtfFile does that when it loads the file.
ScenarioItem MakeRtfItem(const std::string& path, const std::string& rtf) {
    ScenarioItem item = NewItem(ITEM_RTF);
    item.textBlock.text = Utf8ToCp949(path);
    item.textBlock.source = rtf;
    item.textBlock.textType = ITEM_RTF;
    return item;
}

// Builds the record on a copy of `base` when editing, so fields not set below keep their values,
// or on a fresh record when inserting. An empty result needs `why` as well: 61448 for a source
// that is not RTF, 0 for nothing to show.
std::optional<ScenarioItem> MakeTextItem(const DialogValues& v, const std::string& firstLine, bool backExists,
                                         int& why, const ScenarioItem* base) {
    why = 0;
    const std::string rtf = v.String("m_strRtf");
    if (rtf.size() < 5 || rtf.compare(0, 5, "{\\rtf") != 0) {
        why = 61448;
        return std::nullopt;
    }
    const std::string back = v.String("m_strBackImage");
    // "Null" is the marker for a parse without result, so a first line that reads exactly "Null"
    // is also treated as empty.
    std::string text = firstLine == "Null" ? std::string() : firstLine;
    if (text.empty() && back.empty()) return std::nullopt;
    // The marker is put in front of the text, so "Hello" with a background becomes "<BKIMAGE> ;
    // Hello". This comes after the empty test, which has to see the bare text.
    if (!back.empty()) text = "<BKIMAGE> ; " + text;
    ScenarioItem item = base ? *base : NewItem(ITEM_TEXT);
    item.type = ITEM_TEXT;
    item.subCount = 1;
    ItemTextBlock& t = item.textBlock;
    t.text = text;
    t.source = rtf;
    t.backColor = static_cast<uint32_t>(v.Int("m_crBackground"));
    t.textType = ITEM_TEXT;
    t.charWidthPercent = v.Int("m_nCharWidthPercent");
    t.reserved1 = 0;
    t.topOffset = v.Int("m_nTopOffset");
    t.reserved2 = 0;
    t.lineSpacing = v.Int("m_nLineSpacing");
    t.minWidth = v.Int("m_nMinWidth");
    t.minHeight = v.Int("m_nMinHeight");
    t.fitToScreen = Byte(v.Int("m_bFitScreen"));
    t.smoothing = static_cast<int8_t>(std::clamp(v.Int("m_nSmoothing"), 0, 2));
    t.shadowColor = static_cast<uint32_t>(v.Int("m_crShadow", 255));
    t.hasBackImage = 0;
    // The flag and the single picture entry are set together, because ItemToDialogValues needs
    // both to find the path again.
    if (!back.empty() && backExists) {
        t.hasBackImage = 1;
        ImageFileEntry e;
        e.attribute = 1;
        e.path = Utf8ToCp949(back);
        e.name = Utf8ToCp949(FileNameOf(back));
        item.images = {e};
    } else {
        // A removed background leaves no picture behind.
        item.images.clear();
    }
    return item;
}

// `rtf` is written only on success, so the caller's old content survives any failure. The stream
// is closed before each return once it has been opened.
bool ReadRtfFile(const std::string& path, std::string& rtf, std::string& error, bool& notRtf) {
    notRtf = false;
    // A pipe or device is refused at once, never waited on.
    uint64_t size = 0;
    std::string why;
    std::FILE* f = OpenRegularFileStream(path, &size, &why);
    if (!f) {
        error = path + ": " + why;
        return false;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory. The 16 in the
    // message is kMaxRtfFileBytes in MiB, and the two must change together.
    if (size > kMaxRtfFileBytes) {
        std::fclose(f);
        error = path + ": " + ReasonText(Reason::FileLargerThanMiB, {16});
        return false;
    }
    std::string data(static_cast<size_t>(size), '\0');
    // A short read counts as a failure, for example when the file shrank after its size was taken.
    // An empty file skips the read and is reported as not RTF below.
    const bool read = size == 0 || std::fread(data.data(), 1, data.size(), f) == data.size();
    std::fclose(f);
    if (!read) {
        error = path + ": " + ReasonText(Reason::FileCannotRead);
        return false;
    }
    // Tested before the search for zero bytes, so a binary file of another kind is reported as not
    // RTF. `error` then holds only the path, and `notRtf` tells the caller which message to build.
    if (data.size() < 5 || data.compare(0, 5, "{\\rtf") != 0) {
        notRtf = true;
        error = path;
        return false;
    }
    if (data.find('\0') != std::string::npos) {
        error = path + ": " + ReasonText(Reason::FileHoldsZeroByte);
        return false;
    }
    rtf = std::move(data);
    return true;
}

} // namespace orvix
