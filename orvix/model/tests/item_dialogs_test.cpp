// Records built from item dialog values: what each Insert command stores,
// that an unchanged OK gives the record back, the region-effect look-back
// and the checks of typed values.
#include "orvix/model/item_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace orvix;

namespace {

// Turns typed dialog values into scenario items and back, and checks the stored fields, the
// refusals and the values a new dialog starts from. Apply makes a new item and runs
// ApplyDialogValues on it against the board given here; ItemToDialogValues goes the other way, and
// the round trip must change nothing. Other tests cover the search upwards through a scenario for
// a starting picture, area or tab list, and the building of text and picture items. The board is
// 128 x 32 with 16 x 16 modules, so region input runs over 8 columns and 2 rows, counted from 1.
ItemDialogContext Board() {
    ItemDialogContext c;
    c.panelX = 128;
    c.panelY = 32;
    c.moduleX = 16;
    c.moduleY = 16;
    return c;
}

// A refused value is reported with the type but does not stop the test, and the item is returned
// all the same. DialogValues holds numbers, strings and lists, in that brace order.
ScenarioItem Apply(uint16_t type, DialogValues v) {
    ScenarioItem item = NewItem(type);
    EXPECT_TRUE(ApplyDialogValues(v, Board(), item)) << type;
    return item;
}

TEST(ItemDialogs, InsertRecordsHoldTheTypedValues) {
    // The dialog colour has red in its lowest byte, so 0x0000FF is red and 0x00FF00FF further down
    // is red and blue together.
    const ScenarioItem red = Apply(ITEM_COLOR, {{{"m_crColor", 0x0000FF}}});
    EXPECT_EQ(red.color, ItemColor::FromRgb(255, 0, 0));
    EXPECT_EQ(red.subCount, 1);

    const ScenarioItem late = Apply(ITEM_BRIGHTNESS, {{{"m_nHour", 13}, {"m_nMinute", 30}, {"m_nBrightness", 70}}});
    // Hour and minute are joined as hour * 100 + minute: 13 and 30 give 1330, and 0 and 5 give
    // plain 5.
    EXPECT_EQ(late.brightness.time, 1330);
    EXPECT_EQ(late.brightness.level, 70);
    EXPECT_EQ(late.brightness.eventCode, 0x8001u);
    EXPECT_EQ(Apply(ITEM_BRIGHTNESS, {{{"m_nHour", 0}, {"m_nMinute", 5}}}).brightness.time, 5);

    // Size 2, yellow (index 3: blue off), double width, format 7.
    const ScenarioItem clock = Apply(ITEM_CLOCK, {{{"m_nSize", 2}, {"COLOR_INDEX", 3}, {"m_bDoubleWidth", 1},
                                                   {"m_nFormat", 7}, {"m_nSeconds", 9}}});
    // Format 7 fills the high byte. Below it are the size 2, the colour bit for blue off (4 << 4 =
    // 0x40) and double width (0x80), together 0x07C2.
    EXPECT_EQ(clock.clockStyle, 0x0700 | 2 | (4 << 4) | 0x80);
    EXPECT_EQ(clock.clockSeconds, 9);

    const ScenarioItem info = Apply(ITEM_EXTERNAL_INFO,
                                    {{{"m_nSize", 3}, {"m_bDoubleWidth", 1}, {"m_nFormat", 5}, {"m_crColor", 0x00FF00}}});
    // The size 3 and the double width bit 0x80 share this byte.
    EXPECT_EQ(info.externalInfo.sizeStyle, 0x83);
    EXPECT_EQ(info.externalInfo.displayFormat, 5);
    EXPECT_EQ(info.externalInfo.color, ItemColor::FromRgb(0, 255, 0));

    const ScenarioItem region = Apply(ITEM_REGION, {{{"m_nStartX", 2}, {"m_nStartY", 1}, {"m_nEndX", 4}, {"m_nEndY", 2}}});
    // Modules count from 1 and both ends are included. Columns 2 to 4 start at (2 - 1) * 16 = 16
    // and are 3 * 16 = 48 wide; rows 1 to 2 start at 0 and are 32 high. The last two numbers are
    // sizes, not edges.
    EXPECT_EQ(region.region, (ItemRegion{16, 0, 48, 32}));

    const ScenarioItem hourly = Apply(ITEM_TIME_SCHEDULE, {{{"m_nHour", 23}, {"m_nMinute", 59}}});
    EXPECT_EQ(hourly.hourly.startTime, 2359);

    // Takes the values an Insert dialog opens with and applies them untouched, so this pins the
    // defaults.
    const ScenarioItem dept = Apply(ITEM_DEPT_NO_ACCIDENT, InsertDialogValues(ITEM_DEPT_NO_ACCIDENT, Board()));
    EXPECT_EQ(dept.department, (DepartmentBlock{1, 0, 1, 0, 0, {}}));

    // Four list bytes are given with a list length of 16, and the stored list must have the full
    // 16 bytes with the given ones at the front.
    const ScenarioItem annual = Apply(ITEM_ANNUAL_SCHEDULE, {{{"m_nYear", 2027}, {"m_nWeekdays", 0x41},
                                                              {"m_nDayCount", 2}, {"m_nListLength", 16}},
                                                             {},
                                                             {{"m_dayList", {0x41, 2, 1, 15}}}});
    EXPECT_EQ(annual.annual.dayCount, 2);
    EXPECT_EQ(annual.annual.listLength, 16);
    EXPECT_EQ(annual.annual.one, 1);
    // Stops here on a wrong size, since the next line reads the fourth byte.
    ASSERT_EQ(annual.annualDays.bytes.size(), 16u);
    EXPECT_EQ(annual.annualDays.bytes[3], 15);
}

TEST(ItemDialogs, RefusedValuesLeaveTheRecord) {
    // Each row must be refused as a whole. The region rows break one rule each: a start below
    // module 1, a start after the end, and an end past the last column.
    const struct {
        uint16_t type;
        DialogValues values;
    } cases[] = {
        {ITEM_REGION, {{{"m_nStartX", 0}, {"m_nStartY", 1}, {"m_nEndX", 2}, {"m_nEndY", 1}}}},  // module 0
        {ITEM_REGION, {{{"m_nStartX", 3}, {"m_nStartY", 1}, {"m_nEndX", 2}, {"m_nEndY", 1}}}},  // reversed
        {ITEM_REGION, {{{"m_nStartX", 1}, {"m_nStartY", 1}, {"m_nEndX", 9}, {"m_nEndY", 1}}}},  // past the 8 columns
        {ITEM_ANNUAL_SCHEDULE, {{{"m_nListLength", 416}}}},
        {ITEM_MOVIE, {}},
        {ITEM_BUILTIN_IMAGE, {{{"m_nImageIndex", -1}}, {{"m_strPackagePath", "a.kep"}}}},
        {ITEM_CHAR_LINE, {}},
    };
    for (const auto& c : cases) {
        ScenarioItem item = NewItem(c.type);
        // A marker unlike a new item's contents: if a refusal reset the item or wrote part of it,
        // the comparison with the earlier copy would fail.
        item.waitAmount = 77;
        const ScenarioItem before = item;
        EXPECT_FALSE(ApplyDialogValues(c.values, Board(), item)) << c.type;
        EXPECT_EQ(item, before);
    }
}

// Every editor given an unchanged OK returns the record it started from.
TEST(ItemDialogs, UnchangedOkGivesTheSameRecord) {
    std::vector<ScenarioItem> items;
    // Builds each record through Apply, so the list holds records as the dialogs make them and not
    // hand-filled ones.
    auto add = [&](uint16_t type, DialogValues v) { items.push_back(Apply(type, std::move(v))); };
    add(ITEM_COLOR, {{{"m_crColor", 0x00FF00FF}}});
    add(ITEM_REGION, {{{"m_nStartX", 2}, {"m_nStartY", 2}, {"m_nEndX", 8}, {"m_nEndY", 2}}});
    add(ITEM_WAIT, {{{"m_nWaitValue", 5}, {"m_nWaitUnit", 2}}});
    add(ITEM_EFFECT, {{{"m_nEffect", 1234}, {"m_nFrames", 16}, {"m_nDelay", 40}}});
    add(ITEM_CLOCK, {{{"m_nSize", 1}, {"COLOR_INDEX", 6}, {"m_nFormat", 32}, {"m_nSeconds", 999}}});
    add(ITEM_TIME_SCHEDULE, {{{"m_nHour", 7}, {"m_nMinute", 45}}});
    add(ITEM_TAB, {{}, {}, {{"m_tabPositions", std::vector<uint32_t>(256, 8)}}});
    add(ITEM_EXTERNAL_INFO, {{{"m_nSize", 2}, {"m_nFormat", 7}, {"m_crColor", 0xFFFF00}}});
    add(ITEM_NO_ACCIDENT, {{{"m_nKind", 2}, {"m_nSize", 1}, {"m_nColorIndex", 5}, {"m_nDisplayFlags", 2}}});
    add(ITEM_DDAY, {{{"m_nTargetDate", 271231}, {"m_nForm", 1}, {"m_nSize", 2}, {"m_nColorIndex", 4},
                     {"m_nDisplayFlags", 1}}});
    add(ITEM_DEPT_NO_ACCIDENT, {{{"m_nColumn", 3}, {"m_nSize", 2}, {"m_nColorIndex", 6}, {"m_nDepartment", 9}}});
    add(ITEM_BRIGHTNESS, {{{"m_nHour", 22}, {"m_nMinute", 10}, {"m_nBrightness", 40}}});
    add(ITEM_KEY_ID, {{{"m_nKeyId", 123456}}});
    add(ITEM_DATE_SCHEDULE, {{{"m_nFromDate", 270101}, {"m_nToDate", 271231}}});
    add(ITEM_ANNUAL_SCHEDULE, {{{"m_nYear", 2030}, {"m_nWeekdays", 1}, {"m_nDayCount", 1}, {"m_nListLength", 16}},
                               {},
                               {{"m_dayList", {0x41, 1, 1}}}});
    add(ITEM_EXTERNAL_OUTPUT, {{{"m_nPort", 3}, {"m_nValue", 1}}});
    add(ITEM_MOVIE, {{{"m_nRepeat", 4}}, {{"m_strMovieFile", "clips/영상.kmv"}}});
    add(ITEM_BUILTIN_IMAGE, {{{"m_nPackageKey", 7}, {"m_nImageIndex", 1}}, {{"m_strPackagePath", "pk/signs.kep"}}});
    add(ITEM_REGION_EFFECT, {{{"m_nPlayTime", 2500}},
                             {},
                             {{"m_rcReference", {0, 0, 64, 32}}, {"m_rcSelection", {10, 5, 50, 21}}}});
    for (const ScenarioItem& original : items) {
        ScenarioItem copy = original;
        ASSERT_NE(EditorDialogOf(copy.type), 0) << copy.type;
        // The values are read from the copy and applied onto that same copy, not a new item, so
        // what the dialog does not carry must survive as well.
        ASSERT_TRUE(ApplyDialogValues(ItemToDialogValues(copy, Board()), Board(), copy)) << copy.type;
        EXPECT_EQ(copy, original) << copy.type;
    }
    // This line and the next find records by position: the region effect has to stay last and the
    // movie at index 16. Cutting 6 characters removes "clips/", so the movie name must be the path
    // without its folder.
    EXPECT_EQ(items.back().panZoom.steps, 30);
    EXPECT_EQ(items[16].tail.movieName, items[16].tail.moviePath.substr(6));
}

TEST(ItemDialogs, RegionEffectBlockIsClampedAndNormalised) {
    // Both rectangles arrive with their corners reversed and must come back with the smaller edges
    // first. The duration is held to 0..65535, so 99999 becomes 65535 and, below, -5 becomes 0.
    const PanZoomPath b = MakeRegionEffectBlock({50, 21, 10, 5}, {64, 32, 0, 0}, 99999);
    EXPECT_EQ(b.duration, 65535);
    EXPECT_EQ(ReferenceOf(b), (EdgeRect{10, 5, 50, 21}));
    EXPECT_EQ(SelectionOf(b), (EdgeRect{0, 0, 64, 32}));
    EXPECT_EQ(MakeRegionEffectBlock({}, {}, -5).duration, 0);
}

// The look-back starts just above the given index and takes each piece of context from the nearest
// item that can supply it, so an index equal to the list size sees the whole list.
TEST(ItemDialogs, LookBackFindsTheNearestContext) {
    auto picture = [](const std::string& path) { return MakePictureItem(path, 1); };
    ScenarioItem region = NewItem(ITEM_REGION);
    region.region = {0, 0, 64, 16};
    ScenarioItem effect = NewItem(ITEM_REGION_EFFECT);
    effect.panZoom = MakeRegionEffectBlock({0, 0, 64, 32}, {10, 5, 50, 21}, 1000);
    ScenarioItem bare = NewItem(ITEM_IMAGE);  // no picture entry
    // Stands in for reading picture files: "bad.bmp" fails and other paths give 200 x 100. It
    // reads the first picture entry unchecked, so the look-back must pass over an item without
    // entries before calling it.
    const PictureProber probe = [](const ScenarioItem& item) -> std::optional<PictureProbe> {
        if (item.images[0].path == "bad.bmp") return std::nullopt;
        return PictureProbe{200, 100, item.images[0].path};
    };

    // An empty scenario: the whole board, no picture.
    RegionEffectContext c = LookBackRegionEffect({}, 0, 128, 32, probe);
    EXPECT_EQ(c.picturePath, "c:\\");
    EXPECT_EQ(c.selection, (EdgeRect{0, 0, 128, 32}));
    EXPECT_EQ(c.areaWidth, 128);

    // Picture, region, region effect: the effect's selection wins.
    std::vector<ScenarioItem> items = {picture("a.bmp"), region, effect, bare, picture("bad.bmp")};
    // Going up from the end, the unreadable picture and the one without an entry are passed over.
    // The region effect then supplies its selection as the new reference, the region supplies the
    // 64 x 16 area and a.bmp the picture.
    c = LookBackRegionEffect(items, 5, 128, 32, probe);
    EXPECT_EQ(c.picturePath, "a.bmp");
    EXPECT_EQ(c.reference, (EdgeRect{10, 5, 50, 21}));
    EXPECT_TRUE(c.continues);
    EXPECT_EQ(c.areaWidth, 64);
    EXPECT_EQ(c.areaHeight, 16);

    // Only a picture above: its size.
    c = LookBackRegionEffect(items, 1, 128, 32, probe);
    EXPECT_EQ(c.selection, (EdgeRect{0, 0, 200, 100}));
    EXPECT_FALSE(c.continues);
}

TEST(ItemDialogs, TabItemStartsFromTheNearestTabAbove) {
    ScenarioItem tab = NewItem(ITEM_TAB);
    tab.tabs = {1, 2, 3};
    const std::vector<ScenarioItem> items = {NewItem(ITEM_WAIT), tab, NewItem(ITEM_WAIT)};
    const std::vector<uint32_t> defaults = {9};
    // From index 3 the search passes the wait and finds the tab item. From index 1 the tab item
    // stands at the insert position itself, not above it, so the defaults are used.
    EXPECT_EQ(InitTabItem(items, 3, defaults), tab.tabs);
    EXPECT_EQ(InitTabItem(items, 1, defaults), defaults);
    EXPECT_EQ(InitTabItem(items, 0, defaults), defaults);
}

TEST(ItemDialogs, TextItemFromTheTextDialog) {
    DialogValues v{{{"m_nSmoothing", 2}, {"m_crShadow", 255}, {"m_nMinWidth", 64}}, {{"m_strRtf", "{\\rtf1 Hi}"}}};
    int why = 0;
    // The second argument is the text parsed from the RTF, where "Null" means that nothing was
    // parsed. The third tells whether the background file exists.
    std::optional<ScenarioItem> t = MakeTextItem(v, "Hi", false, why);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->textBlock.text, "Hi");
    EXPECT_EQ(t->textBlock.textType, 64u);
    EXPECT_EQ(t->textBlock.smoothing, 2);
    EXPECT_EQ(t->textBlock.minWidth, 64);

