/*
 * Turns RTF bytes into lines of formatted runs and draws them into a 24-bit, bottom-up bitmap with
 * its headers. Load runs Impl over the text, which reads it byte by byte, stacks the formatting
 * state at each brace and fills the font, colour and line lists. Render then measures the runs,
 * sizes the picture, paints the visible runs through DrawRun and writes the headers. Measuring has
 * to come first, since DrawRun relies on the run sizes it stores. Both steps take their font from
 * RunFont, so measured and drawn text agree. The width cache is shared between renderers under a
 * mutex.
 */
#include "orvix/render/rtf_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>

#include "platform/text_encoding.h"

namespace orvix {

namespace {

// ---- keyword table --------------------------------------------------------

enum class Dest : uint8_t { Normal, FontTable, ColorTable, Drop, Skip };
// How Parse treats the next byte: as RTF syntax, as raw data counted by \bin, or as the first
// digit of a \' pair.
enum class Input : uint8_t { Normal, Binary, Hex };
// Decides how Translate reads Keyword::index: as the character to emit, a Dest, a Prop or a
// Special.
enum class Kind : uint8_t { Char, Dest, Prop, Special };

enum Prop : uint8_t {
    P_FONT, P_SIZE, P_HIGHLIGHT, P_COLOR, P_BOLD, P_ITALIC, P_UNDERLINE, P_OUTLINE, P_SHADOW, P_ULNONE,
    P_PLAIN, P_FAMILY, P_CHARSET, P_RED, P_GREEN, P_BLUE, P_ALIGN, P_LI, P_RI, P_FI, P_PARD, P_COLS, P_SBK,
    P_PGNFMT, P_SECTD, P_PAPERW, P_PAPERH, P_MARGL, P_MARGR, P_MARGT, P_MARGB, P_PGNSTART, P_FACINGP,
    P_LANDSCAPE, P_PGNX, P_PGNY,
};
enum Special : uint8_t { S_BIN, S_SKIPDEST, S_HEX };

// One control word and its effect. defaultValue is used when the word has no number, or whenever
// forceDefault is set: \b means 1 and \b0 means 0, while \qc is 2 whatever number follows it.
struct Keyword {
    const char* word;
    int defaultValue;
    bool forceDefault;
    Kind kind;
    int index;
};

#define DEST(w, d) {w, 0, false, Kind::Dest, int(Dest::d)}
#define SKIP(w) {w, 0, false, Kind::Dest, int(Dest::Skip)}
// Translate takes the first entry that matches, so the order matters: fonttbl, colortbl and info
// are listed twice, and the DEST entries must stay ahead of the SKIP ones or the font and colour
// tables would be ignored.
const Keyword kKeywords[] = {
    DEST("fonttbl", FontTable), DEST("colortbl", ColorTable), DEST("info", Drop), DEST("title", Drop),
    DEST("subject", Drop), DEST("author", Drop),
    SKIP("bkmkend"), SKIP("bkmkstart"), SKIP("buptim"), SKIP("colortbl"), SKIP("comment"), SKIP("creatim"),
    SKIP("doccomm"), SKIP("fonttbl"), SKIP("footer"), SKIP("footerf"), SKIP("footerl"), SKIP("footerr"),
    SKIP("footnote"), SKIP("ftncn"), SKIP("ftnsep"), SKIP("ftnsepc"), SKIP("header"), SKIP("headerf"),
    SKIP("headerl"), SKIP("headerr"), SKIP("info"), SKIP("keywords"), SKIP("operator"), SKIP("pict"),
    SKIP("printim"), SKIP("private1"), SKIP("revtim"), SKIP("rxe"), SKIP("stylesheet"), SKIP("tc"),
    SKIP("txe"), SKIP("xe"),
    {"par", 0, false, Kind::Char, '\n'},
    {"line", 0, false, Kind::Char, '\n'},
    {"\r", 0, false, Kind::Char, '\n'},
    {"\n", 0, false, Kind::Char, '\n'},
    {"tab", 0, false, Kind::Char, '\t'},
    {"ldblquote", 0, false, Kind::Char, '"'},
    {"rdblquote", 0, false, Kind::Char, '"'},
    {"{", 0, false, Kind::Char, '{'},
    {"}", 0, false, Kind::Char, '}'},
    {"\\", 0, false, Kind::Char, '\\'},
    {"bin", 0, false, Kind::Special, S_BIN},
    {"*", 0, false, Kind::Special, S_SKIPDEST},
    {"'", 0, false, Kind::Special, S_HEX},
    {"f", 0, false, Kind::Prop, P_FONT},
    {"fs", 24, false, Kind::Prop, P_SIZE},
    {"highlight", 1, false, Kind::Prop, P_HIGHLIGHT},
    {"cf", 1, false, Kind::Prop, P_COLOR},
    {"b", 1, false, Kind::Prop, P_BOLD},
    {"i", 1, false, Kind::Prop, P_ITALIC},
    {"ul", 1, false, Kind::Prop, P_UNDERLINE},
    {"outl", 1, false, Kind::Prop, P_OUTLINE},
    {"shad", 1, false, Kind::Prop, P_SHADOW},
    {"ulnone", 0, true, Kind::Prop, P_ULNONE},
    {"plain", 0, true, Kind::Prop, P_PLAIN},
    {"fnil", 0, true, Kind::Prop, P_FAMILY}, {"froman", 0, true, Kind::Prop, P_FAMILY},
    {"fswiss", 0, true, Kind::Prop, P_FAMILY}, {"fmodern", 0, true, Kind::Prop, P_FAMILY},
    {"fscript", 0, true, Kind::Prop, P_FAMILY}, {"fdecor", 0, true, Kind::Prop, P_FAMILY},
    {"ftech", 0, true, Kind::Prop, P_FAMILY}, {"fbidi", 0, true, Kind::Prop, P_FAMILY},
    {"fcharset", 0, false, Kind::Prop, P_CHARSET},
    {"red", 0, false, Kind::Prop, P_RED},
    {"green", 0, false, Kind::Prop, P_GREEN},
    {"blue", 0, false, Kind::Prop, P_BLUE},
    {"ql", 0, true, Kind::Prop, P_ALIGN}, {"qr", 1, true, Kind::Prop, P_ALIGN},
    {"qc", 2, true, Kind::Prop, P_ALIGN}, {"qj", 3, true, Kind::Prop, P_ALIGN},
    {"li", 0, false, Kind::Prop, P_LI}, {"ri", 0, false, Kind::Prop, P_RI}, {"fi", 0, false, Kind::Prop, P_FI},
    {"pard", 0, true, Kind::Prop, P_PARD},
    {"cols", 1, false, Kind::Prop, P_COLS},
    {"sbknone", 0, true, Kind::Prop, P_SBK}, {"sbkcol", 1, true, Kind::Prop, P_SBK},
    {"sbkeven", 2, true, Kind::Prop, P_SBK}, {"sbkodd", 3, true, Kind::Prop, P_SBK},
    {"sbkpage", 4, true, Kind::Prop, P_SBK},
    {"pgnx", 0, false, Kind::Prop, P_PGNX}, {"pgny", 0, false, Kind::Prop, P_PGNY},
    {"pgndec", 0, true, Kind::Prop, P_PGNFMT}, {"pgnucrm", 1, true, Kind::Prop, P_PGNFMT},
    {"pgnlcrm", 2, true, Kind::Prop, P_PGNFMT}, {"pgnucltr", 3, true, Kind::Prop, P_PGNFMT},
    {"pgnlcltr", 4, true, Kind::Prop, P_PGNFMT},
    {"sectd", 0, true, Kind::Prop, P_SECTD},
    {"paperw", 12240, false, Kind::Prop, P_PAPERW}, {"paperh", 15480, false, Kind::Prop, P_PAPERH},
    {"margl", 1800, false, Kind::Prop, P_MARGL}, {"margr", 1800, false, Kind::Prop, P_MARGR},
    {"margt", 1440, false, Kind::Prop, P_MARGT}, {"margb", 1440, false, Kind::Prop, P_MARGB},
    {"pgnstart", 1, true, Kind::Prop, P_PGNSTART},
    {"facingp", 1, true, Kind::Prop, P_FACINGP},
    {"landscape", 1, true, Kind::Prop, P_LANDSCAPE},
};
#undef DEST
#undef SKIP

// Character formatting in force at the read position; all zeros is the state that \plain returns
// to. EmitText compares it with the last run to decide whether a new run starts.
struct CharProps {
    int font = 0;
    int size = 0;
    uint8_t highlight = 0, color = 0, bold = 0, underline = 0, italic = 0, outline = 0, shadow = 0, spare = 0;
    uint8_t Style() const {
        return uint8_t((bold ? RTF_STYLE_BOLD : 0) | (italic ? RTF_STYLE_ITALIC : 0) |
                       (underline ? RTF_STYLE_UNDERLINE : 0) | (outline ? RTF_STYLE_OUTLINE : 0) |
                       (shadow ? RTF_STYLE_SHADOW : 0));
    }
};
struct ParaProps {
    int left = 0, right = 0, first = 0, align = 0;
};
struct SectProps {
    int cols = 0, breakKind = 0, pgnX = 0, pgnY = 0, pgnFormat = 0;
};
struct DocProps {
    int paperW = 0, paperH = 0, margL = 0, margR = 0, margT = 0, margB = 0, pgnStart = 0;
    uint8_t facing = 0, landscape = 0;
};
// Everything a closing brace puts back. The font name, font charset and colour parts being
// collected are not in here, so they survive the inner braces of a table.
struct SavedState {
    CharProps chp;
    ParaProps pap;
    SectProps sep;
    DocProps dop;
    Dest dest;
    Input input;
};

// Gives -1 for anything but a hex digit, which Parse reports as RTF_INVALID_HEX.
int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Red goes in the lowest byte: red 255, green 128, blue 0 becomes 0x000080FF. The picture itself
// stores blue first, so the drawing code takes these values apart in the opposite order.
uint32_t ToColorRef(const RtfColorEntry& e) { return uint32_t(e.red) | uint32_t(e.green) << 8 | uint32_t(e.blue) << 16; }

// Writes byte by byte, so the bitmap headers come out little-endian on any host.
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// ---- the FreeType rasteriser ---------------------------------------------

class FontLayerRasterizer final : public IRtfRasterizer {
public:
    // The run's bytes are converted by its font's charset before measuring. A failed measurement
    // gives an empty extent, and DrawRun leaves out a run without width or height.
    TextExtent Measure(const RtfRunFont& font, std::string_view bytes) override {
        TextExtent extent;
        if (!MeasureText(font.logFont, RtfBytesToUtf8(bytes, font.charset), extent)) return {};
        return extent;
    }
    // A failure leaves empty coverage, which DrawRun treats as no ink: the run's box is still
    // painted, in its background colour.
    void Rasterize(const RtfRunFont& font, std::string_view bytes, TextExtent, TextCoverage& out) override {
        if (!RasterizeText(font.logFont, RtfBytesToUtf8(bytes, font.charset), out)) out = TextCoverage{};
    }
};

// Natural widths found by the width search, shared by every rendering with
// the same rasteriser.
std::mutex g_widthMutex;
// Keyed by rasteriser address, face, charset, height, weight and italic flag. Stored widths lie
// between 1 and 100, which lets RunFont use 0 for "not found". Hold g_widthMutex for every access.
std::map<std::tuple<const void*, std::string, int, int, int, int>, int> g_naturalWidths;

}  // namespace

// The local static is built once, on first use, even when several threads call at the same time,
// and the reference stays valid until the program ends.
IRtfRasterizer& FontLayerRtfRasterizer() {
    static FontLayerRasterizer rasterizer;
    return rasterizer;
}

// Picks the code page for a font's charset. Charsets without a case of their own, 129 among them,
// are read as code page 949.
std::string RtfBytesToUtf8(std::string_view bytes, int charset) {
    switch (charset) {
    case 0:
        return CodePageToUtf8(bytes, 1252);
    case 128:
        return CodePageToUtf8(bytes, 932);
    case 162:
        return CodePageToUtf8(bytes, 1254);
    default:
        return Cp949ToUtf8(bytes);
    }
}

// ---- the parser -------------------------------------------------------------

struct CRtfRenderer::Impl {
    CRtfRenderer& r;
    // A view of the renderer's m_text, which must stay unchanged while the parser runs.
    std::string_view text;
    size_t pos = 0;
    // One byte of lookahead, or -1 for none; ControlWord puts back the byte that ended a word.
    int pushedBack = -1;
    int depth = 0;
    Dest dest = Dest::Normal;
    Input input = Input::Normal;
    long binCount = 0;
    // Set by \* and valid for the next control word only.
    bool skipUnknown = false;
    CharProps chp;
    ParaProps pap;
    SectProps sep;
    DocProps dop;
    std::vector<SavedState> stack;
    std::string name;
    int fontEntryNumber = 0;
    int fontCharset = 0;
    int red = 0, green = 0, blue = 0;
    // Counts text bytes and line breaks over the whole document against kMaxRtfBytes, so that
    // memory for the lines stays bounded.
    size_t textBytes = 0;

