// The board data container: its records, the item pass's reuse and tab
// rules, every item type compiled for every format and checked by the
// independent walker, bad input, cancel.
#include "board_test_util.h"

#include "orvix/compiler/board_container.h"
#include "orvix/compiler/item_board_file.h"
#include "orvix/compiler/scenario_compile.h"
#include "orvix/compiler/sd_output.h"
#include "orvix/model/scenario_format.h"
#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/testing/child_peak.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

using namespace orvix;
using namespace orvix::test;

namespace {

// Whether a writer's digest is of exactly the bytes its file holds, the
// offsets and length it filled in afterwards included.
bool DigestIsOf(const ContentDigest& digest, const std::vector<uint8_t>& bytes) {
    // Goes through the matcher as a reader of the file would, so a digest taken before the late
    // header fields were filled in would not match.
    DigestMatcher match(digest);
    match.Update(bytes);
    return match.Matches();
}

// What one compile left behind: its return value, its details and the target file as read back.
// The bytes are gathered after a failure too, since several tests check that nothing was left in
// the target.
struct Compiled {
    bool ok = false;
    ContainerResult result;
    std::vector<uint8_t> bytes;
};

// Gives each test a temp folder, a renderer that needs no real fonts and a UI that records
// messages and progress instead of showing them. Tests change `env` before they compile; Compile
// goes through the whole path to a file, ItemPass stops after the item records.
class BoardContainer : public testing::Test {
protected:
    void SetUp() override {
        // Set before anything is compiled, because messages and progress texts are looked up by
        // resource number.
        UseBuiltinResources(OrvixBuiltinResources());
        ASSERT_FALSE(Fixtures().empty());
        // The environment borrows the renderer by address; both are members of the fixture, so the
        // pointer holds for the whole test.
        env.sources.textRenderer = &renderer;
        env.tempFolder = folder.path() + "/";
        env.settings.PANELX = 192;
        env.settings.PANELY = 64;
    }
    std::string F(const std::string& name) { return Fixtures() + name; }

    Compiled Compile(const std::vector<ScenarioItem>& items, int format, const std::string& name = "out.rs1") {
        Compiled c;
        const std::string path = folder / name;
        c.ok = CompileScenario(items, path, format, env, &c.result);
        // The result of the read is left unchecked: after a failed compile there may be nothing to
        // read, and the tests judge the bytes themselves.
        ReadWholeFile(path, c.bytes);
        // Checked on each successful compile, so the tests that use this helper also cover the
        // digest without asking for it.
        if (c.ok) EXPECT_TRUE(DigestIsOf(c.result.digest, c.bytes)) << "format " << format;
        return c;
    }
    // Runs the planning alone and returns the item records in memory, where the tests can look at
    // fixed offsets. Format 16 is fixed here because the reuse, tab and schedule rules under test
    // are about items, not pixels.
    std::vector<uint8_t> ItemPass(const std::vector<ScenarioItem>& items, ContainerResult& r) {
        std::vector<uint8_t> bytes;
        r = PlanBoardContainer(MakeContainerJob(items, folder / "plan.rs1", 16, env), bytes);
        return bytes;
    }

