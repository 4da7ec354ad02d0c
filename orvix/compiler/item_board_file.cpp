#include "orvix/compiler/item_board_file.h"

#include "orvix/compiler/board_data.h"
#include "orvix/compiler/frame_encoders.h"
#include "orvix/model/scenario_format.h"
#include "orvix/render/container.h"
#include "orvix/render/image_format.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace orvix {
namespace {

constexpr int kLastNumber = kBoardFileSlots - 1;

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PadTo16(std::vector<uint8_t>& b, size_t from) {
    while ((b.size() - from) % 16 != 0) b.push_back(0);
}

double BytesPerPixel(int format) {
    switch (format) {
    case 2: return 0.25;
    case 4: return 0.5;
    case 8: case 9: case 10: case 11: return 1;
    default: return 2;
    }
}

uint64_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
}

// The part's checksum covers its bytes from here to the end.
constexpr size_t kChecksummedFrom = 16;

// The file at `path` read back (no larger than `bytes`), checked with
// StoredPartMatches; `old` gets the file.
bool SamePartOnDisk(const std::string& path, const std::vector<uint8_t>& bytes, std::vector<uint8_t>& old) {
    return ReadWholeFile(path, old, bytes.size()) && StoredPartMatches(old, bytes);
}

// The packed file at `kzp` read back, checked with PackedFileHolds.
bool PackedFrom(const std::string& kzp, const std::vector<uint8_t>& knt) {
    std::vector<uint8_t> packed;
    // Deflate grows incompressible bytes by a few bytes per 16 KB block;
    // the head holds a short name.
    const uint64_t limit = uint64_t(knt.size()) + knt.size() / 64 + 4096;
    return ReadWholeFile(kzp, packed, limit) && PackedFileHolds(packed, knt);
}

// A frame's data as the encoding mode stores it, the reconstruction moved
// on to it; false when the mode cannot encode this frame.
bool EncodeFrame(uint8_t encoding, const BoardImageHeader& frameHead, const uint8_t* pixels, size_t frameBytes,
                 DpcmReconstruction& recon, LzwPacker& lzw, std::vector<uint8_t>& data) {
    const int w = frameHead.width, h = frameHead.height, format = frameHead.format;
    switch (encoding) {
    case kEncodingRaw: data.assign(pixels, pixels + frameBytes); return true;
    case kEncodingDpcmInPlace:
        data.assign(pixels, pixels + frameBytes);
        return EncodeDpcmInPlace(data.data(), data.size(), recon, w, h, format, frameHead.bytesPerRow);
    case kEncodingDpcmPacked:
        return EncodeDpcmPacked(pixels, frameBytes, data, recon, w, h, format, frameHead.bytesPerRow);
    case kEncodingDpcmLzw:
        return EncodeDpcmLzw(pixels, frameBytes, data, recon, w, h, format, lzw, frameHead.bytesPerRow) != 0;
    default: return false;
    }
}

// One part's bytes: header, table, continuation record, frames. Card
// files carry no checksum (bytes 12-15 stay zero).
std::vector<uint8_t> BuildPart(int number, int nextNumber, bool still, const BoardImageHeader& frameHead,
                               const uint8_t* pixels, size_t frameBytes, int frames, uint8_t encoding,
                               bool checksum = true) {
    const bool follows = nextNumber != 0;
    const size_t entries = size_t(frames) + (follows ? 2 : 1);
    BoardItemFileHeader head;
    head.fileTag = static_cast<uint16_t>(number + 1000);
    head.tableEnd = static_cast<uint32_t>(kItemFileHeaderBytes + 4 * entries);
    head.still = still ? 1 : 0;
    head.created = CBuildTools::PackTimeNow();
    head.lastPart = follows ? 0 : 1;
    head.frames = static_cast<uint16_t>(frames);
    head.encoding = encoding;
    std::vector<uint8_t> b;
    ByteWriter w(b);
    head.Write(w);
    b.resize(head.tableEnd, 0);
    size_t entry = 0;
    if (follows) {
        PutU32(b, kItemFileHeaderBytes + 4 * entry++, static_cast<uint32_t>(b.size()));
        w.u16(static_cast<uint16_t>(nextNumber));
        b.resize(b.size() + kItemFileContinuationBytes - 2, 0);
    }
    // Encoded frames are predicted from the frames before them in this
    // part only: a board can start decoding at any part.
    DpcmReconstruction recon = NewDpcmReconstruction(frameHead.width, frameHead.height);
    LzwPacker lzw;
    std::vector<uint8_t> data;
    for (int f = 0; f < frames; ++f) {
        PutU32(b, kItemFileHeaderBytes + 4 * entry++, static_cast<uint32_t>(b.size()));
        const size_t start = b.size();
        WriteBoardImageHeader(w, frameHead);
        if (!EncodeFrame(encoding, frameHead, pixels + frameBytes * size_t(f), frameBytes, recon, lzw, data))
            return {};
        b.insert(b.end(), data.begin(), data.end());
        PadTo16(b, start);
    }
    PutU32(b, kItemFileHeaderBytes + 4 * entry, static_cast<uint32_t>(b.size()));
    PutU32(b, 4, static_cast<uint32_t>(b.size()));
    if (checksum) PutU32(b, 12, Crc32(b.data() + kChecksummedFrom, b.size() - kChecksummedFrom));
    return b;
}

