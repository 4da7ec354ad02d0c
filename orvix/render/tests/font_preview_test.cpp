// Plain text into 24-bit pixels: the picture's own layout, cells composed
// into a larger picture with clipping, the sample's placement, and a clock
// frame on an effect context.
#include <gtest/gtest.h>

#include <cstring>

#include "orvix/render/effect_context.h"
#include "orvix/render/effect_driver.h"
#include "orvix/render/font_preview.h"
#include "orvix/render/item_rendering.h"
#include "platform/text_encoding.h"

namespace orvix {
namespace {

LogFont Gulim(int pixels) {
    LogFont f;
    f.lfFaceName = "굴림";
    f.lfHeight = -pixels;
    f.lfWeight = 400;
    return f;
}

TEST(FontPreview, RenderTextMakesItsOwnPaddedBottomUpPicture) {
    CFontPreview p;
    p.m_clrText = 0x0000FF;  // red
    p.m_clrBack = 0xFF0000;  // blue
    const std::string text = Utf8ToCp949("가1");
    TextPixels px;
    ASSERT_TRUE(p.RenderText(Gulim(16), text, px));
    const TextExtent e = CFontPreview::MeasureText(Gulim(16), text);
    EXPECT_EQ(px.width, e.width);
    EXPECT_EQ(px.height, e.height);
    EXPECT_EQ(px.rowBytes, (3 * e.width + 3) & ~3);
    ASSERT_EQ(px.bits.size(), size_t(px.rowBytes) * size_t(px.height));
    bool red = false;
    for (int y = 0; y < px.height; ++y) {
        const uint8_t* row = px.bits.data() + size_t(y) * size_t(px.rowBytes);
        for (int k = 3 * px.width; k < px.rowBytes; ++k) ASSERT_EQ(row[k], 0);  // padding
        for (int x = 0; x < px.width; ++x) red |= row[3 * x + 2] == 255 && row[3 * x] == 0;
    }
    EXPECT_TRUE(red);
    // The top row of the text (blank above the glyphs) is the last row.
    const uint8_t* top = px.bits.data() + size_t(px.height - 1) * size_t(px.rowBytes);
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[2], 0);
    // Empty text makes nothing.
    EXPECT_FALSE(p.RenderText(Gulim(16), "", px));
}

TEST(FontPreview, DrawTextIntoComposesCellsAndClipsEverySide) {
    CFontPreview p;
    p.m_clrText = 0xFFFFFF;
    p.m_clrBack = 0xFF0000;  // blue background marks the cell
    const int w = 30, h = 20, row = DibRowBytes(w);
    struct Case {
        int x, y, cellW, cellH;
        int inX0, inY0, inX1, inY1;  // the cell's part inside the picture
    } cases[] = {
        {0, 0, 30, 10, 0, 0, 30, 10},    // the top 10 rows
        {-5, -3, 12, 8, 0, 0, 7, 5},     // cut at the left and the top
        {25, 15, 12, 8, 25, 15, 30, 20}, // cut at the right and the bottom
        {40, 0, 5, 5, 0, 0, 0, 0},       // wholly outside
        {0, -30, 5, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dest(size_t(row) * h + 8, 0);
        dest[size_t(row) * h] = 0xAB;  // a guard after the picture
        p.DrawTextInto(Gulim(12), "8", dest.data(), c.x, c.y, c.cellW, c.cellH, w, h);
        EXPECT_EQ(dest[size_t(row) * h], 0xAB);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* px = dest.data() + size_t(h - 1 - y) * size_t(row) + 3 * size_t(x);
                const bool inside = x >= c.inX0 && x < c.inX1 && y >= c.inY0 && y < c.inY1;
                ASSERT_EQ(px[0] != 0, inside) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

TEST(FontPreview, SampleIsCentredOrCutSymmetrically) {
    struct Case {
        int iw, ih, cw, ch;
        CFontPreview::SamplePlacement p;
    } cases[] = {
        {40, 10, 100, 30, {0, 0, 40, 10, 30, 10}},
        {140, 10, 100, 30, {20, 0, 100, 10, 0, 10}},
        {40, 50, 100, 30, {0, 10, 40, 30, 30, 0}},
    };
    for (const Case& c : cases) {
        const auto p = CFontPreview::PlaceSample(c.iw, c.ih, c.cw, c.ch);
        EXPECT_EQ(p.srcX, c.p.srcX);
        EXPECT_EQ(p.srcY, c.p.srcY);
        EXPECT_EQ(p.width, c.p.width);
        EXPECT_EQ(p.height, c.p.height);
        EXPECT_EQ(p.destX, c.p.destX);
        EXPECT_EQ(p.destY, c.p.destY);
    }
    CFontPreview sample;
    EXPECT_EQ(sample.m_strFaceName, "MS Sans Serif");
    sample.m_strText = "MS Sans Serif";
    TextPixels px;
    ASSERT_TRUE(sample.RenderSample(px));
    EXPECT_EQ(px.height, CFontPreview::MeasureText(LogFont{.lfHeight = -21, .lfFaceName = "MS Sans Serif"}, "MS Sans Serif").height);
}

TEST(ClockFrame, DrawsCentredIntoTheRegionAndTheEndlessClockNeverEnds) {
    g_displayImageFormat.store(IMAGE_FORMAT_FULL_COLOR);
    EffectContext c;
    ASSERT_TRUE(InitEffectCanvas(c, 192, 64, IMAGE_FORMAT_FULL_COLOR));
    ASSERT_TRUE(InitRegionFrame(c.regionFrame, 192, 64, IMAGE_FORMAT_FULL_COLOR));
    c.clockStyle = uint16_t(2 << 8 | 0x01);  // 22 points, white, hh:mm:ss
    c.clockSeconds = 999;
    SetEffect(c.settings, EFFECT_CLOCK, 100, 9990);
    c.work.frameIndex = 37;
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    BoardImage rendered;
    ASSERT_TRUE(RenderClock(c, IMAGE_FORMAT_FULL_COLOR, [t] { return WallTime{t, 0}; }, rendered));
    EXPECT_EQ(c.work.frameIndex, 1u);
    EXPECT_EQ(rendered.header.width, c.source.width);
    // The picture sits in the middle: the corners stay black, the middle
    // row has lit pixels.
    const PixelBuffer& f = c.regionFrame;
    EXPECT_EQ(f.pixels[0], 0);
    bool lit = false;
    for (int x = 0; x < f.width; ++x) lit |= f.pixels[size_t(32) * f.rowBytes + size_t(x)] != 0;
    EXPECT_TRUE(lit);
    const int left = (192 - c.source.width) / 2;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < left; ++x) ASSERT_EQ(f.pixels[size_t(y) * f.rowBytes + size_t(x)], 0);
    FreeEffectContext(c);
}

// A clock that moves 100 ms at every look, so frames need no real waiting.
class JumpingClock final : public EffectClock {
public:
    int64_t NowMs() override { return m_now += 100; }
    void SleepSlice() override {}

private:
    int64_t m_now = 0;
};

TEST(ClockFrame, EndlessClockRunsUntilStoppedAndTimedClocksCountIn32Bits) {
    g_displayImageFormat.store(IMAGE_FORMAT_RGY);
    EffectContext c;
    ASSERT_TRUE(InitEffectCanvas(c, 64, 16, IMAGE_FORMAT_RGY));
    ASSERT_TRUE(InitRegionFrame(c.regionFrame, 64, 16, IMAGE_FORMAT_RGY));
    ASSERT_TRUE(InitSourceImage(c.source, 64, 16, 1, IMAGE_FORMAT_RGY));
    SetEffectRegion(c.region, 0, 0, 64, 16);
    c.clockStyle = uint16_t(19 << 8);  // hhmm, 11 points
    JumpingClock clock;
    std::atomic<bool> run{true};
    EffectDriverHooks hooks;
    hooks.clock = &clock;
    BoardImage rendered;
    const std::time_t t = std::time_t(1741180000);
    hooks.drawClock = [&](EffectContext& ctx) { RenderClock(ctx, IMAGE_FORMAT_RGY, [t] { return WallTime{t, 0}; }, rendered); };
    uint32_t frames = 0;
    hooks.frameReady = [&](const EffectCanvas&) {
        if (++frames == 12000) run.store(false);
    };
    EffectRunFlags flags;
    flags.workerRun = &run;
    // 999 seconds would be 9990 frames; the endless clock goes on past them.
    c.clockSeconds = 999;
    SetEffect(c.settings, EFFECT_CLOCK, 100, 9990);
    ASSERT_TRUE(InitEffectWorkArea(c.canvas, c.region, c.work));
    EffectPassStats s = RunSimulationDriver(c, flags, hooks);
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(s.frames, 12000u);
    // 7000 seconds do not fit a 16-bit frame count: all 70000 frames play.
    hooks.drawClock = [](EffectContext&) {};
    hooks.frameReady = nullptr;
    run.store(true);
    c.clockSeconds = 7000;
    SetEffect(c.settings, EFFECT_CLOCK, 100, 0xFFFF);
    s = RunSimulationDriver(c, flags, hooks);
    EXPECT_FALSE(s.stopped);
    EXPECT_EQ(s.frames, 70000u);
    FreeEffectContext(c);
}

}  // namespace
}  // namespace orvix
