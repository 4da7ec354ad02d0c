// The editor's changes of the open scenario, one record at a time, each
// together with its row of the item list, so that row i always stands for
// element i of the array. Every change first stops whatever plays the items
// (the simulation and the effect preview) and marks the document modified.
#pragma once

#include "editor_services.h"
#include "scenario_item.h"

#include <functional>
#include <string>
#include <vector>

namespace orvix {

class ItemStore {
public:
    struct Hooks {
        // Stops the simulation and the effect preview before items are
        // replaced or deleted. An insertion plays on: the player holds
        // copies of what it plays and its place by index.
        std::function<void()> stopPlayback;
        // Marks the document modified.
        std::function<void()> markModified;
    };

    ItemStore(std::vector<ScenarioItem>& items, IItemListModel* list, Hooks hooks)
        : m_items(items), m_list(list), m_hooks(std::move(hooks)) {}

    void SetList(IItemListModel* list) { m_list = list; }

    // The record alone: a copy of `item` goes in at `index` (0 to the count);
    // 1 when done, 0 (nothing changes) outside that range.
    int InsertItemAt(const ScenarioItem& item, int index);
    // Removes the record at `index`; 1 when done, 0 outside the array.
    int DeleteItemAt(int index);
    // Delete, then insert a copy at the same index; nothing outside the array.
    void ReplaceItemAt(const ScenarioItem& item, int index);

    // An Insert command: the row at `index` first, then the record. A row
    // the list refuses inserts no record. True when both went in.
    bool InsertWithRow(const ScenarioItem& item, const std::string& typeName, const std::string& description,
                       int index);
    // The item editor: the row is replaced, then the record. A row that
    // cannot be replaced leaves the record as it was.
    bool ReplaceWithRow(const ScenarioItem& item, const std::string& typeName, const std::string& description,
                        int index);
    // The delete button: the selected rows, highest first, each row and
    // its record. The number of items removed (0 when none was selected).
    int DeleteSelected();

private:
    void BeforeChange() const;
    void Modified() const;

    std::vector<ScenarioItem>& m_items;
    IItemListModel* m_list;
    Hooks m_hooks;
};

// The picture loader's type code of a file extension (lower case with its
// dot, compared exactly): ".bmp" 1, ".gif" 2, ".jpg"/".jpeg" 3, ... ,
// ".ras" 15; 0 for anything else.
int GetImageTypeFromExt(const std::string& ext);

} // namespace orvix
