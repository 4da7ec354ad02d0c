/*
 * Edits a rectangle of modules through three inputs that share the four start and end members:
 * typed or spun numbers, preset buttons and a mouse drag. Typing and spinning go through ReadEdits
 * to the members and on to the grid's highlight; buttons and drags go through SetSpan, which also
 * rewrites the numbers. PlaceGrid must have run before the mouse is used, since hit testing relies
 * on the rectangle and cell size it computes. Limits are enforced only on OK, so the members may
 * hold unusable numbers until then.
 */
#include "orvix/editor/ui/area_select_dlg.h"

#include "orvix/controls/module_grid_static.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix {

namespace {
// The order first x, last x, first y, last y is shared by m_edit, m_spin and the arrays in
// ReadEdits and ShowNumbers. Changing it in one place mixes up the axes.
constexpr int kEditIds[4] = {IDC_AREA_START_X, IDC_AREA_END_X, IDC_AREA_START_Y, IDC_AREA_END_Y};
constexpr int kSpinIds[4] = {1106, 1107, 1061, 1062};
// The inside of the grid's group box.
constexpr int kAreaWidth = 400, kAreaHeight = 230;
} // namespace

CAreaSelectDlg::CAreaSelectDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_AREA_SELECT) {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    // Each group box holds one corner of the rectangle, with its X and its Y. Group 1 with axis 0
    // gives k = 1, the last column.
    for (int group = 0; group < 2; ++group) {
        auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, DlgText(group == 0 ? 11102 : 11103));
        for (int axis = 0; axis < 2; ++axis) {
            const int k = group + 2 * axis;  // 0 first x, 1 last x, 2 first y, 3 last y
            box->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, axis == 0 ? "X" : "Y"), 0,
                     wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
            m_edit[k] = new wxTextCtrl(box->GetStaticBox(), kEditIds[k], wxEmptyString, wxDefaultPosition,
                                       wxSize(56, -1));
            m_spin[k] = new wxSpinButton(box->GetStaticBox(), kSpinIds[k], wxDefaultPosition, wxDefaultSize,
                                         wxSP_VERTICAL | wxSP_ARROW_KEYS);
            box->Add(m_edit[k], 0, wxALIGN_CENTER_VERTICAL);
            box->Add(m_spin[k], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        }
        top->Add(box, 0, wxRIGHT, 8);
    }
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    for (int id : {IDC_AREA_WHOLE, IDC_AREA_UPPER, IDC_AREA_LOWER}) {
        auto* b = new wxButton(this, id, DlgText(static_cast<unsigned>(id)));
        buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 2);
        // The id is captured by value, because the loop variable is gone by the time the button is
        // pressed.
        b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnButton(id); });
    }
    top->Add(buttons, 0);
    m_body->Add(top, 0, wxALL, 6);

    auto* boxSizer = new wxStaticBoxSizer(wxVERTICAL, this, wxString());
    m_box = boxSizer->GetStaticBox();
    m_box->SetId(IDC_AREA_BOX);
    // The panel keeps a fixed size, and the grid inside it gets its own size and place later, in
    // PlaceGrid, once the module counts are known.
    m_area = new wxPanel(m_box, wxID_ANY, wxDefaultPosition, wxSize(kAreaWidth, kAreaHeight));
    m_grid = new CModuleGridStatic(m_area, IDC_AREA_GRID);
    boxSizer->Add(m_area, 0, wxALL, 2);
    m_body->Add(boxSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    Finish();

    for (int k = 0; k < 4; ++k) {
        // Typing updates the members and the highlight but does not rewrite the edits, so a
        // half-typed number is left alone.
        m_edit[k]->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (m_bShowing) return;
            ReadEdits();
            ShowSelection();
        });
        // The edit is written first because ReadEdits takes its values from there. ChangeValue
        // sends no text event, so reading and highlighting are called here.
        m_spin[k]->Bind(wxEVT_SPIN, [this, k](wxSpinEvent& e) {
            m_edit[k]->ChangeValue(wxString::Format("%d", e.GetPosition()));
            ReadEdits();
            ShowSelection();
        });
    }
    // The grid paints only; its area tests the mouse, the grid's own events
    // are taken in the area's coordinates.
    auto down = [this](wxMouseEvent& e) {
        // With the grid at (20, 5) in the area, a click at (3, 4) in the grid becomes (23, 9),
        // which is comparable with m_rcGrid.
        wxPoint p = e.GetPosition();
        if (e.GetEventObject() == m_grid) p += m_grid->GetPosition();
        MouseDown(p);
    };
    auto move = [this](wxMouseEvent& e) {
        wxPoint p = e.GetPosition();
        if (e.GetEventObject() == m_grid) p += m_grid->GetPosition();
        MouseMove(p);
    };
    auto up = [this](wxMouseEvent&) { MouseUp(); };
    for (wxWindow* w : {static_cast<wxWindow*>(m_area), static_cast<wxWindow*>(m_grid)}) {
        w->Bind(wxEVT_LEFT_DOWN, down);
        w->Bind(wxEVT_MOTION, move);
        w->Bind(wxEVT_LEFT_UP, up);
        // The point (-1, -1) lies outside the grid, so MouseMove clears the hover mark. During a
        // drag it must not be sent, as it would count as a drag position.
        w->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
            if (!m_bDragging) MouseMove(wxPoint(-1, -1));
        });
    }
    // The capture is already gone here, so only the flag is cleared. The span dragged so far stays
    // selected.
    m_area->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_bDragging = 0; });
}