    explicit Impl(CRtfRenderer& renderer, std::string_view t) : r(renderer), text(t) {}

    // Returns the next byte as 0 to 255, or -1 at the end. A zero byte also counts as the end.
    int Get() {
        if (pushedBack >= 0) {
            const int c = pushedBack;
            pushedBack = -1;
            return c;
        }
        if (pos >= text.size()) return -1;
        const auto c = uint8_t(text[pos++]);
        return c == 0 ? -1 : int(c);
    }

    int Parse() {
        int c;
        while ((c = Get()) >= 0) {
            // Raw bytes come before any syntax check, so a brace or backslash among them neither
            // opens a group nor starts a control word. With \bin3 the next three bytes are emitted
            // and then normal reading resumes.
            if (input == Input::Binary) {
                if (int e = Emit(uint8_t(c))) return e;
                if (--binCount <= 0) input = Input::Normal;
                continue;
            }
            // Two digits make one byte: after \' the characters b and 0 give 0xB0. Emitting it
            // directly means that a byte equal to a brace or backslash is text, not syntax.
            if (input == Input::Hex) {
                const int hi = HexValue(c);
                if (hi < 0) return RTF_INVALID_HEX;
                const int c2 = Get();
                if (c2 < 0) break;
                const int lo = HexValue(c2);
                if (lo < 0) return RTF_INVALID_HEX;
                input = Input::Normal;
                if (int e = Emit(uint8_t(hi << 4 | lo))) return e;
                continue;
            }
            switch (c) {
            case '\r':
            // Line breaks in the source are only layout; breaks in the text come from words such
            // as \par and \line.
            case '\n':
                break;
            case '\\':
                if (int e = ControlWord()) return e;
                break;
            case '{':
                if (int e = PushState()) return e;
                break;
            case '}':
                if (int e = PopState()) return e;
                break;
            default:
                if (int e = Emit(uint8_t(c))) return e;
            }
        }
        // Reaching the end inside an open group is an error, but the lines, fonts and colours read
        // so far remain in the renderer.
        return depth > 0 ? RTF_UNMATCHED_BRACE : RTF_OK;
    }

