/*
 * Exercises the folder and path lookups against the real file system, in temporary trees named by
 * process id so that parallel runs do not collide. Folder results end in a slash, while
 * FindPathNoCase results do not. The asset folder and XDG_DATA_HOME outlast a single test, so the
 * tests that change them put them back.
 */
#include "platform/program_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

TEST(ProgramPaths, ProgramAndAssetFolders) {
    std::string prog = ProgramFolder();
    ASSERT_FALSE(prog.empty());
    EXPECT_EQ(prog.back(), '/');
    EXPECT_TRUE(fs::is_directory(prog));
    EXPECT_EQ(AssetFolder(), prog);
    SetAssetFolder("/tmp/assets");
    EXPECT_EQ(AssetFolder(), "/tmp/assets/");
    // An empty name drops the override, so the program folder is the answer again.
    SetAssetFolder("");
    EXPECT_EQ(AssetFolder(), prog);
}

TEST(ProgramPaths, UserDataFolderFollowsXdgAndIsCreated) {
    auto root = fs::temp_directory_path() / ("orvix_xdg_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    EXPECT_EQ(UserDataFolder(), (root / "data" / "orvix").string() + "/");
    EXPECT_TRUE(fs::is_directory(root / "data" / "orvix"));
    if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(root);
}

TEST(ProgramPaths, FindPathNoCase) {
    auto root = fs::temp_directory_path() / ("orvix_find_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Lang");
    std::ofstream(root / "Lang" / "OrvixEng.dll") << "x";
    std::string base = root.string();
    EXPECT_EQ(FindPathNoCase(base, "Lang\\OrvixEng.dll"), base + "/Lang/OrvixEng.dll");
    // The result carries the spelling on disk, which a case-sensitive file system needs to open
    // it.
    EXPECT_EQ(FindPathNoCase(base, "LANG/orvixeng.DLL"), base + "/Lang/OrvixEng.dll");
    EXPECT_EQ(FindPathNoCase(base + "/", "lang"), base + "/Lang");
    EXPECT_EQ(FindPathNoCase(base, "Lang\\OrvixEng.dll.old"), "");
    EXPECT_EQ(FindPathNoCase(base, "Lang\\..\\Lang\\OrvixEng.dll"), "");  // no climbing out
    EXPECT_EQ(FindPathNoCase(base, ""), "");
    fs::remove_all(root);
}

} // namespace
