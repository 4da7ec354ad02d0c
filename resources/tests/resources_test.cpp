#include "resources/orvix_resources.h"

#include "platform/file_io.h"
#include "platform/font.h"
#include "platform/program_paths.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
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

// One text of a language module, read from the module format alone:
// "ORVXRES1", u32 count, then per text u8 kind, three pad bytes, u32 id,
// u32 length and the UTF-8 bytes (little-endian).
struct ModuleText {
    unsigned kind = 0;
    uint32_t id = 0;
    std::string text;
};

std::vector<ModuleText> ReadModule(const std::string& path) {
    std::vector<uint8_t> b;
    std::vector<ModuleText> out;
    if (!ReadWholeFile(path, b) || b.size() < 12 || std::memcmp(b.data(), "ORVXRES1", 8) != 0) return out;
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    const uint32_t count = u32(8);
    size_t at = 12;
    for (uint32_t i = 0; i < count && at + 12 <= b.size(); ++i) {
        ModuleText t;
        t.kind = b[at];
        t.id = u32(at + 4);
        const uint32_t length = u32(at + 8);
        at += 12;
        if (length > b.size() - at) break;
        t.text.assign(reinterpret_cast<const char*>(b.data() + at), length);
        at += length;
        out.push_back(std::move(t));
    }
    return out;
}

// Every text of the Japanese table, menus, toolbar tips and dialogs
// included, is drawn by the Japanese interface face itself: no character
// falls back to another face or shows as a box.
TEST(InterfaceFont, EveryJapaneseTextHasEveryGlyphInTheInterfaceFace) {
    const std::vector<ModuleText> texts = ReadModule(std::string(ORVIX_BINARY_DIR) + "/bin/Lang/OrvixJpn.dll");
    ASSERT_GT(texts.size(), 600u);
    size_t kanji = 0;
    for (const ModuleText& t : texts) {
        std::u32string missing;
        std::string error;
        ASSERT_TRUE(FindMissingGlyphs(kJapaneseInterfaceFamily, t.text, missing, &error)) << error;
        std::string shown;
        for (char32_t c : missing) {
            char hex[16];
            std::snprintf(hex, sizeof hex, " U+%04X", unsigned(c));
            shown += hex;
        }
        EXPECT_TRUE(missing.empty()) << "kind " << t.kind << " id " << (t.id >> 16) << "/" << (t.id & 0xFFFF)
                                     << " \"" << t.text << "\" lacks" << shown;
        for (unsigned char c : t.text) kanji += c == 0xE4 || c == 0xE5 || c == 0xE6 || c == 0xE7 || c == 0xE8 || c == 0xE9;
    }
    EXPECT_GT(kanji, 500u);  // the table is Japanese, not a copy of the English one
}

// A menu entry that opens a dialog ends in "..." in every language, as
// the English menu marks it; no other entry does.
TEST(MenuTexts, DialogEntriesEndInAnEllipsisInEveryLanguage) {
    auto menus = [](const char* module) {
        std::map<uint32_t, bool> ellipsis;
        for (const ModuleText& t : ReadModule(std::string(ORVIX_BINARY_DIR) + "/bin/Lang/" + module))
            if (t.kind == static_cast<unsigned>(ResKind::Menu)) {
                const std::string label = t.text.substr(0, t.text.find('\t'));
                ellipsis[t.id] = label.size() >= 3 && label.compare(label.size() - 3, 3, "...") == 0;
            }
        return ellipsis;
    };
    const auto english = menus("OrvixEng.dll");
    ASSERT_GT(english.size(), 50u);
    for (const char* module : {"OrvixJpn.dll", "OrvixTur.dll"}) {
        const auto other = menus(module);
        for (const auto& [id, marked] : english)
            EXPECT_EQ(other.count(id) ? other.at(id) : !marked, marked) << module << " menu " << id;
    }
}

// The check itself finds what a face lacks: the Korean board face has no
// kana, and a family that is not installed is an error naming its package.
TEST(InterfaceFont, TheCoverageCheckFindsMissingGlyphsAndMissingFamilies) {
    std::u32string missing;
    ASSERT_TRUE(FindMissingGlyphs("Liberation Sans", "Aカ\tカ", missing));
    EXPECT_EQ(missing, std::u32string(U"カ"));
    ASSERT_TRUE(FindMissingGlyphs(kJapaneseInterfaceFamily, "表示板 Türkçe 한국어", missing));
    EXPECT_TRUE(missing.empty());
    std::string error;
    EXPECT_FALSE(FindMissingGlyphs("No Such Family", "a", missing, &error));
    EXPECT_NE(error.find("No Such Family"), std::string::npos);
}

} // namespace
