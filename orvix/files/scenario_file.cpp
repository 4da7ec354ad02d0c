#include "orvix/files/scenario_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvix/model/file_path.h"
#include "orvix/model/temp_folder.h"
#include "orvix/render/image_format.h"
#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"

namespace orvix {

namespace fs = std::filesystem;

namespace {

const std::string& FirstImagePath(const ScenarioItem& item) {
    static const std::string empty;
    return item.images.empty() ? empty : item.images[0].path;
}

// The local form of a path held by an item: CP949 to UTF-8, '\' to '/'.
std::string LocalPath(const std::string& itemPath) {
    return CFilePath::ToNative(Cp949ToUtf8(itemPath));
}

// Points the item that carries a resource at `path` and `name`.
void PointItemAt(ScenarioItem& item, const std::string& path, const std::string& name) {
    if (item.type == ITEM_MOVIE) {
        item.tail.moviePath = path;
        item.tail.movieName = name;
        item.tail.reserved = {};
        return;
    }
    if (!item.images.empty()) {
        item.images[0].path = path;
        item.images[0].name = name;
    }
}

// The path and name of the record that carries an item's resource.
std::pair<std::string, std::string> ResourceNamesOf(const ScenarioItem& item) {
    if (item.type == ITEM_MOVIE) return {item.tail.moviePath, item.tail.movieName};
    if (item.images.empty()) return {};
    return {item.images[0].path, item.images[0].name};
}

bool IsKifPath(const std::string& path) {
    std::string ext = CFilePath(path).GetExtension();
    if (ext.size() != 4) return false;
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".kif";
}

// The bitmap header of a stored picture (BITMAPINFOHEADER).
constexpr size_t kDibHeaderBytes = 40;

struct DibShape {
    uint32_t headerSize = 0;
    int64_t width = 0, height = 0;
    uint16_t planes = 0, bits = 0;
    uint32_t compression = 0, used = 0;
};

DibShape ShapeOf(std::span<const uint8_t> head) {
    ByteReader r(head);
    DibShape d;
    d.headerSize = r.u32();
    d.width = static_cast<int32_t>(r.u32());
    d.height = static_cast<int32_t>(r.u32());
    d.planes = r.u16();
    d.bits = r.u16();
    d.compression = r.u32();
    r.seek(32);
    d.used = r.u32();
    return d;
}

// Whether a stored picture of `dataSize` bytes, whose first bytes are
// `head`, is what the format stores: an uncompressed packed bitmap of 1, 4,
// 8 or 24 bits per pixel whose width and height are those of its header,
// with room for its colour table and every row.
bool DibFits(std::span<const uint8_t> head, const BoardImageHeader& header) {
    if (head.size() < kDibHeaderBytes) return false;
    const DibShape d = ShapeOf(head);
    if (d.headerSize < kDibHeaderBytes || d.headerSize > header.dataSize || d.planes != 1) return false;
    if (d.bits != 1 && d.bits != 4 && d.bits != 8 && d.bits != 24) return false;
    // Rows as they are, no compression: the only bitmap the format stores.
    if (d.compression != 0) return false;
    if (d.width != header.width || d.height != header.height) return false;
    uint64_t colours = d.used;
    if (d.bits <= 8) {
        if (colours == 0) colours = 1u << d.bits;
        if (colours > (1u << d.bits)) return false;
    }
    const uint64_t stride = (uint64_t(d.width) * d.bits + 31) / 32 * 4;
    return uint64_t(d.headerSize) + 4 * colours + stride * uint64_t(d.height) <= header.dataSize;
}

}  // namespace

std::vector<ResourceKey> CollectResourceKeys(std::span<const ScenarioItem> items) {
    std::vector<ResourceKey> keys;
    for (size_t i = 0; i < items.size(); ++i) {
        const ScenarioItem& item = items[i];
        switch (item.type) {
        case ITEM_IMAGE:
            keys.push_back({FirstImagePath(item), ResourceKind::Picture, i});
            break;
        case ITEM_ANIMATION:
            keys.push_back({FirstImagePath(item), ResourceKind::Animation, i});
            break;
        case ITEM_TEXT:
        case ITEM_RTF:
            if (item.textBlock.hasBackImage != 0)
                keys.push_back({FirstImagePath(item), ResourceKind::Picture, i});
            break;
        case ITEM_MOVIE:
            keys.push_back({item.tail.moviePath, ResourceKind::Movie, i});
            break;
        default:
            break;
        }
    }
    return keys;
}

// ================================================================ payloads

namespace {

ImageFileRecord RecordOf(const ImageFileEntry& e, std::vector<std::string>* cutNames) {
    ImageFileRecord rec;
    rec.attribute = e.attribute;
    rec.path = e.path;
    rec.name = e.name;
    rec.option = e.option;
    rec.option2 = e.option2;
    if (cutNames) {
        if (e.path.size() > kRecordStringMax) cutNames->push_back(e.path);
        if (e.name.size() > kRecordStringMax) cutNames->push_back(e.name);
    }
    return rec;
}

const ImageFileEntry& FirstEntry(const ScenarioItem& item) {
    static const ImageFileEntry empty;
    return item.images.empty() ? empty : item.images[0];
}

void WritePictureRecord(ByteWriter& w, const ScenarioItem& item, uint16_t& counter,
                        std::vector<std::string>* cutNames) {
    ImageFileRecord rec = RecordOf(FirstEntry(item), cutNames);
    rec.indexWord = counter++;
    rec.colorWord = 0;
    WriteImageFileRecord(w, rec);
}

ImageFileEntry EntryOf(const ImageFileRecord& rec) {
    ImageFileEntry e;
    e.attribute = rec.attribute;
    e.path = rec.path;
    e.name = rec.name;
    e.code = rec.indexWord;
    e.option = rec.option;
    e.option2 = rec.option2;
    return e;
}

}  // namespace

void WriteItemPayload(ByteWriter& w, const ScenarioItem& item, uint16_t& counter,
                      std::vector<std::string>* cutNames) {
    FieldWriter io(w);
    if (FixedBlockFields(io, item)) return;
    switch (item.type) {
    case ITEM_IMAGE:
    case ITEM_ANIMATION:
        WritePictureRecord(w, item, counter, cutNames);
        break;
    case ITEM_CHAR_LINE:
        for (size_t i = 0; i < item.subCount; ++i) {
            static const ImageFileEntry empty;
            const ImageFileEntry& e = i < item.images.size() ? item.images[i] : empty;
            ImageFileRecord rec = RecordOf(e, cutNames);
            rec.indexWord = e.code;
            rec.colorWord = static_cast<uint16_t>(PackColour6(e.value) << 8 | PackColour6(e.value2));
            WriteImageFileRecord(w, rec);
        }
        break;
    case ITEM_BUILTIN_IMAGE: {
        const ImageFileEntry& e = FirstEntry(item);
        ImageFileRecord rec = RecordOf(e, cutNames);
        rec.indexWord = e.code;
        rec.colorWord = static_cast<uint16_t>(e.value);
        WriteImageFileRecord(w, rec);
        break;
    }
    case ITEM_TEXT:
    case ITEM_RTF:
        WriteTextPayload(w, item.textBlock);
        if (item.textBlock.hasBackImage != 0) WritePictureRecord(w, item, counter, cutNames);
        break;
    case ITEM_TAB: WriteTabs(w, item.tabs); break;
    case ITEM_MOVIE: {
        ImageFileEntry e;
        e.path = item.tail.moviePath;
        e.name = item.tail.movieName;
        ImageFileRecord rec = RecordOf(e, cutNames);
        rec.attribute = 0;
        rec.indexWord = counter++;
        rec.option = static_cast<uint8_t>(item.tail.repeatCount);
        rec.option2 = 0;
        WriteImageFileRecord(w, rec);
        break;
    }
    case ITEM_ANNUAL_SCHEDULE: {
        // A length outside the format is written as the empty list rather
        // than as a block no reader accepts.
        AnnualBlock block = item.annual;
        if (block.listLength < 0 || static_cast<size_t>(block.listLength) > AnnualDayList::kMaxBytes)
            block.listLength = 0;
        WriteAnnual(w, block, item.annualDays);
        break;
    }
    default: break;  // a type this program does not know has no payload
    }
}

namespace {

// A record's path and name each end with a zero within their 128 bytes; a
// text that fills them has lost its end.
bool Terminated(const ImageFileRecord& rec) {
    return rec.path.size() < kImageRecordTextBytes && rec.name.size() < kImageRecordTextBytes;
}

// Reads the payload of `item`; the fault that refuses it, or None.
ScenarioFault ReadPayload(ByteReader& r, unsigned version, ScenarioItem& item) {
    FieldReader io(r);
    if (FixedBlockFields(io, item)) {
        if (!r.ok()) return ScenarioFault::ItemCutShort;
        // The block repeats its item type; a board walking its data checks it.
        if (item.type == ITEM_BRIGHTNESS && item.brightness.eventCode != ITEM_BRIGHTNESS)
            return ScenarioFault::BrightnessMarker;
        return ScenarioFault::None;
    }
    bool terminated = true;
    bool textEnds = true;
    auto record = [&] {
        ImageFileRecord rec = ReadImageFileRecord(r);
        terminated = terminated && Terminated(rec);
        return rec;
    };
    switch (item.type) {
    case ITEM_IMAGE:
    case ITEM_ANIMATION:
        item.images.push_back(EntryOf(record()));
        break;
    case ITEM_BUILTIN_IMAGE: {
        ImageFileRecord rec = record();
        ImageFileEntry e = EntryOf(rec);
        e.value = rec.colorWord;
        item.images.push_back(std::move(e));
        break;
    }
    case ITEM_CHAR_LINE: {
        // The records must be there before anything is allocated for them.
        if (static_cast<size_t>(item.subCount) * kImageFileRecordBytes > r.remaining())
            return ScenarioFault::MoreCharacters;
        item.images.reserve(item.subCount);
        for (size_t i = 0; i < item.subCount; ++i) {
            ImageFileRecord rec = record();
            ImageFileEntry e = EntryOf(rec);
            e.value = UnpackColour6(static_cast<uint8_t>(rec.colorWord >> 8));
            e.value2 = UnpackColour6(static_cast<uint8_t>(rec.colorWord));
            item.images.push_back(std::move(e));
        }
        break;
    }
    case ITEM_TEXT:
    case ITEM_RTF: {
        // Each string is stored with its terminating zero, counted in its
        // length: a last byte that is not 0 (or a length of 0) means the
        // length word and the string disagree, and the string's end is lost.
        ByteReader strings = r;
        for (int s = 0; s < 2 && strings.ok(); ++s) {
            const uint32_t length = strings.u32();
            // A length of 0 leaves no room for the zero every string is
            // stored with: the words after it would be read as a string.
            if (strings.ok() && length == 0) return ScenarioFault::TextLengthZero;
            const std::span<const uint8_t> text = strings.view(length);
            if (strings.ok() && !EndsWithItsZero(text)) textEnds = false;
        }
        ReadTextPayload(r, item.textBlock, version);
        if (r.ok() && item.textBlock.hasBackImage != 0) item.images.push_back(EntryOf(record()));
        break;
    }
    case ITEM_TAB: item.tabs = ReadTabs(r); break;
    case ITEM_MOVIE: {
        ImageFileRecord rec = record();
        item.tail.moviePath = rec.path;
        item.tail.movieName = rec.name;
        item.tail.repeatCount = rec.option;
        break;
    }
    case ITEM_ANNUAL_SCHEDULE:
        ReadAnnual(r, item.annual, item.annualDays);
        if (!r.ok()) return ScenarioFault::DayList;
        break;
    default: break;
    }
    if (!r.ok()) return ScenarioFault::ItemCutShort;
    if (!textEnds) return ScenarioFault::TextNotTerminated;
    if (!terminated) return ScenarioFault::NameNotTerminated;
    return ScenarioFault::None;
}

}  // namespace

bool ReadItemPayload(ByteReader& r, unsigned version, ScenarioItem& item, ScenarioFault& fault) {
    fault = ReadPayload(r, version, item);
    return fault == ScenarioFault::None;
}

// ================================================================ writing

bool BuildScenarioFile(std::span<const ScenarioItem> items, const ScenarioBoardSize& size,
                       IResourceSource& source, std::vector<uint8_t>& out, ScenarioWriteReport& report,
                       const StoredNames& storedNames) {
    out.clear();
    report = ScenarioWriteReport{};
    if (items.size() > kMaxScenarioItems) {
        report.ok = false;
        report.error = ReasonText(Reason::ScenarioTooManyItems, {items.size()});
        return false;
    }

    ByteWriter w(out);
    ScenarioFileHeader header;
    header.widthWord = static_cast<uint32_t>(size.panelX & 0xFFFF) |
                       static_cast<uint32_t>(size.moduleX & 0xFFFF) << 16;
    header.heightWord = static_cast<uint32_t>(size.panelY & 0xFFFF) |
                        static_cast<uint32_t>(size.moduleY & 0xFFFF) << 16;
    header.Write(w);
    ScenarioInfoBlock info;
    info.itemCount = static_cast<uint16_t>(items.size());
    info.imageFormat = size.imageFormat;
    info.Write(w);

    const std::vector<ResourceKey> keys = CollectResourceKeys(items);
    uint16_t counter = 0;
    size_t nextKey = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const ScenarioItem& item = items[i];
        ScenarioItemHeader{item.type, item.subCount}.Write(w);
        // Each item carries at most one resource, in item order.
        const ResourceKey* key = nextKey < keys.size() && keys[nextKey].itemIndex == i ? &keys[nextKey++] : nullptr;
        if (key && storedNames) {
            auto [path, name] = ResourceNamesOf(item);
            if (storedNames(*key, path, name)) {
                ScenarioItem renamed = item;
                PointItemAt(renamed, path, name);
                WriteItemPayload(w, renamed, counter, &report.cutNames);
                continue;
            }
        }
        WriteItemPayload(w, item, counter, &report.cutNames);
    }

