// Item board files: one item's pictures as a numbered file "N.knt" in a
// board's folder, split into parts when too large, checksummed, packed into
// "N.kzp" and recorded in the board file index. Layout (little-endian):
//   header (36): magic 475, tag N+1000, length, table end, CRC-32 of bytes
//     16.., encoding mode, still flag, 32, created stamp, 26, 0, 0, last
//     part, frames
//   offset table: [continuation record when a part follows,] each frame,
//     the file length
//   continuation record (16): u16 number of the next part, 14 zero bytes
//   frames: BoardImageHeader, one frame's pixels, zeros to 16
#pragma once

#include "orvix/compiler/board_resource.h"
#include "orvix/compiler/build_tools.h"
#include "orvix/compiler/chunks.h"
#include "orvix/model/compile_services.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvix {

inline constexpr uint16_t kItemFileMagic = 475;
inline constexpr size_t kItemFileHeaderBytes = 36;
inline constexpr size_t kItemFileContinuationBytes = 16;
inline constexpr uint8_t kEncodingRaw = 40;
inline constexpr int kDefaultMaxPartBytes = 500000;

struct BoardItemFileHeader {
    uint16_t magic = kItemFileMagic;
    uint16_t fileTag = 0;  // file number + 1000
    uint32_t fileLength = 0;
    uint32_t tableEnd = 0;  // 36 + 4 x table entries
    uint32_t checksum = 0;  // CRC-32 of bytes 16 to the end
    uint8_t encoding = kEncodingRaw;
    uint8_t still = 1;
    uint16_t word18 = 32;
    uint32_t created = 0;
    uint16_t word24 = 26;
    uint16_t word26 = 0;
    uint32_t dword28 = 0;
    uint16_t lastPart = 1;
    uint16_t frames = 0;

    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.magic, v.fileTag, v.fileLength, v.tableEnd, v.checksum, v.encoding, v.still, v.word18, v.created,
           v.word24, v.word26, v.dword28, v.lastPart, v.frames);
    }
    void Write(ByteWriter& w) const { WriteFields(w, *this); }
};
static_assert(FieldBytes<BoardItemFileHeader>() == kItemFileHeaderBytes);

struct PartSplit {
    int parts = 1;
    int framesPerPart = 1;
};
// How many parts a frame sequence takes so that a part stays within
// maxPartBytes (estimated from the format's bytes per pixel).
PartSplit SplitFramesIntoParts(int frameCount, int width, int height, int imageFormat, int maxPartBytes);

// The source key by which the index knows a resource's source.
std::string ItemSourceKey(const BoardResource& res);

struct ItemFileJob {
    std::string boardFolder;     // without a trailing separator
    ChunkPacker pack;            // the compressor program, or Zalp in process
    int maxPartBytes = kDefaultMaxPartBytes;
    PictureSources sources;
    std::function<bool()> afterFrame;  // false: cancelled
    int markCount = 0;                 // parts whose numbers are marked taken
    // How the frames are stored. Boards are always sent raw frames (40);
    // the encodings 41-43 are written only to check their readers.
    uint8_t encoding = kEncodingRaw;
    // When set, each part's ".knt" and ".kzp" are written without a flush
    // of their own and their paths added here: the caller flushes them all
    // in one pass (FlushFiles) before any index names them. When not set,
    // each file is flushed as it is written. A part whose file at its
    // number already holds it (a text compiled again) is kept as it is,
    // with its packed file when that was made from it (else that is packed
    // again), and listed too: the run that wrote it may have ended before
    // its flush.
    std::vector<std::string>* unflushed = nullptr;
    // With `unflushed`, when set: a part written anew and its packed file,
    // and the packed file made again for a kept part, are made in
    // `stagingFolder` under their own names instead of at their number, and
    // added here as (made file, its name in the board folder), not to
    // `unflushed`. The caller flushes every such file in one pass and only
    // then renames it over the file at its number: the old files at the
    // number stay whole and in place until then, so an index that still
    // names them finds a whole file at every moment.
    std::string stagingFolder;
    std::vector<std::pair<std::string, std::string>>* staged = nullptr;
    // Texts the board holds, as "index.dat" says: the kind (64 or 128) and
    // the packed size by file number (empty: none), and when "index.dat"
    // was last written. A text kept at such a number (the same bytes as the
    // file there) whose ".knt" has not been written since "index.dat" is
    // the file the board holds: its number is marked taken, so the transfer
    // does not send it again.
    std::vector<int> heldTextKind;
    std::vector<int64_t> heldTextPacked;
    std::filesystem::file_time_type indexWritten{};
    // When set: each part's ".knt" bytes as made here (or found at its
    // number holding exactly them), by number; an item that fails takes
    // its numbers back out.
    std::map<int, ContentDigest>* digests = nullptr;
};

// Reading back what an earlier compile left in the board folder. A part
// file (".knt") holds `part` when it is the same part written at another
// time: the same bytes apart from the creation stamp and so the checksum,
// which must then match the file's own bytes. A packed file (".kzp") holds
// a part when it unpacks to exactly its bytes.
bool StoredPartMatches(std::span<const uint8_t> stored, std::span<const uint8_t> part);
bool PackedFileHolds(std::span<const uint8_t> packed, std::span<const uint8_t> knt);

// Whether the item board file at `knt` (number `number`) is whole (its
// header, length and checksum hold) and its packed file beside it is a
// whole container of exactly its bytes, `packedSize` bytes long (the size
// the index recorded; below 0: any). What the index names, and what a
// transfer sends, must pass this. When it does, `digest` (if given) is that
// of the item board file as read.
bool ItemFilesWhole(const std::string& knt, int number, int64_t packedSize = -1, ContentDigest* digest = nullptr);
// The first half of that on bytes read already: an item board file of
// number `number`, whole by its header, length and checksum.
bool ItemFileWhole(std::span<const uint8_t> knt, int number);
// The item board file a packed file was made from ("24.kzp" -> "24.knt").
std::string ItemFileOfPacked(const std::string& kzp);

// Writes every part of one item starting at the first free number from
// res.fileNumber, packs each and records it in `index`. The number of the
// last part, or 0 with `why` (empty on cancel). A failed part's ".knt" and
// ".kzp" are removed; a number beyond 2047 is never used. `writeFailed`
// tells a file that could not be written or packed (a full disk, a size
// limit: `why` names the file and the reason) from an item that cannot be
// made (a picture that does not load).
int WriteItemBoardFile(const BoardResource& res, BoardFileIndex& index, CBuildTools::UsedNumbers& used,
                       const ItemFileJob& job, std::string& why, bool* writeFailed = nullptr);

// The file numbers WriteItemBoardFile would give an item's parts, first to
// last; used by callers that must know them beforehand.
std::vector<int> PlanItemFileNumbers(const CBuildTools::UsedNumbers& used, int start, int parts);

// The card form of an item file: one part with every frame, no checksum,
// not packed, no index entry. Stills (timing 1) in kSdStillFormat,
// animations and movies in kSdMotionFormat with their delay. The number in
// the header is res.fileNumber; the file is written whole at kntPath
// (through a file beside it) or not at all. False with `why` (empty on
// cancel).
inline constexpr uint16_t kSdStillFormat = 32;
inline constexpr uint16_t kSdMotionFormat = 16;
bool WriteSdItemFile(const BoardResource& res, const std::string& kntPath, const PictureSources& sources,
                     const std::function<bool()>& afterFrame, std::string& why);

} // namespace orvix
