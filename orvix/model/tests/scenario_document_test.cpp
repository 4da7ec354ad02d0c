#include "orvix/model/scenario_document.h"
#include "orvix/model/testing/fake_services.h"
#include "platform/file_io.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// A stand-in scenario format: one byte per item, its type's low byte.
class FakeIo final : public IScenarioFileIo {
public:
    int ReadScenarioFile(const ScenarioBytes& data, const std::string&, std::vector<ScenarioItem>& items,
                         IItemListModel* list) override {
        ++reads;
        if (readResult != 0) {
            // A refusing reader may have emptied the scenario already.
            items.clear();
            return readResult;
        }
        items.clear();
        if (list) list->DeleteAllRows();
        for (uint8_t b : data.held()) {
            ScenarioItem it;
            it.type = b;
            items.push_back(it);
            if (list) list->InsertRow("t", "d", b, list->RowCount());
        }
        return 0;
    }
    bool WriteScenarioFile(const std::vector<ScenarioItem>& items, std::vector<uint8_t>& out) override {
        if (!writeOk) return false;
        for (const auto& it : items) out.push_back(static_cast<uint8_t>(it.type));
        return true;
    }
    int InsertScenarioFile(const ScenarioBytes& data, const std::string&, std::vector<ScenarioItem>& items,
                           IItemListModel* list, int row) override {
        if (insertResult != 0) return insertResult;
        for (uint8_t b : data.held()) {
            ScenarioItem it;
            it.type = b;
            items.insert(items.begin() + row, it);
            if (list) list->InsertRow("t", "d", b, row);
            ++row;
        }
        return 0;
    }
    int CheckScenarioFile(const ScenarioBytes&, const std::string&) override {
        ++checks;
        return checkResult;
    }
    int readResult = 0;
    int insertResult = 0;
    int checkResult = 0;
    int checks = 0;
    bool writeOk = true;
    int reads = 0;
};

// The ways an open fails: no file, a file the reader refuses, and one it
// refuses after it has told the user itself (then no message of ours).
struct FailedOpen {
    const char* name;
    bool createFile;
    int readerResult;
    size_t messages;
};
const FailedOpen kFailedOpens[] = {
    {"missing file", false, 0, 1},
    {"reader refuses", true, 3, 1},
    {"reader already told the user", true, IScenarioFileIo::kFailureReported, 0},
};

class DocumentCore : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orvix_doc_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        doc.SetFileIo(&io);
        doc.SetItemList(&list);
        doc.SetLinkServices(&link);
        UseBuiltinResources(OrvixBuiltinResources());
    }
    // The program's own texts are left for the next test as they were
    // before: none, so that their English words are read.
    void TearDown() override {
        fs::remove_all(dir);
        UseBuiltinResources({});
    }

    std::string File(const std::string& name, std::vector<uint8_t> content) {
        std::string p = (dir / name).string();
        EXPECT_TRUE(WriteFileAtomic(p, content));
        return p;
    }
    // The path of "bad.orx", there (three bytes) or not as the case has it.
    std::string BadFile(const FailedOpen& c) {
        const std::string bad = (dir / "bad.orx").string();
        fs::remove(bad);
        if (c.createFile) File("bad.orx", {1, 2, 3});
        return bad;
    }
    void AddItems(int n) {
        for (int i = 0; i < n; ++i) {
            ScenarioItem it;
            it.type = ITEM_WAIT;
            items.push_back(it);
            list.InsertRow("w", "", ITEM_WAIT, list.RowCount());
        }
    }
    // The program's start without a file: the start-up New, then the view.
    void StartUp() {
        ASSERT_TRUE(doc.OnNewDocument(false));
        doc.RunInitialUpdate();
    }

    fs::path dir;
    std::vector<ScenarioItem> items;
    FakeIo io;
    test::FakeItemList list;
    test::FakeLinkServices link;
    test::RecordingUi ui;
    ScenarioDocumentCore doc{items};
};

