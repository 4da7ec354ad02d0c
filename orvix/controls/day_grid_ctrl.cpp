/*
 * Keeps row labels, column labels and a matrix of one-character cells, and draws them in a
 * scrolled canvas. Measuring turns the label texts into cell size, header sizes and virtual size;
 * painting and hit testing both work from these numbers, so they agree only once labels have been
 * measured. Mouse positions are first converted to unscrolled coordinates, then to a cell, which
 * ends up in a click event or a tooltip. Inserting without measuring leaves the old geometry in
 * force until a later insertion measures.
 */
#include "orvix/controls/day_grid_ctrl.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/sizer.h>
#include <wx/settings.h>

namespace orvix {

wxDEFINE_EVENT(EVT_GRID_CELL_CLICK, wxCommandEvent);

namespace {
wxString Utf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }
// How far along its slanted cell a column label's middle line starts: its
// lower edge then stays just above the band's floor.
double LabelLift(double textHeight) { return textHeight / 2 + 1; }
} // namespace

CDayGridCtrl::CDayGridCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxScrolledCanvas(parent, id, pos, size, wxHSCROLL | wxVSCROLL | wxBORDER_THEME),
      m_crBack(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)) {
    // The buffered paint DC in OnPaint requires this style; the background is then erased only
    // there.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(10, 10);
    Bind(wxEVT_PAINT, &CDayGridCtrl::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CDayGridCtrl::OnLeftDown, this);
    // A double click is two presses: the second one toggles back.
    Bind(wxEVT_LEFT_DCLICK, &CDayGridCtrl::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CDayGridCtrl::OnMotion, this);
    Measure();
}

CDayGridCtrl* CDayGridCtrl::CreateFromStatic(wxWindow* parent, wxWindowID id) {
    wxWindow* placeholder = parent ? parent->FindWindow(id) : nullptr;
    if (!placeholder) return nullptr;
    const wxRect r = placeholder->GetRect();
    wxSizer* sizer = placeholder->GetContainingSizer();
    // The grid starts without the placeholder's id, since both are children of the same parent for
    // a moment. The sizer slot is handed over before the placeholder is destroyed, and the id is
    // taken last.
    auto* grid = new CDayGridCtrl(parent, wxID_ANY, r.GetPosition(), r.GetSize());
    if (sizer) sizer->Replace(placeholder, grid, true);
    placeholder->Destroy();
    grid->SetId(id);
    return grid;
}

wxFont CDayGridCtrl::LabelFont() const {
    wxFont font(wxFontInfo(8.4).FaceName("Arial").Bold());
    return font.IsOk() ? font : *wxNORMAL_FONT;
}

bool CDayGridCtrl::InsertColumn(const std::string& label, int index, bool measure) {
    if (index < 0 || index > Columns()) index = Columns();
    // Every row gets an empty cell at the same index, so each row stays as long as m_columnLabels
    // and existing symbols move along with their columns.
    for (auto& row : m_cells) row.insert(row.begin() + index, 0);
    m_columnLabels.insert(m_columnLabels.begin() + index, label);
    if (measure) Measure();
    return true;
}

bool CDayGridCtrl::InsertRow(const std::string& label, int index, bool measure) {
    if (index < 0 || index > Rows()) index = Rows();
    // The new row is as wide as the columns present now, so rows and columns can be inserted in
    // either order.
    m_cells.insert(m_cells.begin() + index, std::vector<char>(m_columnLabels.size(), 0));
    m_rowLabels.insert(m_rowLabels.begin() + index, label);
    if (measure) Measure();
    return true;
}

bool CDayGridCtrl::SetCellChar(int column, int row, char c) {
    if (column < 0 || row < 0 || column >= Columns() || row >= Rows()) return false;
    m_cells[row][column] = c;
    if (m_bRedraw) Refresh();
    return true;
}

bool CDayGridCtrl::GetCellChar(int column, int row, char* c) const {
    // On failure *c is left untouched, so the caller must check the result before reading it.
    if (!c || column < 0 || row < 0 || column >= Columns() || row >= Rows()) return false;
    *c = m_cells[row][column];
    return true;
}

void CDayGridCtrl::SetBkColor(const wxColour& colour) {
    m_crBack = colour;
    if (m_bRedraw) Refresh();
}

