/*
 * Reads, checks, sorts and writes the index of scenario files kept in one work folder. SetFolder
 * comes first, as it fixes the path that Load and Save use. Load turns the file's bytes into
 * entries through LoadText, which cuts each line with Tokens, marks doubtful entries with status
 * bits instead of dropping them, and sorts by id. Save goes the other way through SaveText, after
 * refusing texts the quoted form cannot hold. Text is CP949 in the file and UTF-8 in m_entries.
 */
#include "orvix/compiler/direct_scenario_list.h"

#include "orvix/compiler/compile_strings.h"
#include "platform/file_io.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>

namespace orvix {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparators = "= \"\t\n";

// Cuts a line as the C library's strtok does: leading separators are
// skipped, the token ends at the next separator, which is consumed.
class Tokens {
public:
    explicit Tokens(std::string_view s) : m_s(s) {}
    // The separators may change from call to call. Once "src" has been cut at its equals sign, a
    // call with the quotation mark alone skips the opening quote and runs to the closing one, so a
    // path with blanks or equals signs stays whole. Tokens are views into the given text, which
    // must outlive them.
    std::optional<std::string_view> Next(std::string_view seps) {
        while (m_pos < m_s.size() && seps.find(m_s[m_pos]) != std::string_view::npos) ++m_pos;
        if (m_pos >= m_s.size()) return std::nullopt;
        const size_t start = m_pos;
        while (m_pos < m_s.size() && seps.find(m_s[m_pos]) == std::string_view::npos) ++m_pos;
        const std::string_view token = m_s.substr(start, m_pos - start);
        if (m_pos < m_s.size()) ++m_pos;
        return token;
    }

private:
    std::string_view m_s;
    size_t m_pos = 0;
};

// Leading blanks, an optional sign and the digits that follow; 0 without
// digits; saturated at the int range.
int32_t ParseId(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    // The cap of 2^32 keeps v * 10 from overflowing on a long run of digits, yet lies outside the
    // int range so that the clamp still sees the excess: "99999999999" ends as INT_MAX, "-7x" as
    // -7.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<long long>(v * 10 + (s[i] - '0'), 1ll << 32);
    if (negative) v = -v;
    return static_cast<int32_t>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Only a regular file counts, so a folder of that name is reported as absent.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Header() {
    return Utf8ToCp949(LoadResString(IDS_REGISTERED_INDEX_HEADER) + LoadResString(IDS_REGISTERED_INDEX_VERSION) +
                       LoadResString(IDS_REGISTERED_INDEX_PLAY));
}

} // namespace

CDirectScenarioList::CDirectScenarioList() = default;

bool CDirectScenarioList::SetFolder(std::string folder) {
    if (folder.empty()) return false;
    if (folder.back() != '/') folder += '/';
    std::error_code ec;
    // A refused folder leaves the earlier one in force. Entries already loaded stay in either
    // case, and a later Load adds to them.
    if (!fs::is_directory(folder, ec)) return false;
    m_strFolder = folder;
    m_strIndexPath = m_strFolder + m_strFileName;
    return true;
}

// Replaces an index already there with the bare header; Load therefore calls it only when it finds
// no regular file.
bool CDirectScenarioList::CreateIndexFile() {
    if (m_strFolder.empty()) return false;
    return WriteFileAtomic(m_strIndexPath, Header());
}

void CDirectScenarioList::LoadText(const std::string& text) {
    // The ids already in the list, so that a long file loads in linear time.
    std::unordered_set<int32_t> ids;
    // Because earlier entries count too, loading the same file twice marks the second copy of each
    // entry as a duplicate.
    for (const DirectScenarioEntry& e : m_entries) ids.insert(e.id);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // A NUL ends the line, as it ends a C string.
        if (const size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
            line.remove_prefix(1);
        // Lines passed over here are not remembered, so a later Save does not write them back.
        if (line.empty() || line.front() != '<' || line.find("media", 1) == std::string_view::npos) continue;

        DirectScenarioEntry e;
        bool any = false;
        Tokens tokens(line);
        // Keys may come in any order; a word that is no key, such as "<media" or the closing ">",
        // is passed over.
        while (auto token = tokens.Next(kSeparators)) {
            std::string* target = nullptr;
            if (*token == "src") target = &e.path;
            else if (*token == "dscp") target = &e.description;
            else if (*token == "mdate") target = &e.modified;
            if (target) {
                // A key with nothing after it has no value.
                if (auto value = tokens.Next("\"")) {
                    *target = Cp949ToUtf8(*value);
                    any = true;
                }
            } else if (*token == "id") {
                if (auto value = tokens.Next(kSeparators)) {
                    e.id = ParseId(*value);
                    any = true;
                }
            }
        }
        if (!any) continue;
        // An entry without an id keeps the default -1 and is marked here. The bits add up: a
        // second such entry whose file is gone gets 1 + 2 + 4 = 7. The first holder of an id is
        // not marked as a duplicate, only later ones are.
        if (e.id < 0) e.status |= kEntryNegativeId;
        if (!ids.insert(e.id).second) e.status |= kEntryDuplicateId;
        if (!FileExists(e.path)) e.status |= kEntryFileMissing;
        m_entries.push_back(std::move(e));
    }
    // Stability keeps the first holder of an id ahead of its duplicates, so after a load FindById
    // returns that one.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const DirectScenarioEntry& a, const DirectScenarioEntry& b) { return CompareById(a, b) < 0; });
}

bool CDirectScenarioList::Load() {
    if (m_strFolder.empty()) return false;
    if (!FileExists(m_strIndexPath) && !CreateIndexFile()) return false;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(m_strIndexPath, bytes, kMaxIndexBytes)) return false;
    LoadText(std::string(bytes.begin(), bytes.end()));
    return true;
}

