/*
 * Keeps log lines in a store, wraps each to the box's width and draws it as one tall list item.
 * AddLine stores a line and raises the item count; wxVListBox then asks OnMeasureItem for heights
 * and paints through OnDrawBackground and OnDrawItem. Measuring and drawing both take their layout
 * from Pieces, which works it out on first request and caches it by line index. The cache starts
 * over when the width changes, the store drops lines, the font changes or the log is emptied.
 */
#include "log_list_box.h"

#include <algorithm>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

namespace orvix {

namespace {
wxColour Colour(ColorRef c) { return wxColour(RedOf(c), GreenOf(c), BlueOf(c)); }
// A line longer than this is drawn cut: no log line is read that far.
constexpr size_t kDrawnChars = 4096;
// The text starts this far from the left edge, and ends as far from the right.
constexpr int kMargin = 2;
} // namespace

// Makes no window yet: Create has to follow before the box is used.
CLogListBox::CLogListBox() : m_measure(std::make_unique<wxMemoryDC>()) {}

CLogListBox::CLogListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, size_t capacity)
    : m_lines(capacity), m_measure(std::make_unique<wxMemoryDC>()) {
    Create(parent, id, pos, size, capacity);
}

// Defined here because the header only declares wxMemoryDC, and unique_ptr needs the complete type
// to delete it.
CLogListBox::~CLogListBox() = default;

bool CLogListBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, size_t capacity) {
    m_lines = LogLineStore(capacity);
    if (!wxVListBox::Create(parent, id, pos, size, wxBORDER_SUNKEN | wxVSCROLL)) return false;
    // Setting the font it already has looks redundant, but this measures the real line height and
    // tab width in place of the header's defaults.
    SetFont(GetFont());
    // A new width lays the rows out again.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        // A change of height alone keeps the layouts.
        if (TextWidth() != m_nWrapWidth) Rewrap();
    });
    return true;
}

bool CLogListBox::SetFont(const wxFont& font) {
    wxVListBox::SetFont(font);
    wxClientDC dc(this);
    dc.SetFont(font);
    m_nLineHeight = std::max(dc.GetCharHeight(), 1);
    m_measure->SetFont(font);
    m_nTabCharWidth = std::max(m_measure->GetTextExtent("c").x, 1);
    Rewrap();
    return true;
}

// At least 1 even in a tiny box (3 pixels less both margins would be -1), so it can never equal
// the -1 that marks the layout as out of date.
int CLogListBox::TextWidth() const { return std::max(GetClientSize().x - 2 * kMargin, 1); }

wxString CLogListBox::LineText(size_t n) const {
    if (n >= m_lines.Size()) return {};
    const std::string& text = m_lines.At(n).text;
    wxString line = wxString::FromUTF8(text.data(), text.size());
    if (line.length() > kDrawnChars) line.Truncate(kDrawnChars);
    return line;
}

// Offsets in the pieces count wide characters of LineText, so OnDrawItem must cut its text from
// the same function. With a 'c' 7 pixels wide, tabs stop every 56 pixels.
std::vector<LogPiece> CLogListBox::LayOut(wxDC& dc, size_t n, int width) const {
    const wxString text = LineText(n);
    const std::u32string chars(text.wc_str(), text.wc_str() + text.length());
    return WrapLogLine(chars, width, m_nTabSize * m_nTabCharWidth,
                       [&](size_t from, size_t to) { return dc.GetTextExtent(text.Mid(from, to - from)).x; });
}

const std::vector<LogPiece>& CLogListBox::Pieces(size_t n) const {
    static const std::vector<LogPiece> none;
    if (n >= m_lines.Size()) return none;
    const int width = TextWidth();
    if (width != m_nWrapWidth || m_lines.Dropped() != m_nDroppedAtLayout) {
        // Laid out again from the first line asked for.
        m_pieces.clear();
        m_nWrapWidth = width;
        m_nDroppedAtLayout = m_lines.Dropped();
    }
    // Growing adds empty entries and keeps the finished ones, but it can move them, so a reference
    // returned earlier must not be held across another call.
    if (m_pieces.size() < m_lines.Size()) m_pieces.resize(m_lines.Size());
    std::vector<LogPiece>& pieces = m_pieces[n];
    // Empty means not laid out yet, so the placeholder pushed below also keeps a blank line from
    // being laid out on every call.
    if (pieces.empty()) {
        pieces = LayOut(*m_measure, n, width);
        // A line with nothing to draw still takes its row.
        if (pieces.empty()) pieces.push_back({});
    }
    return pieces;
}

// Works on a copy, so the placeholder of a blank line is removed for the caller but stays in the
// cache.
std::vector<LogPiece> CLogListBox::LinePieces(size_t n) const {
    std::vector<LogPiece> pieces = Pieces(n);
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const LogPiece& p) { return p.end <= p.begin; }),
                 pieces.end());
    return pieces;
}

void CLogListBox::Rewrap() {
    m_pieces.clear();
    m_nWrapWidth = -1;
    // The rows' heights are asked for again; the newest line stays in view.
    const bool atEnd = m_lines.Size() == 0 || GetVisibleRowsEnd() >= m_lines.Size();
    // The view's position is read before this call, as setting the count may change which rows are
    // visible.
    SetItemCount(m_lines.Size());
    if (atEnd && m_lines.Size() > 0) ScrollToRow(m_lines.Size() - 1);
    RefreshAll();
}

int CLogListBox::AddLine(int textColor, int backColor, const std::string& text) {
    const int index = m_lines.Add(MakeLogLine(textColor, backColor, text, m_bColorLines));
    if (index < 0) return -1;
    // The new index is a row of the list only after this, so scrolling comes second.
    SetItemCount(m_lines.Size());
    // The newest line stays in view; nothing is selected.
    ScrollToRow(static_cast<size_t>(index));
    SetSelection(wxNOT_FOUND);
    // When a full log drops a line, the count stays the same while the texts move up, so every
    // visible row needs repainting.
    RefreshAll();
    return index;
}

void CLogListBox::ResetContent() {
    m_lines.Clear();
    m_pieces.clear();
    SetItemCount(0);
    RefreshAll();
}

wxCoord CLogListBox::OnMeasureItem(size_t n) const {
    const std::vector<LogPiece>& pieces = Pieces(n);
    // Rows count from 0 and the last piece is on the lowest one: row 2 at a line height of 16
    // makes the item 48 pixels tall.
    const int rows = pieces.empty() ? 1 : pieces.back().row + 1;
    return m_nLineHeight * rows;
}

// The base version is not called, so the line's own colour fills the item and no selection
// highlight is drawn.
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
    const wxString text = LineText(n);
    // Each piece is placed from the item's corner: row 1 at a line height of 16 in an item
    // starting at y 100 is drawn at 116.
    for (const LogPiece& p : Pieces(n))
        if (p.end > p.begin)
            dc.DrawText(text.Mid(p.begin, p.end - p.begin), rect.x + kMargin + p.x, rect.y + p.row * m_nLineHeight);
}

} // namespace orvix
