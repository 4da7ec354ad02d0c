#include "orvix/compiler/item_board_file.h"

#include "orvix/compiler/board_data.h"
#include "orvix/compiler/frame_encoders.h"
#include "orvix/model/scenario_format.h"
#include "orvix/render/container.h"
#include "orvix/render/image_format.h"
#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/system_text.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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
        why = res.key + ": " + ReasonText(Reason::PictureNotForCard, {w, h});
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
            why = res.key + ": " + ReasonText(Reason::PictureCannotPack);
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

bool ItemFileWhole(std::span<const uint8_t> knt, int number) {
    BoardItemFileHeader head;
    return knt.size() >= kItemFileHeaderBytes && DecodeExactFields(knt.first(kItemFileHeaderBytes), head) &&
           head.magic == kItemFileMagic && head.fileTag == uint32_t(number) + 1000 && head.fileLength == knt.size() &&
           head.checksum == Crc32(knt.data() + kChecksummedFrom, knt.size() - kChecksummedFrom);
}

bool ItemFilesWhole(const std::string& knt, int number, int64_t packedSize, ContentDigest* digest) {
    std::vector<uint8_t> bytes;
    // A part is far below this; a file above it is no part of ours.
    constexpr uint64_t kLargestPart = 256u << 20;
    if (!ReadWholeFile(knt, bytes, kLargestPart) || !ItemFileWhole(bytes, number)) return false;
    const std::string kzp = CBuildTools::PackedFileName(knt);
    if (!(packedSize < 0 || FileSize(kzp) == uint64_t(packedSize)) || !PackedFrom(kzp, bytes)) return false;
    if (digest) *digest = DigestOf(bytes);
    return true;
}

