// CBuildTools' time stamps, number parsing and file and folder operations.
// (Running the compressor is tested with real child processes in the
// integration tests.)
#include "orvix/compiler/build_tools.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;
using namespace orvix;

namespace {

// Runs a test body in a fixed time zone and restores the old one.
class FixedZone {
public:
    // A scoped guard: declare it before the code that needs the zone. The POSIX sign runs opposite
    // to the usual one, so "KST-9" means nine hours ahead of UTC.
    explicit FixedZone(const char* tz) {
        // The text is copied into m_old before setenv runs, because changing the environment can
        // invalidate the pointer getenv returned.
        const char* old = std::getenv("TZ");
        if (old) m_old = old, m_had = true;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~FixedZone() {
        if (m_had) ::setenv("TZ", m_old.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    // Tells an unset TZ from one set to an empty string; the destructor unsets the variable only
    // in the first case.
    bool m_had = false;
};

// Takes a calendar month from 1 to 12. timegm reads the fields as UTC whatever TZ holds, so the
// result is the same inside a FixedZone.
std::time_t Utc(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return ::timegm(&t);
}

// Gives each test its own folder, named after the process id and the test, so that parallel test
// processes don't delete each other's files.
class BuildToolsFiles : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("orvix-bt-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Keeps a trailing slash or backslash in rel, which the folder tests depend on. rel must be
    // relative, since an absolute path would replace dir.
    std::string P(const std::string& rel) { return (dir / rel).string(); }
    fs::path dir;
    CBuildTools tools;
};

} // namespace

TEST(PackedTime, VectorsInFixedZones) {
    struct Case {
        int y, mo, d, h, mi, s;
        PackedTime expected;
    };
    // The expected values hold, from the top bit down, years since 2000 (7 bits), month and day
    // both counted from 0, hour, minute and seconds halved. For the first row 26, 11 and 13 give
    // 0x356D, and 13, 45 and 29 give 0x6DBD.
    const Case cases[] = {
        {2026, 12, 14, 13, 45, 59, 0x356D6DBD},
        {2000, 1, 1, 0, 0, 0, 0},
        {2127, 12, 31, 23, 59, 58, 0xFF7EBF7D},
        {2128, 1, 1, 0, 0, 0, 0},  // the year wraps after 128
    };
    for (const char* zone : {"UTC0", "KST-9", "EST5"}) {
        FixedZone z(zone);
        // Subtracting the offset turns local time into UTC: 13:45:59 in KST-9 is 04:45:59 UTC, and
        // PackTime must bring it back to 13:45:59.
        long offset = std::string(zone) == "KST-9" ? 9 * 3600 : std::string(zone) == "EST5" ? -5 * 3600 : 0;
        for (const Case& c : cases) {
            // The same local wall-clock time in every zone packs the same.
            std::time_t t = Utc(c.y, c.mo, c.d, c.h, c.mi, c.s) - offset;
            EXPECT_EQ(CBuildTools::PackTime(t), c.expected) << zone << " " << c.y;
        }
    }
    // The broken-down overload takes the fields as they stand, so this check runs outside any
    // FixedZone.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 14;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 59;
    EXPECT_EQ(CBuildTools::PackTime(local), 0x356D6DBDu);
}

TEST(ParseInt, DigitsSignAndSaturation) {
    struct Case {
        const char* text;
        size_t start;
        int expected;
    };
    // Parsing begins at index start, accepts one minus but no plus, and stops at the first
    // non-digit. A start past the end, as in "12" from 5, yields 0.
    const Case cases[] = {
        {"Type=-12x", 5, -12},          {"abc", 0, 0},
        {"7", 0, 7},                    {"-", 0, 0},
        {"--5", 0, 0},                  {"+5", 0, 0},
        {"2147483647", 0, INT_MAX},     {"-2147483648", 0, INT_MIN},
        {"2147483648", 0, INT_MAX},     {"-2147483649", 0, INT_MIN},
        {"99999999999999999999999", 0, INT_MAX},
        {"-99999999999999999999999", 0, INT_MIN},
        {"0042 ", 0, 42},               {"12", 5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CBuildTools::ParseInt(c.text, c.start), c.expected) << c.text;
}

TEST_F(BuildToolsFiles, FolderExistsAndMakeFolder) {
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "abc");
    std::ofstream(dir / "plain.txt") << "x";
    EXPECT_TRUE(tools.FolderExists(P("empty/"), false));
    EXPECT_TRUE(tools.FolderExists(P("empty\\"), false));
    EXPECT_FALSE(tools.FolderExists(P("ab/"), false));  // a prefix of "abc" is not a folder
    EXPECT_FALSE(tools.FolderExists(P("plain.txt/"), false));
    EXPECT_FALSE(tools.FolderExists(P("new/"), false));
    // With the flag false, the query above must not have created the folder.
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_TRUE(tools.FolderExists(P("new/"), true));
    EXPECT_TRUE(fs::is_directory(dir / "new"));

    EXPECT_FALSE(tools.MakeFolder(P("a/b/")));  // its parent is missing
    EXPECT_FALSE(fs::exists(dir / "a"));
    // This folder has to exist before the next call, because MakeFolder creates one level only.
    EXPECT_TRUE(tools.MakeFolder(P("a\\")));
    EXPECT_TRUE(tools.MakeFolder(P("a/b/")));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    EXPECT_FALSE(tools.MakeFolder(P("a/b")));  // exists already: not created
}

TEST_F(BuildToolsFiles, EnsureFileTestsExactExistence) {
    // The temporary stream closes at the end of the statement, so the four bytes are on disk
    // before the checks.
    std::ofstream(dir / "abc.knt") << "data";
    fs::create_directories(dir / "folder");
    EXPECT_TRUE(tools.EnsureFile(P("abc.knt"), false));
    EXPECT_FALSE(tools.EnsureFile(P("abc.kn"), false));  // a prefix is not the file
    EXPECT_FALSE(tools.EnsureFile(P("ab"), false));
    EXPECT_FALSE(fs::exists(dir / "ab"));
    // A folder of that name doesn't count as a file, even when creation is allowed.
    EXPECT_FALSE(tools.EnsureFile(P("folder"), true));
    EXPECT_TRUE(tools.EnsureFile(P("new.knt"), true));
    EXPECT_EQ(fs::file_size(dir / "new.knt"), 0u);
    EXPECT_TRUE(tools.EnsureFile(P("abc.knt"), true));
    EXPECT_EQ(fs::file_size(dir / "abc.knt"), 4u);  // an existing file is kept as it is
    EXPECT_FALSE(tools.EnsureFile(P("missing/x.knt"), true));
}

TEST_F(BuildToolsFiles, CreateEmptyFileTruncatesOrReports) {
    // Must be alive before the calls below; it collects their messages without being passed to
    // tools.
    test::RecordingUi ui;
    std::ofstream(dir / "old.knt") << "old contents";
    EXPECT_TRUE(tools.CreateEmptyFile(P("old.knt")));
    EXPECT_EQ(fs::file_size(dir / "old.knt"), 0u);
    EXPECT_TRUE(tools.CreateEmptyFile(P("fresh.knt")));
    EXPECT_TRUE(fs::exists(dir / "fresh.knt"));
    EXPECT_TRUE(ui.messages.empty());

    EXPECT_FALSE(tools.CreateEmptyFile(P("missing/x.knt")));
    // Asserted rather than expected, since the lines below index messages[0].
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("x.knt"), std::string::npos);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);  // OK only, no icon
    EXPECT_EQ(ui.messages[0].caption, "Orvix");
    EXPECT_LE(ui.messages[0].text.size(), 255u);
}

TEST_F(BuildToolsFiles, PackFileTime) {
    FixedZone z("UTC0");
    // Zero is also the packed form of midnight on 1 January 2000, so the result alone can't tell
    // the two apart.
    EXPECT_EQ(CBuildTools::PackFileTime(P("missing.knt")), 0u);
    std::ofstream(dir / "f.knt") << "x";
    utimbuf times{Utc(2026, 12, 14, 13, 45, 59), Utc(2026, 12, 14, 13, 45, 59)};
    ASSERT_EQ(::utime(P("f.knt").c_str(), &times), 0);
    EXPECT_EQ(CBuildTools::PackFileTime(P("f.knt")), 0x356D6DBDu);
}

TEST(PackedFileName, CompressorNamingRule) {
    EXPECT_EQ(CBuildTools::PackedFileName("dir/5.knt"), "dir/5.kzp");
    // The backslash comes out as a slash and the old extension is replaced; a name without one, as
    // below, gets .kzp appended.
    EXPECT_EQ(CBuildTools::PackedFileName("dir\\Orvix.rs1"), "dir/Orvix.kzp");
    EXPECT_EQ(CBuildTools::PackedFileName("dir/ab"), "dir/ab.kzp");
}
