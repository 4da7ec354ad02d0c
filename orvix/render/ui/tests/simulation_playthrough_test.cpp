// Scenarios played through by the simulation's own player, without a
// window, on a clock on which every frame delay has already passed: what
// the board would light is compared with the board data the compile makes
// of the same scenario file, and the shipped sample "Every item type" is
// checked to bring every item that draws onto the board in one pass.
#include "orvix/render/ui/simulation_bar.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "orvix/compiler/scenario_compile.h"
#include "orvix/compiler/text_renderers.h"
#include "orvix/files/resource_source.h"
#include "orvix/files/scenario_file.h"
#include "orvix/render/image_format.h"
#include "orvix/render/image_package.h"
#include "orvix/render/simulation_picture.h"
#include "orvix/controls/testing/gui_shots.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Every frame delay has passed by the time the driver looks.
class InstantClock final : public EffectClock {
public:
    int64_t NowMs() override { return m_now.fetch_add(100000) + 100000; }
    void SleepSlice() override {}

private:
    std::atomic<int64_t> m_now{0};
};

class TempFolder {
public:
    TempFolder() {
        std::string name = (fs::temp_directory_path() / "orvix_playthrough_XXXXXX").string();
        if (::mkdtemp(name.data())) m_path = name;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint32_t Le(const std::vector<uint8_t>& f, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | f.at(at + size_t(i));
    return v;
}

// The first picture of a compiled container, read by the layout of board
// data: the resource table "RESH" on a 16-byte boundary after the items
// (its own offset in its second word), its offsets counted from the table,
// each picture a 16-byte header and its rows.
struct PackedPicture {
    uint16_t format = 0, width = 0, height = 0, bytesPerRow = 0;
    std::vector<uint8_t> rows;
};
bool FirstPicture(const std::vector<uint8_t>& f, PackedPicture& out) {
    for (size_t at = 16; at + 16 <= f.size(); at += 16) {
        if (std::memcmp(f.data() + at, "RESH", 4) != 0 || Le(f, at + 4, 4) != at || Le(f, at + 8, 4) == 0) continue;
        const size_t pic = at + Le(f, at + 16, 4);
        if (pic + 16 > f.size()) return false;
        out.format = uint16_t(Le(f, pic + 2, 2));
        out.width = uint16_t(Le(f, pic + 6, 2));
        out.height = uint16_t(Le(f, pic + 8, 2));
        out.bytesPerRow = uint16_t(Le(f, pic + 10, 2));
        const size_t size = Le(f, pic + 12, 4);
        if (pic + 16 + size > f.size() || size != size_t(out.bytesPerRow) * out.height) return false;
        out.rows.assign(f.begin() + long(pic + 16), f.begin() + long(pic + 16 + size));
        return true;
    }
    return false;
}

ScenarioItem Effect(uint16_t number, uint16_t frames, uint16_t delay) {
    ScenarioItem item;
    item.type = ITEM_EFFECT;
    item.subCount = 1;
    item.effect.settings = EffectSettings{number, frames, delay};
    return item;
}

// What the board shows at the end of an item, as the window took it.
struct Shown {
    std::vector<uint8_t> canvas;
    EffectRegion region;
};

// Plays `items` once from the first and keeps, for every item that showed
// frames, the last frame it showed and the region it played in.
std::vector<std::optional<Shown>> PlayOnce(CSimulationBar& bar, std::vector<ScenarioItem>& items) {
    std::vector<std::optional<Shown>> shown(items.size());
    const uint64_t done = bar.ItemsDone();
    bar.m_onFrameShown = [&] {
        if (bar.ItemsDone() - done >= items.size()) return;  // the second pass
        shown.at(size_t(bar.m_nItemIndex)) = Shown{bar.ShownCanvas(), g_simEffectContext.region};
    };
    bar.Run(items, 0);
    EXPECT_TRUE(test::PumpUntil([&] { return bar.ItemsDone() - done >= items.size(); })) << "the pass did not end";
    bar.StopSimulation();
    bar.m_onFrameShown = nullptr;
    return shown;
}

// The 96 x 32 board of the samples, in `format`, red first LED, no grid.
EditorSettings Board(uint16_t format, int width = 96, int height = 32) {
    EditorSettings s;
    s.PANELX = width;
    s.PANELY = height;
    s.MODULEX = s.MODULEY = 16;
    s.IMAGEFORMAT = format;
    s.FIRSTLED = 0x0000FF;
    return s;
}

// A Mono board was seen black for a whole run while its board data held
// the text. Here a Mono scenario file is read back, compiled and played: the
// simulated board lights a dot, in its LED colour, exactly where the
// compiled picture sets the dot's bit. The text mixes red, blue and a grey
// below every top bit, which stays dark.
TEST(SimulationPlaythrough, AMonoBoardLightsTheDotsItsCompiledBitsSet) {
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    ScenarioItem text;
    text.type = ITEM_TEXT;
    text.subCount = 1;
    text.textBlock.text = "Mono";
    text.textBlock.source =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;"
        "\\red112\\green112\\blue112;}\\f0\\fs28\\cf1 Mo\\cf2 no\\cf3 dim}";
    const std::vector<ScenarioItem> written{text, Effect(EFFECT_NO_ACTION, 10, 30)};

    ScenarioBoardSize size;
    size.panelX = 96;
    size.panelY = 32;
    size.imageFormat = IMAGE_FORMAT_MONO;
    FileResourceSource source;
    std::vector<uint8_t> file;
    ScenarioWriteReport report;
    ASSERT_TRUE(BuildScenarioFile(written, size, source, file, report)) << report.error;
    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
    ASSERT_EQ(parsed.imageFormat, IMAGE_FORMAT_MONO) << "the file's Mono reads back as Mono";

    RenderingTextRenderer fonts;
    CompileEnvironment env;
    env.sources.textRenderer = &fonts;
    env.tempFolder = temp.path() + "/";
    env.showProgress = false;
    env.settings = Board(parsed.imageFormat);
    const std::string container = temp.path() + "/mono.kbd";
    ASSERT_TRUE(CompileScenario(parsed.items, container, parsed.imageFormat, env));
    PackedPicture packed;
    ASSERT_TRUE(FirstPicture(ReadAll(container), packed));
    ASSERT_EQ(packed.format, IMAGE_FORMAT_MONO);
    ASSERT_EQ(packed.bytesPerRow, (packed.width + 7) / 8);
    auto bit = [&](int x, int y) { return (packed.rows[size_t(y) * packed.bytesPerRow + size_t(x / 8)] >> (7 - x % 8)) & 1; };

    CSimulationBar bar;
    InstantClock clock;
    bar.SetClock(&clock);
    const EditorSettings settings = Board(parsed.imageFormat);
    g_displayImageFormat.store(settings.IMAGEFORMAT);
    bar.ApplyBoardSettings(settings, true);
    std::vector<ScenarioItem> items = parsed.items;
    const std::vector<std::optional<Shown>> shown = PlayOnce(bar, items);
    ASSERT_TRUE(shown[1].has_value()) << "the effect showed no frame";

    // The LEDs as the window paints them, one pixel each.
    SimulationGeometry g;
    g.boardWidth = 96;
    g.boardHeight = 32;
    const SimulationLayout layout = ComputeSimulationLayout(g, 0);
    LedPictureInput in;
    in.canvas = shown[1]->canvas.data();
    in.canvasWidth = 96;
    in.canvasHeight = 32;
    in.format = IMAGE_FORMAT_MONO;
    in.firstLed = 0x0000FF;
    std::vector<uint8_t> leds;
    ASSERT_TRUE(BuildLedPicture(layout, in, leds));
    ASSERT_EQ(leds.size(), 96u * 32u * 3u);

    // The picture sits centred on the board, its top-left part when larger.
    const int ox = std::max(0, (96 - packed.width) / 2), oy = std::max(0, (32 - packed.height) / 2);
    int lit = 0, wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) {
            const int px = x - ox, py = y - oy;
            const bool set = px >= 0 && py >= 0 && px < packed.width && py < packed.height && bit(px, py);
            const uint8_t* led = leds.data() + (size_t(y) * 96 + size_t(x)) * 3;
            const bool red = led[0] == 0xFF && led[1] == 0 && led[2] == 0;
            const bool dark = led[0] == 0 && led[1] == 0 && led[2] == 0;
            lit += set;
            if (set ? !red : !dark) ++wrong;
            if (set != ((shown[1]->canvas[size_t(y) * 96 + size_t(x)] & 1) != 0)) ++wrong;
        }
    EXPECT_GT(lit, 40) << "the compiled text lights too few dots";
    EXPECT_EQ(wrong, 0) << "dots where the simulated board and the board data differ";
    bar.SetClock(nullptr);
}

// "Every item type", played once through as the user's Run plays it: every
// item that draws (colour, texts, character line, pictures, external
// information and the three counters) brings its own picture onto the
// board, at the end of the effect that follows it, in the region it plays
// in; and that picture is not black.
TEST(SimulationPlaythrough, TheSampleEveryItemTypeShowsEachItemThatDraws) {
    const std::string samplePath = ORVIX_SOURCE_DIR "/resources/samples/Sample/Getting started/Every item type.orx";
    const std::vector<uint8_t> file = ReadAll(samplePath);
    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    ExtractionSettings extraction;
    extraction.tempFolder = temp.path() + "/";
    extraction.scenarioTitle = "Every item type";
    const ExtractionReport extracted = ExtractResources(parsed, file, extraction);
    ASSERT_TRUE(extracted.ok) << extracted.error;

    CImagePackageList packages;
    const std::string packageDir = ORVIX_BINARY_DIR "/bin/ipack/";
    ASSERT_TRUE(packages.AddPackage(packageDir + "Orvix signs.kep"));
    const EditorSettings settings =
        Board(parsed.imageFormat, parsed.panelX.value_or(96), parsed.panelY.value_or(32));
    // Counters count to a fixed moment, so a pass across midnight reads alike.
    const WallClock wall = [] { return WallTime{std::time_t(1750000000), 0}; };

    CSimulationBar bar;
    InstantClock clock;
    bar.SetClock(&clock);
    bar.m_strFontDir = ORVIX_BINARY_DIR "/bin/font/";
    bar.m_strImagePackageDir = packageDir;
    bar.m_pImagePackages = &packages;
    bar.m_wallClock = wall;
    g_displayImageFormat.store(settings.IMAGEFORMAT);
    bar.ApplyBoardSettings(settings, true);
    std::vector<ScenarioItem> items = parsed.items;
    const std::vector<std::optional<Shown>> shown = PlayOnce(bar, items);
    bar.SetClock(nullptr);

    const uint16_t format = settings.IMAGEFORMAT;
    const int bpp = CanvasBytesPerPixel(format);
    const std::set<uint16_t> draws = {ITEM_COLOR, ITEM_TEXT,         ITEM_RTF,         ITEM_CHAR_LINE,
                                      ITEM_IMAGE, ITEM_BUILTIN_IMAGE, ITEM_EXTERNAL_INFO, ITEM_NO_ACCIDENT,
                                      ITEM_DEPT_NO_ACCIDENT, ITEM_DDAY};
    std::set<uint16_t> seen;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!draws.count(items[i].type)) continue;
        SCOPED_TRACE("item " + std::to_string(i + 1) + " of type " + std::to_string(items[i].type));
        size_t e = i + 1;
        while (e < items.size() && items[e].type != ITEM_EFFECT) ++e;
        ASSERT_LT(e, items.size()) << "no effect follows";
        ASSERT_TRUE(shown[e].has_value()) << "the effect after it showed nothing new";
        const Shown& at = *shown[e];
        const EffectRegion& r = at.region;

