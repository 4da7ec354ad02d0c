/*
 * Cuts a container file into fixed-size pieces, writes each to a numbered file, has it packed into
 * a second file beside it, and records its lengths, block count and checksum. The packing is a
 * callable taken from the ChunkEnvironment: of the two built here, one deflates the bytes in
 * memory, the other starts the compressor program on the piece's file. Both name their output by
 * CBuildTools::PackedFileName, which the splitting loop relies on when it deletes the last run's
 * output before packing.
 */
#include "orvix/compiler/chunks.h"

#include "orvix/compiler/build_tools.h"
#include "orvix/compiler/compile_strings.h"
#include "orvix/link/board_protocol.h"
#include "platform/file_io.h"
#include "platform/resources.h"
#include "platform/ui_services.h"
#include "zalp/compressor.h"
#include "zalp/zalp_container.h"
#include "zalp/zalp_crc32.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void ShowChunkFailure(const std::string& what) {
    Ui().ShowMessage(LoadResString(IDS_CHUNKS_FAILED) + "\n" + what, kAppCaption, MsgIcon::Error);
}

} // namespace

// Number 7 with "ksd" gives "ksd0007.ksd"; numbers above 9999 simply get longer, so names then no
// longer sort in chunk order.
std::string ChunkFileName(int n, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "ksd%04d.%s", n, extension);
    return name;
}

// Packs a file already on disk, reading it through a descriptor that is opened and closed here.
// packedPath is set even when the pack fails, so only the result tells whether there is a new
// file.
bool PackInProcess(const std::string& dataPath, std::string& packedPath) {
    packedPath = CBuildTools::PackedFileName(dataPath);
    uint64_t size = 0;
    const int fd = OpenRegularFile(dataPath, size);
    if (fd < 0) return false;
    // The writer replaces an old packed file only with a whole, flushed new
    // one: a failed pack leaves it as it was.
    const bool ok = zalp::PackOpenSource(fd, size, dataPath, packedPath,
                                         zalp::ZalpTimeOf(std::time(nullptr)), stderr) == zalp::kZalpExitOk;
    ::close(fd);
    return ok;
}

