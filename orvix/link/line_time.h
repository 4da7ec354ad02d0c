// How long bytes take on a serial line, and the one limit every wait for
// the line uses: a write waiting for the driver to take its bytes, and a
// one-way transfer's end waiting for its last byte to leave.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace orvix {

// What a wait for the line allows beyond the time its bytes take.
inline constexpr int kLineMarginMs = 2000;

// The longest a wait allows `bytes` to leave a line of `baudRate` (9600
// when unknown): the time they take at `bitsPerByte`, a tenth more, and
// `marginMs`. Nothing is read back on a one-way link, so this is the only
// time the line is known to need.
inline int LineDrainLimitMs(uint64_t bytes, uint32_t baudRate, int bitsPerByte, int marginMs) {
    const uint64_t rate = baudRate ? baudRate : 9600;
    const uint64_t bits = bitsPerByte > 0 ? static_cast<uint64_t>(bitsPerByte) : 10;
    // Milliseconds the bytes take on the line, rounded up.
    const uint64_t lineMs = (bytes * bits * 1000 + rate - 1) / rate;
    const uint64_t limit = lineMs + lineMs / 10 + static_cast<uint64_t>(std::max(marginMs, 0));
    return static_cast<int>(std::min<uint64_t>(limit, INT_MAX));
}

} // namespace orvix
