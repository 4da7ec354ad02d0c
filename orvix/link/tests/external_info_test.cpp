/*
 * Checks how fetched text becomes values: weather, counters, price lists, no-accident blocks and
 * air quality, and then the frames and lines made from them for the board. Most cases run one
 * source text through the parser, chosen by application type and source kind, on a set of values
 * that may already hold something. That starting state matters, because weather and counter values
 * are changed one by one, the no-accident block is rebuilt, and a price list is replaced only if
 * the new one can be read. No network is needed, as the text is passed in directly.
 */
#include "orvix/link/external_info.h"
#include "orvix/link/external_push.h"
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace orvix;

namespace {

// Takes the starting values by copy, so a test can chain parses or compare with the state before.
// The parser's own result is dropped; tests that need it call ParseExternalText themselves.
ExternalValues Parse(int appType, int kind, const std::string& text, ExternalValues v = {}) {
    ParseExternalText(appType, kind, text, v);
    return v;
}

std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\n";
    return s;
}

} // namespace

// ParseDigits gathers the digits and skips the rest, so 12.5 gives 125 and the sign of -3 is lost.
// The caller has to deal with decimals and signs itself.
TEST(ExternalNumbers, DigitsAndDecimalsAreBounded) {
    struct Case { const char* text; int digits; };
    const Case cases[] = {
        {"12.5", 125}, {"-3", 3}, {"1,234", 1234}, {"", 0}, {"abc", 0},
        {"1234567890123456789012345678901234567890", INT_MAX},  // saturates, never wraps
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDigits(c.text), c.digits) << c.text;
}

TEST(ExternalWeather, ElementsGiveTenthsAndFlags) {
    // The flags tell which values were present: 1 for Celsius, 2 for Fahrenheit, 4 for humidity.
    // Humidity and Celsius together give 5, and a tag without a value sets no flag.
    struct Case { std::string text; int16_t c, f, h; uint32_t flags; int counterMode; };
    const Case cases[] = {
        {"<temp_c>23.7</temp_c>\n", 230, 0, 0, 1, 0},
        {"<TEMP_F>-4.5</TEMP_F>\n", 0, -40, 0, 2, 0},
        {"<relative_humidity>55</relative_humidity>\r\n<temp_c>1</temp_c>", 10, 0, 550, 5, 0},
        {"<temp_c>\n", 0, 0, 0, 0, 0},                     // no value: nothing changes
        {"<temp_c>99999999</temp_c>\n", INT16_MAX, 0, 0, 1, 0},
        {"<nondisaster>\n<temp_c>5</temp_c>\n", 0, 0, 0, 0, 1},  // after it, elements are counters
        // A whole document on one line, attributes and nesting: every
        // element counts, not only the first of a line.
        {R"(<?xml version="1.0" encoding="UTF-8"?><current><temp_c unit="c">23.7</temp_c>)"
         R"(<temp_f><v>74.6</v></temp_f><relative_humidity> 40 </relative_humidity></current>)", 230, 740, 400, 7, 0},
        // An HTML page through the HTML parser.
        {"<!DOCTYPE html>\n<html><head><title>w</title></head><body><p>now <TEMP_C>-1.5</TEMP_C><br>"
         "<temp_f>29</temp_f></body></html>", -10, 290, 0, 3, 0},
        // Declared entities are never stored or expanded, nothing is loaded.
        {"<!DOCTYPE r [<!ENTITY a \"1111111111\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n"
         "<r><temp_c>&c;2</temp_c><temp_f>&x;3</temp_f></r>", 20, 30, 0, 3, 0},
        // Broken sources are read as far as they go.
        {"<a><temp_c>4</b></temp_c><<<temp_f>5", 40, 50, 0, 3, 0},
    };
    for (const auto& c : cases) {
        ExternalValues v = Parse(0, EXT_KIND_TEXT, c.text);
        EXPECT_EQ(v.m_nTempC, c.c) << c.text;
        EXPECT_EQ(v.m_nTempF, c.f) << c.text;
        EXPECT_EQ(v.m_nHumidity, c.h) << c.text;
        EXPECT_EQ(v.m_nWeatherFlags, c.flags) << c.text;
        EXPECT_EQ(v.m_bCounterMode, c.counterMode) << c.text;
    }
}

