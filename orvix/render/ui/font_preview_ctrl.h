// The font sample control: paints the sample text of its CFontPreview
// centred on the button face (a sample larger than the control shows its
// middle part).
#pragma once

#include <wx/window.h>

#include "orvix/render/font_preview.h"

namespace orvix {

class CFontPreviewCtrl : public wxWindow {
public:
    CFontPreviewCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);

    // The sample: face, size, style, colours and text. Call Refresh after
    // changing it.
    CFontPreview m_preview;

    // What OnPaint draws, as a picture of the client size (tests).
    wxImage PaintedImage() const;

private:
    void OnPaint(wxPaintEvent& event);
};

}  // namespace orvix
