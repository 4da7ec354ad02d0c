// The effect preview under a real X display (Xvfb): what it paints, which
// sample it plays, how plays replace each other and how long they take,
// and a preview playing beside the simulation.
#include "orvix/render/ui/effect_preview.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "orvix/render/image_format.h"
#include "orvix/render/ui/simulation_bar.h"
#include "platform/picture.h"
#include "platform/testing/recording_ui.h"
#include "resources/preview_samples.h"
#include "orvix/controls/testing/gui_shots.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The delay is the time between two frames in milliseconds: 20 frames at 50 ms have 19 waits, so
// at least 950 ms. An item of one frame has no wait between frames.
ScenarioItem EffectItem(uint16_t number, uint16_t frames, uint16_t delay) {
    ScenarioItem item;
    item.type = ITEM_EFFECT;
    item.effect.settings = EffectSettings{number, frames, delay};
    return item;
}

// The picture a sample becomes in the preview: packed into the format,
// converted and centred into width x height.
std::vector<uint8_t> Expected(const Picture& picture, uint16_t format, int width, int height) {
    BoardImage board;
    EXPECT_TRUE(MakeBoardImage(format, picture.Bits(), uint16_t(picture.Width()), uint16_t(picture.Height()),
                               picture.Stride(), true, board));
    // The steps depend on each other: the work area is made from the canvas and the region, so
    // both are set up before it, and the source must be converted before it can be centred in the
    // target. At 96 x 32 in format 32 the result has 96 * 32 * 4 = 12288 bytes.
    EffectContext c;
    InitEffectCanvas(c, width, height, format);
    InitRegionFrame(c.regionFrame, width, height, format);
    SetEffectRegion(c.region, 0, 0, width, height);
    EXPECT_TRUE(ConvertBoardImage(c.source, board));
    InitEffectWorkArea(c.canvas, c.region, c.work);
    CentreSourceInTarget(c);
    return std::vector<uint8_t>(c.work.target.get(), c.work.target.get() + c.regionFrame.size);
}

Picture Sample(const char* name) {
    Picture p;
    EXPECT_TRUE(p.Decode(FindPreviewSample(name)));
    return p;
}

class EffectPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The display format is a global that the tests change, so it is kept here and put back in
        // TearDown for the next test.
        m_saved = g_displayImageFormat;
        m_dir = fs::temp_directory_path() / ("orvix_preview_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_parent = new wxFrame(nullptr, wxID_ANY, "preview", wxPoint(0, 0), wxSize(240, 120));
        // The control leaves a border of 2 pixels around 96 x 32 LEDs at one pixel each: 2 + 96 +
        // 2 = 100 and 2 + 32 + 2 = 36.
        m_preview = new CEffectPreview(m_parent, wxID_ANY, wxPoint(10, 10), wxSize(100, 36));
        // The "maker" folder is not created here, so the preview falls back on the built-in
        // picture until a test writes this file.
        m_preview->m_strMakerBitmap = (m_dir / "maker" / "maker.bmp").string();
        m_parent->Show();
        test::PumpFor(std::chrono::milliseconds(100));
    }
    void TearDown() override {
        m_parent->Destroy();
        // Deletes the queued frame with its preview now, before the format is restored and the
        // folder is removed.
        wxTheApp->ProcessIdle();
        g_displayImageFormat = m_saved;
        fs::remove_all(m_dir);
    }
    void Setup(uint16_t format, int w = 96, int h = 32) {
        g_displayImageFormat = format;
        m_preview->Setup(w, h);
    }
    // The extra 50 ms after the end of the play let notices still queued reach the control, so
    // that ShownCanvas holds the last frame when a test compares it. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void PlayToEnd(const ScenarioItem& item) {
        m_preview->Play(item);
        ASSERT_TRUE(test::PumpUntil([&] { return !m_preview->IsPlaying(); }));
        test::PumpFor(std::chrono::milliseconds(50));
    }
    // The screen under the control, 100 x 36 pixels from its corner.
    Picture Screen(const char* keepAs = nullptr) {
        // The capture takes the root window, so the frame is raised first: a window above it would
        // be captured in its place. Update paints at once, and the pause gives the display time to
        // show it. The ImageMagick program `import` must be on the path.
        m_parent->Raise();
        m_preview->Refresh();
        m_preview->Update();
        test::PumpFor(std::chrono::milliseconds(200));
        const fs::path shot = m_dir / "screen.png";
        EXPECT_EQ(std::system(("import -window root '" + shot.string() + "'").c_str()), 0);
        Picture screen;
        EXPECT_TRUE(screen.Load(shot.string()));
        const wxPoint at = m_preview->GetScreenPosition();
        EXPECT_TRUE(screen.Crop(uint32_t(at.x), uint32_t(at.y), 100, 36));
        if (keepAs)
            if (const char* folder = std::getenv("ORVIX_PREVIEW_SCREENSHOTS"))
                EXPECT_TRUE(screen.SaveBmp(std::string(folder) + "/" + keepAs));
        return screen;
    }

    uint16_t m_saved = 0;
    fs::path m_dir;
    wxFrame* m_parent = nullptr;
    CEffectPreview* m_preview = nullptr;
};

