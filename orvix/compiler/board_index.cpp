// The board file index: which source each numbered item file on a board
// was made from. Kept as "index.dat" in the board's folder: CP949 text, one
// "{//" ... "}" block per source, lines ended by a line feed.
#include "orvix/compiler/build_tools.h"
#include "platform/content_digest.h"

#include "platform/file_io.h"
#include "platform/program_paths.h"
#include "platform/reasons.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix {
namespace {

// Slots run from 0 to this one. Number 0 marks an empty entry, so no file is stored under it.
constexpr int kLastSlot = kBoardFileSlots - 1;

bool InSlotRange(int n) { return n >= 1 && n <= kLastSlot; }

// Empty slots carry an empty key too; they never match a source.
bool Holds(const BoardFileEntry& e, const std::string& key) { return e.fileNumber != 0 && e.sourceKey == key; }

// Kinds whose one source fills several numbered files, told apart by their part; part 0 is the
// first.
bool IsMultiPartKind(int kind) { return kind == 256 || kind == 0x4400; }

// Strips the carriage return as well, so an index with CR LF line ends parses the same.
std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The number is used as the subscript unchecked: callers test it with InSlotRange first. A second
// entry with the same number replaces the first.
void Store(BoardFileIndex& index, const BoardFileEntry& entry, int& highest) {
    index[static_cast<size_t>(entry.fileNumber)] = entry;
    highest = std::max(highest, entry.fileNumber);
}

// The file the key names: the key itself, or for a built-in the package
// below the package folder (the key up to its "?").
std::string SourceFile(const BoardFileEntry& entry, const std::string& imagePackageDir) {
    // The two strings are joined as they are, so the package folder must end in a separator. A key
    // "a.pkg?12" names "a.pkg" below it; without a "?" the whole key is used.
    if (entry.sourceKind != 3) return entry.sourceKey;
    return imagePackageDir + entry.sourceKey.substr(0, entry.sourceKey.find('?'));
}

// Current: the stamp recorded equals the source's present stamp, so a
// source replaced by an older copy is made again too.
bool IsCurrent(const BoardFileEntry& entry, const std::string& file) {
    struct stat st {};
    // A source that is missing or cannot be reached is never current.
    if (::stat(file.c_str(), &st) != 0) return false;
    return static_cast<PackedTime>(entry.sourceTime) == CBuildTools::PackTime(st.st_mtime);
}

int LastSearched(int n) { return std::min(n, kLastSlot); }

} // namespace

// Adds the blocks of the text to the index without clearing it first, and returns the highest
// number stored, or 0. A block can hold several files: with Type=10, Part=1, Type=11 and "}", the
// Part line stores file 10 as part 0, and the brace stores file 11 as part 1 with the same source,
// path and stamp.
int CBuildTools::ParseBoardIndex(BoardFileIndex& index, const std::string& text) {
    BoardFileEntry work;
    int highest = 0;
    bool inBlock = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its line feed; pos then moves past the end and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;
        if (!inBlock) {
            if (line[0] == '{') {
                inBlock = true;
                // A fresh entry per block keeps values of the previous source from leaking into
                // this one.
                work = BoardFileEntry{};
            }
            continue;
        }
        if (line[0] == '}') {
            if (InSlotRange(work.fileNumber)) {
                Store(index, work, highest);
                inBlock = false;
            }
            continue;
        }
        // Split at the first "=", so a path that contains one stays whole.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = Upper(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        if (name == "TYPE") work.fileNumber = ParseInt(value, 0);
        else if (name == "SRC") work.sourceKind = ParseInt(value, 0);
        else if (name == "MODIFIED") work.sourceTime = ParseInt(value, 0);
        else if (name == "KSIZE") work.packedSize = ParseInt(value, 0);
        else if (name == "PATH") work.sourceKey = Cp949ToUtf8(value);
        else if (name == "PART" && InSlotRange(work.fileNumber)) {
            // The entry gathered so far must be stored before its part changes; the lines after
            // this one overwrite the number and size in the same work entry.
            Store(index, work, highest);
            work.part = ParseInt(value, 0);
        }
    }
    return highest;
}

