/*
 * Reads and writes editor settings through an in-memory profile. Reading gives defaults for absent
 * keys, repairs numbers it can't use, and stores a default tab table when the profile has none or
 * one that is too short. Writing is checked by reading the same profile again.
 */
#include "orvix/model/editor_services.h"

#include <gtest/gtest.h>

using namespace orvix;

namespace {

TEST(EditorSettings, EmptyProfileGivesDefaultsAndStoresTabs) {
    auto p = MakeMemoryProfile();
    EditorSettings s = ReadEditorSettings(*p);
    EXPECT_EQ(s.PANELX, 256);
    EXPECT_EQ(s.PANELY, 64);
    EXPECT_EQ(s.MODULEX, 16);
    EXPECT_EQ(s.DOTX, 1);
    EXPECT_EQ(s.IMAGEFORMAT, 2);
    EXPECT_EQ(s.IMAGEDIR, "C:");
    EXPECT_EQ(s.FIRSTLED, 255);
    EXPECT_EQ(s.SECONDLED, 65280);
    EXPECT_EQ(s.WAITTIME, 1000);
    EXPECT_EQ(s.WAITUNIT, 1);
    EXPECT_EQ(s.APPXML, "http://");
    // 256 entries of four bytes make the 1024 stored bytes. Both ends fit steps of 64: 256 * 64 =
    // 16384.
    ASSERT_EQ(s.TABPOS.size(), 256u);
    EXPECT_EQ(s.TABPOS.front(), 64u);
    EXPECT_EQ(s.TABPOS.back(), 16384u);
    auto stored = p->GetBinary("GLOBAL", "TABPOS");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 1024u);
}

TEST(EditorSettings, StoredValuesAreFixedUpOnReading) {
    struct Case {
        const char* key;
        int stored;
        int EditorSettings::*field;
        int want;
    };
    // Panel sizes move to the nearest limit, so 8 becomes 16. Module sizes of zero or less take
    // the default 16 instead, and 8 is kept.
    const Case cases[] = {
        {"PANELX", 8, &EditorSettings::PANELX, 16},
        {"PANELX", 1000000, &EditorSettings::PANELX, 32767},
        {"PANELY", 40000, &EditorSettings::PANELY, 32767},
        {"PANELY", 32767, &EditorSettings::PANELY, 32767},
        {"DOTX", 0, &EditorSettings::DOTX, 1},
        {"DOTY", -3, &EditorSettings::DOTY, 1},
        {"MODULEX", 0, &EditorSettings::MODULEX, 16},
        {"MODULEX", -3, &EditorSettings::MODULEX, 16},
        {"MODULEY", 0, &EditorSettings::MODULEY, 16},
        {"MODULEY", 8, &EditorSettings::MODULEY, 8},
    };
    for (const Case& c : cases) {
        auto p = MakeMemoryProfile();
        p->WriteInt("GLOBAL", c.key, c.stored);
        EXPECT_EQ(ReadEditorSettings(*p).*c.field, c.want) << c.key << " " << c.stored;
    }

    // The accepted formats are a list, not a range: 3 lies between 2 and 4 but still becomes 2.
    const std::pair<int, int> formats[] = {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {9, 9}, {10, 10}, {11, 11},
                                           {16, 16}, {32, 32}, {0, 2}, {3, 2}, {77, 2}, {-1, 2}};
    for (auto [stored, want] : formats) {
        auto p = MakeMemoryProfile();
        p->WriteInt("GLOBAL", "IMAGEFORMAT", stored);
        EXPECT_EQ(ReadEditorSettings(*p).IMAGEFORMAT, want) << stored;
    }
}

TEST(EditorSettings, TabLengthsAndWriteBack) {
    auto p = MakeMemoryProfile();
    // Four bytes more than the table needs; the 9 lies past the last entry.
    std::vector<uint8_t> tabs(1028, 0);
    tabs[0] = 7;
    tabs[1024] = 9;
    p->WriteBinary("GLOBAL", "TABPOS", tabs);
    EditorSettings s = ReadEditorSettings(*p);
    EXPECT_EQ(s.TABPOS[0], 7u);
    EXPECT_EQ(p->GetBinary("GLOBAL", "TABPOS")->size(), 1028u);  // a usable value is left alone

    // One entry short, so the whole table is replaced: a kept entry 0 would read 0x01010101, not
    // 64.
    p->WriteBinary("GLOBAL", "TABPOS", std::vector<uint8_t>(1020, 1));
    s = ReadEditorSettings(*p);
    EXPECT_EQ(s.TABPOS[0], 64u);
    EXPECT_EQ(p->GetBinary("GLOBAL", "TABPOS")->size(), 1024u);

    // Written back: the LED colours and application values are not.
    s.IMAGEFORMAT = 1;
    s.FIRSTLED = 7;
    s.TABPOS[1] = 99;
    WriteEditorSettings(*p, s);
    EXPECT_EQ(p->GetInt("GLOBAL", "IMAGEFORMAT", 0), 1);
    // Getting the fallback -5 back shows that the key was not written.
    EXPECT_EQ(p->GetInt("GLOBAL", "FIRSTLED", -5), -5);
    EditorSettings back = ReadEditorSettings(*p);
    EXPECT_EQ(back.IMAGEFORMAT, 1);
    EXPECT_EQ(back.TABPOS[1], 99u);
}

} // namespace
