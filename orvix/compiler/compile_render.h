// The compile's text rendering behind a small seam: rich texts and texts
// (through the rich-text renderer) and character lines (through the
// character-line renderer) become 24-bit pictures. The program installs the
// real renderers; tests use a fake that draws fixed boxes.
#pragma once

#include "platform/picture.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

// What the rich-text renderer is given for one text resource.
struct TextRenderJob {
    std::string rtf;  // CP949 RTF source
    int topOffset = 0;
    int lineSpacing = 0;
    int charWidthPercent = 0;
    int minWidth = 0;
    int minHeight = 0;
    const std::vector<uint32_t>* tabs = nullptr;  // 256 positions
    uint32_t backColor = 0;    // COLORREF
    uint32_t shadowColor = 0;  // COLORREF
    int smoothing = 0;
};

// One character line: its bytes and the font of its first character.
struct CharLineJob {
    std::string text;      // CP949 bytes
    std::string faceName;  // CP949
    int heightPixels = 0;  // negative: character height, as a font request
    bool bold = false;
    bool italic = false;
    uint32_t textColor = 0;  // 0x00BBGGRR as the renderer takes it
    uint32_t backColor = 0;
};

class ICompileTextRenderer {
public:
    virtual ~ICompileTextRenderer() = default;
    // A 24-bit picture of the text; false when nothing could be parsed or
    // drawn.
    virtual bool RenderText(const TextRenderJob& job, Picture& out) = 0;
    // A 24-bit picture as large as the line's text extent.
    virtual bool RenderCharLine(const CharLineJob& job, Picture& out) = 0;
};

// Used until real renderers are installed: draws nothing, so a text fails
// the compile with a message instead of sending an empty picture.
class NoTextRenderer final : public ICompileTextRenderer {
public:
    bool RenderText(const TextRenderJob&, Picture&) override { return false; }
    bool RenderCharLine(const CharLineJob&, Picture&) override { return false; }
};

} // namespace orvix
