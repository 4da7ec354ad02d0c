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
// first line but not the end line was cut short and is damaged: read as an
// empty profile, since a half-read profile could hand out a wrong value that
// looks right. A file written or edited by hand (with neither line, or with
// both) is read as a person writes it: CR LF or CR line ends, no line end
// after the last line, blanks around "=", values without their kind, a
// value in double quotes (the text inside them), comment lines (# or ;), a
// note after a number ("7 ; the port", read where a number is asked for,
// and "i:7 ; the port", the program's own form with a note after it),
// UTF-8 with its byte-order mark first, and UTF-16 with its byte-order mark
// (as Windows editors save it). A line that does not read, or whose value
// is not the number asked for (bare or of the text kind), is left out and
// named (SkippedLines), the rest kept; a file of which no line reads is
// damaged, and kept aside as "<file>.damaged" at the next save. A file read
// whole is rewritten in the program's form without a copy when that changes
// only its form (line ends, blanks, quotes, kinds, order); one whose rewrite
// would lose what the person wrote (a comment, a note the number leaves out,
// a key given twice, a line or value that did not read) is kept aside as it
// was read, as "<file>.as-written", at the first save. The program always
// writes the first form, UTF-8 without a byte-order mark, as every earlier
// version read it.
#include "profile.h"
#include "profile_map.h"

#include "file_io.h"
#include "program_paths.h"

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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

