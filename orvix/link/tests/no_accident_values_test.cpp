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
// as it is, a negative value as the 0 shown; the unit as shown (5 is days)
// and a date no calendar has as today.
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
        NoAccidentRecord odd = r;
        odd.unit = 5;
        odd.startDate = 991399;
        const NoAccidentRecord oddShown = RecordAsShown(odd, 0, 240101);
        EXPECT_EQ(oddShown.unit, 0u);
        EXPECT_EQ(oddShown.startDate, 240101u);
        EXPECT_EQ(oddShown.expectedDate, 251231u);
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

// What a user types is a value only when the record can hold it as typed:
// the largest of each record and unit is reached, one more is refused, and
// so is anything else but digits (blanks around them allowed).
TEST(NoAccidentValues, ATypedValueIsAWholeNumberTheRecordHolds) {
    const int64_t siteDays = LargestTyped(kNoAccidentMaxHours, 0);
    const int64_t siteHours = LargestTyped(kNoAccidentMaxHours, 1);
    const int64_t deptDays = LargestTyped(kDepartmentMaxHours, 0);
    EXPECT_EQ(siteHours, 2147483647999999999LL);
    EXPECT_EQ(siteDays, 89478485333333333LL);
    EXPECT_EQ(deptDays, 89478485);
    struct Case {
        const char* text;
        int64_t largest;
        std::optional<int64_t> value;
    } cases[] = {
        {"0", deptDays, 0},
        {" 51 ", deptDays, 51},
        {"89478485", deptDays, 89478485},
        {"89478486", deptDays, std::nullopt},
        {"100000000", deptDays, std::nullopt},
        {"2147483647999999999", siteHours, 2147483647999999999LL},
        {"2147483648000000000", siteHours, std::nullopt},
        {"99999999999999999999", siteDays, std::nullopt},   // past 64 bits too
        {"999999999999999999999999999999", siteHours, std::nullopt},
        {"-5", siteDays, std::nullopt},
        {"+5", siteDays, std::nullopt},
        {"5.5", siteDays, std::nullopt},
        {"12a", siteDays, std::nullopt},
        {"", siteDays, std::nullopt},
        {"   ", siteDays, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TypedValue(c.text, c.largest), c.value) << "'" << c.text << "'";
    // Every largest value typed is held by its record exactly.
    int32_t low = 0, high = 0;
    SplitHours(siteDays * 24, low, high);
    EXPECT_EQ(JoinHours(low, high), siteDays * 24);
    SplitHours(siteHours, low, high);
    EXPECT_EQ(JoinHours(low, high), siteHours);
    EXPECT_EQ(DepartmentHoursOfText(std::to_string(deptDays), 0), deptDays * 24);
}

TEST(NoAccidentValues, DatesNoCalendarHasAreShownAsToday) {
    struct Case {
        uint32_t date;
        bool real;
    } cases[] = {
        {250617, true}, {240229, true}, {250229, false}, {991231, true}, {991399, false},
        {0, false},     {251301, false}, {250100, false}, {250431, false}, {1000101, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCalendarDate(c.date), c.real) << c.date;
        EXPECT_EQ(ShownDate(c.date, 250617), c.real ? c.date : 250617u) << c.date;
    }
}

// A department as its dialog shows it, which is what Send writes: whole
// days in days, a unit other than hours shown and kept as days, an
// increase of 0 or less as 24 hours, nothing below 0, dates as shown.
TEST(NoAccidentValues, ADepartmentAsShown) {
    struct Case {
        const char* name;
        int32_t target, achieved, increment, unit, expected, start;
        int32_t shownTarget, shownAchieved, shownIncrement, shownUnit, shownExpected, shownStart;
    } cases[] = {
        {"hours that are no whole days", 240005, 1234, 25, 0, 250101, 250102, 240000, 1224, 24, 0, 250101, 250102},
        {"in hours, as they are", 240005, 1234, 25, 1, 250101, 250102, 240005, 1234, 25, 1, 250101, 250102},
        {"unit 5 is days", 48, 49, 24, 5, 250101, 250102, 48, 48, 24, 0, 250101, 250102},
        {"no increase is 24 hours", 48, 0, 0, 1, 250101, 250102, 48, 0, 24, 1, 250101, 250102},
        {"below 0 is 0", -48, -1, -3, 0, 250101, 250102, 0, 0, 24, 0, 250101, 250102},
        {"dates no calendar has", 48, 0, 24, 0, 991399, 0, 48, 0, 24, 0, 250617, 250617},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepartmentRecord r;
        r.name[0] = 'A';
        r.target = c.target;
        r.achieved = c.achieved;
        r.increment = c.increment;
        r.unit = c.unit;
        r.expectedDate = c.expected;
        r.startDate = c.start;
        r.updateDate = 240101;
        const DepartmentRecord s = DepartmentAsShown(r, 250617);
        EXPECT_EQ(s.target, c.shownTarget);
        EXPECT_EQ(s.achieved, c.shownAchieved);
        EXPECT_EQ(s.increment, c.shownIncrement);
        EXPECT_EQ(s.unit, c.shownUnit);
        EXPECT_EQ(s.expectedDate, c.shownExpected);
        EXPECT_EQ(s.startDate, c.shownStart);
        EXPECT_EQ(s.name, r.name);
        EXPECT_EQ(s.updateDate, 240101) << "the date of the send is the sender's";
    }
}