TEST_F(EffectPreviewTest, AFreshPreviewPaintsWhiteOnly) {
    const Picture screen = Screen();
    for (uint32_t y = 0; y < 36; ++y)
        for (uint32_t x = 0; x < 100; ++x) ASSERT_EQ(screen.GetPixel(x, y), 0xFFFFFFu) << x << "," << y;
    EXPECT_EQ(m_preview->m_nWidth, 96);
    // Setup has not been called here, so these are the control's own starting values.
    EXPECT_EQ(m_preview->m_ptOrigin, wxPoint(2, 2));
}

TEST_F(EffectPreviewTest, MakerPictureFirstThenTheSampleInTurn) {
    Setup(IMAGE_FORMAT_FULL_COLOR24);
    // Without a maker picture in the asset folder: the built-in one.
    PlayToEnd(EffectItem(EFFECT_NO_ACTION, 1, 30));
    // With FULL_COLOR24 set, the canvas is compared in format 32, which has four bytes per LED.
    EXPECT_EQ(m_preview->ShownCanvas(), Expected(Sample("IDR_JPG_TORVANE"), 32, 96, 32));
    PlayToEnd(EffectItem(EFFECT_NO_ACTION, 1, 30));
    EXPECT_EQ(m_preview->ShownCanvas(), Expected(Sample("IDR_JPG_SAMPLE"), 32, 96, 32));
    const Picture screen = Screen("effect-preview-sample.bmp");
    // One screen pixel per LED at (2, 2), white around it.
    EXPECT_EQ(screen.GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(screen.GetPixel(99, 35), 0xFFFFFFu);
    // The canvas stores an LED with its lowest byte first. The first three bytes are joined into
    // one value, which LedColour turns into the colour expected on screen.
    const LedRgb led = LedColour(32, uint32_t(m_preview->ShownCanvas()[0]) | m_preview->ShownCanvas()[1] << 8 |
                                         m_preview->ShownCanvas()[2] << 16, 0, 0);
    EXPECT_EQ(screen.GetPixel(2, 2), uint32_t(led.r) << 16 | uint32_t(led.g) << 8 | led.b);

    // A maker picture of its own (smaller than the preview: centred).
    fs::create_directories(m_dir / "maker");
    Picture maker;
    ASSERT_TRUE(maker.Create(40, 10));
    for (uint32_t x = 0; x < 40; ++x) maker.SetPixel(x, 3, 0x00FF00);
    ASSERT_TRUE(maker.SaveBmp(m_preview->m_strMakerBitmap));
    // Resize puts the turn back to the start, so the next play takes the maker picture again and
    // finds the file just written.
    m_preview->Resize(96, 32);
    PlayToEnd(EffectItem(EFFECT_NO_ACTION, 1, 30));
    EXPECT_EQ(m_preview->ShownCanvas(), Expected(maker, 32, 96, 32));
}

TEST_F(EffectPreviewTest, PlaysReplaceEachOtherAndResizeStopsAPlay) {
    Setup(IMAGE_FORMAT_HIGH_FULL_COLOR);
    // 30 frames at 500 ms have 29 waits, or 14.5 s, so this play is still running when the second
    // one begins.
    m_preview->Play(EffectItem(601, 30, 500));
    ASSERT_TRUE(test::PumpUntil([&] { return m_preview->ShownFrames() >= 1; }));
    // The second play stops the first and starts again with the sample.
    m_preview->Play(EffectItem(EFFECT_NO_ACTION, 1, 30));
    ASSERT_TRUE(test::PumpUntil([&] { return !m_preview->IsPlaying(); }));
    test::PumpFor(std::chrono::milliseconds(50));
    // The play that was cut short has used up the maker picture's turn, so the second one shows
    // the sample.
    EXPECT_EQ(m_preview->ShownCanvas(), Expected(Sample("IDR_JPG_SAMPLE"), 16, 96, 32));

    // Resize during a play: the play stops at once, and the next play
    // shows the maker picture again.
    for (auto [w, h] : {std::pair{64, 16}, std::pair{1, 1}, std::pair{4096, 256}}) {
        // 300 frames at 20 ms last about 6 s, so the play cannot end by itself here. No events are
        // pumped between Resize and the check after it, so the stop must be complete when Resize
        // returns.
        m_preview->Play(EffectItem(1003, 300, 20));
        ASSERT_TRUE(m_preview->IsPlaying());
        m_preview->Resize(w, h);
        EXPECT_FALSE(m_preview->IsPlaying()) << w;
        EXPECT_EQ(m_preview->m_nSampleCount, 0);
    }
    m_preview->Resize(64, 16);
    PlayToEnd(EffectItem(EFFECT_NO_ACTION, 1, 30));
    EXPECT_EQ(m_preview->ShownCanvas(), Expected(Sample("IDR_JPG_TORVANE"), 16, 64, 16));
}

TEST_F(EffectPreviewTest, TwentyFramesAtFiftyMillisecondsTakeAboutASecond) {
    Setup(IMAGE_FORMAT_FULL_COLOR24);
    const auto t0 = Clock::now();
    m_preview->Play(EffectItem(701, 20, 50));
    ASSERT_TRUE(test::PumpUntil([&] { return !m_preview->IsPlaying(); }));
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // 19 waits of 50 ms at least; generous above for a loaded machine.
    EXPECT_GE(seconds, 0.95);
    EXPECT_LT(seconds, 10.0);
    test::PumpFor(std::chrono::milliseconds(50));
    // The last frame, the picture itself, stays.
    EXPECT_EQ(m_preview->ShownCanvas(), Expected(Sample("IDR_JPG_TORVANE"), 32, 96, 32));
    test::PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(m_preview->ShownCanvas(), Expected(Sample("IDR_JPG_TORVANE"), 32, 96, 32));
}

TEST_F(EffectPreviewTest, TwoColourAndMonoBoards) {
    // RGY: only red, green and yellow (and black) on screen.
    Setup(IMAGE_FORMAT_RGY);
    PlayToEnd(EffectItem(EFFECT_NO_ACTION, 1, 30));
    const Picture screen = Screen("effect-preview-rgy.bmp");
    std::set<uint32_t> colours;
    // The bounds cover just the 96 x 32 LEDs. The white border around them would fail the colour
    // check.
    for (uint32_t y = 2; y < 34; ++y)
        for (uint32_t x = 2; x < 98; ++x) colours.insert(screen.GetPixel(x, y));
    for (uint32_t c : colours) EXPECT_TRUE(c == 0 || c == 0xFF0000 || c == 0x00FF00 || c == 0xFFFF00) << std::hex << c;
    EXPECT_GE(colours.size(), 3u);
    // Mono: packed and painted as the simulation paints it, not black.
    Setup(IMAGE_FORMAT_MONO);
    PlayToEnd(EffectItem(EFFECT_NO_ACTION, 1, 30));
    bool lit = false;
    for (size_t i = 0; i < m_preview->PaintedPicture().size(); i += 3) lit |= m_preview->PaintedPicture()[i] != 0;
    EXPECT_TRUE(lit);
}

TEST_F(EffectPreviewTest, ABrokenMakerPictureIsReportedAndThePlayGoesOnBlack) {
    test::RecordingUi ui;
    fs::create_directories(m_dir / "maker");
    // A bitmap header that claims 20000 x 20000 pixels of 24 bits, with
    // no pixels after it.
    std::string huge(54, '\0');
    // Writes the low `bytes` bytes of `v` with the lowest first, as bitmap headers need: 20000 is
    // 0x4E20 and becomes 20 4E 00 00.
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) huge[at + i] = char(v >> (8 * i));
    };
    huge[0] = 'B', huge[1] = 'M';
    // A row takes 20000 * 3 = 60000 bytes, a multiple of four and so without padding. The claimed
    // file size is 1,200,000,054 bytes, which still fits in 32 bits.
    put(2, 54u + 20000u * 60000u, 4);
    put(10, 54, 4), put(14, 40, 4), put(18, 20000, 4), put(22, 20000, 4);
    put(26, 1, 2), put(28, 24, 2);
    for (const std::string& content : {std::string("BM not a bitmap"), std::string(), huge}) {
        FILE* f = std::fopen(m_preview->m_strMakerBitmap.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        // Setup starts the turn again, so each round reads the maker file. Without it the second
        // round would take the sample.
        Setup(IMAGE_FORMAT_FULL_COLOR24);
        PlayToEnd(EffectItem(EFFECT_NO_ACTION, 1, 30));
        EXPECT_EQ(m_preview->ShownCanvas(), std::vector<uint8_t>(96 * 32 * 4, 0));
    }
    EXPECT_EQ(ui.messages.size(), 3u);
    // The next play takes the sample as usual.
    PlayToEnd(EffectItem(EFFECT_NO_ACTION, 1, 30));
    EXPECT_EQ(m_preview->ShownCanvas(), Expected(Sample("IDR_JPG_SAMPLE"), 32, 96, 32));
}

