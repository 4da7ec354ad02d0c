// CBuildTools: the small tool object through which the compiler, the frame
// and the transfer dialogs run the compressor and wait for it, stamp files
// with packed times, and test and create folders and files. Construct one on
// the stack for one operation.
//
// Running the compressor: note the old output, RunHidden, and only when it
// returned true WaitForProcess; then check the exit status and that the
// output exists and is not the file that was there before.
// PackWithCompressor does all of that.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include "orvix/compiler/frame_encoders.h"
#include "orvix/model/compile_services.h"
#include "platform/process.h"

#include <iosfwd>
#include <vector>

namespace orvix {

// A local date and time in 32 bits, least significant first: seconds/2 (5),
// minutes (6), hours (5), day-1 (5), month-1 (4), (year-2000) mod 128 (7).
// Stamps of years 2000-2127 compare as plain unsigned numbers.
using PackedTime = uint32_t;

// The caller-owned record of one hidden run: what was started, and after
// WaitForProcess how it ended.
struct HiddenRun {
    ProcessOptions options;  // program, the data file's bare name, its folder
    Process process;
    ProcessExit exit;        // filled by WaitForProcess
    bool timedOut = false;   // WaitForProcess gave up and ended the child
};

class CBuildTools {
public:
    static constexpr std::chrono::milliseconds kDefaultProcessTimeout{120000};

    CBuildTools() = default;
    virtual ~CBuildTools() = default;
    CBuildTools(const CBuildTools&) = delete;
    CBuildTools& operator=(const CBuildTools&) = delete;

    // Starts `programPath` hidden with the data file's bare name as its only
    // argument and the data file's folder as working folder (no shell).
    // False, starting nothing, when the data file cannot be opened for
    // reading or the program cannot be started. `environment`: changes to
    // the caller's environment for the program, as ProcessOptions has them.
    // With `callerFlushes` the compressor is told on its command line
    // (source, target, "--caller-flushes") that the caller flushes its
    // output.
    bool RunHidden(HiddenRun& run, const std::string& programPath, const std::string& dataFilePath,
                   std::vector<std::string> environment = {}, bool callerFlushes = false);
    // Waits until the process started by RunHidden ends, pumping messages
    // meanwhile and sleeping between polls. True when it ended within the
    // time-out (its status is then in run.exit); false when there was nothing
    // to wait for or the time-out passed (the child is then ended).
    bool WaitForProcess(HiddenRun& run, std::chrono::milliseconds timeout = kDefaultProcessTimeout);
    // Lets the user interface handle everything pending.
    void PumpMessages();

    // Packs dataFilePath with the compressor at programPath into the file
    // named by the compressor's rule (last three characters -> "kzp"). True
    // when the compressor ended with status 0 and a new packed file exists
    // (an old one left as it was does not count); *packedPath receives its
    // path. After a failed, killed or timed-out run an old packed file the
    // compressor did not touch stays as it was. A whole container the run
    // put there stays too (the compressor renames only a whole one into
    // place, and a run ended between that rename and its exit has replaced
    // the old file already); anything else it wrote there (half a
    // container, from a compressor writing in place) is removed. With
    // `flushed` the compressor flushes the packed file and its name to the
    // disk; without it the compressor leaves that to the caller, which
    // flushes the file and its folder itself (many files in one pass).
    // `why`, when given, gets how a failed run ended.
    bool PackWithCompressor(const std::string& programPath, const std::string& dataFilePath,
                            std::string* packedPath = nullptr,
                            std::chrono::milliseconds timeout = kDefaultProcessTimeout, bool flushed = true,
                            std::string* why = nullptr);

    // Times are taken in the process's local time zone.
    static PackedTime PackTime(std::time_t t);
    static PackedTime PackTime(const std::tm& local);
    static PackedTime PackTimeNow();
    // The file's last-modified time; 0 when its status cannot be read.
    static PackedTime PackFileTime(const std::string& path);

    // Creates the file or truncates it to length 0. On failure shows the
    // system's message for it and returns false.
    bool CreateEmptyFile(const std::string& path);
    // True when exactly this file exists, or was created empty because
    // `create` is set.
    bool EnsureFile(const std::string& path, bool create);
    // True when the folder (path ending in a separator) exists, or was
    // created (one level) because `create` is set.
    bool FolderExists(const std::string& path, bool create);
    // Drops one trailing separator and creates exactly that folder; its
    // parent must exist. True when the folder was created.
    bool MakeFolder(const std::string& path);
    // An optional '-' and the decimal digits that follow, from `start`;
    // stops at the first non-digit; no digits give 0. Saturates at the int
    // range instead of overflowing.
    static int ParseInt(const std::string& text, size_t start);

    // The compressor's target name for a data file.
    static std::string PackedFileName(const std::string& dataFilePath);

    // ---- The board file index ("index.dat": CP949 text, LF lines) ----
    // A used-number list: kBoardFileSlots flags, non-zero = taken.
    using UsedNumbers = std::vector<uint8_t>;
    // Files larger than this are refused unread: 2048 entries with long
    // paths stay far below it.
    static constexpr uint64_t kMaxIndexFileBytes = 16u << 20;

