#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/testing/utf16_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

class FileProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orvix_prof_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        path = (dir / "sub" / "Orvix.profile").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

TEST_F(FileProfileTest, ValuesRoundTripThroughTheFile) {
    std::vector<uint8_t> binary(256);
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<uint8_t>(i);
    const std::string awkward = std::string("a=b [c] \\ \n\r\t\x01", 15) + "\xB0\xA1" + std::string(1, '\0') + "end";
    {
        auto p = MakeFileProfile(path);  // no file yet, no folder yet
        EXPECT_EQ(p->GetInt("COM", "PORT", 1), 1);
        p->WriteInt("COM", "PORT", 0);
        p->WriteInt("COM", "BAUDRATE", -2147483647 - 1);
        p->WriteString("GLOBAL", "APPXML", awkward);
        p->WriteString("GLOBAL", "EMPTY", "");
        p->WriteBinary("TRANSSET", "PortNum", binary);
        p->WriteBinary("NDB", "Sndv", std::vector<uint8_t>(47, 0xAB));  // odd length kept
        p->WriteBinary("NDB", "None", {});
        p->WriteInt("we=ird]", "k=ey[", 5);
        // Blanks at the ends of texts and names are theirs, not spacing.
        p->WriteString(" padded ", "  key ", "  text  ");
        ASSERT_TRUE(p->Flush());
    }
    auto p = MakeFileProfile(path);
    EXPECT_EQ(p->GetInt("COM", "PORT", 1), 0);
    EXPECT_EQ(p->GetInt("COM", "BAUDRATE", 1), -2147483647 - 1);
    EXPECT_EQ(p->GetString("GLOBAL", "APPXML", ""), awkward);
    EXPECT_TRUE(p->HasKey("GLOBAL", "EMPTY"));
    EXPECT_EQ(p->GetBinary("TRANSSET", "PortNum"), binary);
    EXPECT_EQ(p->GetBinary("NDB", "Sndv")->size(), 47u);
    EXPECT_EQ(p->GetBinary("NDB", "None")->size(), 0u);
    EXPECT_EQ(p->GetInt("we=ird]", "k=ey[", 0), 5);
    EXPECT_EQ(p->GetString(" padded ", "  key ", ""), "  text  ");
    // A value of another kind reads as the default.
    EXPECT_EQ(p->GetInt("GLOBAL", "APPXML", 9), 9);
    EXPECT_FALSE(p->GetBinary("COM", "PORT"));
}