void CAreaSelectDlg::Load(const DialogValues& v) {
    m_nModulesAcross = v.Int("m_nModulesAcross");
    m_nModulesDown = v.Int("m_nModulesDown");
    m_nStartX = v.Int("m_nStartX");
    m_nStartY = v.Int("m_nStartY");
    m_nEndX = v.Int("m_nEndX");
    m_nEndY = v.Int("m_nEndY");
}

void CAreaSelectDlg::Store(DialogValues& v) const {
    v.ints["m_nStartX"] = m_nStartX;
    v.ints["m_nStartY"] = m_nStartY;
    v.ints["m_nEndX"] = m_nEndX;
    v.ints["m_nEndY"] = m_nEndY;
}

// Centres the grid in the area. In an area of 400 by 230, 8 by 4 modules with a cell size of 50
// take 400 by 200 and start at (0, 15). If the rows are taller than the area, the top is held at
// 0. The mouse methods test against m_rcGrid, so it must match the grid's real place.
void CAreaSelectDlg::PlaceGrid() {
    const int across = AreaModuleCount(m_nModulesAcross), down = AreaModuleCount(m_nModulesDown);
    const wxSize client = m_area->GetClientSize();
    m_nCellSize = AreaCellSize(client.x, client.y, across, down);
    const int w = across * m_nCellSize, h = down * m_nCellSize;
    m_rcGrid = wxRect((client.x - w) / 2, std::max(0, (client.y - h) / 2), w, h);
    m_grid->SetSize(m_rcGrid);
    m_grid->SetColumns(across);
    m_grid->SetRows(down);
}

bool CAreaSelectDlg::TransferDataToWindow() {
    const int across = AreaModuleCount(m_nModulesAcross), down = AreaModuleCount(m_nModulesDown);
    // The ranges come before ShowNumbers, which moves a spin button only when the value fits its
    // range. Indexes 0 and 1 are columns, 2 and 3 rows.
    for (int k = 0; k < 4; ++k) m_spin[k]->SetRange(1, k < 2 ? across : down);
    m_box->SetLabel(wxString::Format("%d x %d", across, down));
    PlaceGrid();
    ShowNumbers();
    ShowSelection();
    return true;
}

// Blanks around a number are ignored, but the rest must be numeric as a whole: " 5 " reads as 5
// and "5a" as 0. No range is checked here.
void CAreaSelectDlg::ReadEdits() {
    int* members[4] = {&m_nStartX, &m_nEndX, &m_nStartY, &m_nEndY};
    for (int k = 0; k < 4; ++k) {
        long v = 0;
        // Text that is not a number reads as 0, which OK refuses.
        *members[k] = m_edit[k]->GetValue().Trim().Trim(false).ToLong(&v) ? static_cast<int>(v) : 0;
    }
}

void CAreaSelectDlg::ShowNumbers() {
    m_bShowing = true;
    const int values[4] = {m_nStartX, m_nEndX, m_nStartY, m_nEndY};
    for (int k = 0; k < 4; ++k) {
        m_edit[k]->ChangeValue(wxString::Format("%d", values[k]));
        // A value outside the range still appears in the edit, while the spin button keeps its
        // position.
        if (values[k] >= m_spin[k]->GetMin() && values[k] <= m_spin[k]->GetMax()) m_spin[k]->SetValue(values[k]);
    }
    m_bShowing = false;
}

