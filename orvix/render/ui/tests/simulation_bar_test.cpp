// The simulation window and its player under a real X display (Xvfb):
// what the screen shows, the timing of a playing scenario and rapid
// Stop/Run.
#include "orvix/render/ui/simulation_bar.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "orvix/render/image_format.h"
#include "orvix/render/simulation_items.h"
#include "platform/picture.h"
#include "platform/text_encoding.h"
#include "orvix/controls/testing/gui_shots.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

EditorSettings Board192x64(uint16_t format) {
    EditorSettings s;
    s.PANELX = 192;
    s.PANELY = 64;
    s.MODULEX = 32;
    s.MODULEY = 16;
    s.DOTX = s.DOTY = 3;
    s.BOARDLINE = 1;
    s.IMAGEFORMAT = format;
    return s;
}

ScenarioItem Colour(uint8_t r, uint8_t g, uint8_t b) {
    ScenarioItem item;
    item.type = ITEM_COLOR;
    item.color = ItemColor::FromRgb(r, g, b);
    return item;
}
ScenarioItem Effect(uint16_t number, uint16_t frames, uint16_t delay) {
    ScenarioItem item;
    item.type = ITEM_EFFECT;
    item.effect.settings = EffectSettings{number, frames, delay};
    return item;
}
ScenarioItem Wait(uint16_t amount, uint16_t unit) {
    ScenarioItem item;
    item.type = ITEM_WAIT;
    item.waitAmount = amount;
    item.waitUnit = unit;
    return item;
}

// A picture item showing one picture file.
ScenarioItem ImageItem(const fs::path& file) {
    ScenarioItem image;
    image.type = ITEM_IMAGE;
    ImageFileEntry entry;
    entry.attribute = 1;
    entry.path = file.string();
    entry.name = file.filename().string();
    image.images.push_back(entry);
    return image;
}

class SimulationBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A main window as the program lays it out: the view fills a
        // vertical sizer, the strip docks below it.
        m_parent = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(0, 0), wxSize(900, 700));
        m_view = new wxPanel(m_parent, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_view, 1, wxEXPAND);
        m_parent->SetSizer(sizer);
        m_parent->Show();
        m_bar = std::make_unique<CSimulationBar>();
    }
    void TearDown() override {
        m_bar.reset();
        m_parent->Destroy();
        wxTheApp->ProcessIdle();
        CSimulationBar::SetScreenWidthForTesting(0);
    }
    void CreateBar(const EditorSettings& s) {
        g_displayImageFormat.store(s.IMAGEFORMAT);
        ASSERT_TRUE(m_bar->Create(m_parent, s));
        test::PumpFor(std::chrono::milliseconds(100));
    }
    uint32_t ShownPixel(int x, int y) const {
        const auto& c = m_bar->ShownCanvas();
        const int bpp = CanvasBytesPerPixel(m_bar->m_nImageFormat);
        const size_t at = (size_t(y) * m_bar->m_nBoardWidth + x) * bpp;
        uint32_t v = 0;
        for (int b = 0; b < bpp; ++b) v |= uint32_t(c.at(at + b)) << (8 * b);
        return v;
    }

    wxFrame* m_parent = nullptr;
    wxPanel* m_view = nullptr;
    std::unique_ptr<CSimulationBar> m_bar;
};

// A 192 x 64 picture of six module-wide colour bands, darker in its lower half.
const uint32_t kBands[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFFFFFF};
uint32_t BandColour(int x, int y) {
    const uint32_t c = kBands[x / 32];
    return y < 32 ? c : (c >> 1) & 0x7F7F7F;
}

