// The shell's work on the file system: the Sample menu tree, emptying the
// temporary folder, the autostart entry and the installed desktop files.
#include "orvix/model/desktop_entry.h"
#include "orvix/model/sample_scenarios.h"
#include "orvix/model/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orvix {
namespace {

// Gives each test a directory of its own, named after the process and the test, so that parallel
// runs do not meet. It is cleared before and after the test. remove_all deletes symbolic links
// without following them, which matters because several tests link to other folders.
class ShellFiles : public testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() /
                 ("orvix_shell_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Takes a path below the test's root and creates the folders on the way. The stream is a
    // temporary, so the file is written and closed before the path is returned.
    fs::path Touch(const fs::path& rel, const std::string& text = "x") {
        fs::path p = m_root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p;
    }
    // A file that cannot be opened gives an empty string, so the missing file shows up as a failed
    // search in the caller.
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Goes through the shell, so callers have to quote paths. The wait status is decoded to the
    // exit code; -1 means the command did not exit normally. A tool that is not installed gives
    // the shell's 127 and so fails the test.
    static int Run(const std::string& command) {
        int rc = std::system(command.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    fs::path m_root;
};

TEST_F(ShellFiles, SampleTreeListsFoldersWithScenariosInStableOrder) {
    const fs::path s = m_root / "Sample";
    Touch("Sample/a/y.orx");
    Touch("Sample/a/x.orx");
    Touch("Sample/a/deep/m.ORX");  // extension case does not matter
    Touch("Sample/a/deep/n.txt");  // other types never
    Touch("Sample/a/z.orx.bak");
    Touch("Sample/a/b.orx");
    fs::create_directories(s / "b");  // empty: no sub-menu
    Touch("Sample/z.orx");            // directly in the sample folder: ignored
    Touch("Sample/C/k.orx");
    Touch("Sample/c2/only.txt");

    // Of the four folders only "a" and "C" remain: "b" is empty and "c2" has no scenario. The
    // trailing slash is given here and left out further down to show that both work.
    SampleMenuTree tree = BuildSampleMenuTree(s.string() + "/");
    ASSERT_EQ(tree.folders.size(), 2u);
    EXPECT_EQ(tree.folders[0].title, "a");
    std::vector<std::pair<int, std::string>> got;
    for (const auto& e : tree.folders[0].entries) got.emplace_back(e.id, e.path);
    const std::string a = (s / "a").string() + "/";
    // Entries are sorted by path, including those from deeper folders, and the ids follow that
    // order. n.txt and z.orx.bak use up no id.
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{
                       {10000, a + "b.orx"}, {10001, a + "deep/m.ORX"}, {10002, a + "x.orx"}, {10003, a + "y.orx"}}));
    // "a" comes before "C" although the capital has the smaller byte value, so the order ignores
    // case.
    EXPECT_EQ(tree.folders[1].title, "C");
    ASSERT_EQ(tree.folders[1].entries.size(), 1u);
    // The numbering runs on through the folders: after 10000 to 10003 in "a" it goes on with 10004
    // instead of starting again.
    EXPECT_EQ(tree.folders[1].entries[0].id, 10004);
    EXPECT_EQ(tree.count, 5);
    // The menu shows each below the sample folder, whether or not its path
    // ends in a separator.
    std::vector<std::string> labels;
    for (const auto& e : tree.folders[0].entries) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"a/b.orx", "a/deep/m.ORX", "a/x.orx", "a/y.orx"}));
    EXPECT_EQ(BuildSampleMenuTree(s.string()).folders[1].entries[0].label, "C/k.orx");

    // Every id leads to its own file; others to nothing.
    EXPECT_EQ(tree.PathOf(10002), a + "x.orx");
    EXPECT_EQ(tree.PathOf(10004), (s / "C" / "k.orx").string());
    // One past the last id in use and one before the first.
    EXPECT_EQ(tree.PathOf(10005), "");
    EXPECT_EQ(tree.PathOf(9999), "");

    // The same tree again gives the same ids.
    SampleMenuTree again = BuildSampleMenuTree(s.string() + "/");
    EXPECT_EQ(again.PathOf(10001), tree.PathOf(10001));
}

