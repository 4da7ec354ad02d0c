// Arguments of the console tools. A number is a whole decimal number
// within the range its argument allows; a refusal names the argument, the
// value given and why, before the tool does any work.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace orvix::tool_args {

// Digits with an optional leading '-', and nothing else, within
// [low, high]. Refused: "", " 12", "+12", "12x", "0x10", a number out of
// the range or out of the type's range, however long. "010" is ten.
template <typename Int>
bool ParseDecimal(const std::string& text, Int low, Int high, Int& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first == last) return false;
    Int v{};
    const auto [end, ec] = std::from_chars(first, last, v, 10);
    if (ec != std::errc() || end != last || v < low || v > high) return false;
    out = v;
    return true;
}

// The reason a number is refused: "not a whole number from 1 to 4096".
template <typename Int>
std::string RangeReason(Int low, Int high) {
    return "not a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

// "ARG VALUE: not a whole number from LOW to HIGH"
template <typename Int>
std::string BadNumber(const std::string& arg, const std::string& value, Int low, Int high) {
    return arg + " " + value + ": " + RangeReason(low, high);
}

// A usage error of TOOL: which argument is wrong and why, then the usage,
// on the standard error; gives the exit status of a usage error.
inline int UsageError(const char* tool, const std::string& why, const char* usage) {
    std::fprintf(stderr, "%s: %s\n%s", tool, why.c_str(), usage);
    return 2;
}

// A path that exists and is neither a regular file nor a folder (a pipe,
// a socket, a device): reading or writing it could block or go nowhere.
inline bool IsPipeOrDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

} // namespace orvix::tool_args