TEST_F(FileProfileTest, DamagedFilesReadAsDefaults) {
    auto write = [&](const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(WriteFileAtomic(path, text));
    };
    const std::string good = "ORVIX-PROFILE 1\n[COM]\nPORT=i:7\n#end\n";
    write(good);
    EXPECT_EQ(MakeFileProfile(path)->GetInt("COM", "PORT", 1), 7);
    EXPECT_FALSE(MakeFileProfile(path)->Unreadable());
    // Written by hand, with or without its first and last lines: read as a
    // person writes it.
    const struct {
        const char* name;
        std::string text;
    } byHand[] = {
        {"neither line", "[COM]\nPORT=i:7\n"},
        {"blank lines", "\n[COM]\nPORT=i:7\n\n"},
        {"no final newline, by hand", "[COM]\nPORT=i:7"},
        {"no final newline after the end line", good.substr(0, good.size() - 1)},
        {"CR LF", "ORVIX-PROFILE 1\r\n[COM]\r\nPORT=i:7\r\n#end\r\n"},
        {"CR LF by hand, no final line end", "[COM]\r\nPORT=i:7"},
        {"blanks around = and the section", "[ COM ]\n  PORT = i:7  \n"},
        {"a value without its kind", "[COM]\nPORT = 7\n"},
        {"comments", "# my board\n[COM]\n; the port\nPORT=7\n"},
        // Editors that save UTF-8 often put its byte-order mark first.
        {"byte-order mark, by hand", "\xEF\xBB\xBF[COM]\r\nPORT = 7\r\n"},
        {"byte-order mark before the first line", "\xEF\xBB\xBF" + good},
        {"tabs around = and the value", "[COM]\n\tPORT\t=\t7\t\n"},
        {"a note after the number", "[COM]\nPORT=7 ; port\n"},
        {"a note after the number, #", "[COM]\nPORT = 7\t# port\n"},
        {"a number in double quotes", "[COM]\nPORT=\"7\"\n"},
        {"a number in double quotes, then a note", "[COM]\nPORT = \"7\" ; port\n"},
        {"CR line ends", "[COM]\r; the port\rPORT = 7\r"},
        {"CR line ends around the program's lines", "ORVIX-PROFILE 1\r[COM]\rPORT=i:7\r#end\r"},
        // Windows Notepad's "Unicode" and "Unicode big endian".
        {"UTF-16 LE with its mark", std::string("\xFF\xFE[\0C\0O\0M\0]\0\r\0\n\0P\0O\0R\0T\0=\0\x37\0", 28)},
        {"UTF-16 BE with its mark", std::string("\xFE\xFF\0[\0C\0O\0M\0]\0\n\0P\0O\0R\0T\0=\0\x37", 26)},
    };
    for (const auto& c : byHand) {
        SCOPED_TRACE(c.name);
        write(c.text);
        auto p = MakeFileProfile(path);
        EXPECT_EQ(p->GetInt("COM", "PORT", 1), 7);
        EXPECT_FALSE(p->Unreadable());
        EXPECT_TRUE(p->SkippedLines().empty());
    }
    // A bare value is its text; it reads as a number only where it is one.
    write("[Settings]\nResource = Lang\\OrvixJpn.dll\nCount = 12x\n");
    {
        auto p = MakeFileProfile(path);
        EXPECT_EQ(p->GetString("Settings", "Resource", ""), "Lang\\OrvixJpn.dll");
        EXPECT_EQ(p->GetInt("Settings", "Count", 3), 3);
        EXPECT_EQ(p->GetString("Settings", "Count", ""), "12x");
    }
    // Texts, passwords and paths may hold ';' and '#': they are read whole,
    // and a text in double quotes is the text inside them. A choice (the
    // language module) leaves a note after it out.
    write("[Settings]\nPass = a ;b #c\nName = \"  two words  \"\nPath = /srv/#1 ; x\n"
          "Odd = \"open\nResource = Lang\\OrvixJpn.dll ; Japanese\n");
    {
        auto p = MakeFileProfile(path);
        EXPECT_EQ(p->GetString("Settings", "Pass", ""), "a ;b #c");
        EXPECT_EQ(p->GetString("Settings", "Name", ""), "  two words  ");
        EXPECT_EQ(p->GetString("Settings", "Path", ""), "/srv/#1 ; x");
        EXPECT_EQ(p->GetString("Settings", "Odd", ""), "\"open");
        EXPECT_EQ(WithoutTrailingComment(p->GetString("Settings", "Resource", "")), "Lang\\OrvixJpn.dll");
        EXPECT_TRUE(p->SkippedLines().empty());
    }
    // A value asked for as a number that is none is named by its line, as
    // a line that does not read is, and the file is kept aside at the next
    // save; other values still read.
    const std::string notNumbers = "[COM]\r\nPORT = seven ; port\r\nBAUD = 9600 # fast\r\n\r\nSPEED = \"fast\"\r\nNAME = x";
    write(notNumbers);
    {
        auto p = MakeFileProfile(path);
        EXPECT_EQ(p->GetInt("COM", "PORT", 1), 1);
        EXPECT_EQ(p->GetInt("COM", "BAUD", 1), 9600);
        EXPECT_EQ(p->GetInt("COM", "SPEED", 2), 2);
        EXPECT_EQ(p->GetString("COM", "NAME", ""), "x");
        EXPECT_FALSE(p->Unreadable());
        EXPECT_EQ(p->SkippedLines(), (std::vector<size_t>{2, 5}));
        p->WriteInt("COM", "BAUD", 4800);
        ASSERT_TRUE(p->Flush());
        std::vector<uint8_t> kept;
        ASSERT_TRUE(ReadWholeFile(path + ".as-written", kept));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), notNumbers);
        fs::remove(path + ".as-written");
        // Written in the program's own form, which every version reads.
        std::vector<uint8_t> saved;
        ASSERT_TRUE(ReadWholeFile(path, saved));
        EXPECT_EQ(std::string(saved.begin(), saved.end()),
                  "ORVIX-PROFILE 1\n[COM]\nBAUD=i:4800\nNAME=s:x\nPORT=s:seven ; port\nSPEED=s:fast\n#end\n");
    }

    // A line that does not read is left out and named; the rest is kept,
    // and the file as it was is kept aside at the next save.
    const std::string partly = "[Language]\r\nlanguage = 3\r\nno equals sign\r\n[bad\r\nPORT=i:1\r\n[COM]\r\nBAUD=i:9x\r\nPORT=i:4";
    write(partly);
    {
        auto p = MakeFileProfile(path);
        EXPECT_EQ(p->GetInt("Language", "language", 0), 3);
        EXPECT_EQ(p->GetInt("COM", "PORT", 1), 4);
        EXPECT_FALSE(p->HasKey("COM", "BAUD"));
        EXPECT_FALSE(p->Unreadable());
        EXPECT_EQ(p->SkippedLines(), (std::vector<size_t>{3, 4, 5, 7}));
        p->WriteInt("COM", "PORT", 5);
        ASSERT_TRUE(p->Flush());
        std::vector<uint8_t> kept;
        ASSERT_TRUE(ReadWholeFile(path + ".as-written", kept));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), partly);
        fs::remove(path + ".as-written");
        auto again = MakeFileProfile(path);
        EXPECT_EQ(again->GetInt("Language", "language", 0), 3);
        EXPECT_TRUE(again->SkippedLines().empty());
    }

    const std::string damaged[] = {
        "",                                                 // empty
        good.substr(0, good.size() - 5),                    // cut before the end line
        "ORVIX-PROFILE 1\n[COM]\nPORT=i:12x\n#end\n",         // bad number
        "ORVIX-PROFILE 1\n[COM]\nPORT=i:99999999999\n#end\n", // out of range
        "ORVIX-PROFILE 1\n[COM]\nBIN=b:abc\n#end\n",         // odd hex
        "ORVIX-PROFILE 1\n[COM]\nS=s:\\x4\n#end\n",          // cut escape
        "ORVIX-PROFILE 1\nPORT=i:7\n#end\n",                 // key outside a section
        "ORVIX-PROFILE 2\n[COM]\nPORT=i:7\n#end\n",          // unknown version
        "[COM]\nPORT=i:7\n#end\n",                          // an end line but no first line
        "[COM]\nPORT=i:\n",                                // by hand, a kind without its value
        std::string("\xFF\xFE[\0C\0", 5),                   // UTF-16 cut within a character
        std::string("\xFF\xFE[\0C\0O\0M\0]\0\n\0\x00\xDC", 16), // UTF-16 with a lone surrogate
        "ORVIX-PROFILE 1\r\n[COM]\r\nPORT=i:7\r\n",          // CR LF, cut before the end line
        "PORT=i:7\n",                                       // by hand, no section
        "[COM]\nPORT=i:7;x\n",                              // by hand, no blank before what follows
        std::string("\0\xFF\xFE garbage", 11),
    };
    for (const auto& text : damaged) {
        SCOPED_TRACE(text);
        write(text);
        auto p = MakeFileProfile(path);
        EXPECT_EQ(p->GetInt("COM", "PORT", 1), 1);
        EXPECT_FALSE(p->HasKey("COM", "PORT"));
        EXPECT_TRUE(p->Unreadable());
    }

    // No file at all is no damage.
    fs::remove(path);
    EXPECT_FALSE(MakeFileProfile(path)->Unreadable());

    // Saving over a damaged file keeps the damaged one aside.
    write("damaged");
    auto p = MakeFileProfile(path);
    p->WriteInt("COM", "PORT", 3);
    ASSERT_TRUE(p->Flush());
    std::vector<uint8_t> kept;
    ASSERT_TRUE(ReadWholeFile(path + ".damaged", kept));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "damaged");
    EXPECT_EQ(MakeFileProfile(path)->GetInt("COM", "PORT", 1), 3);

    // A file far too large for a profile is not read into memory; it is
    // kept aside whole at the next save.
    write(good);
    fs::resize_file(path, uint64_t(1) << 32);  // sparse: costs no disk
    auto big = MakeFileProfile(path);
    EXPECT_FALSE(big->HasKey("COM", "PORT"));
    big->WriteInt("COM", "PORT", 4);
    ASSERT_TRUE(big->Flush());
    EXPECT_EQ(fs::file_size(path + ".damaged"), uint64_t(1) << 32);
    EXPECT_EQ(MakeFileProfile(path)->GetInt("COM", "PORT", 1), 4);
    fs::remove(path + ".damaged");
}