    BoardTempFolder folder;
    BoxTextRenderer renderer;
    CompileEnvironment env;
    RecordingUi ui;
};

// Keeps the defaults of a fresh item and sets a type that the compile must refuse with
// Reason::UnknownItemType.
ScenarioItem UnknownItem() {
    ScenarioItem it;
    it.type = 0x1234;
    return it;
}

std::string Hex(const std::vector<uint8_t>& b) {
    std::string s;
    char x[4];
    // Two digits and the terminating zero fit the four characters; the comma keeps print and
    // append in one loop body.
    for (uint8_t v : b) std::snprintf(x, sizeof x, "%02x", v), s += x;
    return s;
}

// Checks the records without a scenario: the checksum, then picture headers at and just beyond the
// limits of their fields. A 16-bit row length is the tightest one: 32767 pixels of two bytes make
// 65534 and fit, 32768 would make 65536.
TEST(BoardRecords, CrcAndPictureHeaders) {
    // The standard check value of CRC-32 for the digits 1 to 9; another polynomial, start value or
    // bit order would give a different number.
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    struct Case {
        uint16_t format;
        uint64_t w, h;
        uint32_t frames, delay;
        bool ok;
        uint16_t wantFormat, bytesPerRow, timing, kind;
        const char* why = "";  // the refusal, where it is one the table checks
    } cases[] = {
        {32, 10, 2, 1, 0, true, 16, 20, 1, 1},        // 24-bit boards get 16-bit pixels
        {2, 5, 1, 1, 0, true, 2, 2, 1, 1},
        {4, 3, 1, 1, 0, true, 4, 2, 1, 1},
        {1, 9, 1, 1, 0, true, 1, 2, 1, 1},            // Mono: ceil(w/8)
        {11, 7, 3, 4095, 15, true, 11, 7, 0xFFFF, 256},
        {8, 65536, 1, 1, 0, false, 0, 0, 0, 0},       // wider than a header holds
        {8, 1, 65536, 1, 0, false, 0, 0, 0, 0},
        {16, 40000, 2, 1, 0, false, 0, 0, 0, 0,       // 80000 bytes per row
         "the picture is 40000 pixels wide: rows of this image format hold at most 32767 pixels for the board"},
        {32, 65535, 2, 1, 0, false, 0, 0, 0, 0,       // sent as 16-bit pixels
         "the picture is 65535 pixels wide: rows of this image format hold at most 32767 pixels for the board"},
        {8, 65535, 2, 1, 0, true, 8, 65535, 1, 1},    // a byte a pixel: the widest a header holds
        {8, 65535, 65535, 2, 1, false, 0, 0, 0, 0,    // data beyond 32 bits
         "picture data of 8589672450 bytes is too large for the board"},
        {3, 4, 4, 1, 0, false, 0, 0, 0, 0},           // no such format
    };
    for (const Case& c : cases) {
        BoardImageHeader h;
        std::string why;
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        // An assertion, because the fields below mean something only when acceptance or refusal
        // came out as the row expects.
        ASSERT_EQ(MakeBoardPictureHeader(c.format, c.w, c.h, c.frames, c.delay, false, h, why), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(why.empty());
            if (*c.why) EXPECT_EQ(why, c.why);
            // A refused picture has no header to compare.
            continue;
        }
        EXPECT_EQ(h.format, c.wantFormat);
        EXPECT_EQ(h.bytesPerRow, c.bytesPerRow);
        // In the animated row 4095 frames take 12 bits and a delay of 15 takes 4, which together
        // fill the 16-bit field: 0xFFFF.
        EXPECT_EQ(h.timing, c.timing);
        EXPECT_EQ(h.kind, c.kind);
        // Rows times height times frames, without further padding: the animated row gives 7 x 3 x
        // 4095 = 85995 bytes.
        EXPECT_EQ(h.dataSize, uint32_t(c.bytesPerRow) * c.h * c.frames);
    }
    // Both ends of the delay are clamped: 0 is raised to 1 and 30 cut to 15, the largest value
    // that four bits hold. Frame counts stop at 4095 in the same way, the most for 12 bits.
    EXPECT_EQ(AnimationBoardDelay(0), 1u);
    EXPECT_EQ(AnimationBoardDelay(30), 15u);
    EXPECT_EQ(AnimationBoardFrames(5000), 4095u);
    // A movie's 95 becomes 9, a tenth rounded down; 5 would become 0 and is raised to 1.
    EXPECT_EQ(MovieBoardDelay(MovieHead{0, 0, 0, 0, 95}), 9u);
    EXPECT_EQ(MovieBoardDelay(MovieHead{0, 0, 0, 0, 5}), 1u);
}

TEST_F(BoardContainer, EmptyScenarioIsTheBare48Bytes) {
    // Four different values, so that two fields written in each other's place would show in the
    // bytes.
    env.settings.PANELX = 0x40;
    env.settings.MODULEX = 0x10;
    env.settings.PANELY = 0x20;
    env.settings.MODULEY = 0x08;
    Compiled c = Compile({}, 2);
    ASSERT_TRUE(c.ok);
    // The numbers are little-endian: 30000000 is the length 48, and 4000, 1000, 2000, 0800 are
    // PANELX, MODULEX, PANELY and MODULEY. The header is padded to 32 bytes, where "RESH" begins
    // with no entries after it.
    EXPECT_EQ(Hex(c.bytes),
              "4b4d8c0030000000400010002000080064000000000000000000000000000000"
              "52455348200000000000000000000000");
    // No progress window opens when there is nothing to render, even though the environment asks
    // for one.
    EXPECT_TRUE(ui.progressTitles.empty());
}

// The reuse and tab rules of the item pass, as (scenario, expected refs,
// expected resources) cases.
TEST_F(BoardContainer, ReuseAndTabRules) {
    // Each case pairs its items with the reference each one should get and with the resources that
    // remain after reuse. A repeated number among the references is a reuse: in the first case the
    // third item points back at 0 while the text between keeps 1.
    const std::string a = F("bmp24.bmp"), g = F("anim.gif");
    struct Res {
        int kind;
        std::string key;
    };
    struct Case {
        const char* name;
        std::vector<ScenarioItem> items;
        std::vector<std::pair<uint8_t, uint16_t>> refs;  // refKind, number
        std::vector<Res> resources;
    } cases[] = {
        {"picture twice with a text between",
         {PictureItem(ITEM_IMAGE, a), TextItem("{\\rtf1 a}"), PictureItem(ITEM_IMAGE, a)},
         {{0, 0}, {0, 1}, {0, 0}},
         {{RES_PICTURE, a}, {RES_TEXT, ""}}},
        {"equal texts keep their own pictures",
         {TextItem("{\\rtf1 same}"), TextItem("{\\rtf1 same}", ITEM_RTF)},
         {{0, 0}, {0, 1}},
         {{RES_TEXT, ""}, {RES_RTF, ""}}},
        {"image and animation of one path stay apart",
         {PictureItem(ITEM_IMAGE, g), PictureItem(ITEM_ANIMATION, g, 0), PictureItem(ITEM_ANIMATION, g, 0)},
         {{0, 0}, {1, 1}, {1, 1}},
         {{RES_PICTURE, g}, {RES_ANIMATION, g}}},
        {"movie reused by path, picture of its path apart",
         {MovieItem(F("movie.kmv")), PictureItem(ITEM_IMAGE, F("movie.kmv")), MovieItem(F("movie.kmv"))},
         {{2, 0}, {0, 1}, {2, 0}},
         {{RES_MOVIE, F("movie.kmv")}, {RES_PICTURE, F("movie.kmv")}}},
        {"built-ins reused by package, type and code",
         {BuiltinItem("a.kep", 1, 2), BuiltinItem("a.kep", 1, 3), BuiltinItem("a.kep", 2, 2),
          BuiltinItem("a.kep", 1, 2)},
         {{0, 0}, {0, 1}, {0, 2}, {0, 0}},
         {{RES_BUILTIN, "a.kep"}, {RES_BUILTIN, "a.kep"}, {RES_BUILTIN, "a.kep"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContainerResult r;
        ItemPass(c.items, r);
        ASSERT_EQ(r.code, ContainerResultCode::Ok) << r.message;
        // The sizes are asserted before the loops, which index the result by the expected count.
        ASSERT_EQ(r.refs.size(), c.refs.size());
        for (size_t i = 0; i < c.refs.size(); ++i) {
            EXPECT_EQ(r.refs[i].refKind, c.refs[i].first) << i;
            EXPECT_EQ(r.refs[i].resourceNumber, c.refs[i].second) << i;
        }
        ASSERT_EQ(r.resources.size(), c.resources.size());
        for (size_t i = 0; i < c.resources.size(); ++i) {
            EXPECT_EQ(r.resources[i].kind, c.resources[i].kind) << i;
            EXPECT_EQ(r.resources[i].key, c.resources[i].key) << i;
        }
    }
}

// Tabs are a running state of the item pass: a text takes a copy of those in force when it is met.
// The first text has the settings' tabs, the second those of the tab item before it, and the last
// tab item has no text after it to change.
TEST_F(BoardContainer, TabItemsChangeTheTabsOfLaterTextsOnly) {
    env.settings.TABPOS = std::vector<uint32_t>(256, 64);
    std::vector<uint32_t> own = {10, 20, 30};  // fewer than 256: the rest count as 0
    ContainerResult r;
    std::vector<uint8_t> bytes = ItemPass({TextItem("{a}"), TabItem(own), TextItem("{b}"), TabItem({5})}, r);
    ASSERT_EQ(r.code, ContainerResultCode::Ok);
    ASSERT_EQ(r.resources.size(), 2u);
    EXPECT_EQ(r.resources[0].tabs, std::vector<uint32_t>(256, 64));
    // The three given positions replace the whole table, so positions 3 to 255 are 0 and do not
    // keep the 64 of the settings.
    std::vector<uint32_t> want(256, 0);
    want[0] = 10, want[1] = 20, want[2] = 30;
    EXPECT_EQ(r.resources[1].tabs, want);
    // The tab item's payload is the bytes 0..15, the text's header type 1 / 1.
    const size_t tab = 24 + 12;
    // The tab record starts at 36, after the 24-byte header and the text's 12-byte record. Its
    // type is little-endian: 00 10 reads as 0x1000.
    EXPECT_EQ(bytes[tab], 0x00);
    EXPECT_EQ(bytes[tab + 1], 0x10);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[tab + 4 + i], i);
    EXPECT_EQ(bytes[24], 1);
    EXPECT_EQ(bytes[26], 1);
    EXPECT_EQ(bytes[28], 1);  // attribute 1, refKind 0
    EXPECT_EQ(bytes[29], 0);
}

TEST_F(BoardContainer, CharacterLinesGoToTheTempFolderUnderTheirOwnNames) {
    CharLineStyle bold;
    // The three lines share their text but differ in face or colour, so each must get a picture of
    // its own. The text itself holds a path step and a colon, which must not find their way into a
    // file name.
    ScenarioItem a = CharLineItem("../x:y", "Face A", 12, 0x0000FF);
    ScenarioItem b = CharLineItem("../x:y", "Face B", 12, 0x0000FF);
    ScenarioItem c = CharLineItem("../x:y", "Face A", 12, 0x00FF00);
    ContainerResult r;
    ItemPass({a, b, c}, r);
    ASSERT_EQ(r.code, ContainerResultCode::Ok) << r.message;
    ASSERT_EQ(r.resources.size(), 3u);
    for (const BoardResource& res : r.resources) {
        // A name built from the text would climb out of the folder through "../"; the parent is
        // compared to prove that it did not.
        EXPECT_EQ(fs::path(res.key).parent_path(), fs::path(folder.path()));
        EXPECT_EQ(res.key.find("x:y"), std::string::npos);
        EXPECT_TRUE(fs::exists(res.key));
    }
    EXPECT_NE(r.resources[0].key, r.resources[1].key);
    ASSERT_EQ(renderer.lines.size(), 3u);
    // 12 x 96 / 72 = 16, with 96 the environment's default dpi; the minus sign is part of what the
    // renderer expects to receive.
    EXPECT_EQ(renderer.lines[0].heightPixels, -16);  // 12 pt at 96 dpi
    EXPECT_EQ(renderer.lines[0].textColor, 0xFF0000u);  // red and blue swapped for the renderer
    EXPECT_EQ(r.refs[0].attribute, 1);
    (void)bold;
}

// The end time of a schedule is not stored in the item but found by looking ahead past other items
// to the next schedule. The last one has no successor and ends at 9999.
TEST_F(BoardContainer, ScheduleEndTimesComeFromTheNextSchedule) {
    ScenarioItem wait;
    wait.type = ITEM_WAIT;
    ContainerResult r;
    std::vector<uint8_t> b = ItemPass({ScheduleItem(830), wait, ScheduleItem(1200)}, r);
    ASSERT_EQ(r.code, ContainerResultCode::Ok);
    // Joins two bytes of the records, low byte first.
    auto u16 = [&](size_t o) { return b[o] | (b[o + 1] << 8); };
    EXPECT_EQ(u16(24 + 4), 830);
    EXPECT_EQ(u16(24 + 6), 1200);
    // The second schedule starts after the header (24), the first schedule's record (20) and the
    // wait's (8), at 52; its end time lies 4 + 2 bytes in, at 58.
    EXPECT_EQ(u16(24 + 20 + 8 + 4 + 2), 9999);
}

// Every item type, every picture kind, in every board format: the walker
// reads it back and packs the lossless sources itself.
TEST_F(BoardContainer, MixedScenarioPassesTheWalkerInEveryFormat) {
    std::vector<ScenarioItem> items;
    for (uint16_t type : kItemTypes) {
        // Pixel items need a source and a known place in the resource order, so they are added by
        // hand below; this loop covers the remaining types.
        if (IsBoardPixelItem(type)) continue;
        ScenarioItem it;
        it.type = type;
        if (type == ITEM_ANNUAL_SCHEDULE) {
            EncodeAnnualDays({{1, 1}, {12, 31}}, it.annualDays, it.annual.dayCount);
            // The length must agree with the encoded days, so it is taken from them and not
            // written as a number.
            it.annual.listLength = static_cast<int16_t>(it.annualDays.bytes.size());
        }
        if (type == ITEM_TIME_SCHEDULE) it.hourly.startTime = static_cast<int16_t>(700 + items.size());
        items.push_back(it);
    }
    items.push_back(ScheduleItem(1830));
    // The position in this list is the resource number the walker is told, so the order must
    // follow the first appearance of each picture below. The ten entries cover resources 0 to 9;
    // the built-in and the texts after them have no source file to compare with.
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"still", F("bmp1.bmp")}, {"still", F("bmp4.bmp")}, {"still", F("bmp8.bmp")},
        {"still", F("bmp24.bmp")}, {"still", F("pic.png")},  {"still", F("bmp24.bmp")},  // the .kif holds it
        {"gif", F("anim.gif")},    {"gif", F("anim_slow.gif")}, {"movie", F("movie.kmv")},
        {"movie", F("movie_fast.kmv")},
    };
    items.push_back(PictureItem(ITEM_IMAGE, F("bmp1.bmp"), 1, 4, 5));
    items.push_back(PictureItem(ITEM_IMAGE, F("bmp4.bmp")));
    items.push_back(PictureItem(ITEM_IMAGE, F("bmp8.bmp")));
    items.push_back(PictureItem(ITEM_IMAGE, F("bmp24.bmp")));
    items.push_back(PictureItem(ITEM_IMAGE, F("pic.png")));
    items.push_back(PictureItem(ITEM_IMAGE, F("pic.kif")));
    items.push_back(PictureItem(ITEM_ANIMATION, F("anim.gif"), 0, 2, 3));
    items.push_back(PictureItem(ITEM_ANIMATION, F("anim_slow.gif"), 0));
    items.push_back(MovieItem(F("movie.kmv"), 0x1203));
    items.push_back(MovieItem(F("movie_fast.kmv")));
    items.push_back(PictureItem(ITEM_IMAGE, F("bmp1.bmp"), 1, 4, 5));  // reused
    // A missing package does not fail the container compile, unlike the card output, where
    // SdNumbering refuses it.
    items.push_back(BuiltinItem("missing.kep", 0, 0));
    items.push_back(TextItem("{\\rtf1 plain}"));
    // Sits between texts and takes no resource number, so the next text is still number 12.
    items.push_back(TabItem({8, 16}));
    items.push_back(TextItem("{\\rtf1 over a background picture}", ITEM_TEXT, F("back.bmp")));
    items.push_back(TextItem("{\\rtf1 rich}", ITEM_RTF));
    items.push_back(CharLineItem("AB", "Sans", 9, 0xFFFFFF));
    std::string refs;
    for (int format : {1, 2, 4, 8, 9, 10, 11, 16, 32}) {
        SCOPED_TRACE(format);
        Compiled c = Compile(items, format);
        ASSERT_TRUE(c.ok) << c.result.message;
        // Sixteen pixel items give fifteen resources: six stills, two animations, two movies, one
        // built-in, three texts and one character line, with the repeated bmp1.bmp adding none.
        ASSERT_EQ(c.result.resources.size(), 15u);
        std::string args = "'" + (folder / "out.rs1") + "' --format " + std::to_string(format);
        for (size_t i = 0; i < sources.size(); ++i)
            args += " --source " + std::to_string(i) + "=" + sources[i].first + ":'" + sources[i].second + "'";
        // An entry begins with the attribute, the refKind and the resource number. The eleventh,
        // 1,0,0,4,5, points back at resource 0, which is the repeated bmp1.bmp; the one after it
        // goes on with 10.
        args += " --expect-refs '1,0,0,4,5;1,0,1,0,0;1,0,2,0,0;1,0,3,0,0;1,0,4,0,0;1,0,5,0,0;0,1,6,2,3;0,1,7,0,0;"
                "0,2,8,3,0;0,2,9,3,0;1,0,0,4,5;3,0,10,0,0;1,0,11,0,0;1,0,12,0,0;1,0,13,0,0;1,0,14,0,0;'";
        ScriptRun run = RunWalker(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // The two checks below test the walker rather than the compile, so one format is enough.
        if (format != 16) continue;
        // The walker itself notices a wrong source and a changed pixel.
        run = RunWalker("'" + (folder / "out.rs1") + "' --format 16 --source 1=still:'" + F("bmp8.bmp") + "'");
        // Resource 1 was made from bmp4.bmp, so naming bmp8.bmp as its source has to be reported.
        EXPECT_NE(run.output.find("resource 1"), std::string::npos) << run.output;
        std::vector<uint8_t> bytes = c.bytes;
        const std::string tag = "RESH";
        // The item records vary in length, so the table is found by its tag.
        const size_t resh = static_cast<size_t>(std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()) -
                                                bytes.begin());
        ASSERT_LT(resh + 20, bytes.size());
        // The entry's offset at RESH + 16 counts from the tag itself and is little-endian; its low
        // three bytes suffice for a file this small.
        const size_t block = resh + (bytes[resh + 16] | (bytes[resh + 17] << 8) | (bytes[resh + 18] << 16));
        // One flipped bit, 16 bytes into the block of resource 0, changes a pixel and leaves the
        // lengths and offsets alone.
        bytes.at(block + 16) ^= 1;
        ASSERT_TRUE(WriteFileAtomic(folder / "changed.rs1", bytes));
        run = RunWalker("'" + (folder / "changed.rs1") + "' --format 16 --source 0=still:'" + F("bmp1.bmp") + "'");
        EXPECT_NE(run.output.find("resource 0 pixels differ"), std::string::npos) << run.output;
    }
}

TEST_F(BoardContainer, BackgroundTextIsLaidOverItsPicture) {
    // back.bmp is 6 x 4; the box of this text is 3 x 6: a 6 x 6 picture.
    BoardResource res;
    res.kind = RES_TEXT;
    res.text = "{a}";
    res.key = F("back.bmp");
    Picture pic, back;
    std::string why;
    ASSERT_TRUE(LoadStillPicture(res, env.sources, pic, why)) << why;
    ASSERT_TRUE(back.Load(F("back.bmp")));
    // Each side is the larger of the two pictures: the width 6 comes from the background, the
    // height 6 from the text.
    EXPECT_EQ(pic.Width(), 6u);
    EXPECT_EQ(pic.Height(), 6u);
    EXPECT_EQ(pic.GetPixel(0, 0), 0xFFFFFFu);  // the text's frame
    EXPECT_EQ(pic.GetPixel(4, 1), back.GetPixel(4, 1));  // beside the text: the background
    EXPECT_EQ(pic.GetPixel(4, 5), 0u);  // below the background: black canvas
}

// Bad input: every row fails the compile, names the file or the item and
// why, leaves the target empty and nothing beside it.
TEST_F(BoardContainer, BadInputFailsNamingTheFile) {
    // The item's reasons in the interface language (the Korean of the
    // built-in texts).
    const std::string second = ReasonText(Reason::ItemNumber, {2}) + ": ";
    struct Case {
        std::string name;
        ScenarioItem item;
    } cases[] = {
        {"bad_truncated.bmp", PictureItem(ITEM_IMAGE, F("bad_truncated.bmp"))},
        {"bad_truncated.png", PictureItem(ITEM_IMAGE, F("bad_truncated.png"))},
        {"bad_truncated.gif", PictureItem(ITEM_ANIMATION, F("bad_truncated.gif"))},
        {"bad_damaged.kif", PictureItem(ITEM_IMAGE, F("bad_damaged.kif"))},
        {"bad_huge.kif", PictureItem(ITEM_IMAGE, F("bad_huge.kif"))},
        {"missing.bmp", PictureItem(ITEM_IMAGE, F("missing.bmp"))},
        {"missing.kmv", MovieItem(F("missing.kmv"))},
        {"bad_count0.kmv", MovieItem(F("bad_count0.kmv"))},
        {"bad_count_huge.kmv", MovieItem(F("bad_count_huge.kmv"))},
        {"bad_table_past_end.kmv", MovieItem(F("bad_table_past_end.kmv"))},
        {"bad_frame_size.kmv", MovieItem(F("bad_frame_size.kmv"))},
        {"bad_cut.kmv", MovieItem(F("bad_cut.kmv"))},
        {"bad_head.kmv", MovieItem(F("bad_head.kmv"))},
        {"bad_giant_frame.kmv", MovieItem(F("bad_giant_frame.kmv"))},
        {second + ReasonText(Reason::TextRendersNothing), TextItem("")},
        {second + ReasonText(Reason::UnknownItemType, {0x1234}), UnknownItem()},  // a damaged scenario
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One UI serves all the rows; without this the count of one message would hold for the
        // first row alone.
        ui.messages.clear();
        // The good picture comes first, so the failure has to be handled with a valid item already
        // in the scenario.
        Compiled r = Compile({PictureItem(ITEM_IMAGE, F("bmp24.bmp")), c.item}, 8);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.bytes.empty());
        // The name of the writer's unfinished file beside the target; a failure must take it away
        // as well.
        EXPECT_FALSE(fs::exists(folder / "out.rs1.part"));
        // Exactly one message: the failure is shown once, not again by an outer layer.
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].text.find(c.name), std::string::npos) << ui.messages[0].text;
    }
}