TEST(ExternalCounters, TitleAndDataLinesAndTheLocalLine) {
    // Flag 1 marks the target, 2 the achieved count and 4 the begin date. In the markup a title
    // names the counter and the line after it must hold the data. In a local file the numbers are
    // told apart by their order alone.
    struct Case { int kind; std::string text; int32_t target, achieved, begin; uint32_t flags; int mode; };
    const Case cases[] = {
        {EXT_KIND_TEXT, Lines({"<nondisaster>", "<title>targetsum</title>", "<data>1,234</data>"}), 1234, 0, 0, 1, 1},
        {EXT_KIND_TEXT, Lines({"<nondisaster>", "<title>tmsum</title>", "<data>77</data>", "<title>targetsum</title>",
                               "<other>"}), 0, 77, 0, 2, 1},          // a title without data clears its bit
        {EXT_KIND_TEXT, Lines({"<nondisaster>", "<title>targetsum</title>"}), 0, 0, 0, 0, 1},  // no next line
        {EXT_KIND_LOCAL, "100, 50, 20231225\nignored 1 2 3\n", 100, 50, 231225, 7, 1},
        {EXT_KIND_LOCAL, "8\n", 8, 0, 0, 1, 1},
        {EXT_KIND_LOCAL, "\n100,50,20\n", 0, 0, 0, 0, 0},             // only the first line counts
    };
    for (const auto& c : cases) {
        ExternalValues v = Parse(0, c.kind, c.text);
        EXPECT_EQ(v.m_nCounterTarget, c.target) << c.text;
        EXPECT_EQ(v.m_nCounterAchieved, c.achieved) << c.text;
        EXPECT_EQ(v.m_nCounterBegin, c.begin) << c.text;
        EXPECT_EQ(v.m_nCounterFlags, c.flags) << c.text;
        EXPECT_EQ(v.m_bCounterMode, c.mode) << c.text;
    }
}

TEST(ExternalPrices, ItemsAreScaledExactlyWhateverTheKeyOrder) {
    const std::string line =
        R"({"uri":"x","items":[{"orgcode":"gold","diff":"-2.50","price":"1180.25"},)"
        R"({"price":"10.129","diff":"1.5","orgcode":"silver"},)"
        R"({"orgcode":"copper","diff":"3","price":"7"},{"orgcode":"tin","diff":"0.123456","price":"1"}]})";
    ExternalValues v = Parse(0, EXT_KIND_PRICE, line);
    ASSERT_EQ(v.m_priceItems.size(), 4u);
    struct Want { const char* name; int32_t price, diff; uint8_t decimals; };
    // A price before its diff is scaled by the diff's decimals (it used to
    // be 0), an item without decimals is kept with scale 1 (it used to be
    // dropped), more than 4 decimals count as 4.
    const Want want[] = {{"gold", 118025, -250, 2}, {"silver", 101, 15, 1}, {"copper", 7, 3, 0}, {"tin", 10000, 1234, 4}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v.m_priceItems[i].name, want[i].name);
        EXPECT_EQ(v.m_priceItems[i].price, want[i].price) << i;
        EXPECT_EQ(v.m_priceItems[i].diff, want[i].diff) << i;
        EXPECT_EQ(v.m_priceItems[i].decimals, want[i].decimals) << i;
    }
    // The list is replaced at every price fetch; a huge one is bounded.
    std::string big = R"({"uri":"x","items":[)";
    // The list is longer than the limit, and the surplus is dropped without failing the whole
    // fetch.
    for (int i = 0; i < 70000; ++i) big += std::string(i ? "," : "") + R"({"orgcode":"n","diff":"1.0","price":"2"})";
    big += "]}";
    v = Parse(0, EXT_KIND_PRICE, big, v);
    EXPECT_EQ(v.m_priceItems.size(), kMaxPriceItems);
    // An empty list that can be read clears the old items, unlike a broken one, which keeps them.
    v = Parse(0, EXT_KIND_PRICE, R"({"uri":"x","items":[]})", v);
    EXPECT_TRUE(v.m_priceItems.empty());
}

