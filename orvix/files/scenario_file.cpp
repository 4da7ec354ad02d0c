#include "orvix/files/scenario_file.h"

#include <filesystem>
#include <system_error>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvix/model/file_path.h"
#include "orvix/render/image_format.h"
#include "platform/file_io.h"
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

bool ReadItemPayload(ByteReader& r, unsigned version, ScenarioItem& item, std::string& why) {
    FieldReader io(r);
    if (FixedBlockFields(io, item)) {
        if (r.ok()) return true;
        why = "the item is cut short";
        return false;
    }
    switch (item.type) {
    case ITEM_IMAGE:
    case ITEM_ANIMATION:
        item.images.push_back(EntryOf(ReadImageFileRecord(r)));
        break;
    case ITEM_BUILTIN_IMAGE: {
        ImageFileRecord rec = ReadImageFileRecord(r);
        ImageFileEntry e = EntryOf(rec);
        e.value = rec.colorWord;
        item.images.push_back(std::move(e));
        break;
    }
    case ITEM_CHAR_LINE: {
        // The records must be there before anything is allocated for them.
        if (static_cast<size_t>(item.subCount) * kImageFileRecordBytes > r.remaining()) {
            why = "more characters than the file holds";
            return false;
        }
        item.images.reserve(item.subCount);
        for (size_t i = 0; i < item.subCount; ++i) {
            ImageFileRecord rec = ReadImageFileRecord(r);
            ImageFileEntry e = EntryOf(rec);
            e.value = UnpackColour6(static_cast<uint8_t>(rec.colorWord >> 8));
            e.value2 = UnpackColour6(static_cast<uint8_t>(rec.colorWord));
            item.images.push_back(std::move(e));
        }
        break;
    }
    case ITEM_TEXT:
    case ITEM_RTF:
        ReadTextPayload(r, item.textBlock, version);
        if (r.ok() && item.textBlock.hasBackImage != 0)
            item.images.push_back(EntryOf(ReadImageFileRecord(r)));
        break;
    case ITEM_TAB: item.tabs = ReadTabs(r); break;
    case ITEM_MOVIE: {
        ImageFileRecord rec = ReadImageFileRecord(r);
        item.tail.moviePath = rec.path;
        item.tail.movieName = rec.name;
        item.tail.repeatCount = rec.option;
        break;
    }
    case ITEM_ANNUAL_SCHEDULE:
        ReadAnnual(r, item.annual, item.annualDays);
        if (!r.ok()) {
            why = "the day list is longer than 400 bytes or cut short";
            return false;
        }
        break;
    default: break;
    }
    if (!r.ok()) {
        why = "the item is cut short";
        return false;
    }
    return true;
}

// ================================================================ writing

bool BuildScenarioFile(std::span<const ScenarioItem> items, const ScenarioBoardSize& size,
                       IResourceSource& source, std::vector<uint8_t>& out, ScenarioWriteReport& report) {
    out.clear();
    report = ScenarioWriteReport{};
    if (items.size() > kMaxScenarioItems) {
        report.ok = false;
        report.error = "A scenario holds at most 65535 items; this one has " +
                       std::to_string(items.size()) + ".";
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

    uint16_t counter = 0;
    for (const ScenarioItem& item : items) {
        ScenarioItemHeader{item.type, item.subCount}.Write(w);
        WriteItemPayload(w, item, counter, &report.cutNames);
    }

    std::vector<ResourceKey> keys = CollectResourceKeys(items);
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
        BoardImageHeader bih;
        bih.format = size.imageFormat;
        switch (key.kind) {
        case ResourceKind::Picture: bih.kind = RESOURCE_KIND_PICTURE; bih.timing = 1; break;
        case ResourceKind::Animation: bih.kind = RESOURCE_KIND_RAW; break;
        case ResourceKind::Movie: bih.kind = RESOURCE_KIND_MOVIE; break;
        }
        if (loaded) {
            if (key.kind == ResourceKind::Picture) {
                bih.width = data.width;
                bih.height = data.height;
                bih.bytesPerRow = data.width;
            }
            bih.dataSize = static_cast<uint32_t>(data.data.size());
            if (data.unchecked) report.keptUnchecked.push_back(key.path);
        } else {
            // Missing and unusable files of every kind are stored alike: a
            // header without data, and the user is told.
            report.notEmbedded.push_back(key.path);
        }
        w.patchU32(tableOffset + kResourceTableHeaderSize + 4 * i,
                   static_cast<uint32_t>(out.size() - tableOffset));
        WriteBoardImageHeader(w, bih);
        if (loaded) w.bytes(data.data.data(), data.data.size());
        w.padTo(16);
        if (out.size() > UINT32_MAX) {
            out.clear();
            report.ok = false;
            report.error = "The scenario file would be larger than 4 GB.";
            return false;
        }
    }
    w.patchU32(4, static_cast<uint32_t>(out.size()));
    return true;
}

