// The rich-text renderer: reads the RTF that the editor's text boxes make
// (fonts, sizes, colours, highlight, bold, italic, underline, outline,
// shadow, alignment, tabs, line breaks) into lines of uniformly formatted
// runs, and draws them into a 24-bit picture (blue-green-red, bottom row
// first, rows padded to 4 bytes).
//
// Calling order: construct; Load; the setters; copy the tab stops; Render;
// read m_pBits, m_nRowBytes, m_nWidth, m_nHeight; destroy. One object per
// rendering; objects on different threads do not share anything.
//
// Hostile input is bounded: groups nest at most kMaxRtfDepth deep, text and
// table buffers grow to at most kMaxRtfBytes, a picture side is at most
// kMaxRtfSide pixels and a picture holds at most kMaxRtfPixels; beyond these
// Load gives RTF_NO_MEMORY and Render 2.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"

namespace orvix {

enum RtfResult : int {
    RTF_OK = 0,
    RTF_STACK_UNDERFLOW = 1,   // a closing brace without an open group
    RTF_NO_MEMORY = 2,         // out of memory, or a bound was passed
    RTF_UNMATCHED_BRACE = 3,   // the text ended inside an open group
    RTF_INVALID_HEX = 4,       // not a hex digit after \'
    RTF_BAD_TABLE = 5,         // internal
    RTF_ASSERTION = 6,         // internal
    RTF_END_OF_FILE = 7,       // the text ended inside a control word
    RTF_EMPTY = 10,            // the text is empty
    RTF_NOT_RTF = 11,          // the text does not begin with "{\rtf"
};

inline constexpr int kMaxRtfDepth = 256;
inline constexpr size_t kMaxRtfBytes = size_t(16) << 20;
inline constexpr int kMaxRtfSide = 32767;
inline constexpr int64_t kMaxRtfPixels = int64_t(32) << 20;

struct RtfFontEntry {
    int number = 0;
    std::string faceName;  // bytes as written in the font table
    int charset = 0;
};

struct RtfColorEntry {
    uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

// Style bits of a run.
enum RtfStyle : uint8_t {
    RTF_STYLE_BOLD = 1,
    RTF_STYLE_ITALIC = 2,
    RTF_STYLE_UNDERLINE = 4,
    RTF_STYLE_OUTLINE = 8,
    RTF_STYLE_SHADOW = 16,
};

struct RtfRun {
    std::string bytes;  // in the code page of the run's font (\fcharset)
    int fontNumber = 0;
    int size = 0;  // half-points
    uint8_t colorIndex = 0;
    uint8_t highlightIndex = 0;
    uint8_t style = 0;
    int width = 0, height = 0, top = 0;  // after measuring
    bool IsTab() const { return !bytes.empty() && bytes[0] == '\t'; }
};

struct RtfLine {
    int leftIndent = 0, rightIndent = 0, firstIndent = 0;
    int alignment = 0;  // 0 left, 1 right, 2 centre, 3 justified (placed as left)
    int width = 0, height = 0, top = 0;
    std::vector<RtfRun> runs;
};

// The font a run is drawn with.
struct RtfRunFont {
    LogFont logFont;   // face (UTF-8), height, width, weight, italic, underline, quality
    int charset = 0;   // of the font-table entry; decides how the bytes are read
};

// Measures and draws runs. The renderer uses FreeType through the font
// layer; tests put in a rasteriser of fixed boxes.
class IRtfRasterizer {
public:
    virtual ~IRtfRasterizer() = default;
    virtual TextExtent Measure(const RtfRunFont& font, std::string_view bytes) = 0;
    // Coverage of the bytes drawn at (0, 0), `extent` as Measure gave it.
    virtual void Rasterize(const RtfRunFont& font, std::string_view bytes, TextExtent extent,
                           TextCoverage& out) = 0;
};
// The FreeType rasteriser (thread-safe, shared).
IRtfRasterizer& FontLayerRtfRasterizer();

// Run bytes as UTF-8: \fcharset 129 CP949, 0 CP1252, 128 CP932, 162 CP1254,
// any other CP949.
std::string RtfBytesToUtf8(std::string_view bytes, int charset);

class CRtfRenderer {
public:
    CRtfRenderer();
    virtual ~CRtfRenderer();
    CRtfRenderer(const CRtfRenderer&) = delete;
    CRtfRenderer& operator=(const CRtfRenderer&) = delete;

    // Parses the RTF text; see RtfResult. What was parsed before an error
    // stays and can still be rendered.
    int Load(std::string_view rtf);
    // Lays out and draws: 0 drawn, 1 nothing was parsed, 2 the picture
    // would be larger than kMaxRtfSide or kMaxRtfPixels, or memory ran out.
    int Render();
    // The first line's bytes; "Null" when there is no line or it has no run.
    std::string GetFirstLineText() const;
    // Every line's bytes, lines joined by "\n" (a line without runs adds
    // nothing); "Null" when there is no line or the first has no run.
    std::string GetText() const;

    // COLORREF; a top byte other than 0 means transparent (not filled).
    void SetBackColor(uint32_t colorRef) { m_clrBack = colorRef; }
    void SetCharWidthPercent(int percent) { m_nCharWidthPercent = percent < 0 ? -percent : percent; }
    void SetTopOffset(int pixels) { m_nTopOffset = pixels; }
    void SetLineSpacing(int pixels) { m_nLineSpacing = pixels; }
    void SetMinWidth(int pixels) { m_nMinWidth = pixels; }
    void SetMinHeight(int pixels) { m_nMinHeight = pixels; }
    // 0 smoothed, 1 smoothed, 2 hard edges; only this rendering is affected.
    void SetSmoothingMode(int mode) { m_nSmoothing = mode; }
    void SetShadowColor(uint32_t colorRef) { m_clrShadow = colorRef; }
    void SetRasterizer(IRtfRasterizer* rasterizer) { m_pRasterizer = rasterizer; }

    // ---- results, read directly after Render ------------------------
    std::array<uint8_t, 14> m_bmfHeader{};
    std::array<uint8_t, 40> m_bmiHeader{};
    std::vector<uint8_t> m_pBits;  // 24-bit BGR, bottom row first
    int m_nRowBytes = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;

    // ---- settings ----------------------------------------------------
    std::array<uint32_t, 256> m_tabStops{};
    int m_nCharWidthPercent = 0;
    int m_nTopOffset = 0;
    int m_nLineSpacing = 0;
    int m_nMinWidth = 0;
    int m_nMinHeight = 0;
    int m_nSmoothing = 0;
    uint32_t m_clrBack = 0;
    uint32_t m_clrShadow = 255;

    // ---- what Load read ----------------------------------------------
    const std::vector<RtfLine>& Lines() const { return m_lines; }
    const std::vector<RtfFontEntry>& Fonts() const { return m_fonts; }
    const std::vector<RtfColorEntry>& Colors() const { return m_colors; }
    // The font a run is drawn with (after the width search when a width
    // percent is set).
    RtfRunFont RunFont(const RtfRun& run);

private:
    struct Impl;
    void ClearParsed();
    void Measure();
    void DrawRun(const RtfRun& run, int x, int y);

    std::vector<RtfLine> m_lines;
    std::vector<RtfFontEntry> m_fonts;
    std::vector<RtfColorEntry> m_colors;
    std::string m_text;
    IRtfRasterizer* m_pRasterizer = nullptr;
    // Natural widths found by the width search, per font.
    std::vector<std::pair<std::string, int>> m_widthCache;
};

}  // namespace orvix
