// The text entry's RTF: what the editor writes reads back through the
// board renderer to the same picture and, through the independent reader
// unrtf, to the same plain text; hostile RTF loads without harm. The
// counter dialogs' digit sample is drawn from the real glyph files.
#include "orvix/model/rich_text.h"
#include "orvix/render/item_rendering.h"
#include "orvix/render/rich_text_reader.h"
#include "orvix/render/rtf_renderer.h"
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orvix;

namespace {

const std::string kFontDir = std::string(ORVIX_BINARY_DIR) + "/bin/font/";

std::string UnrtfText(const std::string& rtf) {
    char name[] = "/tmp/orvix-rtf-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return "mkstemp failed";
    ::close(fd);
    std::ofstream(name, std::ios::binary) << rtf;
    std::string out;
    if (FILE* p = ::popen((std::string("unrtf --text --nopict '") + name + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    std::remove(name);
    // unrtf's text output opens with a comment block of its own.
    std::string text;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        if (line.rfind("###", 0) != 0 && line.rfind("-----", 0) != 0) text += line + "\n";
        at = end + 1;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    while (!text.empty() && text.front() == '\n') text.erase(0, 1);
    return text;
}

std::vector<uint8_t> RenderBits(const std::string& rtf, int& w, int& h) {
    CRtfRenderer r;
    r.Load(rtf);
    if (r.Render() != 0) return {};
    w = r.m_nWidth, h = r.m_nHeight;
    return r.m_pBits;
}

} // namespace

TEST(RichTextRtf, RoundTripThroughRendererAndUnrtf) {
    // Three centred paragraphs, a Korean run, bold 20 pt red.
    const std::string input = "{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl{\\f0\\fnil\\fcharset129 NanumGothic;}}"
                              "{\\colortbl ;\\red255\\green0\\blue0;}"
                              "\\pard\\qc\\f0\\fs40\\cf1\\b Orvix\\par \\'c7\\'d1\\'b1\\'b9 2026\\par third line}";
    const std::string output = WriteRtf(ReadRichText(input, 0xFFFF));
    ASSERT_EQ(output.rfind("{\\rtf", 0), 0u);
    const RichTextDocument doc = ReadRichText(output, 0xFFFF);
    ASSERT_EQ(doc.paragraphs.size(), 3u);
    EXPECT_EQ(doc.paragraphs[1].runs.at(0).text, "한국 2026");
    EXPECT_EQ(doc.paragraphs[1].alignment, 2);
    EXPECT_TRUE(doc.paragraphs[1].runs[0].bold);
    EXPECT_EQ(doc.paragraphs[1].runs[0].halfPoints, 40);
    EXPECT_EQ(doc.paragraphs[1].runs[0].colour, 0x0000FFu);

    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const auto a = RenderBits(input, w1, h1);
    const auto b = RenderBits(output, w2, h2);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    EXPECT_TRUE(a == b) << "the rewritten RTF renders differently";

    EXPECT_EQ(UnrtfText(output), UnrtfText(input));
    EXPECT_NE(UnrtfText(output).find("third line"), std::string::npos);
}

TEST(RichTextRtf, HostileInputLoadsAsFarAsSound) {
    const char* cases[] = {
        "{\\rtf1 {\\b unclosed",
        "{\\rtf1 }}}} extra}",
        "{\\rtf1 \\fs1000000000 big}",
        "{\\rtf1 \\'zz bad hex}",
        "{\\rtf1 \\u-5? negative \\u-70000?}",
        "{\\rtf1 \\unknownword123 text \\cf999 \\f999 x}",
        "",
        "not rtf at all",
        "{\\rtf1 {\\fonttbl{\\f0\\fcharset129",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        const std::string out = WriteRtf(ReadRichText(c, 0));
        EXPECT_EQ(out.rfind("{\\rtf", 0), 0u);
        CRtfRenderer r;
        r.Load(out);  // what we write is always sound
    }
    // Text the font table cannot hold goes out as \uN with a "?" stand-in.
    RichTextDocument doc;
    doc.paragraphs.push_back({0, {{"a\xF0\x9F\x98\x80{b}\\", "Face{x}"}}});
    const std::string out = WriteRtf(doc);
    EXPECT_NE(out.find("\\u-10179?\\u-8704?"), std::string::npos) << out;
    EXPECT_NE(out.find("\\{b\\}\\\\"), std::string::npos) << out;
}

TEST(DigitSample, CanvasFromTheGlyphFiles) {
    ASSERT_TRUE(std::filesystem::exists(kFontDir + "16x16/31.bmp")) << "digit glyphs not built";
    Picture p;
    const std::string text = Utf8ToCp949("D-123일");
    ASSERT_EQ(text.size(), 7u);
    ASSERT_TRUE(DrawDigitSample(kFontDir, 1, text, 7 * 16 - 16, 0x00FFFF, p));
    EXPECT_EQ(p.Width(), 96u);
    EXPECT_EQ(p.Height(), 16u);
    // A size byte out of table draws with the first size.
    ASSERT_TRUE(DrawDigitSample(kFontDir, 50, "123", 24, 0x0000FF, p));
    EXPECT_EQ(p.Height(), 16u);

    // A missing glyph leaves the place where the next character goes.
    char dir[] = "/tmp/orvix-glyphs-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string folder = std::string(dir) + "/";
    std::filesystem::create_directories(folder + "16x16");
    std::filesystem::copy_file(kFontDir + "16x16/31.bmp", folder + "16x16/31.bmp");
    Picture gap, plain;
    ASSERT_TRUE(DrawDigitSample(folder, 0, "1x1", 24, 0xFFFFFF, gap));
    ASSERT_TRUE(DrawDigitSample(folder, 0, "11", 24, 0xFFFFFF, plain));
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 24; ++x) ASSERT_EQ(gap.GetPixel(x, y), plain.GetPixel(x, y)) << x << "," << y;
    std::filesystem::remove_all(dir);
}