    w.padTo(16);
    const size_t tableOffset = out.size();
    ResourceTableHeader table;
    table.offset = static_cast<uint32_t>(tableOffset);
    table.count = static_cast<uint32_t>(keys.size());
    table.Write(w);
    w.zeros(4 * keys.size());
    w.padTo(16);

    for (size_t i = 0; i < keys.size(); ++i) {
        const ResourceKey& key = keys[i];
        EmbeddedResource data;
        bool loaded = source.Load(key, data) && data.data.size() <= UINT32_MAX;
        if (loaded && key.kind == ResourceKind::Picture && !IsKifPath(key.path)) {
            // Only a packed bitmap of its size is stored as a picture: the
            // readers refuse anything else.
            BoardImageHeader shape;
            shape.width = data.width;
            shape.height = data.height;
            shape.dataSize = static_cast<uint32_t>(data.data.size());
            loaded = DibFits(data.data, shape);
        }
        if (!loaded) {
            // The user is told of every file stored without its data. A
            // picture that cannot be loaded still has its place: a header
            // of no size, which every reader takes as a picture without
            // data. Slot 0 is for the raw files, movies and ".kif" pictures
            // that could not be read.
            report.notEmbedded.push_back(key.path);
            if (key.kind != ResourceKind::Picture || IsKifPath(key.path)) continue;
            data = EmbeddedResource{};
        }
        BoardImageHeader bih;
        bih.format = size.imageFormat;
        switch (key.kind) {
        case ResourceKind::Picture: bih.kind = RESOURCE_KIND_PICTURE; bih.timing = 1; break;
        case ResourceKind::Animation: bih.kind = RESOURCE_KIND_RAW; break;
        case ResourceKind::Movie: bih.kind = RESOURCE_KIND_MOVIE; break;
        }
        if (key.kind == ResourceKind::Picture && !data.data.empty()) {
            bih.width = data.width;
            bih.height = data.height;
            bih.bytesPerRow = data.width;
        }
        bih.dataSize = static_cast<uint32_t>(data.data.size());
        if (data.unchecked) report.keptUnchecked.push_back(key.path);
        w.patchU32(tableOffset + kResourceTableHeaderSize + 4 * i,
                   static_cast<uint32_t>(out.size() - tableOffset));
        WriteBoardImageHeader(w, bih);
        w.bytes(data.data.data(), data.data.size());
        w.padTo(16);
        if (out.size() > UINT32_MAX) {
            out.clear();
            report.ok = false;
            report.error = ReasonText(Reason::ScenarioOver4Gb);
            return false;
        }
    }
    w.patchU32(4, static_cast<uint32_t>(out.size()));
    return true;
}