    int PushState() {
        // The limit bounds the memory that deeply nested groups can take; going past it is
        // reported like a failed allocation.
        if (stack.size() >= size_t(kMaxRtfDepth)) return RTF_NO_MEMORY;
        stack.push_back({chp, pap, sep, dop, dest, input});
        input = Input::Normal;
        ++depth;
        return RTF_OK;
    }

    // Closing a group undoes its formatting and its destination together: in {\b x}y the y is not
    // bold, and after the brace that ends the font table, characters are text again. A closing
    // brace without an opening one stops the parse.
    int PopState() {
        if (stack.empty()) return RTF_STACK_UNDERFLOW;
        const SavedState& s = stack.back();
        chp = s.chp;
        pap = s.pap;
        sep = s.sep;
        dop = s.dop;
        dest = s.dest;
        input = s.input;
        stack.pop_back();
        --depth;
        return RTF_OK;
    }

    // Reads what follows a backslash: either one non-letter, or letters with an optional signed
    // number. A single symbol takes no number and no delimiter, so a space after it is kept as
    // text.
    int ControlWord() {
        int c = Get();
        if (c < 0) return RTF_END_OF_FILE;
        std::string word;
        bool hasParam = false;
        long param = 0;
        if (!IsLetter(c)) {
            word.assign(1, char(c));
        } else {
            // Letters past the 32nd are still consumed, since they would otherwise turn up as
            // text; the cut word matches no keyword.
            for (; c >= 0 && IsLetter(c); c = Get())
                if (word.size() < 32) word.push_back(char(c));
            if (c < 0) return RTF_END_OF_FILE;
            bool negative = false;
            if (c == '-') {
                negative = true;
                c = Get();
                if (c < 0) return RTF_END_OF_FILE;
            }
            if (c >= '0' && c <= '9') {
                hasParam = true;
                // Digits stop counting once the value reaches 100000000, so the largest result is
                // 999999999, which still fits an int. The remaining digits are read and dropped.
                for (; c >= '0' && c <= '9'; c = Get())
                    if (param < 100000000) param = param * 10 + (c - '0');
                if (c < 0) return RTF_END_OF_FILE;
            }
            if (negative) param = -param;
            // A space belongs to the control word and disappears. Any other byte is read again: in
            // \b0\i the second backslash must still start its own word.
            if (c != ' ') pushedBack = c;
        }
        return Translate(word, int(param), hasParam);
    }