TEST_F(DocumentCore, StartUpNewKeepsItemsAndLaterNewEmpties) {
    AddItems(2);
    StartUp();
    EXPECT_EQ(items.size(), 2u);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.KeepItems());

    ASSERT_TRUE(doc.OnNewDocument(true));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(items.capacity(), 0u);
    EXPECT_EQ(list.RowCount(), 0);
    // An empty new scenario has nothing to save: opening a file next asks
    // nothing.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DocumentCore, RefusedOpenLeavesTheOpenScenarioAsItWas) {
    StartUp();
    const std::string open = File("open.orx", {ITEM_WAIT, ITEM_COLOR});
    doc.RecordPendingOpen(open);
    ASSERT_EQ(doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
    const size_t titles = link.titles.size();
    for (const FailedOpen& c : kFailedOpens) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        const std::string bad = BadFile(c);
        io.checkResult = c.readerResult;
        EXPECT_FALSE(doc.PrepareOpen(bad));
        ASSERT_EQ(ui.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(ui.messages[0].text, bad + "을(를) 열 수 없습니다 ");
        }
        EXPECT_EQ(items.size(), 2u);
        EXPECT_EQ(list.RowCount(), 2);
        EXPECT_EQ(doc.GetPathName(), open);
        EXPECT_EQ(link.titles.size(), titles);
        EXPECT_FALSE(doc.PendingLoad());
    }
    // A file the check takes is read once: the open uses the checked bytes.
    io.checkResult = 0;
    const std::string next = File("next.orx", {ITEM_REGION});
    ASSERT_TRUE(doc.PrepareOpen(next));
    fs::remove(next);
    doc.RecordPendingOpen(next);
    ASSERT_EQ(doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].type, ITEM_REGION);
}

TEST_F(DocumentCore, OpenReadsOnlyAtTheInitialUpdate) {
    StartUp();
    std::string path = File("s.orx", {ITEM_COLOR, ITEM_WAIT, ITEM_REGION});
    doc.RecordPendingOpen(path);
    EXPECT_TRUE(doc.PendingLoad());
    EXPECT_EQ(io.reads, 0);
    EXPECT_TRUE(items.empty());

    EXPECT_EQ(doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].type, ITEM_WAIT);
    EXPECT_EQ(list.RowCount(), 3);
    EXPECT_FALSE(doc.PendingLoad());
    EXPECT_EQ(doc.PendingPath(), "");
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(link.titles.back(), "s.orx");
}

