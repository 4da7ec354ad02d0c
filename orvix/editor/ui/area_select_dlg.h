// The region dialog (204): the display region of a region item as a
// rectangle of whole LED modules, typed as first and last module column
// and row, set by the whole / upper / lower buttons, or dragged over the
// module grid. Its rules are headless in orvix/model/area_select.h.
#pragma once

#include "orvix/editor/property_dialogs.h"
#include "orvix/model/area_select.h"

#include <wx/gdicmn.h>

class wxPanel;
class wxSpinButton;
class wxStaticBox;

namespace orvix {

class CModuleGridStatic;

class CAreaSelectDlg : public CPropertyDialog {
public:
    explicit CAreaSelectDlg(wxWindow* parent = nullptr);
    // In: m_nModulesAcross, m_nModulesDown; in/out: m_nStartX, m_nStartY,
    // m_nEndX, m_nEndY (1-based modules).
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    // OK only for 1 <= first <= last <= count in both directions.
    bool TransferDataFromWindow() override;

    void OnButton(int id);
    // The mouse over the grid's area, in the area's coordinates.
    void MouseDown(const wxPoint& p);
    void MouseMove(const wxPoint& p);
    void MouseUp();

    int m_nModulesAcross = 0, m_nModulesDown = 0;
    int m_nStartX = 0, m_nStartY = 0, m_nEndX = 0, m_nEndY = 0;
    wxRect m_rcGrid;  // the grid's place in the area
    int m_nCellSize = 1;
    int m_bDragging = 0;
    int m_nAnchorX = 0, m_nAnchorY = 0, m_nDragX = 0, m_nDragY = 0;

    wxTextCtrl* m_edit[4];  // 1102 first x, 1103 last x, 1104 first y, 1105 last y
    wxSpinButton* m_spin[4];
    wxStaticBox* m_box;
    wxPanel* m_area;
    CModuleGridStatic* m_grid;

private:
    void PlaceGrid();
    void ReadEdits();
    void ShowNumbers();
    void ShowSelection();
    void SetSpan(const ModuleSpan& span);
    bool m_bShowing = false;
};

} // namespace orvix