TEST(ExternalPrices, JsonOfAnyLayoutAndBrokenLists) {
    // Spread over lines, numbers as numbers, other keys and nested values
    // passed over.
    const std::string pretty = "{\"uri\": \"x\",\n \"items\": [\n  {\"orgcode\": \"GOLD\", \"diff\": -2.50,\n"
                               "   \"price\": 1180.25, \"note\": {\"price\": \"9\"}},\n  {\"orgcode\": \"b\", \"price\": 7}\n]}\n";
    std::vector<PriceItem> items;
    ASSERT_TRUE(ParsePriceList(pretty, items));
    ASSERT_EQ(items.size(), 2u);
    // Names are turned to lower case.
    EXPECT_EQ(items[0].name, "gold");
    // The note holds a price of its own, 9, which must not replace the price of the item around
    // it.
    EXPECT_EQ(items[0].price, 118025);
    EXPECT_EQ(items[0].diff, -250);
    EXPECT_EQ(items[1].price, 7);
    // What is not JSON changes nothing.
    const std::vector<PriceItem> before = items;
    // A list cut short, a trailing comma, brackets nested 100000 deep and bytes that are not text.
    // Each has to come back as a plain refusal; the deep one would exhaust the stack of a parser
    // that recursed without a limit.
    for (const std::string& bad : {std::string(R"({"uri":"x","items":[{"orgcode":"a","diff":"1.5")"),
                                   std::string(R"({"uri":"x","items":[{"orgcode":"a"},]})"),
                                   R"({"uri":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
                                   std::string("{\"uri\"\xFF\xFE")}) {
        EXPECT_FALSE(ParsePriceList(bad, items)) << bad.substr(0, 40);
        EXPECT_EQ(items, before);
        ExternalValues v;
        v.m_priceItems = before;
        // The same must hold one level up, where the items lie among the other values.
        EXPECT_FALSE(ParseExternalText(0, EXT_KIND_PRICE, bad, v));
        EXPECT_EQ(v.m_priceItems, before);
    }
}

TEST(ExternalPrices, NamesAreCp949CutAtACharacter) {
    PriceFields f;
    ParsePriceField(R"("orgcode":"가나다라마바")", f);
    PriceItem item = MakePriceItem(f);
    // 11 bytes fit: five two-byte characters, never half of the sixth.
    EXPECT_EQ(item.name, Utf8ToCp949("가나다라마"));
    uint8_t out[4];
    // The size includes the ending zero. With 4 bytes only three are usable, so the two-byte
    // character fits after one letter but not after two.
    EXPECT_EQ(Utf8ToAnsi("ab가", out, 4), 2);
    EXPECT_EQ(Utf8ToAnsi("a가", out, 4), 3);
}

TEST(ExternalNoAccident, BlockFromManHourAndDepartmentItems) {
    // The department has a number, a title and two day counts whose kind is given by Korean
    // keywords. The second closing line and the title outside an item are strays that must leave
    // the count at one.
    const std::string src = Lines({
        "<rsm>", "<rsmitem id=\"targetmanhour\">", "<data>240,000</data>", "</rsmitem>",
        "<rsmitem id=\"ratemanhour\">", "<data>9575</data>", "</rsmitem>",
        "<rsmitem id=\"plandate\">", "<data>20251231</data>", "</rsmitem>", "</rsm>",
        "<department>", "<deptitem id=\"7\">", "<title>safety team</title>",
        "<data type=\"목표일수\">300</data>", "<data type=\"잔여일수\">12</data>", "</deptitem>",
        "</deptitem>",  // a closing line without an item adds nothing (it used to repeat the last)
        "<title>outside</title>", "</department>"});
    struct Case { const char* label; std::string text; };
    std::string oneLine = src;
    // Without line ends the result must be the same, so the parser cannot depend on one element to
    // a line.
    std::erase(oneLine, '\n');
    const Case cases[] = {{"utf-8", src}, {"cp949", Utf8ToCp949(src)}, {"one line", oneLine}};
    for (const auto& c : cases) {
        ExtNoAccidentBlock b = Parse(4, EXT_KIND_TEXT, c.text).m_extBlock;
        EXPECT_EQ(b.targetManHours, 240000u) << c.label;
        EXPECT_EQ(b.rateManHours, 9575) << c.label;
        EXPECT_EQ(b.planDate, 20251231u) << c.label;
        ASSERT_EQ(b.deptCount, 1) << c.label;
        EXPECT_EQ(b.departments[0].id, 7);
        // The title is cut at the space and turned to upper case.
        EXPECT_STREQ(reinterpret_cast<const char*>(b.departments[0].name.data()), "SAFETY");
        EXPECT_EQ(b.departments[0].targetDays, 300) << c.label;  // Korean keywords match in both encodings
        EXPECT_EQ(b.departments[0].remainingDays, 12) << c.label;
    }
}

