// The controller catalogue and the module lists against tables written
// out by hand here, apart from the data files the program is built from.
#include "orvix/link/controller_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace orvix;

namespace {

// Turns a list of hexadecimal words separated by spaces into numbers. A word that does not start
// with a hexadecimal digit makes stoul throw, so a typing slip in a table ends the test instead of
// being passed over.
std::vector<uint32_t> Codes(const char* text) {
    std::vector<uint32_t> v;
    std::istringstream in(text);
    std::string word;
    while (in >> word) v.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
    return v;
}

// Builds the smallest board record that ControllerRules needs; the other fields keep their
// defaults. Columns and rows are narrowed to one byte, so values above 255 would wrap.
DeviceInfo Board(uint32_t model, int cols = 30, int rows = 8, int variant = 0) {
    DeviceInfo d;
    d.modelCode = model;
    d.maxColumns = static_cast<uint8_t>(cols);
    d.maxRows = static_cast<uint8_t>(rows);
    d.variant = static_cast<uint8_t>(variant);
    return d;
}

// One row of the expected table: models that share their image formats and colour bits. The order
// of the formats matters, since a format's place in the list is the index the rules are asked for,
// and the bits are those of index 0.
struct FormatGroup {
    std::vector<int> formats;
    int bits;
    const char* models;
};

// Each model may stand in one group only, and the groups together must cover the whole catalogue;
// the first test checks both. A new controller therefore has to be added here as well as to the
// program's data.
const FormatGroup kGroups[] = {
    {{32}, 3, "A002 A00A A00C A00E A00F A014 A018 A01A A022 A026 A028 A02E A030 A034 A038 A03B A03D A03F A04A A04B "
              "A04E A04F A050 A051 A05E A05F A063 A144 A149 A14A A202 A264 D10A D10C D114 D11C DB04 DB09 DB0A DB0D "
              "DB0F DB14 DB15 DB18 DB1A DB1D DB22 DB23 DB26 DB29 DB2A DB2B DB2C DB31 DB34 DB36 DB39 DB42 DC42 DC53 "
              "DC5C DC63 DC6C DF2C E218 E21A E225 E229 E22A E22F E231 E232 E236 E289 E28A"},
    {{2}, 2, "A02D A039 A03E A040 A059 A201 A249 D205 DA03 DB08 DB0B DB0E DB12 DB17 DB25 DB37 DB3E DB40 DB41 DC05 "
             "DC5A DC5E DC60 DC6D DCC1 DF0B DF61 E205 E21B E21C E220 E23E E269 E285"},
    {{2}, 3, "DB35"},
    {{9}, 2, "A003 A060 A24C DB3A DB3C DB3D DC5D DF02 E22C E22D"},
    {{4}, 3, "A007 DB10 E208"},
    {{16}, 3, "DB01 DC02 DC10"},
    {{10}, 1, "D206"},
    {{11}, 1, "E23F"},
    {{2, 4}, 2, "DA11 DB02 DB03 DB11"},
    {{8, 16}, 3, "DA02 DA04"},
};

} // namespace

// Works in both directions: each model typed above must be in the catalogue with the right values,
// and no code outside the table may be found there.
TEST(ControllerCatalogue, EveryModelHasItsFormatsColourBitsAndNoOtherModelIsKnown) {
    std::set<uint32_t> all;
    for (const FormatGroup& g : kGroups) {
        for (uint32_t code : Codes(g.models)) {
            SCOPED_TRACE(code);
            // The insert reports false for a code seen before, which catches a model typed twice.
            EXPECT_TRUE(all.insert(code).second);
            ControllerRules r(Board(code));
            for (size_t i = 0; i < g.formats.size(); ++i) EXPECT_EQ(r.IndexToImageFormat(static_cast<int>(i)), g.formats[i]);
            EXPECT_EQ(r.IndexToColourBits(0), g.bits);
            EXPECT_TRUE(r.known);
        }
    }
    EXPECT_EQ(all.size(), 134u);
    EXPECT_EQ(ControllerModelCount(), 134);
    // Goes through all 65536 codes, so an extra entry in the program's data is found even if
    // nobody thought of testing it. The ASSERT stops at the first one rather than reporting
    // thousands.
    for (uint32_t code = 0; code <= 0xFFFF; ++code)
        if (!all.count(code)) {
            ASSERT_EQ(FindControllerModel(code), nullptr) << std::hex << code;
        }
}

