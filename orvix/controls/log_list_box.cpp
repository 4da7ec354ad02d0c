#include "log_list_box.h"

#include <algorithm>
#include <climits>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

namespace orvix {

namespace {
wxColour Colour(ColorRef c) { return wxColour(RedOf(c), GreenOf(c), BlueOf(c)); }
// A line longer than this is drawn cut: no log line is read that far.
constexpr size_t kDrawnChars = 4096;
// The text starts this far from the left edge.
constexpr int kMargin = 2;
} // namespace

CLogListBox::CLogListBox() : m_measure(std::make_unique<wxMemoryDC>()) {}

CLogListBox::CLogListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, size_t capacity)
    : m_lines(capacity), m_measure(std::make_unique<wxMemoryDC>()) {
    Create(parent, id, pos, size, capacity);
}

CLogListBox::~CLogListBox() = default;

bool CLogListBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, size_t capacity) {
    m_lines = LogLineStore(capacity);
    if (!wxVListBox::Create(parent, id, pos, size, wxBORDER_SUNKEN | wxVSCROLL | wxHSCROLL)) return false;
    SetFont(GetFont());
    // The rows scroll up and down (the list's own scrolling); sideways is
    // this box's: a scroll the list does not take comes here.
    Bind(wxEVT_SCROLLWIN_TOP, &CLogListBox::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CLogListBox::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CLogListBox::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CLogListBox::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CLogListBox::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CLogListBox::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CLogListBox::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CLogListBox::OnScroll, this);
    Bind(wxEVT_KEY_DOWN, &CLogListBox::OnKey, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        UpdateHorizontalBar();
        e.Skip();
    });
    UpdateHorizontalBar();
    return true;
}

bool CLogListBox::SetFont(const wxFont& font) {
    wxVListBox::SetFont(font);
    wxClientDC dc(this);
    dc.SetFont(font);
    m_nLineHeight = std::max(dc.GetCharHeight(), 1);
    m_nCharWidth = std::max(dc.GetTextExtent("9").x, 1);
    m_measure->SetFont(font);
    m_nTabCharWidth = std::max(m_measure->GetTextExtent("c").x, 1);
    // The lines are measured again in the new font.
    m_nWidest = 0;
    for (size_t i = 0; i < m_lines.Size(); ++i) Widen(m_lines.At(i));
    UpdateHorizontalBar();
    RefreshAll();
    return true;
}

int CLogListBox::AddLine(int textColor, int backColor, const std::string& text) {
    const size_t dropped = m_lines.Dropped();
    const int index = m_lines.Add(MakeLogLine(textColor, backColor, text, m_bColorLines));
    if (index < 0) return -1;
    SetItemCount(m_lines.Size());
    if (m_lines.Dropped() != dropped) RefreshAll();
    Widen(m_lines.At(static_cast<size_t>(index)));
    // The newest line stays in view; nothing is selected.
    ScrollToRow(static_cast<size_t>(index));
    SetSelection(wxNOT_FOUND);
    RefreshRow(static_cast<size_t>(index));
    return index;
}

void CLogListBox::ResetContent() {
    m_lines.Clear();
    SetItemCount(0);
    m_nWidest = 0;
    UpdateHorizontalBar();
    RefreshAll();
}

int CLogListBox::LayOut(wxDC& dc, const LogLine& line, int stopAt,
                        const std::function<void(const wxString&, int)>& draw) const {
    const int tabWidth = m_nTabSize * m_nTabCharWidth;
    const wxString text = wxString::FromUTF8(line.text.data(), std::min(line.text.size(), kDrawnChars));
    // Tabs: each piece starts at the next stop after the previous one.
    int x = kMargin;
    size_t from = 0;
    while (from <= text.size() && x < stopAt) {
        const size_t tab = text.find('\t', from);
        const wxString piece = text.Mid(from, tab == wxString::npos ? wxString::npos : tab - from);
        if (!piece.empty()) {
            if (draw) draw(piece, x);
            x += dc.GetTextExtent(piece).x;
        }
        if (tab == wxString::npos) break;
        x = NextTabStop(x - kMargin, tabWidth) + kMargin;
        from = tab + 1;
    }
    return x;
}

int CLogListBox::LineEnd(size_t n) const {
    if (n >= m_lines.Size()) return 0;
    return LayOut(*m_measure, m_lines.At(n), INT_MAX, {});
}

void CLogListBox::Widen(const LogLine& line) {
    const int end = LayOut(*m_measure, line, INT_MAX, {});
    if (end <= m_nWidest) return;
    m_nWidest = end;
    UpdateHorizontalBar();
}

void CLogListBox::UpdateHorizontalBar() {
    // Some room after the widest line, as its last letter is read.
    m_nExtent = m_nWidest > 0 ? m_nWidest + m_nWidest / 32 + kMargin : 0;
    const int width = GetClientSize().x;
    if (m_nExtent <= width || width <= 0) {
        m_nScrollX = 0;
        SetScrollbar(wxHORIZONTAL, 0, 0, 0);
        return;
    }
    m_nScrollX = std::clamp(m_nScrollX, 0, m_nExtent - width);
    SetScrollbar(wxHORIZONTAL, m_nScrollX, width, m_nExtent);
}

void CLogListBox::ScrollSideways(int x) {
    const int width = GetClientSize().x;
    x = std::clamp(x, 0, std::max(m_nExtent - width, 0));
    if (x == m_nScrollX) return;
    m_nScrollX = x;
    SetScrollPos(wxHORIZONTAL, x);
    Refresh();
}

void CLogListBox::OnScroll(wxScrollWinEvent& event) {
    if (event.GetOrientation() != wxHORIZONTAL) {
        event.Skip();
        return;
    }
    const wxEventType type = event.GetEventType();
    const int step = m_nCharWidth * 4, page = std::max(GetClientSize().x - step, step);
    int x = m_nScrollX;
    if (type == wxEVT_SCROLLWIN_TOP) x = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM) x = m_nExtent;
    else if (type == wxEVT_SCROLLWIN_LINEUP) x -= step;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN) x += step;
    else if (type == wxEVT_SCROLLWIN_PAGEUP) x -= page;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN) x += page;
    else x = event.GetPosition();
    ScrollSideways(x);
}

void CLogListBox::OnKey(wxKeyEvent& event) {
    const int step = m_nCharWidth * 4;
    if (event.HasAnyModifiers() || (event.GetKeyCode() != WXK_LEFT && event.GetKeyCode() != WXK_RIGHT)) {
        event.Skip();
        return;
    }
    ScrollSideways(m_nScrollX + (event.GetKeyCode() == WXK_LEFT ? -step : step));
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
    // Pieces scrolled off to the left are skipped by the clip; drawing
    // stops at the right edge.
    LayOut(dc, line, m_nScrollX + rect.width,
           [&](const wxString& piece, int x) { dc.DrawText(piece, rect.x + x - m_nScrollX, rect.y); });
}

} // namespace orvix
