/*
 * Does two separate jobs: writing a rich-text document as RTF, and composing the picture of a
 * board for the preview. WriteRtf builds the body first, collecting fonts and colours as runs use
 * them, then puts the finished tables in front; AppendText encodes run text and face names alike.
 * ComposeBoardPreview draws the module grid on a black canvas and XORs the picture on, passing its
 * colours through PreviewPixel for the board's format. PlacePreview works out where the scaled
 * canvas goes. Nothing is kept between calls.
 */
#include "orvix/model/rich_text.h"

#include "orvix/model/mono_dot.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cstdio>

namespace orvix {

namespace {

// The Unicode code point of one UTF-8 character starting at `i`; `len` its
// byte count. A broken sequence reads as U+FFFD, one byte.
uint32_t DecodeUtf8(const std::string& s, size_t i, size_t& len) {
    const auto c = uint8_t(s[i]);
    // The bounds test comes first, so a sequence cut off at the end of the text falls through to
    // U+FFFD instead of reading past it.
    auto cont = [&](size_t k) { return i + k < s.size() && (uint8_t(s[i + k]) & 0xC0) == 0x80; };
    if (c < 0x80) return len = 1, c;
    if ((c & 0xE0) == 0xC0 && cont(1)) return len = 2, uint32_t(c & 0x1F) << 6 | (uint8_t(s[i + 1]) & 0x3F);
    // The bytes EA B0 80 give 0xA000 | 0x0C00 | 0 = U+AC00.
    if ((c & 0xF0) == 0xE0 && cont(1) && cont(2))
        return len = 3, uint32_t(c & 0x0F) << 12 | uint32_t(uint8_t(s[i + 1]) & 0x3F) << 6 | (uint8_t(s[i + 2]) & 0x3F);
    if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3))
        return len = 4, uint32_t(c & 0x07) << 18 | uint32_t(uint8_t(s[i + 1]) & 0x3F) << 12 |
                            uint32_t(uint8_t(s[i + 2]) & 0x3F) << 6 | (uint8_t(s[i + 3]) & 0x3F);
    return len = 1, 0xFFFD;
}

void AppendHexByte(std::string& out, uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\'%02x", b);
    out += buf;
}

// Run text as RTF: ASCII escaped, Korean (and whatever else CP949 holds)
// as its CP949 bytes, the rest as \uN with "?" for readers without it.
void AppendText(std::string& out, const std::string& text) {
    // A carriage return is dropped, so "\r\n" becomes a single \line.
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        const uint32_t cp = DecodeUtf8(text, i, len);
        const std::string ch = text.substr(i, len);
        i += len;
        // These three are RTF syntax and would open groups or control words if written bare.
        if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += char(cp);
        } else if (cp == '\t') {
            // The blank ends the control word and is not part of the text.
            out += "\\tab ";
        } else if (cp == '\n') {
            out += "\\line ";
        } else if (cp == '\r') {
        } else if (cp < 0x80) {
            out += char(cp);
        } else if (const std::string cp949 = Utf8ToCp949(ch); cp949 != "?" && !cp949.empty()) {
            // A "?" from the conversion is taken as not encodable; a real question mark is ASCII
            // and was written by the branch before.
            for (char b : cp949) AppendHexByte(out, uint8_t(b));
        } else if (cp <= 0xFFFF) {
            // RTF takes a signed 16-bit number here, so U+FFFD is written as -3.
            out += "\\u" + std::to_string(int16_t(uint16_t(cp))) + "?";
        } else {
            // A surrogate pair, each half signed as RTF wants.
            const uint32_t v = cp - 0x10000;
            // U+1F600 leaves v = 0xF600, giving the halves D83D and DE00, written as -10179 and
            // -8704.
            out += "\\u" + std::to_string(int16_t(uint16_t(0xD800 + (v >> 10)))) + "?";
            out += "\\u" + std::to_string(int16_t(uint16_t(0xDC00 + (v & 0x3FF)))) + "?";
        }
    }
}

// Entries are only appended, so an index already written into the body stays valid.
int IndexOf(std::vector<uint32_t>& table, uint32_t value) {
    auto it = std::find(table.begin(), table.end(), value);
    if (it != table.end()) return int(it - table.begin());
    table.push_back(value);
    return int(table.size() - 1);
}

int IndexOf(std::vector<std::string>& table, const std::string& value) {
    auto it = std::find(table.begin(), table.end(), value);
    if (it != table.end()) return int(it - table.begin());
    table.push_back(value);
    return int(table.size() - 1);
}

} // namespace

