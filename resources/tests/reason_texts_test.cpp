// The program's own reasons (platform/reasons.h): each is a text of the
// table that reads whole in Korean, English, Japanese and Turkish, and the
// code says it in the interface language with its values put in.
#include "resources/orvix_resources.h"

#include "platform/program_paths.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/testing/one_language.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace orvix;

namespace {

const std::string kLangFolder = std::string(ORVIX_BINARY_DIR) + "/bin/Lang/";

TEST(ReasonTexts, EveryReasonReadsWholeInFourLanguages) {
    const test::ModuleTexts modules(kLangFolder);
    ASSERT_TRUE(modules.Loaded()) << kLangFolder;
    std::vector<std::string> english;
    for (const ReasonEntry& e : ReasonTable()) english.push_back(e.english);
    const std::set<std::string> vocabulary = test::EnglishVocabulary(english);
    std::set<unsigned> ids;
    std::vector<std::string> faults;
    for (const ReasonEntry& e : ReasonTable()) {
        if (!ids.insert(e.textId).second) faults.push_back(std::to_string(e.textId) + " twice");
        for (std::string& f : test::TextFaults(modules, e.textId, e.english, vocabulary)) faults.push_back(f);
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(Reason::Count));
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

class ReasonLanguage : public ::testing::Test {
protected:
    void SetUp() override { SetAssetFolder(std::string(ORVIX_BINARY_DIR) + "/bin"); }
    void TearDown() override {
        SetAssetFolder("");
        UseBuiltinResources(OrvixBuiltinResources());
    }
};

TEST_F(ReasonLanguage, ReasonsFollowTheInterfaceLanguageWithTheirValues) {
    struct Case {
        const char* module;  // "" the built-in Korean texts
        std::string item;    // item 3
        std::string size;    // picture size 40000 x 2 does not fit a card file
        bool detail;         // a library's English words follow
    };
    const Case cases[] = {
        {"", "항목 3", "그림 크기 40000 x 2은(는) 카드 파일에 맞지 않습니다", false},
        {"Lang\\OrvixEng.dll", "item 3", "picture size 40000 x 2 does not fit a card file", true},
        {"Lang\\OrvixJpn.dll", "項目 3", "画像サイズ 40000 x 2 はカードファイルに収まりません", false},
        {"Lang\\OrvixTur.dll", "öğe 3", "40000 x 2 resim boyutu bir kart dosyasına sığmıyor", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        UseBuiltinResources(OrvixBuiltinResources());
        if (*c.module) ASSERT_TRUE(LoadResourceModule(c.module));
        EXPECT_EQ(ReasonText(Reason::ItemNumber, {3}), c.item);
        EXPECT_EQ(ReasonText(Reason::PictureNotForCard, {40000u, 2}), c.size);
        EXPECT_EQ(EnglishDetail("IDAT: CRC error"), c.detail ? ": IDAT: CRC error" : "");
    }
    // A module without the text (none at all: the compressor program)
    // gives the English stand-in.
    UseBuiltinResources({});
    EXPECT_EQ(ReasonText(Reason::FileCannotOpen), "cannot open the file");
    EXPECT_EQ(ReasonText(Reason::PictureCutShort, {"RLE"}), "RLE data cut short");
    EXPECT_EQ(EnglishDetail("IDAT: CRC error"), ": IDAT: CRC error");
    EXPECT_EQ(EnglishDetail(""), "");
    // A library's line breaks at the end of its words are left off.
    EXPECT_EQ(EnglishDetail("Stream too short\n"), ": Stream too short");
    EXPECT_EQ(EnglishDetail("\n\n"), "");
}

TEST(FillText, ValuesGoInOrder) {
    struct Case {
        const char* text;
        std::initializer_list<TextArg> args;
        const char* filled;
    };
    const Case cases[] = {
        {"%s: %d of %d", {"a", 1, uint64_t(5000000000)}, "a: 1 of 5000000000"},
        {"100%% %s", {"done"}, "100% done"},
        {"%s and %s", {"one"}, "one and %s"},  // a mark without a value stays
        {"no marks", {"left over"}, "no marks"},
        {"ends in %", {}, "ends in %"},
    };
    for (const Case& c : cases) EXPECT_EQ(FillText(c.text, c.args), c.filled) << c.text;
}

} // namespace
