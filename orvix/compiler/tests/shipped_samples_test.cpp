// The sample scenarios shipped in the program's Sample folder: each one is
// read by the file reader, lists under the Sample menu, and compiles into
// board data with the installed fonts, so a new user's first Run or
// Transmit of a sample does not fail; together they hold every item type.
#include "board_test_util.h"
#include "orvix/compiler/scenario_compile.h"
#include "orvix/compiler/text_renderers.h"
#include "orvix/files/item_row_text.h"
#include "orvix/files/scenario_file.h"
#include "orvix/model/sample_scenarios.h"
#include "orvix/render/image_package.h"
#include "orvix/render/item_rendering.h"
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace orvix;
using orvix::test::BoardTempFolder;
namespace fs = std::filesystem;

namespace {

const std::string kSampleDir = ORVIX_SOURCE_DIR "/resources/samples/Sample/";
// The package folder the build lays out beside the programs.
const std::string kPackageDir = ORVIX_BINARY_DIR "/bin/ipack/";

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(ShippedSamples, EachSampleListsParsesAndCompiles) {
    const SampleMenuTree tree = BuildSampleMenuTree(kSampleDir);
    ASSERT_GE(tree.count, 2);

    BoardTempFolder temp;
    std::set<uint16_t> types;
    for (const SampleFolder& folder : tree.folders) {
        for (const SampleEntry& entry : folder.entries) {
            SCOPED_TRACE(entry.path);
            const std::vector<uint8_t> file = ReadAll(entry.path);
            ParsedScenario parsed;
            std::string error;
            ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
            ASSERT_FALSE(parsed.items.empty());
            for (const ScenarioItem& item : parsed.items) types.insert(item.type);
            // Every embedded picture is there: a sample must not depend on a
            // file of the machine it was made on.
            for (const StoredResource& r : parsed.resources) EXPECT_TRUE(r.present);

            ExtractionSettings extraction;
            extraction.tempFolder = temp.path() + "/";
            extraction.scenarioTitle = fs::path(entry.path).stem().string();
            const ExtractionReport extracted = ExtractResources(parsed, file, extraction);
            ASSERT_TRUE(extracted.ok) << extracted.error;
            EXPECT_TRUE(extracted.notStored.empty());

            RenderingTextRenderer fonts;
            CompileEnvironment env;
            env.sources.textRenderer = &fonts;
            env.tempFolder = extraction.tempFolder;
            env.showProgress = false;
            env.settings.PANELX = parsed.panelX.value_or(env.settings.PANELX);
            env.settings.PANELY = parsed.panelY.value_or(env.settings.PANELY);
            env.settings.MODULEX = parsed.moduleX;
            env.settings.MODULEY = parsed.moduleY;
            ContainerResult result;
            const std::string out = temp.path() + "/" + extraction.scenarioTitle + ".kbd";
            ASSERT_TRUE(CompileScenario(parsed.items, out, parsed.imageFormat, env, &result));
            EXPECT_FALSE(result.resources.empty());
            EXPECT_GT(fs::file_size(out), 0u);
        }
    }
    // Together the samples show every kind of item a scenario can hold.
    for (uint16_t type : {ITEM_IMAGE, ITEM_CHAR_LINE, ITEM_BUILTIN_IMAGE, ITEM_COLOR, ITEM_REGION, ITEM_WAIT,
                          ITEM_EFFECT, ITEM_TEXT, ITEM_RTF, ITEM_ANIMATION, ITEM_CLOCK, ITEM_REGION_EFFECT,
                          ITEM_TIME_SCHEDULE, ITEM_TAB, ITEM_EXTERNAL_INFO, ITEM_NO_ACCIDENT, ITEM_DDAY,
                          ITEM_DEPT_NO_ACCIDENT, ITEM_MOVIE, ITEM_BRIGHTNESS, ITEM_KEY_ID, ITEM_DATE_SCHEDULE,
                          ITEM_ANNUAL_SCHEDULE, ITEM_EXTERNAL_OUTPUT})
        EXPECT_TRUE(types.count(type)) << "no sample holds an item of type " << type;
}

uint32_t Le(const std::vector<uint8_t>& f, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | f.at(at + size_t(i));
    return v;
}

// The built-in image package the samples name ships beside the program:
// its layout read from the bytes as the format lays it out, then the
// program's reader takes it, every picture of both versions decodes and
// shows something, and the sample's built-in row and picture come from it
// (no "Embed File Not Found" row, no black stand-in).
TEST(ShippedSamples, TheBuiltInPictureComesFromTheShippedPackage) {
    const std::string path = kPackageDir + "Orvix signs.kep";
    const std::vector<uint8_t> f = ReadAll(path);
    ASSERT_GE(f.size(), 32u) << path;
    EXPECT_EQ(Le(f, 0, 2), 345u);
    EXPECT_EQ(Le(f, 4, 4), f.size());
    const size_t nameAt = Le(f, 16, 2), table = Le(f, 18, 2), count = Le(f, 20, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + nameAt)), "Orvix signs");
    ASSERT_GE(count, 1u);
    ASSERT_LE(table + 8 * count, f.size());
    for (size_t i = 0; i < 2 * count; ++i) {
        const size_t at = Le(f, table + 4 * i, 4);
        ASSERT_LE(at + 16, f.size()) << i;
        const uint32_t w = Le(f, at + 6, 2), h = Le(f, at + 8, 2), bytes = Le(f, at + 12, 4);
        EXPECT_GT(w, 0u) << i;
        EXPECT_EQ(bytes, w * h * 2) << i;
        EXPECT_LE(at + 16 + bytes, f.size()) << i;
    }

    CImagePackageList packages;
    ASSERT_TRUE(packages.AddPackage(path));
    EXPECT_EQ(packages.GetPackageName(0), "Orvix signs");
    EXPECT_EQ(packages.GetPackageKey(path), 1);
    for (int image = 0; image < int(count); ++image)
        for (int version : {0, 1}) {
            SCOPED_TRACE(image * 2 + version);
            Picture p;
            ASSERT_TRUE(packages.DecodeImage(0, image, p, version));
            bool lit = false;
            for (size_t b = 0; b < p.BitsSize() && !lit; ++b) lit = p.Bits()[b] != 0;
            EXPECT_TRUE(lit) << "an empty picture";
        }

    const std::vector<uint8_t> file = ReadAll(kSampleDir + "Getting started/Every item type.orx");
    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
    RowTextContext rows;
    rows.place = RowTextPlace::Open;
    rows.imagePackageDir = kPackageDir;
    rows.packageExists = [&](const std::string& p) { return packages.FindPackageByPath(p) >= 0; };
    ItemRenderEnvironment env;
    env.regionWidth = 96;
    env.regionHeight = 32;
    env.imagePackageDir = kPackageDir;
    env.imagePackages = &packages;
    int builtIns = 0;
    for (ScenarioItem& item : parsed.items) {
        if (item.type != ITEM_BUILTIN_IMAGE) continue;
        ++builtIns;
        EXPECT_EQ(BuildItemRowText(item, rows).description, "Orvix signs.kep - Type:1, Code:0");
        Picture picture;
        const ItemRenderResult made = RenderItemPicture(item, 0, env, picture);
        EXPECT_TRUE(made.made && made.jitter) << "the black stand-in";
        const ImagePackageImageHeader h = packages.GetImageHeader(0, item.images.at(0).code, 0);
        EXPECT_EQ(picture.Width(), h.width);
        EXPECT_EQ(picture.Height(), h.height);
    }
    EXPECT_EQ(builtIns, 1);
}

