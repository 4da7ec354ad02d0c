// A text file as a Windows editor saves it in "Unicode": UTF-16 little
// endian behind its byte-order mark. Only for ASCII text, which is all the
// tests that write such files need.
#pragma once

#include <string>

namespace orvix::test {

inline std::string Utf16LeText(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += {c, '\0'};
    return out;
}

} // namespace orvix::test