TEST_F(DocumentCore, CommandLineOpenThenNewEmptiesTheScenario) {
    // No New ran before the file given on the command line.
    std::string path = File("cmd.orx", {ITEM_WAIT, ITEM_WAIT});
    doc.RecordPendingOpen(path);
    ASSERT_EQ(doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Loaded);
    EXPECT_EQ(items.size(), 2u);
    EXPECT_FALSE(doc.KeepItems());

    doc.OnNewDocument(true);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(DocumentCore, FailedOpenFallsBackToAnUntitledEmptyScenario) {
    for (const FailedOpen& c : kFailedOpens) {
        SCOPED_TRACE(c.name);
        items.clear();
        list.rows.clear();
        ui.messages.clear();
        AddItems(2);
        const std::string path = BadFile(c);
        io.readResult = c.readerResult;

        doc.RecordPendingOpen(path);
        EXPECT_EQ(doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::Failed);
        ASSERT_EQ(ui.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(ui.messages[0].text, path + "을(를) 열 수 없습니다 ");  // the path and string 61496, its particle on the path
            EXPECT_EQ(ui.messages[0].caption, "Orvix");
            EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
        }
        // Not the failed file's name: a Save must ask for a path.
        EXPECT_EQ(doc.GetPathName(), "");
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(list.RowCount(), 0);
        EXPECT_FALSE(doc.PendingLoad());
        EXPECT_EQ(doc.PendingPath(), "");
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(link.titles.back(), "");

        // A later New does not try the old path again.
        io.readResult = 0;
        int reads = io.reads;
        doc.OnNewDocument(true);
        EXPECT_EQ(doc.RunInitialUpdate(), ScenarioDocumentCore::LoadResult::NothingPending);
        EXPECT_EQ(io.reads, reads);
    }
    // Nothing was written over the file that failed to open.
    std::vector<uint8_t> content;
    ASSERT_TRUE(ReadWholeFile((dir / "bad.orx").string(), content));
    EXPECT_EQ(content, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(DocumentCore, SaveWritesAtomicallyAndKeepsTheOldFileOnFailure) {
    StartUp();
    AddItems(3);
    doc.SetModifiedFlag();
    std::string path = (dir / "new.orx").string();
    ASSERT_TRUE(doc.SaveDocument(path));
    EXPECT_EQ(link.titles.back(), "new.orx");
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_FALSE(doc.IsModified());
    std::vector<uint8_t> content;
    ASSERT_TRUE(ReadWholeFile(path, content));
    EXPECT_EQ(content.size(), 3u);

    // The writer fails: the saved file stays, the title returns.
    AddItems(1);
    doc.SetModifiedFlag();
    io.writeOk = false;
    std::string other = (dir / "other.orx").string();
    EXPECT_FALSE(doc.SaveDocument(other));
    ASSERT_GE(link.titles.size(), 2u);
    EXPECT_EQ(link.titles[link.titles.size() - 2], "other.orx");  // shown before writing
    EXPECT_EQ(link.titles.back(), "new.orx");
    EXPECT_FALSE(fs::exists(other));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), path);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);

    // The folder cannot be written: nothing is left behind, and the
    // message says why.
    io.writeOk = true;
    EXPECT_FALSE(doc.SaveDocument((dir / "no" / "such.orx").string()));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_NE(ui.messages[1].text.find(std::strerror(ENOENT)), std::string::npos) << ui.messages[1].text;
    ASSERT_TRUE(ReadWholeFile(path, content));
    EXPECT_EQ(content.size(), 3u);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(DocumentCore, InsertPutsTheFileAtTheRowAndMarksTheDocumentModified) {
    StartUp();
    AddItems(2);
    std::string path = File("ins.orx", {ITEM_COLOR, ITEM_REGION});
    ASSERT_EQ(doc.InsertScenarioFile(path, 1), 0);
    ASSERT_EQ(items.size(), 4u);
    const uint16_t order[] = {ITEM_WAIT, ITEM_COLOR, ITEM_REGION, ITEM_WAIT};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(items[i].type, order[i]) << i;
    EXPECT_EQ(list.RowCount(), 4);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), "");  // inserting does not change the document's file
    EXPECT_TRUE(ui.messages.empty());

    // A file that cannot be opened: the path and string 61496; nothing
    // changes, a recorded open included.
    doc.SetModifiedFlag(false);
    doc.RecordPendingOpen((dir / "later.orx").string());
    EXPECT_EQ(doc.InsertScenarioFile((dir / "gone.orx").string(), 0), ScenarioDocumentCore::kInsertNotOpened);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, (dir / "gone.orx").string() + "을(를) 열 수 없습니다 ");
    EXPECT_EQ(items.size(), 4u);
    EXPECT_TRUE(doc.PendingLoad());

    // The reader refuses (and has said why): unchanged, not modified; the
    // recorded open is forgotten.
    doc.SetModifiedFlag(false);
    io.insertResult = 2;
    EXPECT_EQ(doc.InsertScenarioFile(path, 0), 2);
    EXPECT_EQ(items.size(), 4u);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.PendingLoad());
    EXPECT_EQ(doc.PendingPath(), "");
    EXPECT_EQ(ui.messages.size(), 1u);
}

TEST(NoScenarioFileIo, RefusesUntilTheFileFormatIsInstalled) {
    UseBuiltinResources(OrvixBuiltinResources());
    struct Restore {
        ~Restore() { UseBuiltinResources({}); }
    } restore;
    test::RecordingUi ui;
    std::vector<ScenarioItem> items;
    std::vector<uint8_t> out;
    EXPECT_NE(NoScenarioFileIo().ReadScenarioFile({}, "x", items, nullptr), 0);
    EXPECT_FALSE(NoScenarioFileIo().WriteScenarioFile(items, out));
    EXPECT_NE(NoScenarioFileIo().InsertScenarioFile({}, "x.orx", items, nullptr, 0), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "x.orx을(를) 열 수 없습니다 ");
    EXPECT_TRUE(items.empty());
}

} // namespace