TEST_F(ShellFiles, SampleTreeOfMissingFolderIsEmptyAndIdsStopAtTheCommandRange) {
    EXPECT_EQ(BuildSampleMenuTree((m_root / "none/").string()).count, 0);

    // More files than there are ids, so the tree has to stop at the last id. The number is padded
    // to four digits to keep name order and number order the same.
    for (int i = 0; i < 1005; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Sample/big/s%04d.orx", i);
        Touch(name);
    }
    SampleMenuTree tree = BuildSampleMenuTree((m_root / "Sample").string());
    EXPECT_EQ(tree.count, kLastSampleId - kFirstSampleId + 1);
    EXPECT_EQ(tree.folders[0].entries.back().id, kLastSampleId);
}

TEST_F(ShellFiles, SampleSearchSurvivesALinkLoop) {
    Touch("Sample/a/x.orx");
    // The link points to the folder that holds it, so the same file can be reached as a/x.orx,
    // a/loop/x.orx, a/loop/loop/x.orx and so on.
    fs::create_directory_symlink(m_root / "Sample" / "a", m_root / "Sample" / "a" / "loop");
    SampleMenuTree tree = BuildSampleMenuTree((m_root / "Sample").string());
    ASSERT_EQ(tree.folders.size(), 1u);
    EXPECT_GT(tree.count, 1);  // found again through the link, but finitely
}

TEST_F(ShellFiles, EmptyingTheTempFolderRemovesItsFilesOnly) {
    const fs::path temp = fs::path(TempFolderOf(m_root.string() + "/data"));
    // The folder name comes back with a slash at the end, and later tests append names to it
    // directly.
    EXPECT_EQ(temp.string(), (m_root / "data" / "temp").string() + "/");
    Touch("data/temp/a.bmp");
    Touch("data/temp/.hidden");
    Touch("data/temp/sub/b.bmp");
    fs::path outsideFile = Touch("outside/keep.bmp");
    fs::path outsideDir = m_root / "outside";
    fs::create_symlink(outsideFile, temp / "link.bmp");
    fs::create_directory_symlink(outsideDir, temp / "linkdir");
    Touch("data/keep.txt");

    // The four are a.bmp, .hidden and the two links. A link counts as an entry of the folder even
    // when it points to a directory, while the real folder "sub" is left with its content.
    EXPECT_EQ(EmptyTempFolder(temp.string()), 4);
    EXPECT_FALSE(fs::exists(temp / "a.bmp"));
    EXPECT_FALSE(fs::exists(temp / ".hidden"));
    // exists() on a path follows links, so symlink_status is needed to ask about the link itself
    // and not about its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "link.bmp")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "linkdir")));
    EXPECT_TRUE(fs::exists(temp / "sub" / "b.bmp"));
    // Removing the links must not reach through them to the file they point to.
    EXPECT_TRUE(fs::exists(outsideFile));
    EXPECT_TRUE(fs::exists(m_root / "data" / "keep.txt"));
}

TEST_F(ShellFiles, EmptyingRefusesWhatIsNotTheRealFolder) {
    fs::path outsideFile = Touch("outside/keep.bmp");
    fs::create_directories(m_root / "data");
    // Here the temporary folder itself is a link. Emptying it would delete the files in "outside",
    // so the expected result is 0 with nothing removed.
    fs::create_directory_symlink(m_root / "outside", m_root / "data" / "temp");
    // The path ends in a slash, which makes the system resolve the link; a check of the path
    // exactly as given would see an ordinary directory.
    EXPECT_EQ(EmptyTempFolder(TempFolderOf((m_root / "data").string())), 0);
    EXPECT_TRUE(fs::exists(outsideFile));
    // An empty path, a missing folder and a plain file all give 0 and do not throw.
    EXPECT_EQ(EmptyTempFolder(""), 0);
    EXPECT_EQ(EmptyTempFolder((m_root / "missing").string()), 0);
    EXPECT_EQ(EmptyTempFolder(outsideFile.string()), 0);
    EXPECT_TRUE(fs::exists(outsideFile));
}