// The two lists name the exceptions only. Since the loop visits every model, one missing from a
// list is checked to be class 0 or not wide, not merely skipped.
TEST(ControllerCatalogue, RunModeClassesAndWideBoards) {
    const auto class1 = Codes("D114 DB04 DB0A DB2A DB36 DB3C DC02 DC10 DF2C");
    const auto wide = Codes("D114 DB22 DB2A DB35 DB36 DB37 DB39 DB3C DC02 DC05 DC10 DC42 DC5A DC5C DC6C DC6D DF0B "
                            "DF2C E218 E21A E21B E21C");
    for (const FormatGroup& g : kGroups) {
        for (uint32_t code : Codes(g.models)) {
            ControllerRules r(Board(code));
            const bool isWide = std::find(wide.begin(), wide.end(), code) != wide.end();
            // 0xDC5C is the one model of class 2, so it is tested before the class 1 list is
            // searched.
            const int cls = code == 0xDC5C ? 2 : std::find(class1.begin(), class1.end(), code) != class1.end() ? 1 : 0;
            EXPECT_EQ(r.GetRunModeClass(), cls) << std::hex << code;
            EXPECT_EQ(r.BlockLayout(), isWide) << std::hex << code;
        }
    }
}

TEST(ControllerCatalogue, LookupsOfTheTwoFormatModelsAndTheUnknownModel) {
    ControllerRules da02(Board(0xDA02));
    EXPECT_EQ(da02.ImageFormatToIndex(16), 1);
    // A format the model does not offer still gets an index, and which one depends on the model:
    // 32 becomes index 1 on 0xDA02 but index 0 on 0xDB11.
    EXPECT_EQ(da02.ImageFormatToIndex(32), 1);
    EXPECT_EQ(da02.ImageFormatToIndex(8), 0);
    ControllerRules db11(Board(0xDB11));
    EXPECT_EQ(db11.ImageFormatToIndex(32), 0);
    EXPECT_EQ(db11.ImageFormatToIndex(4), 1);
    // Validity depends on the module too: module 5 refuses format 2 and accepts 4, while module 0
    // takes format 2 on the same board.
    EXPECT_FALSE(db11.IsFormatValidForModule(5, 2)) << "DongKwang Static 7C needs RGB8";
    EXPECT_TRUE(db11.IsFormatValidForModule(5, 4));
    EXPECT_TRUE(db11.IsFormatValidForModule(0, 2));
    ControllerRules one(Board(0xA002));
    EXPECT_TRUE(one.IsFormatValidForModule(3, 32));
    EXPECT_FALSE(one.IsFormatValidForModule(3, 2));

    // A model outside the catalogue still gets a usable set of answers: the single format 2, two
    // colour bits and a list of standard modules. Callers can thus show a board they do not know,
    // and must look at known to tell the difference.
    ControllerRules unknown(Board(0xB000));
    EXPECT_FALSE(unknown.known);
    EXPECT_EQ(unknown.IndexToImageFormat(0), 2);
    EXPECT_EQ(unknown.IndexToColourBits(0), 2);
    EXPECT_EQ(unknown.ImageFormatNames(false), std::vector<std::string>{"RGY"});
    EXPECT_TRUE(unknown.IsFormatValidForModule(0, 2));
    EXPECT_FALSE(unknown.IsFormatValidForModule(0, 32));
    EXPECT_EQ(unknown.ModuleNames(1, false).front(), "Standard 1/16 duty");
}

