// The scenario file against an independent Python reader and writer of the
// format (orx_peer.py), with Pillow decoding the stored pictures.
#include <gtest/gtest.h>

#include "orvix/model/file_path.h"
#include "orvix/files/resource_source.h"
#include "orvix/files/scenario_file.h"
#include "orx_test_util.h"

namespace orvix {
namespace {

using test::RunPeer;
using test::TempFolder;

// Gives each test its own temporary folder, filled with sample pictures drawn by the peer and with
// a small animation and movie made here.
class ScenarioPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        PeerRun run = RunPeer("pictures '" + dir.path() + "'");
        // A fatal failure here keeps the test body from running, so a peer that cannot start is
        // reported once with its output.
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
        test::WriteBytes(dir / "anim.gif", gif);
        // Bytes 4 to 7 hold the length of the whole file, low byte first: 8 header bytes and 4
        // data bytes make 12. With another length the movie would be stored but marked as
        // unchecked.
        const uint8_t movie[] = {'k', 'm', 'v', 1, 12, 0, 0, 0, 1, 2, 3, 4};
        test::WriteBytes(dir / "clip.kmv", movie);
    }
    using PeerRun = test::PeerRun;
    TempFolder dir;
};

// Makes a picture item with a single entry, named after the last part of its path.
ScenarioItem ImageItem(const std::string& path) {
    ScenarioItem it;
    it.type = ITEM_IMAGE;
    it.subCount = 1;
    it.images.push_back(test::Entry(1, path, CFilePath(path).GetFileName()));
    return it;
}

TEST_F(ScenarioPeerTest, PythonWalksProgramFilesAndPillowDecodesTheStoredPictures) {
    std::vector<ScenarioItem> items = test::MakeAllItemTypes(dir.path());
    // Resources so far: 0 p24.bmp, 1 p8.bmp (text background), 2 anim.gif, 3 clip.kmv.
    // Then 4 p1.bmp .. 8 p.kif, and 9 .. 11 palette pictures with short
    // palettes at 1, 4 and 8 bits.
    const char* more[] = {"p1.bmp", "p4.bmp", "p.png", "p.jpg", "p.kif", "s1.png", "s4.png", "s8.png"};
    // The order of the names fixes the resource numbers used below: the first gets 4 and each next
    // one more.
    for (const char* name : more) items.push_back(ImageItem(dir / name));

    FileResourceSource source;
    std::vector<uint8_t> file;
    ScenarioWriteReport report;
    ASSERT_TRUE(BuildScenarioFile(items, {192, 64, 32, 16, 8}, source, file, report));
    EXPECT_TRUE(report.notEmbedded.empty()) << report.notEmbedded[0];
    const std::string orx = dir / "all.orx";
    test::WriteBytes(orx, file);

    PeerRun walk = RunPeer("walk '" + orx + "'");
    ASSERT_EQ(walk.exitCode, 0) << walk.output;
    // The size words hold the panel in the low half and the module in the high half: 0x2000c0 is
    // 32 and 192, 0x100040 is 16 and 64. The 32 items are the 24 shared ones plus the 8 pictures
    // added here.
    EXPECT_NE(walk.output.find("file version=140 width=0x2000c0 height=0x100040 format=8 items=32"),
              std::string::npos)
        << walk.output;
    EXPECT_NE(walk.output.find("resource 2 kind=256"), std::string::npos) << walk.output;
    EXPECT_NE(walk.output.find("resource 3 kind=17408"), std::string::npos) << walk.output;
    EXPECT_NE(walk.output.find("resource 8 kind=1 format=8 timing=1 width=13 height=7 bpr=13"),
              std::string::npos)
        << walk.output;
    EXPECT_NE(walk.output.find("item 1 type=2 sub=3 colours="), std::string::npos);

    // Resources 2 and 3 are the animation and the movie, so they have no picture to compare.
    // Resource 8, the ".kif", is stored packed as it is and is covered by its line in the walk.
    struct Case {
        int resource;
        const char* original;
    } cases[] = {{0, "p24.bmp"}, {1, "p8.bmp"}, {4, "p1.bmp"}, {5, "p4.bmp"}, {6, "p.png"},
                 {7, "p.jpg"},   {9, "s1.png"}, {10, "s4.png"}, {11, "s8.png"}};
    for (const Case& c : cases) {
        PeerRun cmp = RunPeer("compare '" + orx + "' " + std::to_string(c.resource) + " '" + (dir / c.original) + "'");
        EXPECT_EQ(cmp.exitCode, 0) << c.original << ": " << cmp.output;
    }
    // Each picture keeps its own depth, with the whole table of that depth
    // (the walk above checks every stored DIB's layout).
    PeerRun dib = RunPeer("dib '" + orx + "' 5 '" + (dir / "out4.bmp") + "'");
    EXPECT_EQ(dib.exitCode, 0) << dib.output;
    std::vector<uint8_t> stored;
    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
    // Pairs of resource number and bits per pixel. The PNG and the JPEG at 6 and 7 are stored at
    // 24 bits, while the palette pictures keep their 1, 4 or 8.
    const int depths[][2] = {{0, 24}, {1, 8}, {4, 1}, {5, 4}, {6, 24}, {7, 24}, {9, 1}, {10, 4}, {11, 8}};
    for (const auto& d : depths) {
        const StoredResource& r = parsed.resources[d[0]];
        // Byte 14 of the bitmap header is the low byte of the bit count, which is enough for
        // depths up to 24.
        EXPECT_EQ(file[r.dataOffset + 14], d[1]) << "resource " << d[0];
        // Up to 8 bits the colour table must be full, even for the sources with short palettes: 4
        // bits need 16 entries and 8 bits need 256. At 24 bits the count is 0. The count starts at
        // byte 32, and two bytes are read because 256 does not fit in one.
        const uint32_t table = d[1] <= 8 ? 1u << d[1] : 0u;
        EXPECT_EQ(file[r.dataOffset + 32] | file[r.dataOffset + 33] << 8, table) << "resource " << d[0];
    }
}

