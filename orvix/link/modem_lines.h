// Reading the reply lines of an AT modem and the adapter's short answers,
// byte by byte, without a link: the protocol engine feeds what arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace orvix {

class ModemLineReader {
public:
    // A line longer than `limit` characters is handed out at once with
    // limit + 1 characters (it can equal no expected answer).
    explicit ModemLineReader(size_t limit) : m_limit(limit) {}
    // true when `byte` completed a line (in `line`): a carriage return after
    // at least one character, or a line past the limit. "CALL" lines (a
    // modem's ring notice) are dropped; bytes below 32 are ignored.
    bool Feed(uint8_t byte, std::string& line);
    // The last byte was kept as a character (it restarts the time-out).
    bool Stored() const { return m_stored; }

private:
    size_t m_limit;
    std::string m_line;
    bool m_stored = false;
};

// The adapter's answer to the device count: CR LF digit CR LF gives the
// digit's value; anything else 0.
int ParseDeviceCount(std::span<const uint8_t, 5> reply);

} // namespace orvix