// A file the program would not write as it stands is never saved over
// without the file as it was kept aside, and a value that does not read as
// the number asked for is named by its line whenever it is first asked for:
// also after a save that came before (the program saves a defaulted value
// at once at its start), and also when it is stored as a text, as the
// program writes one that was bare, so the next start names it again.
TEST_F(FileProfileTest, TheFileAsReadIsKeptAndABadValueNamedAfterAnEarlySave) {
    const auto utf16 = orvix::test::Utf16LeText;
    const struct {
        const char* name;
        std::string text;
        const char* key;           // of [COM], asked for as a number after the early save
        int value;                 // it reads as (-1: not a number)
        std::vector<size_t> named; // the lines named
        bool keptAtOnce;           // kept aside at the early save
    } cases[] = {
        {"by hand, UTF-16 with CR LF",
         utf16("[Language]\r\nlanguage=2 ; Turkish\r\n[COM]\r\nPORT=\"7\" ; port\r\nBAUDRATE=fast\r\n"
               "[Settings]\r\nPass= a;b # c\r\n"),
         "BAUDRATE", -1, {5}, true},
        {"by hand, every value reads", "[COM]\nPORT = 7 ; port\n", "PORT", 7, {}, false},
        {"the program's own, a text asked for as a number",
         "ORVIX-PROFILE 1\n[COM]\nBAUDRATE=s:fast\nPORT=i:7\n#end\n", "BAUDRATE", -1, {3}, false},
        {"the program's own, every value reads", "ORVIX-PROFILE 1\n[COM]\nPORT=i:7\n#end\n", "PORT", 7, {}, false},
    };
    auto read = [](const std::string& file) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadWholeFile(file, bytes)) << file;
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string kept = path + ".as-written";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(kept);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << c.text;
        {
            auto p = MakeFileProfile(path);
            p->WriteInt("Editor", "TABPOS", 1);
            ASSERT_TRUE(p->Flush());
            EXPECT_EQ(fs::exists(kept), c.keptAtOnce);
            if (c.keptAtOnce) EXPECT_EQ(read(kept), c.text);
            EXPECT_EQ(p->GetInt("COM", c.key, -1), c.value);
            EXPECT_EQ(p->SkippedLines(), c.named);
            // With nothing to save, the file as read still goes aside once a
            // value of it is named, since the one in place was rewritten.
            ASSERT_TRUE(p->Flush());
            const bool keptAtAll = c.keptAtOnce || !c.named.empty();
            EXPECT_EQ(fs::exists(kept), keptAtAll);
            if (keptAtAll) EXPECT_EQ(read(kept), c.text);
            // A later save never replaces it with the program's own file.
            p->WriteInt("Editor", "TABPOS", 2);
            ASSERT_TRUE(p->Flush());
            if (keptAtAll) EXPECT_EQ(read(kept), c.text);
            EXPECT_TRUE(read(path).starts_with("ORVIX-PROFILE 1\n"));
        }
        // The next start names the value again, now stored as a text.
        auto again = MakeFileProfile(path);
        EXPECT_EQ(again->GetInt("Editor", "TABPOS", 0), 2);
        EXPECT_EQ(again->GetInt("COM", c.key, -1), c.value);
        EXPECT_EQ(again->SkippedLines().empty(), c.named.empty());
    }
    // The hand-written values that do read came through the rewrite.
    auto last = MakeFileProfile(path);
    EXPECT_EQ(last->GetInt("COM", "PORT", 0), 7);
    std::ofstream(path, std::ios::binary) << cases[0].text;
    auto first = MakeFileProfile(path);
    EXPECT_EQ(first->GetInt("Language", "language", 0), 2);
    EXPECT_EQ(first->GetInt("COM", "PORT", 0), 7);
    EXPECT_EQ(first->GetString("Settings", "Pass", ""), "a;b # c");
}