    // Looks the word up and carries it out. An unknown word is ignored while the text after it is
    // kept, unless \* stood before it: then the group is skipped until its closing brace restores
    // the destination.
    int Translate(const std::string& word, int param, bool hasParam) {
        const Keyword* kw = nullptr;
        for (const Keyword& k : kKeywords)
            if (word == k.word) {
                kw = &k;
                break;
            }
        const bool wasSkipFlag = skipUnknown;
        skipUnknown = false;
        if (!kw) {
            if (wasSkipFlag) dest = Dest::Skip;
            return RTF_OK;
        }
        // In a skipped group only \bin is still obeyed, because its raw bytes may contain braces
        // that would upset the nesting. Words such as \' are ignored there and their digits are
        // dropped by Emit, so bad hex in a skipped group is no error.
        if (dest == Dest::Skip && !(kw->kind == Kind::Special && kw->index == S_BIN)) return RTF_OK;
        const int value = (kw->forceDefault || !hasParam) ? kw->defaultValue : param;
        switch (kw->kind) {
        case Kind::Char:
            return Emit(uint8_t(kw->index));
        case Kind::Dest:
            // Parts left over from red, green or blue words outside the table must not leak into
            // its first colour.
            if (kw->index == int(Dest::ColorTable)) red = green = blue = 0;
            dest = Dest(kw->index);
            return RTF_OK;
        case Kind::Prop:
            ApplyProp(Prop(kw->index), value);
            return RTF_OK;
        case Kind::Special:
            switch (kw->index) {
            case S_BIN:
                // A negative or zero count reads nothing.
                if (value > 0) {
                    input = Input::Binary;
                    binCount = value;
                }
                return RTF_OK;
            case S_SKIPDEST:
                skipUnknown = true;
                return RTF_OK;
            case S_HEX:
                input = Input::Hex;
                return RTF_OK;
            }
            return RTF_BAD_TABLE;
        }
        return RTF_BAD_TABLE;
    }

    void ApplyProp(Prop p, int v) {
        auto flag = [&](uint8_t& f) { f = v != 0 ? 1 : 0; };
        switch (p) {
        case P_FONT:
            chp.font = v;
            // Inside the font table the number also names the entry being collected, which Emit
            // stores at the next semicolon.
            if (dest == Dest::FontTable) fontEntryNumber = v;
            break;
        case P_SIZE: chp.size = v; break;
        case P_HIGHLIGHT: chp.highlight = uint8_t(v); break;
        case P_COLOR: chp.color = uint8_t(v); break;
        case P_BOLD: flag(chp.bold); break;
        case P_ITALIC: flag(chp.italic); break;
        case P_UNDERLINE: flag(chp.underline); break;
        case P_OUTLINE: flag(chp.outline); break;
        case P_SHADOW: flag(chp.shadow); break;
        case P_ULNONE: chp.underline = 0; break;
        // Clears the font number and size along with the styles; RunFont turns size 0 into a
        // height of 16 pixels.
        case P_PLAIN: chp = CharProps{}; break;
        case P_FAMILY: break;
        case P_CHARSET: fontCharset = v; break;
        case P_RED: red = v; break;
        case P_GREEN: green = v; break;
        case P_BLUE: blue = v; break;
        case P_ALIGN: pap.align = v; break;
        case P_LI: pap.left = v; break;
        case P_RI: pap.right = v; break;
        case P_FI: pap.first = v; break;
        case P_PARD: pap = ParaProps{}; break;
        case P_COLS: sep.cols = v; break;
        case P_SBK: sep.breakKind = v; break;
        case P_PGNFMT: sep.pgnFormat = v; break;
        case P_PGNX: sep.pgnX = v; break;
        case P_PGNY: sep.pgnY = v; break;
        case P_SECTD: sep = SectProps{}; break;
        case P_PAPERW: dop.paperW = v; break;
        case P_PAPERH: dop.paperH = v; break;
        case P_MARGL: dop.margL = v; break;
        case P_MARGR: dop.margR = v; break;
        case P_MARGT: dop.margT = v; break;
        case P_MARGB: dop.margB = v; break;
        case P_PGNSTART: dop.pgnStart = v; break;
        case P_FACINGP: dop.facing = uint8_t(v); break;
        case P_LANDSCAPE: dop.landscape = uint8_t(v); break;
        }
    }

