// CLogListBox: the coloured log of the communication dialogs. Every line has
// its own text and background colour from the 16-colour palette, tabs align
// at multiples of 8 character widths, the newest line stays in view and a
// full log drops its oldest lines. A line wider than the box wraps onto
// more rows (between words, or between the characters of a word wider than
// the box), so every line reads whole in the box as it is; the rows follow
// the box's width. Nothing is written to a file.
#pragma once

#include "orvix/model/control_rules.h"

#include <memory>
#include <string>
#include <vector>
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
    // How line `n` is drawn at the box's present width: its pieces, each
    // with where it starts (pixels from the left edge of the text area) and
    // its row in the line; the characters count in the line's text as
    // wide characters (LineText).
    std::vector<LogPiece> LinePieces(size_t n) const;
    wxString LineText(size_t n) const;
    // The width the rows are laid out in (the text area's).
    int TextWidth() const;
    int RowHeight() const { return m_nLineHeight; }

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;

private:
    // Line `n` laid out in `dc`'s font at `width`.
    std::vector<LogPiece> LayOut(wxDC& dc, size_t n, int width) const;
    // The pieces of line `n` at the present width, laid out once.
    const std::vector<LogPiece>& Pieces(size_t n) const;
    // The rows are laid out again (a new width or font).
    void Rewrap();

    LogLineStore m_lines;
    // Measures the lines in the list's font, off the screen (a window's own
    // device context is much slower to make for every line added).
    std::unique_ptr<wxMemoryDC> m_measure;
    bool m_bColorLines = true;
    int m_nTabSize = 8;
    int m_nTabCharWidth = 7;  // the width of 'c': tabs stop at 8 of them
    int m_nLineHeight = 16;
    // The lines' pieces at m_nWrapWidth (an empty entry: not laid out yet),
    // and the lines the store had dropped when they were laid out.
    mutable std::vector<std::vector<LogPiece>> m_pieces;
    mutable int m_nWrapWidth = -1;
    mutable size_t m_nDroppedAtLayout = 0;
};

} // namespace orvix
