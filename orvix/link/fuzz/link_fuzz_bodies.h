// What the link's fuzz targets and their corpus replay do with one input:
// hand it to a parser of what boards, adapters and modems send. Each body
// must return without a crash, hang or out-of-bounds read for any bytes.
#pragma once

#include "orvix/link/download_frames.h"
#include "orvix/link/modem_lines.h"
#include "orvix/link/net_frames.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvix {

// A missing-block reply: head, then the list against a block count taken
// from the first bytes.
inline int FuzzMissingReply(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    uint16_t count = 0;
    if (ParseMissingHead(std::span<const uint8_t, 5>(data, 5), count) != MISSING_OK) return 1;
    uint32_t blocks = size > 6 ? static_cast<uint32_t>(data[5] | (data[6] << 8)) + 1 : 1;
    std::vector<uint16_t> list;
    int r = ParseMissingList(std::span<const uint8_t>(data + 5, size - 5), count, blocks, list);
    for (uint16_t b : list)
        if (b >= blocks) __builtin_trap();
    return r;
}

// Status, end and check replies.
inline int FuzzStatusReplies(const uint8_t* data, size_t size) {
    int sum = 0;
    for (size_t at = 0; at + 5 <= size; at += 5) {
        std::span<const uint8_t, 5> r(data + at, 5);
        sum += ParseStatusReply(r) + ParseEndReply(r) + ParseDeviceCount(r);
    }
    uint32_t block = 0;
    uint16_t crc = 0;
    for (int width : {2, 4})
        if (size >= NetCheckReplyLength(width))
            sum += ParseNetCheckReply(std::span<const uint8_t>(data, NetCheckReplyLength(width)), width, block, crc);
    return sum;
}

// A datagram from a board, against the board address in its own header.
inline int FuzzDatagram(const uint8_t* data, size_t size) {
    std::span<const uint8_t> d(data, size);
    uint32_t board = size >= 8 ? static_cast<uint32_t>(data[4] | (data[5] << 8) | (data[6] << 16) | (uint32_t(data[7]) << 24)) : 0;
    std::array<uint8_t, 8> last{};
    std::span<const uint8_t> payload = FilterDatagram(d, board, board, &last);
    if (!payload.empty() && (payload.data() < data || payload.data() + payload.size() > data + size)) __builtin_trap();
    return static_cast<int>(payload.size());
}

// Modem reply lines under both limits.
inline int FuzzModemLines(const uint8_t* data, size_t size) {
    int lines = 0;
    for (size_t limit : {size_t{16}, size_t{64}}) {
        ModemLineReader reader(limit);
        std::string line;
        for (size_t i = 0; i < size; ++i) {
            if (reader.Feed(data[i], line)) {
                if (line.size() > limit + 1 || line.empty()) __builtin_trap();
                ++lines;
            }
        }
    }
    return lines;
}

} // namespace orvix