bool PackSdStill(const BoardResource& res, const PictureSources& sources, BoardImageHeader& head,
                 std::vector<uint8_t>& pixels, std::string& why) {
    Picture picture;
    if (!LoadStillPicture(res, sources, picture, why)) return false;
    const uint32_t w = picture.Width(), h = picture.Height();
    const size_t rowBytes = ImageFormatBytesPerRow(kSdStillFormat, w);
    if (w == 0 || h == 0 || rowBytes > 0xFFFF || h > 0xFFFF) {
        why = res.key + ": picture size " + std::to_string(w) + " x " + std::to_string(h) + " does not fit a card file";
        return false;
    }
    head = BoardImageHeader{};
    head.kind = RESOURCE_KIND_PICTURE;
    head.format = kSdStillFormat;
    head.width = static_cast<uint16_t>(w);
    head.height = static_cast<uint16_t>(h);
    head.bytesPerRow = static_cast<uint16_t>(rowBytes);
    head.dataSize = static_cast<uint32_t>(rowBytes * h);
    pixels.assign(head.dataSize, 0);
    for (uint32_t y = 0; y < h; ++y)
        if (!PackRowBgr(kSdStillFormat, picture.RowFromTop(y), w, pixels.data() + rowBytes * y)) {
            why = res.key + ": the picture cannot be packed";
            return false;
        }
    return true;
}

} // namespace

bool StoredPartMatches(std::span<const uint8_t> stored, std::span<const uint8_t> part) {
    if (stored.size() != part.size() || stored.size() < kItemFileHeaderBytes) return false;
    BoardItemFileHeader was, now;
    if (!DecodeExactFields(stored.first(kItemFileHeaderBytes), was) ||
        !DecodeExactFields(part.first(kItemFileHeaderBytes), now) ||
        !std::ranges::equal(stored.subspan(kItemFileHeaderBytes), part.subspan(kItemFileHeaderBytes)))
        return false;
    // Same stamp, same bytes: the checksums agree unless the file's is wrong.
    const bool checksumHolds = was.created == now.created
                                   ? was.checksum == now.checksum
                                   : was.checksum == Crc32(stored.data() + kChecksummedFrom,
                                                           stored.size() - kChecksummedFrom);
    was.created = now.created;
    was.checksum = now.checksum;
    return checksumHolds && std::ranges::equal(EncodeFields(was), part.first(kItemFileHeaderBytes));
}

bool PackedFileHolds(std::span<const uint8_t> packed, std::span<const uint8_t> knt) {
    std::vector<uint8_t> unpacked;
    return !packed.empty() && InflateContainer(packed, unpacked) == CONTAINER_OK &&
           std::ranges::equal(unpacked, knt);
}

PartSplit SplitFramesIntoParts(int frameCount, int width, int height, int imageFormat, int maxPartBytes) {
    if (frameCount <= 1) return {1, 1};
    const double estimate = double(width) * double(height) * BytesPerPixel(imageFormat);
    if (estimate < 1 || estimate > double(maxPartBytes)) return {frameCount, 1};
    const int perPart = std::min(static_cast<int>(maxPartBytes / static_cast<int64_t>(estimate)), frameCount);
    return {(frameCount + perPart - 1) / perPart, perPart};
}

std::string ItemSourceKey(const BoardResource& res) {
    if (res.kind != RES_BUILTIN) return res.key;
    return res.key + "?t=" + std::to_string(res.minWidth) + ",c=" + std::to_string(res.minHeight);
}

std::vector<int> PlanItemFileNumbers(const CBuildTools::UsedNumbers& used, int start, int parts) {
    std::vector<int> numbers;
    int next = start;
    for (int p = 0; p < parts; ++p) {
        const int n = CBuildTools::FindFreeFileNumber(used, next);
        if (n < 1 || n > kLastNumber) return {};
        numbers.push_back(n);
        next = n + 1;
    }
    return numbers;
}

