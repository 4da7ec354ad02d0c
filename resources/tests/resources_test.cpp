#include "resources/orvix_resources.h"

#include "platform/file_io.h"
#include "platform/program_paths.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace orvix;

namespace {

class ResourceModules : public ::testing::Test {
protected:
    void SetUp() override {
        SetAssetFolder(std::string(ORVIX_BINARY_DIR) + "/bin");
        UseBuiltinResources(OrvixBuiltinResources());
    }
    void TearDown() override {
        SetAssetFolder("");
        UseBuiltinResources(OrvixBuiltinResources());
    }
};

TEST_F(ResourceModules, BuiltinKoreanTextsAreExact) {
    EXPECT_EQ(ActiveResourceModuleName(), "");
    // The trailing blank belongs to the text: it is shown after a path.
    EXPECT_EQ(LoadResString(61496), "을(를) 열 수 없습니다 ");
    EXPECT_EQ(LoadMenuText(57600), "새 파일(&N)\tCtrl+N");
    EXPECT_EQ(LoadMenuText(1), "파일(&F)");
    EXPECT_EQ(LoadResString(4242424), "");
}

TEST_F(ResourceModules, EveryLanguageModuleLoadsByItsLibraryName) {
    struct Case { const char* library; const char* cannotOpen; const char* newFile; };
    const Case cases[] = {
        {"Lang\\OrvixEng.dll", "cannot be opened. ", "&New\tCtrl+N"},
        {"Lang\\OrvixJpn.dll", "を開けません。 ", "新規作成(&N)\tCtrl+N"},
        {"Lang\\OrvixTur.dll", "açılamıyor. ", "&Yeni\tCtrl+N"},
        {"Lang\\OrvixKor.dll", "을(를) 열 수 없습니다 ", "새 파일(&N)\tCtrl+N"},
        // Either separator and any case, as names from settings may come.
        {"lang/orvixeng.DLL", "cannot be opened. ", "&New\tCtrl+N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        ASSERT_TRUE(LoadResourceModule(c.library));
        EXPECT_EQ(LoadResString(61496), c.cannotOpen);
        EXPECT_EQ(LoadMenuText(57600), c.newFile);
        EXPECT_EQ(LoadResString(4242424), "");
    }
}

TEST_F(ResourceModules, MissingOrDamagedModuleKeepsTheActiveOne) {
    ASSERT_TRUE(LoadResourceModule("Lang\\OrvixEng.dll"));
    EXPECT_FALSE(LoadResourceModule("Lang\\OrvixXyz.dll"));
    EXPECT_FALSE(LoadResourceModule("..\\bin\\Lang\\OrvixJpn.dll"));
    EXPECT_EQ(LoadResString(61496), "cannot be opened. ");

    // A module cut short, or one whose count promises more than it holds.
    auto dir = std::filesystem::temp_directory_path() / ("orvix_res_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Lang");
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadWholeFile(std::string(ORVIX_BINARY_DIR) + "/bin/Lang/OrvixJpn.dll", good));
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    std::vector<uint8_t> huge = good;
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    ASSERT_TRUE(WriteFileAtomic((dir / "Lang" / "Cut.dll").string(), cut));
    ASSERT_TRUE(WriteFileAtomic((dir / "Lang" / "Huge.dll").string(), huge));
    ASSERT_TRUE(WriteFileAtomic((dir / "Lang" / "Good.dll").string(), good));
    SetAssetFolder(dir.string());
    EXPECT_FALSE(LoadResourceModule("Lang\\Cut.dll"));
    EXPECT_FALSE(LoadResourceModule("Lang\\Huge.dll"));
    EXPECT_EQ(LoadResString(61496), "cannot be opened. ");
    std::filesystem::copy_file(dir / "Lang" / "Good.dll", dir / "Lang" / "Vast.dll");
    std::filesystem::resize_file(dir / "Lang" / "Vast.dll", uint64_t(1) << 32);  // sparse
    EXPECT_FALSE(LoadResourceModule("Lang\\Vast.dll"));
    EXPECT_TRUE(LoadResourceModule("Lang\\Good.dll"));
    EXPECT_EQ(LoadResString(61496), "を開けません。 ");
    std::filesystem::remove_all(dir);
}

} // namespace