// Each running copy of the program keeps its copies in a folder of its own
// inside the shared temporary folder. Making it clears only the folders of
// copies that no longer run; its removal takes only itself. The folders of
// a running copy, of another kind of run, and files of older versions
// directly in the shared folder all stay.
TEST_F(ShellFiles, EachCopyOfTheProgramOwnsItsTempFolder) {
    const pid_t ended = ::fork();
    // _exit leaves the child at once, without running the exit handlers or flushing the buffers it
    // inherited from the test process.
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    int status = 0;
    // Waiting also reaps the child. Until then its process number would still exist, and its
    // folder would look like that of a running copy.
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);
    const fs::path shared = fs::path(TempFolderOf((m_root / "data").string()));
    const std::string endedRun = "orvix-" + std::to_string(ended) + "-aB3dE9";
    // The parent process is surely alive and is not this one, so its number stands for another
    // running copy.
    const std::string runningRun = "orvix-" + std::to_string(::getppid()) + "-Zx81Qa";
    // It carries the ended process number too, so the number alone must not be enough to delete a
    // folder: the name before it has to match as well.
    const std::string otherKind = "orvix-compile-" + std::to_string(ended) + "-Qq12Ww";
    Touch("data/temp/" + endedRun + "/show0.bmp");
    Touch("data/temp/" + runningRun + "/show0.bmp");
    Touch("data/temp/" + otherKind + "/a.kzp");
    Touch("data/temp/older.bmp");

    const std::string own = MakeOwnTempFolder(shared.string());
    ASSERT_FALSE(own.empty());
    // rfind with position 0 can match only at the start, so this tests for a prefix. What follows
    // the process number is not fixed.
    EXPECT_EQ(own.rfind(shared.string() + "orvix-" + std::to_string(::getpid()) + "-", 0), 0u) << own;
    // Exactly the owner's read, write and search bits and none for the group or others.
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(shared / endedRun));
    EXPECT_TRUE(fs::exists(shared / runningRun / "show0.bmp"));
    EXPECT_TRUE(fs::exists(shared / otherKind / "a.kzp"));
    EXPECT_TRUE(fs::exists(shared / "older.bmp"));

    // Touch expects a path below the root, so the absolute folder name is turned into a relative
    // one first.
    Touch(fs::path(own).lexically_relative(m_root) / "show0.bmp");
    // The link leads to a file in the shared folder; the removal must take the link and leave
    // older.bmp, which is checked below.
    fs::create_symlink(shared / "older.bmp", fs::path(own) / "link.bmp");
    RemoveOwnTempFolder(own);
    EXPECT_FALSE(fs::exists(fs::symlink_status(own)));
    EXPECT_TRUE(fs::exists(shared / runningRun / "show0.bmp"));
    EXPECT_TRUE(fs::exists(shared / "older.bmp"));

    // A shared folder that is a link is not written into: a private folder
    // in the system's temporary folder instead.
    fs::create_directories(m_root / "elsewhere");
    fs::create_directories(m_root / "data2");
    fs::create_directory_symlink(m_root / "elsewhere", m_root / "data2" / "temp");
    const std::string aside = MakeOwnTempFolder(TempFolderOf((m_root / "data2").string()));
    ASSERT_FALSE(aside.empty());
    EXPECT_TRUE(fs::is_empty(m_root / "elsewhere"));
    // npos means that the path does not begin with data2, so the folder was made somewhere else.
    EXPECT_EQ(aside.rfind((m_root / "data2").string(), 0), std::string::npos) << aside;
    EXPECT_EQ(fs::status(aside).permissions() & fs::perms::all, fs::perms::owner_all);
    RemoveOwnTempFolder(aside);
    EXPECT_FALSE(fs::exists(aside));
}