    // Nothing parsed but a background that exists: prefix and picture.
    v.strings["m_strBackImage"] = "pics/back.bmp";
    // With a background, empty text is no reason to refuse: the prefix alone becomes the text. The
    // word "Null" must not end up in it.
    t = MakeTextItem(v, "Null", true, why);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->textBlock.text, "<BKIMAGE> ; ");
    EXPECT_EQ(t->textBlock.hasBackImage, 1u);
    ASSERT_EQ(t->images.size(), 1u);
    EXPECT_EQ(t->images[0].name, "back.bmp");
    // The background removed on edit: no picture entry stays behind.
    DialogValues noBack = v;
    noBack.strings.erase("m_strBackImage");
    // Passes the item made above as the one being edited. It still has its picture entry, so this
    // shows that the entry is dropped and not carried over.
    std::optional<ScenarioItem> edited = MakeTextItem(noBack, "Hi", false, why, &*t);
    ASSERT_TRUE(edited);
    EXPECT_TRUE(edited->images.empty());
    EXPECT_EQ(edited->textBlock.hasBackImage, 0u);
    // A missing background file: prefix, no picture.
    t = MakeTextItem(v, "Hi", false, why);
    EXPECT_EQ(t->textBlock.text, "<BKIMAGE> ; Hi");
    EXPECT_TRUE(t->images.empty());

    // Two refusals are told apart by the code: source that is not RTF gives 61448, while RTF with
    // no text and no background gives 0. The variable still holds 61448 before the second call, so
    // the call itself must set it to 0.
    EXPECT_FALSE(MakeTextItem({{}, {{"m_strRtf", "plain"}}}, "x", false, why));
    EXPECT_EQ(why, 61448);
    EXPECT_FALSE(MakeTextItem({{}, {{"m_strRtf", "{\\rtf1 }"}}}, "Null", false, why));
    EXPECT_EQ(why, 0);
}

