// Writing and reading ".orx" scenario files (layout in scenario_format.h).
//
// Both directions are split in two so that nothing half-done ever reaches
// the user's file or the open scenario:
//  - the writer builds the whole file in memory (the document then replaces
//    the target atomically), and reports every embedded file it could not
//    store and every name it had to cut;
//  - the reader checks the whole file first (every offset, length and count
//    against the bytes actually there) and produces the items, the resource
//    table and the row texts; only a fully checked file is applied.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvix/model/scenario_format.h"
#include "orvix/model/scenario_item.h"
#include "orvix/render/board_image.h"
#include "platform/reasons.h"

namespace orvix {

// What an embedded file is. It travels beside the path: a picture whose name
// happens to end in "#" or "*" stays a picture.
enum class ResourceKind : uint8_t { Picture, Animation, Movie };

struct ResourceKey {
    std::string path;  // as held by the item (CP949 bytes)
    ResourceKind kind = ResourceKind::Picture;
    size_t itemIndex = 0;  // the item that carries the resource
};

// The resource list of a scenario in the order the items carry it:
// pictures, text background pictures, animations and movies, duplicates
// included.
std::vector<ResourceKey> CollectResourceKeys(std::span<const ScenarioItem> items);

// Board and module size and the image format that a scenario file holds.
struct ScenarioBoardSize {
    int panelX = 0;
    int panelY = 0;
    int moduleX = 16;
    int moduleY = 16;
    uint16_t imageFormat = 2;
};

// ---------------------------------------------------------------- writing

// One embedded file as it is stored: the data and, for pictures, their
// size in pixels.
struct EmbeddedResource {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> data;
    // A movie or animation kept as read although its content does not look
    // like its kind (the writer stores it and reports the path).
    bool unchecked = false;
};

// Supplies the bytes of each embedded file. Returns false when the file is
// missing, unreadable, empty or (a picture) cannot be decoded; the writer
// then stores an empty resource and reports the path. A movie or animation
// whose content does not look like its kind is kept as read and marked
// `unchecked`: a file opened and saved again never loses its bytes.
class IResourceSource {
public:
    virtual ~IResourceSource() = default;
    virtual bool Load(const ResourceKey& key, EmbeddedResource& out) = 0;
    // Whether Load would store `key`'s file; a source may answer without
    // reading the whole file.
    virtual bool Embeds(const ResourceKey& key) {
        EmbeddedResource ignored;
        return Load(key, ignored);
    }
};

struct ScenarioWriteReport {
    bool ok = true;
    std::string error;                     // why nothing could be built
    std::vector<std::string> notEmbedded;  // paths stored without data (their slots hold 0)
    std::vector<std::string> keptUnchecked;  // movies and animations stored as read, not of their kind
    std::vector<std::string> cutNames;     // paths and names longer than 127 bytes
};

// The payload of one item as the file lays it out. `resourceCounter` is the
// index the next picture, animation or movie gets; names longer than 127
// bytes are cut and reported in `cutNames`.
void WriteItemPayload(ByteWriter& w, const ScenarioItem& item, uint16_t& resourceCounter,
                      std::vector<std::string>* cutNames);

// The path and name the record of `key`'s item is written with. Both come
// in as the item holds them; false leaves them so.
using StoredNames = std::function<bool(const ResourceKey& key, std::string& path, std::string& name)>;

// The whole scenario file of `items`. False (nothing in `out`) when the
// scenario cannot be stored: more than 65535 items, or a file above 4 GB.
// A picture that cannot be loaded keeps its slot, with a header of no size
// and no data; a raw file, a movie or a ".kif" picture that cannot be read
// leaves its slot 0. `storedNames`, when given, may write a resource's
// record under another path and name than its item holds; its data are
// still loaded from the item's.
bool BuildScenarioFile(std::span<const ScenarioItem> items, const ScenarioBoardSize& size,
                       IResourceSource& source, std::vector<uint8_t>& out, ScenarioWriteReport& report,
                       const StoredNames& storedNames = {});

// ---------------------------------------------------------------- reading

enum ScenarioReadResult : int {
    READ_OK = 0,
    READ_BAD_MAGIC = 1,          // the first word is not "KM"
    READ_BAD_LENGTH = 2,         // the file's length differs from the header's
    READ_NO_RESOURCE_TABLE = 3,  // no "RESH" header where the items end
    READ_DAMAGED = 4,            // a count, length or offset does not fit the file
    READ_FILE_ERROR = 5,         // the file could not be read to its end
};

// Why a scenario file is refused, as the reader found it; the message a
// user sees, in the windows and from the tools alike, is made from it in
// the interface language (ScenarioRefusalText; ScenarioRefusalWord is its
// English text).
enum class ScenarioFault : uint8_t {
    None,
    NotScenario,            // the first word is not "KM"
    WrongLength,            // the file's length differs from its length word
    NoResourceTable,        // no "RESH" header where the items end
    ModuleSizeZero,
    ItemTableCutShort,
    UnknownImageFormat,
    MoreItemsThanHeld,      // the item count cannot fit the file
    ItemCutShort,           // `item`: its payload runs past the end
    DayList,                // `item`: the day list is longer than 400 bytes or cut short
    MoreCharacters,         // `item`: more characters than the file holds
    NameNotTerminated,      // `item`: a path or name of a record has no terminating zero
    TextNotTerminated,      // `item`: its text or source string does not end with its zero
    TextLengthZero,         // `item`: a string's length word is 0, without room for its zero
    BrightnessMarker,       // `item`: the brightness block does not begin with its item type
    ResourceTableCutShort,
    ResourceOutside,        // `resource`: its offset points outside the file
    ResourceInTable,        // `resource`: its offset points into the resource table itself
    ResourcePastEnd,        // `resource`: its data run past the end
    ResourceOutOfOrder,     // `resource`: it begins before the one before it ends
    ResourcesOverlap,       // `resource` runs into `other`, stored after it
    PictureDamaged,         // `resource`: the stored bitmap does not fit its header
    TrailingBytes,          // bytes follow the last embedded file
    Unreadable,             // the file could not be read; `system` says why
    // The header counts `counted` items, but the resource table follows
    // item `item` (counted more: the items after it would be read from the
    // padding and the table; counted fewer: more items follow the counted
    // ones): the file holds `item` items.
    ItemCountWrong,
    UnknownItemType,        // `item` has a type no item has (`value`): its record is damaged
    PictureCompressed,      // `resource`: a bitmap stored compressed (compression field `value`)
};

struct ScenarioRefusal {
    ScenarioFault fault = ScenarioFault::None;
    size_t item = 0;      // 1-based, for the faults of an item
    size_t resource = 0;  // 1-based, for the faults of an embedded file
    size_t other = 0;     // 1-based, the second embedded file of an overlap
    std::string system;   // the system's reason, for Unreadable
    // The names the embedded files `resource` and `other` were stored
    // from (the item's record name, else its path's file name; UTF-8):
    // what the user knows them by. Empty when the record has none.
    std::string name, otherName;
    size_t counted = 0;   // ItemCountWrong: the items the header counts
    uint32_t value = 0;   // UnknownItemType: the type read; PictureCompressed: the compression field
};

// Reads the payload of an item whose type and sub-count are set, in the
// layout of file version `version`. False, with what is wrong in `fault`,
// when the payload does not fit the bytes left or holds a value outside
// the format.
bool ReadItemPayload(ByteReader& r, unsigned version, ScenarioItem& item, ScenarioFault& fault);

// The refusal's sentence in the active interface language, and in English.
std::string ScenarioRefusalText(const ScenarioRefusal& refusal);
std::string ScenarioRefusalWord(const ScenarioRefusal& refusal);
// Every refusal's text, and the one that names the embedded files.
std::vector<TextEntry> ScenarioRefusalTexts();
// The result that a refusal gives.
ScenarioReadResult ScenarioRefusalResult(ScenarioFault fault);

// One entry of the resource table as found in the file.
struct StoredResource {
    bool present = false;  // slot not 0 and data size not 0
    BoardImageHeader header;
    uint64_t dataOffset = 0;  // file offset of the data
};

struct ParsedScenario {
    ScenarioFileHeader header;
    // Sizes taken from the header. Files below version 130 carry only the
    // panel size, and only a value of at least 16 is taken.
    std::optional<int> panelX, panelY;
    int moduleX = 16, moduleY = 16;
    bool sizesValid = false;  // the header was read far enough to take sizes
    uint16_t imageFormat = 2;
    std::vector<ScenarioItem> items;
    std::vector<ResourceKey> keys;
    std::vector<StoredResource> resources;  // one per key
    ScenarioRefusal refusal;                // why the file was refused
};

// Checks and decodes a scenario file. Every length, count and offset is
// checked against the file's length before anything is read for it, so a
// file held open (ScenarioBytes::Open) is read only as far as its items,
// its resource table and the headers of its embedded files: the embedded
// data stay in the file. On any result but READ_OK `out.items` is empty;
// `out.refusal` says what is wrong, `error` in the interface language, and
// the sizes are set when the header could be read.
ScenarioReadResult ParseScenarioFile(const ScenarioBytes& file, ParsedScenario& out, std::string& error);

// The BMP file header (14 bytes) that makes a BMP file of the packed DIB
// whose first bytes are `dibHead` (at least its 40-byte header) and whose
// length is `dibSize`. Empty when the DIB is not one.
std::vector<uint8_t> BmpFileHeaderOfDib(std::span<const uint8_t> dibHead, uint64_t dibSize);
// The BMP file that an extracted picture becomes: the file header in
// front of the stored packed DIB. Empty when the DIB is not one.
std::vector<uint8_t> MakeBmpFromDib(std::span<const uint8_t> dib);

// Where and how the embedded files are written back out.
struct ExtractionSettings {
    std::string tempFolder;     // the program's temp folder, created when missing
    std::string scenarioTitle;  // the read file's name without folder and extension
    bool insert = false;        // insert: never overwrite; open: reuse names from 0
    // The scenario file read (a local path); when set it is held open for
    // as long as a copy taken from it is kept, so that a copy removed from
    // the disk can be taken from it again (ReadCopies).
    std::string scenarioPath;
    // The temporary folder all copies of the program share: a file the
    // scenario names in it, or in another copy's folder, is never taken as
    // the original (InCopysTemporaryFolder); the scenario's own bytes are
    // written out instead. Empty: only `tempFolder` and the copies' folders
    // of the system's temporary folder count.
    std::string sharedTempFolder;
};

// The title the copies of a read are named after: `title` with each
// character the Korean code page cannot hold (and each broken UTF-8
// sequence) as "_", since items hold their paths in that code page, and
// each backslash, which parts an item's path into folders.
std::string CopyTitle(const std::string& title);

// The scenario file the copies of one read were taken from, held open
// (the same file also after it was renamed, replaced or deleted).
class CopySourceFile {
public:
    explicit CopySourceFile(int fd) : m_fd(fd) {}
    ~CopySourceFile();
    CopySourceFile(const CopySourceFile&) = delete;
    CopySourceFile& operator=(const CopySourceFile&) = delete;
    // `out.size()` bytes from `offset`; false when they are not all there.
    bool Read(uint64_t offset, std::vector<uint8_t>& out) const;

private:
    int m_fd;
};

// One embedded file written out, as it was stored: what a later save needs
// to store the same bytes again (ReadCopies).
struct ExtractedCopy {
    std::string path;  // the copy, as the item now holds it (CP949)
    ResourceKind kind = ResourceKind::Picture;
    uint16_t width = 0, height = 0;  // a picture's, from its stored header
    uint64_t frontBytes = 0;         // the BMP file header put in front of a stored bitmap
    uint64_t dataSize = 0;           // the stored bytes behind it
    time_t stamp = 0;                // the modification time the copy was given
    size_t resource = 0;             // the embedded file's number in the scenario file, 1-based
    std::string storedName;          // the name it was stored from (UTF-8), as refusals give it
    // The record's path and name in the scenario read (CP949), before the
    // item was pointed at the copy.
    std::string sourcePath, sourceName;
    uint64_t contentHash = 0;        // of the copy's bytes, front included
    // Where the stored bytes lie in the scenario file read, held open.
    std::shared_ptr<const CopySourceFile> source;
    uint64_t dataOffset = 0;
};

// How a message names a copy: by the embedded file it was written from,
// "embedded file 2 (logo.bmp)" in the interface language, never by the
// temporary copy's path.
std::string EmbeddedFileName(const ExtractedCopy& copy);

struct ExtractionReport {
    bool ok = true;
    std::string error;                    // a copy could not be written
    std::vector<std::string> written;     // copies written
    std::vector<ExtractedCopy> copies;    // the same, with what was stored
    std::vector<std::string> notStored;   // missing files the scenario holds no data for
    // The name of the copy at `path` (as an item holds it, or its local
    // name) as messages give it (EmbeddedFileName); empty when `path` is no
    // copy of this read. A compile's PictureSources::shownName.
    std::string ShownName(const std::string& path) const;
};

// Writes a copy of every embedded file whose source is missing into the temp
// folder and points its item at the copy.
// The copies are made piece by piece from `file`, never held whole.
// `originalStored`, when given, says whether an original found on this
// computer is one a save would store again; when it is not (not of its
// kind, say), the scenario's own copy is written out and the item points
// at it, so that no save loses it. Not given: every original found is used.
ExtractionReport ExtractResources(ParsedScenario& scenario, const ScenarioBytes& file,
                                  const ExtractionSettings& settings,
                                  const std::function<bool(const ResourceKey&)>& originalStored = {});

// The copies that reading scenarios wrote out. The reader accepted their
// bytes, so a save stores them again byte for byte, whatever their content
// looks like: a scenario opened and saved unchanged keeps every embedded
// file. Only files the user names anew go through the checks of their kind
// (FileResourceSource). A copy changed on the disk since it was written
// (another length or time) is no longer one of them. A copy that is gone
// from the disk (removed by anyone) is taken again from the scenario file
// it was read from, while that file still holds the same bytes.
class ReadCopies {
public:
    void Add(const ExtractionReport& report);
    // Whether `key` names one of the copies, as it was written.
    bool Holds(const ResourceKey& key) const;
    // The stored bytes of `key`'s copy: true when `key` names one whose
    // bytes were found (in the copy, or when it is gone, in its scenario
    // file).
    bool Load(const ResourceKey& key, EmbeddedResource& out) const;
    // The copies at `path` that are gone from the disk and whose bytes
    // could not be taken from their scenario file either: a save would
    // lose them. Named as messages give them.
    std::vector<std::string> Lost(std::span<const std::string> paths) const;
    // The name of the copy at `path` (as an item holds it, or its local
    // name) as messages give it (EmbeddedFileName); empty when `path` is
    // none of the copies.
    std::string ShownName(const std::string& path) const;
    // The copy written out at `path`; null when `path` is none of them.
    const ExtractedCopy* CopyAt(const std::string& path) const;

private:
    const ExtractedCopy* Find(const ResourceKey& key) const;
    std::vector<ExtractedCopy> m_copies;  // the latest copy of a path wins
};

}  // namespace orvix
