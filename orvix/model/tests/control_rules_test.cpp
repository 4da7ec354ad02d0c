/*
 * Pins down the arithmetic behind the progress bar, colour bar, column headings and log view by
 * calling the rule functions directly, without a window. Tables of cases go through one function
 * at a time, and the failure text or trace tells which case broke. The log tests follow a line's
 * life: MakeLogLine cleans it, LogLineStore keeps it, and WrapLogLine splits it into placed
 * pieces, measuring with a callback that Extent answers for an invented font.
 */
#include "orvix/model/control_rules.h"

#include <gtest/gtest.h>

namespace orvix {
namespace {

TEST(ProgressRules, PercentAndCaptionByRange) {
    struct Case { int pos, lower, upper, percent; };
    // The percentage is not held to 0..100: 400 in 0..200 gives 200. Only extreme results are cut,
    // so the last case stops at -1000000000 instead of overflowing an int.
    const Case cases[] = {
        {0, 0, 0, 0},       {5, 0, 0, 0},        {3, 5, 2, 0},         // empty and reversed ranges
        {1, 0, 3, 33},      {2, 0, 3, 67},       {3, 0, 3, 100},       // three connection steps
        {1, 0, 200, 1},     {2, 0, 200, 1},      {3, 0, 200, 2},       // 0.5 rounds up
        {400, 0, 200, 200}, {0, 0, 6, 0},        {-2147483647, 0, 1, -1000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPercent(c.pos, c.lower, c.upper), c.percent) << c.pos << " in " << c.lower << ".." << c.upper;
    EXPECT_EQ(ProgressCaption("Board Connection", 33), "Board Connection [33%]");
}

TEST(ProgressRules, TextClipsAtCharactersNotBytes) {
    std::string korean;
    for (int i = 0; i < 600; ++i) korean += "가";  // three bytes each
    // A cut at 511 bytes would fall inside a character, as 511 is not a multiple of three.
    EXPECT_EQ(ClipUtf8(korean, 511).size(), 511u * 3);
    const std::string marks(600, '%');
    EXPECT_EQ(ClipUtf8(marks, 511), std::string(511, '%'));
    EXPECT_EQ(ClipUtf8("a&b", 511), "a&b");
}

TEST(ColorBarRules, BandsFollowTheWholeBar) {
    // The owners' black-to-blue bar on 0x848055 at 50%: 255 bands.
    ColorBarPaint p = LayoutColorBar(1000, 50, 0, 100, 0x000000, 0xFF0000, true);
    ASSERT_FALSE(p.plain);
    EXPECT_EQ(p.text, "50%");
    ASSERT_FALSE(p.bands.empty());
    EXPECT_EQ(p.bands.front(), (ColorBand{0, 3, 0x000000}));
    // The band that crosses the filled width (500) is the last one drawn.
    const ColorBand& last = p.bands.back();
    // Bands are 1000 / 255 = 3.92 pixels wide with truncated edges. Band 127 runs from 498 to 501
    // and crosses 500, so the background starts at 501 and leaves no gap.
    EXPECT_LE(last.left, 500);
    EXPECT_GT(last.right, 500);
    EXPECT_EQ(p.backLeft, last.right);
    for (size_t t = 0; t < p.bands.size(); ++t) {
        EXPECT_EQ(p.bands[t].left, static_cast<int>(t * (1000.0 / 255)));
        // The same double arithmetic is repeated here, since t / 255 * 255 may truncate to one
        // less than t. Blue is the top byte, hence the shift by 16.
        EXPECT_EQ(p.bands[t].color, static_cast<ColorRef>(static_cast<int>(double(t) / 255 * 255)) << 16);
    }
}

TEST(ColorBarRules, EdgesNeverDivideByZero) {
    struct Case { int width, pos, lower, upper; ColorRef start, end; bool plain; const char* text; int backLeft; };
    // A plain bar has no text and a backLeft of -1; a full bar also has -1, as no background is
    // left to paint. In the last case the filled width is 1, and the first band to reach past it
    // ends at 2.
    const Case cases[] = {
        {100, 0, 0, 100, 0, 0xFF0000, true, "", -1},           // nothing done
        {100, 5, 0, 0, 0, 0xFF0000, true, "", -1},             // zero upper bound
        {100, 5, 0, -3, 0, 0xFF0000, true, "", -1},            // negative upper bound
        {0, 5, 0, 10, 0, 0xFF0000, true, "", -1},              // no width
        {100, 50, 0, 100, 0x123456, 0x123456, false, "50%", 50},  // equal colours: one plain band
        {100, 100, 0, 100, 0, 0xFF0000, false, "100%", -1},
        {100, 150, 0, 100, 0, 0xFF0000, false, "100.0%", -1},
        {100, 1, 0, 100, 0, 0xFF0000, false, "1%", 2},  // ends at a band edge
    };
    for (const auto& c : cases) {
        ColorBarPaint p = LayoutColorBar(c.width, c.pos, c.lower, c.upper, c.start, c.end, true);
        EXPECT_EQ(p.plain, c.plain) << c.pos << "/" << c.upper;
        EXPECT_EQ(p.text, c.text) << c.pos << "/" << c.upper;
        EXPECT_EQ(p.backLeft, c.backLeft) << c.pos << "/" << c.upper;
    }
    // Equal colours need no steps: one band covers the filled half, 50 of 100 pixels.
    ColorBarPaint same = LayoutColorBar(100, 50, 0, 100, 0x123456, 0x123456, false);
    ASSERT_EQ(same.bands.size(), 1u);
    EXPECT_EQ(same.bands[0], (ColorBand{0, 50, 0x123456}));
    // A falling channel truncates towards the start colour.
    ColorBarPaint down = LayoutColorBar(4, 4, 0, 4, 0x0000FF, 0x000000, false);
    EXPECT_EQ(down.bands.size(), 4u);  // 255 bands on 4 pixels: only those with a width
}

TEST(HeadingRules, PartsLabelsAlignmentsWidths) {
    struct Case { const char* text; std::vector<ColumnHeading> columns; };
    // Parts are split at semicolons, each a label, an optional alignment and a width. A part
    // without a comma ends the list, so "a, 10;b;c, 20" keeps only "a". Widths are held to
    // 1..1000000000, text that is no number counts as 1, and alignment 3 falls back to 0.
    const Case cases[] = {
        {"목록, 60;크기, 2, 90;종류, 100;이름, 170",
         {{"목록", 0, 60}, {"크기", 2, 90}, {"종류", 0, 100}, {"이름", 0, 170}}},
        {"종류, 210", {{"종류", 0, 210}}},
        {"a;b", {}},
        {";", {}},
        {"", {}},
        {"x, -5", {{"x", 0, 1}}},
        {"x, 0;y,1, 7", {{"x", 0, 1}, {"y", 1, 7}}},
        {"x, 1, 99999", {{"x", 1, 99999}}},
        {"x, 3, 40;", {{"x", 0, 40}}},
        {"a, 10;b;c, 20", {{"a", 0, 10}}},
        {"x, 99999999999999999999", {{"x", 0, 1000000000}}},
        {"x, abc", {{"x", 0, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHeadings(c.text), c.columns) << c.text;
}

TEST(LogRules, ColoursAndLineBreaks) {
    struct Case { int text, back; bool colorOn; uint8_t wantText, wantBack; };
    // Text index 13 is kept, while 16, 255 and -1 fall back to 0. With colours off even a usable
    // 10 on 5 becomes 0 on 1.
    const Case cases[] = {
        {10, 1, true, 10, 1}, {3, 1, true, 3, 1}, {13, 1, true, 13, 1}, {0, 1, true, 0, 1},
        {16, 1, true, 0, 1},  {255, 255, true, 0, 1}, {-1, -7, true, 0, 1}, {10, 5, false, 0, 1},
    };
    for (const auto& c : cases) {
        LogLine l = MakeLogLine(c.text, c.back, "x", c.colorOn);
        EXPECT_EQ(l.textColor, c.wantText) << c.text;
        EXPECT_EQ(l.backColor, c.wantBack) << c.back;
    }
    EXPECT_EQ(LogPaletteColor(10), 0x0000FFu);
    EXPECT_EQ(LogPaletteColor(13), 0xFF0000u);
    EXPECT_EQ(LogPaletteColor(255), 0xFFFFFFu);
    EXPECT_EQ(LogPaletteColor(-1), 0xFFFFFFu);
    // Carriage return and line feed each become one blank, so the text keeps its length; the tab
    // stays for the wrapping to place.
    EXPECT_EQ(MakeLogLine(0, 1, "a\r\nb\tc", true).text, "a  b\tc");
    // A whole line survives whatever it holds: no index byte can end it.
    std::string zeros("a\0b", 3);
    EXPECT_EQ(MakeLogLine(255, 255, zeros, true).text.size(), 3u);
    // The next stop lies strictly to the right: at 56 it is 112, not 56. A tab width of 0 returns
    // the position unchanged instead of dividing by it.
    EXPECT_EQ(NextTabStop(0, 56), 56);
    EXPECT_EQ(NextTabStop(56, 56), 112);
    EXPECT_EQ(NextTabStop(5, 0), 5);
}

TEST(LogRules, FullStoreDropsTheOldest) {
    struct Case { size_t capacity; int adds; int lastIndex; size_t size; size_t firstKept; };
    const Case cases[] = {
        {100, 100, 99, 100, 0},  // just fits
        {100, 101, 80, 81, 20},  // 20 oldest go
        {10, 11, 1, 2, 9},       // fewer than 21: all but one go
        {1, 2, -1, 1, 0},        // cannot hold 2 lines
        {0, 1, -1, 0, 0},
    };
    for (const auto& c : cases) {
        LogLineStore store(c.capacity);
        int last = 0;
        for (int i = 0; i < c.adds; ++i) last = store.Add(MakeLogLine(0, 1, std::to_string(i), true));
        EXPECT_EQ(last, c.lastIndex) << c.capacity;
        EXPECT_EQ(store.Size(), c.size) << c.capacity;
        // With capacity 0 the store stays empty and there is no first line to look at.
        if (store.Size() > 0) {
            EXPECT_EQ(store.At(0).text, std::to_string(c.firstKept)) << c.capacity;
        }
    }
}

// Widths of a face whose Latin letters are 10 pixels and kanji 20: each
// piece is as wide as its characters.
int Extent(const std::u32string& text, size_t from, size_t to) {
    int w = 0;
    // Kana and Hangul also lie above 0x3000, so they count as wide as kanji.
    for (size_t i = from; i < to; ++i) w += text[i] >= 0x3000 ? 20 : 10;
    return w;
}

// Joins the pieces of each row so that wrapping can be compared as text. A row number the wrapping
// skipped shows up as an empty string and fails the comparison.
std::vector<std::u32string> Drawn(const std::u32string& text, const std::vector<LogPiece>& pieces) {
    std::vector<std::u32string> rows;
    for (const LogPiece& p : pieces) {
        if (size_t(p.row) >= rows.size()) rows.resize(size_t(p.row) + 1);
        rows[size_t(p.row)] += text.substr(p.begin, p.end - p.begin);
    }
    return rows;
}

TEST(LogRules, LongLinesWrapWholeIntoRows) {
    struct Case {
        const char* name;
        std::u32string text;
        int width;
        std::vector<std::u32string> rows;
    };
    // At 10 pixels a letter, a width of 100 holds ten: "the board" takes 90 and "did" no longer
    // fits. A word too long for a row first moves to a new one and is cut only there, as "cdefgh"
    // and "ijklm" show. At width 5 each row still takes one character, so the wrapping always
    // moves on.
    const Case cases[] = {
        {"fits", U"send ok", 100, {U"send ok"}},
        {"after the last blank that fits", U"the board did not confirm", 100, {U"the board", U"did not", U"confirm"}},
        {"blanks at a break are not drawn", U"aaa     bbb", 40, {U"aaa", U"bbb"}},
        {"a path wider than a row", U"/x/abcdefghij.kpk", 60, {U"/x/abc", U"defghi", U"j.kpk"}},
        {"kanji between characters", U"送信の終了を確認", 60, {U"送信の", U"終了を", U"確認"}},
        {"a word after a blank moves whole", U"ab cdefghijklm", 60, {U"ab", U"cdefgh", U"ijklm"}},
        {"no width: one row", U"the board did not confirm", 0, {U"the board did not confirm"}},
        {"narrower than one character", U"abc", 5, {U"a", U"b", U"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces =
            WrapLogLine(c.text, c.width, 80, [&](size_t from, size_t to) { return Extent(c.text, from, to); });
        EXPECT_EQ(Drawn(c.text, pieces), c.rows);
        // Nothing past the row's end, unless one character is wider.
        for (const LogPiece& p : pieces) {
            if (c.width > 0 && p.end - p.begin > 1) {
                EXPECT_LE(p.x + Extent(c.text, p.begin, p.end), c.width);
            }
        }
    }
    // Tabs stop every 80 pixels; a stop past the row's end starts a row.
    const std::u32string tabbed = U"ab\tcd\tef";
    auto at = [&](int width) {
        return WrapLogLine(tabbed, width, 80, [&](size_t from, size_t to) { return Extent(tabbed, from, to); });
    };
    // A piece is begin, end, x and row. The tabs at indexes 2 and 5 belong to no piece; they only
    // move x to 80 and 160. At width 150 the stop at 160 is out of reach, so "ef" goes to x 0 of
    // row 1.
    EXPECT_EQ(at(300), (std::vector<LogPiece>{{0, 2, 0, 0}, {3, 5, 80, 0}, {6, 8, 160, 0}}));
    EXPECT_EQ(at(150), (std::vector<LogPiece>{{0, 2, 0, 0}, {3, 5, 80, 0}, {6, 8, 0, 1}}));
}

} // namespace
} // namespace orvix
