/*
 * Draws a progress bar from a position, a range and a set of colours. The setters for range and
 * position store their values and ask for a repaint; the paint handler then has the whole picture
 * rendered into a bitmap and copies it to the window in one go, which avoids flicker. How the bar
 * is split into bands, remainder and text is decided by LayoutColorBar, and the code here only
 * draws its answer.
 */
#include "color_progress_bar.h"

#include <algorithm>
#include <cstdint>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

namespace orvix {

namespace {
wxColour Colour(ColorRef c) { return wxColour(RedOf(c), GreenOf(c), BlueOf(c)); }
ColorRef RefOf(const wxColour& c) { return MakeColorRef(c.Red(), c.Green(), c.Blue()); }
} // namespace

CColorProgressBar::CColorProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    Create(parent, id, pos, size);
}

bool CColorProgressBar::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    m_crBack = RefOf(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetBackgroundStyle(wxBG_STYLE_PAINT);  // no erase: the paint covers all
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
    Bind(wxEVT_PAINT, &CColorProgressBar::OnPaint, this);
    return true;
}

// Values are 0x00BBGGRR, so 0xFF0000 is blue and 0x00FFFF yellow. No repaint is requested here; a
// following SetRange32 or SetPos brings the new look to the screen.
void CColorProgressBar::UseTransferColours() {
    m_crStart = 0x000000;
    m_crEnd = 0xFF0000;
    m_crBack = 0x848055;
    m_crText = 0x00FFFF;
    m_bShowText = true;
}

void CColorProgressBar::SetRange32(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    // A new range also starts the bar over at its lower end.
    m_nPos = lower;
    Refresh(false);
}

void CColorProgressBar::SetPos(int position) {
    m_nPos = position;
    Refresh(false);
}

void CColorProgressBar::StepIt() {
    // Added in 64 bits and then clamped, since int overflow is undefined: at 2147483647 a step of
    // 10 leaves the position where it is.
    const long long next = static_cast<long long>(m_nPos) + m_nStep;
    SetPos(next > INT32_MAX ? INT32_MAX : next < INT32_MIN ? INT32_MIN : static_cast<int>(next));
}

wxBitmap CColorProgressBar::RenderBitmap() const {
    const wxSize size = GetClientSize();
    // At least one pixel each way, because a bitmap of zero width or height is not valid.
    wxBitmap bmp(std::max(size.x, 1), std::max(size.y, 1), 24);
    wxMemoryDC dc(bmp);
    const ColorBarPaint paint =
        LayoutColorBar(size.x, m_nPos, m_nLower, m_nUpper, m_crStart, m_crEnd, m_bShowText);
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (paint.plain) {
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.Clear();
        return bmp;
    }
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    for (const ColorBand& band : paint.bands) {
        dc.SetBrush(wxBrush(Colour(band.color)));
        dc.DrawRectangle(band.left, 0, band.right - band.left, size.y);
    }
    // A negative `backLeft` means there is no unfilled part to paint.
    if (paint.backLeft >= 0) {
        dc.SetBrush(wxBrush(Colour(m_crBack)));
        dc.DrawRectangle(paint.backLeft, 0, size.x - paint.backLeft, size.y);
    }
    if (!paint.text.empty()) {
        dc.SetFont(GetFont());
        dc.SetTextForeground(Colour(m_crText));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxString text = wxString::FromUTF8(paint.text);
        const wxSize ext = dc.GetTextExtent(text);
        // Centred by halving the spare room: a text 40 wide in a bar of 320 starts at 140.
        dc.DrawText(text, (size.x - ext.x) / 2, (size.y - ext.y) / 2);
    }
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

void CColorProgressBar::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(RenderBitmap(), 0, 0);
}

} // namespace orvix