        // The item's own picture, as the player renders it for that region.
        ItemRenderEnvironment env;
        env.regionWidth = r.width;
        env.regionHeight = r.height;
        env.fontDir = bar.m_strFontDir;
        env.imagePackageDir = packageDir;
        env.imagePackages = &packages;
        env.tabPositions = settings.TABPOS;
        env.clock = wall;
        ScenarioItem copy = items[i];
        BoardImage image;
        ASSERT_TRUE(RenderItem(copy, format, 0, env, image).made);
        PixelBuffer picture;
        ASSERT_TRUE(ConvertBoardImage(picture, image.header, image.pixels, format));
        int lit = 0;
        for (int32_t k = 0; k < picture.size; ++k) lit += picture.pixels[size_t(k)] != 0;
        EXPECT_GT(lit, 0) << "the item draws nothing the board lights";

        // On the board: centred in the region, its top-left part when larger.
        const int ox = std::max(0, (r.width - picture.width) / 2), oy = std::max(0, (r.height - picture.height) / 2);
        const size_t boardRow = size_t(settings.PANELX) * size_t(bpp);
        int differ = 0;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const int px = x - ox, py = y - oy;
                const bool inside = px >= 0 && py >= 0 && px < picture.width && py < picture.height;
                const uint8_t* want = inside ? picture.pixels.get() + size_t(py) * size_t(picture.rowBytes) + size_t(px) * size_t(bpp)
                                             : nullptr;
                const uint8_t* got = at.canvas.data() + size_t(r.y + y) * boardRow + size_t(r.x + x) * size_t(bpp);
                for (int b = 0; b < bpp; ++b) differ += got[b] != (want ? want[b] : 0);
            }
        EXPECT_EQ(differ, 0) << "the board does not show the item's picture";
        seen.insert(items[i].type);
    }
    EXPECT_EQ(seen, draws) << "the sample holds no item of some type that draws";
}

}  // namespace
}  // namespace orvix
