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

// Reads up to the first zero inside the reader; a string without one, or
// whose padded bytes do not end with a zero (a stray byte in its padding),
// fails the reader.
std::string ReadClipString(ByteReader& r) {
    auto rest = r.data().subspan(r.pos());
    auto zero = std::find(rest.begin(), rest.end(), uint8_t(0));
    if (!r.ok() || zero == rest.end()) {
        r.fail();
        return {};
    }
    const size_t length = static_cast<size_t>(zero - rest.begin());
    const std::span<const uint8_t> stored = r.view(PaddedSize(length));
    if (!r.ok() || !EndsWithItsZero(stored)) {
        r.fail();
        return {};
    }
    return std::string(reinterpret_cast<const char*>(stored.data()), length);
}

bool IsPictureType(uint16_t type) {
    return type == ITEM_IMAGE || type == ITEM_BUILTIN_IMAGE || type == ITEM_ANIMATION;
}

// The clipboard's own field kinds on top of the plain fields: its strings,
// the one image entry a record carries, the tab array and the annual block
// with its day list.
class ClipWriter : public FieldWriter {
public:
    using FieldWriter::FieldWriter;
    void string(const std::string& s) { WriteClipString(bytes(), s); }
    template <class Entry>
    void image(const std::vector<Entry>& images) {
        static const Entry kEmpty{};
        ClipImageFields(*this, images.empty() ? kEmpty : images.front());
    }
    void tabs(const std::vector<uint32_t>& t) { WriteTabs(bytes(), t); }
    bool annual(const AnnualBlock& v, const AnnualDayList& days) { return WriteAnnual(bytes(), v, days); }

    template <class Io, class Entry>
    static void ClipImageFields(Io& io, Entry& e) {
        io(e.attribute);
        io.pad(3);
        io.string(e.path);
        io.string(e.name);
        io(e.code, e.value, e.value2, e.option, e.option2);
    }
};

class ClipReader : public FieldReader {
public:
    using FieldReader::FieldReader;
    void string(std::string& s) { s = ReadClipString(bytes()); }
    void image(std::vector<ImageFileEntry>& images) {
        images.assign(1, ImageFileEntry{});
        ClipWriter::ClipImageFields(*this, images.front());
    }
    void tabs(std::vector<uint32_t>& t) { t = ReadTabs(bytes()); }
    bool annual(AnnualBlock& v, AnnualDayList& days) {
        ReadAnnual(bytes(), v, days);
        return ok();
    }
};

// The fields of one record after its header, one list for both directions;
// false for a type without a clipboard form (or an annual block that does
// not fit).
template <class Io, class Item>
bool ClipFields(Io& io, Item& item) {
    const uint16_t t = item.type;
    if (IsPictureType(t)) {
        io.image(item.images);
        return true;
    }
    if (FixedBlockFields(io, item)) return true;
    switch (t) {
    case ITEM_TEXT:
    case ITEM_RTF:
        io.string(item.textBlock.text);
        io.string(item.textBlock.source);
        ItemTextBlock::WordFields(io, item.textBlock);
        if (io.ok() && item.textBlock.hasBackImage != 0) io.image(item.images);
        return true;
    case ITEM_TAB: io.tabs(item.tabs); return true;
    case ITEM_MOVIE:
        io.string(item.tail.moviePath);
        io.string(item.tail.movieName);
        io(item.tail.repeatCount, item.tail.reserved);
        return true;
    case ITEM_ANNUAL_SCHEDULE: return io.annual(item.annual, item.annualDays);
    default: return false;
    }
}

bool WriteClipFields(ByteWriter& w, const ScenarioItem& item) {
    ClipWriter io(w);
    return ClipFields(io, item);
}

// The reader spans the record's fields only, so a failed reader means they
// did not fit. The fields fill their record exactly, as the writer counts
// it: a string that ran on past its own end (its zero lost) shifts every
// field after it, and the bytes left over give it away.
bool ReadClipFields(ByteReader& r, ScenarioItem& item) {
    ClipReader io(r);
    return ClipFields(io, item) && r.ok() && r.remaining() == 0;
}

} // namespace

bool HasClipboardForm(uint16_t type) {
    if (type == ITEM_CHAR_LINE || !IsKnownItemType(type)) return false;
    return true;
}

std::vector<uint8_t> EncodeItemsToClipboard(const std::vector<ScenarioItem>& items, const std::vector<int>& indexes,
                                            std::vector<int>* encoded) {
    std::vector<uint8_t> block(kClipboardHeaderBytes, 0);  // the header, patched below
    ByteWriter w(block);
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
        if (!WriteClipFields(w, item) || w.size() - start > UINT32_MAX) {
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
        if (!HasClipboardForm(type) || !ReadClipFields(fields, item)) {
            out.complete = false;
            break;
        }
        out.items.push_back(std::move(item));
        pos += length;
    }
    return out;
}

} // namespace orvix
