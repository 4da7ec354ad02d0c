// The Zalp container: a 12-byte header, the source's base name, one raw
// deflate stream and the CRC-32 of the uncompressed data. Zalp writes it for
// every file the main program packs; the main program reads it back with
// InflateContainer.
//
// Layout (little-endian, no padding):
//   0  u8   0x1F
//   1  u8   0xAB
//   2  u8   method, 8 = deflate
//   3  u8   flags: ZALP_FLAG_NAME, ZALP_FLAG_COMMENT
//   4  u32  ZalpTime of packing
//   8  u32  uncompressed size
//  12  name bytes + 0         (with ZALP_FLAG_NAME)
//      comment bytes + 0      (with ZALP_FLAG_COMMENT; never written)
//      raw deflate stream
//      u32  CRC-32 of the uncompressed data; the file ends here
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace zalp {

inline constexpr uint8_t ZALP_MAGIC0 = 0x1F;
inline constexpr uint8_t ZALP_MAGIC1 = 0xAB;
// The two magic bytes read as one little-endian u16.
inline constexpr uint16_t ZALP_MAGIC = 0xAB1F;
inline constexpr uint8_t ZALP_METHOD_DEFLATE = 8;
inline constexpr uint8_t ZALP_FLAG_NAME = 0x08;
inline constexpr uint8_t ZALP_FLAG_COMMENT = 0x10;
inline constexpr size_t kZalpHeaderSize = 12;
// Output is collected in this many bytes before each write to the target.
inline constexpr size_t kZalpOutputBufferSize = 16384;
// The deflate engine asks for input in blocks of this size.
inline constexpr size_t kZalpInputBlockSize = 65536;
inline constexpr int kZalpLevel = 6;

// The first 12 bytes of a container.
struct ZalpContainerHeader {
    uint8_t method = ZALP_METHOD_DEFLATE;
    uint8_t flags = 0;
    uint32_t time = 0;
    uint32_t size = 0;
};

// The packed time stamp of a container: seconds/2 (bits 0-4), minutes
// (5-10), hours (11-15), day-1 (16-20), month-1 (21-25) and (year-1980)
// mod 64 (26-31). Day and month count from 0, so this is deliberately not
// the MS-DOS layout.
using ZalpTime = uint32_t;

// Packs a local time.
ZalpTime PackZalpTime(const std::tm& local);
// The ZalpTime of a moment in the process's local time zone.
ZalpTime ZalpTimeOf(std::time_t t);

// The part of a path after its last '/', then after its last '\', then after
// its last ':'.
std::string ZalpBaseName(const std::string& path);

// Results of WriteContainer.
enum ZalpWriteResult : int {
    ZALP_OK = 0,
    ZALP_WRITE_ERROR = 1,   // a write to the target failed; ErrorNumber() tells why
    ZALP_READ_ERROR = 2,    // a read of the source failed part-way; the container is complete but short
    ZALP_ENGINE_ERROR = 3,  // the deflate engine could not start (no memory)
};

// Writes one container from a source descriptor to a target descriptor.
// One writer packs one container; its state (CRC, byte count, name) belongs
// to that run only.
class ZalpWriter {
public:
    // Non-zero: store the base name of the source name in the container.
    void SetSaveName(int flag) { m_saveName = flag != 0; }
    // Takes the source path from which the stored base name is cut; returns
    // its length + 1 (the terminating zero counted).
    int SetSourceName(const std::string& path);

    // Reads up to count bytes of the source into buf and folds them into the
    // CRC and byte count. Returns the bytes read, 0 at the end, -1 on a read
    // error (which is remembered).
    long ReadInputBlock(uint8_t* buf, size_t count);

    // Writes the whole container. `size` is the length measured before
    // packing; it is stored as given even when the bytes read differ.
    ZalpWriteResult WriteContainer(int sourceFd, int targetFd, uint32_t size, ZalpTime zalpTime);

    uint64_t BytesRead() const { return m_bytesRead; }
    uint32_t Crc() const { return m_crc; }
    // errno of the failed read or write.
    int ErrorNumber() const { return m_errno; }

private:
    bool PutByte(uint8_t b);
    bool PutU16(uint16_t v);
    bool PutU32(uint32_t v);
    bool FlushOutput();

    bool m_saveName = false;
    std::string m_sourceName;
    int m_sourceFd = -1;
    int m_targetFd = -1;
    uint32_t m_crc = 0;
    uint64_t m_bytesRead = 0;
    bool m_readFailed = false;
    int m_errno = 0;
    std::vector<uint8_t> m_out;
    size_t m_outFill = 0;
};

} // namespace zalp
