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