TEST(ControllerCatalogue, SizeLimits) {
    // The columns and rows are what the board reports; width, height and module are the arguments
    // of the questions asked. The spin ranges do not depend on those arguments, the two maxima do.
    struct Case { uint32_t model; int cols, rows; int width, height, module; SpinRange wSpin, hSpin; int maxW, maxH; };
    // Spin range and maximum are separate rules and may differ either way: 0xE218 offers a width
    // of 1 to 40 but allows 1024, while 0xDC5D offers up to 1024 but allows 40. For 0xDA11 with 10
    // columns, a width of 12 leaves two rows and 13 leaves one; with 16 columns, 13 still leaves
    // two.
    const Case cases[] = {
        {0xDA11, 10, 8, 12, 1, 0, {1, 10}, {1, 8}, 20, 2},   // height 1: at least 20 wide
        {0xDA11, 10, 8, 13, 2, 0, {1, 10}, {1, 8}, 10, 1},
        {0xDA11, 16, 8, 13, 2, 4, {1, 16}, {1, 8}, 16, 1},   // module 4: one row
        {0xDA11, 16, 8, 13, 2, 0, {1, 16}, {1, 8}, 16, 2},
        {0xE218, 40, 16, 1, 1, 0, {1, 40}, {1, 16}, 1024, 16},
        {0xDB22, 40, 16, 1, 1, 0, {1, 1024}, {1, 16}, 1024, 16},
        {0xDC5D, 40, 16, 1, 1, 0, {1, 1024}, {1, 16}, 40, 16},
        {0xDA02, 40, 16, 1, 1, 0, {1, 40}, {1, 2}, 40, 2},
        {0xDB01, 40, 16, 1, 1, 0, {1, 40}, {1, 1}, 40, 16},
        {0xDB04, 40, 16, 1, 1, 0, {1, 40}, {1, 4}, 40, 16},
        {0xDB09, 40, 16, 1, 1, 0, {8, 40}, {2, 2}, 40, 16},
        {0xDA03, 30, 8, 1, 5, 1, {1, 30}, {1, 8}, 30, 4},
        {0xDA03, 30, 8, 1, 5, 3, {1, 30}, {1, 8}, 30, 8},
        {0xDB08, 30, 4, 1, 4, 1, {1, 30}, {1, 4}, 30, 4},
        {0xB000, 30, 8, 1, 1, 0, {1, 30}, {1, 8}, 30, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " w" + std::to_string(c.width));
        ControllerRules r(Board(c.model, c.cols, c.rows));
        EXPECT_EQ(r.WidthSpin().low, c.wSpin.low);
        EXPECT_EQ(r.WidthSpin().high, c.wSpin.high);
        EXPECT_EQ(r.HeightSpin().low, c.hSpin.low);
        EXPECT_EQ(r.HeightSpin().high, c.hSpin.high);
        EXPECT_EQ(r.MaxWidthForHeight(c.height), c.maxW);
        // Only the height limit asks for the module. On 0xDA03 with 8 rows, module 1 is held to 4
        // rows and module 3 gets all 8.
        EXPECT_EQ(r.MaxHeightForWidth(c.width, c.module), c.maxH);
    }
}

// A module has a position in the list shown to the user and a code that is sent to the board, and
// the two are not interchangeable. These cases hold the conversions for models where they differ.
TEST(ModuleLists, NamesAndTheMappingRules) {
    EXPECT_EQ(ControllerRules(Board(0xDA02)).ModuleNames(1, true), std::vector<std::string>{"Torvane 1/8 duty"});
    EXPECT_EQ(ControllerRules(Board(0xDA02)).ModuleNames(1, false), std::vector<std::string>{"Standard 1/8 duty"});

    ControllerRules wide(Board(0xDB22));
    EXPECT_EQ(wide.ModuleNames(1, false)[wide.ModuleCodeToPosition(5, 1)], "Module 16 x 16");
    // Code 5 shares the entry of code 1, so going to a position and back gives 1. The round trip
    // is exact only for codes that have an entry of their own.
    EXPECT_EQ(wide.PositionToModuleCode(wide.ModuleCodeToPosition(5, 1), 1), 1);
    // The codes have gaps, so position 3 means code 4 and position 6 means code 10.
    const int codes[] = {0, 1, 2, 4, 6, 9, 10};
    for (int pos = 0; pos < 7; ++pos) {
        EXPECT_EQ(wide.PositionToModuleCode(pos, 1), codes[pos]);
        EXPECT_EQ(wide.ModuleCodeToPosition(codes[pos], 1), pos);
    }
    // A code without an entry falls back to the first position instead of an invalid one.
    EXPECT_EQ(wide.ModuleCodeToPosition(11, 1), 0);

    ControllerRules db2c(Board(0xDB2C));
    EXPECT_EQ(db2c.ModuleNames(1, false)[db2c.ModuleCodeToPosition(0, 1)], "8x16 Static Pure Full ");
    EXPECT_EQ(db2c.PositionToModuleCode(0, 1), 1);

    ControllerRules da03(Board(0xDA03, 30, 8, 0));
    EXPECT_EQ(da03.ModuleNames(6, false)[da03.ModuleCodeToPosition(3, 6)], "AUK 1/16 duty");
    // For this model the list depends on the height: code 3 is at position 1 for height 6 but at
    // position 3 for height 4. A position is therefore worthless once the height has changed; the
    // code has to be kept.
    EXPECT_EQ(da03.PositionToModuleCode(1, 6), 3);
    EXPECT_EQ(da03.ModuleNames(4, false).size(), 5u);
    EXPECT_EQ(da03.ModuleCodeToPosition(3, 4), 3);
    // Only the variant differs from the board above, and it adds a sixth module at height 4.
    EXPECT_EQ(ControllerRules(Board(0xDA03, 30, 8, 1)).ModuleNames(4, false).size(), 6u);

    ControllerRules db02(Board(0xDB02));
    // Seven names fill positions 0 to 6, so code 7 has no entry and gives 0.
    EXPECT_EQ(db02.ModuleCodeToPosition(7, 1), 0);
    EXPECT_EQ(db02.ModuleNames(1, false).size(), 7u);
    EXPECT_EQ(db02.ModuleNames(1, false)[6], "Standard 1/16duty 3Color");

    // Each list as long as its entries; the longest two.
    EXPECT_EQ(FindModuleList("L53")->count, 42);
    EXPECT_EQ(FindModuleList("L59")->count, 34);
    EXPECT_EQ(ControllerRules(Board(0xDA02)).ImageFormatNames(true), (std::vector<std::string>{"풀칼라", "고품질풀칼라"}));
}

