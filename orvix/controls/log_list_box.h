// CLogListBox: the coloured log of the communication dialogs. Every line has
// its own text and background colour from the 16-colour palette, tabs align
// at multiples of 8 character widths, the newest line stays in view and a
// full log drops its oldest lines. A line wider than the box scrolls into
// view sideways: the horizontal scroll bar spans the widest line, and Left
// and Right move along it. Nothing is written to a file.
#pragma once

#include "orvix/model/control_rules.h"

#include <functional>
#include <memory>
#include <string>
#include <wx/vlbox.h>

class wxMemoryDC;

namespace orvix {

class CLogListBox : public wxVListBox {
public:
    CLogListBox();
    ~CLogListBox() override;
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
    // The width the lines are scrolled across (the widest line drawn and
    // some room after it), and how far they are scrolled, in pixels.
    int HorizontalExtent() const { return m_nExtent; }
    int HorizontalOffset() const { return m_nScrollX; }
    // Where line `n` ends, in pixels from the left edge of its text area.
    int LineEnd(size_t n) const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;

private:
    // The line's pieces between tabs, each with where it starts; returns
    // where the last one ends. `draw` null only measures.
    int LayOut(wxDC& dc, const LogLine& line, int stopAt,
               const std::function<void(const wxString&, int)>& draw) const;
    void Widen(const LogLine& line);
    void UpdateHorizontalBar();
    void ScrollSideways(int x);
    void OnScroll(wxScrollWinEvent& event);
    void OnKey(wxKeyEvent& event);

    LogLineStore m_lines;
    // Measures the lines in the list's font, off the screen (a window's own
    // device context is much slower to make for every line added).
    std::unique_ptr<wxMemoryDC> m_measure;
    bool m_bColorLines = true;
    int m_nTabSize = 8;
    int m_nCharWidth = 7;
    int m_nTabCharWidth = 7;  // the width of 'c': tabs stop at 8 of them
    int m_nLineHeight = 16;
    int m_nWidest = 0;    // the widest line measured since the last reset
    int m_nExtent = 0;    // the horizontal scroll range
    int m_nScrollX = 0;
};

} // namespace orvix
