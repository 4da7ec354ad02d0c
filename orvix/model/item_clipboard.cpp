#include "item_clipboard.h"

#include <algorithm>

namespace orvix {

namespace {

// The bytes a clipboard string takes: at least one zero always ends it.
size_t PaddedSize(size_t length) { return (length + 4) & ~size_t(3); }

void WriteClipString(ByteWriter& w, const std::string& s) {
    // The string ends at its first zero byte, as the reader sees it.
    const size_t length = std::min(s.find('\0'), s.size());
    w.bytes(s.data(), length);
    w.zeros(PaddedSize(length) - length);
}

// Reads up to the first zero inside the reader; a string without one fails
// the reader.
std::string ReadClipString(ByteReader& r) {
    auto rest = r.data().subspan(r.pos());
    auto zero = std::find(rest.begin(), rest.end(), uint8_t(0));
    if (!r.ok() || zero == rest.end()) {
        r.fail();
        return {};
    }
    const size_t length = static_cast<size_t>(zero - rest.begin());
    std::string s(reinterpret_cast<const char*>(rest.data()), length);
    r.skip(PaddedSize(length));
    return s;
}

void WriteClipImage(ByteWriter& w, const ImageFileEntry& e) {
    w.u8(e.attribute);
    w.zeros(3);
    WriteClipString(w, e.path);
    WriteClipString(w, e.name);
    w.u16(e.code);
    w.u32(e.value);
    w.u32(e.value2);
    w.u8(e.option);
    w.u8(e.option2);
}

ImageFileEntry ReadClipImage(ByteReader& r) {
    ImageFileEntry e;
    e.attribute = r.u8();
    r.skip(3);
    e.path = ReadClipString(r);
    e.name = ReadClipString(r);
    e.code = r.u16();
    e.value = r.u32();
    e.value2 = r.u32();
    e.option = r.u8();
    e.option2 = r.u8();
    return e;
}

const ImageFileEntry& FirstImage(const ScenarioItem& item) {
    static const ImageFileEntry kEmpty;
    return item.images.empty() ? kEmpty : item.images.front();
}

bool IsPictureType(uint16_t type) {
    return type == ITEM_IMAGE || type == ITEM_BUILTIN_IMAGE || type == ITEM_ANIMATION;
}

// The fields of one record after its header; false for a type without a
// clipboard form.
bool WriteFields(ByteWriter& w, const ScenarioItem& item) {
    const uint16_t t = item.type;
    if (IsPictureType(t)) {
        WriteClipImage(w, FirstImage(item));
        return true;
    }
    switch (t) {
    case ITEM_COLOR: WriteColor(w, item.color); return true;
    case ITEM_REGION: WriteRegion(w, item.region); return true;
    case ITEM_WAIT: WriteWait(w, item.waitAmount, item.waitUnit); return true;
    case ITEM_EFFECT: WriteEffect(w, item.effect); return true;
    case ITEM_TEXT:
    case ITEM_RTF:
        WriteClipString(w, item.textBlock.text);
        WriteClipString(w, item.textBlock.source);
        WriteTextWords(w, item.textBlock);
        if (item.textBlock.hasBackImage != 0) WriteClipImage(w, FirstImage(item));
        return true;
    case ITEM_CLOCK: WriteClock(w, item.clockStyle, item.clockSeconds); return true;
    case ITEM_REGION_EFFECT: WritePanZoom(w, item.panZoom); return true;
    case ITEM_TIME_SCHEDULE: WriteHourly(w, item.hourly); return true;
    case ITEM_TAB: WriteTabs(w, item.tabs); return true;
    case ITEM_EXTERNAL_INFO: WriteExternalInfo(w, item.externalInfo); return true;
    case ITEM_NO_ACCIDENT: WriteNoAccident(w, item.noAccident); return true;
    case ITEM_DDAY: WriteDDay(w, item.dday); return true;
    case ITEM_DEPT_NO_ACCIDENT: WriteDepartment(w, item.department); return true;
    case ITEM_MOVIE:
        WriteClipString(w, item.tail.moviePath);
        WriteClipString(w, item.tail.movieName);
        w.u32(item.tail.repeatCount);
        for (uint32_t v : item.tail.reserved) w.u32(v);
        return true;
    case ITEM_BRIGHTNESS: WriteBrightness(w, item.brightness); return true;
    case ITEM_KEY_ID: WriteKeyId(w, item.keyId); return true;
    case ITEM_DATE_SCHEDULE: WriteDateSchedule(w, item.dateSchedule); return true;
    case ITEM_ANNUAL_SCHEDULE: return WriteAnnual(w, item.annual, item.annualDays);
    case ITEM_EXTERNAL_OUTPUT: WriteExternalOutput(w, item.externalOutput); return true;
    default: return false;
    }
}

// The fields of a record of type `t`; the reader spans the record's fields
// only, so a failed reader means they did not fit.
bool ReadFields(ByteReader& r, ScenarioItem& item) {
    const uint16_t t = item.type;
    if (IsPictureType(t)) {
        item.images = {ReadClipImage(r)};
        return r.ok();
    }
    switch (t) {
    case ITEM_COLOR: item.color = ReadColor(r); break;
    case ITEM_REGION: item.region = ReadRegion(r); break;
    case ITEM_WAIT: ReadWait(r, item.waitAmount, item.waitUnit); break;
    case ITEM_EFFECT: item.effect = ReadEffect(r); break;
    case ITEM_TEXT:
    case ITEM_RTF:
        item.textBlock.text = ReadClipString(r);
        item.textBlock.source = ReadClipString(r);
        ReadTextWords(r, item.textBlock);
        if (r.ok() && item.textBlock.hasBackImage != 0) item.images = {ReadClipImage(r)};
        break;
    case ITEM_CLOCK: ReadClock(r, item.clockStyle, item.clockSeconds); break;
    case ITEM_REGION_EFFECT: item.panZoom = ReadPanZoom(r); break;
    case ITEM_TIME_SCHEDULE: item.hourly = ReadHourly(r); break;
    case ITEM_TAB: item.tabs = ReadTabs(r); break;
    case ITEM_EXTERNAL_INFO: item.externalInfo = ReadExternalInfo(r); break;
    case ITEM_NO_ACCIDENT: item.noAccident = ReadNoAccident(r); break;
    case ITEM_DDAY: item.dday = ReadDDay(r); break;
    case ITEM_DEPT_NO_ACCIDENT: item.department = ReadDepartment(r); break;
    case ITEM_MOVIE:
        item.tail.moviePath = ReadClipString(r);
        item.tail.movieName = ReadClipString(r);
        item.tail.repeatCount = r.u32();
        for (uint32_t& v : item.tail.reserved) v = r.u32();
        break;
    case ITEM_BRIGHTNESS: item.brightness = ReadBrightness(r); break;
    case ITEM_KEY_ID: item.keyId = ReadKeyId(r); break;
    case ITEM_DATE_SCHEDULE: item.dateSchedule = ReadDateSchedule(r); break;
    case ITEM_ANNUAL_SCHEDULE: ReadAnnual(r, item.annual, item.annualDays); break;
    case ITEM_EXTERNAL_OUTPUT: item.externalOutput = ReadExternalOutput(r); break;
    default: return false;
    }
    return r.ok();
}

} // namespace

bool HasClipboardForm(uint16_t type) {
    if (type == ITEM_CHAR_LINE || !IsKnownItemType(type)) return false;
    return true;
}

std::vector<uint8_t> EncodeItemsToClipboard(const std::vector<ScenarioItem>& items, const std::vector<int>& indexes,
                                            std::vector<int>* encoded) {
    std::vector<uint8_t> block;
    ByteWriter w(block);
    w.zeros(kClipboardHeaderBytes);
    uint32_t records = 0;
    if (encoded) encoded->clear();
    for (int index : indexes) {
        if (index < 0 || static_cast<size_t>(index) >= items.size()) break;
        const ScenarioItem& item = items[static_cast<size_t>(index)];
        if (!HasClipboardForm(item.type)) break;
        const size_t start = w.size();
        w.u16(CLIPBOARD_RECORD_TAG);
        w.u16(item.type);
        w.u32(0);  // the length, patched below
        if (!WriteFields(w, item) || w.size() - start > UINT32_MAX) {
            block.resize(start);
            break;
        }
        w.patchU32(start + 4, static_cast<uint32_t>(w.size() - start));
        ++records;
        if (encoded) encoded->push_back(index);
    }
    w.patchU32(0, CLIPBOARD_MAGIC);
    w.patchU32(4, records);
    w.patchU32(8, static_cast<uint32_t>(std::min<size_t>(w.size(), UINT32_MAX)));
    w.patchU32(12, 0);
    return block;
}

bool IsClipboardBlock(std::span<const uint8_t> data) {
    ByteReader r(data);
    return r.u32() == CLIPBOARD_MAGIC && r.ok();
}

ClipboardPaste DecodeClipboardBlock(std::span<const uint8_t> data) {
    ClipboardPaste out;
    ByteReader header(data);
    const uint32_t magic = header.u32();
    const uint32_t count = header.u32();
    const uint32_t used = header.u32();
    if (!header.ok() || magic != CLIPBOARD_MAGIC) {
        out.complete = false;
        return out;
    }
    // The used-byte count narrows the data when it is plausible; the data's
    // own size is the limit otherwise.
    size_t limit = data.size();
    if (used >= kClipboardHeaderBytes && used <= data.size()) limit = used;
    size_t pos = kClipboardHeaderBytes;
    // Every record takes at least its header, so the loop ends with the
    // bytes even when the announced count is absurd.
    for (uint32_t n = 0; n < count; ++n) {
        ByteReader rec(data.subspan(0, limit));
        rec.seek(pos);
        const uint16_t tag = rec.u16();
        const uint16_t type = rec.u16();
        const uint32_t length = rec.u32();
        if (!rec.ok() || tag != CLIPBOARD_RECORD_TAG || length < kClipboardRecordHeaderBytes ||
            length > limit - pos) {
            out.complete = false;
            break;
        }
        ScenarioItem item;
        item.type = type;
        item.subCount = 1;
        ByteReader fields(data.subspan(pos + kClipboardRecordHeaderBytes, length - kClipboardRecordHeaderBytes));
        if (!HasClipboardForm(type) || !ReadFields(fields, item)) {
            out.complete = false;
            break;
        }
        out.items.push_back(std::move(item));
        pos += length;
    }
    return out;
}

} // namespace orvix
