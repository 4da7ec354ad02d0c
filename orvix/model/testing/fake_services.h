// Test fakes of the editor's item list and of the board link services.
#pragma once

#include "../editor_services.h"
#include "../link_services.h"

#include <algorithm>

namespace orvix::test {

// Keeps the item list in a vector and the board link in plain fields, so editor code can run in a
// test with no window and no board. The test sets the answers first (selected, refuseInsert,
// linkOpen, storageOk), makes the call, then reads the rows, counters and recorded names. The two
// fakes share no state.
struct FakeRow {
    std::string typeName, description;
    int itemType = 0;
};

class FakeItemList final : public IItemListModel {
public:
    int RowCount() const override { return static_cast<int>(rows.size()); }
    void DeleteAllRows() override {
        rows.clear();
        selected.clear();
        ++deleteAllCalls;
    }
    // The selection is not shifted: with selected {2}, deleting row 0 leaves {2}, so a test that
    // goes on must set it anew.
    void DeleteRow(int row) override {
        if (row >= 0 && row < RowCount()) rows.erase(rows.begin() + row);
    }
    bool InsertRow(const std::string& t, const std::string& d, int type, int row) override {
        if (refuseInsert || row < 0 || row > RowCount()) return false;
        rows.insert(rows.begin() + row, FakeRow{t, d, type});
        return true;
    }
    std::vector<int> SelectedRows() const override { return selected; }
    int GetInsertIndex() const override {
        // The topmost selected row wins whatever the order of selection: {4, 1} gives 1.
        return selected.empty() ? RowCount() : *std::min_element(selected.begin(), selected.end());
    }

    std::vector<FakeRow> rows;
    std::vector<int> selected;
    bool refuseInsert = false;
    int deleteAllCalls = 0;
};

class FakeLinkServices final : public ILinkServices {
public:
    void SetDocumentTitle(const std::string& name) override { titles.push_back(name); }
    void InitLinkDefaults() override { ++initCalls; }
    // Reports linkOpen without ever opening anything.
    bool EnsureLinkOpen() override { return linkOpen; }
    bool IsLinkOpen() const override { return linkOpen; }
    bool IsBusy() const override { return busy; }
    void SetBusy(bool b) override { busy = b; }
    void ResetReceiveRing() override { ++ringResets; }
    int FetchExternalInfo(const std::string& source, const std::string&, int) override {
        fetched.push_back(source);
        return 1;
    }
    bool ReadStorageTable(StorageTableView& t) override {
        t = storage;
        return storageOk;
    }
    // The attempt is counted before the result is given, so a refused format shows up in formats
    // too.
    bool FormatStorage() override { return ++formats, storageOk; }
    int MaxPartBytes() const override { return maxPartBytes; }

    std::vector<std::string> titles;
    std::vector<std::string> fetched;
    bool linkOpen = false, busy = false, storageOk = true;
    int initCalls = 0, ringResets = 0, formats = 0, maxPartBytes = 500000;
    StorageTableView storage;
};

} // namespace orvix::test
