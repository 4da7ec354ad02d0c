// CSortableListCtrl: the report list of the transfer and built-in image
// dialogs. Its columns come from one heading string ("label, width" or
// "label, align, width" parts separated by ";"), a row is added with one
// text per column, and rows stay in the order they were added: a header
// click sorts nothing, and each row keeps the entry index it was added
// with, so a check reaches its own entry.
#pragma once

#include <string>
#include <vector>
#include <wx/listctrl.h>

namespace orvix {

class CSortableListCtrl : public wxListCtrl {
public:
    CSortableListCtrl() = default;
    CSortableListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Appends the columns of the heading string after the existing ones;
    // false when the list refuses a column.
    bool SetHeadings(const std::string& headings);
    // Inserts a row at `row` with one text per column (missing texts are
    // empty, surplus ones ignored); its entry index is `row` as asked. The
    // row's index, or -1.
    int AddItem(int row, const std::vector<std::string>& texts);
    // The entry index row `row` was added with, -1 for no such row.
    int EntryOf(int row) const;
    void ShowGridLines(bool show);
    void ShowCheckBoxes(bool show);
    void SetFullRowSelect(bool full) { m_bFullRowSelect = full; }
    bool IsFullRowSelect() const { return m_bFullRowSelect; }
    int CheckAll();
    // The entry indexes of the checked rows, in row order.
    std::vector<int> CheckedEntries() const;

private:
    bool m_bFullRowSelect = true;
};

} // namespace orvix