// A file written by hand is rewritten in the program's form at the first
// save. Only when that rewrite loses what the person wrote (a comment, a
// note the value leaves out, a key given twice, a line that does not read)
// is the file kept aside as it was, under a name that says so, and said
// (RewriteLosesWritten or SkippedLines); a rewrite that changes only its
// form keeps no copy and says nothing, and only a file that does not read
// at all is kept as damaged. The program's own typed form reads with a
// note after it, as the bare form does.
TEST_F(FileProfileTest, AHandWrittenFileIsKeptAsWrittenOnlyWhereItsRewriteLosesSomething) {
    enum class Kept { None, AsWritten, Damaged };
    const struct {
        const char* name;
        std::string text;
        int language;  // [Language] language as read (-1: not read)
        Kept kept;
    } cases[] = {
        {"the program's own", "ORVIX-PROFILE 1\n[Language]\nlanguage=i:3\n#end\n", 3, Kept::None},
        {"by hand, typed", "[Language]\nlanguage=i:3\n", 3, Kept::None},
        {"by hand, bare, blanks, CR LF, no final line end", "[ Language ]\r\n  language = 3  ", 3, Kept::None},
        {"a bare note stays in the text it is part of", "[Language]\nlanguage=3 ; ja\n", 3, Kept::None},
        {"a number in double quotes", "[Language]\nlanguage=\"3\"\n", 3, Kept::None},
        {"UTF-16", orvix::test::Utf16LeText("[Language]\r\nlanguage=3\r\n"), 3, Kept::None},
        {"the typed form with a note after it", "[Language]\nlanguage=i:3 ; ja\n", 3, Kept::AsWritten},
        {"the typed form with a note, in the program's lines",
         "ORVIX-PROFILE 1\n[Language]\nlanguage=i:3 # ja\n#end\n", 3, Kept::AsWritten},
        {"bytes with a note after them", "[Language]\nlanguage=3\nkey=b:00ff ; two\n", 3, Kept::AsWritten},
        {"a number in double quotes with a note", "[Language]\nlanguage=\"3\" ; ja\n", 3, Kept::AsWritten},
        {"a comment line", "# mine\n[Language]\nlanguage=3\n", 3, Kept::AsWritten},
        {"a key given twice", "[Language]\nlanguage=2\nlanguage=3\n", 3, Kept::AsWritten},
        {"a line that does not read", "[Language]\nlanguage=3\nno equals sign\n", 3, Kept::AsWritten},
        {"nothing reads", "[Language]\nlanguage=i:3x ; ja\n", -1, Kept::Damaged},
        {"cut short", "ORVIX-PROFILE 1\n[Language]\nlanguage=i:3\n", -1, Kept::Damaged},
    };
    auto read = [](const std::string& file) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadWholeFile(file, bytes)) << file;
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string asWritten = path + ".as-written", damaged = path + ".damaged";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(asWritten);
        fs::remove(damaged);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << c.text;
        auto p = MakeFileProfile(path);
        EXPECT_EQ(p->GetInt("Language", "language", -1), c.language);
        EXPECT_EQ(p->Unreadable(), c.kept == Kept::Damaged);
        EXPECT_EQ(p->RewriteLosesWritten(), c.kept == Kept::AsWritten);
        p->WriteInt("Editor", "TABPOS", 1);
        ASSERT_TRUE(p->Flush());
        EXPECT_EQ(fs::exists(asWritten), c.kept == Kept::AsWritten);
        EXPECT_EQ(fs::exists(damaged), c.kept == Kept::Damaged);
        if (c.kept != Kept::None) {
            EXPECT_EQ(read(c.kept == Kept::Damaged ? damaged : asWritten), c.text);
        }
        // The rewrite keeps the value read, and the next start has nothing
        // to say of it.
        auto again = MakeFileProfile(path);
        EXPECT_EQ(again->GetInt("Language", "language", -1), c.language);
        EXPECT_FALSE(again->Unreadable());
        EXPECT_FALSE(again->RewriteLosesWritten());
        EXPECT_TRUE(again->SkippedLines().empty());
    }
}

