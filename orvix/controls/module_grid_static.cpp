/*
 * Paints a board as a grid of squares whose colours come from two marks: a selection kept in
 * 1-based columns and rows, and a hover cell kept in 0-based ones. A new column or row count works
 * out the cell size and gap again from the client area. Each setter ends by asking for a repaint,
 * and the paint handler asks ColourOf about one square at a time.
 */
#include "module_grid_static.h"

#include "orvix/model/editor_geometry.h"

#include <algorithm>
#include <wx/dcbuffer.h>

namespace orvix {

namespace {
constexpr unsigned kSelected = 0x000000, kHover = 0x800000, kOther = 0x808080, kBack = 0xC0C0C0;
wxColour Rgb(unsigned v) { return wxColour((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }
} // namespace

CModuleGridStatic::CModuleGridStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE) {
    // The system then leaves the background alone, as the buffered paint DC requires, so OnPaint
    // must fill the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CModuleGridStatic::OnPaint, this);
}

void CModuleGridStatic::Recompute() {
    const wxSize s = GetClientSize();
    const GridCells g = ModuleGridCells(s.x, s.y, m_nColumns, m_nRows);
    m_nCellSize = g.cell;
    m_nCellGap = g.gap;
    Refresh();
}

void CModuleGridStatic::SetColumns(int columns) {
    m_nColumns = columns;
    Recompute();
}

void CModuleGridStatic::SetRows(int rows) {
    m_nRows = rows;
    Recompute();
}

void CModuleGridStatic::SetSelection(int c1, int r1, int c2, int r2) {
    m_nSelLeft = std::min(c1, c2);
    m_nSelRight = std::max(c1, c2);
    m_nSelTop = std::min(r1, r2);
    m_nSelBottom = std::max(r1, r2);
    m_nHoverColumn = m_nHoverRow = -1;
    Refresh();
}

void CModuleGridStatic::SetHover(int column, int row) {
    m_nHoverColumn = column;
    m_nHoverRow = row;
    Refresh();
}

unsigned CModuleGridStatic::ColourOf(int c, int r) const {
    if (m_nHoverColumn >= 0 && m_nHoverRow >= 0 && c == m_nHoverColumn && r == m_nHoverRow) return kHover;
    // Turns the 1-based inclusive corners into a 0-based half-open range: columns 2 to 3 select c
    // = 1 and c = 2.
    const bool selected = c >= m_nSelLeft - 1 && c < m_nSelRight && r >= m_nSelTop - 1 && r < m_nSelBottom;
    return selected ? kSelected : kOther;
}

void CModuleGridStatic::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(Rgb(kBack)));
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    const int side = m_nCellSize - 2 * m_nCellGap;
    if (side <= 0) return;
    // Only the modules that can show are drawn, however many there are.
    const wxSize s = GetClientSize();
    // The extra one covers a cell cut off by the edge: 100 pixels at 30 per cell give 3 + 1 = 4
    // columns. The inner max keeps a cell size of 0 from dividing by zero.
    const int cols = std::min(m_nColumns, s.x / std::max(1, m_nCellSize) + 1);
    const int rows = std::min(m_nRows, s.y / std::max(1, m_nCellSize) + 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            dc.SetBrush(wxBrush(Rgb(ColourOf(c, r))));
            dc.DrawRectangle(c * m_nCellSize + m_nCellGap, r * m_nCellSize + m_nCellGap, side, side);
        }
}

} // namespace orvix