TEST_F(BoardContainer, UnwritableTargetShows61480) {
    // The scenario is empty, so the missing folder is the one thing that can fail here.
    Compiled c = Compile({}, 2, "no-such-folder/out.rs1");
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.result.code, ContainerResultCode::CannotCreate);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, LoadResString(61480));
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);
}

TEST_F(BoardContainer, CancelAfterTheFirstResource) {
    ui.cancelAfterSteps = 2;  // the second step reports the cancel
    Compiled c = Compile({PictureItem(ITEM_IMAGE, F("bmp24.bmp")), PictureItem(ITEM_IMAGE, F("pic.png"))}, 8);
    EXPECT_FALSE(c.ok);
    // A cancel has a code of its own, and no message box follows it: the messages are checked to
    // be empty below.
    EXPECT_EQ(c.result.code, ContainerResultCode::Cancelled);
    EXPECT_TRUE(c.bytes.empty());
    EXPECT_FALSE(fs::exists(folder / "out.rs1.part"));
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(ui.progressTitles.size(), 1u);
    EXPECT_EQ(ui.progressTitles[0], LoadResString(61548));
    // The text is set once for the whole run, not again for each resource.
    ASSERT_EQ(ui.progressTexts.size(), 1u);
    EXPECT_EQ(ui.progressTexts[0], LoadResString(61549));
}