// The start says such a file is kept aside at the next save; a run that
// changes nothing still keeps it, so that the next start says nothing.
TEST_F(FileProfileTest, AFileSaidToBeKeptAsideIsKeptAtTheFirstSaveWithNothingChanged) {
    const struct {
        const char* name;
        std::string text;
        const char* kept;
    } cases[] = {
        {"a comment line", "ORVIX-PROFILE 1\n# mine\n[Language]\nlanguage=i:3\n#end\n", ".as-written"},
        {"a line that does not read", "[Language]\nlanguage=3\nno equals sign\n", ".as-written"},
        {"nothing reads", "[Language]\nlanguage=i:3x\n", ".damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path + ".as-written");
        fs::remove(path + ".damaged");
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << c.text;
        ASSERT_TRUE(MakeFileProfile(path)->Flush());
        std::vector<uint8_t> kept;
        ASSERT_TRUE(ReadWholeFile(path + c.kept, kept));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), c.text);
        auto again = MakeFileProfile(path);
        EXPECT_FALSE(again->Unreadable());
        EXPECT_FALSE(again->RewriteLosesWritten());
        EXPECT_TRUE(again->SkippedLines().empty());
    }
}

TEST_F(FileProfileTest, SaveIsAtomicAndOnlyWhenChanged) {
    auto p = MakeFileProfile(path);
    p->WriteInt("COM", "PORT", 0);  // a new key with value 0 is a change too
    ASSERT_TRUE(p->Flush());
    EXPECT_EQ(MakeFileProfile(path)->GetInt("COM", "PORT", 1), 0);
    auto before = fs::last_write_time(path);
    struct stat st1{};
    ::stat(path.c_str(), &st1);
    p->WriteInt("COM", "PORT", 0);  // same value: nothing to write
    ASSERT_TRUE(p->Flush());
    struct stat st2{};
    ::stat(path.c_str(), &st2);
    EXPECT_EQ(st1.st_ino, st2.st_ino);
    EXPECT_EQ(before, fs::last_write_time(path));

    // The file is replaced, not rewritten in place: a reader holding the old
    // one still sees the old content.
    p->WriteInt("COM", "PORT", 4);
    ASSERT_TRUE(p->Flush());
    struct stat st3{};
    ::stat(path.c_str(), &st3);
    EXPECT_NE(st1.st_ino, st3.st_ino);
    // No temporary files are left.
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(e.path().filename().string(), "Orvix.profile");

    // A folder that cannot be created: Flush fails, the values stay.
    auto bad = MakeFileProfile("/proc/orvix-no/Orvix.profile");
    bad->WriteInt("A", "B", 1);
    EXPECT_FALSE(bad->Flush());
    EXPECT_EQ(bad->GetInt("A", "B", 0), 1);
}

TEST(ProfileFilePath, UsesTheConfigFolderAndTheProfileKey) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(ProfileFilePath("Orvix"), "/tmp/cfg/Local AppWizard-Generated Applications/Orvix.profile");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // ignored, as the XDG rules say
    EXPECT_NE(ProfileFilePath("Orvix").rfind("/.config/Local AppWizard-Generated Applications/Orvix.profile"),
              std::string::npos);
    if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