std::string ItemFileOfPacked(const std::string& kzp) {
    return kzp.size() >= 3 ? kzp.substr(0, kzp.size() - 3) + "knt" : kzp;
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
    switch (res.kind) {
    case RES_PICTURE: case RES_BUILTIN: case RES_TEXT: case RES_RTF: case RES_ANIMATION: case RES_MOVIE: break;
    default: why = ReasonText(Reason::NoItemFileForKind, {res.kind}); return 0;
    }
    // The frames come from the render a piece at a time and each part is
    // written as soon as its frames are in, so that only one part's pixels
    // are ever held: a movie's length does not decide the memory it takes.
    RenderDetail detail;
    int frames = 0;
    size_t frameBytes = 0;
    bool still = true;
    BoardImageHeader frameHead;
    PartSplit split;
    std::vector<int> numbers;
    PackedTime sourceTime = 0;
    std::vector<uint8_t> partPixels;
    int nextPart = 0;
    std::string sinkWhy;
    bool sinkDiskFault = false;
    // What a failure takes back: the files this call made and the index
    // slots and marks it changed, so that an item that fails part-way
    // leaves nothing behind.
    std::vector<std::pair<int, BoardFileEntry>> entriesBefore;
    std::vector<std::pair<int, uint8_t>> marksBefore;
    std::vector<int> digested;
    const size_t stagedBefore = job.staged ? job.staged->size() : 0;
    const size_t unflushedBefore = job.unflushed ? job.unflushed->size() : 0;
    std::vector<std::string> madeFiles;
    auto refuse = [&](std::string reason, bool disk) {
        sinkWhy = std::move(reason);
        sinkDiskFault = disk;
        return false;
    };

    auto writePart = [&](int p, const uint8_t* pixels, int count) -> bool {
        const int number = numbers[size_t(p)];
        const int next = p + 1 < split.parts ? numbers[size_t(p) + 1] : 0;
        std::vector<uint8_t> bytes = BuildPart(number, next, still, frameHead, pixels, frameBytes, count, job.encoding);
        if (bytes.empty()) return refuse(ReasonText(Reason::EncodingRefused, {job.encoding}), false);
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
            // With a staging folder: written and packed there under the
            // name it will have (the packed file keeps its data file's
            // name), and renamed over the old files at the number once
            // flushed, which stay whole and in place until then.
            written = WriteTemporaryFile(job.staged ? stagedKnt : knt, bytes, &error);
        } else {
            written = WriteFileAtomic(knt, bytes, &error);
        }
        // A kept part whose packed file is missing or damaged is packed
        // again; with a staging folder from a copy there, so that the new
        // packed file too takes its name only once it is flushed, and the
        // old one stays until then.
        const bool repack = kept && !packed;
        const bool staging = job.staged && (!kept || repack);
        const std::string& made = staging ? stagedKnt : knt;
        if (repack && staging) written = WriteTemporaryFile(stagedKnt, bytes, &error);
        if (!written) {
            // Staged, the files at the number are left as they were;
            // written in place, the packed file of an earlier file at the
            // number goes: it must not pass for this part's.
            std::remove(made.c_str());
            if (!staging) std::remove(CBuildTools::PackedFileName(knt).c_str());
            return refuse(knt + ": " + error, true);
        }
        // A part counts only when its packed file exists after a
        // successful run; otherwise neither file is left behind.
        if (!packed && (!job.pack || !job.pack(made, bytes, kzp) || FileSize(kzp) == 0)) {
            std::remove(made.c_str());
            if (!kzp.empty()) std::remove(kzp.c_str());
            return refuse((kzp.empty() ? CBuildTools::PackedFileName(knt) : kzp) + ": " +
                              ReasonText(Reason::CompressorFailed),
                          true);
        }
        if (!kept || staging) {
            madeFiles.push_back(made);
            madeFiles.push_back(kzp);
        }
        if (staging) {
            if (!kept) job.staged->emplace_back(stagedKnt, knt);
            job.staged->emplace_back(kzp, CBuildTools::PackedFileName(knt));
        }
        // A kept file is flushed too: the run that wrote it may have ended
        // before its flush. Every other file not staged is new here.
        if (job.unflushed) {
            if (!(staging && !kept)) job.unflushed->push_back(knt);
            if (!staging) job.unflushed->push_back(kzp);
        }
        entriesBefore.emplace_back(number, index[size_t(number)]);
        marksBefore.emplace_back(number, used[size_t(number)]);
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
        if (job.digests) {
            (*job.digests)[number] = DigestOf(bytes);
            digested.push_back(number);
        }
        return true;
    };

    PixelSink sink;
    sink.header = [&](const BoardImageHeader& head) {
        frames = static_cast<int>(detail.frames);
        frameBytes = size_t(head.bytesPerRow) * head.height;
        if (frames < 1 || uint64_t(frameBytes) * uint64_t(frames) != head.dataSize)
            return refuse(ReasonText(Reason::PixelsDontMatch), false);
        still = res.kind != RES_ANIMATION && res.kind != RES_MOVIE;
        frameHead = head;
        frameHead.kind =
            static_cast<uint16_t>(res.kind == RES_MOVIE ? RES_MOVIE : frames > 1 ? RES_ANIMATION : res.kind);
        frameHead.timing = static_cast<uint16_t>(still ? 0 : std::min<uint32_t>(detail.delayHundredths, 0xFFFF));
        frameHead.dataSize = static_cast<uint32_t>(frameBytes);
        split = SplitFramesIntoParts(frames, head.width, head.height, head.format, job.maxPartBytes);
        numbers = PlanItemFileNumbers(used, res.fileNumber, split.parts);
        if (numbers.empty()) return refuse(ReasonText(Reason::FileNumbersUsedUp), false);
        const std::string sourceFile = res.kind == RES_BUILTIN ? job.sources.imagePackageDir + res.key : res.key;
        sourceTime = (res.kind == RES_TEXT || res.kind == RES_RTF) ? 0 : CBuildTools::PackFileTime(sourceFile);
        partPixels.reserve(frameBytes * size_t(std::min(split.framesPerPart, frames)));
        return true;
    };
    sink.pixels = [&](std::span<const uint8_t> piece) {
        // Pieces hold whole frames; a part is written once its last frame
        // is in.
        while (!piece.empty()) {
            if (nextPart >= split.parts) return refuse(ReasonText(Reason::PixelsDontMatch), false);
            const int count = std::min(split.framesPerPart, frames - nextPart * split.framesPerPart);
            const size_t want = frameBytes * size_t(count) - partPixels.size();
            const size_t take = std::min(want, piece.size());
            partPixels.insert(partPixels.end(), piece.begin(), piece.begin() + ptrdiff_t(take));
            piece = piece.subspan(take);
            if (take < want) break;
            if (!writePart(nextPart, partPixels.data(), count)) return false;
            partPixels.clear();
            ++nextPart;
        }
        return true;
    };
    auto failed = [&]() {
        // Everything this call wrote goes; the slots and marks it set are
        // as they were.
        for (const std::string& f : madeFiles) std::remove(f.c_str());
        for (auto& [number, entry] : entriesBefore) index[size_t(number)] = std::move(entry);
        for (const auto& [number, mark] : marksBefore) used[size_t(number)] = mark;
        for (int number : digested) job.digests->erase(number);
        if (job.staged) job.staged->resize(stagedBefore);
        if (job.unflushed) job.unflushed->resize(unflushedBefore);
        return 0;
    };
    const bool rendered = RenderBoardResourceTo(res, res.imageFormat, job.sources, sink, job.afterFrame, why, &detail);
    if (!sinkWhy.empty()) {
        why = std::move(sinkWhy);
        if (sinkDiskFault && writeFailed) *writeFailed = true;
        return failed();
    }
    if (!rendered) return failed();
    // Pictures without pixels (none to hand on) still have their parts.
    while (nextPart < split.parts && frameBytes == 0) {
        const int count = std::min(split.framesPerPart, frames - nextPart * split.framesPerPart);
        if (!writePart(nextPart, partPixels.data(), count)) {
            why = std::move(sinkWhy);
            if (sinkDiskFault && writeFailed) *writeFailed = true;
            return failed();
        }
        ++nextPart;
    }
    if (nextPart != split.parts || !partPixels.empty()) {
        why = ReasonText(Reason::PixelsDontMatch);
        return failed();
    }
    return numbers.back();
}