// Played, every item of a sample that draws something reaches the board:
// an effect, which brings the drawn picture onto it (a wait, a region or a
// counter does not), comes before the next item that draws, also across the
// end of the scenario back to its start.
TEST(ShippedSamples, EveryItemThatDrawsIsShownForAWhile) {
    const std::set<uint16_t> draws = {ITEM_IMAGE, ITEM_CHAR_LINE,     ITEM_BUILTIN_IMAGE, ITEM_COLOR,
                                      ITEM_TEXT,  ITEM_RTF,           ITEM_EXTERNAL_INFO, ITEM_NO_ACCIDENT,
                                      ITEM_DDAY,  ITEM_DEPT_NO_ACCIDENT};
    const SampleMenuTree tree = BuildSampleMenuTree(kSampleDir);
    for (const SampleFolder& folder : tree.folders)
        for (const SampleEntry& entry : folder.entries) {
            SCOPED_TRACE(entry.path);
            ParsedScenario parsed;
            std::string error;
            ASSERT_EQ(ParseScenarioFile(ReadAll(entry.path), parsed, error), READ_OK) << error;
            const std::vector<ScenarioItem>& items = parsed.items;
            for (size_t i = 0; i < items.size(); ++i) {
                if (!draws.count(items[i].type)) continue;
                bool shown = false;
                for (size_t k = 1; k < items.size() && !shown; ++k) {
                    const ScenarioItem& next = items[(i + k) % items.size()];
                    shown = next.type == ITEM_EFFECT;
                    if (!shown && draws.count(next.type)) break;
                }
                EXPECT_TRUE(shown) << "item " << i + 1 << " of type " << items[i].type
                                   << " is replaced before it is seen";
            }
        }
}

