/*
 * Checks the scenario item record: its copy behaviour, its lookup tables and the bytes that its
 * parts take in a file. One helper builds an item whose strings and lists are filled, which the
 * copy and round-trip tests start from; the other captures what a writer puts out, for comparison
 * with hand-written bytes. Round trips write several blocks into one vector and read them back in
 * the same order, since the blocks follow each other without a gap. Bad lengths and short input
 * must show up as a false return or as a reader that is no longer ok.
 */
#include "orvix/model/scenario_item.h"

#include <gtest/gtest.h>

using namespace orvix;

namespace {

// Runs the given writer on a fresh vector and returns what it wrote. The writer refers to the
// local vector, so the callback must not keep it.
std::vector<uint8_t> Bytes(auto write) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    write(w);
    return out;
}

// Fills the members that own memory (strings, vectors and the day list), because those are where a
// shallow copy would show. The annual block's count and length are taken from the encoded list, so
// the two agree when WriteAnnual is given both.
ScenarioItem RichItem() {
    ScenarioItem it;
    it.type = ITEM_ANNUAL_SCHEDULE;
    it.subCount = 3;
    for (int i = 0; i < 3; ++i)
        it.images.push_back({1, "C:\\pics\\p" + std::to_string(i) + ".bmp", "p" + std::to_string(i) + ".bmp",
                             uint16_t(i), 7, 8, 0, 0});
    it.textBlock.text = "hello";
    it.textBlock.source = "{\\rtf1 hello}";
    it.tabs = {64, 128, 192};
    it.tail.moviePath = "C:\\m\\a.kmv";
    uint16_t days = 0;
    // Each month takes a month byte, a count and its days: 3 bytes for January and 3 for December,
    // padded from 6 to 16.
    EXPECT_TRUE(EncodeAnnualDays({{1, 1}, {12, 25}}, it.annualDays, days));
    it.annual.dayCount = days;
    it.annual.listLength = static_cast<int16_t>(it.annualDays.bytes.size());
    return it;
}

TEST(ScenarioItem, ItemTypeCodesAndNamedColours) {
    EXPECT_EQ(kItemTypes.size(), 24u);
    EXPECT_TRUE(IsKnownItemType(0x8005));
    EXPECT_TRUE(IsKnownItemType(0x4400));
    EXPECT_FALSE(IsKnownItemType(0));
    // The number right after the known 0x8005 is unknown, so the codes cannot be tested as a
    // range.
    EXPECT_FALSE(IsKnownItemType(0x8006));
    // The index is red | green << 1 | blue << 2 of the channels.
    for (unsigned i = 0; i < 8; ++i) {
        uint32_t cr = kNamedColors[i].colorRef;
        // A colorRef has red in its low byte. Yellow is 0x00FFFF: red gives 1, green gives 2, blue
        // nothing, so it must stand at index 3.
        unsigned idx = ((cr & 0xFF) ? 1 : 0) | ((cr & 0xFF00) ? 2 : 0) | ((cr & 0xFF0000) ? 4 : 0);
        EXPECT_EQ(idx, i) << kNamedColors[i].name;
    }
    const char* names[] = {"Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "White"};
    const uint32_t refs[] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_STREQ(kNamedColors[i].name, names[i]);
        EXPECT_EQ(kNamedColors[i].colorRef, refs[i]) << names[i];
    }
}