// A movie goes into the container, an item file's parts and a card file a
// few frames at a time. One that spans several pieces reads back frame by
// frame in the walker; a 200 MB one compiled for a 16-bit board raises the
// peak memory by far less than its size on every path (held whole, it took
// as much again as the movie, or twice as much).
TEST_F(BoardContainer, MoviesAreWrittenInPiecesInBoundedMemory) {
    // 400 x 300: four frames to a piece, nine frames in three pieces.
    const std::string pieces = folder / "pieces.kmv";
    // Nine frames split 4 + 4 + 1, so the run includes full pieces and a shorter last one, where a
    // wrong frame offset would show.
    ASSERT_TRUE(WriteTestMovie(pieces, 400, 300, 9, false));
    for (int format : {16, 32}) {
        SCOPED_TRACE(format);
        Compiled c = Compile({MovieItem(pieces)}, format);
        ASSERT_TRUE(c.ok) << c.result.message;
        const ScriptRun run = RunWalker("'" + (folder / "out.rs1") + "' --format " + std::to_string(format) +
                                        " --source 0=movie:'" + pieces + "'");
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }

    const std::string big = folder / "big.kmv";
    ASSERT_TRUE(WriteTestMovie(big, 192, 128, 4095, true));  // 201 MB
    const std::vector<ScenarioItem> items = {MovieItem(big)};
    // 4095 x 192 x 128 x 2 = 201277440 bytes, about 192 MiB. That is three times the 64 MiB of
    // growth allowed below, so a path that held the movie whole would go over.
    const uint64_t pixelBytes = 4095ull * 192 * 128 * 2;
    // One way for a movie to reach the disk. `compile` hands back only success or failure, so
    // `written` looks at the files it left to learn how much was stored.
    struct Path {
        const char* name;
        std::function<bool()> compile;
        std::function<uint64_t()> written;  // bytes on the disk after it
    } paths[] = {
        {"container",
         [&] {
             ContainerResult r;
             return CompileScenario(items, folder / "big.rs1", 16, env, &r);
         },
         [&] { return uint64_t(fs::file_size(folder / "big.rs1")); }},
        {"item files",
         [&] {
             fs::create_directory(folder / "board");
             ItemFileJob job;
             job.boardFolder = folder / "board";
             job.pack = InProcessPacker();
             BoardResource res;
             res.kind = RES_MOVIE;
             res.key = big;
             res.fileNumber = kFirstItemFileNumber;
             res.imageFormat = 16;
             BoardFileIndex index{};
             // All slots start at 0, none used, as for a board folder with no item files yet.
             CBuildTools::UsedNumbers used(kBoardFileSlots, 0);
             std::string why;
             // A count above zero is success here; zero or less makes the path fail.
             return WriteItemBoardFile(res, index, used, job, why) > 0;
         },
         [&] {
             uint64_t n = 0;
             // The item may be split over several files, so the sizes of all the .knt files in the
             // folder are added up.
             for (const auto& e : fs::directory_iterator(folder / "board"))
                 if (e.path().extension() == ".knt") n += e.file_size();
             return n;
         }},
        {"card",
         [&] {
             fs::create_directory(folder / "card");
             SdOutputJob job;
             job.items = items;
             job.cardRoot = folder / "card/";
             job.containerPath = folder / "card.rs1";
             job.pack = InProcessPacker();
             job.env = env;
             job.env.showProgress = false;
             return WriteSdCard(job).code == SdOutputCode::Ok;
         },
         [&] { return uint64_t(fs::file_size(folder / ("card/" + std::string(kSdFolderName) + "/24.knt"))); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        const orvix::test::ChildPeak peak = orvix::test::ChildPeakGrowth([&] { return path.compile() ? 0 : 1; });
        EXPECT_TRUE(peak.Succeeded());
        // The limit is in KiB: 64 MiB for the path's own work, plus an allowance for freed memory
        // that the process still holds.
        EXPECT_LT(peak.growthKb, 64 * 1024 + orvix::test::kFreedMemoryHeldKb) << "KiB";
        // Low memory use proves nothing if the movie was cut short, so the output must also exceed
        // the size of its pixels.
        EXPECT_GT(path.written(), pixelBytes);  // every frame is in it
    }
}

// The writer numbered from outside: item-file references and the RESN
// trailer with its three repeats beyond the length.
class FileNumbers final : public IContainerNumbering {
public:
    // Plays the caller that stores pictures as numbered item files. It returns true even for the
    // file that "could not be made": the container is still written, with a reference that points
    // at kind 0, number 0.
    bool Number(BoardResource& res, size_t index, BoardResourceRef& ref, std::string&) override {
        seen.push_back(res.kind);
        if (index == 1) {  // this item file could not be made
            ref.refKind = REF_STILL;
            ref.resourceNumber = 0;
        } else {
            ref.resourceNumber = static_cast<uint16_t>(24 + index);
        }
        return true;
    }
    // A number unlike the count of resources, so the test can tell that the trailer takes it from
    // here.
    uint32_t TrailerCount() override { return 2048; }
    std::vector<int> seen;
};

TEST_F(BoardContainer, ItemFileTrailerAndNumbering) {
    FileNumbers numbers;
    // The last two items are the same animation, so the numbering should be asked twice for three
    // items.
    const std::vector<ScenarioItem> items = {PictureItem(ITEM_IMAGE, F("bmp24.bmp")),
                                             PictureItem(ITEM_ANIMATION, F("anim.gif")),
                                             PictureItem(ITEM_ANIMATION, F("anim.gif"))};
    ContainerJob job = MakeContainerJob(items, folder / "items.rs1", 8, env);
    job.trailer = ContainerTrailer::ItemFiles;
    job.numbering = &numbers;
    ContainerResult r = WriteBoardContainer(job);
    ASSERT_EQ(r.code, ContainerResultCode::Ok) << r.message;
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadWholeFile(folder / "items.rs1", b));
    // 24 + 36 bytes of header and items are padded by 4 to 64; one RESN of 16 brings 80 and the
    // three repeats 128.
    ASSERT_EQ(b.size(), 24 + 3 * 12 + 4 + 16 + 48u);  // items padded to 64, RESN, 3 repeats
    EXPECT_TRUE(DigestIsOf(r.digest, b));
    // The length is little-endian in bytes 4 and 5. The digest above nevertheless covers the
    // repeats beyond it.
    EXPECT_EQ(b[4] | (b[5] << 8), 80);                 // the length stops after the first RESN
    EXPECT_EQ(std::memcmp(&b[64], "RESN", 4), 0);
    EXPECT_EQ(b[64 + 8] | (b[64 + 9] << 8), 2048);
    // The repeats lie at 80, 96 and 112 and must equal the first record byte for byte.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(std::memcmp(&b[64], &b[64 + 16 * i], 16), 0);
    // The reused animation is not numbered a second time.
    EXPECT_EQ(numbers.seen, (std::vector<int>{RES_PICTURE, RES_ANIMATION}));
    EXPECT_EQ(r.refs[0].resourceNumber, 24);
    EXPECT_EQ(r.refs[1].refKind, REF_STILL);  // failed item file: kind 0, number 0
    EXPECT_EQ(r.refs[1].resourceNumber, 0);
    // The third item shares the second's resource, so it takes over the changed kind too, although
    // the numbering was not called for it.
    EXPECT_EQ(r.refs[2].refKind, REF_STILL);
    EXPECT_TRUE(ui.progressTitles.empty());
}

} // namespace
