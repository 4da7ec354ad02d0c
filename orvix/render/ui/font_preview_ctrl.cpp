/*
 * Each paint builds the whole picture anew from m_preview and the client size; no image is kept
 * between paints.
 */
#include "orvix/render/ui/font_preview_ctrl.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/settings.h>

namespace orvix {

CFontPreviewCtrl::CFontPreviewCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size) {
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops a separate background
    // erase that would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CFontPreviewCtrl::OnPaint, this);
}

wxImage CFontPreviewCtrl::PaintedImage() const {
    const wxSize client = GetClientSize();
    // A client area of zero size still gives a valid 1 by 1 image.
    wxImage image(std::max(client.x, 1), std::max(client.y, 1));
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    image.SetRGB(wxRect(0, 0, image.GetWidth(), image.GetHeight()), face.Red(), face.Green(), face.Blue());
    TextPixels px;
    if (!m_preview.RenderSample(px)) return image;
    const auto p = CFontPreview::PlaceSample(px.width, px.height, image.GetWidth(), image.GetHeight());
    for (int y = 0; y < p.height; ++y) {
        // Sample rows are stored bottom-up: with height 20 and srcY 0, y 0 reads stored row 19.
        const uint8_t* row = px.bits.data() + size_t(px.height - 1 - (p.srcY + y)) * size_t(px.rowBytes);
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* s = row + 3 * size_t(p.srcX + x);
            // The sample's bytes are in blue, green, red order, so they are swapped here.
            image.SetRGB(p.destX + x, p.destY + y, s[2], s[1], s[0]);
        }
    }
    return image;
}

void CFontPreviewCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.DrawBitmap(wxBitmap(PaintedImage()), 0, 0);
}

}  // namespace orvix
