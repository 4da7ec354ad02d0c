// The profile file: a small line-based text file, so a user can read it.
//
//   ORVIX-PROFILE 1
//   [SECTION]
//   key=i:115200
//   key=s:text
//   key=b:00ff10
//   #end
//
// Section names, keys and string values are byte strings; bytes below 0x20,
// 0x7F and the characters \ = [ ] are written as \xHH. A file with the
// first line but not the end line (cut short), or with any line that does
// not parse, is damaged and read as an empty profile: a half-read profile
// could hand out a wrong value that looks right. A file written by hand
// with neither line is read when every line of it parses; it cannot have
// been cut by the program, which replaces the file whole.
#include "profile.h"
#include "profile_map.h"

#include "file_io.h"
#include "program_paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>
#include <variant>

namespace orvix {
namespace {

using Value = detail::ProfileValue;
using Map = detail::ProfileValueMap;

constexpr const char* kHeader = "ORVIX-PROFILE 1";
constexpr const char* kEnd = "#end";
// Far beyond any real profile; a larger file is damaged, not read.
constexpr uint64_t kMaxProfileBytes = uint64_t(16) << 20;

const char* kHex = "0123456789abcdef";

std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '=' || c == '[' || c == ']') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\\') {
            if (i + 3 >= s.size() || s[i + 1] != 'x') return false;
            int h = HexDigit(s[i + 2]), l = HexDigit(s[i + 3]);
            if (h < 0 || l < 0) return false;
            out += static_cast<char>(h * 16 + l);
            i += 3;
        } else if (c == '=' || c == '[' || c == ']') {
            return false;
        } else {
            out += c;
        }
    }
    return true;
}

bool ParseValue(std::string_view v, Value& out) {
    if (v.size() < 2 || v[1] != ':') return false;
    std::string_view body = v.substr(2);
    switch (v[0]) {
    case 'i': {
        std::string text(body);
        if (text.empty()) return false;
        char* end = nullptr;
        errno = 0;
        long n = std::strtol(text.c_str(), &end, 10);
        if (errno || *end || n < INT_MIN || n > INT_MAX) return false;
        out = static_cast<int>(n);
        return true;
    }
    case 's': {
        std::string s;
        if (!Unescape(body, s)) return false;
        out = std::move(s);
        return true;
    }
    case 'b': {
        if (body.size() % 2) return false;
        std::vector<uint8_t> b;
        b.reserve(body.size() / 2);
        for (size_t i = 0; i < body.size(); i += 2) {
            int h = HexDigit(body[i]), l = HexDigit(body[i + 1]);
            if (h < 0 || l < 0) return false;
            b.push_back(static_cast<uint8_t>(h * 16 + l));
        }
        out = std::move(b);
        return true;
    }
    default:
        return false;
    }
}

// Parses the whole text; false (and `out` empty) when anything is amiss.
bool Parse(const std::string& text, Map& out) {
    out.clear();
    std::vector<std::string_view> lines;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        if (nl == std::string_view::npos) return false;  // cut off: no newline at the end
        lines.push_back(rest.substr(0, nl));
        rest.remove_prefix(nl + 1);
    }
    if (lines.empty()) return false;
    const bool header = lines.front().starts_with("ORVIX-PROFILE"), end = lines.back() == kEnd;
    if (header != end || (header && (lines.size() < 2 || lines.front() != kHeader))) return false;
    const size_t first = header ? 1 : 0, stop = header ? lines.size() - 1 : lines.size();
    bool inSection = false;
    std::string section;
    for (size_t n = first; n < stop; ++n) {
        std::string_view line = lines[n];
        if (line.empty()) continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2) { out.clear(); return false; }
            if (!Unescape(line.substr(1, line.size() - 2), section)) { out.clear(); return false; }
            inSection = true;
            continue;
        }
        size_t eq = line.find('=');
        std::string key;
        Value v;
        if (!inSection || eq == std::string_view::npos || !Unescape(line.substr(0, eq), key) ||
            !ParseValue(line.substr(eq + 1), v)) {
            out.clear();
            return false;
        }
        out[{section, key}] = std::move(v);
    }
    return true;
}

std::string Format(const Map& values) {
    std::string text = std::string(kHeader) + "\n";
    const std::string* section = nullptr;
    for (const auto& [sk, v] : values) {
        if (!section || *section != sk.first) {
            section = &sk.first;
            text += "[" + Escape(sk.first) + "]\n";
        }
        text += Escape(sk.second) + "=";
        if (auto* i = std::get_if<int>(&v)) {
            text += "i:" + std::to_string(*i);
        } else if (auto* s = std::get_if<std::string>(&v)) {
            text += "s:" + Escape(*s);
        } else {
            text += "b:";
            for (uint8_t b : std::get<std::vector<uint8_t>>(v)) {
                text += kHex[b >> 4];
                text += kHex[b & 15];
            }
        }
        text += "\n";
    }
    text += std::string(kEnd) + "\n";
    return text;
}

class FileProfile final : public detail::MapProfile {
public:
    explicit FileProfile(std::string path) : m_path(std::move(path)) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (ReadWholeFile(m_path, bytes, kMaxProfileBytes, &error)) {
            std::string text(bytes.begin(), bytes.end());
            m_damaged = !Parse(text, m_values);
        } else if (::access(m_path.c_str(), F_OK) == 0) {
            // There but unreadable or far too large for a profile: never
            // loaded into memory, kept aside at the next save.
            m_damaged = true;
        }
        m_unreadable = m_damaged;
    }

    bool Unreadable() const override { return m_unreadable; }

    bool Flush() override {
        std::lock_guard lock(m_mutex);
        if (!m_dirty) return true;
        auto slash = m_path.rfind('/');
        if (slash != std::string::npos && slash > 0) MakeFolders(m_path.substr(0, slash));
        if (m_damaged) {
            // Keep what could not be read, for the user to look at.
            ::rename(m_path.c_str(), (m_path + ".damaged").c_str());
            m_damaged = false;
        }
        if (!WriteFileAtomic(m_path, Format(m_values))) return false;
        m_dirty = false;
        return true;
    }

private:
    std::string m_path;
    bool m_damaged = false;     // kept aside at the next save
    bool m_unreadable = false;  // as it was found
};

} // namespace

std::string ProfileFilePath(const std::string& programName) {
    return UserConfigHome() + kProfileKey + "/" + programName + ".profile";
}

std::unique_ptr<IProfile> MakeFileProfile(const std::string& path) { return std::make_unique<FileProfile>(path); }

} // namespace orvix
