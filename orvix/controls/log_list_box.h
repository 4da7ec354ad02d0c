// CLogListBox: the coloured log of the communication dialogs. Every line has
// its own text and background colour from the 16-colour palette, tabs align
// at multiples of 8 character widths, the newest line stays in view and a
// full log drops its oldest lines. Nothing is written to a file.
#pragma once

#include "orvix/model/control_rules.h"

#include <string>
#include <wx/vlbox.h>

namespace orvix {

class CLogListBox : public wxVListBox {
public:
    CLogListBox() = default;
    CLogListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, size_t capacity = 5000);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, size_t capacity = 5000);

    // The new line's index, or -1.
    int AddLine(int textColor, int backColor, const std::string& text);
    void EnableColor(bool on) { m_bColorLines = on; }
    bool SetFont(const wxFont& font) override;
    void ResetContent();
    size_t LineCount() const { return m_lines.Size(); }
    const LogLine& Line(size_t i) const { return m_lines.At(i); }

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;

private:
    LogLineStore m_lines;
    bool m_bColorLines = true;
    int m_nTabSize = 8;
    int m_nCharWidth = 7;
    int m_nLineHeight = 16;
};

} // namespace orvix