// ================================================================ reading

namespace {

const char* ResultText(ScenarioReadResult r) {
    switch (r) {
    case READ_OK: return "";
    case READ_BAD_MAGIC: return "The file is not a scenario file.";
    case READ_BAD_LENGTH: return "The scenario file is incomplete or damaged: its length is wrong.";
    case READ_NO_RESOURCE_TABLE: return "The scenario file is damaged: its resource table is missing.";
    case READ_DAMAGED: return "The scenario file is damaged";
    case READ_FILE_ERROR: return "An embedded file could not be written.";
    }
    return "";
}

constexpr const char* kTrailingBytesText = "bytes follow its last embedded file";

// The reader's text for a refusal, with what is wrong when it is known.
std::string RefusalText(ScenarioReadResult r, const std::string& detail = {}) {
    std::string text = ResultText(r);
    if (!detail.empty()) text += ": " + detail + ".";
    return text;
}

ScenarioReadResult Fail(ParsedScenario& out, std::string& error, ScenarioReadResult r,
                        const std::string& detail = {}) {
    out.items.clear();
    out.keys.clear();
    out.resources.clear();
    error = RefusalText(r, detail);
    return r;
}

// Reads up to `n` bytes at `offset` of `fd`, on through signals and short
// reads: the count read (short only at the end of the file), or -1.
ssize_t ReadAt(int fd, uint8_t* dst, size_t n, uint64_t offset) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, dst + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

ScenarioReadResult ParseScenarioFile(std::span<const uint8_t> file, ParsedScenario& out,
                                     std::string& error) {
    out = ParsedScenario{};
    error.clear();
    if (file.size() < 2 || (file[0] | file[1] << 8) != SCENARIO_MAGIC)
        return Fail(out, error, READ_BAD_MAGIC);
    ByteReader r(file);
    out.header = ScenarioFileHeader::Read(r);
    if (!r.ok()) return Fail(out, error, READ_BAD_LENGTH);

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
        return Fail(out, error, READ_DAMAGED, "its module size is 0");
    }
    if (h.totalLength != file.size()) return Fail(out, error, READ_BAD_LENGTH);

    ScenarioInfoBlock info = ScenarioInfoBlock::Read(r);
    if (!r.ok()) return Fail(out, error, READ_DAMAGED, "the item table is cut short");
    if (info.imageFormat > 0xFFFF) return Fail(out, error, READ_DAMAGED, "its image format is unknown");
    // The display engine sizes its buffers by the format: a code no board
    // has (0 and unknown ones) reads as the default, RGY; Mono stays Mono.
    out.imageFormat = info.imageFormat == 0 || !IsKnownImageFormat(static_cast<uint16_t>(info.imageFormat))
                          ? uint16_t(IMAGE_FORMAT_RGY)
                          : static_cast<uint16_t>(info.imageFormat);

    // Every item takes at least its 4-byte header, so a count the file cannot
    // hold is refused before anything is allocated for it.
    if (static_cast<size_t>(info.itemCount) * kScenarioItemHeaderSize > r.remaining())
        return Fail(out, error, READ_DAMAGED, "it announces more items than it holds");
    out.items.reserve(info.itemCount);
    for (size_t i = 0; i < info.itemCount; ++i) {
        ScenarioItemHeader ih = ScenarioItemHeader::Read(r);
        ScenarioItem item;
        item.type = ih.type;
        item.subCount = ih.subCount;
        std::string why;
        if (!r.ok() || !ReadItemPayload(r, h.version, item, why))
            return Fail(out, error, READ_DAMAGED,
                        "item " + std::to_string(i + 1) + (why.empty() ? "" : ", " + why));
        out.items.push_back(std::move(item));
    }

