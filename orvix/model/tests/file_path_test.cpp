/*
 * Checks path handling and the message helpers. Paths are first split as plain text, then looked
 * up and created in a temporary folder on disk. Messages are caught by a recording UI instead of
 * being shown, and the last test checks how a file name is joined to the text after it.
 */
#include "orvix/model/file_path.h"
#include "orvix/model/messages.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

TEST(CFilePath, TakesWindowsAndPosixPathsApart) {
    struct Case { const char* path; const char* name; const char* title; const char* ext; const char* folder; };
    // In each row folder + name gives back the path, and title + extension gives the name. Only
    // the last dot in the name counts, so "x.tar.kzp" has the title "x.tar".
    const Case cases[] = {
        {"C:\\a\\x.orx", "x.orx", "x", ".orx", "C:\\a\\"},
        {"C:\\a\\b", "b", "b", "", "C:\\a\\"},
        {"C:\\a.d\\b", "b", "b", "", "C:\\a.d\\"},          // the dot belongs to the folder
        {"x.tar.kzp", "x.tar.kzp", "x.tar", ".kzp", ""},
        {"C:\\a\\", "", "", "", "C:\\a\\"},                   // trailing separator
        {"/home/u/a/", "", "", "", "/home/u/a/"},
        {"/home/u/pic.bmp", "pic.bmp", "pic", ".bmp", "/home/u/"},
        {"C:/mixed\\sep/y.kif", "y.kif", "y", ".kif", "C:/mixed\\sep/"},  // mixed separators
        {"D:name.gif", "name.gif", "name", ".gif", "D:"},
        {".hidden", ".hidden", "", ".hidden", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CFilePath p(c.path);
        EXPECT_EQ(p.GetFileName(), c.name);
        EXPECT_EQ(p.GetTitle(), c.title);
        EXPECT_EQ(p.GetExtension(), c.ext);
        EXPECT_EQ(p.GetFolder(), c.folder);
    }
    // No fixed-size buffer: long components come back whole.
    std::string longName(1000, 'n');
    CFilePath p("C:\\" + std::string(600, 'f') + "\\" + longName + ".bmp");
    EXPECT_EQ(p.GetTitle(), longName);
}

// Builds a fresh folder tree for each test and removes it afterwards. The process id in its name
// keeps test processes running at the same time apart.
class CFilePathOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("orvix_path_" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left, so that "new" and
        // "missing" are really absent.
        fs::remove_all(root);
        fs::create_directories(root / "empty");
        std::ofstream(root / "a.bmp.old") << "x";
        std::ofstream(root / "b.bmp") << "x";
    }
    void TearDown() override { fs::remove_all(root); }
    std::string R() const { return root.string(); }
    fs::path root;
};

TEST_F(CFilePathOnDisk, ExistenceIsExact) {
    struct Case { std::string path; bool exists; bool file; };
    const Case cases[] = {
        {R() + "/empty/", true, false},        // an empty folder, trailing separator
        {R() + "\\empty\\", true, false},      // written with backslashes
        {R() + "/empty", true, false},
        {R() + "/missing/", false, false},
        {R() + "/a.bmp", false, false},        // only "a.bmp.old" is there
        {R() + "/a.bm", false, false},
        {R() + "/b.bmp", true, true},
        {R() + "/b.bmp/", false, false},       // a file is not a folder
        {R() + "\\b.bmp", true, true},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CFilePath p(c.path);
        // FolderExists is also true for a plain file such as "/b.bmp"; only a trailing separator
        // makes it insist on a folder. FileExists is the call that tells the two apart.
        EXPECT_EQ(p.FolderExists(), c.exists);
        EXPECT_EQ(p.FileExists(), c.file);
    }
}

TEST_F(CFilePathOnDisk, MakeFolderCreatesOneFolderOnly) {
    // A backslash is an ordinary name character on POSIX, so the next check shows that it was
    // taken as a separator and not made part of the folder name.
    EXPECT_TRUE(CFilePath::MakeFolder(R() + "/new\\"));
    EXPECT_TRUE(fs::is_directory(root / "new"));
    EXPECT_FALSE(CFilePath::MakeFolder(R() + "/new"));  // exists already
    EXPECT_TRUE(CFilePath::MakeFolder(R() + "/new2"));
    // The parent is absent, so the call fails and must not leave a half-made path behind.
    EXPECT_FALSE(CFilePath::MakeFolder(R() + "/missing/new/"));
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST(Messages, GoThroughUiServicesWithTheCaption) {
    // The recorder is not passed to the calls below, so it must exist before the first of them to
    // collect the messages.
    test::RecordingUi ui;
    ShowInfoMessage("info");
    ShowErrorMessage("error");
    ShowErrorMessageId(4242424);  // no such string: an empty box
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(ui.messages[1].icon, MsgIcon::Error);
    EXPECT_EQ(ui.messages[2].text, "");
    for (const auto& m : ui.messages) EXPECT_EQ(m.caption, "Orvix");
}

} // namespace

// A blank goes between name and text unless the text starts with a particle. The first syllable
// alone can't decide this in general: "은 " and "이 " are both followed by a blank, yet only the
// first is joined directly. Text outside ASCII, as in the last row, still gets its blank.
TEST(Messages, ANameTakesItsKoreanParticleWithoutABlank) {
    const struct {
        std::string text, joined;
    } cases[] = {
        {"을(를) 열 수 없습니다 ", "a.orx을(를) 열 수 없습니다 "},
        {"은 지원되는 파일 형식이 아닙니다.", "a.orx은 지원되는 파일 형식이 아닙니다."},
        {"로 연결되어 있습니다.", "a.orx로 연결되어 있습니다."},
        // A word, not a particle: "this kind of…".
        {"이 종류의 패키지 파일이 아닙니다.", "a.orx 이 종류의 패키지 파일이 아닙니다."},
        {"cannot be opened. ", "a.orx cannot be opened. "},
        {"açılamıyor. ", "a.orx açılamıyor. "},
    };
    for (const auto& c : cases) EXPECT_EQ(NameThenText("a.orx", c.text), c.joined) << c.text;
}
