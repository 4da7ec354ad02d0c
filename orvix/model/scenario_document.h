// The scenario document's state and its New / Open / Save logic, without the
// GUI. The wx document (COrvixDoc) delegates here; the items themselves are
// the global array (g_scenarioItems in the program, any array in tests).
//
// Opening is two steps: the document's load step only records the path
// (RecordPendingOpen); the view's initial update reads the file
// (RunInitialUpdate) through the reader seam.
#pragma once

#include "editor_services.h"
#include "link_services.h"
#include "scenario_format.h"
#include "scenario_item.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orvix {

// The scenario file's reader and writer, installed by the scenario file code.
class IScenarioFileIo {
public:
    // A reader's result when it has already told the user why it refused
    // the file (no second message is shown).
    static constexpr int kFailureReported = -1;

    virtual ~IScenarioFileIo() = default;
    // Opens the file at `nativePath` for ReadScenarioFile and
    // InsertScenarioFile (ScenarioBytes::Open: a long file stays in the file
    // and is read where the reader asks). False when it cannot be opened or
    // read: then `refusal` says why.
    virtual bool ReadFileBytes(const std::string& nativePath, ScenarioBytes& out, std::string& refusal);
    // Replaces `items` and the list rows with the scenario in `data` (the
    // whole file at `path`); 0 on success, else a failure code.
    virtual int ReadScenarioFile(const ScenarioBytes& data, const std::string& path,
                                 std::vector<ScenarioItem>& items, IItemListModel* list) = 0;
    // The scenario file of `items`; false when it cannot be built, with the
    // reason in WriteFailureReason (the document reports it with the failed
    // save, in one message).
    virtual bool WriteScenarioFile(const std::vector<ScenarioItem>& items, std::vector<uint8_t>& out) = 0;
    virtual std::string WriteFailureReason() const { return {}; }
    // Insert > Scenario: puts the items of the scenario in `data` at `row`
    // and their rows beside them. 0 on success; any other value once the
    // user has been told why, with the items and rows unchanged. A reader
    // that cannot insert says the file cannot be opened.
    virtual int InsertScenarioFile(const ScenarioBytes& data, const std::string& path,
                                   std::vector<ScenarioItem>& items, IItemListModel* list, int row);
    // Open, before anything is replaced: whether ReadScenarioFile would take
    // `data`. 0 when it would; any other value once the user has been told
    // why. A reader without a check takes every file here and decides when
    // it reads.
    virtual int CheckScenarioFile(const ScenarioBytes& data, const std::string& path);
};

// Until the scenario file code is installed: nothing can be read or written.
IScenarioFileIo& NoScenarioFileIo();

class ScenarioDocumentCore {
public:
    explicit ScenarioDocumentCore(std::vector<ScenarioItem>& items);

    void SetFileIo(IScenarioFileIo* io) { m_io = io ? io : &NoScenarioFileIo(); }
    IScenarioFileIo& FileIo() const { return *m_io; }
    void SetItemList(IItemListModel* list) { m_list = list; }
    // Where the item list is at the time of each call, when it moves (the
    // program's belongs to the current view); asked instead of the list
    // given to SetItemList, and may give none.
    void SetItemListSource(std::function<IItemListModel*()> source) { m_listSource = std::move(source); }
    void SetLinkServices(ILinkServices* link) { m_link = link; }

    // New. The first New of the program's life (start-up) leaves the items
    // alone; every later one empties the items and the list. A new scenario
    // has nothing to save: the document is not modified. Always true.
    bool OnNewDocument(bool hasMainWindow);

    // Open, before the open scenario is closed: reads the whole file at
    // `path` and lets the reader check it. A file that cannot be read or
    // that the reader refuses is reported and false comes back: the open
    // scenario, its title and settings stay as they are. The bytes read are
    // kept for the initial update that opens this path.
    bool PrepareOpen(const std::string& path);

    // The load step of Open: records the path; nothing is read.
    void RecordPendingOpen(const std::string& path);

    enum class LoadResult { NothingPending, Loaded, Failed };
    // The view's initial update after New or Open: reads a recorded file.
    // A file that cannot be opened or read is reported, and the document
    // falls back to an untitled empty scenario with nothing pending, so a
    // later Save cannot write an empty scenario over that file.
    LoadResult RunInitialUpdate();

    // Insert > Scenario: reads the file at `path` and inserts its items and
    // rows at `row` (0 to the item count). A file that cannot be opened is
    // reported and changes nothing; a file the reader refuses has been
    // reported by the reader. On success the document is modified and any
    // recorded open is forgotten. 0 on success, kInsertNotOpened when the
    // file could not be read at all.
    static constexpr int kInsertNotOpened = -2;
    int InsertScenarioFile(const std::string& path, int row);

    // Save and Save As: shows the file name in the title, then writes the
    // file atomically. A failure is reported; the old file stays intact and
    // the title returns to the document's name.
    bool SaveDocument(const std::string& path);

    // Accessors of the state.
    bool KeepItems() const { return m_bKeepItems; }
    bool PendingLoad() const { return m_bPendingLoad; }
    const std::string& PendingPath() const { return m_strPendingPath; }
    const std::string& GetPathName() const { return m_strPathName; }
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    std::vector<ScenarioItem>& Items() { return m_items; }

private:
    void EmptyScenario();
    IItemListModel* List() const { return m_listSource ? m_listSource() : m_list; }
    void SetTitleFromPath(const std::string& path);

    std::vector<ScenarioItem>& m_items;
    IScenarioFileIo* m_io;
    IItemListModel* m_list = nullptr;
    std::function<IItemListModel*()> m_listSource;
    ILinkServices* m_link = nullptr;

    bool m_bKeepItems = true;
    bool m_bPendingLoad = false;
    std::string m_strPendingPath;
    std::string m_strPathName;
    bool m_bModified = false;
    // The file PrepareOpen read and checked, until its open reads it.
    bool IsPrepared(const std::string& path) const { return !m_strPreparedPath.empty() && m_strPreparedPath == path; }
    void DropPrepared() {
        m_strPreparedPath.clear();
        m_preparedData = {};
    }
    std::string m_strPreparedPath;
    ScenarioBytes m_preparedData;
};

} // namespace orvix
