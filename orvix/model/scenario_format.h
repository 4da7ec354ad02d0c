// The ".orx" scenario file: its fixed headers. The board data container reuses the file header, the item
// headers, the resource table header and the picture header, so these
// codecs are shared by every writer and reader of either.
//
// Layout of a scenario file (all integers little-endian, offsets from the
// start of the file):
//   ScenarioFileHeader (16) | ScenarioInfoBlock (8) | items (header + payload
//   each) | zero padding to 16 | ResourceTableHeader "RESH" (16) | u32 offset
//   per resource | zero padding to 16 | per resource: BoardImageHeader (16),
//   data, zero padding to 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/record_fields.h"

namespace orvix {

inline constexpr uint16_t SCENARIO_MAGIC = 0x4D4B;    // "KM"
inline constexpr uint16_t SCENARIO_VERSION = 140;
inline constexpr uint16_t SCENARIO_INFO_CONSTANT = 100;
// Versions that changed the layout.
inline constexpr uint16_t SCENARIO_VERSION_MODULE_SIZES = 130;  // size words carry module sizes
inline constexpr uint16_t SCENARIO_VERSION_TEXT_LAYOUT = 110;   // eight middle text values
inline constexpr uint16_t SCENARIO_VERSION_TEXT_TRAILER = 140;  // four bytes and two values

inline constexpr uint32_t RESOURCE_TAG_RESH = 0x48534552;  // "RESH"
inline constexpr uint32_t RESOURCE_TAG_RESN = 0x4E534552;  // "RESN"
inline constexpr uint32_t RESOURCE_TAG_RESM = 0x4D534552;  // "RESM"

inline constexpr uint16_t RESOURCE_KIND_PICTURE = 1;
inline constexpr uint16_t RESOURCE_KIND_RAW = 256;
inline constexpr uint16_t RESOURCE_KIND_MOVIE = 0x4400;

inline constexpr size_t kScenarioFileHeaderSize = 16;
inline constexpr size_t kScenarioInfoBlockSize = 8;
inline constexpr size_t kScenarioItemHeaderSize = 4;
inline constexpr size_t kResourceTableHeaderSize = 16;
// Each of the two names of an image record holds at most this many bytes
// before its terminating zero.
inline constexpr size_t kRecordStringMax = 127;
inline constexpr size_t kMaxScenarioItems = 65535;

// A scenario file as the readers take it: the bytes held in memory (a
// file held whole, or nothing of a long file) and, for a long file, the
// open file that the rest is read from, piece by piece, only where a
// reader asks. Whatever the file's length words claim, nothing of it is
// read before a reader has checked that those bytes are there.
// Copies share the open file.
class ScenarioBytes {
public:
    ScenarioBytes() = default;
    // A file held whole in memory; the bytes are not copied and must
    // outlive this object.
    ScenarioBytes(std::span<const uint8_t> whole) : m_view(whole), m_size(whole.size()) {}
    ScenarioBytes(const std::vector<uint8_t>& whole) : ScenarioBytes(std::span<const uint8_t>(whole)) {}
    ScenarioBytes(const ScenarioBytes& other) = default;
    ScenarioBytes& operator=(const ScenarioBytes& other) = default;
    ScenarioBytes(ScenarioBytes&& other) noexcept { *this = std::move(other); }
    ScenarioBytes& operator=(ScenarioBytes&& other) noexcept;

    // Opens the regular file at `path`: a short file is read whole, a longer
    // one is kept open and read later where asked. False, with the reason,
    // when it cannot be opened or read or is no regular file (a pipe or a
    // device is refused at once: "not a readable file").
    // Files up to `holdWhole` bytes are read whole when opened.
    static constexpr uint64_t kHeldWhole = 1 << 20;
    static bool Open(const std::string& path, ScenarioBytes& out, std::string* error = nullptr,
                     uint64_t holdWhole = kHeldWhole);

