// The item table print laid out on a fixed-width fake surface: every
// character 10 units wide, every line 20 high, 72 dots per inch (a point is
// a unit). Pages are kept as text lines with their positions.
#include "orvix/files/item_table_print.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvix;

namespace {

struct FakeSurface : ITextSurface {
    struct Line {
        int x, y;
        std::string text;
    };
    int width = 600, height = 400;
    bool refuseSecondPage = false;
    std::vector<std::vector<Line>> pages;
    std::vector<int> ruleYs;
    int open = 0;

    int PageWidth() const override { return width; }
    int PageHeight() const override { return height; }
    int DotsPerInch() const override { return 72; }
    void SelectFont(const ReportFont&) override {}
    static int Chars(const std::string& s) {
        int n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    }
    int TextWidth(const std::string& s) override { return 10 * Chars(s); }
    int TextHeight() override { return 20; }
    void DrawText(int x, int y, const std::string& s, uint32_t) override {
        EXPECT_EQ(open, 1);
        pages.back().push_back({x, y, s});
    }
    void DrawRule(int, int, int y, int, uint32_t) override { ruleYs.push_back(y); }
    bool StartPage() override {
        if (refuseSecondPage && !pages.empty()) return false;
        ++open;
        pages.emplace_back();
        return true;
    }
    void EndPage() override { --open; }
    std::vector<std::string> Texts(size_t page) const {
        std::vector<std::string> out;
        for (const Line& l : pages.at(page)) out.push_back(l.text);
        return out;
    }
};

ItemTableOptions English() {
    ItemTableOptions o;
    o.korean = false;
    o.year = 2027;
    o.month = 3;
    o.day = 9;
    o.title = "Board Advertisement List";
    return o;
}

ScenarioItem Wait(int value) {
    ScenarioItem i;
    i.type = ITEM_WAIT;
    i.subCount = 1;
    i.waitAmount = static_cast<uint16_t>(value);
    return i;
}

TEST(ItemTablePrint, EmptyScenario) {
    FakeSurface s;
    CReportPrinter p(s);
    ASSERT_TRUE(PrintItemTable(p, {}, {}, English()));
    ASSERT_EQ(s.pages.size(), 1u);
    EXPECT_EQ(s.Texts(0), (std::vector<std::string>{"Board Advertisement List", " 3-09-2027", "Index", "Contents",
                                                    "Description", "Page 1"}));
    // The header's labels on one line, each where its column's cells start.
    for (const auto& [i, x] : std::vector<std::pair<size_t, int>>{{2, 40}, {3, 84}, {4, 138}}) {
        EXPECT_EQ(s.pages[0][i].x, x) << s.pages[0][i].text;
        EXPECT_EQ(s.pages[0][i].y, s.pages[0][2].y) << s.pages[0][i].text;
    }
    EXPECT_EQ(s.ruleYs.size(), 2u);  // the two black rules, no amber one
    EXPECT_EQ(s.open, 0);
    // Centred title and right-aligned date by their own widths.
    EXPECT_EQ(s.pages[0][0].x, 30 + (540 - 240) / 2);
    EXPECT_EQ(s.pages[0][1].x, 600 - 30 - 100);
}

TEST(ItemTablePrint, NumbersRulesAndSubRows) {
    ScenarioItem region;
    region.type = ITEM_REGION;
    region.subCount = 1;
    region.region = {0, 0, 32, 16};
    ScenarioItem color;
    color.type = ITEM_COLOR;
    color.subCount = 1;
    ScenarioItem text;
    text.type = ITEM_TEXT;
    text.subCount = 1;
    text.textBlock.source = "{\\rtf1 one\\par two\\par three}";
    ScenarioItem empty = text;
    empty.textBlock.source = "{\\rtf1 }";
    ScenarioItem line;
    line.type = ITEM_CHAR_LINE;
    const std::vector<ScenarioItem> items = {color, region, color, Wait(3), text, empty, line, color};
    FakeSurface s;
    s.height = 2000;
    CReportPrinter p(s);
    ASSERT_TRUE(PrintItemTable(p, items, {}, English()));
    // Columns: numbers at 30 + 10, type names at 30 + 54, descriptions at 30 + 108.
    std::map<int, std::vector<std::string>> column;
    for (const auto& l : s.pages[0]) column[l.x].push_back(l.text);
    // Colour 1, region 2, the colour beneath it unnumbered, the wait a
    // sub-row, the texts 3 and 4 (the empty one keeps its number), the
    // character line unnumbered, the last colour 5.
    // The header's labels head the columns.
    EXPECT_EQ(column[40], (std::vector<std::string>{"Index", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(column[84].front(), "Contents");
    EXPECT_EQ(column[138].front(), "Description");
    const std::vector<std::string>& types = column[84];
    EXPECT_EQ(std::count(types.begin(), types.end(), "None"), 1);
    const std::vector<std::string>& descriptions = column[138];
    for (const char* want : {"one", "two", "three", "1,1 ~ 2,1", "Unsupported item format."})
        EXPECT_NE(std::find(descriptions.begin(), descriptions.end(), want), descriptions.end()) << want;
    EXPECT_EQ(std::count(descriptions.begin(), descriptions.end(), "Null"), 0);
    // Rules: two black; amber above rows 2 and 3, 4, 5 and after the last.
    EXPECT_EQ(s.ruleYs.size(), 2u + 5u);
}

TEST(ItemTablePrint, LongScenarioBreaksPagesWithFooters) {
    std::vector<ScenarioItem> items;
    for (int i = 0; i < 60; ++i) {
        ScenarioItem key;
        key.type = ITEM_KEY_ID;
        key.subCount = 1;
        key.keyId.keyId = static_cast<uint32_t>(i);
        items.push_back(key);
    }
    FakeSurface s;
    CReportPrinter p(s);
    ASSERT_TRUE(PrintItemTable(p, items, {}, English()));
    ASSERT_GT(s.pages.size(), 3u);
    for (size_t page = 0; page < s.pages.size(); ++page) {
        const auto& lines = s.pages[page];
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().text, "Page " + std::to_string(page + 1));
        for (const auto& l : lines) {
            // The footer fits on its page; nothing runs past the right margin.
            EXPECT_LE(l.y + 20, s.height) << l.text;
            EXPECT_LE(l.x + FakeSurface::Chars(l.text) * 10, s.width - 30) << l.text;
        }
    }
    // Every number once, in order.
    int expected = 1;
    for (const auto& page : s.pages)
        for (const auto& l : page)
            if (l.x == 30 + 10 && l.text != "Index") {
                EXPECT_EQ(l.text, std::to_string(expected++));
            }
    EXPECT_EQ(expected, 61);
}

TEST(ItemTablePrint, EveryCellStaysInsideItsColumn) {
    // The type names come from the program's own texts; the department
    // counter's (in English, of several words) is wider than the type
    // column of the fake surface.
    UseBuiltinResources(OrvixBuiltinResources());
    ASSERT_TRUE(LoadResourceModule("Lang\\OrvixEng.dll"));
    std::vector<ScenarioItem> items;
    for (uint16_t type : {ITEM_DEPT_NO_ACCIDENT, ITEM_NO_ACCIDENT, ITEM_KEY_ID, ITEM_DEPT_NO_ACCIDENT}) {
        ScenarioItem item;
        item.type = type;
        item.subCount = 1;
        items.push_back(item);
    }
    FakeSurface s;
    s.height = 2000;
    CReportPrinter p(s);
    ASSERT_TRUE(PrintItemTable(p, items, {}, English()));
    RowTextContext context;
    context.place = RowTextPlace::Print;
    const std::string deptType = BuildItemRowText(items[0], context).typeName;
    // Numbers at 40, type names at 84, descriptions where the header's
    // label stands (30 + the column indents; the type column as wide as the
    // longest word of the names); a cell ends at least 4 short of the next
    // column, and the department counter's name is wider than its column.
    const int headerY = s.pages[0].at(2).y;  // the labels, not cells
    ASSERT_EQ(s.pages[0].at(4).text, "Description");
    const int descriptionX = s.pages[0].at(4).x;
    ASSERT_GE(descriptionX, 138);
    ASSERT_GT(FakeSurface::Chars(deptType) * 10, descriptionX - 4 - 84) << deptType;
    std::string firstType;
    int lastTypeY = -1;
    for (const auto& l : s.pages[0]) {
        if (l.y == headerY) continue;
        const int right = l.x + FakeSurface::Chars(l.text) * 10;
        if (l.x == 40) {
            EXPECT_LE(right, 84 - 4) << l.text;
            // A row starts below every line of the row before it.
            EXPECT_GT(l.y, lastTypeY) << l.text;
        }
        if (l.x == 84) {
            EXPECT_LE(right, descriptionX - 4) << l.text;
            lastTypeY = l.y;
            if (firstType.size() < deptType.size()) {
                // Wrapped between words only.
                if (!firstType.empty()) {
                    EXPECT_TRUE(firstType.back() == ' ' || firstType.back() == '-' ||
                                deptType.compare(firstType.size(), 1, " ") == 0)
                        << firstType;
                }
                firstType += l.text;
            }
        }
    }
    // The wrapped type name loses nothing.
    EXPECT_EQ(firstType, deptType);
    UseBuiltinResources(OrvixBuiltinResources());
}

// In Japanese the type names have no blank to wrap at: each is printed
// whole on its row's first line, beside its number (never cut inside the
// word, never pushed below the row), the descriptions moved right to make
// room.
TEST(ItemTablePrint, JapaneseTypeNamesStayWholeOnTheirRow) {
    UseBuiltinResources(OrvixBuiltinResources());
    ASSERT_TRUE(LoadResourceModule("Lang\\OrvixJpn.dll"));
    std::vector<ScenarioItem> items;
    for (uint16_t type : {ITEM_ANIMATION, ITEM_TIME_SCHEDULE, ITEM_ANIMATION}) {
        ScenarioItem item;
        item.type = type;
        item.subCount = 1;
        items.push_back(item);
    }
    RowTextContext context;
    context.korean = false;
    context.place = RowTextPlace::Print;
    FakeSurface s;
    s.height = 2000;
    CReportPrinter p(s);
    ItemTableOptions o = English();
    ASSERT_TRUE(PrintItemTable(p, items, context, o));
    const int descriptionX = s.pages[0].at(4).x;
    std::map<int, std::vector<std::string>> typeCells;  // by line
    std::map<int, std::string> numberCells;
    for (const auto& l : s.pages[0]) {
        if (l.y == s.pages[0].at(2).y) continue;
        if (l.x == 84) typeCells[l.y].push_back(l.text);
        if (l.x == 40) numberCells[l.y] = l.text;
    }
    std::vector<std::string> names;
    for (const auto& [y, cells] : typeCells) {
        names.insert(names.end(), cells.begin(), cells.end());
        // The name's line is its row's first: its number stands there.
        EXPECT_TRUE(numberCells.count(y)) << cells.front();
    }
    EXPECT_EQ(numberCells.size(), items.size());
    EXPECT_GT(descriptionX, 138) << "the descriptions made room";
    std::vector<std::string> expected;
    for (const ScenarioItem& item : items) expected.push_back(BuildItemRowText(item, context).typeName);
    EXPECT_EQ(names, expected);
    EXPECT_NE(expected[0].find("アニメーション"), std::string::npos) << expected[0];
    EXPECT_NE(expected[1].find("スケジュール"), std::string::npos) << expected[1];
    for (const std::string& name : names) EXPECT_LE(84 + FakeSurface::Chars(name) * 10, descriptionX - 4) << name;
    UseBuiltinResources(OrvixBuiltinResources());
}

TEST(ItemTablePrint, WrappingNeverLosesTextOrHangs) {
    FakeSurface s;
    CReportPrinter p(s);
    const struct {
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"abcdefghij", 50, {"abcde", "fghij"}},
        {"abc defghij", 50, {"abc ", "defgh", "ij"}},  // cut after the blank
        {" abcdefgh", 50, {" abcd", "efgh"}},            // never after a blank that starts the run
        {"abcdefghij", 0, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},  // at least one each
        {"가나다라", 20, {"가나", "다라"}},
        {"short", 500, {"short"}},
    };
    for (const auto& c : cases) EXPECT_EQ(p.WrapText(c.text, c.width), c.lines) << c.text;
    // A column cell may also be cut after a hyphen, never before its first character.
    EXPECT_EQ(p.WrapText("Accident-free", 100, true), (std::vector<std::string>{"Accident-", "free"}));
    EXPECT_EQ(p.WrapText("-abcdef", 30, true), (std::vector<std::string>{"-ab", "cde", "f"}));
    EXPECT_EQ(p.WrapText("Accident-free", 100), (std::vector<std::string>{"Accident-f", "ree"}));
    // A 10,000-character description on a page narrower than its margins.
    const std::string longText(10000, 'x');
    std::string joined;
    for (const auto& l : p.WrapText(longText, -40)) joined += l;
    EXPECT_EQ(joined, longText);
}

TEST(ItemTablePrint, FailedPageStartStopsPrinting) {
    std::vector<ScenarioItem> items(80, Wait(1));
    FakeSurface s;
    s.refuseSecondPage = true;
    CReportPrinter p(s);
    EXPECT_FALSE(PrintItemTable(p, items, {}, English()));
    EXPECT_EQ(s.pages.size(), 1u);
    EXPECT_TRUE(p.m_failed);
}

TEST(ItemTablePrint, KoreanHeaderAndDate) {
    FakeSurface s;
    CReportPrinter p(s);
    ItemTableOptions o = English();
    o.korean = true;
    ASSERT_TRUE(PrintItemTable(p, {}, {}, o));
    EXPECT_EQ(s.Texts(0)[1], "2027년 03월 09일");
    const std::vector<std::string> texts = s.Texts(0);
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 2, texts.begin() + 5),
              (std::vector<std::string>{"순번", "분류", "내용"}));
    EXPECT_EQ(s.pages[0][2].x, 40);
    EXPECT_EQ(s.pages[0][3].x, 84);
    EXPECT_EQ(s.pages[0][4].x, 138);
}

} // namespace