std::string WriteRtf(const RichTextDocument& document) {
    std::vector<std::string> fonts;
    std::vector<uint32_t> colours;
    std::string body;
    for (size_t p = 0; p < document.paragraphs.size(); ++p) {
        const RichTextParagraph& para = document.paragraphs[p];
        // Resets the paragraph settings, so the alignment of the paragraph before does not carry
        // over.
        body += "\\pard";
        body += para.alignment == 1 ? "\\qr" : para.alignment == 2 ? "\\qc" : "\\ql";
        for (const RichTextRun& run : para.runs) {
            const int f = IndexOf(fonts, run.faceName.empty() ? std::string("Arial") : run.faceName);
            const int c = IndexOf(colours, run.colour & 0xFFFFFF) + 1;  // 0 is the automatic colour
            // The braces confine font, size, colour and styles to this run.
            body += "{\\f" + std::to_string(f) + "\\fs" + std::to_string(std::clamp(run.halfPoints, 1, 32767)) +
                    "\\cf" + std::to_string(c);
            if (run.hasHighlight) {
                // Highlights share the table with text colours, so a colour used for both takes
                // one entry.
                const int h = IndexOf(colours, run.highlight & 0xFFFFFF) + 1;
                body += "\\highlight" + std::to_string(h) + "\\cb" + std::to_string(h);
            }
            if (run.bold) body += "\\b";
            if (run.italic) body += "\\i";
            if (run.underline) body += "\\ul";
            // Ends the last control word; without it, text starting with a letter or digit would
            // be read as part of that word.
            body += ' ';
            AppendText(body, run.text);
            body += '}';
        }
        if (p + 1 < document.paragraphs.size()) body += "\\par\n";
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset129 ";
        AppendText(out, fonts[i]);
        out += ";}";
    }
    // \deff0 refers to font 0, so a document without runs still needs that entry.
    if (fonts.empty()) out += "{\\f0\\fnil\\fcharset129 Arial;}";
    // The lone semicolon is entry 0, the automatic colour, which is why the indices in the body
    // are one higher than those in the vector.
    out += "}\n{\\colortbl ;";
    for (uint32_t c : colours) {
        char buf[64];
        // A COLORREF has red in its lowest byte.
        std::snprintf(buf, sizeof buf, "\\red%u\\green%u\\blue%u;", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        out += buf;
    }
    out += "}\n";
    out += body;
    out += "}\n";
    return out;
}

// ---- preview ----------------------------------------------------------------

namespace {
Rgb FromColorRef(uint32_t c) { return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)}; }
} // namespace

Rgb PreviewPixel(Rgb in, int imageFormat, uint32_t firstLed, uint32_t secondLed) {
    switch (imageFormat) {
    case 1:
        // The board's one-bit dots in its LED colour, as the board data
        // and the simulation light them.
        return MonoDotLit(in.r, in.g, in.b) ? FromColorRef(firstLed) : Rgb{};
    case 2: {
        Rgb out;
        // Red lights the first LED and green the second, ORed together: with red and green LEDs, a
        // pixel of 200, 200, 0 shows 255, 255, 0. A value of exactly 128 stays dark.
        if (in.r > 128) out = FromColorRef(firstLed);
        if (in.g > 128) {
            const Rgb s = FromColorRef(secondLed);
            out = {uint8_t(out.r | s.r), uint8_t(out.g | s.g), uint8_t(out.b | s.b)};
        }
        // ORing with a white second LED gives white whatever the first is, so a pure red, green or
        // blue first LED gets a fixed mixed colour instead; other first colours keep the white.
        if ((secondLed & 0xFFFFFF) == 0xFFFFFF && in.r > 128 && in.g > 128) {
            switch (firstLed & 0xFFFFFF) {
            case 0x0000FF: return {255, 32, 224};
            case 0x00FF00: return {32, 255, 224};
            case 0xFF0000: return {32, 32, 224};
            default: break;
            }
        }
        return out;
    }
    case 4:
        return {uint8_t(in.r > 128 ? 255 : 0), uint8_t(in.g > 128 ? 255 : 0), uint8_t(in.b > 128 ? 255 : 0)};
    // The mask keeps the top 2, 3 and 3 bits, so 200 becomes 192 in each channel.
    case 8: return {uint8_t(in.r & 0xC0), uint8_t(in.g & 0xE0), uint8_t(in.b & 0xE0)};
    case 9: return {uint8_t(in.r & 0xF0), uint8_t(in.g & 0xF0), 0};
    // The grey level is taken from red alone; green and blue have no influence.
    case 10: return {uint8_t(in.r & 0xF0), uint8_t(in.r & 0xF0), uint8_t(in.r & 0xF0)};
    case 11: {
        // The weights add up to 10, so the result stays within 255: 200, 100, 50 gives 1250 / 10 =
        // 125.
        const auto v = uint8_t((3 * in.r + 6 * in.g + in.b) / 10);
        return {v, v, v};
    }
    case 16: return {uint8_t(in.r & 0xF8), uint8_t(in.g & 0xFC), uint8_t(in.b & 0xF8)};
    case 32: return {uint8_t(in.r & 0xFC), uint8_t(in.g & 0xFC), uint8_t(in.b & 0xFC)};
    // A format not listed passes the pixel through unchanged.
    default: return in;
    }
}

