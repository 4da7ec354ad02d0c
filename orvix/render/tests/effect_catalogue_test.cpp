/*
 * Checks the effect catalogue against two CSV tables from the source tree, then pins down what its
 * lookups do at and beyond their edges. ReadCsv turns a table into rows keyed by column name, and
 * the first test walks them in catalogue order, by group and index. Later tests go the other way,
 * from an effect number to its place and name, and cover the byte form of the settings and the
 * list model that loads the catalogue. The language and region callbacks are state shared by the
 * whole process, so the fixture that sets them also resets them.
 */
#include "orvix/render/effect_catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace orvix {
namespace {

// Only the Korean value selects Korean names; the tests below expect English for other values,
// negative ones included.
constexpr int kEnglish = 0;
constexpr int kKorean = 1;

// A small reader for the CSV tables the catalogue is checked against: a
// header row, then one record a line; fields may be quoted ("" inside
// quotes is a quote). Leading blanks in a field are kept.
std::vector<std::map<std::string, std::string>> ReadCsv(const std::string& name) {
    // Binary mode leaves line ends untouched on every platform; the loop below drops a trailing
    // carriage return itself.
    std::ifstream in(std::string(ORVIX_SOURCE_DIR) + "/orvix/render/tests/data/" + name, std::ios::binary);
    // ASSERT can't be used in a function that returns a value. A missing file therefore gives no
    // rows, and the callers' ASSERT on the row count stops the test.
    EXPECT_TRUE(in) << name;
    std::vector<std::vector<std::string>> records;
    std::string line;
    // Lines are split before quotes are looked at, so a quoted field can't contain a line break.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Starting with one empty field makes n commas give n + 1 fields: a,,b yields a, an empty
        // field and b, and a trailing comma yields an empty last field.
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (quoted) {
                // The extra step skips the second quote of a pair, which would otherwise end the
                // field: "a""b" is read as a"b.
                if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') { fields.back() += '"'; ++i; }
                else if (c == '"') quoted = false;
                else fields.back() += c;
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                // Reached only outside quotes, so a comma inside a quoted field stays part of its
                // text.
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        records.push_back(std::move(fields));
    }
    std::vector<std::map<std::string, std::string>> rows;
    if (records.empty()) return rows;
    const auto& header = records.front();
    for (size_t r = 1; r < records.size(); ++r) {
        // A record of the wrong length is reported but still becomes a row. If a column is
        // missing, the caller's at() throws, and the test fails there too.
        EXPECT_EQ(records[r].size(), header.size()) << name << " record " << r;
        std::map<std::string, std::string> row;
        for (size_t f = 0; f < header.size() && f < records[r].size(); ++f) row[header[f]] = records[r][f];
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(EffectCatalogue, EveryRowEqualsTheTranscribedTable) {
    const auto rows = ReadCsv("effects.csv");
    ASSERT_EQ(rows.size(), static_cast<size_t>(kEffectCount));

    // Width and height differ, so a lookup that swaps them is caught.
    const EffectRegionSize region{123, 45};
    std::map<int, int> perGroup;
    for (const auto& row : rows) {
        const int group = std::stoi(row.at("group"));
        const int index = std::stoi(row.at("index"));
        SCOPED_TRACE("group " + std::to_string(group) + " index " + std::to_string(index));
        // A group's counter starts at 0 when first seen, so its rows must carry the indexes 0, 1,
        // 2 and so on without a gap. The final counts are compared with the group table below.
        EXPECT_EQ(index, perGroup[group]++) << "rows out of catalogue order";
        EXPECT_EQ(GetEffectNumber(group, index), std::stoi(row.at("number")));
        EXPECT_EQ(GetEffectName(group, index, kKorean), row.at("korean"));
        EXPECT_EQ(GetEffectName(group, index, kEnglish), row.at("english"));
        const std::string& frames = row.at("frames");
        // W and H in the frames column stand for the region's width and height; any other text
        // must be a number.
        const int expectedFrames = frames == "W" ? region.width
                                 : frames == "H" ? region.height
                                                 : std::stoi(frames);
        EXPECT_EQ(GetEffectFrames(group, index, region), expectedFrames);
        EXPECT_EQ(GetEffectDelay(group, index), std::stoi(row.at("delay")));
    }

    // No row beyond the transcribed ones, and the group table agrees.
    const auto groups = ReadCsv("effect_groups.csv");
    ASSERT_EQ(groups.size(), static_cast<size_t>(kEffectGroupCount));
    size_t total = 0;
    for (const auto& g : groups) {
        const int group = std::stoi(g.at("group"));
        SCOPED_TRACE("group " + std::to_string(group));
        EXPECT_EQ(GetEffectGroupTable(group).size(), static_cast<size_t>(std::stoi(g.at("effects"))));
        EXPECT_EQ(perGroup[group], std::stoi(g.at("effects")));
        EXPECT_EQ(GetEffectGroupName(group, kKorean), g.at("korean"));
        EXPECT_EQ(GetEffectGroupName(group, kEnglish), g.at("english"));
        // Adding up the catalogue's own tables shows that the groups together hold exactly
        // kEffectCount rows, so none is left out of the CSV.
        total += GetEffectGroupTable(group).size();
    }
    EXPECT_EQ(total, static_cast<size_t>(kEffectCount));
}

TEST(EffectCatalogue, NumbersAreUniqueAndFoundWhereTheyStand) {
    std::set<int> seen;
    for (int g = 0; g < kEffectGroupCount; ++g) {
        const auto rows = GetEffectGroupTable(g);
        for (size_t i = 0; i < rows.size(); ++i) {
            const int number = rows[i].number;
            // insert reports false for a number already in the set, within the same group or an
            // earlier one.
            EXPECT_TRUE(seen.insert(number).second) << "duplicate number " << number;
            EXPECT_EQ(FindEffectGroup(number), g) << number;
            EXPECT_EQ(FindEffectIndex(number), static_cast<int>(i)) << number;
            // Compares addresses, not values: the lookup must return the catalogue's own row, and
            // GetEffectGroupTable must give a view of that storage instead of a copy.
            EXPECT_EQ(FindEffectEntry(number), &rows[i]);
            EXPECT_EQ(GetEffectNameByNumber(number, kKorean), rows[i].korean);
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kEffectCount));
}

TEST(EffectCatalogue, UnknownNumbersFallBackToNoAction) {
    // The gaps between the ranges, the numbers only the simulation sets, and
    // numbers beyond the 16-bit range.
    for (int number : {9999, 24, 100, 128, 200, 221, 321, 405, 410, 421, 507, 617, 620, 623, 704, 1000,
                       1027, 5001, 6000, 6001, 7001, 8001, 10001, 10002, -1, 65536 + 1}) {
        SCOPED_TRACE(number);
        // 65537 is in the list because cutting it to 16 bits would give 1, which is a real effect.
        EXPECT_EQ(FindEffectEntry(number), nullptr);
        EXPECT_EQ(GetEffectNameByNumber(number, kEnglish), "No Action");
        EXPECT_EQ(GetEffectNameByNumber(number, kKorean), "효과없음");
        EXPECT_EQ(FindEffectGroup(number), 0);
        // The position falls back to index 1, while "No Action" stands at index 0. A name looked
        // up through this position therefore need not match the one found by number.
        EXPECT_EQ(FindEffectIndex(number), 1);
    }
}

TEST(EffectCatalogue, NameByNumberTakesTheNumberNotTheName) {
    // 11 is "Left" of the scroll group; 1 is the move group's "Left".
    EXPECT_EQ(GetEffectNameByNumber(11, kEnglish), "Left");
    EXPECT_EQ(FindEffectGroup(11), 1);
    EXPECT_EQ(FindEffectIndex(11), 3);
    EXPECT_EQ(GetEffectNameByNumber(11, kKorean), "좌로보기");
    // The English name is the same for 1 and 11, so the Korean names are what shows that the two
    // numbers reach different rows.
    EXPECT_EQ(GetEffectNameByNumber(1, kKorean), "좌로이동");
    EXPECT_EQ(FindEffectGroup(1), 0);
    EXPECT_EQ(FindEffectIndex(1), 2);
}

TEST(EffectCatalogue, OnlyKoreanSelectsKoreanNames) {
    // English, Turkish, Japanese, the unset value and stray values.
    for (int language : {0, 2, 3, 0xFFFFFF, -3, 7}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(GetEffectNameByNumber(23, language), "Cylinder");
        EXPECT_EQ(GetEffectName(9, 0, language), "Color Reverse");
        // The leading blank belongs to the name, which is why ReadCsv must not trim its fields.
        EXPECT_EQ(GetEffectGroupName(0, language), " 1. Move");
        EXPECT_EQ(GetEffectGroupNames(4, language).front(), "EnLarge:Center");
    }
    EXPECT_EQ(GetEffectNameByNumber(23, kKorean), "원통효과");
    EXPECT_EQ(GetEffectGroupName(0, kKorean), " 1. 이동");
}

TEST(EffectCatalogue, BurstsHaveOneNameInBothLanguages) {
    for (int language : {kEnglish, kKorean}) {
        const auto names = GetEffectGroupNames(7, language);
        EXPECT_EQ(names, (std::vector<std::string>{"Exp1", "Exp2", "Exp3", "Exp4", "Exp5", "Exp6"}));
    }
}

TEST(EffectCatalogue, MovesAcrossTheRegionTakeOneFramePerPixel) {
    // The 0 by 0 region expects 0 frames: no minimum is applied, so a caller can get a count of
    // zero.
    for (EffectRegionSize region : {EffectRegionSize{96, 32}, EffectRegionSize{0, 0}, EffectRegionSize{640, 480}}) {
        EXPECT_EQ(GetEffectFrames(0, 2, region), region.width);   // 1 "Left"
        EXPECT_EQ(GetEffectFrames(0, 3, region), region.width);   // 2 "Right"
        EXPECT_EQ(GetEffectFrames(0, 4, region), region.height);  // 3 "Top"
        EXPECT_EQ(GetEffectFrames(0, 5, region), region.height);  // 4 "Bottom"
        // This row has a fixed count, which the region must not change, even when it is empty.
        EXPECT_EQ(GetEffectFrames(0, 0, region), 30);
    }
    // The raw table marks them instead of storing a count.
    EXPECT_EQ(GetEffectGroupTable(0)[2].frames, kEffectFramesRegionWidth);
    EXPECT_EQ(GetEffectGroupTable(0)[4].frames, kEffectFramesRegionHeight);
}

TEST(EffectCatalogue, LookupsOutsideTheCatalogueStayInsideIt) {
    // Tables and names: group 0 for a group outside 0-10.
    for (int group : {-1, 11, 1000}) {
        SCOPED_TRACE(group);
        // Equal data pointers show that group 0's table itself is returned.
        EXPECT_EQ(GetEffectGroupTable(group).data(), GetEffectGroupTable(0).data());
        EXPECT_EQ(GetEffectGroupNames(group, kEnglish), GetEffectGroupNames(0, kEnglish));
        // Unlike the table and the effect names, the group's own name doesn't fall back to group 0
        // but is empty.
        EXPECT_EQ(GetEffectGroupName(group, kEnglish), "");
    }
    // Rows: the first row of group 0 for any group or index outside.
    const struct { int group, index; } outside[] = {{-1, 0}, {11, 0}, {0, -1}, {0, 20}, {1, 4}, {10, 3}, {7, 6}};
    // Some pairs lie just past the end: group 7 has six rows, so index 6 is the first one outside,
    // as index 3 is in group 10.
    for (auto [group, index] : outside) {
        SCOPED_TRACE(std::to_string(group) + "," + std::to_string(index));
        EXPECT_EQ(GetEffectNumber(group, index), EFFECT_NO_ACTION);
        EXPECT_EQ(GetEffectFrames(group, index, {96, 32}), 30);
        EXPECT_EQ(GetEffectDelay(group, index), 30);
        EXPECT_EQ(GetEffectName(group, index, kEnglish), "No Action");
    }
    // The last row of each group is still inside.
    EXPECT_EQ(GetEffectNumber(10, 2), 703);
    // Group 9 reaches 1026 while group 10 ends at 703, so numbers don't rise with the group and
    // can't be used to order groups.
    EXPECT_EQ(GetEffectNumber(9, 25), 1026);
}

TEST(EffectCatalogue, NamedNumbers) {
    // The values are written out because WriteEffectSettings stores these numbers: renumbering a
    // constant would change what bytes already written mean.
    const struct { int number; int expected; } named[] = {
        {EFFECT_NO_ACTION, 0}, {EFFECT_PLAIN_WAIT, 5001}, {EFFECT_PAN_WIDE_SOURCE, 6001},
        {EFFECT_CLOCK, 7001}, {EFFECT_PAN_ZOOM, 8001}, {EFFECT_ANIMATED_PICTURE, 10001},
        {EFFECT_REPEATED_ITEM, 10002}, {EFFECT_CYLINDER, 23}, {EFFECT_SCROLL_LEFT, 11},
        {EFFECT_AT1, 113}, {EFFECT_BLOCK3, 127}, {EFFECT_BLOCK4, 220}, {EFFECT_REDUCTION_BOTTOM_TO_TOP, 320},
        {EFFECT_3D10, 420}, {EFFECT_BURST6, 506}, {EFFECT_BLOCK_TRANS_RIGHT_TO_LEFT, 622},
        {EFFECT_FADE_IN2, 703}, {EFFECT_BACKGROUND_PATTERN10, 1026},
    };
    for (auto [number, expected] : named) EXPECT_EQ(number, expected);
    EXPECT_EQ(GetEffectNameByNumber(EFFECT_AT1, kEnglish), "Bing1");
    // This constant isn't in the list above, so its name is what ties it to the right row.
    EXPECT_EQ(GetEffectNameByNumber(EFFECT_TRANSITION_TB_TO_MIDDLE_M, kEnglish), "Transaction:TB2Middle(M)");
}

TEST(EffectSettings, CodecIsThreeLittleEndianWords) {
    const EffectSettings settings{EFFECT_PLAIN_WAIT, 0x0203, 0xFFFE};
    std::vector<uint8_t> bytes;
    ByteWriter writer(bytes);
    WriteEffectSettings(writer, settings);
    // 5001 is 0x1389 and is written as 89 13; 0x0203 becomes 03 02 and 0xFFFE becomes FE FF.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x89, 0x13, 0x03, 0x02, 0xFE, 0xFF}));

    ByteReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(ReadEffectSettings(reader), settings);
    EXPECT_TRUE(reader.ok());
    // The reader must stop right after the six bytes, so that whatever follows the settings is
    // read from the right place.
    EXPECT_EQ(reader.pos(), kEffectSettingsSize);
}

TEST(EffectSettings, ShortInputFailsWithoutPartialValues) {
    // One byte short of the six needed. The first two words, 1 and 60, are complete, yet the
    // result must be all defaults and the reader must stay at 0.
    const std::vector<uint8_t> bytes{0x01, 0x00, 0x3C, 0x00, 0x1E};
    ByteReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(ReadEffectSettings(reader), EffectSettings{});
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.pos(), 0u);
}

class EffectEnvironmentTest : public ::testing::Test {
protected:
    // Runs after each test, even one that an ASSERT ended early. The callbacks may refer to a
    // test's local variables, so leaving them installed would let a later call read variables that
    // no longer exist.
    void TearDown() override { SetEffectCatalogueEnvironment({}); }
};

TEST_F(EffectEnvironmentTest, DefaultsAreEnglishAndAnEmptyRegion) {
    // Empty callbacks are allowed and select the defaults: language 0 and a region of 0 by 0.
    SetEffectCatalogueEnvironment({});
    EXPECT_EQ(CurrentEffectLanguage(), 0);
    EXPECT_EQ(CurrentEffectRegionSize().width, 0);
    EXPECT_EQ(CurrentEffectRegionSize().height, 0);

    int language = kKorean;
    EffectRegionSize region{96, 32};
    SetEffectCatalogueEnvironment({[&] { return language; }, [&] { return region; }});
    EXPECT_EQ(CurrentEffectLanguage(), kKorean);
    // Only the local variables change here. The new values show up without another call to set the
    // environment because the callbacks hold references to them.
    language = 3;
    region = {200, 16};
    EXPECT_EQ(CurrentEffectLanguage(), 3);  // read each time, not copied
    EXPECT_EQ(CurrentEffectRegionSize().width, 200);
}

TEST(EffectItemListModel, LoadsOnceInTheLanguageAndSizeOfThatMoment) {
    EffectItemListModel model;
    EXPECT_FALSE(model.IsLoaded());
    // -1 means that no group is shown yet. The group count, in contrast, is already available
    // before loading.
    EXPECT_EQ(model.GetShownGroup(), -1);
    EXPECT_EQ(model.GetGroupCount(), kEffectGroupCount);

    model.LoadCatalogue(kKorean, {64, 16});
    ASSERT_TRUE(model.IsLoaded());
    size_t total = 0;
    for (int g = 0; g < kEffectGroupCount; ++g) {
        const auto loaded = model.GetLoadedGroup(g);
        ASSERT_EQ(loaded.size(), GetEffectGroupTable(g).size());
        for (size_t i = 0; i < loaded.size(); ++i) {
            const int index = static_cast<int>(i);
            EXPECT_EQ(loaded[i].name, GetEffectName(g, index, kKorean));
            EXPECT_EQ(loaded[i].number, GetEffectNumber(g, index));
            EXPECT_EQ(loaded[i].frames, GetEffectFrames(g, index, {64, 16}));
            EXPECT_EQ(loaded[i].delay, GetEffectDelay(g, index));
            // Each loaded row keeps its starting frames and delay a second time, and right after
            // loading both pairs must agree.
            EXPECT_EQ(loaded[i].defaultFrames, loaded[i].frames);
            EXPECT_EQ(loaded[i].defaultDelay, loaded[i].delay);
        }
        total += loaded.size();
    }
    EXPECT_EQ(total, static_cast<size_t>(kEffectCount));
    // The region markers at indexes 2 and 4 are turned into real counts while loading: 64 for the
    // width and 16 for the height.
    EXPECT_EQ(model.GetLoadedGroup(0)[2].frames, 64);
    EXPECT_EQ(model.GetLoadedGroup(0)[4].frames, 16);
    // Here a group out of range gives an empty list, while GetEffectGroupTable would give group 0.
    EXPECT_TRUE(model.GetLoadedGroup(11).empty());
    EXPECT_TRUE(model.GetLoadedGroup(-1).empty());
}

TEST(EffectItemListModel, ShowGroupRefusesTheShownGroupAndOutOfRange) {
    EffectItemListModel model;
    model.LoadCatalogue(kEnglish, {96, 32});
    EXPECT_FALSE(model.ShowGroup(-1));
    EXPECT_FALSE(model.ShowGroup(11));
    // The refused calls must leave the state alone, so still no group is shown.
    EXPECT_EQ(model.GetShownGroup(), -1);
    EXPECT_TRUE(model.ShowGroup(0));
    // True means that the shown group changed, so asking for the current one again gives false.
    EXPECT_FALSE(model.ShowGroup(0));
    EXPECT_TRUE(model.ShowGroup(10));
    EXPECT_FALSE(model.ShowGroup(11));
    EXPECT_EQ(model.GetShownGroup(), 10);
    // Only the group shown at the moment is refused; group 0 was shown earlier and can be shown
    // again once 10 has replaced it.
    EXPECT_TRUE(model.ShowGroup(0));
}

} // namespace
} // namespace orvix
