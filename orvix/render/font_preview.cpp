/*
 * Turns text into 24-bit pixels by having the platform rasterizer make a coverage map, one alpha
 * byte per pixel, and mixing the text and background colours by it. CP949 text is converted to
 * UTF-8 on the way to the platform calls. RenderText makes a picture of its own, while
 * DrawTextInto clips a fixed cell into a caller's picture; both build their rows with BlendRow and
 * flip them to bottom-up order. RenderSample goes through RenderText, and PlaceSample only
 * computes where a picture goes.
 */
#include "orvix/render/font_preview.h"

#include <algorithm>
#include <cstring>

#include "platform/text_encoding.h"

namespace orvix {

namespace {

constexpr int kMaxTextSide = 32767;

struct Bgr {
    uint8_t b, g, r;
};
Bgr FromColorRef(uint32_t cr) { return {uint8_t(cr >> 16), uint8_t(cr >> 8), uint8_t(cr)}; }

// Adding 127 rounds to nearest, and the ends are exact: alpha 0 gives back, 255 gives text. Black
// under white text at alpha 128 gives 128.
inline uint8_t Blend(uint8_t back, uint8_t text, uint8_t alpha) {
    return uint8_t((back * (255 - alpha) + text * alpha + 127) / 255);
}

// Writes coverage row `y` (from the top) blended between the colours into
// 3-byte pixels.
void BlendRow(const TextCoverage& cov, int y, Bgr text, Bgr back, uint8_t* dst, int count) {
    // The caller keeps y below cov.height. Columns past the coverage width count as alpha 0, so a
    // row wider than the text ends in plain background.
    const uint8_t* a = cov.alpha.data() + size_t(y) * size_t(cov.width);
    for (int x = 0; x < count; ++x) {
        const uint8_t v = x < cov.width ? a[x] : 0;
        dst[3 * x] = Blend(back.b, text.b, v);
        dst[3 * x + 1] = Blend(back.g, text.g, v);
        dst[3 * x + 2] = Blend(back.r, text.r, v);
    }
}

}  // namespace

CFontPreview::CFontPreview() : m_strFaceName("MS Sans Serif") {
    m_logFont.lfHeight = 16;
    m_logFont.lfFaceName = m_strFaceName;
}

CFontPreview::~CFontPreview() = default;

TextExtent CFontPreview::MeasureText(const LogFont& font, std::string_view text) {
    TextExtent extent;
    // The qualified name picks the free function; inside the class the bare name would find this
    // member instead.
    if (!orvix::MeasureText(font, Cp949ToUtf8(text), extent)) return {};
    return extent;
}

bool CFontPreview::RenderText(const LogFont& font, std::string_view text, TextPixels& out) const {
    out = TextPixels{};
    TextCoverage cov;
    if (!RasterizeText(font, Cp949ToUtf8(text), cov)) return false;
    if (cov.width <= 0 || cov.height <= 0 || cov.width > kMaxTextSide || cov.height > kMaxTextSide) return false;
    out.width = cov.width;
    out.height = cov.height;
    out.rowBytes = DibRowBytes(cov.width);
    out.bits.assign(size_t(out.rowBytes) * size_t(out.height), 0);
    const Bgr ink = FromColorRef(m_clrText), back = FromColorRef(m_clrBack);
    // Coverage row 0 goes to the last picture row. Bytes past 3 x width keep the zero fill: a
    // width of 5 uses 15 bytes of a 16-byte row.
    for (int y = 0; y < out.height; ++y)
        BlendRow(cov, y, ink, back, out.bits.data() + size_t(out.height - 1 - y) * size_t(out.rowBytes), out.width);
    return true;
}

void CFontPreview::DrawTextInto(const LogFont& font, std::string_view text, uint8_t* dest, int x, int y,
                                int cellWidth, int cellHeight, int destWidth, int destHeight) const {
    if (!dest || cellWidth <= 0 || cellHeight <= 0 || destWidth <= 0 || destHeight <= 0) return;
    // Quality is copied as well; the fields not named here keep LogFont's defaults.
    LogFont cellFont;
    cellFont.lfHeight = font.lfHeight;
    cellFont.lfWeight = font.lfWeight;
    cellFont.lfItalic = font.lfItalic;
    cellFont.lfUnderline = font.lfUnderline;
    cellFont.lfQuality = font.lfQuality;
    cellFont.lfFaceName = font.lfFaceName;
    TextCoverage cov;
    // Failed rasterizing leaves no coverage rows, so the cell is still painted, as background
    // only.
    if (!RasterizeText(cellFont, Cp949ToUtf8(text), cov)) cov = TextCoverage{};
    const Bgr textColour = FromColorRef(m_clrText), back = FromColorRef(m_clrBack);
    const int rowBytes = DibRowBytes(destWidth);
    // Clips the columns once for all rows. With x = -3, a cell 10 wide and a picture 100 wide,
    // columns 0 to 6 are written from cell column 3 onwards.
    const int x0 = std::max(x, 0), x1 = std::min(x + cellWidth, destWidth);
    if (x0 >= x1) return;
    std::vector<uint8_t> row(size_t(cellWidth) * 3);
    for (int i = 0; i < cellHeight; ++i) {
        const int dy = y + i;
        // Rows above the picture are skipped because later ones may fall inside; below it the loop
        // can end, since dy only grows.
        if (dy < 0) continue;
        if (dy >= destHeight) break;
        // The cell is the text on its background; rows below the text are
        // background only.
        if (i < cov.height) {
            BlendRow(cov, i, textColour, back, row.data(), cellWidth);
        } else {
            for (int k = 0; k < cellWidth; ++k) {
                row[3 * size_t(k)] = back.b;
                row[3 * size_t(k) + 1] = back.g;
                row[3 * size_t(k) + 2] = back.r;
            }
        }
        uint8_t* d = dest + size_t(destHeight - 1 - dy) * size_t(rowBytes);
        std::memcpy(d + 3 * size_t(x0), row.data() + 3 * size_t(x0 - x), 3 * size_t(x1 - x0));
    }
}

bool CFontPreview::RenderSample(TextPixels& out) const {
    LogFont font = m_logFont;
    // Face, height, weight and italic come from the sample's own members and override m_logFont;
    // its other fields stay in effect.
    font.lfFaceName = m_strFaceName;
    font.lfHeight = -PointsToPixels(m_nPointSize);
    font.lfWeight = (m_nStyle & 1) ? 700 : 400;
    font.lfItalic = (m_nStyle & 2) ? 1 : 0;
    return RenderText(font, Utf8ToCp949(m_strText), out);
}

CFontPreview::SamplePlacement CFontPreview::PlaceSample(int imageW, int imageH, int clientW, int clientH) {
    SamplePlacement p;
    // Each axis is centred or cropped by itself. In a client of 60, an image of 40 goes to 10
    // uncut, and one of 100 loses its first 20 pixels and shows 60.
    auto axis = [](int image, int client, int& src, int& size, int& dst) {
        if (image <= client) {
            src = 0;
            size = image;
            dst = (client - image) / 2;
        } else {
            src = (image - client) / 2;
            size = client;
            dst = 0;
        }
    };
    axis(imageW, clientW, p.srcX, p.width, p.destX);
    axis(imageH, clientH, p.srcY, p.height, p.destY);
    return p;
}

}  // namespace orvix
