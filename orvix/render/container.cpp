#include "orvix/render/container.h"

#include "platform/file_io.h"
#include "platform/reasons.h"
#include "zalp/zalp_crc32.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <unistd.h>
#include <zlib.h>

namespace orvix {
namespace {

constexpr uint8_t kMagic0 = 0x1F;
constexpr uint8_t kMagic1 = 0xAB;
constexpr uint8_t kMethodDeflate = 8;
constexpr uint8_t kFlagName = 0x08;
constexpr uint8_t kFlagComment = 0x10;

// Deflate cannot expand better than this: a 258-byte match costs at least
// one bit of length code and one of distance code.
constexpr uint64_t kMaxDeflateRatio = 1032;

// The output is inflated in slices of this size so each slice is still in
// the cache when its CRC is taken.
constexpr size_t kSliceSize = 1048576;

bool SkipZeroTerminated(ByteReader& r) {
    while (r.has(1))
        if (r.u8() == 0) return true;
    r.fail();
    return false;
}

// The container check reads and inflates in pieces of this size.
constexpr size_t kPieceSize = 65536;

// A container's bytes as a ContainerReader gives them, one buffer at a time.
class PieceInput {
public:
    // The buffer is only ever read where a read has filled it: no clearing.
    explicit PieceInput(const ContainerReader& read) : m_read(read), m_buffer(new uint8_t[kPieceSize]) {}
    // The next byte; false at the end (a read error ends the input too).
    bool Byte(uint8_t& b) {
        if (m_pos == m_end && !Fill()) return false;
        b = m_buffer[m_pos++];
        return true;
    }
    // The bytes read and not yet taken; read on when there are none. Empty
    // at the end.
    std::span<const uint8_t> Available() {
        if (m_pos == m_end) Fill();
        return {m_buffer.get() + m_pos, m_end - m_pos};
    }
    void Take(size_t n) { m_pos += n; }
    // Bytes taken from the start of the input.
    uint64_t Taken() const { return m_readTotal - (m_end - m_pos); }

private:
    bool Fill() {
        m_pos = m_end = 0;
        if (m_ended) return false;
        const ssize_t n = m_read(m_buffer.get(), kPieceSize);
        if (n <= 0) {
            m_ended = true;
            return false;
        }
        m_end = std::min(static_cast<size_t>(n), kPieceSize);
        m_readTotal += m_end;
        return true;
    }

    const ContainerReader& m_read;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_pos = 0, m_end = 0;
    uint64_t m_readTotal = 0;
    bool m_ended = false;
};

} // namespace

int ReadContainerHeader(ByteReader& r, uint32_t* uncompressedSize) {
    if (!r.has(2)) return CONTAINER_BAD_HEADER;
    uint8_t m0 = r.u8();
    uint8_t m1 = r.u8();
    if (m0 != kMagic0 || m1 != kMagic1) return CONTAINER_BAD_HEADER;
    if (!r.has(10)) return CONTAINER_BAD_DATA;
    uint8_t method = r.u8();
    uint8_t flags = r.u8();
    r.skip(4);  // time of packing
    uint32_t size = r.u32();
    if ((flags & kFlagName) && !SkipZeroTerminated(r)) return CONTAINER_BAD_DATA;
    if ((flags & kFlagComment) && !SkipZeroTerminated(r)) return CONTAINER_BAD_DATA;
    if (uncompressedSize) *uncompressedSize = size;
    return method;
}

ContainerResult InflateContainer(std::span<const uint8_t> container, std::vector<uint8_t>& out) {
    auto refuse = [&out](ContainerResult result) {
        out.clear();
        return result;
    };
    ByteReader r(container);
    uint32_t size = 0;
    int method = ReadContainerHeader(r, &size);
    if (method == CONTAINER_BAD_DATA) return refuse(CONTAINER_BAD_DATA);
    if (method < 0 || method != kMethodDeflate) return refuse(CONTAINER_BAD_HEADER);

    // Stream plus the 4-byte trailer must be there, and the stream must be
    // able to produce the declared size, before the size is allocated.
    if (r.remaining() < 4 + 2) return refuse(CONTAINER_BAD_DATA);
    const uint64_t streamBytes = r.remaining() - 4;
    if (size > kMaxContainerOutput) return refuse(CONTAINER_NO_MEMORY);
    if (size > streamBytes * kMaxDeflateRatio) return refuse(CONTAINER_BAD_SIZE);
    // A buffer kept from an earlier call is written over in place: every
    // byte of it is either inflated into or cut off at the end, so it needs
    // no clearing (clearing 100 MB costs as much as a tenth of the inflate).
    if (out.size() > size) out.resize(size);
    try {
        out.reserve(size);  // the one allocation, at the final size
    } catch (const std::bad_alloc&) {
        out = {};
        return CONTAINER_NO_MEMORY;
    }

    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) {
        out = {};
        return CONTAINER_NO_MEMORY;
    }
    const uint8_t* streamStart = container.data() + r.pos();
    const size_t available = container.size() - r.pos();
    zs.next_in = const_cast<Bytef*>(streamStart);  // zlib does not write through it
    // zlib counts input in 32 bits; a stream longer than that could never
    // produce an allowed size anyway, so the rest is simply not offered.
    const size_t fed = std::min<size_t>(available, UINT32_MAX);
    zs.avail_in = static_cast<uInt>(fed);