// Says which parts a file of the given version holds; the fields behind an absent part are
// expected to read as 0.
struct VersionCase {
    int version;
    bool middle;   // the eight middle text values
    bool trailer;  // the last 12 text bytes
    bool modules;  // module sizes in the size words
};

class ScenarioVersionTest : public ::testing::TestWithParam<VersionCase> {};

// The peer writes the file, so the reader is tested against bytes that its own writer did not
// produce. The item checks have to come before the extraction, which replaces paths and names in
// the parsed items.
TEST_P(ScenarioVersionTest, PythonGeneratedFilesReadCorrectly) {
    const VersionCase c = GetParam();
    TempFolder dir;
    const std::string orx = dir / "show.orx";
    test::PeerRun gen = RunPeer("generate " + std::to_string(c.version) + " '" + orx + "' '" + dir.path() + "'");
    ASSERT_EQ(gen.exitCode, 0) << gen.output;
    std::vector<uint8_t> file = test::ReadBytes(orx);

    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
    EXPECT_EQ(parsed.panelX, 192);
    EXPECT_EQ(parsed.panelY, 64);
    // Without module sizes in the file the reader falls back to 16.
    EXPECT_EQ(parsed.moduleX, c.modules ? 32 : 16);
    EXPECT_EQ(parsed.imageFormat, 4);
    ASSERT_EQ(parsed.items.size(), 8u);

    const auto& items = parsed.items;
    EXPECT_EQ(items[0].type, ITEM_WAIT);
    EXPECT_EQ(items[0].waitAmount, 7);
    EXPECT_EQ(items[1].images.at(0).name, "picture.jpg");
    const ItemTextBlock& t = items[2].textBlock;
    EXPECT_EQ(t.text, "Hello");
    EXPECT_EQ(t.source, "{\\rtf1 Hello}");
    EXPECT_EQ(t.backColor, 0x00FF00u);
    EXPECT_EQ(t.textType, 64u);
    EXPECT_EQ(t.charWidthPercent, c.middle ? 90 : 0);
    EXPECT_EQ(t.lineSpacing, c.middle ? 2 : 0);
    EXPECT_EQ(t.minHeight, c.middle ? 32 : 0);
    EXPECT_EQ(t.fitToScreen, c.trailer ? 1 : 0);
    EXPECT_EQ(t.smoothing, c.trailer ? 2 : 0);
    EXPECT_EQ(t.shadowColor, c.trailer ? 0x123456u : 0u);
    EXPECT_EQ(items[3].type, ITEM_ANIMATION);
    EXPECT_EQ(items[4].tail.movieName, "clip.kmv");
    EXPECT_EQ(items[4].tail.repeatCount, 7u);
    EXPECT_EQ(items[5].dday.targetDate, 240115u);
    EXPECT_EQ(items[6].annual.year, 2024);
    EXPECT_EQ(items[6].annualDays.bytes.size(), 16u);
    EXPECT_EQ(items[6].annualDays.bytes[0], 0x41);
    ASSERT_EQ(items[7].images.size(), 2u);
    EXPECT_EQ(items[7].images[0].code, 0xB0A1);
    // The high byte is the text colour and the low byte the background, with two bits for each
    // channel and red lowest. A full channel, 3, comes back as C0, so 0x3F gives C0C0C0.
    EXPECT_EQ(items[7].images[0].value, 0xC0C0C0u);  // colour word 0x3F00: white text
    EXPECT_EQ(items[7].images[0].value2, 0u);
    EXPECT_EQ(items[7].images[1].value, 0x00C000u);  // 0x0C: green
    EXPECT_EQ(items[7].images[1].value2, 0x0000C0u);  // 0x03: red

    // The three embedded files come back under the scenario's title.
    ExtractionSettings ex{dir / "temp", "show", false, {}, {}};
    // Names each file from the title and its resource number, with an ending that fits its
    // content: the entry called "picture.jpg" comes out as show0.bmp.
    ExtractionReport report = ExtractResources(parsed, file, ex);
    ASSERT_TRUE(report.ok) << report.error;
    ASSERT_EQ(report.written.size(), 3u);
    EXPECT_EQ(report.written[0], dir / "temp/show0.bmp");
    EXPECT_EQ(report.written[1], dir / "temp/show1.gif");
    EXPECT_EQ(report.written[2], dir / "temp/show2.kmv");
    EXPECT_EQ(test::ReadBytes(dir / "temp/show0.bmp"), test::ReadBytes(dir / "expected.bmp"));
    EXPECT_EQ(parsed.items[1].images[0].path, dir / "temp/show0.bmp");
    EXPECT_EQ(parsed.items[1].images[0].name, "show0.bmp");
    EXPECT_EQ(parsed.items[4].tail.moviePath, dir / "temp/show2.kmv");
    EXPECT_EQ(parsed.items[4].tail.repeatCount, 7u);
}

// Each version adds one part to the one before: 129 the middle values, 139 the module sizes, 140
// the trailer. The first version to fail therefore points to the part that is misread.
INSTANTIATE_TEST_SUITE_P(Versions, ScenarioVersionTest,
                         ::testing::Values(VersionCase{109, false, false, false},
                                           VersionCase{129, true, false, false},
                                           VersionCase{139, true, false, true},
                                           VersionCase{140, true, true, true}),
                         [](const auto& info) { return "V" + std::to_string(info.param.version); });

}  // namespace
}  // namespace orvix