void CDayGridCtrl::SetRedraw(bool redraw) {
    // While this is false, changes ask for no repaint, and a paint that comes anyway shows only
    // the background. Switching it back on repaints once for all the changes made meanwhile.
    m_bRedraw = redraw;
    if (redraw) Refresh();
}

void CDayGridCtrl::Measure() {
    wxClientDC dc(this);
    dc.SetFont(LabelFont());
    m_nRowHeaderWidth = 10;
    m_nCellSize = 10;
    int tallest = 0;
    for (const auto& l : m_rowLabels) {
        const wxSize s = dc.GetTextExtent(Utf8(l));
        m_nRowHeaderWidth = std::max(m_nRowHeaderWidth, s.x + 10);
        tallest = std::max(tallest, s.y);
    }
    // Row labels alone set the cell size: a tallest label of 15 pixels gives cells of 25. Without
    // rows it stays 10.
    if (!m_rowLabels.empty()) m_nCellSize = tallest + 10;
    m_nColumnLabelWidth = 0;
    int labelHeight = 0;
    for (const auto& l : m_columnLabels) {
        m_nColumnLabelWidth = std::max(m_nColumnLabelWidth, dc.GetTextExtent(Utf8(l) + "WI").x);
        labelHeight = std::max(labelHeight, dc.GetTextExtent(Utf8(l)).y);
    }
    m_nColumnHeaderHeight = static_cast<int>(m_nColumnLabelWidth * 0.70710678);
    // The band holds the slanted labels whole, the longest one included.
    int longest = 0;
    for (const auto& l : m_columnLabels) longest = std::max(longest, dc.GetTextExtent(Utf8(l)).x);
    // With a label 100 wide and 14 high, LabelLift gives 8, so the band needs ceil((8 + 7 + 100) *
    // 0.7071) + 2 = 84 pixels. The larger of this and the first estimate is kept.
    if (!m_columnLabels.empty())
        m_nColumnHeaderHeight = std::max(
            m_nColumnHeaderHeight,
            static_cast<int>(std::ceil((LabelLift(labelHeight) + labelHeight / 2.0 + longest) * 0.70710678)) + 2);
    m_nTotalHeight = Rows() * (m_nCellSize - 1) + m_nColumnHeaderHeight + 10;
    // The last column's slanted label leans right by the full height of the band, hence the header
    // height in the width.
    m_nTotalWidth = Columns() * (m_nCellSize - 1) + m_nRowHeaderWidth + m_nColumnHeaderHeight;
    SetVirtualSize(m_nTotalWidth, m_nTotalHeight);
    if (m_bRedraw) Refresh();
}

wxRect CDayGridCtrl::CellRect(int column, int row) const {
    // Neighbours overlap by one pixel, so the step is one less than the size. With a row header of
    // 60 and cells of 25, column 2 covers 108 to 132 and column 3 starts at 132.
    return wxRect(m_nRowHeaderWidth + column * (m_nCellSize - 1), m_nColumnHeaderHeight + row * (m_nCellSize - 1),
                  m_nCellSize, m_nCellSize);
}

bool CDayGridCtrl::HitTest(const wxPoint& p, int& column, int& row) const {
    // A size below 2 would make the divisor zero or negative. Points left of or above the cells
    // must be refused before dividing, because integer division rounds towards zero and would put
    // a near miss in column or row 0.
    if (m_nCellSize < 2 || p.x < m_nRowHeaderWidth || p.y < m_nColumnHeaderHeight) return false;
    column = (p.x - m_nRowHeaderWidth) / (m_nCellSize - 1);
    row = (p.y - m_nColumnHeaderHeight) / (m_nCellSize - 1);
    // column and row may already hold values out of range when this is false; use them only on
    // success.
    return column < Columns() && row < Rows();
}

std::string CDayGridCtrl::TipText(int column, int row) const {
    if (column < 0 || row < 0 || column >= Columns() || row >= Rows()) return {};
    return m_rowLabels[row] + "." + m_columnLabels[column];
}

