// The item list's row texts at each of the six places that build them.
#include <gtest/gtest.h>

#include <map>

#include "orvix/files/item_row_text.h"
#include "orx_test_util.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "resources/orvix_resources.h"

namespace orvix {
namespace {

using test::TempFolder;

constexpr RowTextPlace kPlaces[] = {RowTextPlace::Open,   RowTextPlace::InsertScenario, RowTextPlace::Paste,
                                    RowTextPlace::Insert, RowTextPlace::Edit,           RowTextPlace::Print};

RowTextContext Context(RowTextPlace place) {
    RowTextContext ctx;
    ctx.place = place;
    ctx.effectName = [](int n) { return n == 101 ? std::string("Spray") : std::string("?"); };
    ctx.packageExists = [](const std::string&) { return false; };
    ctx.departColumnNames = {"부서명", "목표일", "달성일", "달성률", "달성예정일", "시작일"};
    return ctx;
}

TEST(RowTextPlaces, EveryTypeAtEveryPlace) {
    UseBuiltinResources(OrvixBuiltinResources());
    TempFolder dir;
    std::vector<ScenarioItem> items = test::MakeAllItemTypes(dir.path());
    // The texts of File > Open; each place lists only where it differs.
    const std::map<uint16_t, std::string> open = {
        {ITEM_IMAGE, "p24.bmp"},
        {ITEM_CHAR_LINE, "가AB"},
        {ITEM_BUILTIN_IMAGE, "Embed File Not Fount - Type:74565, Code:17"},
        {ITEM_COLOR, "Fill Color : Red"},
        {ITEM_REGION, "2,1 ~ 3,1"},
        {ITEM_WAIT, "5 min"},
        {ITEM_EFFECT, "Spray"},
        {ITEM_TEXT, "<BKIMAGE> ; Hello"},
        {ITEM_RTF, "notice.rtf"},
        {ITEM_ANIMATION, "anim.gif"},
        {ITEM_CLOCK, "Size:3, Type:3, 10sec, Red"},
        {ITEM_REGION_EFFECT, "5, 6, 7, 8"},
        {ITEM_TIME_SCHEDULE, "PM 1:30"},
        {ITEM_TAB, "Local Tab Position"},
        {ITEM_EXTERNAL_INFO, "습도표시1 - Size:2, Yellow"},
        {ITEM_NO_ACCIDENT, "달성률"},
        {ITEM_DDAY, "Arrange : 2024. 01. 15"},
        {ITEM_DEPT_NO_ACCIDENT, "부서5 - 달성률"},
        {ITEM_MOVIE, "clip.kmv - 반복횟수:7"},
        {ITEM_BRIGHTNESS, "Bright:80, AM 7:05"},
        {ITEM_KEY_ID, "OUT_KID : -559038737"},
        {ITEM_DATE_SCHEDULE, "2024년 1월 1일 ~ 2024년 12월 31일"},
        {ITEM_ANNUAL_SCHEDULE, "2024.1 ~ 2024.12"},
        {ITEM_EXTERNAL_OUTPUT, "com3 200"},
    };
    const std::string builtinNamed = "arrows.kep - Type:74565, Code:17";
    const std::map<RowTextPlace, std::map<uint16_t, std::string>> differs = {
        {RowTextPlace::Open, {}},
        {RowTextPlace::Print, {}},
        {RowTextPlace::InsertScenario,
         {{ITEM_DDAY, "Arrange : 2024. 01. 15."}, {ITEM_MOVIE, "clip.kmv"}}},
        {RowTextPlace::Paste, {{ITEM_DDAY, "Arrange : 2024. 01. 15."}, {ITEM_MOVIE, "clip.kmv"}}},
        {RowTextPlace::Insert,
         {{ITEM_DDAY, "Arrange : 2024. 01. 15."}, {ITEM_BUILTIN_IMAGE, builtinNamed}}},
        {RowTextPlace::Edit, {{ITEM_DDAY, "Arrange : 2024. 01. 15."}, {ITEM_BUILTIN_IMAGE, builtinNamed}}},
    };
    ASSERT_EQ(items.size(), open.size());
    for (RowTextPlace place : kPlaces) {
        RowTextContext ctx = Context(place);
        for (const ScenarioItem& it : items) {
            std::string want = open.at(it.type);
            auto d = differs.at(place).find(it.type);
            if (d != differs.at(place).end()) want = d->second;
            if (it.type == ITEM_BUILTIN_IMAGE && want != builtinNamed && !it.images.empty())
                ASSERT_EQ(it.images[0].name, "arrows.kep");
            EXPECT_EQ(BuildItemRowText(it, ctx).description, want)
                << "type " << it.type << " place " << static_cast<int>(place);
        }
    }
}

TEST(RowTextPlaces, BadValuesGiveEmptyOrFixedTexts) {
    UseBuiltinResources(OrvixBuiltinResources());
    struct Case {
        RowTextPlace place;
        ScenarioItem item;
        std::string want;
    };
    auto make = [](uint16_t type, auto&& fill) {
        ScenarioItem it;
        it.type = type;
        fill(it);
        return it;
    };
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
        {RowTextPlace::Open, make(ITEM_COLOR, [](ScenarioItem& i) { i.color = ItemColor::FromRgb(1, 2, 3); }), "Fill Color : "},
        {RowTextPlace::Edit, make(ITEM_COLOR, [](ScenarioItem& i) { i.color = ItemColor::FromRgb(1, 2, 3); }), "Fill Color : Black"},
        // Accident kinds: readers modulo 6 in Korean; the editor counts 6+ as 0.
        {RowTextPlace::Open, make(ITEM_NO_ACCIDENT, [](ScenarioItem& i) { i.noAccident.displayItem = 7; }), "달성일"},
        {RowTextPlace::Insert, make(ITEM_NO_ACCIDENT, [](ScenarioItem& i) { i.noAccident.displayItem = 7; }), "목표일"},
        // Character lines: a zero code adds nothing, 129-255 add two bytes.
        {RowTextPlace::Open, make(ITEM_CHAR_LINE, [](ScenarioItem& i) {
             i.subCount = 3;
             i.images.resize(3);
             i.images[0].code = 0;
             i.images[1].code = 0xB0A1;
             i.images[2].code = 0x41;
         }), "가A"},
        {RowTextPlace::Open, make(ITEM_CHAR_LINE, [](ScenarioItem& i) {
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
    RowTextContext en = Context(RowTextPlace::Insert);
    en.korean = false;
    ScenarioItem kind;
    kind.type = ITEM_NO_ACCIDENT;
    kind.noAccident.displayItem = 2;
    EXPECT_EQ(BuildItemRowText(kind, en).description, "Achieve Rate");
}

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
    ctx.packageExists = [](const std::string& p) { return p == "/data/패키지/표지.kep"; };
    EXPECT_EQ(BuildItemRowText(it, ctx).description, "표지.kep - Type:3, Code:1");
}

}  // namespace
}  // namespace orvix
