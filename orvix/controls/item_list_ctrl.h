// The editor's list of the scenario's items: row i stands for element i of
// g_scenarioItems, column 0 the type name with the type's icon, column 1
// the description. The list keeps no copy of the items; the row index is
// the only link between a row and its record.
#pragma once

#include "orvix/model/editor_services.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>

namespace orvix {

class CItemListCtrl : public wxListCtrl, public IItemListModel {
public:
    static constexpr wxWindowID kDefaultId = 1008;

    CItemListCtrl(wxWindow* parent, wxWindowID id = kDefaultId, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);

    // IItemListModel
    int RowCount() const override { return GetItemCount(); }
    void DeleteAllRows() override {
        m_newRow = -1;
        DeleteAllItems();
    }
    void DeleteRow(int row) override { DeleteRowAt(row); }
    bool InsertRow(const std::string& typeName, const std::string& description, int itemType, int row) override;
    std::vector<int> SelectedRows() const override;
    int GetInsertIndex() const override;

    // False when there is no such row.
    bool DeleteRowAt(int row);
    // `row` selected and focused, every other row unselected.
    void SelectOnly(int row);
    // The row an insert has just made: selected alone, and the next insert
    // goes behind it while the user leaves that selection as it is, so
    // items inserted one after another keep their order (before the new
    // row, each would land in front of the one made before it).
    void SelectNewRow(int row);
    // Delete and insert at the same place (the row's selection is lost);
    // false when the row does not exist or the insert is refused.
    bool ReplaceRow(const std::string& typeName, const std::string& description, int itemType, int row);
    static int GetTypeIcon(int type);
    // The type-name column: wide enough for the longest type name of the
    // interface's language beside its icon.
    int NameColumnWidth() const;
    // What a name cell takes besides the text: the icon, its margins and
    // the list's own padding.
    static constexpr int kNameCellExtra = 16 + 5 + 4 + 10;

private:
    wxImageList m_imageList;
    // SelectNewRow's row, -1 once the rows or the user's selection change.
    int m_newRow = -1;
};

} // namespace orvix
