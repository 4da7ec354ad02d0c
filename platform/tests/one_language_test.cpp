// The check of "one language per line" that the tools' and the windows'
// tests run: it finds the English words of a Korean, Japanese or Turkish
// line and passes the names, numbers and paths every language keeps.
#include "platform/testing/one_language.h"

#include <gtest/gtest.h>

using namespace orvix::test;

namespace {

TEST(OneLanguage, FindsTheWordsOfAnotherLanguage) {
    const std::set<std::string> english = EnglishVocabulary(
        {"item %d", "cannot open the file", "The text is too large to draw", "no reply from the board",
         "%s data cut short", "the HTTP library (%s) is not installed", "  model 0x%s, application %d"});
    EXPECT_TRUE(english.count("cannot"));
    EXPECT_TRUE(english.count("the"));
    EXPECT_FALSE(english.count("http"));  // written in capitals: a name
    struct Case {
        const char* line;
        LineLanguage language;
        std::vector<std::string> foreign;
    };
    const Case cases[] = {
        // The line, and the same read whole.
        {"item 1: pictures/gone/nope.bmp: cannot open the file: 그런 파일이나 디렉터리가 없습니다", LineLanguage::Korean,
         {"item", "cannot", "open", "the", "file"}},
        {"항목 1: pictures/gone/nope.bmp: 파일을 열 수 없습니다: 그런 파일이나 디렉터리가 없습니다", LineLanguage::Korean, {}},
        // Names, numbers with units, options, file names, identifiers,
        // package names and quoted text stay.
        {"FreeType을 시작할 수 없습니다 (CRC 0x1F2E, 12ms, 1..65535, orvix.kzp, --out, CAP_NET_RAW)",
         LineLanguage::Korean, {}},
        {"글꼴 \"Noto Sans CJK JP\"이(가) 설치되어 있지 않습니다 (패키지 fonts-noto-cjk)", LineLanguage::Korean, {}},
        {"Sun raster 데이터가 중간에 끊겼습니다, 16 x 16, FAT32, MiB", LineLanguage::Korean, {}},
        // A capitalised word English writes small is English; a name is not.
        {"The 텍스트, Orvix", LineLanguage::Korean, {"The"}},
        {"送信: Network is unreachable", LineLanguage::Japanese, {"is", "unreachable"}},
        {"ファイルを開けません", LineLanguage::Japanese, {}},
        {"項目 1: 파일을 열 수 없습니다", LineLanguage::Japanese, {"파일을", "열", "수", "없습니다"}},
        // Turkish: the English texts' words, not its own.
        {"öğe 1: dosya açılamıyor", LineLanguage::Turkish, {}},
        {"öğe 1: cannot open the file", LineLanguage::Turkish, {"cannot", "open", "the", "file"}},
        {"hedef 1: no reply from the board", LineLanguage::Turkish, {"no", "reply", "from", "the", "board"}},
        {"  model 0xDA11, uygulama 3", LineLanguage::Turkish, {}},  // a word of both
        {"hedef 1: 応答なし", LineLanguage::Turkish, {"応答なし"}},
        // English: only the other scripts.
        {"item 1: cannot open the file", LineLanguage::English, {}},
        {"item 1: 파일", LineLanguage::English, {"파일"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ForeignWords(c.line, c.language, english), c.foreign) << c.line;
}

TEST(OneLanguage, TheValuesOfATextAreItsMarksInOrder) {
    EXPECT_EQ(ValueMarks("picture size %d x %d does not fit %s"), "dds");
    EXPECT_EQ(ValueMarks("100%"), "");
}

} // namespace
