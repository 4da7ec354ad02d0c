// The small dialogs' rules: ranges, corrections while typing, screen-size
// totals and grid layout, tab positions, picker colours and dates.
#include "orvix/model/property_values.h"

#include <gtest/gtest.h>

using namespace orvix;

// CheckRange returns a message only when the value is refused, so an empty result means accepted.
// Both bounds are inclusive: 1 and 65500 pass, 0 and 65501 do not.
TEST(PropertyValues, RangeCheck) {
    struct Case { long long v, lo, hi; bool ok; } cases[] = {
        {1, 1, 65500, true}, {65500, 1, 65500, true}, {0, 1, 65500, false},
        {65501, 1, 65500, false}, {200000000, 0, 200000000, true}, {-1, 0, 255, false},
    };
    for (const auto& c : cases) EXPECT_EQ(!CheckRange(c.v, c.lo, c.hi, false), c.ok) << c.v;
    EXPECT_EQ(*CheckRange(0, 1, 65500, false), "Please enter an integer between 1 and 65500.");
    // The last argument picks the language of the message: true gives the Korean text, false the
    // English one above.
    EXPECT_NE(CheckRange(0, 1, 256, true)->find("1에서 256"), std::string::npos);
}

TEST(PropertyValues, CorrectionsWhileTyping) {
    // The least value depends on the unit: unit 1 raises 5 to 10, while units 0 and 2 raise 0 to
    // 1. Values at or above the minimum stay.
    struct Wait { unsigned v; int unit; unsigned want; } waits[] = {
        {5, 1, 10}, {0, 0, 1}, {0, 2, 1}, {30, 1, 30}, {7, 0, 7}};
    for (const auto& w : waits) EXPECT_EQ(NormaliseWaitValue(w.v, w.unit), w.want) << w.v << "/" << w.unit;
    EXPECT_EQ(ClampBrightness(150), 100u);
    EXPECT_EQ(ClampBrightness(100), 100u);
    EXPECT_EQ(ClampBrightness(40), 40u);
    // A refused port still comes with a usable number, 1.
    EXPECT_TRUE(ChooseOutputPort(0).refused);
    EXPECT_EQ(ChooseOutputPort(0).port, 1);
    EXPECT_FALSE(ChooseOutputPort(1).refused);
}

TEST(PropertyValues, ScreenSize) {
    EXPECT_EQ(PixelTotal(100, 16), "1600");
    EXPECT_EQ(PixelTotal(2, 16), "32");
    // Each of the four numbers must lie between 1 and 1000 by itself; their product is not
    // limited, so 1000 in all four passes.
    struct Case { int a, d, w, h; bool ok; } cases[] = {
        {100, 2, 16, 16, true}, {0, 2, 16, 16, false}, {1, 1, 1, 1, true},
        {1001, 1, 16, 16, false}, {1, 1, 0, 16, false}, {1000, 1000, 1000, 1000, true}};
    for (const auto& c : cases) EXPECT_EQ(ScreenSizeAcceptable(c.a, c.d, c.w, c.h), c.ok);
}

// The cell is the smaller of the two whole quotients: 10 x 2 gives 285 / 10 = 28 and 170 / 2 = 85,
// so 28, and the grid is 280 x 56.
TEST(PropertyValues, ModuleGridLayout) {
    // Box 300 x 200 at (10, 20): usable 285 x 170 from (15, 25).
    struct Case { int across, down, cell, w, h; bool draw; } cases[] = {
        {10, 2, 28, 280, 56, true},    // wider than high: width decides
        {2, 10, 17, 34, 170, true},    // height decides
        {100, 2, 2, 200, 4, false},    // cells below 3 pixels are not drawn
        // More modules than pixels: cell 1, and the preview fills the
        // usable area without leaving it.
        {1000, 1, 1, 285, 1, false},
        {1000, 4, 1, 285, 4, false},
        {4, 1000, 1, 4, 170, false},
        {1000, 1000, 1, 285, 170, false},
        {0, 5, 0, 0, 0, false},        // no division by a zero count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.across) + "x" + std::to_string(c.down));
        const ModuleGridLayout g = LayoutModuleGrid(10, 20, 300, 200, c.across, c.down);
        EXPECT_EQ(g.cell, c.cell);
        EXPECT_EQ(g.w, c.w);
        EXPECT_EQ(g.h, c.h);
        EXPECT_EQ(g.drawCells, c.draw);
        // A zero count gives an empty layout, whose position is not checked.
        if (g.w > 0) {
            EXPECT_GE(g.x, 15);
            EXPECT_LE(g.x + g.w, 15 + 285);
            EXPECT_GE(g.y, 25);
            EXPECT_LE(g.y + g.h, 25 + 170);
        }
    }
    const ModuleGridLayout g = LayoutModuleGrid(10, 20, 300, 200, 10, 2);
    // What is left over is split evenly, rounding down: x is 15 + 5 / 2 = 17 and y is 25 + 114 / 2
    // = 82.
    EXPECT_EQ(g.x, 15 + (285 - 280) / 2);
    EXPECT_EQ(g.y, 25 + (170 - 56) / 2);
}

TEST(PropertyValues, TabPositions) {
    // Shorter and longer lists both end at 256 entries, and a first entry that was there is kept.
    for (size_t n : {0u, 3u, 256u, 300u}) {
        std::vector<uint32_t> tabs(n, 7);
        NormaliseTabPositions(tabs);
        EXPECT_EQ(tabs.size(), 256u) << n;
        if (n) {
            EXPECT_EQ(tabs[0], 7u);
        }
    }
    // The first argument is kept from 1 to 256; outside that, as with 0 and 300, the second one is
    // returned.
    EXPECT_EQ(NextTab(300, 4), 4u);
    EXPECT_EQ(NextTab(0, 4), 4u);
    EXPECT_EQ(NextTab(256, 4), 256u);
    EXPECT_EQ(NextTabPosition(-3, 12), 12);
    EXPECT_EQ(NextTabPosition(40, 12), 40);
}

TEST(PropertyValues, PickerColoursAndDates) {
    for (int i = 0; i < kPickerColourCount; ++i) {
        EXPECT_EQ(PickerColourIndex(kPickerColours[i]), i);
        // COLOR_INDEX bits: 0 red, 1 green, 2 blue.
        EXPECT_EQ((kPickerColours[i] & 0xFF) != 0, (i & 1) != 0);
        EXPECT_EQ((kPickerColours[i] & 0xFF00) != 0, (i & 2) != 0);
        EXPECT_EQ((kPickerColours[i] & 0xFF0000) != 0, (i & 4) != 0);
    }
    // A colour outside the palette falls back to index 0.
    EXPECT_EQ(PickerColourIndex(0x123456), 0);
    EXPECT_STREQ(kPickerColourNames[5], "Magenta ");
    EXPECT_EQ(ToYymmdd(2026, 12, 14), 261214);
    int y, m, d;
    // As a number the date loses its leading zero: 80229 is read as 08, 02, 29, and 2000 is added
    // to the year.
    FromYymmdd(80229, y, m, d);
    EXPECT_EQ(y, 2008);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(d, 29);
    EXPECT_TRUE(DateRangeAcceptable(261214, 261214));
    EXPECT_FALSE(DateRangeAcceptable(261214, 261213));
    // The year holds the highest digits, so plain number order is date order even across a new
    // year.
    EXPECT_TRUE(DateRangeAcceptable(261231, 270101));
}
