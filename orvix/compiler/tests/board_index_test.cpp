// The board file index: "index.dat" reader rules and bad input as a table,
// the writer's exact text, round trips, and the number and look-up members.
#include "orvix/compiler/build_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;
using namespace orvix;

namespace {

// One slot the parser must fill: `slot` is the position in the index, the other fields are the
// values expected there. `key` is the source key after reading, so a path given in CP949 is listed
// here in UTF-8. The rows below fill these fields by position, so their order matters.
struct SlotWant {
    int slot, fileNumber, packedSize, sourceKind, sourceTime, part;
    std::string key;
};

// One row of the reader table. `highest` is the value ParseBoardIndex must return: the largest
// number it stored, or 0 when it stored none.
struct ReadCase {
    const char* name;
    std::string text;
    int highest;
    std::vector<SlotWant> slots;  // every other slot must stay empty
};

// Ends each line with a newline, the last one too. The items are C strings, so a line would be cut
// at a NUL byte; the "NUL bytes" row therefore builds its text with an explicit length of 20.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\n";
    return s;
}

TEST(BoardIndexRead, ReaderRulesAndBadInput) {
    // 102400 characters, used once as junk outside a block and once as a Path value, which must
    // come back uncut.
    const std::string longLine(100 * 1024, 'x');
    // The rows pin down when an entry is stored: not at its Type line but when its block closes or
    // a Part line follows, so an unclosed block leaves nothing. In "later parts", Part=1 ends
    // entry 30, and entry 31 takes over Src, Path and Modified but has its own Ksize. Blanks are
    // trimmed at the ends of a line but not after the equals sign, so "Type= 5" gives no number.
    const std::vector<ReadCase> cases = {
        {"empty", "", 0, {}},
        {"one block", Lines({"{//", "Type=26", "Src=1", "Path=C:\\pics\\logo.bmp", "Modified=900", "Ksize=220", "}"}),
         26, {{26, 26, 220, 1, 900, 0, "C:\\pics\\logo.bmp"}}},
        {"no type line stores nothing", Lines({"{//", "Src=1", "Path=a", "Ksize=5", "}"}), 0, {}},
        {"names ignore case", Lines({"{", "type=5", "ksize=1", "}"}), 5, {{5, 5, 1, 0, 0, 0, ""}}},
        {"value keeps its blank", Lines({"{", "Type= 5", "}"}), 0, {}},
        {"later parts", Lines({"{//", "Type=30", "Src=256", "Path=a.gif", "Modified=7", "Ksize=100", "Part=1", "Type=31",
                               "Ksize=50", "}"}),
         31, {{30, 30, 100, 256, 7, 0, "a.gif"}, {31, 31, 50, 256, 7, 1, "a.gif"}}},
        {"type 0 and 2048 never stored", Lines({"{", "Type=0", "}", "Type=2048", "}", "{", "Type=2048", "}"}), 0, {}},
        {"unclosed block", Lines({"{", "Type=9", "Ksize=3"}), 0, {}},
        {"lone closing line", Lines({"}"}), 0, {}},
        {"CRLF and blanks trimmed", "{//\r\n  Type=40\t\r\n\r\nKsize=7\r\n}\r\n", 40, {{40, 40, 7, 0, 0, 0, ""}}},
        {"digits beyond int saturate", Lines({"{", "Type=12", "Ksize=99999999999999999999", "Modified=-99999999999999", "}"}),
         12, {{12, 12, INT32_MAX, 0, INT32_MIN, 0, ""}}},
        {"100 KB line and garbage", "\x01\xff" + longLine + "\n" + Lines({"{", ("Path=" + longLine).c_str(), "Type=3", "}"}),
         3, {{3, 3, 0, 0, 0, 0, longLine}}},
        {"NUL bytes", std::string("{\nType=7\0\nKsize=2\n}\n", 20), 7, {{7, 7, 2, 0, 0, 0, ""}}},
        {"CP949 path becomes UTF-8", Lines({"{", "Path=\xb1\xd7\xb8\xb2.bmp", "Type=8", "}"}), 8,
         {{8, 8, 0, 0, 0, 0, "\xea\xb7\xb8\xeb\xa6\xbc.bmp"}}},
        {"line without = ignored", Lines({"{", "Type", "Type=4", "}"}), 4, {{4, 4, 0, 0, 0, 0, ""}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoardFileIndex index{};
        EXPECT_EQ(CBuildTools::ParseBoardIndex(index, c.text), c.highest);
        // A file number of 0 marks an empty slot. Counting the filled ones catches entries stored
        // where the row expects none, which the look-ups by slot below would miss.
        size_t filled = 0;
        for (const BoardFileEntry& e : index) filled += e.fileNumber != 0 ? 1 : 0;
        EXPECT_EQ(filled, c.slots.size());
        for (const SlotWant& w : c.slots) {
            const BoardFileEntry& e = index[static_cast<size_t>(w.slot)];
            EXPECT_EQ(e.fileNumber, w.fileNumber);
            EXPECT_EQ(e.packedSize, w.packedSize);
            EXPECT_EQ(e.sourceKind, w.sourceKind);
            EXPECT_EQ(e.sourceTime, w.sourceTime);
            EXPECT_EQ(e.part, w.part);
            EXPECT_EQ(e.sourceKey, w.key);
            // No line in these texts carries the raw size, so reading must leave it at 0.
            EXPECT_EQ(e.rawSize, 0);
        }
    }
}

// Builds an entry in the argument order key, time, part, ksize; SlotWant has the packed size third
// and the part last, so the two lists of numbers are not interchangeable.
BoardFileEntry Entry(int number, int kind, const std::string& key, int time, int part, int ksize) {
    BoardFileEntry e;
    e.fileNumber = number;
    e.sourceKind = kind;
    e.sourceKey = key;
    e.sourceTime = time;
    e.part = part;
    e.packedSize = ksize;
    return e;
}

// Runs the calls in the order the writer needs, on one object. An entry cannot know whether a
// further part follows it, so the last closing line comes from EndBoardIndex.
std::string Write(const std::vector<BoardFileEntry>& entries) {
    CBuildTools tools;
    std::ostringstream out;
    tools.BeginBoardIndex(out);
    for (const auto& e : entries) tools.WriteBoardIndexEntry(out, e);
    tools.EndBoardIndex(out);
    return out.str();
}

// Entry 25 is part 1 of the same source as 24, so it adds only Part, Type and Ksize to the open
// block. Entry 26 has another source and gets a block of its own.
TEST(BoardIndexWrite, ExampleIsWrittenExactly) {
    EXPECT_EQ(Write({Entry(24, 256, "C:\\pics\\run.gif", 901, 0, 400), Entry(25, 256, "C:\\pics\\run.gif", 901, 1, 120),
                     Entry(26, 1, "C:\\pics\\logo.bmp", 900, 0, 220)}),
              Lines({"{//", "Type=24", "Src=256", "Path=C:\\pics\\run.gif", "Modified=901", "Ksize=400", "Part=1",
                     "Type=25", "Ksize=120", "}", "{//", "Type=26", "Src=1", "Path=C:\\pics\\logo.bmp", "Modified=900",
                     "Ksize=220", "}"}));
    // Even with no entries the closing line is written; the reader takes such a lone line as an
    // empty index.
    EXPECT_EQ(Write({}), "}\n");
}

TEST(BoardIndexWrite, RoundTripKeepsEveryEntryOfSharedKeys) {
    // Texts without background all share the key ""; a picture used twice
    // shares its path; an animation's parts share one block.
    std::vector<BoardFileEntry> entries;
    const std::string longPath = "/p/" + std::string(5000, 'a') + ".bmp";
    for (int n = 24; n < 24 + 300; ++n) {
        // The groups are interleaved, so neighbours have different sources. The first number, 24,
        // is in group 4 and so is written as part 2 with nothing before it; 28 is part 1 right
        // after an entry of longPath. Both must still get their own source lines, or they would
        // read back with a wrong key or none.
        const int group = n % 5;
        if (group == 0) entries.push_back(Entry(n, 64, "", 0, 0, n));
        else if (group == 1) entries.push_back(Entry(n, 1, "/p/same.bmp", 77, 0, n));
        else if (group == 2) entries.push_back(Entry(n, 1, longPath, 5, 0, n));
        else entries.push_back(Entry(n, 256, "/p/run.gif", 9, group - 2, n));  // parts 1, 2 after a first
    }
    BoardFileIndex index{};
    // The numbers run from 24 to 323, and the highest is returned.
    EXPECT_EQ(CBuildTools::ParseBoardIndex(index, Write(entries)), 24 + 299);
    for (const BoardFileEntry& want : entries) {
        const BoardFileEntry& got = index[static_cast<size_t>(want.fileNumber)];
        SCOPED_TRACE(want.fileNumber);
        EXPECT_EQ(got.fileNumber, want.fileNumber);
        EXPECT_EQ(got.packedSize, want.packedSize);
        EXPECT_EQ(got.sourceKey, want.sourceKey);
        EXPECT_EQ(got.sourceKind, want.sourceKind);
        EXPECT_EQ(got.sourceTime, want.sourceTime);
    }
}

TEST(BoardIndexNumbers, FindFreeFileNumber) {
    CBuildTools::UsedNumbers used(kBoardFileSlots, 0);
    EXPECT_EQ(CBuildTools::FindFreeFileNumber(used, 24), 24);
    EXPECT_EQ(CBuildTools::FindFreeFileNumber(used, 0), 0);
    EXPECT_EQ(CBuildTools::FindFreeFileNumber(used, 2048), 0);
    used[24] = used[25] = used[26] = 1;
    // The search goes upwards from the start number: 24, 25 and 26 are taken, so 27 is next.
    EXPECT_EQ(CBuildTools::FindFreeFileNumber(used, 24), 27);
    used[2047] = 1;
    // Nothing is free from 2047 up. The result is kBoardFileSlots, distinct from the 0 for a start
    // out of range, and the search does not wrap round to the free lower numbers.
    EXPECT_EQ(CBuildTools::FindFreeFileNumber(used, 2047), kBoardFileSlots);
}

TEST(BoardIndexNumbers, DropMarkRemove) {
    BoardFileIndex index{};
    index[30] = Entry(30, 1, "a", 1, 0, 10);
    index[31] = Entry(31, 1, "a", 1, 0, 10);
    index[32] = Entry(32, 1, "b", 1, 0, 10);
    index[40] = Entry(40, 1, "c", 1, 0, 10);
    CBuildTools tools;
    // The limit is inclusive, since 32 itself is dropped. The list of numbers in use may hold 0 or
    // a number past the table, such as 5000, without harm to the other entries.
    tools.DropEntriesNotOnBoard(index, {30, 31, 5000, 0}, 32);  // 32 gone; 40 beyond n stays
    EXPECT_EQ(index[32].fileNumber, 0);
    EXPECT_EQ(index[40].fileNumber, 40);
    CBuildTools::UsedNumbers used(kBoardFileSlots, 0);
    // Returns how many entries have this key, here 30 and 31, and sets their flags in `used`.
    EXPECT_EQ(CBuildTools::MarkEntriesUsed(used, index, "a", 2047), 2);
    EXPECT_EQ(CBuildTools::MarkEntriesUsed(used, index, "", 2047), 0);  // empty slots are no source
    EXPECT_TRUE(used[30] && used[31]);
    // Clears the slots and their flags together, so the numbers become free for FindFreeFileNumber
    // again.
    CBuildTools::RemoveEntriesForSource(index, used, "a", 2047);
    EXPECT_EQ(index[30].fileNumber, 0);
    EXPECT_FALSE(used[30] || used[31]);
}

TEST(BoardIndexNumbers, CurrentMeansTheSameStamp) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("orvix-index-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string pic = (dir / "p.bmp").string();
    std::ofstream(pic) << "x";
    const time_t when = 1700000000;
    // Access and modification time are both set to a fixed moment, so the stamp in the index can
    // be computed from `when` instead of read back.
    utimbuf times{when, when};
    ASSERT_EQ(::utime(pic.c_str(), &times), 0);
    BoardFileIndex index{};
    index[50] = Entry(50, 1, pic, static_cast<int>(CBuildTools::PackTime(when)), 0, 10);
    index[60] = Entry(60, 3, "pack.pkg?t=1,c=2", static_cast<int>(CBuildTools::PackTime(when)), 0, 10);
    EXPECT_EQ(CBuildTools::FindCurrentEntry(index, pic, 2047), 50);
    // The last argument bounds the search: entry 50 lies beyond 49 and is not found.
    EXPECT_EQ(CBuildTools::FindCurrentEntry(index, pic, 49), 0);
    EXPECT_EQ(CBuildTools::CountCurrentEntries(index, pic, 2047), 1);
    std::ofstream((dir / "pack.pkg").string()) << "x";
    ::utime((dir / "pack.pkg").c_str(), &times);
    // The key names the file only up to the question mark, and that name is relative, so the
    // folder is passed with its trailing slash to be put before it.
    EXPECT_EQ(CBuildTools::FindCurrentEntry(index, "pack.pkg?t=1,c=2", 2047, dir.string() + "/"), 60);
    // The stamps must be equal; a test for "not newer" would wrongly accept the older copy.
    for (time_t other : {when + 60, when - 60}) {  // touched, or replaced by an older copy
        utimbuf t{other, other};
        ::utime(pic.c_str(), &t);
        EXPECT_EQ(CBuildTools::FindCurrentEntry(index, pic, 2047), 0);
    }
    fs::remove(pic);
    // A source that no longer exists is not current, even though its entry is still in the index.
    EXPECT_EQ(CBuildTools::FindCurrentEntry(index, pic, 2047), 0);
    fs::remove_all(dir);
}

TEST(BoardIndexFile, WriteReadAndRefusals) {
    const fs::path dir = fs::temp_directory_path() / ("orvix-indexf-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "index.dat").string();
    BoardFileIndex index{};
    // A key outside ASCII must survive the way through the file and its text encoding unchanged.
    index[24] = Entry(24, 1, "\xea\xb7\xb8.bmp", 3, 0, 10);
    CBuildTools tools;
    ASSERT_TRUE(tools.WriteBoardIndexFile(path, index));
    BoardFileIndex back{};
    EXPECT_EQ(tools.ReadBoardIndex(back, path), 24);
    EXPECT_EQ(back[24].sourceKey, index[24].sourceKey);
    EXPECT_EQ(tools.ReadBoardIndex(back, (dir / "missing.dat").string()), 0);
    // A huge file is refused unread and the index stays as it was.
    fs::resize_file(path, CBuildTools::kMaxIndexFileBytes + 1);
    // One byte over the limit is enough for refusal. `back` still holds entry 24 from the first
    // read, so the check below shows that neither the missing nor the oversized file cleared it.
    EXPECT_EQ(tools.ReadBoardIndex(back, path), 0);
    EXPECT_EQ(back[24].fileNumber, 24);
    // A folder in the way of the target: false, nothing left beside it.
    EXPECT_FALSE(tools.WriteBoardIndexFile(dir.string(), index));
    fs::remove_all(dir);
}

// A movie written again in three parts where another source keeps the
// number between its first and second: the file keeps the parts in the
// movie's block, so they read back as parts 1 and 2.
TEST(BoardIndexFile, PartsApartStayInTheirSourcesBlock) {
    const fs::path dir = fs::temp_directory_path() / ("orvix-indexp-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "index.dat").string();
    BoardFileIndex index{};
    // 0x4400 appears in the text as decimal 17408. Numbers 27, 29 and 30 are parts 0, 1 and 2 of
    // one movie, with 28 from another source in between.
    index[27] = Entry(27, 0x4400, "m.kmv", 5, 0, 30);
    index[28] = Entry(28, 3, "p.kep?t=1,c=0", 6, 0, 40);
    index[29] = Entry(29, 0x4400, "m.kmv", 5, 1, 31);
    index[30] = Entry(30, 0x4400, "m.kmv", 5, 2, 32);
    CBuildTools tools;
    ASSERT_TRUE(tools.WriteBoardIndexFile(path, index));
    // Opened in binary so that the line ends are compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), Lines({"{//", "Type=27", "Src=17408", "Path=m.kmv", "Modified=5", "Ksize=30", "Part=1",
                                 "Type=29", "Ksize=31", "Part=2", "Type=30", "Ksize=32", "}", "{//", "Type=28", "Src=3",
                                 "Path=p.kep?t=1,c=0", "Modified=6", "Ksize=40", "}"}));
    BoardFileIndex back{};
    // The result is the highest number, not the last one read: block 28 comes last in the file,
    // yet 30 is returned.
    EXPECT_EQ(tools.ReadBoardIndex(back, path), 30);
    for (int n : {27, 28, 29, 30}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(back[size_t(n)].part, index[size_t(n)].part);
        EXPECT_EQ(back[size_t(n)].sourceKey, index[size_t(n)].sourceKey);
        EXPECT_EQ(back[size_t(n)].packedSize, index[size_t(n)].packedSize);
    }
    fs::remove_all(dir);
}

} // namespace
