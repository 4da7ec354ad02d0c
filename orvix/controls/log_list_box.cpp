#include "log_list_box.h"

#include <wx/dcclient.h>

namespace orvix {

namespace {
wxColour Colour(ColorRef c) { return wxColour(RedOf(c), GreenOf(c), BlueOf(c)); }
// A line longer than this is drawn cut: no log line is read that far.
constexpr size_t kDrawnChars = 4096;
} // namespace

CLogListBox::CLogListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, size_t capacity)
    : m_lines(capacity) {
    Create(parent, id, pos, size, capacity);
}

bool CLogListBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, size_t capacity) {
    m_lines = LogLineStore(capacity);
    if (!wxVListBox::Create(parent, id, pos, size, wxBORDER_SUNKEN | wxVSCROLL)) return false;
    SetFont(GetFont());
    return true;
}

bool CLogListBox::SetFont(const wxFont& font) {
    wxVListBox::SetFont(font);
    wxClientDC dc(this);
    dc.SetFont(font);
    m_nLineHeight = std::max(dc.GetCharHeight(), 1);
    m_nCharWidth = std::max(dc.GetTextExtent("9").x, 1);
    RefreshAll();
    return true;
}

int CLogListBox::AddLine(int textColor, int backColor, const std::string& text) {
    const size_t dropped = m_lines.Dropped();
    const int index = m_lines.Add(MakeLogLine(textColor, backColor, text, m_bColorLines));
    if (index < 0) return -1;
    SetItemCount(m_lines.Size());
    if (m_lines.Dropped() != dropped) RefreshAll();
    // The newest line stays in view; nothing is selected.
    ScrollToRow(static_cast<size_t>(index));
    SetSelection(wxNOT_FOUND);
    RefreshRow(static_cast<size_t>(index));
    return index;
}

void CLogListBox::ResetContent() {
    m_lines.Clear();
    SetItemCount(0);
    RefreshAll();
}

wxCoord CLogListBox::OnMeasureItem(size_t) const { return m_nLineHeight; }

void CLogListBox::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const {
    if (n >= m_lines.Size()) return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Colour(LogPaletteColor(m_lines.At(n).backColor))));
    dc.DrawRectangle(rect);
}

void CLogListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    if (n >= m_lines.Size()) return;
    const LogLine& line = m_lines.At(n);
    dc.SetTextForeground(Colour(LogPaletteColor(line.textColor)));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int tabWidth = m_nTabSize * std::max(dc.GetTextExtent("c").x, 1);
    const wxString text = wxString::FromUTF8(line.text.data(), std::min(line.text.size(), kDrawnChars));
    // Tabs: each piece starts at the next stop after the previous one.
    int x = 2;
    size_t from = 0;
    while (from <= text.size() && x < rect.width) {
        const size_t tab = text.find('\t', from);
        const wxString piece = text.Mid(from, tab == wxString::npos ? wxString::npos : tab - from);
        if (!piece.empty()) {
            dc.DrawText(piece, rect.x + x, rect.y);
            x += dc.GetTextExtent(piece).x;
        }
        if (tab == wxString::npos) break;
        x = NextTabStop(x - 2, tabWidth) + 2;
        from = tab + 1;
    }
}

} // namespace orvix