std::string CDirectScenarioList::SaveText() const {
    std::string out = Header() + "\r\n";
    for (const DirectScenarioEntry& e : m_entries) {
        // LoadText ends src, dscp and mdate at the next quotation mark, so these quotes are part
        // of the format. The status is left out because loading works it out anew.
        out += "<media src=\"" + Utf8ToCp949(e.path) + "\" id=\"" + std::to_string(e.id) + "\" dscp=\"" +
               Utf8ToCp949(e.description) + "\" mdate=\"" + Utf8ToCp949(e.modified) + "\">\r\n";
    }
    return out;
}

bool CDirectScenarioList::Save() {
    if (m_strFolder.empty()) return false;
    // The check runs over the whole list before anything is written: a quotation mark would end
    // its value early, and a line feed would split the entry in two. SaveText makes no such check
    // itself.
    for (const DirectScenarioEntry& e : m_entries)
        if (!IsStorableEntryText(e.path) || !IsStorableEntryText(e.description) || !IsStorableEntryText(e.modified))
            return false;
    return WriteFileAtomic(m_strIndexPath, SaveText());
}

// In sorted order, the first id greater than its index leaves that index free: {0, 1, 3} gives 2.
// Negative or repeated ids shift the count, so the result is unused but not always the lowest: {0,
// 0, 1} gives 3. The comparison is signed, as -1 would turn into a huge number against a size_t.
int CDirectScenarioList::FindFreeId() const {
    std::vector<int32_t> ids;
    ids.reserve(m_entries.size());
    for (const DirectScenarioEntry& e : m_entries) ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    for (size_t i = 0; i < ids.size(); ++i)
        if (static_cast<long long>(ids[i]) > static_cast<long long>(i)) return static_cast<int>(i);
    return static_cast<int>(ids.size());
}

int CDirectScenarioList::FindById(int id) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id) return static_cast<int>(i);
    return -1;
}

int CDirectScenarioList::CompareById(const DirectScenarioEntry& a, const DirectScenarioEntry& b) {
    // Compared rather than subtracted, since the difference of two ids at opposite ends of the int
    // range would overflow.
    return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

bool IsStorableEntryText(const std::string& text) {
    // Without the unsigned cast, the bytes from 0x80 up in UTF-8 text would be negative where char
    // is signed, and Korean text would be refused.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string FileModifiedText(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    std::tm local{};
    const std::time_t t = st.st_mtime;
    if (!localtime_r(&t, &local)) return {};
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; zero padding gives the 14
    // digits of the entry's default text.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

} // namespace orvix
