/*
 * Turns a text job into a Picture: each method copies the job's settings into a renderer made for
 * that call, draws, and passes the finished pixels to CopyBottomUp. No state is kept between
 * calls. A false result means drawing failed, its pixels were empty or the picture could not be
 * created.
 */
#include "orvix/compiler/text_renderers.h"

#include "orvix/render/font_preview.h"
#include "orvix/render/rtf_renderer.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cstring>

namespace orvix {

namespace {

// Copies a bottom-up 24-bit picture (rows padded to 4 bytes) into `out`.
bool CopyBottomUp(const uint8_t* bits, int width, int height, int rowBytes, Picture& out) {
    if (width <= 0 || height <= 0 || !bits) return false;
    if (!out.Create(uint32_t(width), uint32_t(height))) return false;
    // The two row lengths may differ, so the shorter bounds the copy and neither buffer is
    // overrun; 5 pixels take 15 bytes, padded to 16.
    const size_t copy = std::min(size_t(rowBytes), out.Stride());
    // Rows keep their order, with no flip: the first source row becomes the first row in out's
    // memory.
    for (int y = 0; y < height; ++y)
        std::memcpy(out.Bits() + out.Stride() * size_t(y), bits + size_t(rowBytes) * size_t(y), copy);
    return true;
}

} // namespace

bool RenderingTextRenderer::RenderText(const TextRenderJob& job, Picture& out) {
    CRtfRenderer renderer;
    renderer.Load(job.rtf);  // what was parsed before an error is still drawn
    renderer.SetTopOffset(job.topOffset);
    renderer.SetLineSpacing(job.lineSpacing);
    renderer.SetCharWidthPercent(job.charWidthPercent);
    renderer.SetMinWidth(job.minWidth);
    renderer.SetMinHeight(job.minHeight);
    renderer.SetBackColor(job.backColor);
    renderer.SetShadowColor(job.shadowColor);
    renderer.SetSmoothingMode(job.smoothing);
    // A shorter list replaces only the leading tab stops, and surplus entries are dropped.
    if (job.tabs)
        std::copy_n(job.tabs->begin(), std::min(job.tabs->size(), renderer.m_tabStops.size()),
                    renderer.m_tabStops.begin());
    if (renderer.Render() != 0) return false;
    return CopyBottomUp(renderer.m_pBits.data(), renderer.m_nWidth, renderer.m_nHeight, renderer.m_nRowBytes, out);
}

bool RenderingTextRenderer::RenderCharLine(const CharLineJob& job, Picture& out) {
    LogFont font;
    font.lfHeight = job.heightPixels;
    font.lfWeight = job.bold ? 700 : 400;
    font.lfItalic = job.italic ? 1 : 0;
    // Only the face name is converted to UTF-8; the text is passed on in the job's own bytes.
    font.lfFaceName = Cp949ToUtf8(job.faceName);
    CFontPreview preview;
    preview.m_clrText = job.textColor;
    preview.m_clrBack = job.backColor;
    TextPixels pixels;
    if (!preview.RenderText(font, job.text, pixels)) return false;
    return CopyBottomUp(pixels.bits.data(), pixels.width, pixels.height, pixels.rowBytes, out);
}

} // namespace orvix