namespace {
// A text kept at `number` is the file the board holds there: "index.dat"
// names a text of its kind and packed size at that number, and its ".knt"
// has not been written since "index.dat" was.
bool HeldUnchanged(const ItemFileJob& job, int kind, int number, const std::string& knt, uint64_t packedSize) {
    if (kind != RES_TEXT && kind != RES_RTF) return false;
    const size_t n = static_cast<size_t>(number);
    if (n >= job.heldTextKind.size() || n >= job.heldTextPacked.size() || job.heldTextKind[n] != kind) return false;
    if (job.heldTextPacked[n] <= 0 || static_cast<uint64_t>(job.heldTextPacked[n]) != packedSize) return false;
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(knt, ec);
    return !ec && job.indexWritten != std::filesystem::file_time_type{} && written <= job.indexWritten;
}
} // namespace

int WriteItemBoardFile(const BoardResource& res, BoardFileIndex& index, CBuildTools::UsedNumbers& used,
                       const ItemFileJob& job, std::string& why, bool* writeFailed) {
    why.clear();
    if (writeFailed) *writeFailed = false;
    // A file of the board folder that cannot be written or packed: the
    // disk's fault, not the item's.
    auto diskFault = [&](std::string reason) {
        why = std::move(reason);
        if (writeFailed) *writeFailed = true;
        return 0;
    };
    switch (res.kind) {
    case RES_PICTURE: case RES_BUILTIN: case RES_TEXT: case RES_RTF: case RES_ANIMATION: case RES_MOVIE: break;
    default: why = "item kind " + std::to_string(res.kind) + " has no item file"; return 0;
    }
    BoardImageHeader head;
    std::vector<uint8_t> pixels;
    RenderDetail detail;
    if (!RenderBoardResource(res, res.imageFormat, job.sources, head, pixels, job.afterFrame, why, &detail)) return 0;

    const int frames = static_cast<int>(detail.frames);
    const size_t frameBytes = size_t(head.bytesPerRow) * head.height;
    const bool still = res.kind != RES_ANIMATION && res.kind != RES_MOVIE;
    BoardImageHeader frameHead = head;
    frameHead.kind = static_cast<uint16_t>(res.kind == RES_MOVIE ? RES_MOVIE : frames > 1 ? RES_ANIMATION : res.kind);
    frameHead.timing = static_cast<uint16_t>(still ? 0 : std::min<uint32_t>(detail.delayHundredths, 0xFFFF));
    frameHead.dataSize = static_cast<uint32_t>(frameBytes);

    const PartSplit split = SplitFramesIntoParts(frames, head.width, head.height, head.format, job.maxPartBytes);
    const std::vector<int> numbers = PlanItemFileNumbers(used, res.fileNumber, split.parts);
    if (numbers.empty()) {
        why = "the board's file numbers are used up";
        return 0;
    }
    const std::string sourceFile = res.kind == RES_BUILTIN ? job.sources.imagePackageDir + res.key : res.key;
    const PackedTime sourceTime =
        (res.kind == RES_TEXT || res.kind == RES_RTF) ? 0 : CBuildTools::PackFileTime(sourceFile);

    for (int p = 0; p < split.parts; ++p) {
        const int number = numbers[size_t(p)];
        const int first = p * split.framesPerPart;
        const int count = std::min(split.framesPerPart, frames - first);
        const int next = p + 1 < split.parts ? numbers[size_t(p) + 1] : 0;
        std::vector<uint8_t> bytes =
            BuildPart(number, next, still, frameHead, pixels.data() + frameBytes * size_t(first), frameBytes, count,
                      job.encoding);
        if (bytes.empty()) {
            why = "the pictures cannot be stored in encoding " + std::to_string(job.encoding);
            return 0;
        }
        const std::string knt = job.boardFolder + "/" + std::to_string(number) + ".knt";
        const std::string stagedKnt = job.staged ? job.stagingFolder + "/" + std::to_string(number) + ".knt" : knt;
        std::string kzp;
        bool written = true, kept = false, packed = false;
        std::vector<uint8_t> old;
        std::string error;
        if (job.unflushed && SamePartOnDisk(knt, bytes, old)) {
            // The file at the number already holds this part (a text
            // compiled again): it stays as it is, and so does its packed
            // file when that was made from it.
            bytes = std::move(old);
            kept = true;
            kzp = CBuildTools::PackedFileName(knt);
            packed = PackedFrom(kzp, bytes);
        } else if (job.unflushed) {
            // From here the folder holds a file not yet flushed.
            std::error_code gone;
            if (!job.flushedMark.empty() && !std::filesystem::remove(job.flushedMark, gone) && gone)
                return diskFault(job.flushedMark + ": " + gone.message());
            // The number is free, so the old file at it is no longer wanted;
            // removing it first keeps the rename from replacing a file,
            // which makes the file system write the new one at once (the
            // very flush per file that the caller does in one pass).
            std::remove(knt.c_str());
            if (job.staged) {
                // Written and packed in the staging folder under the name
                // it will have (the packed file keeps its data file's
                // name), and renamed into place once flushed; the old
                // packed file at the number goes with the old file.
                std::remove(CBuildTools::PackedFileName(knt).c_str());
                written = WriteTemporaryFile(stagedKnt, bytes, &error);
            } else {
                written = WriteTemporaryFile(knt, bytes, &error);
            }
        } else {
            written = WriteFileAtomic(knt, bytes, &error);
        }
        const bool staging = job.staged && !kept;
        const std::string& made = staging ? stagedKnt : knt;
        if (!written) {
            // The packed file of an earlier file at the number goes too:
            // it must not pass for this part's.
            std::remove(made.c_str());
            std::remove(CBuildTools::PackedFileName(knt).c_str());
            return diskFault(knt + ": " + error);
        }
        // A part counts only when its packed file exists after a
        // successful run; otherwise neither file is left behind.
        if (!packed && (!job.pack || !job.pack(made, bytes, kzp) || FileSize(kzp) == 0)) {
            std::remove(made.c_str());
            if (!kzp.empty()) std::remove(kzp.c_str());
            return diskFault((kzp.empty() ? CBuildTools::PackedFileName(knt) : kzp) + ": the compressor failed");
        }
        if (staging) {
            job.staged->emplace_back(stagedKnt, knt);
            job.staged->emplace_back(kzp, CBuildTools::PackedFileName(knt));
        }
        // A kept file is flushed too unless the mark says it was: the run
        // that wrote it may have ended before its flush.
        if (job.unflushed && !staging && !(kept && job.marked)) job.unflushed->push_back(knt);
        if (kept && HeldUnchanged(job, res.kind, number, knt, FileSize(kzp))) used[size_t(number)] = 1;
        BoardFileEntry& e = index[size_t(number)];
        e.fileNumber = number;
        e.packedSize = static_cast<int>(FileSize(kzp));
        e.sourceKind = res.kind;
        e.sourceTime = static_cast<int>(sourceTime);
        e.part = p;
        e.rawSize = static_cast<int>(bytes.size());
        e.sourceKey = ItemSourceKey(res);
        if (p < job.markCount) used[size_t(number)] = 1;
    }
    return numbers.back();
}