    uint64_t size() const { return m_size; }
    // The bytes held: the whole file, or nothing of a file kept open.
    std::span<const uint8_t> held() const { return m_owned ? std::span<const uint8_t>(m_own) : m_view; }
    // Fills `dst` with the bytes at `offset`. False when they lie past the
    // end or cannot be read; `error` then says why.
    bool Read(uint64_t offset, std::span<uint8_t> dst, std::string* error = nullptr) const;
    // Where the next bytes the file system holds begin, at `offset` or
    // after it: what lies between is a hole and reads as zeros. `offset`
    // itself where that is not known; the size past the last data.
    uint64_t NextData(uint64_t offset) const;

private:
    struct OpenFile;
    std::vector<uint8_t> m_own;
    bool m_owned = false;
    std::span<const uint8_t> m_view;
    uint64_t m_size = 0;
    std::shared_ptr<const OpenFile> m_file;
};

struct ScenarioFileHeader {
    uint16_t magic = SCENARIO_MAGIC;
    uint16_t version = SCENARIO_VERSION;
    uint32_t totalLength = 0;
    uint32_t widthWord = 0;   // PANELX | MODULEX << 16 (below 130: PANELX only)
    uint32_t heightWord = 0;  // PANELY | MODULEY << 16 (below 130: PANELY only)

    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.magic, v.version, v.totalLength, v.widthWord, v.heightWord); }
    void Write(ByteWriter& w) const { WriteFields(w, *this); }
    static ScenarioFileHeader Read(ByteReader& r) { return ReadFields<ScenarioFileHeader>(r); }
};
static_assert(FieldBytes<ScenarioFileHeader>() == kScenarioFileHeaderSize);

struct ScenarioInfoBlock {
    uint16_t constant = SCENARIO_INFO_CONSTANT;
    uint16_t itemCount = 0;
    uint32_t imageFormat = 0;

    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.constant, v.itemCount, v.imageFormat); }
    void Write(ByteWriter& w) const { WriteFields(w, *this); }
    static ScenarioInfoBlock Read(ByteReader& r) { return ReadFields<ScenarioInfoBlock>(r); }
};
static_assert(FieldBytes<ScenarioInfoBlock>() == kScenarioInfoBlockSize);

struct ScenarioItemHeader {
    uint16_t type = 0;
    uint16_t subCount = 0;

    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.type, v.subCount); }
    void Write(ByteWriter& w) const { WriteFields(w, *this); }
    static ScenarioItemHeader Read(ByteReader& r) { return ReadFields<ScenarioItemHeader>(r); }
};
static_assert(FieldBytes<ScenarioItemHeader>() == kScenarioItemHeaderSize);

struct ResourceTableHeader {
    uint32_t tag = RESOURCE_TAG_RESH;
    uint32_t offset = 0;  // file offset of this header
    uint32_t count = 0;
    uint32_t reserved = 0;

    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.tag, v.offset, v.count, v.reserved); }
    void Write(ByteWriter& w) const { WriteFields(w, *this); }
    static ResourceTableHeader Read(ByteReader& r) { return ReadFields<ResourceTableHeader>(r); }
};
static_assert(FieldBytes<ResourceTableHeader>() == kResourceTableHeaderSize);

// The 6-bit colour form of a character line: the top two bits of each
// COLORREF channel (bits 5-4 blue, 3-2 green, 1-0 red).
uint8_t PackColour6(uint32_t colorref);
uint32_t UnpackColour6(uint8_t packed);

// Bytes needed to move `length` up to the next multiple of `multiple` (a
// power of two); 0 when already aligned.
inline size_t PadCount(size_t length, size_t multiple) {
    size_t r = length & (multiple - 1);
    return r ? multiple - r : 0;
}
inline size_t PadTo(size_t length, size_t multiple) { return length + PadCount(length, multiple); }

// Aligns a block being written: `length` bytes of it are written so far;
// writes `fill` up to the next multiple of `multiple` (a power of two) and
// returns that multiple; writes nothing when `length` is 0 or aligned.
size_t PadFile(ByteWriter& w, size_t length, size_t multiple, uint8_t fill = 0);

// The text after the last backslash (or slash) of `path`; empty when there
// is none or when it is the path's first character.
std::string GetFileNameFromPath(const std::string& path);

}  // namespace orvix