// `name`: a section's or key's name, whose blanks at either end are escaped
// too (a reader takes blanks around a name for a person's spacing).
std::string Escape(const std::string& s, bool name = false) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const bool endBlank = name && (c == ' ') && (i == 0 || i + 1 == s.size());
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '=' || c == '[' || c == ']' || endBlank) {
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

std::string_view TrimmedFront(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view Trimmed(std::string_view s) {
    s = TrimmedFront(s);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A line without its line end (LF, or CR LF) and the blanks before it. A
// value keeps its blanks at the end: a text may end in one.
std::string_view LineOf(std::string_view s) {
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return TrimmedFront(s);
}

// A bare value in double quotes: the text inside them ("7" gives 7, "a b"
// gives a b), with a note after the closing quote left out. nullopt when it
// is no such value: the text is then taken as it stands.
std::optional<std::string_view> Quoted(std::string_view v) {
    if (v.size() < 2 || v.front() != '"') return std::nullopt;
    if (v.back() == '"') return v.substr(1, v.size() - 2);
    const size_t close = v.rfind('"');
    if (close == 0) return std::nullopt;
    const std::string_view after = TrimmedFront(v.substr(close + 1));
    if (after.size() == v.size() - close - 1 || (after.front() != ';' && after.front() != '#')) return std::nullopt;
    return v.substr(1, close - 1);
}

// A value as a person writes it: with its kind ("i:7", "s:text", "b:00ff")
// as the program writes it, or bare ("7", "Lang\OrvixJpn.dll", "\"7\""),
// kept as the text it is, which reads as a number where it is one.
// `noteLeftOut` is set when a note after a number, bytes or a quoted text
// ("i:7 ; port", "\"7\" ; port") is no part of the value read, so that a
// rewrite would lose it.
bool ParseWrittenValue(std::string_view v, Value& out, bool& noteLeftOut) {
    v = TrimmedFront(v);
    if (v.size() >= 2 && v[1] == ':' && (v[0] == 'i' || v[0] == 's' || v[0] == 'b')) {
        // A text is as written; a number or bytes may have blanks and a
        // note after them.
        if (v[0] == 's') return ParseValue(v, out);
        v = Trimmed(v);
        if (ParseValue(v, out)) return true;
        const std::string bare = WithoutTrailingComment(std::string(v));
        if (bare.size() == v.size() || !ParseValue(bare, out)) return false;
        noteLeftOut = true;
        return true;
    }
    v = Trimmed(v);
    const std::optional<std::string_view> quoted = Quoted(v);
    if (quoted && v.back() != '"') noteLeftOut = true;
    out = std::string(quoted.value_or(v));
    return true;
}

// The text of a file in UTF-16 with its byte-order mark, as UTF-8; false
// when it does not decode (an odd byte count, a lone surrogate).
bool Utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& out) {
    if (bytes.size() % 2) return false;
    out.clear();
    out.reserve(bytes.size() * 3 / 2);
    auto unit = [&](size_t i) {
        const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return false;
            const uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

using LineMap = std::map<std::pair<std::string, std::string>, size_t>;

struct ParseResult {
    bool whole = false;              // false: nothing of it is to be trusted
    bool losesWritten = false;       // a rewrite would lose a comment, a note or a key given twice
    std::vector<size_t> skipped;     // numbers (from 1) of the lines left out
    LineMap valueLines;              // the line (from 1) each value was read from
};

// Reads every line it can. A file that begins with the program's first line
// must end with its end line (else it was cut short) and is otherwise
// refused whole, as is one that ends with the end line alone; a line that
// does not read is left out and the rest kept, and when no line read at all
// the file is refused. Lines may end in CR LF, the last may lack its line
// end, and blanks around names, "=" and values are no part of them.
ParseResult Parse(const std::string& fileText, Map& out) {
    out.clear();
    ParseResult result;
    std::string_view rest(fileText);
    // Windows editors save "Unicode" as UTF-16 with its byte-order mark.
    std::string decoded;
    const bool littleEndian = rest.starts_with("\xFF\xFE"), bigEndian = rest.starts_with("\xFE\xFF");
    if (littleEndian || bigEndian) {
        if (!Utf16ToUtf8(rest.substr(2), bigEndian, decoded)) return result;
        rest = decoded;
    }
    // A text editor saving UTF-8 may put its byte-order mark first.
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    // Lines end in LF, CR LF or a CR alone (as old Mac editors write).
    std::vector<std::string_view> lines;
    while (!rest.empty()) {
        size_t end = rest.find_first_of("\r\n");
        if (end == std::string_view::npos) end = rest.size();
        lines.push_back(LineOf(rest.substr(0, end)));
        size_t next = end;
        if (next < rest.size() && rest[next] == '\r') ++next;
        if (next < rest.size() && rest[next] == '\n') ++next;
        rest.remove_prefix(next == end ? rest.size() : next);
    }
    size_t last = lines.size();
    while (last > 0 && Trimmed(lines[last - 1]).empty()) --last;
    if (last == 0) return result;
    const bool header = lines.front().starts_with("ORVIX-PROFILE"), end = Trimmed(lines[last - 1]) == kEnd;
    if (header != end || (header && (last < 2 || Trimmed(lines.front()) != kHeader))) return result;
    const size_t first = header ? 1 : 0, stop = header ? last - 1 : last;
    bool inSection = false;
    size_t read = 0;  // values
    std::string section;
    for (size_t n = first; n < stop; ++n) {
        const std::string_view line = lines[n];
        if (Trimmed(line).empty()) continue;
        if (line.front() == '#' || line.front() == ';') {
            result.losesWritten = true;
            continue;
        }
        if (line.front() == '[') {
            const std::string_view line = Trimmed(lines[n]);
            // Keys below a section name that does not read cannot be placed.
            inSection = line.back() == ']' && line.size() >= 2 &&
                        Unescape(Trimmed(line.substr(1, line.size() - 2)), section);
            if (!inSection) result.skipped.push_back(n + 1);
            continue;
        }
        const size_t eq = line.find('=');
        std::string key;
        Value v;
        bool noteLeftOut = false;
        if (!inSection || eq == std::string_view::npos || !Unescape(Trimmed(line.substr(0, eq)), key) ||
            key.empty() || !ParseWrittenValue(line.substr(eq + 1), v, noteLeftOut)) {
            result.skipped.push_back(n + 1);
            continue;
        }
        // The later of a key given twice is the one read.
        if (noteLeftOut || out.count({section, key})) result.losesWritten = true;
        result.valueLines[{section, key}] = n + 1;
        out[{section, key}] = std::move(v);
        ++read;
    }
    if (read == 0 && !result.skipped.empty()) {
        out.clear();
        result.skipped.clear();
        result.valueLines.clear();
        return result;
    }
    result.whole = true;
    return result;
}

std::string Format(const Map& values) {
    std::string text = std::string(kHeader) + "\n";
    const std::string* section = nullptr;
    for (const auto& [sk, v] : values) {
        if (!section || *section != sk.first) {
            section = &sk.first;
            text += "[" + Escape(sk.first, true) + "]\n";
        }
        text += Escape(sk.second, true) + "=";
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
            m_original.assign(bytes.begin(), bytes.end());
            const ParseResult read = Parse(m_original, m_values);
            m_damaged = !read.whole;
            m_skippedLines = read.skipped;
            m_valueLines = read.valueLines;
            // A rewrite that changes only the form (by hand: line ends,
            // blanks, kinds, quotes) needs no copy; one that would lose what
            // the person wrote keeps the file aside before the first save.
            m_losesWritten = read.whole && (read.losesWritten || !read.skipped.empty());
            m_keepAside = m_losesWritten;
        } else if (::access(m_path.c_str(), F_OK) == 0) {
            // There but unreadable or far too large for a profile: never
            // loaded into memory, kept aside at the next save.
            m_damaged = true;
        }
        m_unreadable = m_damaged;
    }

    bool Unreadable() const override { return m_unreadable; }
    bool RewriteLosesWritten() const override { return m_losesWritten; }
    std::vector<size_t> SkippedLines() const override {
        std::lock_guard lock(m_mutex);
        std::vector<size_t> lines = m_skippedLines;
        lines.insert(lines.end(), m_unreadValueLines.begin(), m_unreadValueLines.end());
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        return lines;
    }

    bool Flush() override {
        std::lock_guard lock(m_mutex);
        // A value found not to read after the file was rewritten: the file
        // as it was read is written aside now, even with nothing to save.
        const bool keepNow = (m_damaged || m_keepAside) && !m_keptAside;
        // The start said the file is kept aside at the next save: it is,
        // with the program's form in its place, even when nothing changed,
        // so that the next start has nothing to say again.
        if (keepNow && !m_written) m_dirty = true;
        if (!m_dirty && !(keepNow && m_written)) return true;
        auto slash = m_path.rfind('/');
        if (slash != std::string::npos && slash > 0) MakeFolders(m_path.substr(0, slash));
        if (keepNow) {
            // Keep what the user wrote, for them to look at. Before the
            // first write it is still the file in place.
            const std::string aside = m_path + (m_damaged ? kProfileDamagedSuffix : kProfileAsWrittenSuffix);
            if (!m_written) {
                ::rename(m_path.c_str(), aside.c_str());
            } else if (!WriteFileAtomic(aside, m_original)) {
                return false;
            }
            m_damaged = m_keepAside = false;
            m_keptAside = true;
        }
        if (!m_dirty) return true;
        if (!WriteFileAtomic(m_path, Format(m_values))) return false;
        m_written = true;
        m_dirty = false;
        return true;
    }

protected:
    void ValueDidNotRead(const std::string& section, const std::string& key) const override {
        // Named by its line in the file as it was read, which is kept aside
        // (at once when it is still in place, else at the next save).
        if (auto it = m_valueLines.find({section, key}); it != m_valueLines.end()) {
            m_unreadValueLines.insert(it->second);
            m_keepAside = true;
        }
    }
    void ValueWritten(const std::string& section, const std::string& key) override {
        // The program's own value from here on: no line of the file holds it.
        m_valueLines.erase({section, key});
    }

private:
    std::string m_path;
    std::string m_original;     // the file as it was read
    bool m_damaged = false;     // kept aside at the next save
    bool m_unreadable = false;  // as it was found
    bool m_losesWritten = false;  // read whole, but its rewrite loses what the person wrote
    mutable bool m_keepAside = false;  // the file as read is kept aside at the next save
    bool m_keptAside = false;   // it was, in this run: never again over it
    bool m_written = false;     // the file in place is no longer the one read
    std::vector<size_t> m_skippedLines;
    LineMap m_valueLines;                           // the line each value read was on
    mutable std::set<size_t> m_unreadValueLines;    // of those, the ones asked for that did not read
};

} // namespace

std::string WithoutTrailingComment(const std::string& value) {
    for (size_t i = 0; i < value.size(); ++i) {
        if ((value[i] == ';' || value[i] == '#') && (i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t'))
            return std::string(Trimmed(std::string_view(value).substr(0, i)));
    }
    return value;
}

std::string ProfileFilePath(const std::string& programName) {
    return UserConfigHome() + kProfileKey + "/" + programName + ".profile";
}

std::unique_ptr<IProfile> MakeFileProfile(const std::string& path) { return std::make_unique<FileProfile>(path); }

} // namespace orvix
