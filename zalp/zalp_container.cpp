/*
 * Packs a source descriptor into a container on a target descriptor. WriteContainer pulls blocks
 * through ReadInputBlock, which updates the CRC and byte count, and hands them to zlib's deflate.
 * Header bytes, compressed data and trailer share the m_out buffer, with m_outFill marking its
 * used part, and FlushOutput empties it whenever it fills. The CRC goes last because it is known
 * only once the input has ended.
 */
#include "zalp/zalp_container.h"

#include "zalp/zalp_crc32.h"

#include <cerrno>
#include <unistd.h>
#include <zlib.h>

namespace zalp {

ZalpTime PackZalpTime(const std::tm& t) {
    uint32_t v = 0;
    // Halving drops odd seconds: 13:45:31 on 15 March 2024 packs as 15, 45, 13, 14, 2 and 44,
    // giving 0xB04E6DAF.
    v |= static_cast<uint32_t>(t.tm_sec / 2) & 0x1F;
    v |= (static_cast<uint32_t>(t.tm_min) & 0x3F) << 5;
    v |= (static_cast<uint32_t>(t.tm_hour) & 0x1F) << 11;
    v |= (static_cast<uint32_t>(t.tm_mday - 1) & 0x1F) << 16;
    v |= (static_cast<uint32_t>(t.tm_mon) & 0x1F) << 21;
    v |= (static_cast<uint32_t>(t.tm_year + 1900 - 1980) & 0x3F) << 26;
    return v;
}

ZalpTime ZalpTimeOf(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return PackZalpTime(local);
}

std::string ZalpBaseName(const std::string& path) {
    std::string name = path;
    // Each cut works on what the previous one left, so "a/b:c" becomes "b:c" and then "c". A path
    // ending in a separator gives an empty name.
    for (char sep : {'/', '\\', ':'}) {
        size_t p = name.rfind(sep);
        if (p != std::string::npos) name.erase(0, p + 1);
    }
    return name;
}

int ZalpWriter::SetSourceName(const std::string& path) {
    m_sourceName = path;
    return static_cast<int>(path.size() + 1);
}

long ZalpWriter::ReadInputBlock(uint8_t* buf, size_t count) {
    ssize_t n;
    do {
        n = ::read(m_sourceFd, buf, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_readFailed = true;
        m_errno = errno;
        return -1;
    }
    if (n > 0) {
        m_crc = Crc32Update(m_crc, buf, static_cast<size_t>(n));
        m_bytesRead += static_cast<uint64_t>(n);
    }
    return static_cast<long>(n);
}

bool ZalpWriter::FlushOutput() {
    size_t done = 0;
    while (done < m_outFill) {
        // A write may take only part of the data, so done advances by what was accepted and the
        // rest is offered again.
        ssize_t n = ::write(m_targetFd, m_out.data() + done, m_outFill - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_errno = errno;
            return false;
        }
        if (n == 0) {  // cannot happen for files; never loop forever on it
            m_errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_outFill = 0;
    return true;
}

// Values go in byte by byte, so one that meets a full buffer is split
// across the flush.
bool ZalpWriter::PutByte(uint8_t b) {
    // Storing before checking needs a free slot on entry; flushing as soon as the buffer fills
    // keeps one available.
    m_out[m_outFill++] = b;
    return m_outFill < m_out.size() || FlushOutput();
}

bool ZalpWriter::PutU16(uint16_t v) {
    return PutByte(static_cast<uint8_t>(v)) && PutByte(static_cast<uint8_t>(v >> 8));
}

bool ZalpWriter::PutU32(uint32_t v) {
    return PutU16(static_cast<uint16_t>(v)) && PutU16(static_cast<uint16_t>(v >> 16));
}

ZalpWriteResult ZalpWriter::WriteContainer(int sourceFd, int targetFd, uint32_t size, ZalpTime zalpTime) {
    m_sourceFd = sourceFd;
    m_targetFd = targetFd;
    m_crc = 0;
    m_bytesRead = 0;
    m_readFailed = false;
    m_errno = 0;
    m_out.assign(kZalpOutputBufferSize, 0);
    m_outFill = 0;

    z_stream zs{};
    // Negative window bits select raw deflate with a 32 KB window, without zlib's own header and
    // checksum.
    if (deflateInit2(&zs, kZalpLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return ZALP_ENGINE_ERROR;
    // Releases the engine's memory on every return below, early errors included.
    struct EngineEnd {
        z_stream* s;
        ~EngineEnd() { deflateEnd(s); }
    } engineEnd{&zs};

    if (!PutByte(ZALP_MAGIC0) || !PutByte(ZALP_MAGIC1) || !PutByte(ZALP_METHOD_DEFLATE) ||
        !PutByte(m_saveName ? ZALP_FLAG_NAME : 0) || !PutU32(zalpTime) || !PutU32(size))
        return ZALP_WRITE_ERROR;
    if (m_saveName) {
        for (char c : ZalpBaseName(m_sourceName))
            if (!PutByte(static_cast<uint8_t>(c))) return ZALP_WRITE_ERROR;
        if (!PutByte(0)) return ZALP_WRITE_ERROR;
    }

    std::vector<uint8_t> in(kZalpInputBlockSize);
    bool atEnd = false;
    for (;;) {
        // The input buffer is refilled only after deflate has consumed it all, since next_in
        // points into it.
        if (zs.avail_in == 0 && !atEnd) {
            long n = ReadInputBlock(in.data(), in.size());
            if (n <= 0) {
                atEnd = true;  // a read error ends the input like the end of the file
                n = 0;
            }
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(n);
        }
        int flush = atEnd ? Z_FINISH : Z_NO_FLUSH;
        int ret;
        // A full output buffer may mean deflate holds more, so it is called again after the flush.
        // Spare room means this input is used up.
        do {
            zs.next_out = m_out.data() + m_outFill;
            zs.avail_out = static_cast<uInt>(m_out.size() - m_outFill);
            ret = deflate(&zs, flush);
            if (ret == Z_STREAM_ERROR) return ZALP_ENGINE_ERROR;
            m_outFill = m_out.size() - zs.avail_out;
            if (m_outFill == m_out.size() && !FlushOutput()) return ZALP_WRITE_ERROR;
        } while (zs.avail_out == 0 && ret != Z_STREAM_END);
        if (ret == Z_STREAM_END) break;
    }

    // The trailer follows the last compressed bytes in the same buffer, so this final flush writes
    // out both.
    if (!PutU32(m_crc) || !FlushOutput()) return ZALP_WRITE_ERROR;
    return m_readFailed ? ZALP_READ_ERROR : ZALP_OK;
}

} // namespace zalp
