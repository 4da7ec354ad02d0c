/*
 * Runs the board parser over an RTF text and rebuilds its lines as paragraphs, looking up fonts
 * and colours by number and converting the bytes to UTF-8 on the way.
 */
#include "orvix/render/rich_text_reader.h"

#include "orvix/render/rtf_renderer.h"

namespace orvix {

RichTextDocument ReadRichText(std::string_view rtf, uint32_t defaultColour) {
    RichTextDocument doc;
    CRtfRenderer parser;
    // The result code is not looked at: after an error the parser keeps the lines read so far, and
    // those are converted. Empty or non-RTF text leaves this fresh parser without lines, so no
    // paragraph is added.
    parser.Load(rtf);
    const auto& fonts = parser.Fonts();
    const auto& colours = parser.Colors();
    auto fontOf = [&](int number) -> const RtfFontEntry* {
        for (const auto& f : fonts)
            if (f.number == number) return &f;
        return nullptr;
    };
    auto colourOf = [&](int index, uint32_t fallback) {
        // Index 0 and indices past the table give the fallback; with 3 entries only 1 and 2 are
        // looked up.
        if (index <= 0 || size_t(index) >= colours.size()) return fallback;
        const RtfColorEntry& c = colours[size_t(index)];
        return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16;
    };
    for (const RtfLine& line : parser.Lines()) {
        RichTextParagraph para;
        para.alignment = line.alignment == 1 ? 1 : line.alignment == 2 ? 2 : 0;
        for (const RtfRun& run : line.runs) {
            RichTextRun r;
            const RtfFontEntry* font = fontOf(run.fontNumber);
            const int charset = font ? font->charset : 129;
            r.text = run.IsTab() ? std::string("\t") : RtfBytesToUtf8(run.bytes, charset);
            if (font) {
                std::string face = font->faceName;
                while (!face.empty() && (face.back() == ';' || face.back() == ' ')) face.pop_back();
                r.faceName = RtfBytesToUtf8(face, charset);
            }
            // Sizes are in half-points, so a run without one gets 10 points.
            r.halfPoints = run.size > 0 ? run.size : 20;
            r.colour = colourOf(run.colorIndex, defaultColour);
            r.hasHighlight = run.highlightIndex > 0 && size_t(run.highlightIndex) < colours.size();
            r.highlight = colourOf(run.highlightIndex, 0);
            r.bold = run.style & RTF_STYLE_BOLD;
            r.italic = run.style & RTF_STYLE_ITALIC;
            r.underline = run.style & RTF_STYLE_UNDERLINE;
            para.runs.push_back(std::move(r));
        }
        doc.paragraphs.push_back(std::move(para));
    }
    return doc;
}

} // namespace orvix