// ================================================================ reading

namespace {

struct RefusalEntry {
    ScenarioFault fault;
    unsigned textId;
    const char* word;  // the English text of textId
    // The text that also names the embedded file(s) by the names they were
    // stored from, when the refusal knows them.
    unsigned namedId = 0;
    const char* namedWord = nullptr;
};
// Texts 62240-62259, 62265-62267 and 62503-62512 of the string table.
constexpr RefusalEntry kRefusals[] = {
    {ScenarioFault::NotScenario, 62240, "The file is not a scenario file."},
    {ScenarioFault::WrongLength, 62241, "The scenario file is incomplete or damaged: its length is wrong."},
    {ScenarioFault::NoResourceTable, 62242, "The scenario file is damaged: its resource table is missing."},
    {ScenarioFault::ModuleSizeZero, 62243, "The scenario file is damaged: its module size is 0."},
    {ScenarioFault::ItemTableCutShort, 62244, "The scenario file is damaged: the item table is cut short."},
    {ScenarioFault::UnknownImageFormat, 62245, "The scenario file is damaged: its image format is unknown."},
    {ScenarioFault::MoreItemsThanHeld, 62246, "The scenario file is damaged: it announces more items than it holds."},
    {ScenarioFault::ItemCutShort, 62247, "The scenario file is damaged: item %d, the item is cut short."},
    {ScenarioFault::DayList, 62248,
     "The scenario file is damaged: item %d, the day list is longer than 400 bytes or cut short."},
    {ScenarioFault::MoreCharacters, 62249,
     "The scenario file is damaged: item %d, more characters than the file holds."},
    {ScenarioFault::NameNotTerminated, 62250,
     "The scenario file is damaged: item %d, a path or name has no terminating zero."},
    {ScenarioFault::ResourceTableCutShort, 62251, "The scenario file is damaged: its resource table is cut short."},
    {ScenarioFault::ResourceOutside, 62252, "The scenario file is damaged: embedded file %d lies outside the file.",
     62507, "The scenario file is damaged: embedded file %d (%s) lies outside the file."},
    {ScenarioFault::ResourcePastEnd, 62253,
     "The scenario file is damaged: embedded file %d runs past the end of the file.", 62508,
     "The scenario file is damaged: embedded file %d (%s) runs past the end of the file."},
    {ScenarioFault::ResourceOutOfOrder, 62254,
     "The scenario file is damaged: embedded file %d begins before the one before it ends.", 62509,
     "The scenario file is damaged: embedded file %d (%s) begins before the one before it ends."},
    {ScenarioFault::PictureDamaged, 62255,
     "The scenario file is damaged: embedded picture %d is not a bitmap of the size it gives.", 62510,
     "The scenario file is damaged: embedded picture %d (%s) is not a bitmap of the size it gives."},
    {ScenarioFault::TrailingBytes, 62256, "The scenario file is damaged: bytes follow its last embedded file."},
    {ScenarioFault::Unreadable, 62257, "The scenario file could not be read: %s"},
    {ScenarioFault::TextNotTerminated, 62258,
     "The scenario file is damaged: item %d, its text does not end with a terminating zero."},
    {ScenarioFault::ResourcesOverlap, 62259, "The scenario file is damaged: embedded files %d and %d overlap.", 62511,
     "The scenario file is damaged: embedded files %d (%s) and %d (%s) overlap."},
    {ScenarioFault::TextLengthZero, 62265,
     "The scenario file is damaged: item %d, a text length of 0, without room for the text's terminating zero."},
    {ScenarioFault::BrightnessMarker, 62266,
     "The scenario file is damaged: item %d, its brightness block does not begin with the item type 0x8001."},
    {ScenarioFault::ResourceInTable, 62267,
     "The scenario file is damaged: embedded file %d points into the resource table instead of at its data.", 62512,
     "The scenario file is damaged: embedded file %d (%s) points into the resource table instead of at its data."},
    {ScenarioFault::ItemCountWrong, 62503,
     "The scenario file is damaged: its header counts %d item{|s}, but the file holds %d."},
    {ScenarioFault::UnknownItemType, 62504, "The scenario file is damaged: item %d has an unknown item type (%d)."},
    {ScenarioFault::PictureCompressed, 62505,
     "The scenario file is damaged: embedded picture %d is stored compressed (compression %d); scenario files hold "
     "uncompressed bitmaps only.",
     62506,
     "The scenario file is damaged: embedded picture %d (%s) is stored compressed (compression %d); scenario files "
     "hold uncompressed bitmaps only."},
};

const RefusalEntry* EntryOf(ScenarioFault fault) {
    for (const RefusalEntry& e : kRefusals)
        if (e.fault == fault) return &e;
    return nullptr;
}

// The numbers a refusal's text gives, in the order of its "%d".
std::vector<uint64_t> NumbersOf(const ScenarioRefusal& r) {
    switch (r.fault) {
    case ScenarioFault::ResourcesOverlap: return {r.resource, r.other};
    case ScenarioFault::ItemCountWrong: return {r.counted, r.item};
    case ScenarioFault::UnknownItemType: return {r.item, r.value};
    case ScenarioFault::PictureCompressed: return {r.resource, r.value};
    default: return {r.item ? r.item : r.resource};
    }
}

// Whether the refusal knows the name of every embedded file it names.
bool Named(const RefusalEntry& e, const ScenarioRefusal& r) {
    if (!e.namedId || r.name.empty()) return false;
    return r.fault != ScenarioFault::ResourcesOverlap || !r.otherName.empty();
}

// Puts the refusal's numbers into the text's "%d" and its names (or the
// system's reason) into its "%s", each in turn.
std::string Filled(const std::string& text, const ScenarioRefusal& refusal, bool named) {
    const std::vector<uint64_t> numbers = NumbersOf(refusal);
    const std::vector<std::string> strings =
        named ? std::vector<std::string>{refusal.name, refusal.otherName} : std::vector<std::string>{refusal.system};
    std::string out;
    size_t n = 0, k = 0;
    uint64_t last = 0;
    bool counted = false;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 1 < text.size() && (text[at + 1] == 'd' || text[at + 1] == 's')) {
            ++at;
            if (text[at] == 's') {
                if (k < strings.size()) out += strings[k++];
                continue;
            }
            last = n < numbers.size() ? numbers[n++] : 0;
            out += std::to_string(last);
            counted = true;
            continue;
        }
        // "{one|other}" after a number: the form its word takes for it.
        if (text[at] == '{' && counted) {
            const size_t bar = text.find('|', at), close = text.find('}', at);
            if (bar != std::string::npos && close != std::string::npos && bar < close) {
                out += last == 1 ? text.substr(at + 1, bar - at - 1) : text.substr(bar + 1, close - bar - 1);
                at = close;
                continue;
            }
        }
        out += text[at];
    }
    return out;
}

}  // namespace

