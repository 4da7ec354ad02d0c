// The text entry's headless half: the rich-text document the editor hands
// over and its RTF writer (the reader is the board renderer's own parser),
// and the board preview: every pixel converted to the board's colour
// format, XORed onto the gridded board canvas, scaled into the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

struct RichTextRun {
    std::string text;       // UTF-8; "\t" a tab, "\n" a line break inside the paragraph
    std::string faceName;   // UTF-8
    int halfPoints = 20;
    uint32_t colour = 0;    // COLORREF
    uint32_t highlight = 0; // COLORREF
    bool hasHighlight = false;
    bool bold = false, italic = false, underline = false;
};

struct RichTextParagraph {
    int alignment = 0;  // 0 left, 1 right, 2 centre
    std::vector<RichTextRun> runs;
};

struct RichTextDocument {
    std::vector<RichTextParagraph> paragraphs;
};

// The document as RTF: a font table (Korean faces with \fcharset129 and
// their text as CP949 bytes, other text as \uN), a colour table, one \par
// per paragraph but the last. Always starts with "{\rtf".
std::string WriteRtf(const RichTextDocument& document);

// ---- preview ----------------------------------------------------------------

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// One rendered pixel as the board shows it in `imageFormat`, with the LED
// colours of one- and two-colour boards (COLORREF): Mono lights the first
// LED where the board data set the dot's bit.
Rgb PreviewPixel(Rgb in, int imageFormat, uint32_t firstLed, uint32_t secondLed);

// The board canvas, top row first, RGB: black, the module grid in 0x404040
// when `showGrid`, the converted picture XORed on (centred when smaller,
// cut when larger). `bits` is the renderer's picture: BGR, bottom row first,
// `rowBytes` a row. A board of no pixels gives an empty canvas.
struct BoardPreviewInput {
    const uint8_t* bits = nullptr;
    int rowBytes = 0, width = 0, height = 0;
    int boardWidth = 0, boardHeight = 0, moduleWidth = 0, moduleHeight = 0;
    int imageFormat = 1;
    uint32_t firstLed = 0x0000FF, secondLed = 0x00FF00;
    bool showGrid = true;
};
std::vector<uint8_t> ComposeBoardPreview(const BoardPreviewInput& in);

// Where the scaled canvas goes in the preview: the largest whole-pixel
// scale that fits the usable area, centred, offset by the margin. Zero
// sizes give an empty rectangle.
struct PreviewRect {
    int x = 0, y = 0, width = 0, height = 0;
};
PreviewRect PlacePreview(int usableWidth, int usableHeight, int boardWidth, int boardHeight, int margin);

} // namespace orvix
