// The rich-text renderer: what Load reads, how Render lays lines and runs
// out (with a rasteriser of fixed boxes, so the geometry is exact), outline
// and shadow, hostile input, and the text against unrtf.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "orvix/render/rtf_renderer.h"
#include "platform/text_encoding.h"

namespace orvix {
namespace {

// Every byte is a cell 10 pixels wide and as high as the font's pixel
// height; its ink is the rectangle from (2, 2) to (7, height - 3).
class BoxRasterizer final : public IRtfRasterizer {
public:
    static constexpr int kCell = 10;
    TextExtent Measure(const RtfRunFont& font, std::string_view bytes) override {
        ++measures;
        const int h = -font.logFont.lfHeight;
        int cell = kCell;
        if (font.logFont.lfWidth > 0) cell = font.logFont.lfWidth * 2;  // natural average width 5
        if (!bytes.empty() && bytes[0] == '\t') return {0, h};
        return {int(bytes.size()) * cell, h};
    }
    void Rasterize(const RtfRunFont& font, std::string_view bytes, TextExtent e, TextCoverage& out) override {
        out.width = e.width;
        out.height = e.height;
        out.alpha.assign(size_t(e.width) * size_t(e.height), 0);
        const int cell = e.width / std::max<int>(1, int(bytes.size()));
        (void)font;
        for (int c = 0; c < int(bytes.size()); ++c)
            for (int y = 2; y <= e.height - 3; ++y)
                for (int x = 2; x <= 7 && x < cell; ++x) out.alpha[size_t(y) * size_t(e.width) + size_t(c * cell + x)] = 255;
    }
    int measures = 0;
};

// Colour of the pixel at (x, y from the top) as 0x00RRGGBB.
uint32_t Pixel(const CRtfRenderer& r, int x, int y) {
    const uint8_t* p = r.m_pBits.data() + size_t(r.m_nHeight - 1 - y) * size_t(r.m_nRowBytes) + 3 * size_t(x);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

const char* kColours = "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue0;}";

std::string Rtf(const std::string& body) {
    return std::string("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}") +
           kColours + body + "}";
}

TEST(RtfLoad, ResultsOfBrokenAndHostileTexts) {
    const std::string deep(300, '{');
    struct Case {
        std::string text;
        int result;
    } cases[] = {
        {"{\\rtf1 A}", RTF_OK},
        {"{\\rtf1 A}}", RTF_STACK_UNDERFLOW},
        {"{\\rtf1 {A}", RTF_UNMATCHED_BRACE},
        {"{\\rtf1 \\'4g}", RTF_INVALID_HEX},
        {"{\\rtf1 \\b", RTF_END_OF_FILE},
        {"{\\rtf1 \\", RTF_END_OF_FILE},
        {"", RTF_EMPTY},
        {"{\\rtx1}", RTF_NOT_RTF},
        {"{\\rt", RTF_NOT_RTF},
        {"{\\rtf1 " + deep, RTF_NO_MEMORY},
        {"{\\rtf1 \\bin-5 AB}", RTF_OK},
        {"{\\rtf1 \\bin99999 AB}", RTF_UNMATCHED_BRACE},
        {"{\\rtf1 \\fs999999999999999 A}", RTF_OK},
        {std::string("{\\rtf1 \\'b1\\'ff\xff\xfe A}"), RTF_OK},
        {std::string("{\\rtf1 A\0B}", 11), RTF_UNMATCHED_BRACE},
    };
    for (const Case& c : cases) {
        CRtfRenderer r;
        EXPECT_EQ(r.Load(c.text), c.result) << c.text.substr(0, 40);
    }
    // \bin with a negative count reads nothing: the bytes after it are text.
    CRtfRenderer r;
    ASSERT_EQ(r.Load("{\\rtf1 \\bin-5 AB}"), RTF_OK);
    EXPECT_EQ(r.GetText(), "AB");
    ASSERT_EQ(r.Load("{\\rtf1 \\bin2 {}C}"), RTF_OK);
    EXPECT_EQ(r.GetText(), "{}C");
}

TEST(RtfLoad, LinesRunsAndProperties) {
    CRtfRenderer r;
    ASSERT_EQ(r.Load(Rtf("\\f0\\fs20 A\\par\\par B\\b0 b\\b C\\b0\\tab\\tab D\\qc5 E\\shad\\outl F"
                         "{\\*\\unknown dropped}{\\unknown kept}{\\*\\comment gone}\\ldblquote\\{\\}\\\\")),
              RTF_OK);
    const auto& lines = r.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].runs.empty());
    EXPECT_EQ(r.GetFirstLineText(), "A");
    EXPECT_EQ(r.GetText(), "A\nBbC\t\tDEFkept\"{}\\");
    const auto& runs = lines[2].runs;
    // B and b share attributes (b0 switched bold off; it was never on), C is
    // bold, each tab is a run of its own, then D and E, then F with shadow
    // and outline.
    ASSERT_GE(runs.size(), 6u);
    EXPECT_EQ(runs[0].bytes, "Bb");
    EXPECT_EQ(runs[1].bytes, "C");
    EXPECT_EQ(runs[1].style, RTF_STYLE_BOLD);
    EXPECT_EQ(runs[2].bytes, "\t");
    EXPECT_EQ(runs[3].bytes, "\t");
    EXPECT_EQ(runs[4].bytes, "DE");
    EXPECT_EQ(runs[5].style, RTF_STYLE_SHADOW | RTF_STYLE_OUTLINE);
    EXPECT_EQ(runs[0].size, 20);
    // \qc with a number still centres. A line takes the paragraph
    // properties in force at the break that starts it.
    ASSERT_EQ(r.Load(Rtf("\\qc5 X\\par\\qj Y\\par\\qr Z")), RTF_OK);
    EXPECT_EQ(r.Lines()[0].alignment, 2);
    EXPECT_EQ(r.Lines()[1].alignment, 2);
    EXPECT_EQ(r.Lines()[2].alignment, 3);
    // Tables.
    ASSERT_EQ(r.Fonts().size(), 2u);
    EXPECT_EQ(r.Fonts()[0].faceName, "Arial");
    EXPECT_EQ(r.Fonts()[1].charset, 129);
    EXPECT_EQ(r.Fonts()[1].faceName, Utf8ToCp949("굴림"));
    ASSERT_EQ(r.Colors().size(), 4u);
    EXPECT_EQ(r.Colors()[1].red, 255);
    EXPECT_EQ(r.Colors()[2].blue, 255);
    // Load of something that is not RTF only clears the stored text: the
    // lines parsed before stay.
    EXPECT_EQ(r.Load("plain"), RTF_NOT_RTF);
    EXPECT_EQ(r.Lines().size(), 3u);
}

TEST(RtfRender, GeometryOfLinesRunsTabsAndSettings) {
    BoxRasterizer box;
    struct Case {
        const char* body;
        int minWidth, topOffset, lineSpacing;
        std::vector<uint32_t> tabs;
        int width, height;
        // A pixel that must be ink (red) and one that must be back (blue).
        int inkX, inkY, backX, backY;
    } cases[] = {
        // Two 10-pixel cells at 16 px (12 pt); ink from (2, 2).
        {"\\fs24\\cf1\\highlight2 AB", 0, 0, 0, {}, 20, 16, 2, 2, 1, 1},
        // Centred in a minimum width of 96: a 40-pixel text starts at 28.
        {"\\qc\\fs24\\cf1\\highlight2 ABCD", 96, 0, 0, {}, 96, 16, 30, 2, 29, 1},
        // Right aligned.
        {"\\qr\\fs24\\cf1\\highlight2 A", 50, 0, 0, {}, 50, 16, 42, 2, 41, 1},
        // A and B on separate lines with an empty line between: B right below A.
        {"\\fs24\\cf1\\highlight2 A\\par\\par B", 0, 0, 0, {}, 10, 32, 2, 18, 2, 16},
        // Positive top offset adds rows above.
        {"\\fs24\\cf1\\highlight2 A", 0, 4, 0, {}, 10, 20, 2, 6, 2, 4},
        // Line spacing moves line n down by (n + 1) x spacing.
        {"\\fs24\\cf1\\highlight2 A\\par B", 0, 0, 3, {}, 10, 32, 2, 16 + 6 + 2, 1, 16 + 6 + 1},
        // A tab moves x to its stop and makes the line that wide.
        {"\\fs24\\cf1\\highlight2 A\\tab B", 0, 0, 0, {50}, 60, 16, 52, 2, 51, 1},
        // A tab at a stop of 0 moves nothing and adds no width.
        {"\\fs24\\cf1\\highlight2 A\\tab B", 0, 0, 0, {}, 20, 16, 12, 2, 10, 1},
        // No \fs: 16 pixels.
        {"\\cf1\\highlight2 A", 0, 0, 0, {}, 10, 16, 2, 2, 1, 1},
        // An unknown font number takes the first entry.
        {"\\f9\\fs24\\cf1\\highlight2 A", 0, 0, 0, {}, 10, 16, 2, 2, 1, 1},
    };
    for (const Case& c : cases) {
        CRtfRenderer r;
        r.SetRasterizer(&box);
        ASSERT_EQ(r.Load(Rtf(c.body)), RTF_OK) << c.body;
        r.SetMinWidth(c.minWidth);
        r.SetTopOffset(c.topOffset);
        r.SetLineSpacing(c.lineSpacing);
        for (size_t i = 0; i < c.tabs.size(); ++i) r.m_tabStops[i] = c.tabs[i];
        r.SetBackColor(0x00FFFFFF);
        ASSERT_EQ(r.Render(), 0) << c.body;
        EXPECT_EQ(r.m_nWidth, c.width) << c.body;
        EXPECT_EQ(r.m_nHeight, c.height) << c.body;
        EXPECT_EQ(r.m_nRowBytes, (3 * c.width + 3) & ~3) << c.body;
        EXPECT_EQ(Pixel(r, c.inkX, c.inkY), 0xFF0000u) << c.body;
        EXPECT_EQ(Pixel(r, c.backX, c.backY), 0x0000FFu) << c.body;
    }
}

TEST(RtfRender, NegativeTopOffsetTransparencyAndHeaders) {
    BoxRasterizer box;
    CRtfRenderer r;
    r.SetRasterizer(&box);
    ASSERT_EQ(r.Load(Rtf("\\fs30\\cf1\\highlight2 A")), RTF_OK);  // 20 pixels high
    r.SetTopOffset(-5);
    ASSERT_EQ(r.Render(), 0);
    EXPECT_EQ(r.m_nHeight, 15);
    // The top 5 rows went: the ink that began at row 2 now begins at row 0.
    EXPECT_EQ(Pixel(r, 2, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(r, 2, 14), 0x0000FFu);
    EXPECT_EQ(r.m_bmfHeader[0], 'B');
    EXPECT_EQ(r.m_bmiHeader[8], 15);
    EXPECT_EQ(r.m_bmiHeader[14], 24);
    r.SetTopOffset(-40);
    ASSERT_EQ(r.Render(), 0);
    EXPECT_EQ(r.m_nHeight, 1);

    // Transparent back: nothing but the runs is filled. Minimum sizes past
    // what a board holds fail instead of allocating.
    CRtfRenderer t;
    t.SetRasterizer(&box);
    ASSERT_EQ(t.Load(Rtf("\\fs24\\cf1\\highlight2 A")), RTF_OK);
    t.SetBackColor(0x01000000);
    t.SetMinWidth(30);
    ASSERT_EQ(t.Render(), 0);
    EXPECT_EQ(Pixel(t, 20, 5), 0u);
    t.SetMinWidth(40000);
    EXPECT_EQ(t.Render(), 2);
    t.SetMinWidth(0);
    t.SetMinHeight(1 << 30);
    EXPECT_EQ(t.Render(), 2);
    CRtfRenderer empty;
    EXPECT_EQ(empty.Render(), 1);
    EXPECT_EQ(empty.GetText(), "Null");
}

TEST(RtfRender, OutlineDrawsTheRingAndShadowFallsDownRight) {
    BoxRasterizer box;
    CRtfRenderer r;
    r.SetRasterizer(&box);
    ASSERT_EQ(r.Load(Rtf("\\fs30\\cf1\\highlight2\\outl A")), RTF_OK);  // ink x 2..7, y 2..17
    ASSERT_EQ(r.Render(), 0);
    EXPECT_EQ(Pixel(r, 1, 5), 0xFF0000u);  // ring left of the ink
    EXPECT_EQ(Pixel(r, 8, 5), 0xFF0000u);  // ring right of it
    EXPECT_EQ(Pixel(r, 4, 1), 0xFF0000u);  // ring above
    EXPECT_EQ(Pixel(r, 4, 5), 0x0000FFu);  // the letter itself is hollow
    EXPECT_EQ(Pixel(r, 0, 5), 0x0000FFu);

    CRtfRenderer s;
    s.SetRasterizer(&box);
    ASSERT_EQ(s.Load(Rtf("\\fs30\\cf1\\highlight2\\shad A")), RTF_OK);
    s.SetShadowColor(0x00FF00);  // COLORREF green
    ASSERT_EQ(s.Render(), 0);
    // Shadow length max(20 / 10, 2) = 2: one pixel down-right of the ink.
    EXPECT_EQ(Pixel(s, 8, 5), 0x00FF00u);
    EXPECT_EQ(Pixel(s, 9, 5), 0x0000FFu);
    EXPECT_EQ(Pixel(s, 5, 18), 0x00FF00u);
    EXPECT_EQ(Pixel(s, 5, 5), 0xFF0000u);
}

// Every pixel of a shadowed run against the rule itself, applied to the
// same run drawn without shadow: each pixel of neither the background nor
// the shadow colour, short of the last row and column, shades the
// background pixels of the next max(height / 10, 2) - 1 steps down and
// right. Real glyphs, long shadows, a shadow colour that is the text's.
TEST(RtfRender, ShadowFollowsTheRuleOnEveryPixel) {
    struct Case {
        const char* body;
        uint32_t shadow;  // COLORREF
        uint32_t back;    // the runs' background, 0x00RRGGBB
    } cases[] = {
        {"\\f1\\fs40\\cf1\\highlight2 AWg \\'c7\\'d1", 0x00FF00, 0x0000FF},
        {"\\f1\\fs120\\cf1\\highlight2 Wj\\par\\cf3 M", 0x00FF00, 0x0000FF},
        {"\\f0\\fs90\\cf1 X\\cf3 Y", 0x00FF00, 0},  // a text in the shadow colour casts none
        {"\\f0\\fs60\\cf1\\highlight1 Z", 0x0000FF, 0xFF0000},  // all one colour: nothing to shade
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        CRtfRenderer plain, shaded;
        ASSERT_EQ(plain.Load(Rtf(c.body)), RTF_OK);
        ASSERT_EQ(shaded.Load(Rtf(std::string("\\shad") + c.body)), RTF_OK);
        for (CRtfRenderer* r : {&plain, &shaded}) {
            r->SetShadowColor(c.shadow);
            r->SetBackColor(0x01000000);
            ASSERT_EQ(r->Render(), 0);
        }
        ASSERT_EQ(plain.m_nWidth, shaded.m_nWidth);
        ASSERT_EQ(plain.m_nHeight, shaded.m_nHeight);
        // Line by line, run by run: every run here fills its line's height
        // and starts where the last ended, so the rule runs over each run's
        // box; the boxes come from the plain picture's runs.
        const uint32_t shadowRgb = (c.shadow & 0xFF) << 16 | (c.shadow & 0xFF00) | (c.shadow >> 16 & 0xFF);
        int top = 0, shadedPixels = 0;
        for (const RtfLine& line : plain.Lines()) {
            int left = 0;
            for (const RtfRun& run : line.runs) {
                const int w = run.width, h = run.height, length = std::max(h / 10, 2);
                const int y0 = top + line.height - h;
                std::vector<uint32_t> want(size_t(w) * size_t(h));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) want[size_t(y) * size_t(w) + size_t(x)] = Pixel(plain, left + x, y0 + y);
                const uint32_t back = c.back;
                for (int y = 0; y + 1 < h; ++y)
                    for (int x = 0; x + 1 < w; ++x) {
                        const uint32_t v = Pixel(plain, left + x, y0 + y);
                        if (v == back || v == shadowRgb) continue;
                        for (int j = 1; j < length && x + j < w && y + j < h; ++j) {
                            uint32_t& t = want[size_t(y + j) * size_t(w) + size_t(x + j)];
                            if (t == back) t = shadowRgb;
                        }
                    }
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        ASSERT_EQ(Pixel(shaded, left + x, y0 + y), want[size_t(y) * size_t(w) + size_t(x)])
                            << "at " << left + x << ", " << y0 + y;
                        shadedPixels += want[size_t(y) * size_t(w) + size_t(x)] == shadowRgb;
                    }
                left += w;
            }
            top += line.height;
        }
        if (c.shadow == 0x00FF00) {
            EXPECT_GT(shadedPixels, 0);
        }
    }
}

