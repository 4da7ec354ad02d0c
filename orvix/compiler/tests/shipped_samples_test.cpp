// The sample scenarios shipped in the program's Sample folder: each one is
// read by the file reader, lists under the Sample menu, and compiles into
// board data with the installed fonts, so a new user's first Run or
// Transmit of a sample does not fail; together they hold every item type.
#include "board_test_util.h"
#include "orvix/compiler/scenario_compile.h"
#include "orvix/compiler/text_renderers.h"
#include "orvix/files/scenario_file.h"
#include "orvix/model/sample_scenarios.h"

#include <gtest/gtest.h>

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

}  // namespace
