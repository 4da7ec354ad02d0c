// A grid of square cells with bold row labels at the left and column labels
// slanted at 45 degrees across the top; each cell shows at most one symbol
// ("a" is drawn as a check mark). The grid never changes a cell itself: a
// left press on a cell sends EVT_GRID_CELL_CLICK (GRIDN_CELLCLICK) to the
// parent with the column in GetInt() and the row in GetExtraLong(), both
// 0-based; a double click counts as two presses. The tooltip names the cell
// as "<row label>.<column label>".
#pragma once

#include <string>
#include <vector>

#include <wx/scrolwin.h>

namespace orvix {

constexpr int GRIDN_CORNERPAINT = 1124;
constexpr int GRIDN_CELLCLICK = 1125;
wxDECLARE_EVENT(EVT_GRID_CELL_CLICK, wxCommandEvent);

class CDayGridCtrl : public wxScrolledCanvas {
public:
    CDayGridCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
    // Takes the place, size and id of the placeholder control `id` of
    // `parent` (which is destroyed); nullptr when there is none.
    static CDayGridCtrl* CreateFromStatic(wxWindow* parent, wxWindowID id);

    // index past the end or −1 appends; measure re-measures and redraws.
    bool InsertColumn(const std::string& label, int index, bool measure);
    bool InsertRow(const std::string& label, int index, bool measure);
    bool SetCellChar(int column, int row, char c);
    bool GetCellChar(int column, int row, char* c) const;
    void SetBkColor(const wxColour& colour);
    void SetRedraw(bool redraw);

    int Columns() const { return static_cast<int>(m_columnLabels.size()); }
    int Rows() const { return static_cast<int>(m_rowLabels.size()); }
    int CellSize() const { return m_nCellSize; }
    int RowHeaderWidth() const { return m_nRowHeaderWidth; }
    int ColumnHeaderHeight() const { return m_nColumnHeaderHeight; }
    // The cell under a point of the drawing (unscrolled); false outside.
    bool HitTest(const wxPoint& logical, int& column, int& row) const;
    // Where cell (column, row) is drawn, unscrolled.
    wxRect CellRect(int column, int row) const;
    std::string TipText(int column, int row) const;

private:
    void Measure();
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnMotion(wxMouseEvent&);
    wxFont LabelFont() const;

    bool m_bRedraw = true;
    wxColour m_crBack;
    int m_nRowHeaderWidth = 0, m_nCellSize = 10, m_nColumnLabelWidth = 0, m_nColumnHeaderHeight = 0;
    int m_nTotalWidth = 0, m_nTotalHeight = 0;
    std::vector<std::string> m_columnLabels, m_rowLabels;
    std::vector<std::vector<char>> m_cells;  // [row][column]
};

} // namespace orvix