std::string ScenarioRefusalWord(const ScenarioRefusal& refusal) {
    const RefusalEntry* e = EntryOf(refusal.fault);
    if (!e) return {};
    const bool named = Named(*e, refusal);
    return Filled(named ? e->namedWord : e->word, refusal, named);
}

std::vector<TextEntry> ScenarioRefusalTexts() {
    std::vector<TextEntry> texts;
    for (const RefusalEntry& e : kRefusals) {
        texts.push_back({e.textId, e.word});
        if (e.namedId) texts.push_back({e.namedId, e.namedWord});
    }
    return texts;
}

std::string ScenarioRefusalText(const ScenarioRefusal& refusal) {
    const RefusalEntry* e = EntryOf(refusal.fault);
    if (!e) return {};
    const bool named = Named(*e, refusal);
    return Filled(TableText(named ? e->namedId : e->textId, named ? e->namedWord : e->word), refusal, named);
}

ScenarioReadResult ScenarioRefusalResult(ScenarioFault fault) {
    switch (fault) {
    case ScenarioFault::None: return READ_OK;
    case ScenarioFault::NotScenario: return READ_BAD_MAGIC;
    case ScenarioFault::WrongLength: return READ_BAD_LENGTH;
    case ScenarioFault::NoResourceTable: return READ_NO_RESOURCE_TABLE;
    case ScenarioFault::Unreadable: return READ_FILE_ERROR;
    default: return READ_DAMAGED;
    }
}

namespace {

ScenarioReadResult Fail(ParsedScenario& out, std::string& error, ScenarioRefusal refusal) {
    out.items.clear();
    out.keys.clear();
    out.resources.clear();
    out.refusal = std::move(refusal);
    error = ScenarioRefusalText(out.refusal);
    return ScenarioRefusalResult(out.refusal.fault);
}

ScenarioReadResult Fail(ParsedScenario& out, std::string& error, ScenarioFault fault, size_t item = 0,
                        size_t resource = 0) {
    ScenarioRefusal refusal;
    refusal.fault = fault;
    refusal.item = item;
    refusal.resource = resource;
    return Fail(out, error, std::move(refusal));
}

// Bytes that a text payload holds after its two strings in the layout of
// `version`, learnt from the reader itself over two empty strings.
size_t TextWordBytes(unsigned version) {
    std::array<uint8_t, 10 + 256> probe{};
    probe[0] = probe[5] = 1;  // two strings of their terminating zero alone
    ByteReader r(probe);
    ItemTextBlock block;
    ReadTextPayload(r, block, version);
    return r.pos() - 10;
}

// The most bytes a payload of a kind other than text can take: a character
// line's records; every other kind has a block of its own size (the tab
// positions the largest) or an annual day list of at most 400 bytes.
uint64_t PayloadBound(const ScenarioItemHeader& ih) {
    if (ih.type == ITEM_CHAR_LINE) return uint64_t(ih.subCount) * kImageFileRecordBytes;
    return 2048;
}

// The name an embedded file is known by: the name in its item's record,
// else the file name of the record's path (CP949 in the file, UTF-8 in a
// message).
std::string StoredNameOf(const std::string& name, const std::string& path) {
    auto cut = [](const std::string& text) { return text.substr(0, text.find('\0')); };
    std::string shown = cut(name);
    if (shown.empty()) shown = CFilePath(cut(path)).GetFileName();
    return Cp949ToUtf8(shown);
}

// The name the embedded file of `item` was stored from, where the item
// itself holds it (a movie, or the item's first picture); "" otherwise.
std::string CarrierStoredName(const ScenarioItem& item) {
    if (item.type == ITEM_MOVIE) return StoredNameOf(item.tail.movieName, item.tail.moviePath);
    if (!item.images.empty()) return StoredNameOf(item.images[0].name, item.images[0].path);
    return {};
}

bool CarriesResource(const ScenarioItem& item) {
    switch (item.type) {
    case ITEM_IMAGE:
    case ITEM_ANIMATION:
    case ITEM_MOVIE: return true;
    case ITEM_TEXT:
    case ITEM_RTF: return item.textBlock.hasBackImage != 0;
    default: return false;
    }
}

// The layout of the items, found before any of them is read whole: where
// each begins and ends. A text's strings are measured by their length
// words alone, so a length word that claims more than the file holds is
// refused before any memory is taken for it; every other kind of item is
// small and is read on the spot.
struct ItemPlace {
    uint64_t at = 0;   // the item's header
    uint64_t end = 0;  // the end of its payload
};

}  // namespace

