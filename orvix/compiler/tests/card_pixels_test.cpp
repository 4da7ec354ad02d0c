// The SD card's pictures against the simulation: a small scenario written
// onto a card folder, every frame of its card files decoded by the
// independent walker, and compared pixel for pixel with what the
// simulation renders for the same item, at the card format's precision.
#include "board_test_util.h"

#include "orvix/compiler/sd_output.h"
#include "orvix/render/item_rendering.h"
#include "platform/picture.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvix;
using namespace orvix::test;

namespace {

struct DecodedFrame {
    int width = 0, height = 0, format = 0;
    std::string rgb;  // (r, g, b) at the format's precision, rows top first
};

bool ReadFrame(const std::string& path, DecodedFrame& f) {
    std::ifstream in(path, std::ios::binary);
    if (!(in >> f.width >> f.height >> f.format)) return false;
    in.get();
    f.rgb.assign(std::istreambuf_iterator<char>(in), {});
    return f.rgb.size() == size_t(f.width) * f.height * 3;
}

// The simulation's picture reduced to the card format's precision.
std::string Reduced(const Picture& p, int format) {
    const int rs = format == 32 ? 2 : 3, gs = 2, bs = format == 32 ? 2 : 3;
    std::string out;
    for (uint32_t y = 0; y < p.Height(); ++y)
        for (uint32_t x = 0; x < p.Width(); ++x) {
            const uint32_t v = p.GetPixel(x, y);
            out.push_back(char(((v >> 16) & 255) >> rs));
            out.push_back(char(((v >> 8) & 255) >> gs));
            out.push_back(char((v & 255) >> bs));
        }
    return out;
}

// The first pixel that differs, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b, int width) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) {
            const size_t px = i / 3;
            return "pixel (" + std::to_string(px % width) + ", " + std::to_string(px / width) + ") channel " +
                   std::to_string(i % 3) + ": card " + std::to_string(uint8_t(a[i])) + ", simulation " +
                   std::to_string(uint8_t(b[i]));
        }
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

TEST(CardPixels, CardFilesShowWhatTheSimulationShows) {
    UseBuiltinResources(OrvixBuiltinResources());
    ASSERT_FALSE(Fixtures().empty());
    RecordingUi ui;
    BoardTempFolder folder;
    const std::string card = folder / "card", dump = folder / "dump";
    fs::create_directories(card);
    fs::create_directories(dump);
    fs::create_directories(folder / "program");

    // A still of 24-bit colours, a palette picture and an animation.
    std::vector<ScenarioItem> items = {PictureItem(ITEM_IMAGE, Fixtures() + "bmp24.bmp"),
                                       PictureItem(ITEM_IMAGE, Fixtures() + "pic.png"),
                                       PictureItem(ITEM_ANIMATION, Fixtures() + "anim.gif", 0)};
    BoxTextRenderer renderer;
    SdOutputJob job;
    job.items = items;
    job.cardRoot = card + "/";
    job.containerPath = folder / "program/orvix.rs1";
    job.pack = InProcessPacker();
    job.env.sources.textRenderer = &renderer;
    job.env.tempFolder = folder / "program/";
    job.env.showProgress = false;
    job.env.settings.PANELX = 96;
    job.env.settings.PANELY = 32;
    const SdOutputResult r = WriteSdCard(job);
    ASSERT_EQ(r.code, SdOutputCode::Ok) << r.message;
    ASSERT_EQ(r.files, 3);
    const ScriptRun walk = RunWalker("--card '" + card + "' --dump '" + dump + "'");
    ASSERT_EQ(walk.exitCode, 0) << walk.output;

    int compared = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const int number = 24 + int(i);
        for (int frame = 0;; ++frame) {
            DecodedFrame decoded;
            const std::string path = dump + "/" + std::to_string(number) + "-" + std::to_string(frame) + ".px";
            if (!fs::exists(path)) {
                EXPECT_GT(frame, 0) << path;
                break;
            }
            ASSERT_TRUE(ReadFrame(path, decoded)) << path;
            ScenarioItem item = items[i];
            ItemRenderEnvironment env;
            env.regionWidth = decoded.width;
            env.regionHeight = decoded.height;
            Picture simulated;
            ASSERT_TRUE(RenderItemPicture(item, frame, env, simulated).made) << path;
            SCOPED_TRACE(path);
            ASSERT_EQ(int(simulated.Width()), decoded.width);
            ASSERT_EQ(int(simulated.Height()), decoded.height);
            const std::string expected = Reduced(simulated, decoded.format);
            EXPECT_TRUE(expected == decoded.rgb) << FirstDifference(decoded.rgb, expected, decoded.width);
            ++compared;
        }
    }
    EXPECT_GE(compared, 4);  // the two stills and the animation's frames
}

} // namespace