    const size_t tableOffset = PadTo(r.pos(), 16);
    ResourceTableHeader table;
    if (!r.seek(tableOffset)) return Fail(out, error, READ_NO_RESOURCE_TABLE);
    table = ResourceTableHeader::Read(r);
    if (!r.ok() || table.tag != RESOURCE_TAG_RESH) return Fail(out, error, READ_NO_RESOURCE_TABLE);

    // The readers rebuild the resource list from the items; the stored count
    // is not trusted.
    out.keys = CollectResourceKeys(out.items);
    const size_t slotsEnd = tableOffset + kResourceTableHeaderSize + 4 * out.keys.size();
    if (slotsEnd > file.size()) return Fail(out, error, READ_DAMAGED, "its resource table is cut short");
    out.resources.resize(out.keys.size());
    uint64_t end = PadTo(slotsEnd, 16);  // where the file ends when nothing is stored
    ByteReader s(file);
    s.seek(tableOffset + kResourceTableHeaderSize);
    for (size_t i = 0; i < out.keys.size(); ++i) {
        uint32_t slot = s.u32();
        StoredResource& res = out.resources[i];
        if (slot == 0) continue;  // the saving program could not store this file
        uint64_t at = static_cast<uint64_t>(tableOffset) + slot;
        if (at < slotsEnd || at + kBoardImageHeaderSize > file.size())
            return Fail(out, error, READ_DAMAGED,
                        "embedded file " + std::to_string(i + 1) + " lies outside the file");
        ByteReader hr(file);
        hr.seek(static_cast<size_t>(at));
        ReadBoardImageHeader(hr, res.header);
        res.dataOffset = static_cast<size_t>(at) + kBoardImageHeaderSize;
        if (res.header.dataSize > file.size() - res.dataOffset)
            return Fail(out, error, READ_DAMAGED,
                        "embedded file " + std::to_string(i + 1) + " runs past the end of the file");
        res.present = res.header.dataSize != 0;
        end = std::max<uint64_t>(end, PadTo(res.dataOffset + res.header.dataSize, 16));
    }
    // Nothing follows the last resource: bytes there mean a damaged file
    // (or a length word written over something else).
    if (end != file.size()) return Fail(out, error, READ_DAMAGED, kTrailingBytesText);
    return READ_OK;
}