namespace {

// One line of the typed copy. A text that is the same in both languages is stored in both halves
// of its pair, so the comparison needs no special case.
struct TypedList {
    std::string name;
    std::vector<uint32_t> models;  // empty where height and variant choose
    std::vector<std::pair<std::string, std::string>> entries;  // Korean, English
};

// Reads module_lists_typed.txt: `L01 | DA02 DB01 | 0 "ko" / "en"; 1 "both"`.
std::vector<TypedList> ReadTypedLists() {
    // If the file cannot be opened, the loop reads nothing and the result is empty; the test's
    // check for 68 lists then fails.
    std::ifstream in(std::string(ORVIX_SOURCE_DIR) + "/orvix/link/tests/module_lists_typed.txt");
    std::vector<TypedList> lists;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // When the first bar is missing, the second search starts from a wrapped position. That
        // does no harm, because the next line rejects the input on either result.
        const size_t bar1 = line.find(" | "), bar2 = line.find(" | ", bar1 + 3);
        if (bar1 == std::string::npos || bar2 == std::string::npos) {
            ADD_FAILURE() << "bad line: " << line;
            continue;
        }
        TypedList l;
        l.name = line.substr(0, bar1);
        const std::string models = line.substr(bar1 + 3, bar2 - bar1 - 3);
        if (models != "-") l.models = Codes(models.c_str());
        // Texts sit between quotes; " / " joins a Korean and an English one.
        std::vector<std::string> texts;
        std::vector<bool> joined;
        // Only quoted texts are collected; the numbers and semicolons between them are ignored, so
        // the order in the line alone gives the position.
        for (size_t at = bar2 + 3; (at = line.find('"', at)) != std::string::npos;) {
            const size_t end = line.find('"', at + 1);
            if (end == std::string::npos) break;
            texts.push_back(line.substr(at + 1, end - at - 1));
            // At the end of the line nothing follows the quote, and the comparison is simply
            // false.
            joined.push_back(line.compare(end + 1, 3, " / ") == 0);
            at = end + 1;
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            // For the texts ko, en and both, the first is marked as joined and takes the second
            // with it, which gives (ko, en) and (both, both). The extra step keeps the English
            // text from becoming an entry of its own.
            if (joined[i] && i + 1 < texts.size()) {
                l.entries.emplace_back(texts[i], texts[i + 1]);
                ++i;
            } else {
                l.entries.emplace_back(texts[i], texts[i]);
            }
        }
        lists.push_back(std::move(l));
    }
    return lists;
}

} // namespace

