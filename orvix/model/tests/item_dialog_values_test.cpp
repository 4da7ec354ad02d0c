// The rules behind the clock, external-information, counter and effect
// dialogs, and the text entry's board preview.
#include "orvix/model/item_dialog_values.h"
#include "orvix/model/rich_text.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvix;

TEST(ItemDialogValues, TimeFormatPositionsPerLanguage) {
    EXPECT_EQ(TimeFormatEntryCount(true), 33);
    EXPECT_EQ(TimeFormatEntryCount(false), 14);
    const int other[] = {0, 1, 2, 3, 10, 11, 12, 20, 21, 25, 26, 30, 31, 32};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(FormatOfEntry(i, false), other[i]);
        EXPECT_EQ(EntryOfFormat(other[i], false), i);
    }
    for (int i = 0; i < 33; ++i) EXPECT_EQ(FormatOfEntry(i, true), i);
    EXPECT_EQ(FormatOfEntry(14, false), -1);
    EXPECT_EQ(FormatOfEntry(33, true), -1);
    EXPECT_EQ(FormatOfEntry(-1, true), -1);
    // Code 5 is not in the English list: the first entry is shown.
    EXPECT_EQ(EntryOfFormat(5, false), 0);
    EXPECT_STREQ(kTimeFormatSamples[15], "2007년  1월 31일");
    EXPECT_STREQ(kTimeFormatSamples[27], " 4月 19日");
    EXPECT_EQ(ClampDisplaySeconds(1200), 999);
    EXPECT_EQ(ClampDisplaySeconds(-4), 0);
}