// The grid takes both first values, then both last ones, unlike the order of the edit arrays.
// While the user types, the numbers may be 0 or the last may lie before the first.
void CAreaSelectDlg::ShowSelection() { m_grid->SetSelection(m_nStartX, m_nStartY, m_nEndX, m_nEndY); }

// Columns go to x and rows to y. All four members are replaced before anything is shown, so the
// edits and the highlight agree.
void CAreaSelectDlg::SetSpan(const ModuleSpan& s) {
    m_nStartX = s.c1, m_nStartY = s.r1, m_nEndX = s.c2, m_nEndY = s.r2;
    ShowNumbers();
    ShowSelection();
}

// The new span depends only on the button and the module counts, not on the numbers typed before.
void CAreaSelectDlg::OnButton(int id) {
    ReadEdits();
    SetSpan(AreaButtonSpan(id, m_nModulesAcross, m_nModulesDown));
}

// A press outside the grid starts nothing. Anchor and drag point begin equal, so a plain click
// selects a single module. The capture is taken by the area, so later moves arrive in its
// coordinates even when the pointer leaves it; HasCapture avoids capturing twice.
void CAreaSelectDlg::MouseDown(const wxPoint& p) {
    if (!m_rcGrid.Contains(p)) return;
    m_area->SetCursor(wxCursor(wxCURSOR_HAND));
    m_bDragging = 1;
    m_nAnchorX = m_nDragX = AreaModuleAt(p.x, m_rcGrid.x, m_nCellSize, m_nModulesAcross);
    m_nAnchorY = m_nDragY = AreaModuleAt(p.y, m_rcGrid.y, m_nCellSize, m_nModulesDown);
    SetSpan(AreaDragSpan(m_nAnchorX, m_nAnchorY, m_nDragX, m_nDragY));
    if (!m_area->HasCapture()) m_area->CaptureMouse();
}

void CAreaSelectDlg::MouseMove(const wxPoint& p) {
    // A drag goes on outside the grid too, so the rectangle is not tested here. The anchor stays
    // fixed and only the drag point moves.
    if (m_bDragging) {
        m_nDragX = AreaModuleAt(p.x, m_rcGrid.x, m_nCellSize, m_nModulesAcross);
        m_nDragY = AreaModuleAt(p.y, m_rcGrid.y, m_nCellSize, m_nModulesDown);
        SetSpan(AreaDragSpan(m_nAnchorX, m_nAnchorY, m_nDragX, m_nDragY));
        return;
    }
    if (m_rcGrid.Contains(p)) {
        m_area->SetCursor(wxCursor(wxCURSOR_CROSS));
        // AreaModuleAt counts from 1 and the hover cell from 0, so module 1 becomes column 0. That
        // leaves -1 free to mean no hover.
        m_grid->SetHover(AreaModuleAt(p.x, m_rcGrid.x, m_nCellSize, m_nModulesAcross) - 1,
                         AreaModuleAt(p.y, m_rcGrid.y, m_nCellSize, m_nModulesDown) - 1);
    } else if (m_grid->HoverColumn() >= 0) {
        m_area->SetCursor(wxNullCursor);
        m_grid->SetHover(-1, -1);
    }
}

void CAreaSelectDlg::MouseUp() {
    // The button may be released after a press that began outside the grid, or after the capture
    // was lost; neither has a drag to end.
    if (!m_bDragging) return;
    m_bDragging = 0;
    if (m_area->HasCapture()) m_area->ReleaseMouse();
}

// Each first value becomes the lower limit of its last value: with 8 columns and a start of 3, the
// end must be 3 to 8. The start therefore has to be checked and stored before the end. A later
// refusal keeps the numbers already accepted in the members.
bool CAreaSelectDlg::TransferDataFromWindow() {
    const int across = AreaModuleCount(m_nModulesAcross), down = AreaModuleCount(m_nModulesDown);
    long long v = 0;
    // Each number within the board, and the last not before the first.
    if (!CheckValue(m_edit[0], 1, across, v)) return false;
    m_nStartX = static_cast<int>(v);
    if (!CheckValue(m_edit[1], m_nStartX, across, v)) return false;
    m_nEndX = static_cast<int>(v);
    if (!CheckValue(m_edit[2], 1, down, v)) return false;
    m_nStartY = static_cast<int>(v);
    if (!CheckValue(m_edit[3], m_nStartY, down, v)) return false;
    m_nEndY = static_cast<int>(v);
    return AreaSpanValid({m_nStartX, m_nStartY, m_nEndX, m_nEndY}, across, down);
}

} // namespace orvix