namespace {

// A card file written as its frames come: the head and the whole table
// first (raw frames have a known size), then each frame, into a file
// beside the target that takes its name, flushed, only when complete.
class SdFileWriter {
public:
    ~SdFileWriter() { Abandon(); }

    bool Begin(const std::string& target, int number, bool still, const BoardImageHeader& frameHead, int frames,
               std::string& why) {
        m_target = target;
        m_frameHead = frameHead;
        m_frameBytes = frameHead.dataSize;
        m_block = kBoardImageHeaderSize + m_frameBytes;
        m_block += PadCount(m_block % 16, 16);
        m_framesLeft = frames;
        BoardItemFileHeader head;
        head.fileTag = static_cast<uint16_t>(number + 1000);
        head.tableEnd = static_cast<uint32_t>(kItemFileHeaderBytes + 4 * (size_t(frames) + 1));
        head.still = still ? 1 : 0;
        head.created = CBuildTools::PackTimeNow();
        head.lastPart = 1;
        head.frames = static_cast<uint16_t>(frames);
        head.encoding = kEncodingRaw;
        const uint64_t length = head.tableEnd + m_block * uint64_t(frames);
        if (length > 0xFFFFFFFFull) {
            why = target + ": " + ReasonText(Reason::PicturesNotForCard);
            return false;
        }
        head.fileLength = static_cast<uint32_t>(length);
        ByteWriter w(m_buffer);
        head.Write(w);
        for (int f = 0; f <= frames; ++f) w.u32(static_cast<uint32_t>(head.tableEnd + m_block * uint64_t(f)));
        // A file replaced keeps its permissions; a new one follows the umask.
        struct stat old {};
        const bool replaces = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        m_written = target + ".part";
        m_fd = ::open(m_written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0 || (replaces && ::fchmod(m_fd, old.st_mode & 07777) != 0)) return Failed(why);
        return true;
    }
    // Whole frames, in order.
    bool Frames(std::span<const uint8_t> piece, std::string& why) {
        static const uint8_t zeros[16] = {};
        while (!piece.empty()) {
            if (m_framesLeft == 0 || piece.size() < m_frameBytes) {
                why = m_target + ": " + ReasonText(Reason::PixelsDontMatch);
                return false;
            }
            ByteWriter w(m_buffer);
            WriteBoardImageHeader(w, m_frameHead);
            m_buffer.insert(m_buffer.end(), piece.begin(), piece.begin() + ptrdiff_t(m_frameBytes));
            m_buffer.insert(m_buffer.end(), zeros, zeros + (m_block - kBoardImageHeaderSize - m_frameBytes));
            piece = piece.subspan(m_frameBytes);
            --m_framesLeft;
            if (m_buffer.size() >= kMoviePieceBytes && !Drain(why)) return false;
        }
        return true;
    }
    bool Finish(std::string& why) {
        if (m_framesLeft != 0) {
            why = m_target + ": " + ReasonText(Reason::PixelsDontMatch);
            return false;
        }
        if (!Drain(why)) return false;
        std::string error;
        const int fd = std::exchange(m_fd, -1);
        if (!PutWrittenFileInPlace(fd, m_written, m_target, &error)) {
            why = m_target + ": " + error;
            return false;
        }
        m_written.clear();
        return true;
    }

private:
    bool Drain(std::string& why) {
        size_t done = 0;
        while (done < m_buffer.size()) {
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = EIO;
                return Failed(why);
            }
            done += size_t(n);
        }
        m_buffer.clear();
        return true;
    }
    bool Failed(std::string& why) {
        why = m_target + ": " + ReasonWithSystem(Reason::FileCannotWrite, errno);
        return false;
    }
    void Abandon() {
        if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
        if (!m_written.empty()) std::remove(m_written.c_str());
        m_written.clear();
    }