TEST_F(SimulationBarTest, ScreenShowsTitleLedBlocksInTheirColourAndModuleGrid) {
    CreateBar(Board192x64(IMAGE_FORMAT_FULL_COLOR24));
    EXPECT_EQ(m_bar->Title(), "192 x 64(6, 4)-300%");
    EXPECT_EQ(m_bar->GetTitleLabel()->GetLabel(), wxString("192 x 64(6, 4)-300%"));
    EXPECT_EQ(m_bar->DefaultSize(), wxSize(601, 211));
    const wxSize ledSize = m_bar->GetLedWindow()->GetClientSize();
    EXPECT_EQ(ledSize.y, 211);
    EXPECT_EQ(ledSize.x, m_parent->GetClientSize().x);
    // The picture (3 x 197 wide) is centred in the strip's width.
    EXPECT_EQ(m_bar->Origin(), wxPoint((ledSize.x - 591) / 2, 5));
    EXPECT_EQ(m_bar->Layout().pictureWidth, 197);
    EXPECT_EQ(m_bar->Layout().pictureHeight, 67);

    // Play a picture item and the effect that shows it, then stop.
    const fs::path dir = fs::temp_directory_path() / ("orvix_simbar_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Picture picture;
    ASSERT_TRUE(picture.Create(192, 64));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 192; ++x) picture.SetPixel(x, y, BandColour(x, y));
    ASSERT_TRUE(picture.SaveBmp((dir / "bands.bmp").string()));
    const ScenarioItem image = ImageItem(dir / "bands.bmp");
    std::vector<ScenarioItem> items{image, Effect(EFFECT_NO_ACTION, 1, 30), Wait(10, 0)};
    m_bar->Run(items, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return m_bar->ShownFrames() >= 1 && m_bar->m_nItemIndex == 2; }));
    m_bar->StopSimulation();
    EXPECT_EQ(m_bar->m_bPlaying, 0);
    m_parent->Raise();
    test::PumpFor(std::chrono::milliseconds(300));

    const fs::path shot = dir / "screen.png";
    const std::string command = "import -window root '" + shot.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Picture screen;
    ASSERT_TRUE(screen.Load(shot.string()));
    if (const char* keep = std::getenv("ORVIX_SIMULATION_SCREENSHOT")) {
        // Kept for the developer notes: the strip with its caption.
        const wxRect r = m_bar->GetStrip()->GetScreenRect();
        Picture copy = screen;
        ASSERT_TRUE(copy.Crop(uint32_t(std::max(r.x, 0)), uint32_t(std::max(r.y, 0)), uint32_t(r.width),
                              uint32_t(r.height)));
        ASSERT_TRUE(copy.SaveBmp(keep));
    }

    const wxPoint led = m_bar->GetLedWindow()->GetScreenPosition() + m_bar->Origin();
    auto screenAt = [&](int x, int y) { return screen.GetPixel(uint32_t(led.x + x), uint32_t(led.y + y)); };
    auto mapped = [](uint32_t rgb) {
        const uint32_t v = PackColour(IMAGE_FORMAT_FULL_COLOR24, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        const LedRgb c = LedColour(IMAGE_FORMAT_FULL_COLOR24, v, 0, 0);
        return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    };
    // Every pixel of every LED block has the LED's mapped colour.
    int checked = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 192; ++x) {
            const int px = (x + x / 32) * 3, py = (y + y / 16) * 3;
            const uint32_t want = mapped(BandColour(x, y));
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx) {
                    ASSERT_EQ(screenAt(px + dx, py + dy), want) << "LED " << x << "," << y;
                    ++checked;
                }
        }
    EXPECT_EQ(checked, 192 * 64 * 9);
    // Grid lines: after every 32 LEDs across and every 16 down, 3 pixels
    // wide, white in this format.
    for (int k = 1; k < 6; ++k)
        for (int y = 0; y < 67 * 3; ++y)
            for (int d = 0; d < 3; ++d) ASSERT_EQ(screenAt((33 * k - 1) * 3 + d, y), 0xFFFFFFu) << k << "," << y;
    for (int k = 1; k < 4; ++k)
        for (int x = 0; x < 197 * 3; ++x)
            for (int d = 0; d < 3; ++d) ASSERT_EQ(screenAt(x, (17 * k - 1) * 3 + d), 0xFFFFFFu) << k << "," << x;
    fs::remove_all(dir);
}

