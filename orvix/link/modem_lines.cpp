/*
 * Gathers modem bytes into lines, keeping the unfinished line between calls, and separately checks
 * a complete five-byte count answer without any state.
 */
#include "modem_lines.h"

namespace orvix {

bool ModemLineReader::Feed(uint8_t b, std::string& line) {
    m_stored = false;
    if (b == '\r' && !m_line.empty()) {
        if (m_line == "CALL") {
            m_line.clear();
            return false;
        }
        line = std::move(m_line);
        // A moved-from string has unspecified content, so this clear is what guarantees that the
        // next line starts empty.
        m_line.clear();
        return true;
    }
    if (b < 32) return false;
    m_line.push_back(static_cast<char>(b));
    m_stored = true;
    if (m_line.size() > m_limit) {
        line = std::move(m_line);
        m_line.clear();
        return true;
    }
    return false;
}

int ParseDeviceCount(std::span<const uint8_t, 5> r) {
    if (r[0] != '\r' || r[1] != '\n' || r[3] != '\r' || r[4] != '\n') return 0;
    // One digit: anything else is no count at all.
    if (r[2] < '0' || r[2] > '9') return 0;
    return r[2] - '0';
}

} // namespace orvix