    std::string m_target, m_written;
    BoardImageHeader m_frameHead;
    size_t m_frameBytes = 0;
    uint64_t m_block = 0;
    int m_framesLeft = 0;
    int m_fd = -1;
    std::vector<uint8_t> m_buffer;
};

} // namespace

bool WriteSdItemFile(const BoardResource& res, const std::string& kntPath, const PictureSources& sources,
                     const std::function<bool()>& afterFrame, std::string& why) {
    why.clear();
    switch (res.kind) {
    case RES_PICTURE: case RES_BUILTIN: case RES_TEXT: case RES_RTF: case RES_ANIMATION: case RES_MOVIE: break;
    default: why = ReasonText(Reason::NoItemFileForKind, {res.kind}); return false;
    }
    const bool still = res.kind != RES_ANIMATION && res.kind != RES_MOVIE;
    // Stills go onto the card in full colour; animations and movies in
    // 16-bit colour (movies keep their own 16-bit values).
    const uint16_t format = still ? kSdStillFormat : kSdMotionFormat;
    RenderDetail detail;
    SdFileWriter file;
    std::string sinkWhy;
    // The frames go to the card file as they are made, a movie a piece at
    // a time, so that no card file is ever held whole.
    PixelSink sink;
    sink.header = [&](const BoardImageHeader& head) {
        const int frames = static_cast<int>(detail.frames);
        const size_t frameBytes = size_t(head.bytesPerRow) * head.height;
        if (frames < 1 || frames > 0xFFFF || uint64_t(head.dataSize) < uint64_t(frameBytes) * uint64_t(frames)) {
            sinkWhy = ReasonText(Reason::PictureNoFrames);
            return false;
        }
        BoardImageHeader frameHead = head;
        frameHead.kind =
            static_cast<uint16_t>(res.kind == RES_MOVIE ? RES_MOVIE : frames > 1 ? RES_ANIMATION : res.kind);
        frameHead.timing = static_cast<uint16_t>(
            still ? 1 : std::clamp<uint32_t>(detail.delayHundredths == 0 ? 2 : detail.delayHundredths, 1, 0xFFFF));
        frameHead.dataSize = static_cast<uint32_t>(frameBytes);
        return file.Begin(kntPath, res.fileNumber, still, frameHead, frames, sinkWhy);
    };
    sink.pixels = [&](std::span<const uint8_t> piece) { return file.Frames(piece, sinkWhy); };
    bool made;
    if (still) {
        // Board data turn full colour into 16 bits; the card keeps it.
        BoardImageHeader head;
        std::vector<uint8_t> pixels;
        made = PackSdStill(res, sources, head, pixels, why) && sink.header(head) && sink.pixels(pixels);
    } else {
        made = RenderBoardResourceTo(res, format, sources, sink, afterFrame, why, &detail);
    }
    if (!sinkWhy.empty()) {
        why = std::move(sinkWhy);
        return false;
    }
    if (!made) return false;
    return file.Finish(why);
}

} // namespace orvix