int CBuildTools::ReadBoardIndex(BoardFileIndex& index, const std::string& path) {
    std::vector<uint8_t> bytes;
    // An index that cannot be read leaves the entries as they were and gives 0, the same answer as
    // an index without entries.
    if (!ReadWholeFile(path, bytes, kMaxIndexFileBytes)) return 0;
    return ParseBoardIndex(index, std::string(bytes.begin(), bytes.end()));
}

// Empties the entries up to n whose number the board does not report. Entries with no packed size
// are kept, and n of 0 or less changes nothing.
bool CBuildTools::DropEntriesNotOnBoard(BoardFileIndex& index, const std::vector<uint16_t>& onBoard, int n) {
    if (n <= 0) return true;
    const int last = std::min(n, kLastSlot);
    std::vector<uint8_t> held(static_cast<size_t>(last) + 1, 0);
    // Reported numbers above the last slot looked at are skipped, because held has no place for
    // them.
    for (uint16_t number : onBoard)
        if (number <= last) held[number] = 1;
    for (int j = 0; j <= last; ++j)
        if (!held[static_cast<size_t>(j)] && index[static_cast<size_t>(j)].packedSize > 0)
            index[static_cast<size_t>(j)] = BoardFileEntry{};
    return true;
}

// Has to run before the first entry: a count left from an earlier index would put a closing brace
// at the top. The count is of entries, not of blocks.
bool CBuildTools::BeginBoardIndex(std::ostream&) {
    m_nBlockCount = 0;
    return true;
}

bool CBuildTools::WriteBoardIndexEntry(std::ostream& out, const BoardFileEntry& e) {
    // An entry joins the open block only if it is a later part and the entry just written had the
    // same source. The order in which entries are passed therefore decides how they are grouped.
    const bool laterPart =
        IsMultiPartKind(e.sourceKind) && e.part != 0 && m_nBlockCount > 0 && e.sourceKey == m_strLastKey;
    if (!laterPart) {
        // A block stays open after its entry in case parts follow, so the next block closes it;
        // EndBoardIndex closes the last one.
        if (m_nBlockCount > 0) out << "}\n";
        out << "{//\n";
        out << "Type=" << e.fileNumber << '\n';
        out << "Src=" << e.sourceKind << '\n';
        out << "Path=" << Utf8ToCp949(e.sourceKey) << '\n';
        out << "Modified=" << e.sourceTime << '\n';
    } else {
        // Part has to come before Type: ParseBoardIndex stores the previous file when it meets
        // Part, and a Type line ahead of it would already have replaced that file's number.
        out << "Part=" << e.part << '\n';
        out << "Type=" << e.fileNumber << '\n';
    }
    out << "Ksize=" << e.packedSize << '\n';
    m_strLastKey = e.sourceKey;
    ++m_nBlockCount;
    return true;
}

// For an index without entries this brace is the whole text; the parser skips it because no block
// is open.
bool CBuildTools::EndBoardIndex(std::ostream& out) {
    out << "}\n";
    return true;
}

// Builds the whole text in memory first, then replaces the file in one step. With a source's parts
// in 5 and 7 and another source in 6, the order written is 5, 7, 6.
bool CBuildTools::WriteBoardIndexFile(const std::string& path, const BoardFileIndex& index) {
    std::ostringstream text;
    m_strLastKey.clear();
    BeginBoardIndex(text);
    // By number, each animation's or movie's later parts right after its
    // first in part order: parts that lie apart (another source took the
    // number between them) stay in the block of their source.
    std::vector<bool> written(index.size(), false);
    std::vector<size_t> later;
    for (size_t i = 0; i < index.size(); ++i) {
        const BoardFileEntry& e = index[i];
        // Skips the empty slots and the later parts already written along with their first.
        if (written[i] || !InSlotRange(e.fileNumber)) continue;
        WriteBoardIndexEntry(text, e);
        written[i] = true;
        if (!IsMultiPartKind(e.sourceKind) || e.part != 0) continue;
        later.clear();
        for (size_t j = i + 1; j < index.size(); ++j) {
            const BoardFileEntry& p = index[j];
            if (!written[j] && InSlotRange(p.fileNumber) && p.part > 0 && p.sourceKind == e.sourceKind &&
                p.sourceKey == e.sourceKey)
                later.push_back(j);
        }
        // Stable, so entries with equal parts stay in number order.
        std::stable_sort(later.begin(), later.end(), [&](size_t a, size_t b) { return index[a].part < index[b].part; });
        for (size_t j : later) {
            WriteBoardIndexEntry(text, index[j]);
            written[j] = true;
        }
    }
    EndBoardIndex(text);
    // Written beside, flushed once and renamed over the old index, as the
    // item board files it names are: a crash leaves the old index or the
    // whole new one, never a named index the disk has not stored.
    if (!WriteFileAtomic(path, text.str())) return false;
    const size_t slash = path.find_last_of("/\\");
    // The note goes only after the new index is in place; a failed write returned above and leaves
    // it standing.
    ClearReplacingNote(slash == std::string::npos ? std::string(".") : path.substr(0, slash));
    return true;
}

