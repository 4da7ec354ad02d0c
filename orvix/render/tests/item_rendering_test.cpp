// Item rendering without a window, against independent expectations: the
// counters, D-DAY and clock texts against Python's datetime, glyph pictures
// against a Pillow composition of the same glyph files, GIF and movie frames
// against files Python wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "orvix/render/effect_catalogue.h"
#include "orvix/render/font_preview.h"
#include "orvix/render/item_rendering.h"
#include "orvix/render/image_format.h"
#include "platform/text_encoding.h"

namespace orvix {
namespace {

const std::string kPeer = std::string(ORVIX_SOURCE_DIR) + "/orvix/render/tests/item_peer.py";
const std::string kFontDir = std::string(ORVIX_BINARY_DIR) + "/bin/font/";

// Runs a shell command and returns its standard output without trailing newlines, so that one-line
// answers compare directly. If the command cannot be started the result is empty, and the
// comparison in the calling test then fails.
std::string Shell(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) ::pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The arguments are pasted into a shell command line, so callers put single quotes around paths
// and texts.
std::string Peer(const std::string& args) { return Shell("/usr/bin/python3 '" + kPeer + "' " + args); }

// Builds an instant from local calendar fields. struct tm counts years from 1900 and months from
// 0, hence the subtractions, and tm_isdst = -1 lets mktime work out whether summer time applies.
std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Formats an instant for the Python script. The quotes belong to the result, because the space
// between date and time would otherwise split it into two arguments.
std::string Stamp(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "'%Y-%m-%d %H:%M:%S'", &tm);
    return buf;
}

// A directory that lives as long as the object. The process id and a running counter keep the
// paths of several objects and of parallel runs apart.
struct TempDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("orvix_items_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string operator/(const char* name) const { return (path / name).string(); }
    static inline int counter = 0;
};

// The return value is the number of commas inserted. Format 1 groups by three digits and format 2
// by four, counted from the right, so 1234567 becomes 1,234,567 or 123,4567. Kind 2 and the
// formats 0 and 3 leave the text alone, and so does an empty text.
TEST(ItemValues, ThousandsSeparators) {
    struct Case {
        const char* in;
        int kind, format;
        const char* out;
        int commas;
    } cases[] = {
        {"1234567", 0, 1, "1,234,567", 2}, {"1234567", 1, 2, "123,4567", 1}, {"1100", 0, 1, "1,100", 1},
        {"31000", 0, 1, "31,000", 1},      {"31000", 0, 2, "3,1000", 1},     {"123", 0, 1, "123", 0},
        {"1234567", 2, 1, "1234567", 0},   {"1234567", 0, 0, "1234567", 0},  {"1234567", 0, 3, "1234567", 0},
        {"", 0, 1, "", 0},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(InsertThousandsSeparators(text, int8_t(c.kind), uint8_t(c.format)), c.commas) << c.in;
        EXPECT_EQ(text, c.out) << c.in << " " << c.format;
    }
}

TEST(ItemValues, AccidentFreeCounterAgainstDatetime) {
    SimulationBoardValues v;
    // Entry 0 is the target in hours, 2 the achieved base, 4 the increment per day, 6 the target
    // date and 9 the start date, both dates as yymmdd. 26400 hours / 24 gives the 1100 days
    // expected first.
    v.noAccident = {26400, 0, 1000, 0, 24, 0, 250407, 240101, 0, 250301, 0, 0};
    const std::time_t now = LocalTime(2025, 3, 5, 13, 30, 0);
    NoAccidentBlock b;
    // Target in hours, unit flag 0: days.
    EXPECT_EQ(NoAccidentValueText(b, v, now), "1100");
    v.noAccident[0] = 744000;
    EXPECT_EQ(NoAccidentValueText(b, v, now), "31000");
    // Achieved: base + days x increment + hours of today x increment / 24.
    const long hours = std::stol(Peer("hours " + Stamp(now) + " 250301"));
    b.displayItem = 1;
    v.noAccident[8] = 1;  // hours shown
    // With an increment of 24 per day the counter rises by one each hour, so the sum is just 1000
    // + hours. It is split into days and remaining hours to follow the formula above.
    EXPECT_EQ(NoAccidentValueText(b, v, now), std::to_string(1000 + hours / 24 * 24 + hours % 24));
    b.displayItem = 2;
    char rate[32];
    // The rate is a percentage of the 744000 hour target. The width of 4 puts a space before a
    // rate below ten, and the expected text keeps that space.
    std::snprintf(rate, sizeof rate, "%4.1lf", 100.0 * double(1000 + hours) / 744000.0);
    EXPECT_EQ(NoAccidentValueText(b, v, now), rate);
    b.displayItem = 3;
    b.numberFormat = 1;
    // The value text is CP949, so it is converted before it is compared with the UTF-8 literal.
    EXPECT_EQ(Cp949ToUtf8(NoAccidentValueText(b, v, now)), "2025년04월07일");
    b.displayItem = 5;
    b.numberFormat = 0;
    // Item 5 is today's date, here without separators.
    EXPECT_EQ(NoAccidentValueText(b, v, now), "20250305");
    b.displayItem = 9;
    // An item number outside the known ones gives the word Null, not an empty text.
    EXPECT_EQ(NoAccidentValueText(b, v, now), "Null");
    // Application type 4 reads the external block; its dates keep their
    // zeros.
    v.appType = 4;
    v.appMode = 1;
    // The external block is raw bytes: the start date as four bytes at offset 8, the rate in
    // hundredths as two bytes at offset 16. Copying the first two bytes of a 32-bit value works on
    // a little-endian machine, and 1234 then reads as 12.34, shown as 12.3.
    const uint32_t start = 20250102, rateHundredths = 1234;
    std::memcpy(&v.externalBlock[8], &start, 4);
    std::memcpy(&v.externalBlock[16], &rateHundredths, 2);
    b.displayItem = 4;
    EXPECT_EQ(NoAccidentValueText(b, v, now), "20250102");
    b.displayItem = 2;
    EXPECT_EQ(NoAccidentValueText(b, v, now), "12.3");
}

// The count goes by calendar date and not by elapsed time, so 5 March to 15 March is ten days at
// midnight as well as one second before the next midnight. Dates are yymmdd numbers, and 28
// February to 1 March 2024 is two days because of the 29th.
TEST(ItemValues, DDayCountsCalendarDaysAgainstDatetime) {
    struct Case {
        std::time_t now;
        uint32_t target;
        int format, flags;
    } cases[] = {
        {LocalTime(2025, 3, 5, 0, 0, 0), 250315, 1, 0},   // midnight: still D-10
        {LocalTime(2025, 3, 5, 12, 0, 0), 250315, 1, 0},
        {LocalTime(2025, 3, 5, 23, 59, 59), 250315, 3, 0},
        {LocalTime(2025, 3, 5, 9, 0, 0), 250306, 1, 1},   // tomorrow: the time left
        {LocalTime(2025, 3, 6, 9, 0, 0), 250306, 1, 1},   // the day itself
        {LocalTime(2025, 3, 7, 9, 0, 0), 250306, 2, 0},   // passed
        {LocalTime(2025, 12, 31, 18, 0, 0), 260101, 0, 0},
        {LocalTime(2024, 2, 28, 18, 0, 0), 240301, 2, 0}, // leap day between
    };
    for (const Case& c : cases) {
        DDayBlock b;
        b.targetDate = c.target;
        b.displayFormat = uint8_t(c.format);
        b.flags = uint8_t(c.flags);
        const std::string expected = Peer("dday " + Stamp(c.now) + " " + std::to_string(c.target) + " " +
                                          std::to_string(c.format) + " " + std::to_string(c.flags));
        // The item text is CP949 while the script answers in UTF-8.
        EXPECT_EQ(Cp949ToUtf8(DDayValueText(b, c.now)), expected) << Stamp(c.now) << " " << c.target;
    }
}

TEST(ItemValues, DepartmentRecordsAreBounded) {
    SimulationBoardValues v;
    auto& rec = v.departments[3];
    // The name fills all 32 bytes of its field, so reading up to a zero byte would run on into the
    // numbers behind it. The result must stop at 32 characters.
    std::memset(rec.data(), 'A', 32);  // a name without a terminating zero
    const int32_t target = 2400, unit = 0;
    // The target lies at byte 32 and its unit at byte 52. Unit 0 means the hours are shown as
    // days: 2400 / 24 = 100.
    std::memcpy(&rec[32], &target, 4);
    std::memcpy(&rec[52], &unit, 4);
    DepartmentBlock b;
    b.department = 3;
    EXPECT_EQ(DepartmentValueText(b, v, 0), std::string(32, 'A'));
    b.column = 1;
    EXPECT_EQ(DepartmentValueText(b, v, 0), "100");
    // Department numbers without a record, up to the largest a byte can hold, give Null and no
    // read past the table.
    b.department = 32;
    EXPECT_EQ(DepartmentValueText(b, v, 0), "Null");
    b.department = 255;
    EXPECT_EQ(DepartmentValueText(b, v, 0), "Null");
}

TEST(ItemValues, ClockTextsOfEveryFormatAgainstPython) {
    // The instants cover an afternoon with single-digit minutes and seconds, the half hour after
    // midnight, where a 12-hour clock must not show 0, and a morning just before the hour changes.
    const std::time_t instants[] = {LocalTime(2025, 3, 5, 14, 5, 9), LocalTime(2024, 12, 29, 0, 30, 0),
                                    LocalTime(2026, 7, 1, 9, 59, 59)};
    for (std::time_t t : instants) {
        std::tm tm{};
        localtime_r(&t, &tm);
        // One call to the script returns the texts of all formats, one per line and in format
        // order, so line f belongs to format f.
        std::istringstream expected(Peer("clock " + Stamp(t) + " 7"));
        std::string line;
        for (int f = 0; f <= 32; ++f) {
            ASSERT_TRUE(std::getline(expected, line));
            EXPECT_EQ(ClockText(uint8_t(f), tm, 7, true), line) << "format " << f << " at " << Stamp(t);
        }
        // A format number beyond the table falls back to format 0.
        EXPECT_EQ(ClockText(77, tm, 7, true), ClockText(0, tm, 7, true));
    }
    std::tm tm{};
    const std::time_t t = LocalTime(2025, 3, 5, 14, 5, 9);
    localtime_r(&t, &tm);
    // With the last argument false the colon becomes a space, so the text keeps its length.
    EXPECT_EQ(ClockText(1, tm, 0, false), "14 05");
    EXPECT_EQ(ClockText(25, tm, 0, true), "Mar.5,2025");
}

// Row y of a picture as RGB bytes.
std::string RgbBytes(const Picture& p) {
    std::string out;
    for (uint32_t y = 0; y < p.Height(); ++y)
        for (uint32_t x = 0; x < p.Width(); ++x) {
            // GetPixel returns 0x00RRGGBB, and each cast keeps just the low 8 bits. Rows follow
            // each other from the top without padding.
            const uint32_t v = p.GetPixel(x, y);
            out.push_back(char(v >> 16));
            out.push_back(char(v >> 8));
            out.push_back(char(v));
        }
    return out;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The loop variable must be unsigned: a plain char may be negative, and c >> 4 would then
    // index before the digit table.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

TEST(ItemPictures, GlyphItemsMatchAPillowCompositionOfTheGlyphFiles) {
    // Glyph files are named by the hexadecimal character code, so 30.bmp is the digit 0. Without
    // them the items would draw nothing, so the test stops here.
    ASSERT_TRUE(std::filesystem::exists(kFontDir + "16x16/30.bmp")) << "digit glyphs not built";
    ItemRenderEnvironment env;
    env.fontDir = kFontDir;
    env.regionWidth = 64;
    env.regionHeight = 24;
    // The clock is replaced by a fixed instant so that the D-DAY text does not depend on the day
    // of the run; 5 March to 15 March gives D-10.
    env.clock = [] { return WallTime{LocalTime(2025, 3, 5, 12, 0, 0), 0}; };
    struct Case {
        ScenarioItem item;
        std::string folder, text, mode;
        uint32_t rgb;
    };
    std::vector<Case> cases;
    {
        ScenarioItem info;
        info.type = ITEM_EXTERNAL_INFO;
        info.externalInfo.displayFormat = 2;
        info.externalInfo.color = ItemColor::FromRgb(0, 255, 0);
        cases.push_back({info, "16x16", "80.0%", "centre", 0x00FF00});
        info.externalInfo.displayFormat = 0;
        info.externalInfo.sizeStyle = 0x81;  // bold 32
        cases.push_back({info, "bold/32x32", "25.0℃", "centre", 0x00FF00});
    }
    {
        ScenarioItem dday;
        dday.type = ITEM_DDAY;
        dday.dday.targetDate = 250315;
        dday.dday.displayFormat = 1;
        dday.dday.colorIndex = COLOR_YELLOW;
        dday.dday.sizeIndex = 0;
        cases.push_back({dday, "16x16", "D-10", "counter", 0xFFFF00});
    }
    for (const Case& c : cases) {
        // Rendering takes an item it may write its effect settings into, so a copy protects the
        // shared case.
        ScenarioItem item = c.item;
        Picture picture;
        ASSERT_TRUE(RenderItemPicture(item, 0, env, picture).made) << c.text;
        // The script composes its picture at the size the renderer chose, so this comparison
        // checks pixels but not dimensions. The size of the D-DAY picture is checked separately
        // below.
        const std::string expected = Peer("glyphs '" + kFontDir + c.folder + "' '" + c.text + "' " +
                                          std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) +
                                          " " + Hex(std::string{char(c.rgb >> 16), char(c.rgb >> 8), char(c.rgb)}) +
                                          " " + c.mode);
        EXPECT_EQ(Hex(RgbBytes(picture)), expected) << c.text;
    }
    // A D-DAY picture is as wide as its text needs: 4 characters of 8.
    ScenarioItem d = cases[2].item;
    Picture p;
    ASSERT_TRUE(RenderItemPicture(d, 0, env, p).made);
    EXPECT_EQ(p.Width(), 32u);
    EXPECT_EQ(p.Height(), 16u);
    // Missing glyph files draw nothing and take no room; huge or damaged
    // glyphs are skipped.
    TempDir dir;
    std::filesystem::create_directories(dir.path / "16x16");
    // 31.bmp is the glyph of the digit 1. It starts with the BMP signature but has no usable
    // header behind it, so it has to be rejected by its contents.
    FILE* f = std::fopen((dir / "16x16/31.bmp").c_str(), "wb");
    std::fputs("BM this is not a picture", f);
    std::fclose(f);
    // The folder and file names are appended directly, so the directory must end with a slash.
    env.fontDir = dir.path.string() + "/";
    ScenarioItem counter;
    counter.type = ITEM_NO_ACCIDENT;
    Picture black;
    ASSERT_TRUE(RenderItemPicture(counter, 0, env, black).made);
    for (uint32_t y = 0; y < black.Height(); ++y)
        for (uint32_t x = 0; x < black.Width(); ++x) ASSERT_EQ(black.GetPixel(x, y), 0u);
}

TEST(ItemPictures, MovieFramesFromAPythonWrittenFile) {
    TempDir dir;
    // Writes a 20 x 10 movie with a delay of 40 and three frames, one smaller than the movie, one
    // larger and one of the same size.
    Peer("movie '" + (dir / "m.mov") + "' 20 10 40 8x4,30x12,20x10");
    ScenarioItem movie;
    movie.type = ITEM_MOVIE;
    movie.tail.moviePath = dir / "m.mov";
    ItemRenderEnvironment env;
    // Recomputes the pixel the script stored at (fx, fy) of a frame and widens it from 5-6-5 bits.
    // Frame 0 at (7, 3) holds 49 + 9 = 58, which is green 1 and blue 26, and reads back as
    // 0x0004D0.
    auto expectPixel = [](const Picture& p, int x, int y, int fx, int fy, int frame) {
        const uint16_t v = uint16_t((fx * 7 + fy * 3 + frame * 11) & 0xFFFF);
        const uint32_t rgb = uint32_t((v >> 11 & 31) * 8) << 16 | uint32_t((v >> 5 & 63) * 4) << 8 | uint32_t((v & 31) * 8);
        EXPECT_EQ(p.GetPixel(uint32_t(x), uint32_t(y)), rgb) << frame << " " << x << "," << y;
    };
    Picture p;
    ItemRenderResult r = RenderItemPicture(movie, 0, env, p);
    ASSERT_TRUE(r.made && r.fileOk);
    // Rendering also fills in the item's effect from the file: the number of frames and the delay
    // come from the movie, not from the caller.
    EXPECT_EQ(movie.effect.settings.number, EFFECT_REPEATED_ITEM);
    EXPECT_EQ(movie.effect.settings.frames, 3);
    EXPECT_EQ(movie.effect.settings.delay, 40);
    EXPECT_EQ(p.Width(), 20u);
    EXPECT_EQ(p.Height(), 10u);
    // An 8 x 4 frame centred in 20 x 10: from (6, 3); black around it.
    expectPixel(p, 6, 3, 0, 0, 0);
    // The last pixel of the 8 x 4 frame: 6 + 7 = 13 and 3 + 3 = 6.
    expectPixel(p, 13, 6, 7, 3, 0);
    EXPECT_EQ(p.GetPixel(5, 3), 0u);
    // A 30 x 12 frame larger than the movie keeps its middle part.
    ASSERT_TRUE(RenderItemPicture(movie, 1, env, p).made);
    // The cut is (30 - 20) / 2 = 5 columns and (12 - 10) / 2 = 1 row, so picture pixel (0, 0) is
    // frame pixel (5, 1).
    expectPixel(p, 0, 0, 5, 1, 1);
    expectPixel(p, 19, 9, 24, 10, 1);
    // Past the last frame, a missing file, damaged tables: no picture.
    EXPECT_FALSE(RenderItemPicture(movie, 3, env, p).fileOk);
    struct Damage {
        long offset;
        uint32_t value;
    } damages[] = {{16, 1u << 30}, {20, 0}, {32, 1u << 30}, {32 + 12 + 6, 9}, {8, 70000}};
    for (const Damage& d : damages) {
        // Each damage goes into a fresh copy, so the faults do not add up. Overwriting must be
        // allowed because the copy from the round before still exists.
        std::filesystem::copy_file(dir / "m.mov", dir / "d.mov", std::filesystem::copy_options::overwrite_existing);
        // Mode r+b changes bytes in place; a write mode would empty the file first.
        FILE* f = std::fopen((dir / "d.mov").c_str(), "r+b");
        ASSERT_TRUE(f);
        std::fseek(f, d.offset, SEEK_SET);
        std::fwrite(&d.value, 4, 1, f);
        std::fclose(f);
        ScenarioItem damaged = movie;
        damaged.tail.moviePath = dir / "d.mov";
        EXPECT_FALSE(RenderItemPicture(damaged, 0, env, p).fileOk) << d.offset;
    }
    // This shortens the source file itself and therefore has to come after the loop that copies
    // it.
    std::filesystem::resize_file(dir / "m.mov", 60);
    EXPECT_FALSE(RenderItemPicture(movie, 0, env, p).fileOk);
    movie.tail.moviePath = dir / "missing.mov";
    EXPECT_FALSE(RenderItemPicture(movie, 0, env, p).fileOk);
}

TEST(ItemPictures, GifFramesAndDelaysFromPythonWrittenFiles) {
    TempDir dir;
    // The numbers are the delay and the frame count, as the settings checked below show.
    Peer("gif '" + (dir / "a.gif") + "' 300 3");
    Peer("gif '" + (dir / "b.gif") + "' 3000 2");
    ScenarioItem gif;
    gif.type = ITEM_ANIMATION;
    gif.images.resize(1);
    gif.images[0].path = dir / "a.gif";
    ItemRenderEnvironment env;
    Picture p;
    ASSERT_TRUE(RenderItemPicture(gif, 1, env, p).made);
    EXPECT_EQ(gif.effect.settings.number, EFFECT_ANIMATED_PICTURE);
    EXPECT_EQ(gif.effect.settings.frames, 3);
    EXPECT_EQ(gif.effect.settings.delay, 300);
    // Frame 1 is the green one, so this also shows that the frame index picks the picture.
    EXPECT_EQ(p.GetPixel(3, 3), 0x00FF00u);
    BoardImage image;
    ASSERT_TRUE(RenderItem(gif, IMAGE_FORMAT_FULL_COLOR, 2, env, image).made);
    EXPECT_EQ(image.header.kind, 256);
    gif.images[0].path = dir / "b.gif";
    ASSERT_TRUE(RenderItemPicture(gif, 0, env, p).made);
    // A delay of 3000 is cut to 2550.
    EXPECT_EQ(gif.effect.settings.delay, 2550);
    // The second file has two frames, so index 5 has no picture.
    EXPECT_FALSE(RenderItemPicture(gif, 5, env, p).made);
    // A damaged GIF makes no picture.
    FILE* f = std::fopen((dir / "c.gif").c_str(), "wb");
    // fputs stops at the zero byte, so the file holds the 6-byte signature and one more byte, too
    // little for the screen size that follows in a GIF.
    std::fputs("GIF89a\x10\x00", f);
    std::fclose(f);
    gif.images[0].path = dir / "c.gif";
    EXPECT_FALSE(RenderItemPicture(gif, 0, env, p).made);
}

TEST(ItemPictures, CharacterLinesTextsAndBuiltinPictures) {
    ItemRenderEnvironment env;
    env.regionWidth = 40;
    env.regionHeight = 16;
    // A character line: the first entry's face, size, style and colours.
    ScenarioItem line;
    line.type = ITEM_CHAR_LINE;
    // For character lines the entry fields carry the font: path is the face, name the style,
    // attribute the size in points and value the text colour. The codes are CP949, one byte for A
    // and two for the Korean syllable.
    for (uint16_t code : {uint16_t('A'), uint16_t(0xB0A1) /* 가 */}) {
        ImageFileEntry e;
        e.code = code;
        e.attribute = 12;
        e.path = Utf8ToCp949("굴림");
        e.name = Utf8ToCp949("굵게");
        e.value = 0xFF0000;  // red as 0x00RRGGBB
        e.value2 = 0x000000;
        line.images.push_back(e);
    }
    Picture p;
    ASSERT_TRUE(RenderItemPicture(line, 0, env, p).made);
    LogFont bold;
    bold.lfFaceName = "굴림";
    // 12 points are 16 pixels at 96 dpi; a negative height asks for the character height without
    // the internal leading.
    bold.lfHeight = -16;
    bold.lfWeight = 700;
    const TextExtent e = CFontPreview::MeasureText(bold, Utf8ToCp949("A가"));
    EXPECT_EQ(int(p.Width()), e.width);
    EXPECT_EQ(int(p.Height()), e.height);
    bool red = false;
    for (uint32_t y = 0; y < p.Height(); ++y)
        for (uint32_t x = 0; x < p.Width(); ++x) red |= p.GetPixel(x, y) == 0xFF0000u;
    EXPECT_TRUE(red);
    // Bold is read from the stored Korean name, not the interface language:
    // the regular line is narrower.
    ScenarioItem regular = line;
    for (auto& entry : regular.images) entry.name = "Regular";
    Picture q;
    ASSERT_TRUE(RenderItemPicture(regular, 0, env, q).made);
    // Equal widths are accepted, since bold need not widen each glyph. The pixel comparison after
    // it is what shows that the two styles really differ.
    EXPECT_LE(q.Width(), p.Width());
    EXPECT_NE(RgbBytes(q), RgbBytes(p));
    ScenarioItem empty;
    empty.type = ITEM_CHAR_LINE;
    // Without entries there is no font and no text, so nothing is made, not even a black picture.
    EXPECT_FALSE(RenderItemPicture(empty, 0, env, q).made);

    // A text over a background picture: black text pixels let it through.
    TempDir dir;
    Picture back;
    ASSERT_TRUE(back.Create(50, 30));
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 50; ++x) back.SetPixel(x, y, 0x0000FF);
    ASSERT_TRUE(back.SaveBmp(dir / "back.bmp"));
    ScenarioItem text;
    text.type = ITEM_TEXT;
    // The colour table starts with an empty entry, so \cf1 selects white. \fs24 counts half points
    // and means 12 points.
    text.textBlock.source = "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green255\\blue255;}\\cf1\\fs24 Hi}";
    text.textBlock.hasBackImage = 1;
    text.images.resize(1);
    text.images[0].path = dir / "back.bmp";
    ASSERT_TRUE(RenderItemPicture(text, 0, env, p).made);
    // The picture takes the size of the background, 50 x 30, and not that of the 40 x 16 region.
    EXPECT_EQ(p.Width(), 50u);
    EXPECT_EQ(p.Height(), 30u);
    EXPECT_EQ(p.GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(p.GetPixel(49, 29), 0x0000FFu);
    // A text that does not render makes nothing.
    text.textBlock.source = "not rtf";
    EXPECT_FALSE(RenderItemPicture(text, 0, env, p).made);

    // A built-in picture whose package is not loaded is black at the region size.
    ScenarioItem builtin;
    builtin.type = ITEM_BUILTIN_IMAGE;
    builtin.images.resize(1);
    // This name matches no loaded package. Unlike the cases above, the item still counts as made,
    // so the region turns black instead of being dropped.
    builtin.images[0].name = "none.kep";
    const ItemRenderResult r = RenderItemPicture(builtin, 0, env, p);
    ASSERT_TRUE(r.made);
    EXPECT_FALSE(r.jitter);
    EXPECT_EQ(p.Width(), 40u);
    EXPECT_EQ(p.Height(), 16u);
    // A ".kif" without a container inside is skipped.
    ScenarioItem kif;
    kif.type = ITEM_IMAGE;
    kif.images.resize(1);
    kif.images[0].path = dir / "back.bmp";
    // The path leads to a readable bitmap, so the refusal comes from the stored name, whose
    // extension is matched without regard to case. The item's single image is skipped and no
    // picture is left.
    kif.images[0].name = "back.KIF";
    EXPECT_FALSE(RenderItemPicture(kif, 0, env, p).made);
}

TEST(ItemPictures, ClockPicturesAmOnTopPmAtTheBottomDoubleWidth) {
    std::tm pm{};
    const std::time_t t = LocalTime(2025, 3, 5, 14, 5, 9);
    localtime_r(&t, &pm);
    // Both times share minutes and seconds; the hour alone moves the suffix from PM to AM.
    std::tm am = pm;
    am.tm_hour = 9;
    Picture a, b, wide;
    // The high byte of the style is the clock format. In the low byte the lowest bits choose the
    // size, 1 for 22 points and 2 for 33, and bit 0x80 doubles the width.
    const uint16_t style = uint16_t(3 << 8 | 0x01);  // format 3, 22 points, white
    ASSERT_TRUE(RenderClockPicture(style, am, 0, true, a));
    ASSERT_TRUE(RenderClockPicture(style, pm, 0, true, b));
    ASSERT_TRUE(RenderClockPicture(uint16_t(style | 0x80), pm, 0, true, wide));
    EXPECT_EQ(wide.Width(), 2 * b.Width());
    EXPECT_EQ(wide.Height(), b.Height());
    // The half-size suffix: lit rows only in the top part for AM, the
    // bottom part for PM.
    LogFont main;
    main.lfFaceName = "굴림";
    main.lfHeight = -PointsToPixels(22);
    // Width of the time without its suffix. The columns to the right of it hold just the suffix,
    // and the same limit is used for the AM and the PM picture.
    const int mainWidth = CFontPreview::MeasureText(main, " 9:05:09").width;
    // Finds the first and last row with a lit pixel right of the time. Both stay -1 when there is
    // none, which the checks below catch before the positions are compared.
    auto litRows = [&](const Picture& p, int& first, int& last) {
        first = -1;
        last = -1;
        for (uint32_t y = 0; y < p.Height(); ++y)
            for (uint32_t x = uint32_t(mainWidth); x < p.Width(); ++x)
                if (p.GetPixel(x, y)) {
                    if (first < 0) first = int(y);
                    last = int(y);
                }
    };
    int af, al, pf, pl;
    litRows(a, af, al);
    litRows(b, pf, pl);
    ASSERT_GE(af, 0);
    ASSERT_GE(pf, 0);
    // The limits of two thirds and one third leave room for different glyph shapes while still
    // telling top from bottom.
    EXPECT_LT(al, int(a.Height()) * 2 / 3);
    EXPECT_GT(pf, int(b.Height()) / 3);
    // Colour bits switch channels off: 0x62 leaves red only.
    Picture red;
    ASSERT_TRUE(RenderClockPicture(uint16_t(1 << 8 | 0x62), pm, 0, true, red));
    // Format 1 shows hours and minutes on one line without a suffix, so the height is that of the
    // text 14:05 at 33 points.
    EXPECT_EQ(red.Height(), uint32_t(CFontPreview::MeasureText(LogFont{.lfHeight = -PointsToPixels(33), .lfFaceName = "굴림"}, "14:05").height));
    // The mask keeps green and blue, which must be zero in each pixel, including the edges of the
    // glyphs.
    for (uint32_t y = 0; y < red.Height(); ++y)
        for (uint32_t x = 0; x < red.Width(); ++x) ASSERT_EQ(red.GetPixel(x, y) & 0x00FFFF, 0u);
}

}  // namespace
}  // namespace orvix
