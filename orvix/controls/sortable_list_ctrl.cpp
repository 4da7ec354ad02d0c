/*
 * Builds a report list whose rows each carry an entry index in their item data. SetHeadings has to
 * come before AddItem, which fills only columns that already exist. CheckedEntries reads the
 * stored indexes back through EntryOf, so callers get entries and not row positions.
 */
#include "sortable_list_ctrl.h"

#include "orvix/model/control_rules.h"

namespace orvix {

namespace {
// Text that is not valid UTF-8 becomes an empty string.
wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
} // namespace

CSortableListCtrl::CSortableListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    Create(parent, id, pos, size);
}

bool CSortableListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    if (!wxListCtrl::Create(parent, id, pos, size, wxLC_REPORT | wxBORDER_SUNKEN)) return false;
    // The order of the rows is the order they were added in.
    Bind(wxEVT_LIST_COL_CLICK, [](wxListEvent&) {});
    return true;
}

// Columns added before a refused one stay in the list.
bool CSortableListCtrl::SetHeadings(const std::string& headings) {
    for (const ColumnHeading& c : ParseHeadings(headings)) {
        const wxListColumnFormat format =
            c.align == 1 ? wxLIST_FORMAT_CENTRE : c.align == 2 ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT;
        if (AppendColumn(W(c.label), format, c.width) < 0) return false;
    }
    return true;
}

// The row is first brought into 0 to the item count, and that value is stored: with 3 rows, asking
// for 10 inserts at 3 and stores 3. Earlier rows keep their stored number when one is inserted
// ahead of them.
int CSortableListCtrl::AddItem(int row, const std::vector<std::string>& texts) {
    if (row < 0) row = 0;
    if (row > GetItemCount()) row = GetItemCount();
    const long index = InsertItem(row, texts.empty() ? wxString() : W(texts[0]));
    if (index < 0) return -1;
    SetItemData(index, row);
    const int columns = GetColumnCount();
    // Starts at 1 because InsertItem has already set the first column.
    for (int c = 1; c < columns && c < static_cast<int>(texts.size()); ++c) SetItem(index, c, W(texts[size_t(c)]));
    return static_cast<int>(index);
}

int CSortableListCtrl::EntryOf(int row) const {
    if (row < 0 || row >= GetItemCount()) return -1;
    return static_cast<int>(GetItemData(row));
}

void CSortableListCtrl::ShowGridLines(bool show) {
    SetSingleStyle(wxLC_HRULES, show);
    SetSingleStyle(wxLC_VRULES, show);
}

void CSortableListCtrl::ShowCheckBoxes(bool show) { EnableCheckBoxes(show); }

// Returns the number of rows; check boxes must have been switched on with ShowCheckBoxes first.
int CSortableListCtrl::CheckAll() {
    const int n = GetItemCount();
    for (int i = 0; i < n; ++i) CheckItem(i, true);
    return n;
}

std::vector<int> CSortableListCtrl::CheckedEntries() const {
    std::vector<int> out;
    for (int i = 0; i < GetItemCount(); ++i)
        if (const_cast<CSortableListCtrl*>(this)->IsItemChecked(i)) out.push_back(EntryOf(i));
    return out;
}

} // namespace orvix