namespace {

// One deflate engine for a whole chunking run: deflateReset keeps its
// buffers, so no chunk allocates (allocating and freeing the engine per
// 32 KB chunk costs more than the packing).
class MemoryPacker {
public:
    // Window bits of -15 select raw deflate without zlib's own header and trailer, because Pack
    // writes the container's header and CRC itself.
    explicit MemoryPacker(bool flushed) : m_flushed(flushed) { m_ok = deflateInit2(&m_z, zalp::kZalpLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~MemoryPacker() {
        if (m_ok) deflateEnd(&m_z);
    }
    // zlib's internal state points back to its z_stream, so a copied packer would not work and
    // would free the same buffers twice.
    MemoryPacker(const MemoryPacker&) = delete;
    MemoryPacker& operator=(const MemoryPacker&) = delete;

    bool Pack(const std::string& dataPath, std::span<const uint8_t> bytes, std::string& packedPath) {
        packedPath = CBuildTools::PackedFileName(dataPath);
        // The header holds the source length in 32 bits, so longer input is refused rather than
        // cut.
        if (!m_ok || bytes.size() > 0xFFFFFFFFu || deflateReset(&m_z) != Z_OK) return false;
        const std::string name = zalp::ZalpBaseName(dataPath);
        // Room for the header, the name with its ending zero, deflate's worst case and the 4 CRC
        // bytes; with that bound a single deflate call can finish the stream.
        m_out.resize(zalp::kZalpHeaderSize + name.size() + 1 + deflateBound(&m_z, uLong(bytes.size())) + 4);
        uint8_t* p = m_out.data();
        // Writes the least significant byte first and moves p on, so the order of the calls is the
        // layout of the file.
        auto put32 = [&p](uint32_t v) {
            for (int i = 0; i < 4; ++i) *p++ = uint8_t(v >> (8 * i));
        };
        *p++ = zalp::ZALP_MAGIC0;
        *p++ = zalp::ZALP_MAGIC1;
        *p++ = zalp::ZALP_METHOD_DEFLATE;
        *p++ = zalp::ZALP_FLAG_NAME;
        put32(zalp::ZalpTimeOf(std::time(nullptr)));
        put32(static_cast<uint32_t>(bytes.size()));
        std::memcpy(p, name.c_str(), name.size() + 1);
        p += name.size() + 1;
        m_z.next_in = const_cast<Bytef*>(bytes.data());
        m_z.avail_in = static_cast<uInt>(bytes.size());
        m_z.next_out = p;
        m_z.avail_out = static_cast<uInt>(m_out.data() + m_out.size() - p);
        if (deflate(&m_z, Z_FINISH) != Z_STREAM_END) return false;
        // Deflate has moved next_out past its last byte; the CRC of the unpacked bytes goes right
        // there.
        p = m_z.next_out;
        put32(zalp::Crc32Update(0, bytes.data(), bytes.size()));
        const std::span<const uint8_t> packed(m_out.data(), static_cast<size_t>(p - m_out.data()));
        // Whole or not at all, with the mode of every other output; flushed
        // before it takes its name when the caller keeps it.
        if (m_flushed) return WriteFileAtomic(packedPath, packed);
        // A file made again on every run goes first, so the rename replaces
        // nothing and the file system does not write the new one at once.
        std::remove(packedPath.c_str());
        return WriteTemporaryFile(packedPath, packed);
    }

private:
    z_stream m_z{};
    bool m_flushed = false;
    bool m_ok = false;
    std::vector<uint8_t> m_out;
};

} // namespace

ChunkPacker InProcessPacker(bool flushed) {
    // Copies of the returned callable share this one engine and output buffer, so they must not
    // pack at the same time.
    auto packer = std::make_shared<MemoryPacker>(flushed);
    return [packer](const std::string& dataPath, std::span<const uint8_t> bytes, std::string& packedPath) {
        return packer->Pack(dataPath, bytes, packedPath);
    };
}

ChunkPacker CompressorPacker(const std::string& compressorPath, bool flushed) {
    // The bytes are ignored: the compressor reads dataPath itself, so that file must be complete
    // and closed before this is called.
    return [compressorPath, flushed](const std::string& dataPath, std::span<const uint8_t>, std::string& packedPath) {
        CBuildTools tools;
        return tools.PackWithCompressor(compressorPath, dataPath, &packedPath, CBuildTools::kDefaultProcessTimeout,
                                        flushed);
    };
}

// Returns the sum of the chunks' block counts, or 0 on failure or cancel; an empty container also
// gives 0, without a message. After a failure midway, records still holds the chunks finished
// before it.
int SplitScenarioChunks(std::vector<ChunkRecord>& records, const std::string& containerPath, int* totalSize,
                        const ChunkEnvironment& env) {
    std::string why;
    uint64_t size = 0;
    File container(OpenRegularFileStream(containerPath, &size, &why));
    if (!container) {
        Ui().ShowMessage(containerPath + ": " + why, kAppCaption, MsgIcon::None);
        return 0;
    }
    // Keeps the size within int, which totalSize needs.
    if (size > 0x7FFFFFFF) {
        ShowChunkFailure(containerPath);
        return 0;
    }
    if (totalSize) *totalSize = static_cast<int>(size);
    const uint64_t chunks = (size + kChunkBytes - 1) / kChunkBytes;

    std::unique_ptr<IProgress> progress;
    if (env.showProgress) {
        progress = Ui().BeginProgress(LoadResString(IDS_PROGRESS_TITLE));
        progress->SetRange(0, static_cast<long>(chunks), 1);
        progress->SetText(LoadResString(IDS_ANALYSING_SCENARIO));
    }
    records.clear();
    // A block size of zero or less counts as 1, which keeps the division below defined.
    const uint32_t blockSize = env.blockSize > 0 ? static_cast<uint32_t>(env.blockSize) : 1;
    std::vector<uint8_t> buffer(kChunkBytes);
    int total = 0;
    for (uint64_t n = 0; n < chunks; ++n) {
        // Every chunk is full except the last, which takes the rest: 70000 bytes in 32 KB chunks
        // give 32768, 32768 and 4464.
        const size_t length = n + 1 < chunks ? kChunkBytes : static_cast<size_t>(size - kChunkBytes * (chunks - 1));
        const std::string dataPath = env.chunkFolder + ChunkFileName(static_cast<int>(n), "ksd");
        // The last run's packed chunk must never stand in for this one.
        std::remove(CBuildTools::PackedFileName(dataPath).c_str());
        if (std::fread(buffer.data(), 1, length, container.get()) != length) {
            ShowChunkFailure(containerPath);  // the container shrank under us
            return 0;
        }
        {
            // A new file rather than a truncated one: the file system then
            // need not flush the old blocks when it is closed.
            std::remove(dataPath.c_str());
            File chunk(std::fopen(dataPath.c_str(), "wb"));
            if (!chunk) {
                ShowChunkFailure(dataPath);
                return 0;
            }
            const bool written = std::fwrite(buffer.data(), 1, length, chunk.get()) == length;
            // Closing writes out what is still buffered, so its result counts as much as fwrite's.
            // It comes first in the condition so that the file is closed after a short write too,
            // and release() keeps the deleter from closing it again.
            if (std::fclose(chunk.release()) != 0 || !written) {
                ShowChunkFailure(dataPath);
                return 0;
            }
        }
        std::string packedPath;
        struct stat packed {};
        if (!env.pack || !env.pack(dataPath, std::span<const uint8_t>(buffer.data(), length), packedPath) || ::stat(packedPath.c_str(), &packed) != 0) {
            Ui().ShowMessage(kCompressFailedText, kCompressFailedCaption, MsgIcon::Error);
            return 0;
        }
        ChunkRecord record;
        record.rawLength = static_cast<uint32_t>(length);
        record.packedLength = static_cast<uint32_t>(packed.st_size);
        // Rounds up, as a part-filled block still takes a whole one: 1000 packed bytes in blocks
        // of 256 make 4.
        record.blocks = (record.packedLength + blockSize - 1) / blockSize;
        // Taken over the unpacked bytes, so it does not depend on which packer ran.
        record.checksum = CBoardProtocol::Crc16(buffer.data(), length);
        records.push_back(record);
        total += static_cast<int>(record.blocks);
        if (progress) {
            progress->StepIt();
            if (!progress->PeekAndPump() || progress->IsCancelled()) {
                // The progress display is destroyed before clearBusy runs.
                progress.reset();
                if (env.clearBusy) env.clearBusy();
                return 0;
            }
        }
    }
    return total;
}

} // namespace orvix
