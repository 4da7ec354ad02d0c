// What the board link uses of the board data compiler: the compile of the
// open scenario, its cutting into 32 KB chunks, and the members the compile
// leaves for the transfer dialogs. The main frame implements it; tests use
// the fake in testing/fake_compile_services.h.
#pragma once

#include "platform/content_digest.h"
#include "platform/record_fields.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvix {

class FolderUse;

// One 32 KB piece of a compiled container as the chunk transfer announces
// it ahead of the piece's packed data (16 bytes, little-endian).
struct ChunkRecord {
    uint32_t rawLength = 0;     // bytes before packing: 32768, the last one the rest
    uint32_t packedLength = 0;  // bytes of the packed file
    uint32_t blocks = 0;        // link blocks the packed file takes
    uint16_t reserved = 0;
    uint16_t checksum = 0;      // CRC-16/XMODEM of the raw bytes

    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) { io(v.rawLength, v.packedLength, v.blocks, v.reserved, v.checksum); }
    void Write(ByteWriter& w) const { WriteFields(w, *this); }
    bool operator==(const ChunkRecord&) const = default;
};
inline constexpr size_t kChunkRecordBytes = 16;
static_assert(FieldBytes<ChunkRecord>() == kChunkRecordBytes);
inline constexpr size_t kChunkBytes = 32768;

// One slot of a board's index of item files.
struct BoardFileEntry {
    int fileNumber = 0;
    int packedSize = 0;  // 0 or less: an empty slot
    int sourceKind = 0;  // ItemType of the source item
    int sourceTime = 0;  // packed time stamp of the source
    int part = 0;        // part of a multi-part item file, 0 for the first
    int rawSize = 0;     // not kept in the board's index file
    std::string sourceKey;
};

inline constexpr int kBoardFileSlots = 2048;
inline constexpr int kFirstItemFileNumber = 24;
using BoardFileIndex = std::array<BoardFileEntry, kBoardFileSlots>;

// The compile's members that the transfer reads afterwards.
struct CompileMembers {
    int m_bItemFileMode = 0;  // set by the transmit command from the board's capabilities
    int m_nStorageMode = 0;
    int m_nCapacityCode = 0;
    std::vector<std::string> m_transferFiles;  // emptied by the compile
    BoardFileIndex m_workBoardIndex{};
    int m_nHighestFileNumber = 0;
    std::vector<uint8_t> m_itemFileNumbers = std::vector<uint8_t>(kBoardFileSlots, 0);
    std::vector<int> m_sendList;
    // The item-file compile's hold on the board folder, kept for the
    // transfer that follows and let go when the command ends.
    std::shared_ptr<FolderUse> m_boardFolderUse;
    // The container as the compile wrote it (every compile sets it), and
    // whether the transmit packed it twice (the 0xDC family): what a send
    // proves its packed file unpacks to before a byte goes out.
    ContentDigest m_compiledContainer;
    bool m_bPackedTwice = false;
    // The item board files this compile made (or found holding exactly
    // what it would make), by number: what their packed files must unpack
    // to. A number without one (an item kept from an earlier compile) is
    // held to its ".knt" as it lies, whole by its header and checksum.
    std::map<int, ContentDigest> m_compiledItemFiles;
};

class ICompileServices {
public:
    virtual ~ICompileServices() = default;
    // Compiles the open scenario for a board of `imageFormat` into the
    // container at `path`, with its digest in CompileData()'s
    // m_compiledContainer; false on every failure and on cancel.
    virtual bool CompileScenario(std::string path, int imageFormat) = 0;
    // Cuts the container into packed 32 KB chunks; the sum of the records'
    // blocks, 0 on failure, cancel or an empty container. *totalSize gets
    // the container's size once it is open.
    virtual int SplitScenarioChunks(std::vector<ChunkRecord>& records, const std::string& path,
                                    int* totalSize) = 0;
    virtual CompileMembers& CompileData() = 0;
    // The image format the open scenario was made for; 0 when unknown. A
    // one-way link reads nothing from the board, so its compile takes this
    // format instead of the board's.
    virtual int ScenarioImageFormat() { return 0; }
};

} // namespace orvix