void CDayGridCtrl::OnLeftDown(wxMouseEvent& e) {
    SetFocus();
    int column, row;
    if (!HitTest(CalcUnscrolledPosition(e.GetPosition()), column, row)) return;
    wxCommandEvent click(EVT_GRID_CELL_CLICK, GetId());
    click.SetEventObject(this);
    click.SetInt(column);
    click.SetExtraLong(row);
    // Handlers run before this returns, so one that calls SetCellChar has changed the cell by
    // then.
    ProcessWindowEvent(click);
}

void CDayGridCtrl::OnMotion(wxMouseEvent& e) {
    int column, row;
    const wxString tip =
        HitTest(CalcUnscrolledPosition(e.GetPosition()), column, row) ? Utf8(TipText(column, row)) : wxString();
    // Set only when the text changes, not on each movement within one cell; outside the cells the
    // empty text replaces the last cell's.
    if (GetToolTipText() != tip) SetToolTip(tip);
    e.Skip();
}

void CDayGridCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, so everything below draws in the unscrolled
    // coordinates of CellRect.
    DoPrepareDC(dc);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(m_crBack));
    dc.Clear();
    if (!m_bRedraw) return;
    dc.SetFont(LabelFont());
    dc.SetTextForeground(*wxBLACK);
    // Row labels, centred in the label column.
    for (int r = 0; r < Rows(); ++r) {
        const wxRect cell = CellRect(0, r);
        const wxSize s = dc.GetTextExtent(Utf8(m_rowLabels[r]));
        dc.DrawText(Utf8(m_rowLabels[r]), (m_nRowHeaderWidth - s.x) / 2, cell.y + (m_nCellSize - s.y) / 2);
    }
    // Column labels: each in a white cell slanted up to the right from the
    // top of its column, the text running along the middle of that cell
    // from just above the band's floor.
    const int band = m_nColumnHeaderHeight;
    for (int c = 0; c < Columns(); ++c) {
        const int x0 = CellRect(c, 0).x;
        // With x0 = 60, cells of 25 and a band of 84, the corners are (60,84), (84,84), (168,0)
        // and (144,0).
        const wxPoint slant[4] = {{x0, band}, {x0 + m_nCellSize - 1, band}, {x0 + m_nCellSize - 1 + band, 0},
                                  {x0 + band, 0}};
        dc.SetPen(*wxGREY_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawPolygon(4, slant);
        const wxString label = Utf8(m_columnLabels[c]);
        const double h = dc.GetTextExtent(label).y;
        // The text's top-left corner, so that its middle line runs on the
        // slanted cell's middle line.
        const double s = 0.70710678, lift = LabelLift(h);
        // From the middle of the column's top the point goes `lift` along the 45 degree line, then
        // half the text height at right angles to it, up and left. For h = 14, x0 = 60, cells of
        // 25 and a band of 84 this gives (73, 73).
        const int x = static_cast<int>(std::lround(x0 + m_nCellSize / 2.0 + (lift - h / 2) * s));
        const int y = static_cast<int>(std::lround(band - (lift + h / 2) * s));
        dc.DrawRotatedText(label, x, y, 45);
    }
    // Cells: white squares sharing their border lines, a drawn check mark for "a".
    dc.SetPen(*wxGREY_PEN);
    for (int r = 0; r < Rows(); ++r)
        for (int c = 0; c < Columns(); ++c) {
            const wxRect cell = CellRect(c, r);
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(cell);
            const char ch = m_cells[r][c];
            if (ch == 'a') {
                dc.SetPen(wxPen(*wxBLACK, 2));
                const int x = cell.x, y = cell.y, s = m_nCellSize;
                // In a cell of 25 the mark runs from (6,12) down to (10,18) and up to (18,6),
                // relative to the cell's corner.
                const wxPoint mark[3] = {{x + s / 4, y + s / 2}, {x + s * 2 / 5, y + s * 3 / 4}, {x + s * 3 / 4, y + s / 4}};
                dc.DrawLines(3, mark);
                // The grey pen must be back before the next cell, whose border is drawn with the
                // current pen.
                dc.SetPen(*wxGREY_PEN);
            } else if (ch) {
                const wxString t(ch);
                const wxSize s = dc.GetTextExtent(t);
                dc.DrawText(t, cell.x + (m_nCellSize - s.x) / 2, cell.y + (m_nCellSize - s.y) / 2);
            }
        }
    (void)client;
}

} // namespace orvix
