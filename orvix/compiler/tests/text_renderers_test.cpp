// The compile's real text renderers: a Korean rich text and a character
// line become pictures with lit pixels in the colours asked for; what
// cannot be drawn gives false, never an empty picture.
#include "orvix/compiler/text_renderers.h"
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orvix;

namespace {

int PixelsOf(const Picture& p, uint32_t rgb) {
    int n = 0;
    for (uint32_t y = 0; y < p.Height(); ++y)
        for (uint32_t x = 0; x < p.Width(); ++x) n += p.GetPixel(x, y) == rgb;
    return n;
}

TEST(CompileTextRenderers, RichTextAndCharacterLineDrawWithTheInstalledFonts) {
    RenderingTextRenderer renderer;
    const std::vector<uint32_t> tabs(256, 0);

    TextRenderJob text;
    text.rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset129 " + Utf8ToCp949("굴림") +
               ";}}{\\colortbl;\\red255\\green255\\blue0;}\\f0\\fs32\\cf1 " + Utf8ToCp949("전광판") + " LED\\par}";
    text.tabs = &tabs;
    text.smoothing = 2;  // hard edges: every lit pixel is the text colour
    Picture rich;
    ASSERT_TRUE(renderer.RenderText(text, rich));
    EXPECT_GT(rich.Width(), 40u);
    EXPECT_GE(rich.Height(), 16u);
    EXPECT_GT(PixelsOf(rich, 0xFFFF00), 20);

    CharLineJob line;
    line.text = Utf8ToCp949("안녕 123");
    line.faceName = Utf8ToCp949("돋움");
    line.heightPixels = -16;
    line.textColor = 0x0000FF;  // red as a COLORREF
    line.backColor = 0;
    Picture drawn;
    ASSERT_TRUE(renderer.RenderCharLine(line, drawn));
    EXPECT_GT(drawn.Width(), 20u);
    EXPECT_GT(drawn.Height(), 8u);
    int reddish = 0;
    for (uint32_t y = 0; y < drawn.Height(); ++y)
        for (uint32_t x = 0; x < drawn.Width(); ++x) {
            const uint32_t c = drawn.GetPixel(x, y);
            reddish += (c >> 16) > 0x80 && (c & 0xFFFF) == 0;
        }
    EXPECT_GT(reddish, 10);
}

TEST(CompileTextRenderers, NothingToDrawIsFalse) {
    RenderingTextRenderer renderer;
    Picture out;
    TextRenderJob empty;
    EXPECT_FALSE(renderer.RenderText(empty, out));
    TextRenderJob notRtf;
    notRtf.rtf = "plain words";
    EXPECT_FALSE(renderer.RenderText(notRtf, out));
    CharLineJob line;
    line.faceName = "Arial";
    line.heightPixels = -16;
    EXPECT_FALSE(renderer.RenderCharLine(line, out));  // no text
}

} // namespace