namespace {
constexpr const char* kReplacingHead = "ORVIX-REPLACING 1";
// The closing line shows that the note was written to its end.
constexpr const char* kReplacingEnd = "#end";
// A note of every number is about 10 KB.
constexpr uint64_t kMaxReplacingNoteBytes = 64u << 10;
} // namespace

// An unreadable note counts as naming every number, since it cannot be told which ones it held.
bool CBuildTools::ReplacingNote::Names(int number) const {
    return unreadable || std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

std::string CBuildTools::ReplacingNotePath(const std::string& boardFolder) {
    return boardFolder + "/replacing.dat";
}

// Strict on purpose of the answer: one bad line or a missing end makes the whole note false. The
// numbers may then be partly filled, so only the result tells whether they count. A head and an
// end with nothing between them are a valid, empty note.
bool CBuildTools::ParseReplacingNote(const std::string& text, std::vector<int>& numbers) {
    numbers.clear();
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string::npos) return false;  // cut short
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    if (lines.size() < 2 || lines.front() != kReplacingHead || lines.back() != kReplacingEnd) return false;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& l = lines[i];
        // At most four plain digits, so ParseInt never meets a sign, a blank or an overflow.
        if (l.empty() || l.size() > 4 || l.find_first_not_of("0123456789") != std::string::npos) return false;
        const int n = ParseInt(l, 0);
        if (n < kFirstItemFileNumber || n > kLastSlot) return false;
        numbers.push_back(n);
    }
    return true;
}

// Leaves out numbers outside the item-file range, because a single one would make
// ParseReplacingNote refuse the whole note.
std::string CBuildTools::FormatReplacingNote(const std::vector<int>& numbers) {
    std::string text = std::string(kReplacingHead) + "\n";
    for (int n : numbers)
        if (n >= kFirstItemFileNumber && n <= kLastSlot) text += std::to_string(n) + "\n";
    return text + kReplacingEnd + "\n";
}

// Tells three states apart: no note, a note that reads, and one that is there but does not read.
// An empty name means the note in the board folder itself.
CBuildTools::ReplacingNote CBuildTools::ReadReplacingNote(const std::string& boardFolder, const std::string& name) {
    ReplacingNote note;
    const std::string path = name.empty() ? ReplacingNotePath(boardFolder) : boardFolder + "/" + name;
    struct stat st {};
    // Only a name that does not exist counts as no note. Since lstat does not follow links, a
    // dangling link is present, and other errors go on to the read.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return note;
    note.present = true;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, kMaxReplacingNoteBytes) ||
        !ParseReplacingNote(std::string(bytes.begin(), bytes.end()), note.numbers))
        note.unreadable = true;
    return note;
}

bool CBuildTools::WriteReplacingNote(const std::string& boardFolder, const std::vector<int>& numbers,
                                     std::string* error) {
    return WriteFileAtomic(ReplacingNotePath(boardFolder), FormatReplacingNote(numbers), error);
}

void CBuildTools::ClearReplacingNote(const std::string& boardFolder) {
    ::unlink(ReplacingNotePath(boardFolder).c_str());
}