bool ReadScenarioFileInPieces(const std::string& path, std::vector<uint8_t>& out, std::string* error,
                              bool* refused) {
    out.clear();
    if (refused) *refused = false;
    uint64_t size = 0;
    const int fd = OpenRegularFile(path, size, error);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::string readError;
    // Makes `out` the first `n` bytes of the file (it only grows).
    auto readTo = [&](uint64_t n) {
        const size_t have = out.size();
        if (n <= have) return true;
        out.resize(static_cast<size_t>(n));
        const ssize_t got = ReadAt(fd, out.data() + have, out.size() - have, have);
        if (got == static_cast<ssize_t>(out.size() - have)) return true;
        readError = got < 0 ? std::strerror(errno) : "the file changed while it was read";
        return false;
    };
    auto failed = [&] {
        out.clear();
        if (error) *error = "cannot read the file: " + readError;
        return false;
    };
    if (!readTo(std::min<uint64_t>(size, kScenarioHeadBytes))) return failed();
    // Only its head goes to the reader, which answers as for the whole.
    if (ScenarioHeadIsEnough(out, size)) return true;
    // Whatever does not check out below is left to ParseScenarioFile over
    // the whole file, which says what is wrong.
    auto whole = [&] { return readTo(size) ? true : failed(); };
    if (!readTo(std::min<uint64_t>(size, kScenarioFileHeaderSize + kScenarioInfoBlockSize))) return failed();
    ByteReader hr(out);
    const ScenarioFileHeader header = ScenarioFileHeader::Read(hr);
    const ScenarioInfoBlock info = ScenarioInfoBlock::Read(hr);
    if (!hr.ok()) return whole();
    // The items, in pieces that double: each item is read once, and the
    // piece grows only when the next item runs past it.
    std::vector<ScenarioItem> items;
    items.reserve(std::min<size_t>(info.itemCount, (size - out.size()) / kScenarioItemHeaderSize));
    size_t pos = out.size();
    uint64_t piece = 64 << 10;
    while (items.size() < info.itemCount) {
        ByteReader r(out);
        r.seek(pos);
        ScenarioItemHeader ih = ScenarioItemHeader::Read(r);
        ScenarioItem item;
        item.type = ih.type;
        item.subCount = ih.subCount;
        std::string why;
        if (r.ok() && ReadItemPayload(r, header.version, item, why)) {
            pos = r.pos();
            items.push_back(std::move(item));
            continue;
        }
        if (out.size() == size) return true;  // a damaged item; the reader says which
        piece = std::max<uint64_t>(piece, out.size());
        if (!readTo(std::min<uint64_t>(size, out.size() + piece))) return failed();
    }
    // The resource table and its slots.
    const uint64_t tableOffset = PadTo(pos, 16);
    const std::vector<ResourceKey> keys = CollectResourceKeys(items);
    const uint64_t slotsEnd = tableOffset + kResourceTableHeaderSize + 4 * uint64_t(keys.size());
    if (slotsEnd > size) return whole();
    if (!readTo(slotsEnd)) return failed();
    // Each embedded file's header, read by itself, tells where it ends.
    uint64_t end = PadTo(static_cast<size_t>(slotsEnd), 16);
    ByteReader slots(out);
    slots.seek(static_cast<size_t>(tableOffset + kResourceTableHeaderSize));
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint32_t slot = slots.u32();
        if (slot == 0) continue;
        const uint64_t at = tableOffset + slot;
        if (at < slotsEnd || at + kBoardImageHeaderSize > size) return whole();
        uint8_t head[kBoardImageHeaderSize];
        if (ReadAt(fd, head, sizeof head, at) != static_cast<ssize_t>(sizeof head)) return whole();
        ByteReader br(std::span<const uint8_t>(head, sizeof head));
        BoardImageHeader image;
        ReadBoardImageHeader(br, image);
        const uint64_t dataEnd = at + kBoardImageHeaderSize + image.dataSize;
        if (dataEnd > size) return whole();
        end = std::max<uint64_t>(end, PadTo(static_cast<size_t>(dataEnd), 16));
    }
    if (end < size) {
        out.clear();
        if (refused) *refused = true;
        if (error) *error = RefusalText(READ_DAMAGED, kTrailingBytesText);
        return false;
    }
    return whole();
}

std::vector<uint8_t> MakeBmpFromDib(std::span<const uint8_t> dib) {
    ByteReader r(dib);
    uint32_t headerSize = r.u32();
    r.seek(14);
    uint16_t bits = r.u16();
    uint32_t compression = r.u32();
    r.seek(32);
    uint32_t used = r.u32();
    if (!r.ok() || headerSize < 40 || headerSize > dib.size()) return {};
    uint64_t colours = 0;
    if (bits == 1 || bits == 4 || bits == 8) {
        colours = used ? used : (1u << bits);
        if (colours > (1u << bits)) return {};
    } else if (bits == 16 || bits == 24 || bits == 32) {
        colours = used;
        // Three colour masks follow a 40-byte header with BI_BITFIELDS.
        if (compression == 3 && headerSize == 40) colours += 3;
    } else {
        return {};
    }
    uint64_t offset = 14 + static_cast<uint64_t>(headerSize) + 4 * colours;
    if (offset > 14 + static_cast<uint64_t>(dib.size()) || dib.size() > UINT32_MAX - 14) return {};
    std::vector<uint8_t> out;
    out.reserve(dib.size() + 14);
    ByteWriter w(out);
    w.u8('B');
    w.u8('M');
    w.u32(static_cast<uint32_t>(dib.size() + 14));
    w.u16(0);
    w.u16(0);
    w.u32(static_cast<uint32_t>(offset));
    w.bytes(dib);
    return out;
}

