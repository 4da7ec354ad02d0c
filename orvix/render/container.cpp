#include "orvix/render/container.h"

#include "platform/reasons.h"
#include "zalp/zalp_crc32.h"

#include <algorithm>
#include <new>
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

} // namespace orvix