namespace {
// The board folder as one name, however it was reached (a relative path,
// a link, a trailing separator).
std::string FolderIdentity(const std::string& boardFolder) {
    std::string folder = boardFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::error_code ec;
    // The weak form accepts a path whose last parts do not exist yet. If it fails, the name
    // without trailing separators serves instead.
    const std::filesystem::path real = std::filesystem::weakly_canonical(folder, ec);
    return ec ? folder : real.string();
}
std::string RecordsFolder(const std::string& records) {
    std::string folder = records.empty() ? UserDataFolder() + "boards/" : records;
    if (folder.back() != '/') folder += '/';
    return folder;
}
// The hash ends up in file names, so a change to it would leave the kept records of existing
// boards unfound.
uint64_t Fnv1a64(const void* data, size_t size) {
    uint64_t hash = 0xCBF29CE484222325ull;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}
// A fixed, short file name per board folder (FNV-1a of the folder's name)
// in the records folder: "<stem>-<hash>.dat".
std::string KeptPath(const char* stem, const std::string& boardFolder, const std::string& records) {
    const std::string identity = FolderIdentity(boardFolder);
    // The longest stem, "replacing", needs 9 + 1 + 16 + 4 characters and the terminator, 31 in
    // all.
    char name[48];
    std::snprintf(name, sizeof name, "%s-%016llx.dat", stem,
                  static_cast<unsigned long long>(Fnv1a64(identity.data(), identity.size())));
    return RecordsFolder(records) + name;
}
// Form 2 holds SHA-256; a form-1 file (a shorter hash) matches no index,
// so the next compile after it trusts no number and sends them all.
constexpr const char* kIndexDigestHead = "ORVIX-INDEX-DIGEST 2";
// The digest line of "index.dat" as it is now; "" when it cannot be read.
std::string IndexDigestLine(const std::string& boardFolder) {
    std::vector<uint8_t> bytes;
    const std::string path = boardFolder + "/index.dat";
    struct stat st {};
    // A missing index is treated as one of no bytes, so its line starts with "0 " and differs from
    // the empty string given for a read failure.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) bytes.clear();
    else if (!ReadWholeFile(path, bytes, CBuildTools::kMaxIndexFileBytes)) return {};
    std::string line = std::to_string(bytes.size()) + " ";
    for (uint8_t b : Sha256Of(bytes)) {
        static const char kHex[] = "0123456789abcdef";
        // High half first: byte 0x3F becomes "3f".
        line += kHex[b >> 4];
        line += kHex[b & 15];
    }
    return line;
}
} // namespace

std::string CBuildTools::ReplacingRecordPath(const std::string& boardFolder, const std::string& records) {
    return KeptPath("replacing", boardFolder, records);
}

std::string CBuildTools::IndexDigestPath(const std::string& boardFolder, const std::string& records) {
    return KeptPath("index", boardFolder, records);
}

bool CBuildTools::KeepIndexDigest(const std::string& boardFolder, const std::string& records, std::string* error) {
    const std::string line = IndexDigestLine(boardFolder), path = IndexDigestPath(boardFolder, records);
    if (line.empty()) {
        // An index that does not read matches nothing kept.
        ::unlink(path.c_str());
        if (error) *error = boardFolder + "/index.dat: " + ReasonText(Reason::FileCannotRead);
        return false;
    }
    const std::string folder = RecordsFolder(records);
    if (!MakeFolders(folder)) {
        if (error) *error = folder + ": " + ReasonText(Reason::FolderCannotCreate);
        return false;
    }
    // IndexMatchesKeptDigest rebuilds this same text, so the two must change together.
    return WriteFileAtomic(path, std::string(kIndexDigestHead) + "\n" + line + "\n#end\n", error);
}

bool CBuildTools::IndexMatchesKeptDigest(const std::string& boardFolder, const std::string& records) {
    const std::string path = IndexDigestPath(boardFolder, records);
    struct stat st {};
    // With no digest kept there is nothing to compare against, and the answer is true.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
    std::vector<uint8_t> kept;
    if (!ReadWholeFile(path, kept, 4096)) return false;
    const std::string line = IndexDigestLine(boardFolder);
    // Compares the whole kept file, head and end line included, so a cut file or one of another
    // form does not match.
    return !line.empty() && std::string(kept.begin(), kept.end()) ==
                                std::string(kIndexDigestHead) + "\n" + line + "\n#end\n";
}

CBuildTools::ReplacingNote CBuildTools::ReadReplacingRecord(const std::string& boardFolder,
                                                             const std::string& records) {
    const std::string path = ReplacingRecordPath(boardFolder, records);
    // KeptPath always puts a folder ending in "/" before the name, so the separator is found.
    const size_t slash = path.rfind('/');
    return ReadReplacingNote(path.substr(0, slash), path.substr(slash + 1));
}