TEST_F(SimulationBarTest, StripDocksBelowTheViewAndItsCloseButtonHidesIt) {
    struct Case { int zoom; int frameWidth; };
    for (const Case c : {Case{1, 900}, Case{4, 900}, Case{3, 260}}) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom) + " width " + std::to_string(c.frameWidth));
        m_parent->SetClientSize(c.frameWidth, 600);
        EditorSettings s = Board192x64(IMAGE_FORMAT_FULL_COLOR24);
        s.DOTX = s.DOTY = c.zoom;
        CreateBar(s);
        CreateBar(s);  // a second creation replaces the strip, never adds one
        ASSERT_EQ(m_parent->GetSizer()->GetItemCount(), 2u);
        const wxRect client(wxPoint(0, 0), m_parent->GetClientSize());
        const wxRect strip = m_bar->GetStrip()->GetRect();
        const wxRect view = m_view->GetRect();
        // The strip runs along the bottom, full width; the view has the rest.
        EXPECT_EQ(strip.GetBottom(), client.GetBottom());
        EXPECT_EQ(strip.width, client.width);
        EXPECT_EQ(view.y, 0);
        EXPECT_EQ(view.GetBottom() + 1, strip.y);
        EXPECT_EQ(m_bar->GetLedWindow()->GetClientSize().y, m_bar->DefaultSize().y);
        // Title and close button share the caption row without overlapping.
        const wxRect title = m_bar->GetTitleLabel()->GetScreenRect();
        const wxRect close = m_bar->GetCloseButton()->GetScreenRect();
        EXPECT_FALSE(title.Intersects(close));
        EXPECT_LE(title.GetRight(), close.x);
        EXPECT_LT(close.GetBottom(), m_bar->GetLedWindow()->GetScreenPosition().y);
        EXPECT_GT(close.width, 0);

        wxCommandEvent click(wxEVT_BUTTON, m_bar->GetCloseButton()->GetId());
        click.SetEventObject(m_bar->GetCloseButton());
        m_bar->GetCloseButton()->ProcessWindowEvent(click);
        EXPECT_FALSE(m_bar->IsStripShown());
        EXPECT_TRUE(m_bar->IsCreated());
        EXPECT_EQ(m_view->GetSize(), client.GetSize());
        m_bar->ShowStrip(true);
        EXPECT_TRUE(m_bar->IsStripShown());
        EXPECT_EQ(m_view->GetRect(), view);
    }
    m_bar->DestroyWindow();
    EXPECT_EQ(m_parent->GetSizer()->GetItemCount(), 1u);
    EXPECT_EQ(m_view->GetSize(), m_parent->GetClientSize());
}

TEST_F(SimulationBarTest, ReCreationFollowsTheSettingsAndStopsThePlayer) {
    CreateBar(Board192x64(IMAGE_FORMAT_RGY));
    std::vector<ScenarioItem> items{Colour(0xFF, 0, 0), Effect(EFFECT_NO_ACTION, 1, 30), Wait(10, 0)};
    m_bar->Run(items, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return m_bar->m_nItemIndex == 2 && m_bar->ShownFrames() >= 1; }));
    EXPECT_EQ(ShownPixel(0, 0), 1u);  // RGY red

    EditorSettings s = Board192x64(IMAGE_FORMAT_HIGH_FULL_COLOR);
    s.PANELX = 64;
    s.PANELY = 32;
    s.MODULEX = 0;  // refused: one LED per module
    s.DOTX = s.DOTY = 2;
    s.BOARDLINE = 0;
    CreateBar(s);
    EXPECT_EQ(m_bar->m_bPlaying, 0);
    EXPECT_EQ(m_bar->m_bRunAll, 0);
    EXPECT_EQ(m_bar->Title(), "64 x 32(64, 2)-200%");
    EXPECT_EQ(m_bar->DefaultSize(), wxSize(138, 74));
    EXPECT_EQ(g_simEffectContext.canvas.width, 64);
    EXPECT_EQ(g_simEffectContext.canvas.rowBytes, 128);
    EXPECT_EQ(m_bar->ShownCanvas().size(), 64u * 32u * 2u);
    EXPECT_EQ(ShownPixel(0, 0), 0u);  // a new canvas starts black

    // A board wider than the screen: zoom 1, half-size window.
    CSimulationBar::SetScreenWidthForTesting(1920);
    s.PANELX = 2000;
    s.MODULEX = 16;
    CreateBar(s);
    EXPECT_EQ(m_bar->m_nZoomX, 1);
    EXPECT_EQ(m_bar->DefaultSize(), wxSize(1010, 26));
    // A client area smaller than the picture puts it at (5, 5).
    EXPECT_EQ(m_bar->Origin(), wxPoint(5, 5));
}

