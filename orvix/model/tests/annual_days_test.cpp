// The annual schedule's day list: encoding, hostile stored lists, calendar
// checks against Python's calendar module, and the fuzz corpus replayed.
#include "orvix/model/annual_days.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace orvix;

namespace {
// Turns one-based month and day pairs into the zero-based flag table the codec works on, so that
// expected values read as dates; months must be 1..12 and days 1..31, as nothing checks the index.
// The tests compare such tables with what EncodeDayList and DecodeDayList give. The calendar test
// needs python3 in /usr/bin, and the corpus test the folder DAY_LIST_CORPUS names.
DayFlags Days(std::initializer_list<std::pair<int, int>> monthDays) {
    DayFlags d{};
    for (auto [m, day] : monthDays) d[m - 1][day - 1] = true;
    return d;
}
} // namespace

TEST(AnnualDays, Encode) {
    const EncodedDayList none = EncodeDayList(DayFlags{});
    EXPECT_EQ(none.length, 0);
    EXPECT_EQ(none.dayCount, 0);

    const EncodedDayList three = EncodeDayList(Days({{1, 1}, {1, 15}, {12, 25}}));
    // Each month with days is 0x40 plus the month, a count, then the days: January takes 4 bytes
    // and December 3. The 7 bytes are padded with zeros to 16.
    const uint8_t want[16] = {0x41, 0x02, 0x01, 0x0F, 0x4C, 0x01, 0x19};
    EXPECT_EQ(three.length, 16);
    EXPECT_EQ(three.dayCount, 3);
    EXPECT_TRUE(std::equal(std::begin(want), std::end(want), three.bytes.begin()));

    DayFlags leap{};
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d) leap[m - 1][d - 1] = IsValidDate(2024, m, d);
    const EncodedDayList all = EncodeDayList(leap);
    EXPECT_EQ(all.dayCount, 366);
    EXPECT_EQ(all.length, 400);  // 366 days + 24 header bytes = 390, padded
    DayFlags every{};
    for (auto& m : every) m.fill(true);
    EXPECT_EQ(EncodeDayList(every).length, 400);  // the longest list, 396 bytes
    EXPECT_EQ(DecodeDayList(all.bytes.data(), all.length), leap);
}

TEST(AnnualDays, HostileListsDecodeClean) {
    // The length is given apart from the bytes because a decoder must stop at it even when more
    // bytes follow. A bad month, day or count ends the decoding: months read before it stay, while
    // in "day 0" the good day 5 after it is lost.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t length;
        DayFlags want;
    } cases[] = {
        {"padding ends", {0x41, 1, 5, 0, 0x42, 1, 1}, 7, Days({{1, 5}})},
        {"month 0", {0x40, 1, 5}, 3, {}},
        {"month 13 after good", {0x43, 1, 2, 0x4D, 1, 5}, 6, Days({{3, 2}})},
        {"day 0", {0x41, 2, 0, 5}, 4, {}},
        {"day 200", {0x41, 1, 200}, 3, {}},
        {"count past the length", {0x41, 31, 1, 2, 3}, 5, {}},
        {"count beyond the given length", {0x41, 2, 1, 2}, 3, {}},
        {"count 0", {0x41, 0, 0x42, 1, 1}, 5, {}},
        {"one byte", {0x41}, 1, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeDayList(c.bytes.data(), c.length), c.want) << c.name;
    EXPECT_EQ(DecodeDayList(nullptr, 100), DayFlags{});
}

TEST(AnnualDays, CalendarMatchesPython) {
    FILE* p = popen("/usr/bin/python3 -c \"import calendar\n"
                    "for y in range(2008, 2038):\n"
                    "  for m in range(1, 13):\n"
                    "    for d in range(1, 32):\n"
                    "      try: print(y, m, d, calendar.weekday(y, m, d))\n"
                    "      except ValueError: print(y, m, d, -1)\"",
                    "r");
    ASSERT_NE(p, nullptr);
    int y, m, d, w, lines = 0, valid = 0;
    // Impossible dates arrive with weekday -1, so they are tested as well as the real ones.
    while (std::fscanf(p, "%d %d %d %d", &y, &m, &d, &w) == 4) {
        ++lines;
        ASSERT_EQ(IsValidDate(y, m, d), w >= 0) << y << "-" << m << "-" << d;
        if (w < 0) continue;
        ++valid;
        // Python: Monday 0 .. Sunday 6; the mask: Sunday 0x40 .. Saturday 0x01.
        ASSERT_EQ(WeekdayBit(y, m, d), 0x40 >> ((w + 1) % 7)) << y << "-" << m << "-" << d;
    }
    pclose(p);
    // popen succeeds even when the interpreter is missing; without this count the loop would then
    // check nothing and the test would pass.
    EXPECT_EQ(lines, 30 * 12 * 31);
    EXPECT_EQ(valid, 30 * 365 + 8);  // eight leap years in 2008..2037
    EXPECT_FALSE(IsValidDate(2025, 2, 29));
    // Century years lie outside the range asked of Python: 2000 divides by 400 and is a leap year,
    // 2100 does not.
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    EXPECT_FALSE(IsValidDate(2100, 2, 29));
    EXPECT_EQ(WeekdayBit(2025, 2, 29), 0);
}

TEST(AnnualDays, CorpusReplays) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DAY_LIST_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
        const DayFlags days = DecodeDayList(data.data(), data.size());
        // The file's bytes may hold junk the decoder drops, so the round trip is compared by days
        // and not byte for byte.
        const EncodedDayList again = EncodeDayList(days);
        EXPECT_EQ(again.length % 16, 0);
        EXPECT_EQ(DecodeDayList(again.bytes.data(), again.length), days) << entry.path();
        ++files;
    }
    // An empty corpus folder would otherwise pass unnoticed.
    EXPECT_GT(files, 5);
}