namespace {

bool IsKifPath(const std::string& path) {
    std::string ext = CFilePath(path).GetExtension();
    if (ext.size() != 4) return false;
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".kif";
}

// The modification time an extracted copy gets: made from its bytes alone,
// so the same picture taken out again (every open, every session, after the
// temp folder was emptied) keeps its stamp, and the item-file compile finds
// the board's copy of it current instead of sending it again; other bytes
// give another stamp. Even seconds from 2001 on, as board stamps count in
// two-second steps.
time_t ContentStamp(std::span<const uint8_t> data) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (uint8_t b : data) {
        h ^= b;
        h *= 1099511628211ull;
    }
    h ^= data.size();
    h ^= h >> 32;
    constexpr time_t kFrom = 978307200;         // 2001-01-01 00:00 UTC
    constexpr uint64_t kSteps = 300000000;      // nineteen years of two seconds
    return kFrom + static_cast<time_t>((h % kSteps) * 2);
}

bool SetModificationTime(const std::string& path, time_t when) {
    const struct timespec times[2] = {{0, UTIME_NOW}, {when, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool PathTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Points the item that carries a resource at the written copy.
void PointItemAt(ScenarioItem& item, const std::string& copyPath, const std::string& copyName) {
    if (item.type == ITEM_MOVIE) {
        item.tail.moviePath = copyPath;
        item.tail.movieName = copyName;
        item.tail.reserved = {};
        return;
    }
    if (!item.images.empty()) {
        item.images[0].path = copyPath;
        item.images[0].name = copyName;
    }
}

}  // namespace

ExtractionReport ExtractResources(ParsedScenario& scenario, std::span<const uint8_t> file,
                                  const ExtractionSettings& settings) {
    ExtractionReport report;
    std::string folder = settings.tempFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    bool folderReady = false;
    unsigned counter = 0;

    for (size_t i = 0; i < scenario.keys.size(); ++i) {
        const ResourceKey& key = scenario.keys[i];
        if (CFilePath(LocalPath(key.path)).FileExists()) continue;  // the original is here
        const StoredResource& res = scenario.resources[i];
        if (!res.present) {
            report.notStored.push_back(key.path);
            continue;
        }
        std::span<const uint8_t> data = file.subspan(res.dataOffset, res.header.dataSize);

        std::string ext;
        std::vector<uint8_t> bmp;
        switch (key.kind) {
        case ResourceKind::Animation: ext = ".gif"; break;
        case ResourceKind::Movie: ext = ".kmv"; break;
        case ResourceKind::Picture:
            if (IsKifPath(key.path)) {
                ext = ".kif";
            } else {
                ext = ".bmp";
                bmp = MakeBmpFromDib(data);
                if (bmp.empty()) {  // not a bitmap a file header can be put on
                    report.notStored.push_back(key.path);
                    continue;
                }
                data = bmp;
            }
            break;
        }

        if (!folderReady) {
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (!fs::is_directory(folder, ec)) {
                report.ok = false;
                report.error = "Cannot create the folder " + folder;
                return report;
            }
            folderReady = true;
        }

        std::string copy;
        if (settings.insert) {
            // Insert never overwrites: the plain name first, then the first
            // free numbered one.
            copy = folder + settings.scenarioTitle + ext;
            while (PathTaken(copy))
                copy = folder + settings.scenarioTitle + std::to_string(counter++) + ext;
        } else {
            copy = folder + settings.scenarioTitle + std::to_string(counter++) + ext;
        }
        if (!WriteFileAtomic(copy, data) || !SetModificationTime(copy, ContentStamp(data))) {
            report.ok = false;
            report.error = "Cannot write " + copy;
            return report;
        }
        report.written.push_back(copy);
        std::string stored = Utf8ToCp949(copy);
        PointItemAt(scenario.items[key.itemIndex], stored, CFilePath(stored).GetFileName());
    }
    return report;
}

}  // namespace orvix