// A window made again starts black, and a frame of the run before it never
// comes back on screen, whatever the next run plays first.
TEST_F(SimulationBarTest, ANewWindowNeverShowsAFrameOfTheRunBefore) {
    const EditorSettings s = Board192x64(IMAGE_FORMAT_FULL_COLOR);
    CreateBar(s);
    std::vector<ScenarioItem> red{Colour(0xFF, 0, 0), Effect(EFFECT_NO_ACTION, 1, 30), Wait(60, 0)};
    m_bar->Run(red, 0);
    // The wait's frames change nothing: only the effect's frame is shown.
    ASSERT_TRUE(test::PumpUntil([&] { return m_bar->m_nItemIndex == 2 && m_bar->ShownFrames() >= 1; }));
    EXPECT_EQ(ShownPixel(5, 5), 0xE0u);
    m_bar->StopSimulation();
    CreateBar(s);
    EXPECT_EQ(ShownPixel(5, 5), 0u);
    std::vector<uint32_t> shown;
    m_bar->m_onFrameShown = [&] { shown.push_back(ShownPixel(5, 5)); };
    std::vector<ScenarioItem> next{Colour(0, 0xFF, 0), Wait(60, 0)};
    m_bar->Run(next, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return m_bar->m_nItemIndex == 1 && m_bar->ShownFrames() >= 1; }));
    test::PumpFor(std::chrono::milliseconds(150));
    m_bar->StopSimulation();
    m_bar->m_onFrameShown = nullptr;
    for (uint32_t v : shown) EXPECT_EQ(v, 0u);  // the wait holds the black board
    EXPECT_EQ(ShownPixel(5, 5), 0u);
}

TEST_F(SimulationBarTest, RedGreenScenarioAlternatesAboutEveryThreeSecondsOfWallTime) {
    // The player's own clock: the monotonic wall clock.
    CreateBar(Board192x64(IMAGE_FORMAT_FULL_COLOR24));
    std::vector<ScenarioItem> items{Colour(0xFF, 0, 0), Effect(EFFECT_NO_ACTION, 1, 30), Wait(3, 0),
                                    Colour(0, 0xFF, 0), Effect(EFFECT_NO_ACTION, 1, 30), Wait(3, 0)};
    const uint32_t red = PackColour(IMAGE_FORMAT_FULL_COLOR24, 0xFF, 0, 0);
    const uint32_t green = PackColour(IMAGE_FORMAT_FULL_COLOR24, 0, 0xFF, 0);
    std::vector<std::pair<Clock::time_point, uint32_t>> changes;
    m_bar->m_onFrameShown = [&] {
        const uint32_t v = ShownPixel(100, 40);
        if (changes.empty() || changes.back().second != v) changes.emplace_back(Clock::now(), v);
    };
    m_bar->Run(items, 0);
    test::PumpUntil([&] { return changes.size() >= 3; }, std::chrono::milliseconds(60000));
    m_bar->StopSimulation();
    m_bar->m_onFrameShown = nullptr;

    ASSERT_GE(changes.size(), 3u);
    for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i].second, i % 2 == 0 ? red : green) << i;
    // A wait of 3 s holds for 2.9 s (30 frames, 29 waits of 100 ms): never
    // much shorter, and longer only by a busy machine's margin (a frame due
    // while the machine is busy is shown late).
    for (size_t i = 1; i < changes.size(); ++i) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(changes[i].first - changes[i - 1].first).count();
        EXPECT_GT(ms, 2900 * 0.85) << i;
        EXPECT_LT(ms, 2900 + 2500) << i;
    }
}