    // Sends one character to the current destination. Only Normal makes text; the two tables
    // collect entries that end at a semicolon, and the remaining destinations swallow the
    // character.
    int Emit(uint8_t c) {
        switch (dest) {
        case Dest::Normal:
            return EmitText(c);
        case Dest::FontTable:
            if (c == ';') {
                if (r.m_fonts.size() >= 65536) return RTF_NO_MEMORY;
                // With \f2\fcharset129 Gulim; the semicolon stores number 2, the name Gulim and
                // charset 129. The name must then be cleared, or the next entry would be appended
                // to it.
                r.m_fonts.push_back({fontEntryNumber, name, fontCharset});
                fontEntryNumber = 0;
                name.clear();
            } else {
                if (name.size() >= 4096) return RTF_NO_MEMORY;
                name.push_back(char(c));
            }
            return RTF_OK;
        case Dest::ColorTable:
            if (c == ';') {
                if (r.m_colors.size() >= 65536) return RTF_NO_MEMORY;
                // A table that starts with a bare semicolon gets a black entry 0, so \cf1 selects
                // the first colour that is spelled out. Characters other than the semicolon carry
                // nothing here, as the parts come from control words.
                r.m_colors.push_back({uint8_t(blue), uint8_t(green), uint8_t(red), 0});
                red = green = blue = 0;
            }
            return RTF_OK;
        default:
            return RTF_OK;
        }
    }

