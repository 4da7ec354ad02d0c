// The no-accident numbers: split, shown, typed, and department names.
#include "orvix/link/no_accident_values.h"

#include <gtest/gtest.h>

using namespace orvix;

TEST(NoAccidentValues, SplitShowAndType) {
    int32_t low = 0, high = 0;
    SplitHours(3000000000LL, low, high);
    EXPECT_EQ(high, 3);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(HoursText(JoinHours(low, high), 0), "125000000");
    SplitHours(-5, low, high);
    EXPECT_EQ(JoinHours(low, high), 0);
    SplitHours(1999999999, low, high);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(low, 999999999);
    EXPECT_EQ(HoursText(240000, 0), "10000");
    EXPECT_EQ(HoursText(240000, 1), "240000");
    EXPECT_EQ(HoursText(25, 0), "1") << "shown in days; the record keeps its 25 hours until edited";
    EXPECT_EQ(HoursText(-30, 1), "0");
    EXPECT_EQ(HoursOfText("1", 0), 24);
    EXPECT_EQ(HoursOfText("-7", 1), 0);
    EXPECT_EQ(HoursOfText("abc", 1), 0);
    EXPECT_EQ(DepartmentHoursOfText("999999999999", 0), INT32_MAX / 24 * 24);
    EXPECT_EQ(DepartmentHoursOfText("100", 1), 100);
    EXPECT_EQ(DepartmentHoursOfText("-1", 0), 0);
}

// Each value read back from its shown text: in days whole days, in hours
// as it is, a negative value as the 0 shown.
TEST(NoAccidentValues, TheRecordAsShownHoldsWhatTheUnitShows) {
    struct Case {
        int64_t hours;
        uint32_t unit;
        int64_t shown;
    } cases[] = {
        {1234, 0, 1224}, {1234, 1, 1234}, {25, 0, 24},     {23, 0, 0},
        {240000, 0, 240000}, {-30, 0, 0}, {-30, 1, 0},     {3000000005LL, 0, 3000000000LL},
    };
    for (const Case& c : cases) {
        NoAccidentRecord r;
        SplitHours(c.hours, r.achievedLow, r.achievedHigh);
        if (c.hours < 0) r.achievedLow = static_cast<int32_t>(c.hours);
        r.targetLow = 49;  // two days and an hour
        r.incrementLow = 24;
        r.expectedDate = 251231;
        r.unit = c.unit;
        const NoAccidentRecord shown = RecordAsShown(r, c.unit, 240101);
        EXPECT_EQ(JoinHours(shown.achievedLow, shown.achievedHigh), c.shown) << c.hours << " unit " << c.unit;
        EXPECT_EQ(shown.targetLow, c.unit == 0 ? 48 : 49);
        EXPECT_EQ(shown.incrementLow, 24);
        EXPECT_EQ(shown.expectedDate, 251231u);
        EXPECT_EQ(shown.unit, c.unit);
    }
}

TEST(NoAccidentValues, DepartmentNamesAreCutAtACharacterBoundary) {
    DepartmentRecord r;
    SetDepartmentName(r, std::string(40, 'A'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.name.data())), std::string(31, 'A'));
    // 30 single bytes, then a double-byte character that would need bytes 31 and 32.
    std::string name = std::string(30, 'B') + "\xB0\xA1";
    SetDepartmentName(r, name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.name.data())), std::string(30, 'B'));
    SetDepartmentName(r, "\xB0\xA1\xB0\xA1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.name.data())), "\xB0\xA1\xB0\xA1");
    EXPECT_EQ(r.name[31], 0);
}