ScenarioReadResult ParseScenarioFile(const ScenarioBytes& file, ParsedScenario& out, std::string& error) {
    out = ParsedScenario{};
    error.clear();
    const uint64_t size = file.size();
    std::string readError;
    auto unreadable = [&] {
        ScenarioRefusal refusal;
        refusal.fault = ScenarioFault::Unreadable;
        refusal.system = readError;
        return Fail(out, error, std::move(refusal));
    };
    // Reads [at, at + n) of the file into a buffer of its own.
    auto readBytes = [&](uint64_t at, uint64_t n, std::vector<uint8_t>& into) {
        into.resize(static_cast<size_t>(n));
        return file.Read(at, into, &readError);
    };

    std::vector<uint8_t> head;
    if (size < 2) return Fail(out, error, ScenarioFault::NotScenario);
    if (!readBytes(0, std::min<uint64_t>(size, kScenarioFileHeaderSize + kScenarioInfoBlockSize), head))
        return unreadable();
    if ((head[0] | head[1] << 8) != SCENARIO_MAGIC) return Fail(out, error, ScenarioFault::NotScenario);
    ByteReader r(head);
    out.header = ScenarioFileHeader::Read(r);
    if (!r.ok()) return Fail(out, error, ScenarioFault::WrongLength);

    const ScenarioFileHeader& h = out.header;
    out.sizesValid = true;
    if (h.version >= SCENARIO_VERSION_MODULE_SIZES) {
        out.panelX = static_cast<int>(h.widthWord & 0xFFFF);
        out.moduleX = static_cast<int>(h.widthWord >> 16);
        out.panelY = static_cast<int>(h.heightWord & 0xFFFF);
        out.moduleY = static_cast<int>(h.heightWord >> 16);
    } else {
        // Old files hold the panel size alone, as a whole word.
        if (h.widthWord >= 16 && h.widthWord <= 0xFFFF) out.panelX = static_cast<int>(h.widthWord);
        if (h.heightWord >= 16 && h.heightWord <= 0xFFFF) out.panelY = static_cast<int>(h.heightWord);
        out.moduleX = out.moduleY = 16;
    }
    if (out.moduleX == 0 || out.moduleY == 0) {
        // Region rows and the board layout divide by the module size.
        out.sizesValid = false;
        return Fail(out, error, ScenarioFault::ModuleSizeZero);
    }
    if (h.totalLength != size) return Fail(out, error, ScenarioFault::WrongLength);

    ScenarioInfoBlock info = ScenarioInfoBlock::Read(r);
    if (!r.ok()) return Fail(out, error, ScenarioFault::ItemTableCutShort);
    if (info.imageFormat > 0xFFFF) return Fail(out, error, ScenarioFault::UnknownImageFormat);
    // The display engine sizes its buffers by the format: a code no board
    // has (0 and unknown ones) reads as the default, RGY; Mono stays Mono.
    out.imageFormat = info.imageFormat == 0 || !IsKnownImageFormat(static_cast<uint16_t>(info.imageFormat))
                          ? uint16_t(IMAGE_FORMAT_RGY)
                          : static_cast<uint16_t>(info.imageFormat);

    // Every item takes at least its 4-byte header, so a count the file cannot
    // hold is refused before anything is allocated for it.
    const uint64_t itemsAt = kScenarioFileHeaderSize + kScenarioInfoBlockSize;
    if (static_cast<uint64_t>(info.itemCount) * kScenarioItemHeaderSize > size - itemsAt)
        return Fail(out, error, ScenarioFault::MoreItemsThanHeld);

    // The items' layout. Texts are only measured here; the other items are
    // read, each from a piece of its own that is no longer than the bytes
    // it can take and the file holds.
    const size_t textWords = TextWordBytes(h.version);
    // Grown item by item: a count is only a claim until its items are read.
    std::vector<ItemPlace> places;
    std::vector<ScenarioItem> items;
    // The item that carries each embedded file, in the resource list's order.
    std::vector<size_t> carriers;
    uint64_t pos = itemsAt;
    std::vector<uint8_t> piece;

    // A fault found while the items are walked, or where the resource table
    // should follow them, may come of damage further up: the walk then
    // reads padding, the table or a payload as items. What the user is told
    // is the first thing that cannot be. The items before the first one of
    // a type no item has are taken as real: when the resource table follows
    // the last of them, that unknown item is the padding or the table read
    // as one (zero bytes, or the tag "RESH"), and the header counts more
    // items than the file holds; otherwise that item's type is named.
    // `complete`: the items whose end is known.
    // A counted item whose payload holds the resource table's header (its
    // tag, at an offset of 16, naming that offset as its own) is cut
    // short: the table follows it before its payload ends, and the walk
    // past it reads the table as items. Its number, or 0.
    auto itemWithTableInside = [&]() -> size_t {
        const size_t counted = std::min<size_t>(items.size(), info.itemCount);
        for (size_t k = 0; k < counted; ++k) {
            const uint64_t from = places[k].at + kScenarioItemHeaderSize, to = places[k].end;
            if (to <= from || to - from > (uint64_t(1) << 20)) continue;
            std::vector<uint8_t> span;
            std::string ignored;
            span.resize(static_cast<size_t>(to - from));
            if (!file.Read(from, span, &ignored)) continue;
            for (uint64_t at = PadTo(static_cast<size_t>(from), 16); at + 8 <= to; at += 16) {
                const uint8_t* t = span.data() + (at - from);
                const uint32_t self = t[4] | t[5] << 8 | t[6] << 16 | uint32_t(t[7]) << 24;
                if (std::memcmp(t, "RESH", 4) == 0 && self == at) return k + 1;
            }
        }
        return 0;
    };
    auto itemFail = [&](ScenarioFault fault, size_t number, size_t complete) {
        if (const size_t shortItem = itemWithTableInside()) {
            ScenarioRefusal refusal;
            refusal.fault = ScenarioFault::ItemCutShort;
            refusal.item = shortItem;
            return Fail(out, error, std::move(refusal));
        }
        // Past the count, items are only looked for: where none can be
        // read, the table is missing where the counted items end.
        if (number > info.itemCount) {
            items.resize(info.itemCount);
            places.resize(info.itemCount);
            fault = ScenarioFault::NoResourceTable;
            number = 0;
            complete = info.itemCount;
        }
        ScenarioRefusal refusal;
        refusal.fault = fault;
        refusal.item = number;
        size_t known = 0;
        while (known < items.size() && IsKnownItemType(items[known].type)) ++known;
        if (known < info.itemCount && known <= complete) {
            // Only zero bytes before the table are padding: an item whose
            // type word is damaged may lie there too, short enough to end
            // before the table's place.
            const uint64_t end = known == 0 ? itemsAt : places[known - 1].end;
            const uint64_t at = PadTo(static_cast<size_t>(end), 16);
            std::vector<uint8_t> gap(static_cast<size_t>(at - end) + 4);
            std::string ignored;
            if (at + 4 <= size && file.Read(end, gap, &ignored) &&
                std::all_of(gap.begin(), gap.end() - 4, [](uint8_t b) { return b == 0; }) &&
                std::memcmp(gap.data() + (at - end), "RESH", 4) == 0) {
                refusal = ScenarioRefusal{};
                refusal.fault = ScenarioFault::ItemCountWrong;
                refusal.item = known;
                refusal.counted = info.itemCount;
                return Fail(out, error, std::move(refusal));
            }
        }
        if (known < items.size()) {
            refusal = ScenarioRefusal{};
            refusal.fault = ScenarioFault::UnknownItemType;
            refusal.item = known + 1;
            refusal.value = items[known].type;
        }
        return Fail(out, error, std::move(refusal));
    };

    // Whether the resource table's tag follows the items read so far. A
    // short item may lie where the padding before it would be: past the
    // count the padding must be zero bytes, and at the count it must not
    // begin with an item's type.
    auto tableFollows = [&](bool pastCount) {
        const uint64_t at = PadTo(static_cast<size_t>(pos), 16);
        std::vector<uint8_t> bytes;
        if (at + 4 > size || !readBytes(pos, at + 4 - pos, bytes)) return false;
        const size_t padding = static_cast<size_t>(at - pos);
        if (std::memcmp(bytes.data() + padding, "RESH", 4) != 0) return false;
        if (std::all_of(bytes.begin(), bytes.begin() + padding, [](uint8_t b) { return b == 0; })) return true;
        return !pastCount && (padding < 2 || !IsKnownItemType(static_cast<uint16_t>(bytes[0] | bytes[1] << 8)));
    };
    // A header that counts fewer items than the file holds leads to an
    // item where the table should be: the items are read on while they can
    // be, and when the table follows them the count is what is wrong.
    size_t i = 0;
    for (; i < info.itemCount || !tableFollows(i > info.itemCount); ++i) {
        const size_t number = i + 1;
        if (size - pos < kScenarioItemHeaderSize) return itemFail(ScenarioFault::ItemCutShort, number, i);
        if (!readBytes(pos, kScenarioItemHeaderSize, piece)) return unreadable();
        ByteReader hr(piece);
        const ScenarioItemHeader ih = ScenarioItemHeader::Read(hr);
        ScenarioItem& item = items.emplace_back();
        places.emplace_back();
        item.type = ih.type;
        item.subCount = ih.subCount;
        places[i].at = pos;
        // Type 0 is no item: it is zero bytes (the padding before the
        // resource table) read as one, and would be kept as an item of its
        // own with nothing in it.
        if (ih.type == 0) return itemFail(ScenarioFault::UnknownItemType, number, i);
        const uint64_t payload = pos + kScenarioItemHeaderSize;
        if (ih.type == ITEM_TEXT || ih.type == ITEM_RTF) {
            // Two strings, each after its length word, then the words.
            uint64_t at = payload;
            for (int s = 0; s < 2; ++s) {
                if (size - at < 4) return itemFail(ScenarioFault::ItemCutShort, number, i);
                if (!readBytes(at, 4, piece)) return unreadable();
                const uint64_t length = piece[0] | piece[1] << 8 | piece[2] << 16 | uint64_t(piece[3]) << 24;
                if (length == 0) return itemFail(ScenarioFault::TextLengthZero, number, i);
                if (size - at - 4 < length) return itemFail(ScenarioFault::ItemCutShort, number, i);
                at += 4 + length;
            }
            if (size - at < textWords) return itemFail(ScenarioFault::ItemCutShort, number, i);
            // The words say whether a background picture's record follows.
            std::vector<uint8_t> words(10, 0);
            words[0] = words[5] = 1;
            std::vector<uint8_t> tail;
            if (!readBytes(at, textWords, tail)) return unreadable();
            words.insert(words.end(), tail.begin(), tail.end());
            ByteReader wr(words);
            ReadTextPayload(wr, item.textBlock, h.version);
            at += textWords;
            if (item.textBlock.hasBackImage != 0) {
                if (size - at < kImageFileRecordBytes) return itemFail(ScenarioFault::ItemCutShort, number, i);
                at += kImageFileRecordBytes;
            }
            places[i].end = at;
        } else {
            if (!readBytes(payload, std::min(PayloadBound(ih), size - payload), piece)) return unreadable();
            ByteReader pr(piece);
            const ScenarioFault fault = ReadPayload(pr, h.version, item);
            if (fault != ScenarioFault::None) return itemFail(fault, number, i);
            places[i].end = payload + pr.pos();
        }
        if (CarriesResource(item)) carriers.push_back(i);
        pos = places[i].end;
    }
    if (i > info.itemCount) {
        // The table follows more items than counted. When a counted item
        // is of a type no item has, that item is the damage: its payload,
        // which such an item does not have, was read as the items after it.
        ScenarioRefusal refusal;
        size_t known = 0;
        while (known < info.itemCount && IsKnownItemType(items[known].type)) ++known;
        if (const size_t shortItem = itemWithTableInside()) {
            refusal.fault = ScenarioFault::ItemCutShort;
            refusal.item = shortItem;
        } else if (known < info.itemCount) {
            refusal.fault = ScenarioFault::UnknownItemType;
            refusal.item = known + 1;
            refusal.value = items[known].type;
        } else {
            refusal.fault = ScenarioFault::ItemCountWrong;
            refusal.item = i;
            refusal.counted = info.itemCount;
        }
        return Fail(out, error, std::move(refusal));
    }
    const size_t resourceCount = carriers.size();
    // The name embedded file `r` (0-based) was stored from. A text's
    // background record is not read yet: it is the last record of the text.
    auto nameOf = [&](size_t r) -> std::string {
        const ScenarioItem& item = items[carriers[r]];
        if (item.type == ITEM_MOVIE || !item.images.empty()) return CarrierStoredName(item);
        std::vector<uint8_t> record;
        if (!readBytes(places[carriers[r]].end - kImageFileRecordBytes, kImageFileRecordBytes, record)) return {};
        ByteReader rr(record);
        const ImageFileRecord rec = ReadImageFileRecord(rr);
        return StoredNameOf(rec.name, rec.path);
    };
    auto resourceFail = [&](ScenarioFault fault, size_t r) {
        ScenarioRefusal refusal;
        refusal.fault = fault;
        refusal.resource = r + 1;
        refusal.name = nameOf(r);
        return Fail(out, error, std::move(refusal));
    };

    // The resource table, its slots and every embedded file's header, each
    // read by itself: the data between them stay in the file.
    const uint64_t tableOffset = PadTo(static_cast<size_t>(pos), 16);
    if (tableOffset + kResourceTableHeaderSize > size) return itemFail(ScenarioFault::NoResourceTable, 0, items.size());
    if (!readBytes(tableOffset, kResourceTableHeaderSize, piece)) return unreadable();
    ByteReader tr(piece);
    const ResourceTableHeader table = ResourceTableHeader::Read(tr);
    if (!tr.ok() || table.tag != RESOURCE_TAG_RESH) return itemFail(ScenarioFault::NoResourceTable, 0, items.size());
    // The readers rebuild the resource list from the items; the stored count
    // is not trusted.
    const uint64_t slotsAt = tableOffset + kResourceTableHeaderSize;
    const uint64_t slotsEnd = slotsAt + 4 * uint64_t(resourceCount);
    if (slotsEnd > size) return Fail(out, error, ScenarioFault::ResourceTableCutShort);
    std::vector<uint8_t> slotBytes;
    if (!readBytes(slotsAt, slotsEnd - slotsAt, slotBytes)) return unreadable();
    std::vector<StoredResource> resources(resourceCount);
    uint64_t end = PadTo(static_cast<size_t>(slotsEnd), 16);  // where the file ends when nothing is stored
    ByteReader sr(slotBytes);
    std::vector<uint32_t> slots(resourceCount);
    for (uint32_t& slot : slots) slot = sr.u32();
    for (size_t i = 0; i < resourceCount; ++i) {
        const uint32_t slot = slots[i];
        StoredResource& res = resources[i];
        if (slot == 0) continue;  // the saving program could not store this file
        const uint64_t at = tableOffset + slot;
        if (at < slotsEnd) return resourceFail(ScenarioFault::ResourceInTable, i);
        if (at + kBoardImageHeaderSize > size) return resourceFail(ScenarioFault::ResourceOutside, i);
        // Stored one after the other, in the order of the list.
        if (at < end) return resourceFail(ScenarioFault::ResourceOutOfOrder, i);
        if (!readBytes(at, kBoardImageHeaderSize, piece)) return unreadable();
        ByteReader br(piece);
        ReadBoardImageHeader(br, res.header);
        res.dataOffset = at + kBoardImageHeaderSize;
        // The next file stored must begin after this one's data: one that
        // begins inside it is an overlap, whether or not this one's data
        // also run past the end of the file.
        size_t next = i + 1;
        while (next < resourceCount && slots[next] == 0) ++next;
        if (next < resourceCount) {
            const uint64_t nextAt = tableOffset + slots[next];
            if (nextAt >= at && nextAt < res.dataOffset + res.header.dataSize) {
                ScenarioRefusal overlap;
                overlap.fault = ScenarioFault::ResourcesOverlap;
                overlap.resource = i + 1;
                overlap.other = next + 1;
                overlap.name = nameOf(i);
                overlap.otherName = nameOf(next);
                return Fail(out, error, std::move(overlap));
            }
        }
        if (res.header.dataSize > size - res.dataOffset) return resourceFail(ScenarioFault::ResourcePastEnd, i);
        res.present = res.header.dataSize != 0;
        end = PadTo(static_cast<size_t>(res.dataOffset + res.header.dataSize), 16);
    }
    // Nothing follows the last resource: bytes there mean a damaged file
    // (or a length word written over something else).
    if (end != size) return Fail(out, error, ScenarioFault::TrailingBytes);

    // The whole file is laid out as it says: now the texts are read, each
    // from a piece as long as the bytes it really has.
    for (size_t i = 0; i < items.size(); ++i) {
        ScenarioItem& item = items[i];
        if (item.type != ITEM_TEXT && item.type != ITEM_RTF) continue;
        const uint64_t payload = places[i].at + kScenarioItemHeaderSize;
        if (!readBytes(payload, places[i].end - payload, piece)) return unreadable();
        ByteReader pr(piece);
        item.textBlock = ItemTextBlock{};
        const ScenarioFault fault = ReadPayload(pr, h.version, item);
        if (fault != ScenarioFault::None) return Fail(out, error, fault, i + 1);
    }
    piece = {};
    out.items = std::move(items);
    out.keys = CollectResourceKeys(out.items);
    out.resources = std::move(resources);
    if (out.keys.size() != out.resources.size()) return Fail(out, error, ScenarioFault::ResourceTableCutShort);

    // A stored picture is a packed bitmap of the size its header gives.
    for (size_t i = 0; i < out.keys.size(); ++i) {
        const StoredResource& res = out.resources[i];
        if (!res.present || out.keys[i].kind != ResourceKind::Picture || IsKifPath(out.keys[i].path)) continue;
        std::vector<uint8_t> dib;
        if (!readBytes(res.dataOffset, std::min<uint64_t>(res.header.dataSize, kDibHeaderBytes), dib))
            return unreadable();
        // Named by its number and the name it was stored from, never by the
        // copy a reader would write of it.
        auto refuse = [&](ScenarioFault fault, uint32_t value = 0) {
            ScenarioRefusal refusal;
            refusal.fault = fault;
            refusal.value = value;
            refusal.resource = i + 1;
            const ScenarioItem& carrier = out.items[out.keys[i].itemIndex];
            refusal.name = carrier.images.empty() ? std::string()
                                                  : StoredNameOf(carrier.images[0].name, carrier.images[0].path);
            return Fail(out, error, std::move(refusal));
        };
        if (dib.size() >= kDibHeaderBytes) {
            const uint32_t compression = ShapeOf(dib).compression;
            if (compression != 0) return refuse(ScenarioFault::PictureCompressed, compression);
        }
        if (!DibFits(dib, res.header)) return refuse(ScenarioFault::PictureDamaged);
    }
    return READ_OK;
}