TEST_F(SimulationBarTest, RapidStopAndRunNeitherHangsNorLetsAnOldRunAdvanceANewOne) {
    CreateBar(Board192x64(IMAGE_FORMAT_FULL_COLOR));
    // Rows 3 and 4: a colour that passes at once, then a long wait.
    std::vector<ScenarioItem> items{Colour(0xFF, 0, 0), Effect(EFFECT_LEFT, 40, 10), Wait(1, 0),
                                    Colour(0, 0xFF, 0), Wait(60, 0), Effect(EFFECT_RIGHT, 30, 10)};
    const auto start = Clock::now();
    for (int i = 0; i < 300; ++i) {
        const int row = 3 + i % 2;
        m_bar->Run(items, row);
        EXPECT_EQ(m_bar->m_nItemIndex, row);
        EXPECT_EQ(m_bar->m_bRunAll, 1);
        // Let the notices of the previous run (and of this one) arrive.
        for (int k = 0; k < i % 4; ++k) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
        m_bar->StopSimulation();
        EXPECT_EQ(m_bar->m_bPlaying, 0);
        ASSERT_LE(m_bar->m_nItemIndex, 4) << i;  // never past the long wait
    }
    // The stopped runs' notices are all stale: nothing advances now.
    m_bar->Run(items, 4);
    test::PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(m_bar->m_nItemIndex, 4);
    EXPECT_EQ(m_bar->m_bPlaying, 1);
    m_bar->StopSimulation();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));

    // Stop leaves the picture that was shown.
    m_bar->Run(items, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return m_bar->m_nItemIndex >= 2; }));
    m_bar->StopSimulation();
    EXPECT_EQ(ShownPixel(191, 63), 0xE0u);
    // Run does nothing while playing, and plays nothing without a timed item.
    std::vector<ScenarioItem> untimed{Colour(0, 0, 0xFF), Colour(0, 0xFF, 0)};
    m_bar->Run(untimed, 1);
    EXPECT_EQ(m_bar->m_bPlaying, 0);
    std::vector<ScenarioItem> unknown{Wait(1, 0), ScenarioItem{}};
    unknown[1].type = 0x7777;
    m_bar->Run(unknown, 0);
    EXPECT_EQ(m_bar->m_bPlaying, 0);
}

TEST_F(SimulationBarTest, LedColoursAndTabsComeFromTheCurrentSettings) {
    EditorSettings view = Board192x64(IMAGE_FORMAT_RGY);
    CreateBar(view);
    m_bar->m_settingsSource = [&view]() -> const EditorSettings* { return &view; };
    ScenarioItem tab;
    tab.type = ITEM_TAB;
    tab.tabs = {10, 20};
    std::vector<ScenarioItem> items{Colour(0xFF, 0, 0), Effect(EFFECT_NO_ACTION, 1, 30), tab, Wait(1, 0)};
    view.FIRSTLED = 0xFF0000;  // blue, changed after the window was made
    view.TABPOS = {64, 128};
    m_bar->Run(items, 0);
    EXPECT_EQ(m_bar->m_crFirstLed, 0xFF0000u);
    EXPECT_EQ(m_bar->m_tabPositions, (std::vector<uint32_t>{64, 128}));
    ASSERT_TRUE(test::PumpUntil([&] { return m_bar->m_nItemIndex == 3; }));
    EXPECT_EQ(m_bar->m_tabPositions, (std::vector<uint32_t>{10, 20}));
    m_bar->StopSimulation();
    // Painted with the LED colour of the settings: RGY value 1 is blue now.
    wxBitmap bitmap(m_bar->DefaultSize());
    wxMemoryDC dc(bitmap);
    m_bar->DrawCanvas(dc);
    dc.SelectObject(wxNullBitmap);
    const wxImage painted = bitmap.ConvertToImage();
    const wxPoint led = m_bar->Origin() + wxPoint(1, 1);
    EXPECT_EQ(painted.GetRed(led.x, led.y), 0);
    EXPECT_EQ(painted.GetBlue(led.x, led.y), 0xFF);
}

TEST_F(SimulationBarTest, ALapWithoutDisplayTimeDoesNotSpin) {
    // Counters take display time but are not rendered yet: every item of
    // the lap passes at once.
    CreateBar(Board192x64(IMAGE_FORMAT_FULL_COLOR));
    ScenarioItem counter;
    counter.type = ITEM_DDAY;
    ScenarioItem schedule;
    schedule.type = ITEM_TIME_SCHEDULE;
    std::vector<ScenarioItem> items{Colour(0xFF, 0, 0), counter, schedule};
    m_bar->Run(items, 0);
    const auto t0 = Clock::now();
    const uint64_t before = m_bar->ItemsDone();
    test::PumpFor(std::chrono::milliseconds(400));
    const uint64_t done = m_bar->ItemsDone() - before;
    // A busy machine may hold the pump past 400 ms: the bound is one item
    // per lap pause of the time that really passed.
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    m_bar->StopSimulation();
    EXPECT_GE(done, 6u);  // it goes on
    EXPECT_LE(done, 3u + static_cast<uint64_t>(passed) / CSimulationBar::kIdleLapItemMs);
    EXPECT_EQ(m_bar->m_bRunAll, 0);
    // Nothing comes after Stop.
    const uint64_t stopped = m_bar->ItemsDone();
    test::PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(m_bar->ItemsDone(), stopped);
}