TEST(ScenarioItem, CharLineStyleNames) {
    // Style names as entries hold them: CP949 bytes.
    struct Case { std::string name; CharLineStyle style; };
    // The first flag goes with the Korean word for bold, the second with that for italic. A name
    // outside the known ones, such as the English "Bold" or an empty one, gives the plain style.
    const Case cases[] = {
        {"\xB1\xBD\xB0\xD4", {true, false}},                                   // 굵게
        {"\xB1\xE2\xBF\xEF\xC0\xD3\xB2\xC3", {false, true}},                   // 기울임꼴
        {"\xB1\xBD\xC0\xBA\x20\xB1\xE2\xBF\xEF\xC0\xD3\xB2\xC3", {true, true}},   // 굵은 기울임꼴
        {"\xBA\xB8\xC5\xEB", {}},                                               // 보통
        {"Bold", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CharLineStyleFromName(c.name), c.style) << c.name;
}

TEST(ScenarioItem, DefaultRecordIsEmptyAndCopiesAsSuch) {
    ScenarioItem a;
    EXPECT_EQ(a.type, 0);
    EXPECT_TRUE(a.images.empty());
    EXPECT_TRUE(a.tabs.empty());
    EXPECT_TRUE(a.textBlock.text.empty());
    EXPECT_TRUE(a.annualDays.bytes.empty());
    ScenarioItem b = RichItem();
    // Assigning over a filled record must clear what the target held, not merely skip the source's
    // empty lists.
    b = a;
    EXPECT_EQ(b, ScenarioItem{});
}

TEST(ScenarioItem, CopiesAreDeepIncludingTheDayList) {
    ScenarioItem src = RichItem();
    ScenarioItem five;
    // The target starts with more images than the source, so the assignment has to shrink the list
    // from five to three and not just overwrite the first ones.
    five.images.resize(5, ImageFileEntry{3, "x", "y", 1, 2, 3, 4, 5});
    five = src;
    ASSERT_EQ(five.images.size(), 3u);
    EXPECT_EQ(five, src);

    ScenarioItem copy(src);
    // Changing the source afterwards leaves both copies alone.
    src.images[0].path = "changed";
    src.textBlock.text = "changed";
    src.tabs[1] = 1;
    src.tail.moviePath.clear();
    // Byte 2 is the first day of January: the list begins 0x41, 1, 1. The copies must still show 1
    // here after the source is set to 9.
    src.annualDays.bytes[2] = 9;
    for (const ScenarioItem* c : {&five, &copy}) {
        EXPECT_EQ(c->images[0].path, "C:\\pics\\p0.bmp");
        EXPECT_EQ(c->textBlock.text, "hello");
        EXPECT_EQ(c->tabs[1], 128u);
        EXPECT_EQ(c->tail.moviePath, "C:\\m\\a.kmv");
        EXPECT_EQ(c->annualDays.bytes[2], 1);
    }
    // Destroying the source leaves the copy's day list valid.
    auto owned = std::make_unique<ScenarioItem>(copy);
    ScenarioItem survivor = *owned;
    owned.reset();
    EXPECT_EQ(survivor.annualDays.bytes.size(), 16u);
}

TEST(ScenarioItem, ColourAndClockBytes) {
    // A red colour item: blue, green, red, 0.
    EXPECT_EQ(Bytes([](ByteWriter& w) { WriteColor(w, ItemColor::FromRgb(255, 0, 0)); }),
              (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x00}));
    // The colorRef 0x0000FF has red in the low byte while the file puts blue first, so the
    // conversion has to swap the two ends.
    EXPECT_EQ(Bytes([](ByteWriter& w) { WriteColor(w, ItemColor::FromColorRef(kNamedColors[COLOR_RED].colorRef)); }),
              (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x00}));
    // A red clock with size index 2: green and blue off.
    uint16_t style = MakeClockStyle(2, COLOR_RED, false, 5);
    // The low byte is the size index 2 plus 0x60, the two bits for green and blue being off. The
    // last argument fills the high byte.
    EXPECT_EQ(style & 0xFF, 0x62);
    EXPECT_EQ(style >> 8, 5);
    EXPECT_EQ(ClockColorIndex(style), COLOR_RED);
    EXPECT_EQ(ClockSizeIndex(style), 2);
    // White switches no channel off and the size index is 0, so 0x80 comes from the true flag
    // alone.
    EXPECT_EQ(MakeClockStyle(0, COLOR_WHITE, true, 0), 0x80);
    EXPECT_EQ(Bytes([&](ByteWriter& w) { WriteClock(w, style, 30); }),
              (std::vector<uint8_t>{0x62, 0x05, 30, 0}));
}