// Compares the program's lists with the typed file entry by entry, then checks that the models
// named there make up the whole catalogue.
TEST(ModuleLists, EqualASeparatelyTypedCopy) {
    const std::vector<TypedList> typed = ReadTypedLists();
    ASSERT_EQ(typed.size(), 68u);
    size_t entries = 0;
    std::set<uint32_t> named;
    for (size_t i = 0; i < typed.size(); ++i) {
        const TypedList& t = typed[i];
        SCOPED_TRACE(t.name);
        const ModuleList* l = FindModuleList(t.name);
        ASSERT_NE(l, nullptr);
        // Has to stop the test on a difference, since the loop below uses the program's count to
        // index the typed entries.
        ASSERT_EQ(l->count, int(t.entries.size()));
        for (int p = 0; p < l->count; ++p) {
            EXPECT_STREQ(GetModuleListEntry(*l, p, true), t.entries[p].first.c_str()) << p;
            EXPECT_STREQ(GetModuleListEntry(*l, p, false), t.entries[p].second.c_str()) << p;
        }
        // Positions just outside the list, -1 and the count itself, give an empty text, never a
        // null pointer.
        EXPECT_STREQ(GetModuleListEntry(*l, -1, true), "");
        EXPECT_STREQ(GetModuleListEntry(*l, l->count, false), "");
        entries += t.entries.size();
        // Every model the list names offers it, at every height.
        for (uint32_t model : t.models) {
            named.insert(model);
            ControllerRules rules(Board(model));
            EXPECT_TRUE(rules.known) << std::hex << model;
            // A model has one list name here, so a model typed under two lists would fail for one
            // of them.
            EXPECT_STREQ(rules.ModuleListFor(1).name, t.name.c_str()) << std::hex << model;
            EXPECT_STREQ(rules.ModuleListFor(16).name, t.name.c_str()) << std::hex << model;
        }
    }
    EXPECT_EQ(entries, 465u);
    // The two models that choose by height and variant are named nowhere
    // else; every other model of the catalogue is named once.
    named.insert({0xDA03, 0xDB08});
    EXPECT_EQ(int(named.size()), ControllerModelCount());
}

TEST(ModuleLists, EnglishUsersSendTheSameCodesAsKorean) {
    // Position 5 of the 0xDB02 list is the 1/8-duty 1,2-scan module in both
    // languages, and "Standard 1/16duty 3Color" is code 6.
    ControllerRules db02(Board(0xDB02));
    const auto en = db02.ModuleNames(1, false), ko = db02.ModuleNames(1, true);
    // The positions must mean the same in both languages, because the code is worked out from the
    // position without knowing the language.
    ASSERT_EQ(en.size(), ko.size());
    EXPECT_EQ(en[5], "Standard 1/8duty 3Color(1,2scan)");
    EXPECT_EQ(en[6], "Standard 1/16duty 3Color");
    EXPECT_EQ(db02.PositionToModuleCode(6, 1), 6);
    // The second Vissem module of 0xDB11 carries its own part number.
    EXPECT_EQ(ControllerRules(Board(0xDB11)).ModuleNames(1, false)[2], "Vissem Static 7C VL240F111");
}

TEST(ModuleLists, EnglishNamesAreEnglish) {
    // The English interface (and the Japanese and Turkish ones, which take
    // the English names) shows no Korean in any module list.
    for (int n = 1; n <= 68; ++n) {
        // The lists are numbered L01 to L68 with two digits, so the buffer has room to spare.
        char name[8];
        std::snprintf(name, sizeof name, "L%02d", n);
        const ModuleList* l = FindModuleList(name);
        ASSERT_NE(l, nullptr) << name;
        for (int p = 0; p < l->count; ++p) {
            const std::string text = GetModuleListEntry(*l, p, false);
            // In UTF-8 every byte of a Korean character is 0x80 or above. The cast is needed
            // because a signed char would make such bytes negative and let them pass.
            EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                << name << " " << p << ": " << text;
        }
    }
    EXPECT_STREQ(GetModuleListEntry(*FindModuleList("L04"), 0, false), "Standard 1/16duty 3Color");
    EXPECT_STREQ(GetModuleListEntry(*FindModuleList("L04"), 0, true), "표준 1/16duty 3색");
}