TEST_F(SimulationBarTest, RegionItemsAndTheWrapToTheFirstItem) {
    CreateBar(Board192x64(IMAGE_FORMAT_FULL_COLOR));
    ScenarioItem region;
    region.type = ITEM_REGION;
    region.region = ItemRegion{0, 0, 200, 80};
    ScenarioItem half = region;
    half.region = ItemRegion{300, 32, 64, 64};
    std::vector<ScenarioItem> items{Colour(0xFF, 0, 0), Effect(EFFECT_NO_ACTION, 1, 30), half,
                                    Colour(0, 0, 0xFF), Effect(EFFECT_NO_ACTION, 1, 30), Wait(2, 1), region};
    std::vector<int> seen;
    m_bar->m_onFrameShown = [&] { seen.push_back(m_bar->m_nItemIndex); };
    m_bar->Run(items, 3);
    ASSERT_TRUE(test::PumpUntil([&] { return m_bar->m_nItemIndex == 0 || m_bar->m_nItemIndex == 1; }));
    // From item 3 on the whole board, then around to item 0.
    ASSERT_TRUE(test::PumpUntil([&] { return m_bar->m_nItemIndex == 5; }));
    m_bar->StopSimulation();
    m_bar->m_onFrameShown = nullptr;
    EXPECT_EQ(g_simEffectContext.region.x, 0);
    EXPECT_EQ(g_simEffectContext.region.y, 32);
    EXPECT_EQ(g_simEffectContext.region.width, 64);
    EXPECT_EQ(g_simEffectContext.region.height, 32);
    EXPECT_EQ(ShownPixel(10, 40), 0x03u);   // blue inside the region
    EXPECT_EQ(ShownPixel(100, 40), 0xE0u);  // red outside it
    EXPECT_EQ(ShownPixel(10, 10), 0xE0u);
}

// One member of each picture-shaping family plays in the window between two
// pictures; the scenario ends on the second picture. With
// ORVIX_EFFECT_SCREENSHOTS naming a folder, a middle frame of each effect is
// kept there as the window paints it (effect-<number>.png).
TEST_F(SimulationBarTest, PictureEffectsPlayInTheWindow) {
    EditorSettings settings = Board192x64(IMAGE_FORMAT_FULL_COLOR24);
    settings.PANELX = 96;
    settings.PANELY = 32;
    CreateBar(settings);
    const fs::path dir = fs::temp_directory_path() / ("orvix_simfx_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto pictureItem = [&](const char* name, bool bands) {
        Picture picture;
        EXPECT_TRUE(picture.Create(96, 32));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 96; ++x)
                picture.SetPixel(x, y, bands ? BandColour(x * 2, y * 2)
                                             : ((x / 8 + y / 8) % 2 ? 0xFF8000u : 0x2040FFu));
        EXPECT_TRUE(picture.SaveBmp((dir / name).string()));
        return ImageItem(dir / name);
    };
    const ScenarioItem bands = pictureItem("bands.bmp", true);
    const ScenarioItem checks = pictureItem("checks.bmp", false);
    // Number, frames, and the frame kept as a screenshot (about the middle).
    struct Member { uint16_t number, frames; int middle; };
    const Member members[] = {{9, 60, 70},  {23, 30, 110}, {102, 38, 16}, {303, 10, 4},
                              {411, 20, 6}, {501, 30, 7},  {20, 60, 3}};
    std::vector<ScenarioItem> items;
    std::map<int, const Member*> effectAt;
    for (size_t i = 0; i < std::size(members); ++i) {
        items.push_back(i % 2 ? checks : bands);
        effectAt[int(items.size())] = &members[i];
        items.push_back(Effect(members[i].number, members[i].frames, 5));
    }
    const int waitIndex = int(items.size());
    items.push_back(Wait(50, 0));

    const char* keep = std::getenv("ORVIX_EFFECT_SCREENSHOTS");
    std::map<uint16_t, int> shown;
    m_bar->m_onFrameShown = [&] {
        auto it = effectAt.find(m_bar->m_nItemIndex);
        if (it == effectAt.end()) return;
        const Member& m = *it->second;
        if (++shown[m.number] != m.middle || !keep) return;
        std::vector<uint8_t> rgb;
        LedPictureInput in;
        in.canvas = m_bar->ShownCanvas().data();
        in.canvasWidth = m_bar->m_nBoardWidth;
        in.canvasHeight = m_bar->m_nBoardHeight;
        in.format = m_bar->m_nImageFormat;
        if (!BuildLedPicture(m_bar->Layout(), in, rgb)) return;
        const int w = m_bar->Layout().pictureWidth * m_bar->Layout().geometry.zoomX;
        const int h = m_bar->Layout().pictureHeight * m_bar->Layout().geometry.zoomY;
        wxImage image(w, h, rgb.data(), true);
        image.SaveFile(wxString::Format("%s/effect-%u.png", keep, unsigned(m.number)), wxBITMAP_TYPE_PNG);
    };
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    m_bar->Run(items, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return m_bar->m_nItemIndex == waitIndex; }, std::chrono::milliseconds(60000)));
    m_bar->StopSimulation();
    m_bar->m_onFrameShown = nullptr;
    for (const Member& m : members) EXPECT_GE(shown[m.number], 1) << m.number;
    // Effect 20 ended on the picture it brought: the bands.
    auto mapped = [](uint32_t rgb) {
        return PackColour(IMAGE_FORMAT_FULL_COLOR24, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    };
    for (int y = 0; y < 32; y += 5)
        for (int x = 0; x < 96; x += 7) EXPECT_EQ(ShownPixel(x, y), mapped(BandColour(x * 2, y * 2))) << x << "," << y;
    fs::remove_all(dir);
}