TEST(DesktopEntry, ExecArgumentQuoting) {
    // Two layers of escaping are expected. A quote, dollar sign, backtick or backslash gets a
    // backslash, and then each backslash is doubled for the desktop file's string value: one
    // backslash in the path becomes four. A percent sign is doubled because it introduces field
    // codes. Characters such as ; & and | need nothing more than the surrounding quotes.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/orvix/orvix", R"("/opt/orvix/orvix")"},
        {"/home/me/My Apps/orvix", R"("/home/me/My Apps/orvix")"},
        {"/a\"b/orvix", R"("/a\\"b/orvix")"},
        {"/a$HOME/`x`/orvix", R"("/a\\$HOME/\\`x\\`/orvix")"},
        {"/a\\b/orvix", R"("/a\\\\b/orvix")"},
        {"/50%/orvix", R"("/50%%/orvix")"},
        {"/a;b&c|d/orvix", R"("/a;b&c|d/orvix")"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(QuoteExecArgument(in), out) << in;
    // A line break would end the Exec line early, so such a path gives an empty result, and the
    // entry built from it is empty as well.
    EXPECT_EQ(QuoteExecArgument("/a\nb"), "");
    EXPECT_EQ(AutostartEntryText("Orvix", "/a\nb"), "");
}

TEST_F(ShellFiles, AutostartEntryIsWrittenAndPassesTheValidator) {
    const std::string config = (m_root / "config").string();
    // Combines a space, quotes, a dollar sign, a backslash and a percent sign, so the external
    // validator sees each kind of escaping at once.
    const std::string command = "/opt/My Apps/\"odd\" $dir\\100%/orvix";
    std::string error;
    ASSERT_TRUE(WriteAutostartEntry(config, "Orvix", command, &error)) << error;
    const fs::path file = m_root / "config" / "autostart" / "Orvix.desktop";
    EXPECT_EQ(AutostartFilePath(config, "Orvix"), file.string());
    std::string text = Slurp(file);
    EXPECT_NE(text.find("Exec=" + QuoteExecArgument(command) + "\n"), std::string::npos) << text;
    EXPECT_EQ(Run("desktop-file-validate '" + file.string() + "'"), 0) << text;

    // Written again: replaced, no temporary files left beside it.
    ASSERT_TRUE(WriteAutostartEntry(config, "Orvix", "/usr/bin/orvix", &error));
    EXPECT_NE(Slurp(file).find("Exec=\"/usr/bin/orvix\"\n"), std::string::npos);
    // Counts the entries of the autostart folder: exactly one, the desktop file itself, may be
    // there after the second write.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ShellFiles, AutostartEntryFailuresAreReported) {
    std::string error;
    // An empty name, an empty command and a command with a line break are each refused.
    EXPECT_FALSE(WriteAutostartEntry((m_root / "c").string(), "", "/bin/orvix", &error));
    EXPECT_FALSE(WriteAutostartEntry((m_root / "c").string(), "Orvix", "", &error));
    EXPECT_FALSE(WriteAutostartEntry((m_root / "c").string(), "Orvix", "/a\nb", &error));
    // The autostart folder is a file: cannot be created.
    Touch("c2/autostart");
    // Cleared so that the message checked below can come only from this last failure and not from
    // the ones before.
    error.clear();
    EXPECT_FALSE(WriteAutostartEntry((m_root / "c2").string(), "Orvix", "/bin/orvix", &error));
    EXPECT_FALSE(error.empty());
    // The slash and the space become underscores while the dots stay, so the name cannot lead out
    // of the autostart folder. The slash after /cfg is not doubled.
    EXPECT_EQ(AutostartFilePath("/cfg/", "../evil name"), "/cfg/autostart/.._evil_name.desktop");
}

TEST_F(ShellFiles, InstalledDesktopFileAndMimeTypeAreValid) {
    // ORVIX_SOURCE_DIR has to be defined by the build as the source root; the files checked are
    // the ones in the source tree, not installed copies.
    const fs::path install = fs::path(ORVIX_SOURCE_DIR) / "orvix" / "app" / "install";
    EXPECT_EQ(Run("desktop-file-validate '" + (install / "orvix.desktop").string() + "'"), 0);

    // The shared-mime-info database built from our package maps *.orx to the
    // type the desktop file claims.
    fs::create_directories(m_root / "mime" / "packages");
    fs::copy_file(install / "orvix-mime.xml", m_root / "mime" / "packages" / "orvix-mime.xml");
    ASSERT_EQ(Run("update-mime-database '" + (m_root / "mime").string() + "' >/dev/null 2>&1"), 0);
    std::string globs = Slurp(m_root / "mime" / "globs2");
    // A globs2 line begins with a weight, which is left out of the search so that any weight
    // matches.
    EXPECT_NE(globs.find("application/x-orvix-document:*.orx"), std::string::npos) << globs;
    std::string desktop = Slurp(install / "orvix.desktop");
    // The text runs from the key to the first semicolon, so our type has to be the first one
    // listed.
    EXPECT_NE(desktop.find("MimeType=application/x-orvix-document;"), std::string::npos);
}

} // namespace
} // namespace orvix