TEST(ScenarioItem, FixedBlocksHaveTheirExactLayout) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> expected;
    };
    // The eight words take 16 bytes, the empty braces 12 zero bytes and the last two words 4,
    // which makes the 32 bytes expected below.
    PanZoomPath pz{1, 2, 3, 4, 5, 6, 7, 8, {}, 0x1234, 30};
    // 1830 is 0x0726 and is expected as 26 07. Two zero bytes separate it from the first word.
    BrightnessBlock br{0x8001, 1830, 75, {}};
    ExternalInfoBlock ei{0x82, 3, 0, 0, ItemColor::FromRgb(0x11, 0x22, 0x33), {}};
    // The date-like number is stored as one 32-bit integer and not as digits: 251231 is 0x03D55F,
    // so the bytes are 5F D5 03 00.
    DDayBlock dd{251231, 1, 2, 3, 1};
    DepartmentBlock dp{4, 1, 2, 0, 31, {}};
    // Words are expected low byte first, and members given as {} as zeros up to the full block
    // size. A changed expectation here means a changed file format.
    const Case cases[] = {
        {"region", Bytes([](ByteWriter& w) { WriteRegion(w, {0x102, 3, 64, 16}); }),
         {0x02, 0x01, 3, 0, 64, 0, 16, 0}},
        {"effect", Bytes([](ByteWriter& w) { WriteEffect(w, {{0x0201, 10, 50}, 0}); }),
         {0x01, 0x02, 10, 0, 50, 0, 0, 0}},
        {"wait", Bytes([](ByteWriter& w) { WriteWait(w, 1000, 1); }), {0xE8, 0x03, 1, 0}},
        {"pan zoom", Bytes([&](ByteWriter& w) { WritePanZoom(w, pz); }),
         {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 30, 0}},
        {"hourly", Bytes([](ByteWriter& w) { WriteHourly(w, {2359, 0, {}}); }),
         {0x37, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"brightness", Bytes([&](ByteWriter& w) { WriteBrightness(w, br); }),
         {0x01, 0x80, 0, 0, 0x26, 0x07, 75, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"external info", Bytes([&](ByteWriter& w) { WriteExternalInfo(w, ei); }),
         {0x82, 3, 0, 0, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"d-day", Bytes([&](ByteWriter& w) { WriteDDay(w, dd); }), {0x5F, 0xD5, 0x03, 0, 1, 2, 3, 1}},
        {"department", Bytes([&](ByteWriter& w) { WriteDepartment(w, dp); }), {4, 1, 2, 0, 31, 0, 0, 0}},
        {"no accident", Bytes([](ByteWriter& w) { WriteNoAccident(w, {2, 1, 3, 1, 0}); }),
         {2, 1, 3, 1, 0, 0, 0, 0}},
        {"key id", Bytes([](ByteWriter& w) { WriteKeyId(w, {0x01020304, {}}); }),
         {4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"date schedule", Bytes([](ByteWriter& w) { WriteDateSchedule(w, {250101, 0, 251231, 0}); }),
         {0xF5, 0xD0, 0x03, 0, 0, 0, 0, 0, 0x5F, 0xD5, 0x03, 0, 0, 0, 0, 0}},
        {"external output", Bytes([](ByteWriter& w) { WriteExternalOutput(w, {3, 0xAA, {}}); }),
         {3, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.name;
}

TEST(ScenarioItem, BlocksRoundTripAndShortInputFails) {
    ScenarioItem it = RichItem();
    // The spare bytes are deliberately not zero here, so a reader that skipped them instead of
    // keeping them would fail the comparison.
    it.panZoom = {1, 2, 3, 4, 5, 6, 7, 8, {9, 9}, 100, 30};
    // The -1 checks that the sign survives being stored in an unsigned word.
    it.brightness = {0x8001, -1, 50, {1, 2, 3, 4, 5, 6, 7, 8}};
    it.externalInfo = {0x85, 2, 0, 7, ItemColor::FromRgb(1, 2, 3), {8}};
    it.annual.year = 2030;
    it.annual.one = 1;
    it.annual.weekdays = 0x41;
    std::vector<uint8_t> out;
    ByteWriter w(out);
    WritePanZoom(w, it.panZoom);
    WriteBrightness(w, it.brightness);
    WriteExternalInfo(w, it.externalInfo);
    WriteTabs(w, it.tabs);
    ASSERT_TRUE(WriteAnnual(w, it.annual, it.annualDays));
    // The tabs fill a fixed table of 256 four-byte entries, hence 1024, however few are set. The
    // final 16 + 16 are the annual block and its padded day list.
    EXPECT_EQ(out.size(), 32u + 16 + 16 + 1024 + 16 + 16);

    ByteReader r(out);
    EXPECT_EQ(ReadPanZoom(r), it.panZoom);
    EXPECT_EQ(ReadBrightness(r), it.brightness);
    EXPECT_EQ(ReadExternalInfo(r), it.externalInfo);
    auto tabs = ReadTabs(r);
    // Reading gives the whole table back, not the three tabs that were written; the unused entries
    // are zero. The result therefore does not equal it.tabs in size.
    ASSERT_EQ(tabs.size(), 256u);
    EXPECT_EQ(tabs[2], 192u);
    EXPECT_EQ(tabs[3], 0u);
    AnnualBlock ab;
    AnnualDayList days;
    ReadAnnual(r, ab, days);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(ab, it.annual);
    EXPECT_EQ(days, it.annualDays);
    EXPECT_EQ(r.remaining(), 0u);

    // Cut anywhere inside a block, the reader reports the failure.
    for (size_t cut : {size_t(0), size_t(31)}) {
        ByteReader shortReader(out.data(), cut);
        ReadPanZoom(shortReader);
        EXPECT_FALSE(shortReader.ok()) << cut;
    }
}

TEST(ScenarioItem, AnnualDayListIsBoundedAndEncoded) {
    AnnualDayList list;
    uint16_t count = 0;
    ASSERT_TRUE(EncodeAnnualDays({{3, 5}, {1, 31}, {1, 2}}, list, count));
    EXPECT_EQ(count, 3);
    // The input order does not matter: months and days come out sorted. The month byte is 0x40
    // plus the month, then the number of days, then the days; the 7 bytes are padded with zeros to
    // 16.
    EXPECT_EQ(list.bytes, (std::vector<uint8_t>{0x41, 2, 2, 31, 0x43, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<std::pair<int, int>> back;
    ASSERT_TRUE(DecodeAnnualDays(list, back));
    EXPECT_EQ(back, (std::vector<std::pair<int, int>>{{1, 2}, {1, 31}, {3, 5}}));

    // Every day of every month just fits: 12 x (2 + 31) = 396, padded to 400.
    std::vector<std::pair<int, int>> all;
    // All months get 31 days here, so a date such as 30 February is accepted: the check is on 1 to
    // 31, not on the length of the month.
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d) all.emplace_back(m, d);
    ASSERT_TRUE(EncodeAnnualDays(all, list, count));
    EXPECT_EQ(list.bytes.size(), 400u);
    EXPECT_EQ(count, 372);
    EXPECT_FALSE(EncodeAnnualDays({{13, 1}}, list, count));
    EXPECT_FALSE(EncodeAnnualDays({{1, 0}}, list, count));
    // A list that claims more days than it holds does not decode.
    AnnualDayList broken{{0x41, 5, 1, 2}};
    EXPECT_FALSE(DecodeAnnualDays(broken, back));

    // A stored length above 400 (or negative) is refused by both sides.
    AnnualBlock big;
    // 416 is the next multiple of 16 after 400, so it is the upper bound that refuses it and not
    // the padding.
    big.listLength = 416;
    std::vector<uint8_t> out;
    ByteWriter w(out);
    EXPECT_FALSE(WriteAnnual(w, big, list));
    // All 416 bytes are present, so the read cannot fail for lack of data. Bytes 2 and 3 are the
    // length word: A0 01 is 0x01A0, or 416.
    std::vector<uint8_t> raw(16 + 416, 0);
    raw[2] = 0xA0;
    raw[3] = 0x01;
    ByteReader r(raw);
    AnnualBlock ab;
    AnnualDayList days;
    ReadAnnual(r, ab, days);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(days.bytes.empty());
}

TEST(ScenarioItem, ImageFileRecordAndTextPayload) {
    // The path is longer than its field. It is cut to 127 characters in bytes 1 to 127, a zero
    // follows at 128, and the name starts at 129.
    ImageFileRecord rec{1, std::string(200, 'p'), "a.bmp", 3, 0x0F03, 2, 0};
    std::vector<uint8_t> out;
    ByteWriter w(out);
    WriteImageFileRecord(w, rec);
    ASSERT_EQ(out.size(), kImageFileRecordBytes);
    EXPECT_EQ(out[128], 0);  // the path keeps its terminating zero
    EXPECT_EQ(out[129], 'a');
    EXPECT_EQ(out[258], 3);
    // The colour word 0x0F03 is stored low byte first, so its high byte is the one at the larger
    // offset.
    EXPECT_EQ(out[261], 0x0F);
    ByteReader r(out);
    ImageFileRecord back = ReadImageFileRecord(r);
    EXPECT_EQ(back.path, std::string(127, 'p'));
    EXPECT_EQ(back.name, "a.bmp");
    EXPECT_EQ(back.colorWord, 0x0F03);

    // Pure red is stored as 3 and read back as 0x0000C0.
    EXPECT_EQ(ColorRefTo6Bit(0x0000FF), 3);
    EXPECT_EQ(ColorRefFrom6Bit(3), 0x0000C0u);
    EXPECT_EQ(ColorRefTo6Bit(0xFFFFFF), 0x3F);
    EXPECT_EQ(ColorRefFrom6Bit(0x3F), 0xC0C0C0u);
    EXPECT_EQ(ColorRefTo6Bit(0x804000), 0x24);  // blue 10, green 01, red 00

    ItemTextBlock t;
    t.text = "abc";
    t.source = "{\\rtf1}";
    t.textType = 64;
    t.minHeight = -2;
    t.smoothing = 2;
    t.shadowColor = 0x123456;
    out.clear();
    WriteTextPayload(w, t);
    // The fixed part is 60 bytes; "abc" takes 3 + 1 and the seven characters of the source 7 + 1.
    EXPECT_EQ(out.size(), 60u + 4 + 8);  // both lengths count the terminating zero
    ByteReader tr(out);
    ItemTextBlock tb;
    ReadTextPayload(tr, tb, 140);
    EXPECT_TRUE(tr.ok());
    EXPECT_EQ(tb, t);
    EXPECT_EQ(tr.remaining(), 0u);
    // Version 139 lacks the last 12 bytes; 109 also the eight middle words.
    ByteReader old(out.data(), out.size() - 12);
    ReadTextPayload(old, tb, 139);
    EXPECT_TRUE(old.ok());
    EXPECT_EQ(old.remaining(), 0u);
    EXPECT_EQ(tb.minHeight, -2);
    // tb still held 0x123456 from the read before, so the reader has to reset the fields that an
    // older version does not contain.
    EXPECT_EQ(tb.shadowColor, 0u);
    // A length that runs past the data fails.
    std::vector<uint8_t> bad = {0xFF, 0xFF, 0, 0, 'x'};
    ByteReader br(bad);
    ReadTextPayload(br, tb, 140);
    EXPECT_FALSE(br.ok());
}

} // namespace