TEST(ExternalNoAccident, FixedFieldsHoldTheirLimits) {
    std::string many;
    // Sixty items for 48 places: the first 48 stay, so the last id kept is 47, and the rest are
    // dropped.
    for (int i = 0; i < 60; ++i) many += "<deptitem id=\"" + std::to_string(i) + "\">\n</deptitem>\n";
    ExtNoAccidentBlock b = Parse(4, EXT_KIND_TEXT, many).m_extBlock;
    EXPECT_EQ(b.deptCount, 48);
    EXPECT_EQ(b.departments[47].id, 47);
    std::string longTitle = "<deptitem id=\"1\">\n<title>" + std::string(500, 'a') + "</title>\n</deptitem>\n";
    b = Parse(4, EXT_KIND_TEXT, longTitle).m_extBlock;
    // The name field holds 21 characters before its ending zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.departments[0].name.data())), std::string(21, 'A'));
    // Korean titles are cut on a character: ten syllables are 20 bytes.
    b = Parse(4, EXT_KIND_TEXT, "<deptitem id=\"1\">\n<title>안전안전안전안전안전안</title>\n</deptitem>\n").m_extBlock;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.departments[0].name.data())), Utf8ToCp949("안전안전안전안전안전"));
    // Every fetch rebuilds the block from zero.
    ExternalValues v;
    v.m_extBlock.targetManHours = 5;
    EXPECT_EQ(Parse(4, EXT_KIND_TEXT, "garbage\n", v).m_extBlock, ExtNoAccidentBlock{});
}

TEST(ExternalAir, SlotsKeepTheSourceTextUpToSevenBytes) {
    // The value is what follows the colon, and the element name chooses the slot. An unknown
    // element goes nowhere.
    const std::string src = Lines({"<pm10>value: 45.1</pm10>", "<so2>so2 : 0.00412345</so2>", "<wind>w: 남서</wind>",
                                   "<windspeed>ws: 3.2</windspeed>", "<nothing>x: 1"});
    AirQualityBlock b = Parse(6, EXT_KIND_TEXT, src).m_airQuality;
    EXPECT_EQ(b.Slot(1), "45.1");
    // Slots are 8 bytes each, so slot 1 covers bytes 8 to 15. At most 7 bytes of text leave room
    // for a zero at the end, which is why 0.00412345 is cut to 0.00412.
    for (int i = 12; i < 16; ++i) EXPECT_EQ(b.bytes[static_cast<size_t>(i)], 0) << i;  // 4 characters fill 5 bytes
    EXPECT_EQ(b.Slot(0), "0.00412");
    EXPECT_EQ(b.Slot(8), "남서");   // UTF-8 source: its own bytes
    EXPECT_EQ(b.Slot(5), "3.2");
    // These bytes are slots 9 to 11, for which the source has no value.
    for (int i = 72; i < 96; ++i) EXPECT_EQ(b.bytes[static_cast<size_t>(i)], 0);
    b = Parse(6, EXT_KIND_TEXT, Utf8ToCp949(src)).m_airQuality;
    EXPECT_EQ(b.Slot(8), Utf8ToCp949("남서"));  // CP949 source: its own bytes
    // A bare value stands for itself; a declared Korean encoding is CP949.
    b = Parse(6, EXT_KIND_TEXT, "<?xml version=\"1.0\" encoding=\"EUC-KR\"?><air><o3>0.031</o3><wind>" +
                                    Utf8ToCp949("북") + "</wind></air>").m_airQuality;
    EXPECT_EQ(b.Slot(2), "0.031");
    EXPECT_EQ(b.Slot(8), Utf8ToCp949("북"));
}