    uint32_t crc = 0;
    size_t produced = 0;
    int ret = Z_OK;
    bool overflow = false;
    while (ret == Z_OK) {
        if (produced == size) {
            // Every declared byte is out; the stream must end now. Ask for
            // one more byte to tell the end of the stream from an overlong one.
            uint8_t extra;
            zs.next_out = &extra;
            zs.avail_out = 1;
            ret = inflate(&zs, Z_NO_FLUSH);
            if (zs.avail_out == 0) overflow = true;
            break;
        }
        size_t slice = std::min(kSliceSize, static_cast<size_t>(size) - produced);
        // A new buffer grows slice by slice, so the zero fill, the inflate
        // and the CRC of each slice all meet it in the cache.
        if (out.size() < produced + slice) out.resize(produced + slice);
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(slice);
        ret = inflate(&zs, Z_NO_FLUSH);
        size_t got = slice - zs.avail_out;
        crc = zalp::Crc32Update(crc, out.data() + produced, got);
        produced += got;
        if (ret == Z_BUF_ERROR && zs.avail_in == 0) break;  // input ended inside the stream
        if (ret == Z_BUF_ERROR) ret = Z_OK;
    }
    const size_t consumed = fed - zs.avail_in;
    inflateEnd(&zs);
    out.resize(produced);

    ContainerResult result;
    if (overflow) {
        result = CONTAINER_BAD_SIZE;
    } else if (ret == Z_STREAM_END) {
        ByteReader trailer(streamStart + consumed, available - consumed);
        uint32_t stored = trailer.u32();
        if (!trailer.ok()) result = CONTAINER_BAD_DATA;
        else result = stored == crc ? CONTAINER_OK : CONTAINER_BAD_CRC;
    } else if (ret == Z_MEM_ERROR) {
        result = CONTAINER_NO_MEMORY;
    } else {
        result = CONTAINER_BAD_DATA;
    }
    if (result == CONTAINER_OK || result == CONTAINER_BAD_CRC) {
        if (produced != size) result = CONTAINER_BAD_SIZE;
    }
    if (result != CONTAINER_OK) out = {};
    return result;
}

std::string ContainerResultText(ContainerResult result) {
    switch (result) {
    case CONTAINER_BAD_HEADER: return ReasonText(Reason::PackedNotContainer);
    case CONTAINER_NO_MEMORY: return ReasonText(Reason::PackedTooLarge);
    case CONTAINER_BAD_CRC: return ReasonText(Reason::PackedBadChecksum);
    case CONTAINER_BAD_SIZE: return ReasonText(Reason::PackedBadSize);
    default: return ReasonText(Reason::PackedDamaged);
    }
}

ContainerResult CheckContainer(const ContainerReader& read, uint64_t* containerBytes, const ContainerContent& content) {
    PieceInput in(read);
    uint8_t head[12];
    for (size_t i = 0; i < sizeof head; ++i) {
        if (!in.Byte(head[i])) return i < 2 ? CONTAINER_BAD_HEADER : CONTAINER_BAD_DATA;
        if (i == 1 && (head[0] != kMagic0 || head[1] != kMagic1)) return CONTAINER_BAD_HEADER;
    }
    const uint8_t flags = head[3];
    const uint32_t size = uint32_t(head[8]) | uint32_t(head[9]) << 8 | uint32_t(head[10]) << 16 |
                          uint32_t(head[11]) << 24;
    for (const uint8_t flag : {kFlagName, kFlagComment}) {
        if (!(flags & flag)) continue;
        uint8_t b = 1;
        while (b != 0)
            if (!in.Byte(b)) return CONTAINER_BAD_DATA;
    }
    if (head[2] != kMethodDeflate) return CONTAINER_BAD_HEADER;

    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return CONTAINER_NO_MEMORY;
    // The output is only counted and folded into the CRC, a piece at a time.
    const std::unique_ptr<uint8_t[]> out(new uint8_t[kPieceSize]);
    uint64_t produced = 0;
    uint32_t crc = 0;
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        const std::span<const uint8_t> available = in.Available();
        if (available.empty()) break;  // the input ends inside the stream
        zs.next_in = const_cast<Bytef*>(available.data());  // zlib does not write through it
        zs.avail_in = static_cast<uInt>(available.size());
        do {
            zs.next_out = out.get();
            zs.avail_out = static_cast<uInt>(kPieceSize);
            ret = inflate(&zs, Z_NO_FLUSH);
            const size_t got = kPieceSize - zs.avail_out;
            crc = zalp::Crc32Update(crc, out.get(), got);
            produced += got;
            if (content && got > 0) content(std::span<const uint8_t>(out.get(), got));
        } while (ret == Z_OK && zs.avail_out == 0 && produced <= size);
        in.Take(available.size() - zs.avail_in);
        if (produced > size || (ret != Z_OK && ret != Z_BUF_ERROR && ret != Z_STREAM_END)) break;
    }
    inflateEnd(&zs);
    if (produced > size) return CONTAINER_BAD_SIZE;
    if (ret == Z_MEM_ERROR) return CONTAINER_NO_MEMORY;
    if (ret != Z_STREAM_END) return CONTAINER_BAD_DATA;
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = 0;
        if (!in.Byte(b)) return CONTAINER_BAD_DATA;
        stored |= uint32_t(b) << (8 * i);
    }
    if (produced != size) return CONTAINER_BAD_SIZE;
    if (stored != crc) return CONTAINER_BAD_CRC;
    if (containerBytes) *containerBytes = in.Taken();
    return CONTAINER_OK;
}

ContainerResult CheckContainerFile(const std::string& path) {
    uint64_t length = 0;
    const int fd = OpenRegularFile(path, length);
    if (fd < 0) return CONTAINER_BAD_HEADER;
    const ContainerResult result = CheckContainer([fd](uint8_t* buffer, size_t n) {
        ssize_t got;
        do got = ::read(fd, buffer, n);
        while (got < 0 && errno == EINTR);
        return got;
    });
    ::close(fd);
    return result;
}

} // namespace orvix