bool WriteSdItemFile(const BoardResource& res, const std::string& kntPath, const PictureSources& sources,
                     const std::function<bool()>& afterFrame, std::string& why) {
    why.clear();
    switch (res.kind) {
    case RES_PICTURE: case RES_BUILTIN: case RES_TEXT: case RES_RTF: case RES_ANIMATION: case RES_MOVIE: break;
    default: why = "item kind " + std::to_string(res.kind) + " has no item file"; return false;
    }
    const bool still = res.kind != RES_ANIMATION && res.kind != RES_MOVIE;
    // Stills go onto the card in full colour; animations and movies in
    // 16-bit colour (movies keep their own 16-bit values).
    const uint16_t format = still ? kSdStillFormat : kSdMotionFormat;
    BoardImageHeader head;
    std::vector<uint8_t> pixels;
    RenderDetail detail;
    if (still) {
        // Board data turn full colour into 16 bits; the card keeps it.
        if (!PackSdStill(res, sources, head, pixels, why)) return false;
    } else if (!RenderBoardResource(res, format, sources, head, pixels, afterFrame, why, &detail)) {
        return false;
    }
    const int frames = static_cast<int>(detail.frames);
    const size_t frameBytes = size_t(head.bytesPerRow) * head.height;
    if (frames < 1 || frames > 0xFFFF || pixels.size() < frameBytes * size_t(frames)) {
        why = "the picture has no frames";
        return false;
    }
    BoardImageHeader frameHead = head;
    frameHead.kind = static_cast<uint16_t>(res.kind == RES_MOVIE ? RES_MOVIE : frames > 1 ? RES_ANIMATION : res.kind);
    frameHead.timing = static_cast<uint16_t>(
        still ? 1 : std::clamp<uint32_t>(detail.delayHundredths == 0 ? 2 : detail.delayHundredths, 1, 0xFFFF));
    frameHead.dataSize = static_cast<uint32_t>(frameBytes);
    const std::vector<uint8_t> bytes =
        BuildPart(res.fileNumber, 0, still, frameHead, pixels.data(), frameBytes, frames, kEncodingRaw, false);
    std::string error;
    if (!WriteFileAtomic(kntPath, bytes, &error)) {
        why = kntPath + ": " + error;
        return false;
    }
    return true;
}

} // namespace orvix
