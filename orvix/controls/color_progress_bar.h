// CColorProgressBar: a progress bar painted as a colour gradient with the
// percentage over it. The owners set black to blue on 0x848055 with yellow
// figures; the bands and the text come from LayoutColorBar.
#pragma once

#include "orvix/model/control_rules.h"

#include <wx/window.h>

namespace orvix {

class CColorProgressBar : public wxWindow {
public:
    CColorProgressBar() = default;
    CColorProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Sets the owners' look: black to blue on blue-grey, yellow percentage.
    void UseTransferColours();
    void SetRange32(int lower, int upper);
    void SetPos(int position);
    void SetStep(int step) { m_nStep = step; }
    void StepIt();
    int GetPos() const { return m_nPos; }

    // The bar's picture at its current size (what the paint handler blits).
    wxBitmap RenderBitmap() const;

    int m_nUpper = 100;
    int m_nLower = 0;
    int m_nStep = 10;
    int m_nPos = 0;
    ColorRef m_crStart = 0x0000FF;
    ColorRef m_crEnd = 0xFF0000;
    ColorRef m_crBack;
    ColorRef m_crText = 0xFFFFFF;
    bool m_bShowText = false;

private:
    void OnPaint(wxPaintEvent& event);
};

} // namespace orvix
