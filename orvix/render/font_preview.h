// Plain text drawn with one font into 24-bit pixels (blue-green-red, rows
// bottom first, each row padded with zeros to a multiple of 4 bytes): the
// characters of character-line items, the clock and the department names.
// Callers make a CFontPreview on the stack, set its two colours, draw and
// drop it. The sample control that paints m_strText centred on the button
// face is CFontPreviewCtrl (orvix/render/ui); it draws through RenderSample.
//
// Text bytes are CP949 unless said otherwise. Colours are COLORREF
// (0x00BBGGRR).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"

namespace orvix {

// A bottom-up 24-bit picture made by RenderText.
struct TextPixels {
    std::vector<uint8_t> bits;
    int width = 0;
    int height = 0;
    int rowBytes = 0;  // (3 * width + 3) & ~3
};

// Row length of a bottom-up 24-bit picture of `width` pixels.
inline int DibRowBytes(int width) { return width > 0 ? (3 * width + 3) & ~3 : 0; }

class CFontPreview {
public:
    CFontPreview();
    virtual ~CFontPreview();

    // The extent of the text in the font (CP949 bytes); {0, 0} when the
    // font's files are missing.
    static TextExtent MeasureText(const LogFont& font, std::string_view text);

    // Draws the text at (0, 0) with m_clrText on an opaque m_clrBack into a
    // picture of exactly its extent. The picture is the call's own: no
    // caller-sized buffer is trusted. False when nothing can be drawn (no
    // font files, an empty extent, a side above 32767).
    bool RenderText(const LogFont& font, std::string_view text, TextPixels& out) const;

    // Draws the text at (0, 0) of a cell of cellWidth x cellHeight with the
    // two colours and copies the cell into `dest`, a bottom-up 24-bit
    // picture of destWidth x destHeight (rows DibRowBytes(destWidth) bytes):
    // cell row i goes to row y + i from the top, from column x. Only the
    // face, height, weight, italic and underline of `font` are used. Cell
    // pixels outside the picture (negative x or y included) are not written.
    void DrawTextInto(const LogFont& font, std::string_view text, uint8_t* dest, int x, int y, int cellWidth,
                      int cellHeight, int destWidth, int destHeight) const;

    // The sample as the control shows it before centring: m_strText (UTF-8)
    // in m_strFaceName at m_nPointSize with m_nStyle.
    bool RenderSample(TextPixels& out) const;
    // Where a picture of imageW x imageH goes in a client area: the source
    // rectangle cut out of the picture and the destination point.
    struct SamplePlacement {
        int srcX = 0, srcY = 0, width = 0, height = 0, destX = 0, destY = 0;
    };
    static SamplePlacement PlaceSample(int imageW, int imageH, int clientW, int clientH);

    LogFont m_logFont;
    std::string m_strText;      // UTF-8
    std::string m_strFaceName;  // UTF-8, "MS Sans Serif"
    int m_nPointSize = 16;
    int m_nStyle = 0;           // bit 0 bold, bit 1 italic
    uint32_t m_clrText = 255;
    uint32_t m_clrBack = 0;
};

}  // namespace orvix