std::vector<uint8_t> BmpFileHeaderOfDib(std::span<const uint8_t> dibHead, uint64_t dibSize) {
    if (dibHead.size() < kDibHeaderBytes) return {};
    const DibShape d = ShapeOf(dibHead);
    if (d.headerSize < kDibHeaderBytes || d.headerSize > dibSize) return {};
    uint64_t colours = 0;
    if (d.bits == 1 || d.bits == 4 || d.bits == 8) {
        colours = d.used ? d.used : (1u << d.bits);
        if (colours > (1u << d.bits)) return {};
    } else if (d.bits == 16 || d.bits == 24 || d.bits == 32) {
        colours = d.used;
        // Three colour masks follow a 40-byte header with BI_BITFIELDS.
        if (d.compression == 3 && d.headerSize == 40) colours += 3;
    } else {
        return {};
    }
    const uint64_t offset = 14 + static_cast<uint64_t>(d.headerSize) + 4 * colours;
    if (offset > 14 + dibSize || dibSize > UINT32_MAX - 14) return {};
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.u8('B');
    w.u8('M');
    w.u32(static_cast<uint32_t>(dibSize + 14));
    w.u16(0);
    w.u16(0);
    w.u32(static_cast<uint32_t>(offset));
    return out;
}

std::vector<uint8_t> MakeBmpFromDib(std::span<const uint8_t> dib) {
    std::vector<uint8_t> out = BmpFileHeaderOfDib(dib, dib.size());
    if (out.empty()) return out;
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

namespace {

// The modification time an extracted copy gets: made from its bytes alone,
// so the same picture taken out again (every open, every session, after the
// temp folder was emptied) keeps its stamp, and the item-file compile finds
// the board's copy of it current instead of sending it again; other bytes
// give another stamp. Even seconds from 2001 on, as board stamps count in
// two-second steps.
class ContentStamp {
public:
    void Add(std::span<const uint8_t> data) {
        for (uint8_t b : data) {
            m_hash ^= b;
            m_hash *= kPrime;
        }
        m_size += data.size();
    }
    // `count` zero bytes, as Add would take them: a zero leaves the xor as
    // it is, so each one only multiplies, and the product is taken by
    // squaring instead of byte by byte.
    void AddZeros(uint64_t count) {
        uint64_t factor = 1, base = kPrime;
        for (uint64_t n = count; n != 0; n >>= 1) {
            if (n & 1) factor *= base;
            base *= base;
        }
        m_hash *= factor;
        m_size += count;
    }
    // The whole 64 bits, to know the same bytes again.
    uint64_t Hash() const { return m_hash ^ m_size; }
    time_t Stamp() const {
        uint64_t h = m_hash ^ m_size;
        h ^= h >> 32;
        constexpr time_t kFrom = 978307200;         // 2001-01-01 00:00 UTC
        constexpr uint64_t kSteps = 300000000;      // nineteen years of two seconds
        return kFrom + static_cast<time_t>((h % kSteps) * 2);
    }

private:
    static constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t m_hash = 1469598103934665603ull;  // FNV-1a
    uint64_t m_size = 0;
};

bool SetModificationTime(const std::string& path, time_t when) {
    const struct timespec times[2] = {{0, UTIME_NOW}, {when, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool PathTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

ExtractionReport ExtractResources(ParsedScenario& scenario, const ScenarioBytes& file,
                                  const ExtractionSettings& settings,
                                  const std::function<bool(const ResourceKey&)>& originalStored) {
    ExtractionReport report;
    std::string folder = settings.tempFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    bool folderReady = false;
    unsigned counter = 0;
    // The scenario file, held open while its copies are kept.
    std::shared_ptr<const CopySourceFile> source;
    bool sourceTried = false;
    const std::string& shared = settings.sharedTempFolder;
    const std::string title = CopyTitle(settings.scenarioTitle);

    for (size_t i = 0; i < scenario.keys.size(); ++i) {
        const ResourceKey& key = scenario.keys[i];
        const StoredResource& res = scenario.resources[i];
        // The original is here (and, when the scenario holds a copy, it is
        // one a save stores again). A path without its folder names no
        // file here: it would be looked for wherever the program was
        // started. A file in a temporary folder of a copy of the program
        // (this one's or another's) lives only as long as that copy: where
        // the scenario holds the bytes, they are written out again.
        const std::string local = LocalPath(key.path);
        const bool temporary = InCopysTemporaryFolder(local, shared) || InCopysTemporaryFolder(local, folder);
        if (fs::path(local).is_absolute() && CFilePath(local).FileExists() &&
            (!res.present || (!temporary && (!originalStored || originalStored(key)))))
            continue;
        if (!res.present) {
            report.notStored.push_back(key.path);
            continue;
        }
        // The copy is the stored data, behind a BMP file header for a
        // picture stored as a bitmap.
        std::vector<uint8_t> front;
        std::string ext;
        switch (key.kind) {
        case ResourceKind::Animation: ext = ".gif"; break;
        case ResourceKind::Movie: ext = ".kmv"; break;
        case ResourceKind::Picture:
            if (IsKifPath(key.path)) {
                ext = ".kif";
            } else {
                ext = ".bmp";
                std::vector<uint8_t> dibHead;
                dibHead.resize(static_cast<size_t>(std::min<uint64_t>(res.header.dataSize, kDibHeaderBytes)));
                std::string why;
                if (!file.Read(res.dataOffset, dibHead, &why)) {
                    report.ok = false;
                    report.error = ReasonText(Reason::ScenarioCannotRead) + ": " + why;
                    return report;
                }
                front = BmpFileHeaderOfDib(dibHead, res.header.dataSize);
                if (front.empty()) {  // not a bitmap a file header can be put on
                    report.notStored.push_back(key.path);
                    continue;
                }
            }
            break;
        }

        if (!folderReady) {
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (!fs::is_directory(folder, ec)) {
                report.ok = false;
                report.error = folder + ": " + ReasonText(Reason::FolderCannotCreate);
                return report;
            }
            folderReady = true;
        }

        std::string copy;
        if (settings.insert) {
            // Insert never overwrites: the plain name first, then the first
            // free numbered one.
            copy = folder + title + ext;
            while (PathTaken(copy))
                copy = folder + title + std::to_string(counter++) + ext;
        } else {
            copy = folder + title + std::to_string(counter++) + ext;
        }
        // Copied piece by piece: an embedded file of any size passes
        // through one buffer. Holes of a sparse scenario file stay holes
        // in the copy and are never read.
        constexpr uint64_t kPiece = 1 << 20;
        std::vector<uint8_t> buffer;
        ContentStamp stamp;
        uint64_t at = res.dataOffset;
        const uint64_t end = res.dataOffset + res.header.dataSize;
        bool frontGiven = front.empty();
        auto next = [&](FilePiece& piece, std::string& why) {
            if (!frontGiven) {
                frontGiven = true;
                piece.data = front;
                stamp.Add(piece.data);
                return true;
            }
            const uint64_t data = std::min(file.NextData(at), end);
            if (data > at) {
                piece.zeros = data - at;
                stamp.AddZeros(piece.zeros);
                at = data;
                return true;
            }
            buffer.resize(static_cast<size_t>(std::min(kPiece, end - at)));
            if (!buffer.empty() && !file.Read(at, buffer, &why)) {
                why = ReasonText(Reason::ScenarioCannotRead) + ": " + why;
                return false;
            }
            at += buffer.size();
            piece.data = buffer;
            stamp.Add(piece.data);
            return true;
        };
        // A throw-away copy in the temporary folder: a crash loses nothing
        // that the scenario file does not hold, so it is not flushed.
        std::string why;
        if (!WriteTemporaryFile(copy, next, &why) || !SetModificationTime(copy, stamp.Stamp())) {
            report.ok = false;
            report.error = copy + ": " + (why.empty() ? ReasonText(Reason::FileCannotWrite) : why);
            return report;
        }
        report.written.push_back(copy);
        std::string stored = Utf8ToCp949(copy);
        ExtractedCopy made;
        made.path = stored;
        made.kind = key.kind;
        made.width = res.header.width;
        made.height = res.header.height;
        made.frontBytes = front.size();
        made.dataSize = res.header.dataSize;
        made.stamp = stamp.Stamp();
        made.resource = i + 1;
        made.contentHash = stamp.Hash();
        made.dataOffset = res.dataOffset;
        if (!sourceTried && !settings.scenarioPath.empty()) {
            sourceTried = true;
            uint64_t size = 0;
            const int fd = OpenRegularFile(CFilePath::ToNative(settings.scenarioPath), size);
            if (fd >= 0) source = std::make_shared<const CopySourceFile>(fd);
        }
        made.source = source;
        const ScenarioItem& carrier = scenario.items[key.itemIndex];
        made.storedName = CarrierStoredName(carrier);
        std::tie(made.sourcePath, made.sourceName) = ResourceNamesOf(carrier);
        report.copies.push_back(std::move(made));
        PointItemAt(scenario.items[key.itemIndex], stored, CFilePath(stored).GetFileName());
    }
    return report;
}

std::string CopyTitle(const std::string& title) {
    std::string out;
    for (size_t at = 0; at < title.size();) {
        const uint8_t lead = static_cast<uint8_t>(title[at]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
        const std::string one = title.substr(at, length);
        at += length;
        // A character is held when it comes back from the code page as it
        // went in; a broken sequence never does. A backslash in an item's
        // path parts folders.
        const bool held = (lead < 0x80 && lead != '\\') || (length > 1 && Cp949ToUtf8(Utf8ToCp949(one)) == one);
        out += held ? one : "_";
    }
    return out;
}

std::string EmbeddedFileName(const ExtractedCopy& copy) {
    return copy.storedName.empty() ? ReasonText(Reason::EmbeddedFile, {copy.resource})
                                   : ReasonText(Reason::EmbeddedFileNamed, {copy.resource, copy.storedName});
}

namespace {
std::string ShownNameIn(const std::vector<ExtractedCopy>& copies, const std::string& path) {
    // Asked by the path an item holds, or by the local name a compile
    // opens it by.
    for (const ExtractedCopy& copy : copies)
        if (copy.path == path || LocalPath(copy.path) == path) return EmbeddedFileName(copy);
    return {};
}
} // namespace

std::string ExtractionReport::ShownName(const std::string& path) const { return ShownNameIn(copies, path); }

// Add keeps one copy of each path: the one its items point at.
std::string ReadCopies::ShownName(const std::string& path) const { return ShownNameIn(m_copies, path); }

void ReadCopies::Add(const ExtractionReport& report) {
    for (const ExtractedCopy& copy : report.copies) {
        std::erase_if(m_copies, [&](const ExtractedCopy& c) { return c.path == copy.path; });
        m_copies.push_back(copy);
    }
    // A long session of opens holds only the newest scenario files open;
    // the copies of older ones still count while they are on the disk.
    constexpr size_t kMostHeldOpen = 64;
    std::vector<const CopySourceFile*> held;
    for (auto it = m_copies.rbegin(); it != m_copies.rend(); ++it) {
        if (!it->source) continue;
        if (std::find(held.begin(), held.end(), it->source.get()) != held.end()) continue;
        if (held.size() < kMostHeldOpen) held.push_back(it->source.get());
        else it->source.reset();
    }
}

CopySourceFile::~CopySourceFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool CopySourceFile::Read(uint64_t offset, std::vector<uint8_t>& out) const {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {

enum class CopyState { Intact, Changed, Gone };

CopyState StateOf(const ExtractedCopy& copy) {
    struct stat st {};
    if (::lstat(LocalPath(copy.path).c_str(), &st) != 0) return errno == ENOENT ? CopyState::Gone : CopyState::Changed;
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != copy.frontBytes + copy.dataSize ||
        st.st_mtim.tv_sec != copy.stamp)
        return CopyState::Changed;
    return CopyState::Intact;
}

// The stored bytes of `copy` from the scenario file it was read from, when
// that file still holds them as they were read.
bool LoadFromScenario(const ExtractedCopy& copy, EmbeddedResource& out) {
    if (!copy.source || copy.dataSize > SIZE_MAX) return false;
    std::vector<uint8_t> data(static_cast<size_t>(copy.dataSize));
    if (!copy.source->Read(copy.dataOffset, data)) return false;
    ContentStamp stamp;
    if (copy.frontBytes != 0) {
        const size_t head = std::min<size_t>(data.size(), kDibHeaderBytes);
        const std::vector<uint8_t> front = BmpFileHeaderOfDib(std::span(data).first(head), copy.dataSize);
        if (front.size() != copy.frontBytes) return false;
        stamp.Add(front);
    }
    stamp.Add(data);
    if (stamp.Hash() != copy.contentHash) return false;
    out = EmbeddedResource{};
    out.width = copy.width;
    out.height = copy.height;
    out.data = std::move(data);
    return true;
}

}  // namespace

const ExtractedCopy* ReadCopies::CopyAt(const std::string& path) const {
    auto it = std::find_if(m_copies.begin(), m_copies.end(), [&](const ExtractedCopy& c) { return c.path == path; });
    return it == m_copies.end() ? nullptr : &*it;
}

const ExtractedCopy* ReadCopies::Find(const ResourceKey& key) const {
    const ExtractedCopy* copy = CopyAt(key.path);
    return copy && copy->kind == key.kind ? copy : nullptr;
}

bool ReadCopies::Holds(const ResourceKey& key) const {
    const ExtractedCopy* copy = Find(key);
    return copy && StateOf(*copy) == CopyState::Intact;
}

bool ReadCopies::Load(const ResourceKey& key, EmbeddedResource& out) const {
    const ExtractedCopy* it = Find(key);
    if (!it) return false;
    switch (StateOf(*it)) {
    case CopyState::Changed: return false;  // the user's own file now: checked as one
    case CopyState::Gone: return LoadFromScenario(*it, out);
    case CopyState::Intact: break;
    }
    const uint64_t length = it->frontBytes + it->dataSize;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(LocalPath(key.path), bytes, length) || bytes.size() != length) return false;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(it->frontBytes));
    out = EmbeddedResource{};
    out.width = it->width;
    out.height = it->height;
    out.data = std::move(bytes);
    return true;
}

std::vector<std::string> ReadCopies::Lost(std::span<const std::string> paths) const {
    std::vector<std::string> lost;
    for (const std::string& path : paths) {
        auto it = std::find_if(m_copies.begin(), m_copies.end(), [&](const ExtractedCopy& c) { return c.path == path; });
        if (it == m_copies.end() || StateOf(*it) != CopyState::Gone) continue;
        EmbeddedResource ignored;
        if (!LoadFromScenario(*it, ignored)) lost.push_back(EmbeddedFileName(*it));
    }
    return lost;
}

}  // namespace orvix