// The sample of every item type shows what it means on an RGY board: its
// character line is yellow (red and green lit, as the board lights both),
// and its clock, at the widest time of a day, fits the region it is drawn
// in, so no digit is cut.
TEST(ShippedSamples, TheLineIsYellowAndTheClockFitsItsRegion) {
    const std::vector<uint8_t> file = ReadAll(kSampleDir + "Getting started/Every item type.orx");
    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
    ItemRenderEnvironment env;
    env.regionWidth = 96;
    env.regionHeight = 32;
    int lines = 0, clocks = 0;
    const ItemRegion* region = nullptr;
    for (ScenarioItem& item : parsed.items) {
        if (item.type == ITEM_REGION) region = &item.region;
        if (item.type == ITEM_CHAR_LINE) {
            ++lines;
            Picture picture;
            ASSERT_TRUE(RenderItemPicture(item, 0, env, picture).made);
            // Yellow, and at the smoothed edges darker yellow only.
            uint32_t brightest = 0;
            int others = 0;
            for (uint32_t y = 0; y < picture.Height(); ++y)
                for (uint32_t x = 0; x < picture.Width(); ++x) {
                    const uint32_t p = picture.GetPixel(x, y);
                    const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
                    if (r != g || b != 0) ++others;
                    brightest = std::max(brightest, p);
                }
            EXPECT_GE(brightest >> 16 & 0xFF, 0x80u) << "the line is dark";
            EXPECT_EQ(others, 0) << "pixels of the line that are not yellow";
        }
        if (item.type != ITEM_CLOCK) continue;
        ++clocks;
        ASSERT_NE(region, nullptr) << "the clock has no region of its own";
        uint32_t widest = 0, highest = 0;
        for (int hour = 0; hour < 24; ++hour)
            for (int minute = 0; minute < 60; ++minute) {
                std::tm t{};
                t.tm_year = 127, t.tm_mon = 11, t.tm_mday = 28, t.tm_hour = hour, t.tm_min = minute, t.tm_sec = 58;
                Picture picture;
                ASSERT_TRUE(RenderClockPicture(item.clockStyle, t, 0, true, picture));
                widest = std::max(widest, picture.Width());
                highest = std::max(highest, picture.Height());
            }
        EXPECT_LE(widest, region->width) << "the clock is cut";
        EXPECT_LE(highest, region->height) << "the clock is cut";
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(clocks, 1);
}

}  // namespace
