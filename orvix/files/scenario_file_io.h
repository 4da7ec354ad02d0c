// The document's scenario file reader and writer: File > Open, Insert >
// Scenario and Save / Save As. Installed into the document with
// ScenarioDocumentCore::SetFileIo; the editor's Insert > Scenario command
// calls InsertScenarioFile.
//
// A damaged file is refused with a message in the interface language and
// changes nothing: Open checks the file (CheckScenarioFile) before the open
// scenario is closed, Insert checks it whole before it inserts. Neither
// holds more of the file than its items: embedded files are copied out of
// it piece by piece. Embedded files whose originals are missing
// are written into the temp folder below the per-user data folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "orvix/model/editor_services.h"
#include "orvix/model/scenario_document.h"
#include "orvix/files/scenario_file.h"

namespace orvix {

class CImagePackageList;

struct ScenarioFileEnvironment {
    // The editor settings whose sizes and image format the files carry.
    EditorSettings* settings = nullptr;
    // Where those settings are at the time of the call, when they move (the
    // program's live in the current view, which every New and Open
    // replaces); when set it is asked instead of `settings`, and may give
    // none.
    std::function<EditorSettings*()> settingsSource;
    // Where embedded files are written out; default: the per-user data
    // folder's "temp/".
    std::string tempFolder;
    // The temporary folder every copy of the program shares (their own
    // folders are inside it); default: the per-user data folder's "temp/".
    // A file in it (or in a copy's folder elsewhere) lives only as long as
    // the copy that wrote it: a read takes the scenario's own bytes
    // instead, and a save never names it.
    std::string sharedTempFolder;
    // The loaded built-in image packages and their folder (rows of built-in
    // pictures say whether the package is present).
    const CImagePackageList* packages = nullptr;
    std::string imagePackageDir;
    // The interface language (1 Korean).
    std::function<int()> language;
    // The six department column names (UTF-8).
    std::vector<std::string> departColumnNames;
    // Supplies embedded files to the writer; default: FileResourceSource.
    IResourceSource* resources = nullptr;
};

class ScenarioFileIo : public IScenarioFileIo {
public:
    explicit ScenarioFileIo(ScenarioFileEnvironment environment);

    // Open: replaces `items` and the rows with the file's scenario. 0 on
    // success, else kFailureReported (the message has been shown).
    int ReadScenarioFile(const ScenarioBytes& data, const std::string& path,
                         std::vector<ScenarioItem>& items, IItemListModel* list) override;
    // Open, before the open scenario is closed: parses the file; a refused
    // file is reported (as ReadScenarioFile would) and kFailureReported
    // comes back.
    int CheckScenarioFile(const ScenarioBytes& data, const std::string& path) override;
    // Insert: puts the file's items at `row` (clamped to 0..count) and their
    // rows beside them. READ_OK, or the failure (already reported) with
    // nothing changed. The caller marks the document modified on READ_OK.
    int InsertScenarioFile(const ScenarioBytes& data, const std::string& path,
                           std::vector<ScenarioItem>& items, IItemListModel* list, int row) override;
    // Save: the whole file in `out`. False when the scenario cannot be
    // stored, with the reason in WriteFailureReason (the document shows it
    // with the failed save); files that could not be embedded and names
    // that had to be cut are reported, and the save goes on. An embedded
    // file that a read wrote out is stored again byte for byte; only the
    // files the user added are checked for their kind. A file in a
    // temporary folder of a copy is named in the saved file by the path
    // the scenario it was read from held, or else by its file name alone.
    bool WriteScenarioFile(const std::vector<ScenarioItem>& items, std::vector<uint8_t>& out) override;
    std::string WriteFailureReason() const override { return m_lastWrite.error; }

    // The texts and copies of the last read, for tests and callers that log.
    const ExtractionReport& LastExtraction() const { return m_lastExtraction; }
    // The embedded files the reads of this session wrote out.
    const ReadCopies& Copies() const { return m_readCopies; }
    const ScenarioWriteReport& LastWrite() const { return m_lastWrite; }

private:
    int Read(const ScenarioBytes& data, const std::string& path, std::vector<ScenarioItem>& items,
             IItemListModel* list, bool insert, int row);
    void TakeSizes(const ParsedScenario& parsed);
    EditorSettings* Settings() const;

    ScenarioFileEnvironment m_env;
    // The embedded files the reads of this session wrote out: a save stores
    // them as they were read.
    ReadCopies m_readCopies;
    ExtractionReport m_lastExtraction;
    ScenarioWriteReport m_lastWrite;
};

}  // namespace orvix