TEST(RtfRender, WidthPercentScalesFromTheNaturalWidthFoundOnce) {
    BoxRasterizer box;
    for (int percent : {50, 200, -50}) {
        CRtfRenderer r;
        r.SetRasterizer(&box);
        ASSERT_EQ(r.Load(Rtf("\\fs24 AB")), RTF_OK);
        r.SetCharWidthPercent(percent);
        ASSERT_EQ(r.Render(), 0);
        // Natural width 5 (a cell of 10); percent of it, doubled by the box.
        EXPECT_EQ(r.m_nWidth, 2 * 2 * (5 * std::abs(percent) / 100)) << percent;
    }
    const int before = box.measures;
    CRtfRenderer again;
    again.SetRasterizer(&box);
    ASSERT_EQ(again.Load(Rtf("\\fs24 AB")), RTF_OK);
    again.SetCharWidthPercent(80);
    ASSERT_EQ(again.Render(), 0);
    // The search for the natural width was not repeated.
    EXPECT_LE(box.measures - before, 4);
}

// Lines without blank runs at their ends or inside, empty lines dropped.
std::vector<std::string> NormalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        for (size_t k; (k = line.find("\xc2\xa0")) != std::string::npos;) line.replace(k, 2, " ");
        std::string collapsed;
        for (char ch : line) {
            const bool blank = ch == ' ' || ch == '\t';
            if (blank && (collapsed.empty() || collapsed.back() == ' ')) continue;
            collapsed.push_back(blank ? ' ' : ch);
        }
        while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
        if (!collapsed.empty()) lines.push_back(collapsed);
    }
    return lines;
}

