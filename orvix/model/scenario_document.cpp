/*
 * Runs New, Open, Insert and Save for one scenario document, over an item array it only refers to
 * and file access behind a replaceable interface. An open goes in order: PrepareOpen reads and
 * checks the file and keeps the bytes, RecordPendingOpen notes the path, and RunInitialUpdate uses
 * both to fill the items. Kept bytes serve a load of exactly the same path; another path is read
 * afresh. The title follows the path name, which is why a failed load or save sets it again.
 */
#include "scenario_document.h"

#include "file_path.h"
#include "messages.h"
#include "scenario_format.h"
#include "platform/file_io.h"
#include "platform/resources.h"

namespace orvix {

namespace {

constexpr unsigned IDS_CANNOT_OPEN = 61496;
constexpr unsigned IDS_FAILED_TO_SAVE = 61442;

// "<path> cannot be opened", with the reader's reason below when it gave one.
std::string CannotOpenText(const std::string& path, const std::string& why = {}) {
    return NameThenText(path, LoadResString(IDS_CANNOT_OPEN)) + (why.empty() ? "" : "\n" + why);
}

// Stands in until a reader is installed, so m_io is never null and callers need no test. Its codes
// are 1 rather than kFailureReported, so the document shows the message itself.
class NoFileIo final : public IScenarioFileIo {
public:
    int ReadScenarioFile(const ScenarioBytes&, const std::string&, std::vector<ScenarioItem>&,
                         IItemListModel*) override {
        return 1;
    }
    int CheckScenarioFile(const ScenarioBytes&, const std::string&) override { return 1; }
    bool WriteScenarioFile(const std::vector<ScenarioItem>&, std::vector<uint8_t>&) override { return false; }
};

} // namespace

// Tells the user here because ScenarioDocumentCore::InsertScenarioFile adds no message of its own
// when a reader returns a nonzero result.
int IScenarioFileIo::InsertScenarioFile(const ScenarioBytes&, const std::string& path,
                                        std::vector<ScenarioItem>&, IItemListModel*, int) {
    ShowErrorMessage(CannotOpenText(path));
    return 1;
}

int IScenarioFileIo::CheckScenarioFile(const ScenarioBytes&, const std::string&) { return 0; }

bool IScenarioFileIo::ReadFileBytes(const std::string& nativePath, ScenarioBytes& out, std::string& refusal) {
    // A file that cannot be opened is said so without a reason of its own.
    refusal.clear();
    return ScenarioBytes::Open(nativePath, out);
}

IScenarioFileIo& NoScenarioFileIo() {
    static NoFileIo io;
    return io;
}

ScenarioDocumentCore::ScenarioDocumentCore(std::vector<ScenarioItem>& items)
    : m_items(items), m_io(&NoScenarioFileIo()) {}

// The rows go before the items, so the list does not keep rows whose items are already gone.
void ScenarioDocumentCore::EmptyScenario() {
    if (IItemListModel* list = List()) list->DeleteAllRows();
    m_items.clear();
    m_items.shrink_to_fit();
}

void ScenarioDocumentCore::SetTitleFromPath(const std::string& path) {
    if (m_link) m_link->SetDocumentTitle(path.empty() ? std::string() : CFilePath(path).GetFileName());
}

bool ScenarioDocumentCore::OnNewDocument(bool hasMainWindow) {
    // m_bKeepItems starts out true, so items loaded before the start-up New survive it. The flag
    // is cleared below, and the next New with a main window empties them.
    if (!m_bKeepItems && hasMainWindow) EmptyScenario();
    m_bModified = false;
    m_bKeepItems = false;
    // Bytes prepared for an open that did not follow are dropped; kept, they would give a later
    // open of that path outdated contents.
    DropPrepared();
    m_strPathName.clear();
    return true;
}

bool ScenarioDocumentCore::PrepareOpen(const std::string& path) {
    if (IsPrepared(path)) return true;
    DropPrepared();
    ScenarioBytes data;
    std::string why;
    if (!m_io->ReadFileBytes(CFilePath::ToNative(path), data, why)) {
        ShowErrorMessage(CannotOpenText(path, why));
        return false;
    }
    const int result = m_io->CheckScenarioFile(data, path);
    if (result != 0) {
        // A plain failure code such as 1 gets the general text; -1 means the reader has already
        // spoken.
        if (result != IScenarioFileIo::kFailureReported) ShowErrorMessage(CannotOpenText(path));
        return false;
    }
    // Stored only after reading and checking succeed, so a non-empty prepared path stands for
    // accepted data.
    m_strPreparedPath = path;
    m_preparedData = std::move(data);
    return true;
}

void ScenarioDocumentCore::RecordPendingOpen(const std::string& path) {
    m_strPendingPath = path;
    m_bPendingLoad = true;
    m_strPathName = path;
    m_bModified = false;
}

ScenarioDocumentCore::LoadResult ScenarioDocumentCore::RunInitialUpdate() {
    // The first initial update ends the start-up: after a command-line open
    // the next New must empty the scenario.
    m_bKeepItems = false;
    SetTitleFromPath(m_strPathName);
    if (!m_bPendingLoad) return LoadResult::NothingPending;

    // A copy, because the member is cleared before the failure message needs the path.
    std::string path = m_strPendingPath;
    ScenarioBytes data;
    int result = 1;
    std::string why;
    const bool prepared = IsPrepared(path);
    // The move must come before DropPrepared, which empties the store whether or not it held this
    // path.
    if (prepared) data = std::move(m_preparedData);
    DropPrepared();
    const bool opened = prepared || m_io->ReadFileBytes(CFilePath::ToNative(path), data, why);
    if (opened) result = m_io->ReadScenarioFile(data, path, m_items, List());
    m_bPendingLoad = false;
    m_strPendingPath.clear();
    if (opened && result == 0) {
        m_bModified = false;
        return LoadResult::Loaded;
    }
    // A file that did not open never reached the reader, so it is reported here with the reason
    // from ReadFileBytes.
    if (!opened || result != IScenarioFileIo::kFailureReported)
        ShowErrorMessage(CannotOpenText(path, opened ? std::string() : why));
    // Fall back to an untitled empty scenario.
    EmptyScenario();
    m_strPathName.clear();
    m_bModified = false;
    SetTitleFromPath({});
    return LoadResult::Failed;
}

int ScenarioDocumentCore::InsertScenarioFile(const std::string& path, int row) {
    ScenarioBytes data;
    std::string why;
    if (!m_io->ReadFileBytes(CFilePath::ToNative(path), data, why)) {
        ShowErrorMessage(CannotOpenText(path, why));
        return kInsertNotOpened;
    }
    int result = m_io->InsertScenarioFile(data, path, m_items, List(), row);
    if (result == 0) m_bModified = true;
    // An insert ends a recorded open that never happened.
    m_bPendingLoad = false;
    m_strPendingPath.clear();
    return result;
}

bool ScenarioDocumentCore::SaveDocument(const std::string& path) {
    SetTitleFromPath(path);
    std::vector<uint8_t> data;
    std::string reason;
    // The bytes are built completely before the disk is touched; a scenario that cannot be encoded
    // leaves the target file alone.
    if (!m_io->WriteScenarioFile(m_items, data)) {
        reason = m_io->WriteFailureReason();
    } else if (WriteFileAtomic(CFilePath::ToNative(path), data, &reason)) {
        // Changed only after the write succeeds, so the failure path below can restore the title
        // from it.
        m_strPathName = path;
        m_bModified = false;
        return true;
    }
    ShowErrorMessage(path + "\n" + LoadResString(IDS_FAILED_TO_SAVE) + (reason.empty() ? "" : "\n" + reason));
    SetTitleFromPath(m_strPathName);
    return false;
}

} // namespace orvix