bool CBuildTools::WriteReplacingRecord(const std::string& boardFolder, const std::vector<int>& numbers,
                                       const std::string& records, std::string* error) {
    // The records folder may not exist yet, and the atomic write needs it to place its file.
    const std::string folder = RecordsFolder(records);
    if (!MakeFolders(folder)) {
        if (error) *error = folder + ": " + ReasonText(Reason::FolderCannotCreate);
        return false;
    }
    return WriteFileAtomic(ReplacingRecordPath(boardFolder, records), FormatReplacingNote(numbers), error);
}

void CBuildTools::ClearReplacingRecord(const std::string& boardFolder, const std::string& records) {
    ::unlink(ReplacingRecordPath(boardFolder, records).c_str());
}

// Merges the board folder's kind of note with another: either being present or unreadable carries
// over. The set sorts and drops duplicates, so 5, 3 and 3, 9 give 3, 5, 9.
CBuildTools::ReplacingNote CBuildTools::JoinNotes(const ReplacingNote& a, const ReplacingNote& b) {
    ReplacingNote both;
    both.present = a.present || b.present;
    both.unreadable = a.unreadable || b.unreadable;
    std::set<int> numbers(a.numbers.begin(), a.numbers.end());
    numbers.insert(b.numbers.begin(), b.numbers.end());
    both.numbers.assign(numbers.begin(), numbers.end());
    return both;
}

// Returns the lowest number up to n whose source matches and is unchanged, or 0, which is never a
// valid file number. For a built-in the stamp compared is that of its package.
int CBuildTools::FindCurrentEntry(const BoardFileIndex& index, const std::string& key, int n,
                                  const std::string& imagePackageDir) {
    for (int j = 1; j <= LastSearched(n); ++j) {
        const BoardFileEntry& e = index[static_cast<size_t>(j)];
        if (Holds(e, key) && IsCurrent(e, SourceFile(e, imagePackageDir))) return j;
    }
    return 0;
}

int CBuildTools::CountCurrentEntries(const BoardFileIndex& index, const std::string& key, int n) {
    int count = 0;
    for (int j = 1; j <= LastSearched(n); ++j) {
        const BoardFileEntry& e = index[static_cast<size_t>(j)];
        // Here the key itself is taken as the path; no package folder is involved.
        if (Holds(e, key) && IsCurrent(e, key)) ++count;
    }
    return count;
}

// Clears the entry and its used mark together, so that FindFreeFileNumber can give the number out
// again.
void CBuildTools::RemoveEntriesForSource(BoardFileIndex& index, UsedNumbers& used, const std::string& key, int n) {
    for (int j = 1; j <= LastSearched(n); ++j) {
        if (!Holds(index[static_cast<size_t>(j)], key)) continue;
        index[static_cast<size_t>(j)] = BoardFileEntry{};
        if (static_cast<size_t>(j) < used.size()) used[static_cast<size_t>(j)] = 0;
    }
}

// Reserves every number the source holds, whether or not its stamp is current, and returns how
// many entries matched. A number beyond the end of used is counted but has no mark to set.
int CBuildTools::MarkEntriesUsed(UsedNumbers& used, const BoardFileIndex& index, const std::string& key, int n) {
    int count = 0;
    for (int j = 1; j <= LastSearched(n); ++j) {
        if (!Holds(index[static_cast<size_t>(j)], key)) continue;
        if (static_cast<size_t>(j) < used.size()) used[static_cast<size_t>(j)] = 1;
        ++count;
    }
    return count;
}

// Gives the first unused number from start on: with 10 and 11 taken, a start of 10 gives 12.
// Numbers past the end of used count as free. Callers must tell two failures apart: 0 for a start
// out of range, and kBoardFileSlots when every number is taken.
int CBuildTools::FindFreeFileNumber(const UsedNumbers& used, int start) {
    if (start <= 0 || start > kLastSlot) return 0;
    for (int j = start; j <= kLastSlot; ++j)
        if (static_cast<size_t>(j) >= used.size() || used[static_cast<size_t>(j)] == 0) return j;
    return kBoardFileSlots;
}

} // namespace orvix
