// The serial block download frames and the parsers of the board's replies,
// as pure functions: no link, no frame, no engine. The protocol engine and
// the service terminal build and read the same bytes through them.
//
//   DownloadHeader  16 28 EB | u32 size | u16 block size | u16 1 | u16 CRC of the 8 bytes before
//   DataFrame       16 | u16 block | block-size data bytes | u16 CRC of the data
//   StatusQuery     16 58 EB | u16 block
//   MissingQuery    16 92 EC
//   EndFrame        16 A8 EC
// All fields little-endian; CRC-16/XMODEM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvix {

// CRC-16/XMODEM (polynomial 0x1021, start 0, no reflection, no final XOR).
uint16_t Crc16XmodemUpdate(uint16_t crc, uint8_t byte);
uint16_t Crc16Xmodem(std::span<const uint8_t> data, uint16_t crc = 0);

inline constexpr std::array<uint8_t, 5> HEADER_ACK = {0x16, 0x57, 0xEB, 0x28, 0xEB};
inline constexpr std::array<uint8_t, 5> STORED_REPLY = {'[', 'N', 'S', 'E', ']'};
inline constexpr std::array<uint8_t, 3> MISSING_REPLY_HEAD = {0x16, 0x93, 0xEC};
// The most entries a missing-block list may hold.
inline constexpr int MISSING_LIST_MAX = 2048;
// The most blocks a serial download can number (u16 block numbers).
inline constexpr uint32_t SERIAL_MAX_BLOCKS = 65536;

std::vector<uint8_t> DownloadHeader(uint32_t size, uint16_t blockSize, uint16_t one = 1);
// A whole block: `data` (at most blockSize bytes) followed by zero bytes up
// to the block size. Never carries bytes of an earlier block or packet.
std::vector<uint8_t> DataFrame(uint16_t block, std::span<const uint8_t> data, uint16_t blockSize);
std::vector<uint8_t> StatusQuery(uint16_t block);
std::vector<uint8_t> MissingQuery();
std::vector<uint8_t> EndFrame();

// Blocks needed for `size` bytes (0 for a block size of 0).
uint32_t BlockCount(uint64_t size, uint32_t blockSize);

// A status reply 16 letter EB x x: 'W' 1, 'Y' -1, 'R' or 'T' -2, another
// letter or a wrong frame 0.
int ParseStatusReply(std::span<const uint8_t, 5> reply);
// An end reply 16 letter EB A8 EC: 'W' 1, 'T' -1, anything else 0.
int ParseEndReply(std::span<const uint8_t, 5> reply);

// The board's five-byte replies, whole, that a wait may meet after the
// request they answer has timed out: the transfer replies 16 letter EB x x
// ('W', 'Y', 'R', 'T' or NAK: the header's acknowledgement or refusal, a
// block's status, the end) and the replies without a payload 16 n 7F 57 EB
// (the handshake 3F, the initialisation 02).
bool IsWholeShortReply(std::span<const uint8_t, 5> reply);

// Every reply the board sends on the serial line, told by its head, so a
// wait can pass over a whole one that answers an earlier request (one that
// timed out) however long it is, instead of taking it for its own.
//
// The payload lengths of the query replies that follow the board's version
// (the board information read last says which).
struct QueryReplyLengths {
    size_t settings = 0;  // the board settings' serial payload
    size_t special = 0;   // the size and application type's payload
};
// How many of a reply's first bytes tell its whole length: 8 for the
// storage table's (its data length is bytes 6 and 7), 5 for every other.
size_t ReplyHeadLength(std::span<const uint8_t, 5> head);
// The whole length of the reply that opens with `head` (ReplyHeadLength
// bytes): a short reply (IsWholeShortReply) 5, a query's reply 16 n 7F
// its query's payload and trailer, the storage table's its head and data,
// the missing-block list its head and entries; 0 when no reply the board
// sends opens so (or its declared length is none it can have).
size_t BoardReplyLength(std::span<const uint8_t> head, const QueryReplyLengths& lengths);
// Whether `frame`, BoardReplyLength bytes, came whole: a short reply's
// exact bytes, a query reply's trailer 57 EB at its end. A missing-block
// list carries no check of its own: its count is all there is.
bool IsWholeBoardReply(std::span<const uint8_t> frame);
// What the waits of a download take as theirs, by form, so that one of
// them that came garbled is still its wait's (damaged): 16 x EB 28 x
// answers the header, 16 x EB A8 x the end, and the other 16 x EB x x a
// block's status.
bool IsHeaderAckForm(std::span<const uint8_t, 5> reply);
bool IsEndReplyForm(std::span<const uint8_t, 5> reply);
bool IsStatusReplyForm(std::span<const uint8_t, 5> reply);

enum MissingParse : int {
    MISSING_OK = 0,
    MISSING_BAD_HEAD = 1,     // not 16 93 EC
    MISSING_BAD_COUNT = 2,    // above the list's capacity
    MISSING_BAD_ENTRY = 3,    // an entry at or beyond the block count
};
// The five-byte head of a missing-block reply: its count.
MissingParse ParseMissingHead(std::span<const uint8_t, 5> head, uint16_t& count);
// The list after the head: `count` u16 entries (2 x count bytes), each
// below `blockCount`. `out` is written only when the whole list is good.
MissingParse ParseMissingList(std::span<const uint8_t> bytes, uint16_t count, uint32_t blockCount,
                              std::vector<uint16_t>& out);

} // namespace orvix