    // Appends one byte to the last line. A line takes the paragraph settings in force when it is
    // created, either by a line break or by the very first character; later alignment or indent
    // words do not change it.
    int EmitText(uint8_t c) {
        if (c == '\r') return RTF_OK;
        if (++textBytes > kMaxRtfBytes) return RTF_NO_MEMORY;
        auto& lines = r.m_lines;
        if (c == '\n' || lines.empty()) {
            RtfLine line;
            line.leftIndent = pap.left;
            line.rightIndent = pap.right;
            line.firstIndent = pap.first;
            line.alignment = pap.align;
            lines.push_back(std::move(line));
            if (c == '\n') return RTF_OK;
        }
        RtfLine& line = lines.back();
        const uint8_t style = chp.Style();
        // Bytes with equal formatting share a run. This also keeps the two bytes of a double-byte
        // character together, which arrive one at a time but can only be converted as a pair. A
        // tab always gets a run of its own, because Measure and Render place it by tab stop.
        bool join = !line.runs.empty();
        if (join) {
            const RtfRun& last = line.runs.back();
            join = !last.IsTab() && c != '\t' && last.fontNumber == chp.font && last.size == chp.size &&
                   last.colorIndex == chp.color && last.highlightIndex == chp.highlight && last.style == style;
        }
        if (!join) {
            RtfRun run;
            run.fontNumber = chp.font;
            run.size = chp.size;
            run.colorIndex = chp.color;
            run.highlightIndex = chp.highlight;
            run.style = style;
            line.runs.push_back(std::move(run));
        }
        line.runs.back().bytes.push_back(char(c));
        return RTF_OK;
    }
};

// ---- the renderer ------------------------------------------------------------

CRtfRenderer::CRtfRenderer() = default;
CRtfRenderer::~CRtfRenderer() = default;

// Drops the picture too, since it was drawn from the lines being removed.
void CRtfRenderer::ClearParsed() {
    m_lines.clear();
    m_fonts.clear();
    m_colors.clear();
    m_colors.reserve(32);
    m_pBits.clear();
    m_nWidth = m_nHeight = m_nRowBytes = 0;
}

// Parses a new text. Text that fails the first two checks is refused before ClearParsed runs, so
// the lines of an earlier Load stay. After a parse error the lines read up to that point are kept.
int CRtfRenderer::Load(std::string_view rtf) {
    m_text.clear();
    if (rtf.empty() || rtf[0] == '\0') return RTF_EMPTY;
    if (rtf.size() < 5 || rtf.substr(0, 5) != "{\\rtf") return RTF_NOT_RTF;
    try {
        m_text.assign(rtf);
        ClearParsed();
        Impl parser(*this, m_text);
        return parser.Parse();
    } catch (const std::bad_alloc&) {
        return RTF_NO_MEMORY;
    }
}

// Gives the run bytes as stored, in the charsets of their fonts and not in UTF-8. Without any run
// in the first line the result is the word Null.
std::string CRtfRenderer::GetFirstLineText() const {
    if (m_lines.empty() || m_lines.front().runs.empty()) return "Null";
    std::string out;
    for (const RtfRun& run : m_lines.front().runs) out += run.bytes;
    return out;
}

std::string CRtfRenderer::GetText() const {
    if (m_lines.empty() || m_lines.front().runs.empty()) return "Null";
    std::string out;
    bool first = true;
    for (const RtfLine& line : m_lines) {
        // Lines without runs are left out together with their line break, so "a", an empty line
        // and "b" give "a", one line break and "b".
        if (line.runs.empty()) continue;
        if (!first) out.push_back('\n');
        first = false;
        for (const RtfRun& run : line.runs) out += run.bytes;
    }
    return out;
}

// Builds the font for one run from the tables and the renderer's settings. Measure and DrawRun
// both call it for the same run, so its result has to depend on nothing that changes between the
// two.
RtfRunFont CRtfRenderer::RunFont(const RtfRun& run) {
    RtfRunFont font;
    // The run's font-table entry; an unknown number takes the first entry,
    // and a text without a font table draws in the default face.
    const RtfFontEntry* entry = nullptr;
    for (const RtfFontEntry& f : m_fonts)
        if (f.number == run.fontNumber) {
            entry = &f;
            break;
        }
    if (!entry && !m_fonts.empty()) entry = &m_fonts.front();
    if (entry) {
        font.charset = entry->charset;
        std::string face = entry->faceName;
        while (!face.empty() && face.back() == ' ') face.pop_back();
        font.logFont.lfFaceName = RtfBytesToUtf8(face, entry->charset);
    } else {
        font.charset = 129;
        font.logFont.lfFaceName = "NanumGothic";
    }
    // Run sizes are half-points and the division drops the odd half: 24 and 25 both give 12
    // points. The height is negative, which in a LOGFONT asks for a character height instead of a
    // cell height.
    const int points = run.size / 2;
    font.logFont.lfHeight = points > 0 ? -PointsToPixels(points) : -16;
    if (font.logFont.lfHeight < -4000) font.logFont.lfHeight = -4000;
    font.logFont.lfWeight = (run.style & RTF_STYLE_BOLD) ? 700 : 400;
    font.logFont.lfItalic = (run.style & RTF_STYLE_ITALIC) ? 1 : 0;
    font.logFont.lfUnderline = (run.style & RTF_STYLE_UNDERLINE) ? 1 : 0;
    font.logFont.lfQuality = m_nSmoothing == 2 ? kNonAntialiasedQuality : kAntialiasedQuality;
    // Scaling needs an explicit width, but the face's own width is not known as a number, so it is
    // searched for first. At 0 or 100 percent lfWidth is left alone and the search is saved.
    if (m_nCharWidthPercent != 0 && m_nCharWidthPercent != 100) {
        IRtfRasterizer& rz = m_pRasterizer ? *m_pRasterizer : FontLayerRtfRasterizer();
        const auto key = std::make_tuple(static_cast<const void*>(&rz), font.logFont.lfFaceName, font.charset,
                                         font.logFont.lfHeight, font.logFont.lfWeight, int(font.logFont.lfItalic));
        int natural = 0;
        {
            // The lock covers only the lookup, not the slow measuring below. Two threads may
            // therefore search for the same font at once; both then store their result under the
            // same key.
            std::lock_guard lock(g_widthMutex);
            auto it = g_naturalWidths.find(key);
            if (it != g_naturalWidths.end()) natural = it->second;
        }
        if (natural == 0) {
            // The smallest width whose blank is as wide as the face's own.
            RtfRunFont probe = font;
            // Width 0 asks for the face's natural proportions, which gives the blank to compare
            // with.
            probe.logFont.lfWidth = 0;
            const int blank = rz.Measure(probe, " ").width;
            // Kept when none of the widths from 1 to 99 matches.
            natural = 100;
            for (int w = 1; w <= 99; ++w) {
                probe.logFont.lfWidth = w;
                if (rz.Measure(probe, " ").width == blank) {
                    natural = w;
                    break;
                }
            }
            std::lock_guard lock(g_widthMutex);
            // Emptying the whole map bounds its size; dropped widths are simply searched for
            // again.
            if (g_naturalWidths.size() > 4096) g_naturalWidths.clear();
            g_naturalWidths[key] = natural;
        }
        // A natural width of 8 at 150 percent becomes 12. The lower bound matters: 5 at 10 percent
        // would round down to 0, which means natural width again.
        font.logFont.lfWidth = std::clamp(int(int64_t(natural) * m_nCharWidthPercent / 100), 1, 4000);
    }
    return font;
}

// Stores the size of every run and line. A line is as high as its tallest run, and its width is
// the sum of its runs, pushed out to the tab stops where tabs have one.
void CRtfRenderer::Measure() {
    IRtfRasterizer& rz = m_pRasterizer ? *m_pRasterizer : FontLayerRtfRasterizer();
    for (RtfLine& line : m_lines) {
        int width = 0, height = 0;
        size_t tabIndex = 0;
        for (RtfRun& run : line.runs) {
            const TextExtent e = rz.Measure(RunFont(run), run.bytes);
            run.width = e.width;
            run.height = e.height;
            if (run.IsTab()) {
                // Stops are taken by the tab's place in the line, not by position: the second tab
                // uses the second stop. A tab without a stop, or with stop 0, adds no width.
                const uint32_t stop = tabIndex < m_tabStops.size() ? m_tabStops[tabIndex] : 0;
                ++tabIndex;
                if (stop != 0) {
                    width = std::max(width, int(std::min<uint32_t>(stop, 1u << 30)));
                    height = std::max(height, 16);
                }
            } else {
                // Summed in 64 bits and capped at 2 to the power of 30, so very long lines cannot
                // overflow an int; Render then turns down the size.
                width = int(std::min<int64_t>(int64_t(width) + run.width, 1 << 30));
            }
            height = std::max(height, run.height);
        }
        for (RtfRun& run : line.runs) run.top = height - run.height;
        line.width = width;
        line.height = height;
    }
}

// Draws the loaded lines. Returns 0 on success, 1 when there are no lines and 2 when the picture
// is too large or memory runs out. A picture that is too large is refused before the old one is
// touched.
int CRtfRenderer::Render() {
    if (m_lines.empty()) return 1;
    try {
        Measure();
        int64_t width = 0, height = 0;
        for (const RtfLine& line : m_lines) {
            width = std::max<int64_t>(width, line.width);
            height += line.height;
        }
        if (m_nTopOffset > 0) height += m_nTopOffset;
        width = std::max<int64_t>(width, m_nMinWidth);
        height = std::max<int64_t>(height, m_nMinHeight);
        // Larger pictures than any board holds would only exhaust memory.
        if (width > kMaxRtfSide || height > kMaxRtfSide || m_nMinWidth > kMaxRtfSide ||
            m_nMinHeight > kMaxRtfSide || width * height > kMaxRtfPixels)
            return 2;
        m_nWidth = int(width);
        m_nHeight = int(height);
        // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored
        // in 16.
        m_nRowBytes = m_nWidth > 0 ? (3 * m_nWidth + 3) & ~3 : 0;
        m_pBits.assign(size_t(m_nRowBytes) * size_t(m_nHeight), 0);
        // The fill only happens when the top byte of m_clrBack is 0; otherwise the zeroed, black
        // picture stays. One row is filled and then copied to the others.
        if ((m_clrBack >> 24) == 0 && m_nHeight > 0) {
            const uint8_t b = uint8_t(m_clrBack >> 16), g = uint8_t(m_clrBack >> 8), rr = uint8_t(m_clrBack);
            uint8_t* first = m_pBits.data();
            for (int x = 0; x < m_nWidth; ++x) {
                first[3 * x] = b;
                first[3 * x + 1] = g;
                first[3 * x + 2] = rr;
            }
            for (int y = 1; y < m_nHeight; ++y)
                std::memcpy(first + size_t(y) * size_t(m_nRowBytes), first, size_t(m_nRowBytes));
        }
        int64_t y = m_nTopOffset > 0 ? m_nTopOffset : 0;
        int n = 0;
        for (const RtfLine& line : m_lines) {
            int64_t x = 0;
            if (line.alignment == 1) x = m_nWidth - line.width;
            else if (line.alignment == 2) x = (m_nWidth - line.width) / 2;
            if (x < 0) x = 0;
            size_t tabIndex = 0;
            for (const RtfRun& run : line.runs) {
                if (run.IsTab()) {
                    const uint32_t stop = tabIndex < m_tabStops.size() ? m_tabStops[tabIndex] : 0;
                    ++tabIndex;
                    if (stop != 0) x = stop;
                    continue;
                }
                // Places the run on the bottom edge of its line. The spacing adds up from line to
                // line: with a spacing of 2, the first line moves down by 2 and the second by 4.
                const int64_t top = y + line.height - run.height + int64_t(n + 1) * m_nLineSpacing;
                // Runs wholly outside are left out here, while partly visible ones are clipped in
                // DrawRun. The test is made in 64 bits, before the positions are narrowed to int.
                if (x < m_nWidth && top < m_nHeight && top > -int64_t(run.height))
                    DrawRun(run, int(x), int(top));
                x += run.width;
            }
            y += line.height;
            ++n;
        }
        if (m_nTopOffset < 0) {
            // A negative offset cuts rows off the top after drawing: a height of 100 with offset
            // -30 keeps 70 rows. At least one row of a drawn picture remains.
            int64_t kept = int64_t(m_nHeight) + m_nTopOffset;
            if (kept <= 0) kept = 1;
            if (kept < m_nHeight) {
                // Rows are bottom first: the bottom rows stay.
                m_pBits.resize(size_t(kept) * size_t(m_nRowBytes));
                m_nHeight = int(kept);
            }
        }
    } catch (const std::bad_alloc&) {
        // Picture and sizes are reset together, so the sizes never describe a buffer that is gone.
        m_pBits.clear();
        m_nWidth = m_nHeight = m_nRowBytes = 0;
        return 2;
    }
    // The headers come last because the cut above may have changed the height and the buffer size.
    const uint32_t imageSize = uint32_t(m_pBits.size());
    m_bmfHeader.fill(0);
    m_bmfHeader[0] = 'B';
    m_bmfHeader[1] = 'M';
    PutLe32(&m_bmfHeader[2], 54 + imageSize);
    // The pixels start after the 14-byte file header and the 40-byte info header.
    PutLe32(&m_bmfHeader[10], 54);
    m_bmiHeader.fill(0);
    PutLe32(&m_bmiHeader[0], 40);
    PutLe32(&m_bmiHeader[4], uint32_t(m_nWidth));
    // A positive height marks the rows as bottom first, the order in which DrawRun stores them.
    PutLe32(&m_bmiHeader[8], uint32_t(m_nHeight));
    PutLe16(&m_bmiHeader[12], 1);
    PutLe16(&m_bmiHeader[14], 24);
    PutLe32(&m_bmiHeader[20], imageSize);
    // Pixels per metre, horizontally and then vertically; 96 dots per inch is about 3780.
    PutLe32(&m_bmiHeader[24], 3780);
    PutLe32(&m_bmiHeader[28], 3780);
    return 0;
}

// Paints one run with its top left corner at x, y. The whole box is written, background included,
// and not only the ink. Parts that fall outside the picture are clipped.
void CRtfRenderer::DrawRun(const RtfRun& run, int x, int y) {
    const int w = run.width, h = run.height;
    if (w <= 0 || h <= 0) return;
    IRtfRasterizer& rz = m_pRasterizer ? *m_pRasterizer : FontLayerRtfRasterizer();
    const RtfRunFont font = RunFont(run);
    TextCoverage cov;
    rz.Rasterize(font, run.bytes, TextExtent{w, h}, cov);
    auto colour = [&](uint8_t index) -> uint32_t {
        // An index past the table gives black. Index 0 has no special meaning here and takes the
        // table's first entry.
        return index < m_colors.size() ? ToColorRef(m_colors[index]) : 0;
    };
    const uint32_t text = colour(run.colorIndex), back = colour(run.highlightIndex);
    // The colour of each ink level, text over the background (level 0 is
    // the background itself).
    std::array<uint32_t, 256> mix;
    for (uint32_t a = 0; a < 256; ++a) {
        uint32_t v = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const uint32_t bc = (back >> (8 * ch)) & 0xFF, tc = (text >> (8 * ch)) & 0xFF;
            // Adding 127 rounds to the nearest value: background 200, text 100 and level 51 give
            // 46027 / 255 = 180. Levels 0 and 255 return the two colours exactly, which the
            // comparisons with the background below depend on.
            v |= ((bc * (255 - a) + tc * a + 127) / 255) << (8 * ch);
        }
        mix[a] = v;
    }
    const bool outline = run.style & RTF_STYLE_OUTLINE, shadow = run.style & RTF_STYLE_SHADOW;
    // The run's rows within the picture, and its columns.
    const int firstRow = std::max(0, -y), endRow = std::min(h, m_nHeight - y);
    // In a picture 100 wide, a run 30 wide at x 90 ends at column 10.
    const int firstCol = std::max(0, -x), endCol = std::min(w, m_nWidth - x);
    if (!outline && !shadow) {
        // Straight into the picture.
        for (int yy = firstRow; yy < endRow; ++yy) {
            // Rows are stored bottom first, so in a picture 10 high the top row is row 9 of the
            // buffer.
            uint8_t* out = m_pBits.data() + size_t(m_nHeight - 1 - (y + yy)) * size_t(m_nRowBytes);
            const uint8_t* ink = yy < cov.height ? cov.alpha.data() + size_t(yy) * size_t(cov.width) : nullptr;
            // Coverage may be smaller than the measured box. Past its edge the ink level is 0, and
            // without an ink row this limit equals firstCol, so the null pointer is never read.
            const int inkEnd = ink ? std::min(endCol, cov.width) : firstCol;
            for (int xx = firstCol; xx < endCol; ++xx) {
                const uint32_t v = mix[xx < inkEnd ? ink[xx] : 0];
                uint8_t* p = out + 3 * size_t(x + xx);
                p[0] = uint8_t(v >> 16);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(v);
            }
        }
        return;
    }
    // The run alone, as COLORREF values.
    std::vector<uint32_t> px(size_t(w) * size_t(h), back);
    // Pixels without coverage keep the background they were filled with.
    for (int yy = 0; yy < h && yy < cov.height; ++yy)
        for (int xx = 0; xx < w && xx < cov.width; ++xx)
            px[size_t(yy) * size_t(w) + size_t(xx)] = mix[cov.alpha[size_t(yy) * size_t(cov.width) + size_t(xx)]];
    auto at = [&](int xx, int yy) -> uint32_t& { return px[size_t(yy) * size_t(w) + size_t(xx)]; };
    // Marks outline pixels until the effects are finished; the last outline step turns them into
    // the text colour.
    const uint32_t marker = uint32_t((uint64_t(text) + back) / 2);
    // Four passes mark background pixels next to ink. Each walks away from the side it looks at,
    // so a fresh mark is never taken for ink by the same pass and the edge stays one pixel thick.
    // The vertical passes do see the marks of the horizontal ones, which fills the corners: a
    // single ink pixel ends up in the middle of a 3 by 3 block.
    if (outline) {
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx + 1 < w; ++xx)
                if (at(xx, yy) == back && at(xx + 1, yy) != back) at(xx, yy) = marker;
        for (int yy = 0; yy < h; ++yy)
            for (int xx = w - 1; xx >= 1; --xx)
                if (at(xx, yy) == back && at(xx - 1, yy) != back) at(xx, yy) = marker;
        for (int xx = 0; xx < w; ++xx)
            for (int yy = 0; yy + 1 < h; ++yy)
                if (at(xx, yy) == back && at(xx, yy + 1) != back) at(xx, yy) = marker;
        for (int xx = 0; xx < w; ++xx)
            for (int yy = h - 1; yy >= 1; --yy)
                if (at(xx, yy) == back && at(xx, yy - 1) != back) at(xx, yy) = marker;
    }
    if (shadow) {
        // Every pixel of neither the background nor the shadow colour (short
        // of the last row and column) casts a shadow down and to the right
        // over `length` steps of its diagonal, onto background pixels only.
        // Pixels that take the shadow were background and cast none, so one
        // walk down the rows, noting on each diagonal the row of its last
        // casting pixel, gives the same picture in time linear in its size.
        const int length = std::max(h / 10, 2);
        // Starting at -length keeps a diagonal without a caster free of shadow, as row 0 is
        // already length steps away. The index runs from 1 to w + h - 1 and so stays inside the
        // vector.
        std::vector<int> lastCaster(size_t(w) + size_t(h), -length);  // by diagonal x - y + h
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                int& last = lastCaster[size_t(xx - yy + h)];
                uint32_t& v = at(xx, yy);
                const bool casts = v != back && v != m_clrShadow && xx < w - 1 && yy < h - 1;
                // With length 4, a caster in row 5 shades rows 6, 7 and 8 of its diagonal, as far
                // as they are background.
                if (v == back && yy - last < length) v = m_clrShadow;
                if (casts) last = yy;
            }
    }
    // Hollows out the letters: marks become text colour and the original ink becomes background,
    // while shadow pixels stay. This has to follow the shadow step, because the ink and the marks
    // are what cast it.
    if (outline) {
        for (uint32_t& v : px) {
            if (v == marker) v = text;
            else if (v != back && !(shadow && v == m_clrShadow)) v = back;
        }
    }
    // Only now is clipping applied; outline and shadow were worked out on the whole run, so the
    // picture's edge does not change their shape.
    for (int yy = firstRow; yy < endRow; ++yy) {
        uint8_t* out = m_pBits.data() + size_t(m_nHeight - 1 - (y + yy)) * size_t(m_nRowBytes);
        for (int xx = firstCol; xx < endCol; ++xx) {
            const uint32_t v = at(xx, yy);
            uint8_t* p = out + 3 * size_t(x + xx);
            p[0] = uint8_t(v >> 16);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v);
        }
    }
}

}  // namespace orvix
