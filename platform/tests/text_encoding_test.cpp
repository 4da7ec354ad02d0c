#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace orvix;

namespace {

TEST(TextEncoding, KoreanRoundTrips) {
    // "가" is B0 A1 in CP949; "똠" (C6 8C) only exists in the extended part.
    EXPECT_EQ(Utf8ToCp949("가"), "\xB0\xA1");
    EXPECT_EQ(Cp949ToUtf8("\xB0\xA1"), "가");
    EXPECT_EQ(Utf8ToCp949("똠"), "\x8C\x63");
    const std::string text = "을(를) 열 수 없습니다 ABC 123";
    EXPECT_EQ(Cp949ToUtf8(Utf8ToCp949(text)), text);
    EXPECT_EQ(Utf8ToCp949("plain"), "plain");
}

TEST(TextEncoding, BadInputIsReplacedNotDropped) {
    // A lead byte without its trail byte, in the middle and at the end.
    EXPECT_EQ(Cp949ToUtf8("a\xB0"), "a\xEF\xBF\xBD");
    EXPECT_EQ(Cp949ToUtf8("\xFF" "b"), "\xEF\xBF\xBD" "b");
    // A character CP949 lacks, and broken UTF-8.
    EXPECT_EQ(Utf8ToCp949("x😀y"), "x?y");
    EXPECT_EQ(Utf8ToCp949("x\xC3"), "x?");
    EXPECT_EQ(Utf8ToCp949("\xE0\x80z"), "??z");
}

// What the board text cannot hold is named before it is lost: the
// Japanese forms of kanji CP949 lacks, emoji, broken UTF-8; never a
// Korean, Latin or shared kanji character.
TEST(TextEncoding, NamesEachCharacterTheCodePageCannotHold) {
    using List = std::vector<std::string>;
    const struct {
        const char* name;
        std::string text;
        List outside;
    } cases[] = {
        {"plain and Korean", "ABC 가나다 똠 ?", {}},
        {"kanji CP949 holds", "驛前廣場 東京", {}},
        {"Japanese forms, each once in order", "駅前広場 売店 図書 掲示 駅", {"駅", "広", "売", "図", "掲"}},
        {"emoji among Korean", "안녕😀하세요😀", {"😀"}},
        {"broken sequences", "x\xC3", {"\xEF\xBF\xBD"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CharsOutsideCp949(c.text), c.outside);
        // Exactly those become '?' in the code page.
        const std::string converted = Utf8ToCp949(c.text);
        EXPECT_EQ(c.outside.empty(), converted.find('?') == std::string::npos || c.text.find('?') != std::string::npos)
            << converted;
    }
}

TEST(TextEncoding, ConvertsFromManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                if (Cp949ToUtf8(Utf8ToCp949("한글 텍스트")) != "한글 텍스트") ++wrong;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