TEST(ExternalRecords, LayoutsAndRoundTrips) {
    ExtNoAccidentBlock b;
    b.rateManHours = 0x1234;
    b.deptCount = 2;
    b.planDate = 0xA1B2C3D4;
    b.departments[1].id = 9;
    b.departments[1].remainingDays = 0x0102;
    auto bytes = EncodeExtNoAccidentBlock(b);
    // The size is a head of 24 bytes and 48 departments of 32 bytes each.
    ASSERT_EQ(bytes.size(), 1560u);
    // Numbers are stored low byte first, so 0x1234 begins with 0x34.
    EXPECT_EQ(bytes[16], 0x34);
    EXPECT_EQ(bytes[18], 2);
    EXPECT_EQ(bytes[20], 0xD4);
    // Department 1 starts at 24 + 32. Its remaining days are the last two bytes of the record, at
    // offset 30.
    EXPECT_EQ(bytes[24 + 32], 9);
    EXPECT_EQ(bytes[24 + 32 + 30], 2);
    ExtNoAccidentBlock back;
    ASSERT_TRUE(DecodeExtNoAccidentBlock(bytes, back));
    EXPECT_EQ(back, b);
    EXPECT_FALSE(DecodeExtNoAccidentBlock(std::span(bytes).first(1559), back));

    PriceItem p;
    p.name = "g";
    p.price = -2;
    p.diff = 0x01020304;
    p.decimals = 3;
    auto pb = PriceTableFrame({p});
    ASSERT_EQ(pb.size(), 4u + 24u);
    EXPECT_EQ(pb[4], 'g');
    // The price follows the 12 bytes of the name and is signed: -2 has the low byte 0xFE.
    EXPECT_EQ(pb[4 + 12], 0xFE);
    EXPECT_EQ(pb[4 + 16], 0x04);
    EXPECT_EQ(pb[4 + 20], 3);
}

TEST(ExternalFrames, BoardFramesAndLines) {
    // With no items only the four bytes of the head are sent. Each item adds 24, so three make 4 +
    // 72 = 76.
    EXPECT_EQ(PriceTableFrame({}), (std::vector<uint8_t>{0x1F, 0x50, 0x00, 0x00}));
    EXPECT_EQ(PriceTableFrame(std::vector<PriceItem>(3)).size(), 76u);
    // The two block frames put two bytes in front of their data: 1560 becomes 1562 and 96 becomes
    // 98.
    EXPECT_EQ(ExtBlockFrame({}).size(), 1562u);
    EXPECT_EQ(AirBlockFrame({}).size(), 98u);
    EXPECT_EQ(AppModeFrame(1), (std::vector<uint8_t>{0x1F, 0x78, 0x01}));
    // The first argument picks the name in the line, and the number goes out as stored, still in
    // tenths. The line ends with a carriage return alone.
    EXPECT_EQ(WeatherLine(0, 230), "<outc1> 230\r");
    EXPECT_EQ(WeatherLine(1, -40), "<outc2> -40\r");
    EXPECT_EQ(CounterLine(2, 231225), "<beginv> 231225\r");
}

TEST(ExternalSources, LocalOrWebAddress) {
    struct Case { const char* source; bool local; };
    const Case cases[] = {
        {"/var/data/counter.txt", true}, {"counter.txt", true}, {"C:\\data\\x.txt", true},
        {"http://127.0.0.1/x", false}, {"HTTPS://example.invalid/", false},
        {"file:///etc/passwd", false}, {"ftp://h/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsLocalSource(c.source), c.local) << c.source;
}