    // Fills the slots named in the file; other slots keep their contents.
    // The highest number stored; 0 when none or the file cannot be read.
    int ReadBoardIndex(BoardFileIndex& index, const std::string& path);
    // The same from text already in memory.
    static int ParseBoardIndex(BoardFileIndex& index, const std::string& text);
    // Empties every slot 0..n with a packed size above 0 whose number the
    // board does not report. Numbers outside 0..n are ignored.
    bool DropEntriesNotOnBoard(BoardFileIndex& index, const std::vector<uint16_t>& onBoard, int n);
    bool BeginBoardIndex(std::ostream& out);
    // An entry's lines. A first part (or an entry of another source) opens
    // a block of its own; only later parts of one animation or movie join
    // the block of the part before them.
    bool WriteBoardIndexEntry(std::ostream& out, const BoardFileEntry& entry);
    bool EndBoardIndex(std::ostream& out);
    // Writes every filled slot of `index` as "index.dat" at `path`, through
    // a file beside it that is renamed over "index.dat" only once it is whole. The
    // index written says what the board holds (its callers write it from
    // the board's side of a transfer), so the note of numbers being
    // replaced in that folder has served and goes (ClearReplacingNote).
    bool WriteBoardIndexFile(const std::string& path, const BoardFileIndex& index);

    // The first number 1..min(n, 2047) whose entry has this key and whose
    // stamp equals the source's present stamp; 0 when none. Built-ins
    // (kind 3) find their package below imagePackageDir.
    static int FindCurrentEntry(const BoardFileIndex& index, const std::string& key, int n,
                                const std::string& imagePackageDir = {});
    // Slots 1..min(n, 2047) with this key current against the file the key
    // names.
    static int CountCurrentEntries(const BoardFileIndex& index, const std::string& key, int n);
    static void RemoveEntriesForSource(BoardFileIndex& index, UsedNumbers& used, const std::string& key, int n);
    static int MarkEntriesUsed(UsedNumbers& used, const BoardFileIndex& index, const std::string& key, int n);
    // The first number at or after `start` that is not taken; 0 when start
    // is 0 or above 2047; kBoardFileSlots (2048) when all are taken, which
    // is no number: callers fail on it.
    static int FindFreeFileNumber(const UsedNumbers& used, int start);

    // ---- The note of numbers being replaced ("replacing.dat") ----
    // Before a compile renames new files over numbers of a board folder it
    // notes those numbers there, on the disk; the note goes only once
    // "index.dat" is written again from what the board then holds. Until
    // then "index.dat" may name such a number for the item it held before
    // (a transmit ended by a signal, a kill or a power cut between the
    // renames and the index), so no compile trusts it for any number the
    // note names. Text: "ORVIX-REPLACING 1", one number (24-2047) a line,
    // "#end".
    struct ReplacingNote {
        bool present = false;
        // A note is there that does not read as one: no number is trusted.
        bool unreadable = false;
        std::vector<int> numbers;
        // Whether `number` is not to be trusted.
        bool Names(int number) const;
    };
    // `name`: another file of the same text in that folder.
    static ReplacingNote ReadReplacingNote(const std::string& boardFolder, const std::string& name = {});
    // False when `text` is no whole note.
    static bool ParseReplacingNote(const std::string& text, std::vector<int>& numbers);
    static std::string FormatReplacingNote(const std::vector<int>& numbers);
    // Written beside and renamed into place, flushed with its folder, so
    // that it is on the disk before any rename that follows.
    static bool WriteReplacingNote(const std::string& boardFolder, const std::vector<int>& numbers,
                                   std::string* error = nullptr);
    // No flush: a note that comes back after a crash only has numbers made
    // and sent again.
    static void ClearReplacingNote(const std::string& boardFolder);
    static std::string ReplacingNotePath(const std::string& boardFolder);

    // ---- The same numbers, kept outside the board folder ----
    // A board folder may be put back from a copy made before a transmit
    // that was ended between its renames and its index: the note is not in
    // the copy, and its index names those numbers for what they held
    // before, while the board holds the new files. So the numbers are also
    // kept per board folder in the program's data folder (`records`, the
    // data folder's "boards/" when empty), which the user does not put back
    // with it, and go only when a transmit to the board has ended in success.
    static std::string ReplacingRecordPath(const std::string& boardFolder, const std::string& records = {});
    static ReplacingNote ReadReplacingRecord(const std::string& boardFolder, const std::string& records = {});
    // Written whole and flushed with its folder.
    static bool WriteReplacingRecord(const std::string& boardFolder, const std::vector<int>& numbers,
                                     const std::string& records = {}, std::string* error = nullptr);
    static void ClearReplacingRecord(const std::string& boardFolder, const std::string& records = {});
    // What both say: every number either names (none trusted when either
    // does not read).
    static ReplacingNote JoinNotes(const ReplacingNote& a, const ReplacingNote& b);

    // ---- What "index.dat" was when the program last wrote it ----
    // A board folder put back from a copy made before a transmit that then
    // ended well has neither note nor record, and its index names numbers
    // for items the board no longer holds there. So each time the program
    // writes the index from the board's side, the index's size and SHA-256
    // of its bytes are kept beside the record; a compile trusts no
    // number of an index that no longer matches them. A folder with none
    // kept (never written from this data folder) is trusted as before.
    static std::string IndexDigestPath(const std::string& boardFolder, const std::string& records = {});
    // Of the folder's "index.dat" as it is now; written whole and flushed.
    static bool KeepIndexDigest(const std::string& boardFolder, const std::string& records = {},
                                std::string* error = nullptr);
    // False when one is kept and the folder's "index.dat" is not what it
    // says (or it does not read).
    static bool IndexMatchesKeptDigest(const std::string& boardFolder, const std::string& records = {});

    // Board file index state (written by the index operations).
    std::string m_strLastKey;
    int m_nBlockCount = 0;
    // The LZW packer of the frame encoders (encoding 43).
    LzwPacker m_lzw;
};

} // namespace orvix