TEST(ItemDialogValues, ExternalFormatNamesAndSizeMemory) {
    struct {
        int format;
        bool korean;
        const char* name;
    } cases[] = {
        {7, true, "습도표시3"}, {7, false, "Humidity Display 3"}, {8, true, "섭씨온도표시"},
        {8, false, "Centigrade Display"}, {3, false, "Centigrade Display 1"}, {-1, true, "습도표시3"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExternalFormatName(c.format, c.korean), c.name) << c.format;

    ExternalSizeFormats memory;
    memory.Start(2, 5);
    EXPECT_EQ(memory.FormatOf(2), 5);
    EXPECT_EQ(memory.FormatOf(0), 0);
    memory.Remember(0, 3);
    EXPECT_EQ(memory.FormatOf(2), 5);
    EXPECT_EQ(memory.FormatOf(0), 3);
    memory.Start(50, 9);  // bytes out of table read as 0
    EXPECT_EQ(memory.FormatOf(0), 0);
}

TEST(ItemDialogValues, CounterTablesAndSamples) {
    // "D-123일" is 7 CP949 bytes; bold 16 forms 2 and 3 lose one glyph.
    EXPECT_EQ(DDaySampleWidth(7, 1, 3), 96);
    EXPECT_EQ(DDaySampleWidth(3, 0, 0), 24);
    EXPECT_EQ(DDaySampleWidth(7, 0, 3), 56);
    EXPECT_EQ(DDaySampleText(3), "D-123일");
    EXPECT_EQ(DDaySampleText(9), "123");  // form out of table
    EXPECT_EQ(DigitGlyphHeight(50), 16);
    EXPECT_EQ(DigitGlyphWidth(50), 8);
    EXPECT_EQ(DDayFormEntries(true)[3], "D-999일");

    struct {
        int kind, flags, size;
        bool korean;
        std::optional<std::string> want;
    } cases[] = {
        {0, 1, 0, true, "1,234,567,890"},
        {1, 2, 0, true, "12,3456,7890"},
        {0, 0, 0, true, "1234567890"},
        {2, 1, 0, true, "1234567890"},
        {0, 1, 5, true, "123,450"},
        {1, 2, 7, true, "1,2340"},
        {3, 2, 0, true, "20001231"},   // flags 2 keep position 0
        {4, 1, 0, true, "2000년12월31일"},
        {5, 1, 0, false, std::nullopt},  // English has one date entry
        {9, 0, 50, true, "1234567890"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind * 100 + c.flags);
        EXPECT_EQ(NoAccidentSampleText(c.kind, c.flags, c.size, c.korean), c.want);
    }
    EXPECT_FALSE(NoAccidentGroupingEnabled(2));
    EXPECT_FALSE(NoAccidentDateFormatEnabled(2));
    EXPECT_TRUE(NoAccidentDateFormatEnabled(5));
    EXPECT_EQ(NoAccidentInitialDateFormat(1, 2), 0);
    EXPECT_EQ(NoAccidentInitialDateFormat(3, 1), 1);
    EXPECT_EQ(NoAccidentDateFormatEntry(1, false), 0);
    EXPECT_EQ(TableIndex(9, 6), 0);
}

namespace {
// A catalogue of two groups: group 0 {0: number 0, 1: number 1}, group 1
// {0: number 20, 1: number 21}; frames 10 + number, delay 40 + number.
EffectLookup SmallCatalogue() {
    static const std::map<int, std::pair<int, int>> where = {{0, {0, 0}}, {1, {0, 1}}, {20, {1, 0}}, {21, {1, 1}}};
    EffectLookup l;
    l.known = [](int n) { return where.count(n) > 0; };
    l.findGroup = [](int n) { return where.count(n) ? where.at(n).first : 0; };
    l.findIndex = [](int n) { return where.count(n) ? where.at(n).second : 1; };
    l.number = [](int g, int i) { return g == 0 ? i : 20 + i; };
    l.frames = [l](int g, int i) { return 10 + l.number(g, i); };
    l.delay = [l](int g, int i) { return 40 + l.number(g, i); };
    return l;
}
} // namespace

TEST(ItemDialogValues, EffectChoiceRules) {
    {  // Insert: effect 1 with its defaults.
        EffectChoice c(SmallCatalogue());
        EXPECT_EQ(c.Open(-1, -1, -1), 0);
        c.EffectSelected(c.GroupShown(0), true);
        EXPECT_EQ(c.m_nEffect, 1);
        EXPECT_EQ(c.m_nFrames, 11);
        EXPECT_EQ(c.m_nDelay, 41);
    }
    {  // 30 frames at 30 ms are kept when the effect changes; Defaults loads.
        EffectChoice c(SmallCatalogue());
        c.Open(20, 30, 30);
        EXPECT_EQ(c.GroupShown(1), 0);
        c.EffectSelected(0, true);
        EXPECT_EQ(c.TotalLabel(), "900 ms");
        EXPECT_EQ(c.DelayLabel(), "30 ms");
        c.EffectSelected(1, false);
        EXPECT_EQ(c.m_nEffect, 21);
        EXPECT_EQ(c.m_nFrames, 30);
        c.Defaults(1);
        EXPECT_EQ(c.m_nFrames, 31);
        EXPECT_EQ(c.m_nDelay, 61);
        // The group remembers its last row.
        c.GroupShown(0);
        EXPECT_EQ(c.GroupShown(1), 1);
    }
    {  // A number the catalogue lacks survives a plain OK; a pick replaces it.
        EffectChoice c(SmallCatalogue());
        EXPECT_EQ(c.Open(777, 12, 50), 0);
        c.EffectSelected(c.GroupShown(0), true);
        EXPECT_EQ(c.m_nIndex, 1);
        EXPECT_EQ(c.m_nEffect, 777);
        c.EffectSelected(0, false);
        EXPECT_EQ(c.m_nEffect, 0);
    }
    {  // Slider ranges clamp.
        EffectChoice c(SmallCatalogue());
        c.SetTiming(1000, 1);
        EXPECT_EQ(c.m_nFrames, 256);
        EXPECT_EQ(c.m_nDelay, 4);
    }
}

TEST(RichTextPreview, PixelConversionPerFormat) {
    const Rgb in{200, 100, 50};
    struct {
        int format;
        uint32_t first, second;
        Rgb in, want;
    } cases[] = {
        {2, 0x0000FF, 0x00FF00, in, {255, 0, 0}},
        {2, 0x0000FF, 0x00FF00, {50, 200, 0}, {0, 255, 0}},
        {2, 0x0000FF, 0x00FF00, {255, 255, 255}, {255, 255, 0}},  // white shows yellow
        {2, 0x0000FF, 0xFFFFFF, {255, 255, 0}, {255, 32, 224}},
        {2, 0x00FF00, 0xFFFFFF, {255, 255, 0}, {32, 255, 224}},
        {2, 0xFF0000, 0xFFFFFF, {255, 255, 0}, {32, 32, 224}},
        {4, 0, 0, in, {255, 0, 0}},
        {8, 0, 0, in, {192, 96, 32}},
        {9, 0, 0, in, {192, 96, 0}},
        {10, 0, 0, in, {192, 192, 192}},
        {11, 0, 0, in, {125, 125, 125}},
        {16, 0, 0, in, {200, 100, 48}},
        {32, 0, 0, in, {200, 100, 48}},
        // Mono: the first LED where any channel's top bit is set, else dark.
        {1, 0x0000FF, 0x00FF00, in, {255, 0, 0}},
        {1, 0x00FF00, 0x00FF00, {0, 0, 128}, {0, 255, 0}},
        {1, 0x0000FF, 0x00FF00, {127, 127, 127}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const Rgb got = PreviewPixel(c.in, c.format, c.first, c.second);
        EXPECT_EQ(got, c.want) << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
}

TEST(RichTextPreview, CanvasGridXorAndPlacement) {
    // A 2 x 1 white picture (BGR rows padded to 4 bytes) on an 8 x 4 board
    // of 4 x 2 modules.
    const uint8_t bits[8] = {255, 255, 255, 255, 255, 255, 0, 0};
    BoardPreviewInput in;
    in.bits = bits, in.rowBytes = 8, in.width = 2, in.height = 1;
    in.boardWidth = 8, in.boardHeight = 4, in.moduleWidth = 4, in.moduleHeight = 2;
    in.imageFormat = 32;
    auto px = [&](const std::vector<uint8_t>& c, int x, int y) { return int(c[(size_t(y) * 8 + size_t(x)) * 3]); };
    const auto grid = ComposeBoardPreview(in);
    EXPECT_EQ(px(grid, 0, 1), 0x40);  // horizontal line at 4 - 2 - 1
    EXPECT_EQ(px(grid, 4, 3), 0x40);  // vertical line at x 4
    EXPECT_EQ(px(grid, 3, 1), 0xFC ^ 0x40);  // centred picture XORed onto the line
    EXPECT_EQ(px(grid, 4, 1), 0xFC ^ 0x40);
    in.showGrid = false;
    const auto plain = ComposeBoardPreview(in);
    EXPECT_EQ(px(plain, 0, 1), 0);
    EXPECT_EQ(px(plain, 3, 1), 0xFC);
    in.boardWidth = 0;  // no board: nothing, no division
    EXPECT_TRUE(ComposeBoardPreview(in).empty());
    in.boardWidth = 8, in.moduleWidth = 0;
    EXPECT_EQ(ComposeBoardPreview(in).size(), 8u * 4u * 3u);

    const PreviewRect r = PlacePreview(300, 100, 256, 64, 3);
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 75);
    EXPECT_EQ(r.x, 3);
    EXPECT_EQ(r.y, 15);
    EXPECT_EQ(PlacePreview(300, 100, 0, 64, 3).width, 0);
}