TEST_F(EffectPreviewTest, PlaysBesideTheSimulation) {
    EditorSettings s;
    s.PANELX = 64, s.PANELY = 16, s.IMAGEFORMAT = IMAGE_FORMAT_HIGH_FULL_COLOR;
    g_displayImageFormat = s.IMAGEFORMAT;
    CSimulationBar bar;
    ASSERT_TRUE(bar.Create(m_parent, s));
    Setup(IMAGE_FORMAT_HIGH_FULL_COLOR);
    ScenarioItem colour;
    colour.type = ITEM_COLOR;
    colour.color = ItemColor::FromRgb(0xFF, 0, 0);
    // The colour takes no display time, and the two effects bring 20 + 10 = 30 frames a lap. The
    // wait below asks for more than 20 new simulation frames as well as the end of the preview's
    // play, so both players must make progress.
    std::vector<ScenarioItem> items{colour, EffectItem(1003, 20, 20), EffectItem(8001, 10, 20)};
    bar.Run(items, 0);
    m_preview->Play(EffectItem(701, 30, 20));
    const uint64_t simStart = bar.ShownFrames();
    ASSERT_TRUE(test::PumpUntil([&] { return !m_preview->IsPlaying() && bar.ShownFrames() > simStart + 20; }));
    EXPECT_GE(m_preview->ShownFrames(), 2u);
    // The player keeps a pointer to `items`, which is declared after `bar` and therefore destroyed
    // before it. Stopping joins the worker and ends the playing while the list still exists.
    bar.StopSimulation();
    bar.DestroyWindow();
}

}  // namespace
}  // namespace orvix
