/*
 * Applies edits to the shared record array and, where a list is attached, to its matching row. The
 * record-only methods check the index, then change the array and fire the hooks; the row-aware
 * ones change the list first and follow with the record. Without a list the insert and replace
 * still work on the array alone, while the deletion of selected rows does nothing. A separate
 * lookup turns picture extensions into codes.
 */
#include "item_store.h"

namespace orvix {

void ItemStore::BeforeChange() const {
    // Either hook may be left unset; calling an empty std::function would throw, hence the test.
    if (m_hooks.stopPlayback) m_hooks.stopPlayback();
}

void ItemStore::Modified() const {
    if (m_hooks.markModified) m_hooks.markModified();
}

int ItemStore::InsertItemAt(const ScenarioItem& item, int index) {
    // An index equal to the count is allowed here and appends; deleting and replacing need an
    // existing element.
    if (index < 0 || static_cast<size_t>(index) > m_items.size()) return 0;
    m_items.insert(m_items.begin() + index, item);
    Modified();
    return 1;
}

int ItemStore::DeleteItemAt(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return 0;
    BeforeChange();
    m_items.erase(m_items.begin() + index);
    Modified();
    return 1;
}

void ItemStore::ReplaceItemAt(const ScenarioItem& item, int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return;
    BeforeChange();
    m_items[static_cast<size_t>(index)] = item;
    Modified();
}

bool ItemStore::InsertWithRow(const ScenarioItem& item, const std::string& typeName,
                              const std::string& description, int index) {
    if (index < 0 || static_cast<size_t>(index) > m_items.size()) return false;
    // The index was checked above, so once the row is in, the record's insertion cannot be refused
    // for its range.
    if (m_list && !m_list->InsertRow(typeName, description, item.type, index)) return false;
    return InsertItemAt(item, index) == 1;
}

bool ItemStore::ReplaceWithRow(const ScenarioItem& item, const std::string& typeName,
                               const std::string& description, int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return false;
    BeforeChange();
    if (m_list) {
        // A list with no such row is left untouched, and so is the array.
        if (index >= m_list->RowCount()) return false;
        m_list->DeleteRow(index);
        if (!m_list->InsertRow(typeName, description, item.type, index)) {
            // The row is gone: its record goes too, so the two stay in step.
            m_items.erase(m_items.begin() + index);
            Modified();
            return false;
        }
    }
    // This stops playback a second time, so the hook must bear repeated calls.
    ReplaceItemAt(item, index);
    return true;
}

int ItemStore::DeleteSelected() {
    if (!m_list) return 0;
    std::vector<int> rows = m_list->SelectedRows();
    if (rows.empty()) return 0;
    BeforeChange();
    int removed = 0;
    // Highest first, so the lower indexes stay valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        if (row < 0 || row >= m_list->RowCount()) continue;
        m_list->DeleteRow(row);
        // A row beyond the array's end has no record to erase, yet it still counts as removed.
        if (static_cast<size_t>(row) < m_items.size()) m_items.erase(m_items.begin() + row);
        ++removed;
    }
    // A deletion is a change to save like any other.
    if (removed) Modified();
    return removed;
}

int GetImageTypeFromExt(const std::string& ext) {
    struct Entry {
        const char* ext;
        int code;
    };
    static constexpr Entry kTable[] = {
        {".bmp", 1},  {".gif", 2},  {".jpg", 3},   {".jpeg", 3}, {".png", 4},  {".ico", 5},
        {".tif", 6},  {".tiff", 6}, {".tga", 7},   {".pcx", 8},  {".wbmp", 9}, {".wmf", 10},
        {".emf", 10}, {".jp2", 11}, {".j2k", 11},  {".jpc", 12}, {".j2c", 12}, {".pgx", 13},
        {".pnm", 14}, {".pgm", 14}, {".ppm", 14},  {".ras", 15},
    };
    for (const Entry& e : kTable)
        if (ext == e.ext) return e.code;
    return 0;
}

} // namespace orvix
