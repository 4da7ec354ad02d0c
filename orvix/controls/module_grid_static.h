// The picture of a board's modules in the region dialog: one square per
// module, the selected modules black, the module under the mouse dark red,
// the others grey, on silver. A passive picture: the dialog tests the mouse
// itself and tells the control what to show.
#pragma once

#include <wx/window.h>

namespace orvix {

class CModuleGridStatic : public wxWindow {
public:
    CModuleGridStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize);

    void SetColumns(int columns);
    void SetRows(int rows);
    // Two opposite corners, 1-based, in any order; clears the hover mark.
    void SetSelection(int column1, int row1, int column2, int row2);
    // 0-based; -1, -1 for none.
    void SetHover(int column, int row);

    // 0xRRGGBB of the square of module (c, r), 0-based.
    unsigned ColourOf(int c, int r) const;
    int CellSize() const { return m_nCellSize; }
    int CellGap() const { return m_nCellGap; }
    int HoverColumn() const { return m_nHoverColumn; }
    int HoverRow() const { return m_nHoverRow; }

private:
    void Recompute();
    void OnPaint(wxPaintEvent&);

    int m_nColumns = 6, m_nRows = 2;
    int m_nCellSize = 1, m_nCellGap = 0;
    int m_nSelLeft = 1, m_nSelTop = 1, m_nSelRight = 6, m_nSelBottom = 2;
    int m_nHoverColumn = -1, m_nHoverRow = -1;
};

} // namespace orvix
