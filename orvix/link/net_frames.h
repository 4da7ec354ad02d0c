// The network transfer frames (STX 0x02, a kind byte, the fields, mostly a
// closing checksum), the datagram header of the UDP method and the reply
// parsers, as pure functions: no socket, no frame, no engine.
//
//   NetBeginFrame     02 18 | u32 size | u16 block size | cs
//   NetBlockFrame     02 19 | block (u16, or u32 in four-byte mode) | data
//   NetCheckFrame     02 1C | block
//   NetCheckReply     02 | block | u16 CRC-16/XMODEM of what the board holds
//   NetEndFrame       02 1D | flag | cs     (flag 1 complete, 0 abort)
//   NetChunkDoneFrame 02 1F | flag | cs
//   ChunkInfoFrame    02 1E | u32 32768 | u32 packed length | u32 chunk index | u16 CRC of the raw chunk | cs
//   ChunkQueryFrame   02 20 | u32 offset in the container | u32 raw length | u16 CRC of the raw chunk | cs
//                     (ACK: the board holds that chunk already)
// cs: the sum checksum of every byte before it (NetSum).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvix {

// The low byte of (S / n + S % n), S the byte sum, n the count as u16.
uint8_t NetSum(std::span<const uint8_t> data);

inline constexpr uint8_t NET_BEGIN = 0x18;
inline constexpr uint8_t NET_BLOCK = 0x19;
inline constexpr uint8_t NET_CHECK = 0x1C;
inline constexpr uint8_t NET_END = 0x1D;
inline constexpr uint8_t NET_CHUNK_DONE = 0x1F;
inline constexpr uint8_t NET_CHUNK_INFO = 0x1E;
inline constexpr uint8_t NET_CHUNK_QUERY = 0x20;
// The piece of a container one chunk holds.
inline constexpr uint32_t CHUNK_BYTES = 32768;

// Network block sizes of the file senders.
inline constexpr uint16_t NET_BLOCK_TCP = 1984;
inline constexpr uint16_t NET_BLOCK_UDP = 1280;

// 2 or 4: four-byte block numbers when size / block size reaches 65536 or
// the board's application version is above 387.
int NetBlockNumberWidth(uint32_t size, uint16_t blockSize, int appVersion);

std::vector<uint8_t> NetBeginFrame(uint32_t size, uint16_t blockSize);
std::vector<uint8_t> NetBlockFrame(uint32_t block, int width, std::span<const uint8_t> data);
std::vector<uint8_t> NetCheckFrame(uint32_t block, int width);
std::vector<uint8_t> NetEndFrame(uint8_t flag);
std::vector<uint8_t> NetChunkDoneFrame(uint8_t flag);
// The chunk transfer's frames (17 and 13 bytes); CRCs are CRC-16/XMODEM.
std::vector<uint8_t> ChunkInfoFrame(uint32_t packedLength, uint32_t index, uint16_t rawCrc);
std::vector<uint8_t> ChunkQueryFrame(uint32_t offset, uint32_t rawLength, uint16_t rawCrc);

// Bytes of a check reply in the given width (5 or 7).
inline size_t NetCheckReplyLength(int width) { return width == 4 ? 7 : 5; }
// A check reply: true when it starts with STX and has the width's length;
// gives its block number and CRC.
bool ParseNetCheckReply(std::span<const uint8_t> reply, int width, uint32_t& block, uint16_t& crc);

// UDP ----------------------------------------------------------------------

// "QTCOM*01", 0x55, 0x08, 0, 0, the board's address as u32 little-endian
// (first octet in the high byte of `boardIp`).
inline constexpr size_t UDP_HEADER_SIZE = 16;
std::array<uint8_t, UDP_HEADER_SIZE> UdpHeader(uint32_t boardIp);
// The most data bytes one datagram carries behind the header.
inline constexpr size_t UDP_MAX_DATA = 4080;
// The largest datagram the receive thread takes.
inline constexpr size_t UDP_MAX_DATAGRAM = 2048;

// A datagram from a board: byte 1 is its header's length, bytes 4-7 the
// board's address. Returns the payload when the datagram has 9 to 2048
// bytes, names `boardIp`, came from `sourceIp` equal to `boardIp` and its
// header is shorter than the datagram; otherwise an empty span.
// `lastHeader` receives the first 8 bytes of every datagram of 9 bytes or
// more (also of one that names another board).
std::span<const uint8_t> FilterDatagram(std::span<const uint8_t> datagram, uint32_t sourceIp, uint32_t boardIp,
                                        std::array<uint8_t, 8>* lastHeader = nullptr);

// "%d.%d.%d.%d", first octet from the high byte.
std::string Ipv4Text(uint32_t ip);
// Parses a dotted IPv4 address; false for anything else.
bool ParseIpv4(const std::string& text, uint32_t& ip);

} // namespace orvix