TEST(ItemDialogs, RtfFilesAreCheckedBeforeUse) {
    // The process id in the folder name keeps test runs going on at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("orvix-rtf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& name, const std::string& bytes) {
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // file before the path is returned to the reader.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    std::string rtf, error;
    bool notRtf = false;
    EXPECT_TRUE(ReadRtfFile(write("ok.rtf", "{\\rtf1 hello}"), rtf, error, notRtf));
    EXPECT_EQ(rtf, "{\\rtf1 hello}");
    // The start of the file is compared with case, so "{\RTF1" does not count as RTF. The last row
    // gives its length, 11, because a string made from the bare literal would end at the zero byte
    // under test.
    const struct {
        std::string name, bytes;
        bool notRtf;
        const char* says;
    } bad[] = {
        {"upper.rtf", "{\\RTF1 x}", true, ""},
        {"short.rtf", "{\\r", true, ""},
        {"zero.rtf", std::string("{\\rtf1 a\0b}", 11), false, "zero byte"},
    };
    for (const auto& b : bad) {
        // Set again for each file so that the check at the end of the loop proves a refused file
        // leaves the caller's text alone.
        rtf = "kept";
        EXPECT_FALSE(ReadRtfFile(write(b.name, b.bytes), rtf, error, notRtf)) << b.name;
        EXPECT_EQ(notRtf, b.notRtf) << b.name;
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
        EXPECT_EQ(rtf, "kept");
    }
    // Too large: refused from its size, without reading it.
    {
        std::ofstream big(dir / "big.rtf", std::ios::binary);
        big << "{\\rtf1 ";
        // Seeking past the limit and writing one byte makes the file too large without writing 16
        // MiB. The block around the stream closes it before the size is looked at.
        big.seekp(static_cast<std::streamoff>(kMaxRtfFileBytes) + 10);
        big << "}";
    }
    EXPECT_FALSE(ReadRtfFile((dir / "big.rtf").string(), rtf, error, notRtf));
    EXPECT_NE(error.find("16 MiB"), std::string::npos);
    EXPECT_FALSE(ReadRtfFile((dir / "missing.rtf").string(), rtf, error, notRtf));
    EXPECT_NE(error.find("missing.rtf"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(ItemDialogs, PathsOfPicturesAndThumbnails) {
    // A folder that already ends in a backslash is joined as it is; otherwise a forward slash is
    // put between.
    EXPECT_EQ(JoinFolder("C:", "x.bmp"), "C:/x.bmp");
    EXPECT_EQ(JoinFolder("C:\\", "x.bmp"), "C:\\x.bmp");
    EXPECT_EQ(LowerExtension("a/B.KMV"), ".kmv");
    EXPECT_EQ(LowerExtension("a.b/c"), "");
    // The extension is the same in both calls, so the second argument decides: 12 makes an
    // animation with attribute 0, and 1 makes a still picture with attribute 1.
    const ScenarioItem anim = MakePictureItem("p/run.gif", 12);
    EXPECT_EQ(anim.type, ITEM_ANIMATION);
    EXPECT_EQ(anim.images[0].attribute, 0);
    const ScenarioItem still = MakePictureItem("p/one.gif", 1);
    EXPECT_EQ(still.type, ITEM_IMAGE);
    EXPECT_EQ(still.images[0].attribute, 1);
    EXPECT_EQ(still.images[0].name, "one.gif");
    // The two numbers go to different fields of the entry: the package key 7 to value and the
    // image index 1 to code. Swapping them would point at another picture.
    const ScenarioItem builtIn = MakeBuiltInImageItem("pk/signs.kep", 7, 1);
    EXPECT_EQ(builtIn.images[0].value, 7u);
    EXPECT_EQ(builtIn.images[0].code, 1);
    EXPECT_EQ(builtIn.images[0].attribute, 3);
}

} // namespace
