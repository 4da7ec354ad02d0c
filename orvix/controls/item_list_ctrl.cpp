/*
 * Builds the icons and the two columns once, in the constructor, and after that changes rows by
 * index and tells callers where the next insert belongs. InsertRow and DeleteRowAt both forget the
 * remembered new row, so a caller who wants a run of inserts to stay in order calls SelectNewRow
 * after each InsertRow. GetInsertIndex goes by that remembered row only while it is the one
 * selected row.
 */
#include "item_list_ctrl.h"

#include "orvix/model/editor_geometry.h"
#include "platform/resources.h"
#include "resources/bitmaps.h"

#include <algorithm>
#include <wx/image.h>
#include <wx/mstream.h>

namespace orvix {

namespace {
wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

// Bitmap 130: the strip of 16 x 16 type icons; teal marks what is not icon.
constexpr int kItemTypeIconCells = 22;
const wxColour kIconMask(0, 128, 128);

// The PNG handler is registered only when wxImage has none yet. A picture that fails to load comes
// back as an image that is not IsOk, which ends the constructor's loop before its first cell.
wxImage ItemTypeIconStrip() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream in(kBitmapItemTypes, sizeof kBitmapItemTypes);
    wxImage strip;
    if (!strip.LoadFile(in, wxBITMAP_TYPE_PNG)) return wxImage();
    return strip;
}
}  // namespace

CItemListCtrl::CItemListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, id, pos, size, wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_SUNKEN),
      m_imageList(16, 16, true, kItemTypeIconCells) {
    // Without the bitmap the rows simply have no icons. Each cell is cut
    // from the picture itself: a bitmap's cells would each copy the whole
    // strip's rows.
    const wxImage strip = ItemTypeIconStrip();
    // Only whole cells are cut: a strip 40 pixels wide gives cells 0 and 1, since cell 2 would
    // need 48.
    for (int cell = 0; strip.IsOk() && (cell + 1) * 16 <= strip.GetWidth(); ++cell) {
        wxImage icon = strip.GetSubImage(wxRect(cell * 16, 0, 16, 16));
        icon.SetMaskColour(kIconMask.Red(), kIconMask.Green(), kIconMask.Blue());
        m_imageList.Add(wxBitmap(icon));
    }
    // SetImageList leaves ownership here, as it must for a member; AssignImageList would have the
    // control delete it.
    SetImageList(&m_imageList, wxIMAGE_LIST_SMALL);
    InsertColumn(0, Text(LoadResString(61472)), wxLIST_FORMAT_LEFT, NameColumnWidth());
    InsertColumn(1, Text(LoadResString(61473)), wxLIST_FORMAT_LEFT, 300);
    // A row the user selects or leaves is where the next insert goes again.
    for (auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED})
        Bind(type, [this](wxListEvent& e) {
            m_newRow = -1;
            e.Skip();
        });
}

int CItemListCtrl::NameColumnWidth() const {
    // 100 pixels unless a type name of the interface's language needs more.
    int width = 100;
    // With kNameCellExtra at 35, a name 60 pixels wide needs 95 and leaves the column at 100,
    // while one of 90 widens it to 125.
    for (unsigned id : ItemTypeNameIds())
        width = std::max(width, GetTextExtent(Text(LoadResString(id))).x + kNameCellExtra);
    return std::max(width, GetTextExtent(Text(LoadResString(61472))).x + kNameCellExtra);
}

bool CItemListCtrl::InsertRow(const std::string& typeName, const std::string& description, int itemType,
                              int row) {
    // A row equal to the count is accepted and appends.
    if (row < 0 || row > GetItemCount()) return false;
    m_newRow = -1;
    const long at = InsertItem(row, Text(typeName), GetTypeIcon(itemType));
    if (at < 0) return false;
    SetItem(row, 1, Text(description));
    return true;
}

bool CItemListCtrl::DeleteRowAt(int row) {
    if (row < 0 || row >= GetItemCount()) return false;
    m_newRow = -1;
    return DeleteItem(row);
}

void CItemListCtrl::SelectOnly(int row) {
    // SelectedRows returns its own vector, so unselecting rows does not disturb this loop.
    for (int selected : SelectedRows())
        if (selected != row) SetItemState(selected, 0, wxLIST_STATE_SELECTED);
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

bool CItemListCtrl::ReplaceRow(const std::string& typeName, const std::string& description, int itemType,
                               int row) {
    // Once the last of three rows (row 2) is deleted, the count is 2, and InsertRow takes row 2 as
    // an append.
    if (!DeleteRowAt(row)) return false;
    return InsertRow(typeName, description, itemType, row);
}

std::vector<int> CItemListCtrl::SelectedRows() const {
    std::vector<int> rows;
    long i = -1;
    while ((i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1) rows.push_back(static_cast<int>(i));
    return rows;
}

void CItemListCtrl::SelectNewRow(int row) {
    SelectOnly(row);
    // Set after SelectOnly, whose selection events can reach the constructor's handler and reset
    // it to -1.
    m_newRow = row;
}

int CItemListCtrl::GetInsertIndex() const {
    // A new row 3 still selected alone gives 4; otherwise rows 2 and 5 selected give 2, and no
    // selection gives the end of the list.
    if (m_newRow >= 0 && m_newRow < GetItemCount() && SelectedRows() == std::vector<int>{m_newRow}) return m_newRow + 1;
    const long first = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return first == -1 ? GetItemCount() : static_cast<int>(first);
}

int CItemListCtrl::GetTypeIcon(int type) { return ItemTypeIcon(type); }

} // namespace orvix