std::vector<uint8_t> ComposeBoardPreview(const BoardPreviewInput& in) {
    const int bw = in.boardWidth, bh = in.boardHeight;
    // The product is taken in 64 bits so it cannot overflow before the test; more than 67108864
    // pixels also give an empty canvas.
    if (bw <= 0 || bh <= 0 || int64_t(bw) * bh > (int64_t(64) << 20)) return {};
    std::vector<uint8_t> canvas(size_t(bw) * size_t(bh) * 3, 0);
    auto at = [&](int x, int y) { return canvas.data() + (size_t(y) * size_t(bw) + size_t(x)) * 3; };
    if (in.showGrid && in.moduleWidth >= 1 && in.moduleHeight >= 1) {
        // Rows are counted from the bottom: a board 32 high with modules of 16 gets one line, at y
        // = 15. Starting at 1 and stopping short of the module count leaves the outer edges
        // without a line.
        for (int i = 1; i < bh / in.moduleHeight; ++i) {
            const int y = bh - i * in.moduleHeight - 1;
            if (y < 0 || y >= bh) continue;
            for (int x = 0; x < bw; ++x) std::fill_n(at(x, y), 3, uint8_t(0x40));
        }
        for (int i = 1; i < bw / in.moduleWidth; ++i) {
            const int x = i * in.moduleWidth;
            if (x >= bw) continue;
            for (int y = 0; y < bh; ++y) std::fill_n(at(x, y), 3, uint8_t(0x40));
        }
    }
    // Without a usable picture, or with rows too short for their pixels, the canvas goes back with
    // the grid alone.
    if (!in.bits || in.width <= 0 || in.height <= 0 || in.rowBytes < in.width * 3) return canvas;
    const int ox = in.width < bw ? (bw - in.width) / 2 : 0;
    const int oy = in.height < bh ? (bh - in.height) / 2 : 0;
    // A larger picture keeps its top left part; the cut falls on the right and the bottom.
    const int w = std::min(in.width, bw - ox), h = std::min(in.height, bh - oy);
    // One conversion per distinct colour: text pictures hold few of them.
    uint32_t lastKey = 0xFFFFFFFF;
    Rgb lastOut;
    for (int y = 0; y < h; ++y) {
        // The source is stored bottom row first, so the top canvas row reads the last stored one.
        const uint8_t* src = in.bits + size_t(in.height - 1 - y) * size_t(in.rowBytes);
        uint8_t* dst = at(ox, oy + y);
        for (int x = 0; x < w; ++x, src += 3, dst += 3) {
            // The key has 24 bits, so the starting value 0xFFFFFFFF matches no pixel and the first
            // one is converted.
            const uint32_t key = uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16;
            if (key != lastKey) {
                lastKey = key;
                lastOut = PreviewPixel({src[2], src[1], src[0]}, in.imageFormat, in.firstLed, in.secondLed);
            }
            // Black leaves the grid visible, and white over a grid line gives 0xFF ^ 0x40 = 0xBF.
            dst[0] ^= lastOut.r;
            dst[1] ^= lastOut.g;
            dst[2] ^= lastOut.b;
        }
    }
    return canvas;
}

PreviewRect PlacePreview(int usableWidth, int usableHeight, int boardWidth, int boardHeight, int margin) {
    if (usableWidth <= 0 || usableHeight <= 0 || boardWidth <= 0 || boardHeight <= 0) return {};
    // The tighter side decides, and the scale may be fractional: a 128 by 32 board in 400 by 300
    // scales by 3.125 to 400 by 100, placed 100 below the margin.
    const double scale = std::min(double(usableWidth) / boardWidth, double(usableHeight) / boardHeight);
    PreviewRect r;
    r.width = int(boardWidth * scale);
    r.height = int(boardHeight * scale);
    r.x = (usableWidth - r.width) / 2 + margin;
    r.y = (usableHeight - r.height) / 2 + margin;
    return r;
}

} // namespace orvix