// The text as a peer reads it: unrtf's HTML output (its plain-text output
// cannot show Korean) with tags dropped and entities decoded.
std::vector<std::string> PeerLines(const std::string& rtf) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto file = dir / ("orvix_rtf_peer_" + std::to_string(::getpid()) + ".rtf");
    std::ofstream(file, std::ios::binary) << rtf;
    const std::string command =
        "unrtf --html '" + file.string() +
        "' 2>/dev/null | /usr/bin/python3 -c \"import sys,re,html;t=sys.stdin.read();"
        "t=t[t.find('<body>')+6:t.find('</body>')];t=t.replace('\\n','').replace('<br>','\\n');"
        "t=html.unescape(re.sub('<[^>]*>','',t));print(t)\"";
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) ::pclose(p);
    std::filesystem::remove(file);
    return NormalLines(out);
}

TEST(RtfText, AgreesWithUnrtfKoreanIncluded) {
    if (std::system("command -v unrtf >/dev/null 2>&1") != 0) GTEST_SKIP() << "unrtf is not installed";
    const std::string korean = Utf8ToCp949("안녕하세요 전광판");
    std::string hex;
    for (unsigned char c : korean) {
        char b[8];
        std::snprintf(b, sizeof b, c >= 0x80 ? "\\'%02x" : "%c", c);
        hex += b;
    }
    const std::string texts[] = {
        Rtf("\\f1\\fs20 " + hex + "\\par\\b Second\\b0  line\\par\\par Third {\\*\\comment no} end"),
        Rtf("\\f0 Hello {\\i world}\\line next"),
        "{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl{\\f0\\fnil\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}\\pard\\f0\\fs20 " +
            hex + " 2025\\par}",
    };
    for (const std::string& text : texts) {
        CRtfRenderer r;
        ASSERT_EQ(r.Load(text), RTF_OK);
        EXPECT_EQ(NormalLines(Cp949ToUtf8(r.GetText())), PeerLines(text)) << text;
    }
}

}  // namespace
}  // namespace orvix