// A region effect stored with 0 steps still moves: the step plans its own
// frames, so the window zooms from the whole board into its top-left
// quarter over several frames and ends there.
TEST_F(SimulationBarTest, ARegionEffectStoredWithoutStepsStillMoves) {
    EditorSettings settings = Board192x64(IMAGE_FORMAT_FULL_COLOR24);
    settings.PANELX = 96;
    settings.PANELY = 32;
    CreateBar(settings);
    const fs::path dir = fs::temp_directory_path() / ("orvix_simpan_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Picture picture;
    ASSERT_TRUE(picture.Create(96, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) picture.SetPixel(x, y, BandColour(x * 2, y * 2));
    ASSERT_TRUE(picture.SaveBmp((dir / "bands.bmp").string()));
    const ScenarioItem image = ImageItem(dir / "bands.bmp");
    ScenarioItem pan;
    pan.type = ITEM_REGION_EFFECT;
    pan.panZoom.endWidth = 48, pan.panZoom.endHeight = 16;
    pan.panZoom.duration = 600;
    pan.panZoom.steps = 0;
    std::vector<ScenarioItem> items{image, Effect(EFFECT_NO_ACTION, 1, 30), pan, Wait(50, 0)};
    int panFrames = 0;
    m_bar->m_onFrameShown = [&] { panFrames += m_bar->m_nItemIndex == 2; };
    m_bar->Run(items, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return m_bar->m_nItemIndex == 3; }, std::chrono::milliseconds(30000)));
    m_bar->StopSimulation();
    m_bar->m_onFrameShown = nullptr;
    EXPECT_GT(panFrames, 2);
    // The end window is the picture's top-left quarter shown twice as
    // large: its first three bands, each 32 columns wide, fill the board
    // (looked at away from the bands' edges).
    auto mapped = [](uint32_t rgb) {
        return PackColour(IMAGE_FORMAT_FULL_COLOR24, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    };
    for (int y = 0; y < 32; y += 5)
        for (int x : {4, 16, 28, 36, 48, 60, 68, 80, 92})
            EXPECT_EQ(ShownPixel(x, y), mapped(BandColour(x, y))) << x << "," << y;
    fs::remove_all(dir);
}

// Counts the lit pixels of the canvas on screen.
int LitPixels(const std::vector<uint8_t>& canvas) {
    int lit = 0;
    for (uint8_t b : canvas) lit += b != 0;
    return lit;
}

TEST_F(SimulationBarTest, EveryKindOfItemShowsAndStopRunDuringClockAndMovieFramesNeverHangs) {
    CreateBar(Board192x64(IMAGE_FORMAT_FULL_COLOR));
    const fs::path dir = fs::temp_directory_path() / ("orvix_simitems_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string peer = std::string(ORVIX_SOURCE_DIR) + "/orvix/render/tests/item_peer.py";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + peer + "' gif '" + (dir / "a.gif").string() + "' 200 4").c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + peer + "' movie '" + (dir / "m.mov").string() +
                           "' 96 48 60 96x48,80x40,96x48,64x32,96x48")
                              .c_str()),
              0);
    m_bar->m_strFontDir = std::string(ORVIX_BINARY_DIR) + "/bin/font/";

    ScenarioItem text;
    text.type = ITEM_RTF;
    text.textBlock.source = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}"
                            "{\\colortbl;\\red255\\green255\\blue0;}\\f0\\fs36\\cf1 " +
                            Utf8ToCp949("전광판") + " LED}";
    ScenarioItem clock;
    clock.type = ITEM_CLOCK;
    clock.clockStyle = uint16_t(3 << 8 | 0x01);  // h:mm:ss with AM/PM, 22 points
    clock.clockSeconds = 3;
    ScenarioItem gif;
    gif.type = ITEM_ANIMATION;
    gif.images.resize(1);
    gif.images[0].path = (dir / "a.gif").string();
    ScenarioItem movie;
    movie.type = ITEM_MOVIE;
    movie.tail.moviePath = (dir / "m.mov").string();
    movie.tail.repeatCount = 2;
    ScenarioItem counter;
    counter.type = ITEM_DDAY;
    counter.dday.targetDate = 991231;
    counter.dday.displayFormat = 1;
    counter.dday.sizeIndex = 3;
    counter.dday.colorIndex = COLOR_GREEN;
    std::vector<ScenarioItem> items{text,  Effect(EFFECT_NO_ACTION, 20, 50), clock, gif, movie, counter,
                                    Effect(EFFECT_NO_ACTION, 20, 50)};

    const char* shots = std::getenv("ORVIX_ITEM_SCREENSHOTS");
    auto capture = [&](const char* name) {
        if (!shots) return;
        const wxSize size = m_bar->GetLedWindow()->GetClientSize();
        wxBitmap bitmap(size);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            m_bar->DrawCanvas(dc);
        }
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        bitmap.ConvertToImage().SaveFile(wxString::FromUTF8((fs::path(shots) / name).string()), wxBITMAP_TYPE_PNG);
    };
    // Each timed item shows its picture; untimed ones show with the effect after them.
    struct Phase {
        int index;
        const char* shot;
    } phases[] = {{1, "simulation-text.png"},  {2, "simulation-clock.png"}, {3, "simulation-animation.png"},
                  {4, "simulation-movie.png"}, {6, "simulation-counter.png"}};
    m_bar->Run(items, 0);
    for (const Phase& ph : phases) {
        ASSERT_TRUE(test::PumpUntil([&] { return m_bar->m_nItemIndex == ph.index; }, std::chrono::milliseconds(20000)))
            << ph.shot;
        const uint64_t before = m_bar->ShownFrames();
        ASSERT_TRUE(test::PumpUntil([&] { return m_bar->ShownFrames() > before + 1 || m_bar->m_nItemIndex != ph.index; }));
        EXPECT_GT(LitPixels(m_bar->ShownCanvas()), 50) << ph.shot;
        capture(ph.shot);
    }
    m_bar->StopSimulation();
    // The clock item took its 3 s of frames; now stop and run again while
    // clock and movie frames are being made.
    for (int round = 0; round < 4; ++round) {
        for (int index : {2, 4}) {
            m_bar->Run(items, index);
            const uint64_t before = m_bar->ShownFrames();
            ASSERT_TRUE(test::PumpUntil([&] { return m_bar->ShownFrames() > before; }));
            const auto t0 = Clock::now();
            m_bar->StopSimulation();
            EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
            EXPECT_EQ(m_bar->m_bPlaying, 0);
        }
    }
    // A movie whose file has gone is passed over.
    fs::remove(dir / "m.mov");
    m_bar->Run(items, 4);
    ASSERT_TRUE(test::PumpUntil([&] { return m_bar->m_nItemIndex == 6; }));
    m_bar->StopSimulation();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orvix
