// The item list's row texts at each of the six places that build them.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "orvix/files/item_row_text.h"
#include "orx_test_util.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "resources/orvix_resources.h"

namespace orvix {
namespace {

using test::RunPeer;
using test::TempFolder;

// Covers the six places, so a rule that applies to only some of them is also checked everywhere
// else. The order here only sets the order of the runs, since the tests look up expected texts and
// peer names by the enum value.
constexpr RowTextPlace kPlaces[] = {RowTextPlace::Open,   RowTextPlace::InsertScenario, RowTextPlace::Paste,
                                    RowTextPlace::Insert, RowTextPlace::Edit,           RowTextPlace::Print};

// Builds the surroundings a row text depends on, the same for each test: effect 101 is "Spray",
// any other effect is "?", and no package file is ever found. The language flag keeps its default,
// from which the tests expect Korean words. A test that needs other answers changes the returned
// copy.
RowTextContext Context(RowTextPlace place) {
    RowTextContext ctx;
    ctx.place = place;
    ctx.effectName = [](int n) { return n == 101 ? std::string("Spray") : std::string("?"); };
    ctx.packageExists = [](const std::string&) { return false; };
    // Department columns index this list from 0, so 5 is the last valid one. The accident kinds do
    // not follow it: the cases below expect kind 0 to read 목표일 and kind 1 달성일, while here those
    // words stand at 1 and 2.
    ctx.departColumnNames = {"부서명", "목표일", "달성일", "달성률", "달성예정일", "시작일"};
    return ctx;
}

// Takes one item of each type and builds its text at each place. The expected text is the one in
// `open`, unless `differs` holds another for that place and type.
TEST(RowTextPlaces, EveryTypeAtEveryPlace) {
    UseBuiltinResources(OrvixBuiltinResources());
    TempFolder dir;
    std::vector<ScenarioItem> items = test::MakeAllItemTypes(dir.path());
    // The texts of File > Open; each place lists only where it differs.
    const std::map<uint16_t, std::string> open = {
        {ITEM_IMAGE, "p24.bmp"},
        {ITEM_CHAR_LINE, "가AB"},
        {ITEM_BUILTIN_IMAGE, "Embed File Not Found - Type:74565, Code:17"},
        {ITEM_COLOR, "채움색 : 빨강"},
        {ITEM_REGION, "2,1 ~ 3,1"},
        {ITEM_WAIT, "5분"},
        {ITEM_EFFECT, "Spray"},
        {ITEM_TEXT, "<BKIMAGE> ; Hello"},
        {ITEM_RTF, "notice.rtf"},
        {ITEM_ANIMATION, "anim.gif"},
        {ITEM_CLOCK, "크기:3, 종류:3, 10초, 빨강"},
        {ITEM_REGION_EFFECT, "5, 6, 7, 8"},
        {ITEM_TIME_SCHEDULE, "오후 1:30"},
        {ITEM_TAB, "Local Tab Position"},
        {ITEM_EXTERNAL_INFO, "습도표시1 - 크기:2, 노랑"},
        {ITEM_NO_ACCIDENT, "달성률"},
        {ITEM_DDAY, "달성예정일 : 2024. 01. 15"},
        {ITEM_DEPT_NO_ACCIDENT, "부서5 - 달성률"},
        {ITEM_MOVIE, "clip.kmv - 반복횟수:7"},
        {ITEM_BRIGHTNESS, "밝기:80, 오전 7:05"},
        {ITEM_KEY_ID, "OUT_KID : -559038737"},
        {ITEM_DATE_SCHEDULE, "2024년 1월 1일 ~ 2024년 12월 31일"},
        {ITEM_ANNUAL_SCHEDULE, "2024.1 ~ 2024.12"},
        {ITEM_EXTERNAL_OUTPUT, "com3 200"},
    };
    // While inserting and editing, the package name is shown even though the context reports no
    // package file. The other four places look for the file first and fall back to the "Embed File
    // Not Found" wording.
    const std::string builtinNamed = "arrows.kep - Type:74565, Code:17";
    // Each place needs an entry here, even an empty one, because the loop uses `at`, which throws
    // on a missing key. A movie loses its repeat count only where a scenario is inserted or
    // pasted.
    const std::map<RowTextPlace, std::map<uint16_t, std::string>> differs = {
        {RowTextPlace::Open, {}},
        // A scenario read whole (File > Open, a sample) and the printed
        // table leave out the D-DAY's final full stop; the rows made one
        // by one keep it.
        {RowTextPlace::Print, {}},
        {RowTextPlace::InsertScenario, {{ITEM_DDAY, "달성예정일 : 2024. 01. 15."}, {ITEM_MOVIE, "clip.kmv"}}},
        {RowTextPlace::Paste, {{ITEM_DDAY, "달성예정일 : 2024. 01. 15."}, {ITEM_MOVIE, "clip.kmv"}}},
        {RowTextPlace::Insert, {{ITEM_DDAY, "달성예정일 : 2024. 01. 15."}, {ITEM_BUILTIN_IMAGE, builtinNamed}}},
        {RowTextPlace::Edit, {{ITEM_DDAY, "달성예정일 : 2024. 01. 15."}, {ITEM_BUILTIN_IMAGE, builtinNamed}}},
    };
    // Ties the table to the shared item list: a type added to that list without a text here stops
    // the test before any comparison.
    ASSERT_EQ(items.size(), open.size());
    for (RowTextPlace place : kPlaces) {
        RowTextContext ctx = Context(place);
        for (const ScenarioItem& it : items) {
            std::string want = open.at(it.type);
            auto d = differs.at(place).find(it.type);
            if (d != differs.at(place).end()) want = d->second;
            // Where the "not found" text is expected, this proves that the item does carry a name.
            // The text then comes from the failed package lookup and not from an empty name.
            if (it.type == ITEM_BUILTIN_IMAGE && want != builtinNamed && !it.images.empty())
                ASSERT_EQ(it.images[0].name, "arrows.kep");
            EXPECT_EQ(BuildItemRowText(it, ctx).description, want)
                << "type " << it.type << " place " << static_cast<int>(place);
        }
    }
}

// An item of `type` with the fields `fill` sets.
ScenarioItem make(uint16_t type, auto&& fill) {
    // Fields that `fill` leaves alone keep their defaults, and some expected texts rest on them: a
    // department item that sets only its column reads 부서1.
    ScenarioItem it;
    it.type = type;
    fill(it);
    return it;
}

// Feeds values outside the normal ranges and pins down the exact text each gives, so that an
// out-of-range index or a missing entry cannot turn into a read past a table.
TEST(RowTextPlaces, BadValuesGiveEmptyOrFixedTexts) {
    UseBuiltinResources(OrvixBuiltinResources());
    struct Case {
        RowTextPlace place;
        ScenarioItem item;
        std::string want;
    };
    // The department number is shown one higher than it is stored, so 4 reads 부서5. Accident kind 7
    // shows the two rules side by side: at Open 7 modulo 6 is 1, 달성일, while at Insert 7 counts as
    // 0, 목표일.
    const Case cases[] = {
        // A department column beyond the six has no name.
        {RowTextPlace::Open, make(ITEM_DEPT_NO_ACCIDENT, [](ScenarioItem& i) { i.department.column = 200; i.department.department = 4; }), "부서5 - "},
        {RowTextPlace::Open, make(ITEM_DEPT_NO_ACCIDENT, [](ScenarioItem& i) { i.department.column = 6; }), "부서1 - "},
        // Picture, animation and built-in rows without an image entry.
        {RowTextPlace::Open, make(ITEM_IMAGE, [](ScenarioItem&) {}), ""},
        {RowTextPlace::Edit, make(ITEM_ANIMATION, [](ScenarioItem&) {}), ""},
        {RowTextPlace::Open, make(ITEM_BUILTIN_IMAGE, [](ScenarioItem&) {}), ""},
        {RowTextPlace::Insert, make(ITEM_BUILTIN_IMAGE, [](ScenarioItem&) {}), ""},
        // The output port is unsigned.
        {RowTextPlace::Open, make(ITEM_EXTERNAL_OUTPUT, [](ScenarioItem& i) { i.externalOutput.port = 200; i.externalOutput.value = 1; }), "com200 1"},
        // A colour outside the table: no name where the table is searched,
        // Black where a picker index stands for it.
        {RowTextPlace::Open, make(ITEM_COLOR, [](ScenarioItem& i) { i.color = ItemColor::FromRgb(1, 2, 3); }), "채움색 : "},
        {RowTextPlace::Edit, make(ITEM_COLOR, [](ScenarioItem& i) { i.color = ItemColor::FromRgb(1, 2, 3); }), "채움색 : 검정"},
        // Accident kinds: readers modulo 6; the editor counts 6+ as 0.
        {RowTextPlace::Open, make(ITEM_NO_ACCIDENT, [](ScenarioItem& i) { i.noAccident.displayItem = 7; }), "달성일"},
        {RowTextPlace::Insert, make(ITEM_NO_ACCIDENT, [](ScenarioItem& i) { i.noAccident.displayItem = 7; }), "목표일"},
        // Character lines: a zero code adds nothing, 129-255 add two bytes.
        {RowTextPlace::Open, make(ITEM_CHAR_LINE, [](ScenarioItem& i) {
             i.subCount = 3;
             i.images.resize(3);
             i.images[0].code = 0;
             // A code above 255 holds two CP949 bytes, high byte first: B0 A1 is 가. With the zero
             // code before it skipped and 0x41 after it, the line reads 가A.
             i.images[1].code = 0xB0A1;
             i.images[2].code = 0x41;
         }), "가A"},
        {RowTextPlace::Open, make(ITEM_CHAR_LINE, [](ScenarioItem& i) {
             // The builder must stop at the entries it has: the count says 5, one entry exists,
             // and the text is just "B".
             i.subCount = 5;  // more than the entries held
             i.images.resize(1);
             i.images[0].code = 0x42;
         }), "B"},
        {RowTextPlace::Open, make(0x0777, [](ScenarioItem&) {}), ""},
    };
    for (const Case& c : cases) {
        RowTextContext ctx = Context(c.place);
        EXPECT_EQ(BuildItemRowText(c.item, ctx).description, c.want) << "type " << c.item.type;
    }
}

// The words of the descriptions follow the interface language: Korean in
// Korean, English in every other language; no Korean kind name in English.
TEST(RowTextPlaces, WordsFollowTheInterfaceLanguage) {
    UseBuiltinResources(OrvixBuiltinResources());
    struct Case {
        RowTextPlace place;
        ScenarioItem item;
        std::string korean;
        std::string english;
    };
    // Wait unit 0 is seconds, 1 is milliseconds, and the unknown unit 9 reads as minutes. Times
    // are stored as hour times 100 plus minutes, so 2359 is 11:59 in the afternoon and 0 is 12:00
    // in the morning. Dates are stored as year, month and day in two digits each, so 250101 is
    // 2025. 01. 01.
    const Case cases[] = {
        {RowTextPlace::Open, make(ITEM_WAIT, [](ScenarioItem& i) { i.waitAmount = 3; i.waitUnit = 0; }), "3초", "3 sec"},
        {RowTextPlace::Insert, make(ITEM_WAIT, [](ScenarioItem& i) { i.waitAmount = 1500; i.waitUnit = 1; }), "1500 ms", "1500 ms"},
        {RowTextPlace::Edit, make(ITEM_WAIT, [](ScenarioItem& i) { i.waitAmount = 2; i.waitUnit = 9; }), "2분", "2 min"},
        {RowTextPlace::Edit, make(ITEM_COLOR, [](ScenarioItem& i) { i.color = ItemColor::FromRgb(255, 0, 0); }), "채움색 : 빨강", "Fill Color : Red"},
        {RowTextPlace::Open, make(ITEM_TIME_SCHEDULE, [](ScenarioItem& i) { i.hourly.startTime = 0; }), "오전 12:00", "AM 12:00"},
        {RowTextPlace::Paste, make(ITEM_TIME_SCHEDULE, [](ScenarioItem& i) { i.hourly.startTime = 2359; }), "오후 11:59", "PM 11:59"},
        {RowTextPlace::Insert, make(ITEM_DDAY, [](ScenarioItem& i) { i.dday.targetDate = 250101; }), "달성예정일 : 2025. 01. 01.", "Arrange : 2025. 01. 01."},
        {RowTextPlace::Open, make(ITEM_NO_ACCIDENT, [](ScenarioItem& i) { i.noAccident.displayItem = 7; }), "달성일", "Achieve"},
        {RowTextPlace::Insert, make(ITEM_NO_ACCIDENT, [](ScenarioItem& i) { i.noAccident.displayItem = 2; }), "달성률", "Achieve Rate"},
        {RowTextPlace::Open, make(ITEM_CLOCK, [](ScenarioItem& i) { i.clockStyle = 0x0170; i.clockSeconds = 5; }), "크기:1, 종류:1, 5초, 검정", "Size:1, Type:1, 5sec, Black"},
    };
    for (const Case& c : cases) {
        RowTextContext ko = Context(c.place);
        EXPECT_EQ(BuildItemRowText(c.item, ko).description, c.korean) << "type " << c.item.type;
        RowTextContext en = Context(c.place);
        // Only this flag differs between the two contexts, so any change in the text comes from
        // the language alone.
        en.korean = false;
        EXPECT_EQ(BuildItemRowText(c.item, en).description, c.english) << "type " << c.item.type;
    }
}

// The item holds its package name in CP949, while the folder and the lookup use UTF-8. The name
// has to be converted before it is joined to the folder; joined as raw bytes it would not match,
// and the row would report a missing file.
TEST(RowTextPlaces, BuiltInPackagesAreLookedUpInOneEncoding) {
    UseBuiltinResources(OrvixBuiltinResources());
    ScenarioItem it;
    it.type = ITEM_BUILTIN_IMAGE;
    ImageFileEntry e;
    e.name = Utf8ToCp949("표지.kep");  // as the item holds it
    e.value = 3;
    e.code = 1;
    it.images.push_back(e);
    RowTextContext ctx = Context(RowTextPlace::Open);
    ctx.imagePackageDir = "/data/패키지/";
    // Accepts one exact UTF-8 path, so a wrong folder, a wrong encoding or a doubled separator
    // fails the lookup.
    ctx.packageExists = [](const std::string& p) { return p == "/data/패키지/표지.kep"; };
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "표지.kep - Type:3, Code:1");
}


// The independent reader decodes every payload of a written file and builds
// the rows from the format alone; both must give the same texts at every
// place, including the values that need a fix-up.
TEST(RowTextPlaces, AgreeWithTheIndependentReader) {
    UseBuiltinResources(OrvixBuiltinResources());
    TempFolder dir;
    std::vector<ScenarioItem> items = test::MakeAllItemTypes(dir.path());
    // Appends an item and returns a reference into the vector. The next call may move the storage,
    // so each reference is used up before another item is added.
    auto add = [&](uint16_t type) -> ScenarioItem& {
        ScenarioItem& it = items.emplace_back();
        it.type = type;
        it.subCount = 1;
        return it;
    };
    {
        auto& it = add(ITEM_CHAR_LINE);
        it.subCount = 3;
        for (uint16_t code : {uint16_t(0), uint16_t(0xB0A1), uint16_t(0x41)}) {
            ImageFileEntry e = test::Entry(10, "Gulim", "Regular");
            e.code = code;
            it.images.push_back(e);
        }
    }
    // From here on come the values that both readers must correct in the same way: a colour
    // outside the table, a column past the six, an accident kind above 5, a port above 127 and a
    // type nobody knows.
    add(ITEM_COLOR).color = ItemColor::FromRgb(1, 2, 3);
    add(ITEM_DEPT_NO_ACCIDENT).department.column = 200;
    add(ITEM_NO_ACCIDENT).noAccident.displayItem = 7;
    add(ITEM_EXTERNAL_OUTPUT).externalOutput = {200, 1};
    add(0x0777);
    add(ITEM_DDAY).dday.targetDate = 250101;
    add(ITEM_TIME_SCHEDULE).hourly.startTime = 0;
    add(ITEM_TIME_SCHEDULE).hourly.startTime = 2359;
    {
        auto& it = add(ITEM_WAIT);
        it.waitAmount = 1500;
        it.waitUnit = 1;
    }
    {
        auto& it = add(ITEM_BUILTIN_IMAGE);
        // The stored path points to a Windows folder that the lookup below does not know. Only the
        // package folder joined with the entry's name is found, so using the path instead would
        // change the row.
        ImageFileEntry e = test::Entry(3, Utf8ToCp949("C:\\ipack\\표지.kep"), Utf8ToCp949("표지.kep"));
        e.code = 2;
        e.value = 9;
        it.images.push_back(e);
    }

    test::MapResourceSource source;  // no picture data: the rows need none
    std::vector<uint8_t> file;
    ScenarioWriteReport report;
    ASSERT_TRUE(BuildScenarioFile(items, {192, 64, 32, 16, 8}, source, file, report));
    const std::string orx = dir / "all.orx";
    test::WriteBytes(orx, file);
    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
    // The unknown type must come back too, or the row numbers below would no longer match the
    // items written.
    ASSERT_EQ(parsed.items.size(), items.size());

    const std::string packageDir = "/data/패키지/";
    // Indexed by the numeric value of the place, so this list has to stay in the order of the
    // enum's values. These are the words the peer takes on its command line.
    const char* names[] = {"open", "insert-scenario", "paste", "insert", "edit", "print"};
    for (RowTextPlace place : kPlaces) {
        const char* name = names[static_cast<int>(place)];
        RowTextContext ctx = Context(place);
        // The peer gets no module size on its command line, so this side also takes it from the
        // parsed file.
        ctx.moduleX = parsed.moduleX;
        ctx.moduleY = parsed.moduleY;
        ctx.imagePackageDir = packageDir;
        ctx.packageExists = [&](const std::string& p) { return p == packageDir + "표지.kep"; };
        std::string want;
        for (size_t i = 0; i < parsed.items.size(); ++i) {
            const ScenarioItem& it = parsed.items[i];
            if (it.type == 0x0777) continue;  // no row for an unknown type
            const ItemRowText row = BuildItemRowText(it, ctx);
            // The number is the item's index, not a running row count, so a skipped unknown item
            // leaves a gap. The type name is compared along with the description.
            want += "row " + std::to_string(i) + " " + std::to_string(it.type) + "\t" + row.typeName + "\t" +
                    row.description + "\n";
        }
        // Passes the peer the same effect name, package folder and single existing package that
        // the context above answers with. A change to one side has to be made on the other.
        test::PeerRun peer = RunPeer(std::string("rows '") + orx + "' " + name + " effect=101=Spray 'package-dir=" +
                                     packageDir + "' 'package=" + packageDir + "표지.kep'");
        ASSERT_EQ(peer.exitCode, 0) << peer.output;
        // Line by line, so a difference names its row.
        std::istringstream got(peer.output), expected(want);
        std::string g, w;
        while (std::getline(expected, w)) {
            ASSERT_TRUE(std::getline(got, g)) << name << ": the peer has no row for " << w;
            EXPECT_EQ(g, w) << name;
        }
        // The loop ends with the last expected row, so surplus rows from the peer would go
        // unnoticed without this check.
        EXPECT_FALSE(std::getline(got, g)) << name << ": the peer has more rows: " << g;
    }
}

}  // namespace
}  // namespace orvix
