// The compile in item-file mode against a scripted board: first compile,
// unchanged recompile, a touched source, format questions, a failed storage
// read and running out of numbers. Containers and item files are checked by
// the independent walker; no number is ever both written and listed for
// deletion.
#include "board_test_util.h"

#include "orvix/compiler/compile_strings.h"
#include "orvix/compiler/item_file_compile.h"
#include "orvix/compiler/transmit_scenario.h"
#include "platform/file_io.h"
#include "platform/folder_owner.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/testing/flush_counter.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <csignal>
#include <span>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace orvix;
using namespace orvix::test;

namespace {

std::string operator/(const std::string& a, const char* b) { return a + "/" + b; }

class ItemFileCompile : public testing::Test {
protected:
    void SetUp() override {
        UseBuiltinResources(OrvixBuiltinResources());
        ASSERT_FALSE(Fixtures().empty());
        for (const char* f : {"bmp24.bmp", "anim.gif", "movie.kmv"})
            fs::copy_file(Fixtures() + f, src / f);
        Age(src / "bmp24.bmp", 1700000000);
        env.sources.textRenderer = &renderer;
        env.tempFolder = folder.path() + "/";
        env.showProgress = false;
        board.machDir = folder / "Mach/";
        board.machineNumber = 7;
        board.readStorageTable = [this](StorageTableView& t) {
            ++reads;
            t = storage;
            return readOk;
        };
        board.formatStorage = [this] {
            ++formats;
            storage.formatState = 2;
            storage.fileNumbers.clear();
            return true;
        };
        board.pack = InProcessPacker();
        board.recordFolder = folder / "records";
        items = {PictureItem(ITEM_IMAGE, src / "bmp24.bmp"), PictureItem(ITEM_ANIMATION, src / "anim.gif"),
                 TextItem("{\\rtf1 hello}"), MovieItem(src / "movie.kmv"),
                 PictureItem(ITEM_IMAGE, src / "missing.bmp")};
    }
    static void Age(const std::string& path, time_t when) {
        utimbuf t{when, when};
        ASSERT_EQ(::utime(path.c_str(), &t), 0);
    }
    std::string Folder() { return folder / "Mach/7"; }
    bool Compile() { return CompileScenarioItemFiles(items, folder / "out.rs1", 16, env, board, members); }
    // What the transfer does afterwards: the board holds the index's files
    // and deleted the listed ones; index.dat is written from the work copy
    // and its digest kept outside, and the transfer, ended in success,
    // clears the record kept outside.
    void Transfer() {
        CBuildTools tools;
        ASSERT_TRUE(tools.WriteBoardIndexFile(Folder() + "/index.dat", members.m_workBoardIndex));
        ASSERT_TRUE(CBuildTools::KeepIndexDigest(Folder(), board.recordFolder));
        CBuildTools::ClearReplacingRecord(Folder(), board.recordFolder);
        storage.fileNumbers.clear();
        for (const BoardFileEntry& e : members.m_workBoardIndex)
            if (e.fileNumber) storage.fileNumbers.push_back(static_cast<uint16_t>(e.fileNumber));
    }
    std::vector<int> Refs(const std::string& walkerRefs) {
        const ScriptRun run =
            RunWalker("'" + (folder / "out.rs1") + "' --format 16 --expect-refs '" + walkerRefs + "'");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return {};
    }
    void CheckFilesAndLists() {
        std::set<int> written;
        for (const BoardFileEntry& e : members.m_workBoardIndex)
            if (e.fileNumber && e.part == 0) {
                written.insert(e.fileNumber);
                // Files removed by the test to prove they are not rewritten.
                if (!fs::exists(Folder() + "/" + std::to_string(e.fileNumber) + ".knt")) continue;
                const ScriptRun run =
                    RunWalker("--knt '" + Folder() + "/" + std::to_string(e.fileNumber) + ".knt' --format 16");
                EXPECT_EQ(run.exitCode, 0) << e.fileNumber << run.output;
            }
        for (int n : members.m_sendList) EXPECT_FALSE(written.count(n)) << n << " written and listed";
        EXPECT_FALSE(fs::exists(Folder() + "/2048.knt"));
        OnlyWhatTheBoardNeeds();
    }
    // The board folder holds the board's files, "index.dat" and the note of
    // the numbers being replaced, nothing else: no staged file of a compile,
    // no mark of the compile's own.
    void OnlyWhatTheBoardNeeds() {
        for (const auto& f : fs::directory_iterator(Folder())) {
            const std::string name = f.path().filename().string(), ext = f.path().extension().string();
            const bool numbered = !f.path().stem().empty() &&
                                  f.path().stem().string().find_first_not_of("0123456789") == std::string::npos;
            EXPECT_TRUE(name == "index.dat" || name == "replacing.dat" || (numbered && (ext == ".knt" || ext == ".kzp")))
                << "the board folder holds " << name;
        }
    }

    BoardTempFolder folder, srcFolder;
    std::string src = srcFolder.path();
    BoxTextRenderer renderer;
    CompileEnvironment env;
    ItemFileEnvironment board;
    CompileMembers members;
    StorageTableView storage{2, {}};
    bool readOk = true;
    int reads = 0, formats = 0;
    RecordingUi ui;
    std::vector<ScenarioItem> items;
};

TEST_F(ItemFileCompile, FirstUnchangedAndTouched) {
    // First: new numbers from 24; the missing picture gets the failed reference.
    ASSERT_TRUE(Compile());
    Refs("1,0,24,0,0;1,1,25,0,0;1,0,26,0,0;0,2,27,3,0;1,0,0,0,0");
    EXPECT_TRUE(members.m_sendList.empty());
    EXPECT_EQ(members.m_nHighestFileNumber, 27);
    CheckFilesAndLists();

    // Unchanged: pictures, animations and movies keep their files; the text
    // is compiled again under the lowest free number, its own. A picture
    // whose item file is gone is made again at its own number and sent.
    Transfer();
    const FileStamp animation = FileStampOf(Folder() / "25.knt"), movie = FileStampOf(Folder() / "27.knt");
    fs::remove(Folder() / "24.knt");
    ASSERT_TRUE(Compile());
    Refs("1,0,24,0,0;1,1,25,0,0;1,0,26,0,0;0,2,27,3,0;1,0,0,0,0");
    EXPECT_TRUE(fs::exists(Folder() / "24.knt"));
    EXPECT_EQ(FileStampOf(Folder() / "25.knt"), animation);
    EXPECT_EQ(FileStampOf(Folder() / "27.knt"), movie);
    EXPECT_TRUE(fs::exists(Folder() / "26.knt"));
    EXPECT_TRUE(members.m_sendList.empty());  // 24 and 26 are written again, never listed
    for (const TransferEntry& e : BuildTransferList(members, Folder() + "/", folder / "out.rs1"))
        EXPECT_EQ(e.send, e.fileNumber == 0 || e.fileNumber == 24) << e.fileNumber;

    // Touched picture: rebuilt under the lowest free number (its own).
    Transfer();
    Age(src / "bmp24.bmp", 1700000600);
    ASSERT_TRUE(Compile());
    Refs("1,0,24,0,0;1,1,25,0,0;1,0,26,0,0;0,2,27,3,0;1,0,0,0,0");
    EXPECT_TRUE(fs::exists(Folder() / "24.knt"));
    CheckFilesAndLists();

    // A movie whose index holds fewer current parts than it needs now.
    Transfer();
    board.maxPartBytes = 50;  // 5x4 frames of 40 bytes: one frame per part
    ASSERT_TRUE(Compile());
    EXPECT_EQ(CBuildTools::CountCurrentEntries(members.m_workBoardIndex, src / "movie.kmv", 2047), 3);
    CheckFilesAndLists();
}

// A run that renamed new files over numbers "index.dat" names and ended
// before the index was written again (a transmit killed between them): the
// index names the old items there, and their new files are whole, of the
// size the index recorded. The note of the numbers being replaced makes the
// next compile trust none of them, so the old item is made again at its
// number and sent; a damaged note trusts no number at all, and so does an
// index that is not the one a transfer last wrote. The note goes once the
// transfer writes the index.
TEST_F(ItemFileCompile, NumbersBeingReplacedAreTrustedByNoCompileUntilTheIndexIsWritten) {
    // The kind of the first frame of the item board file at `n`.
    auto kindAt = [&](int n) {
        std::vector<uint8_t> b;
        if (!ReadWholeFile(Folder() + "/" + std::to_string(n) + ".knt", b) || b.size() < 40) return -1;
        const uint32_t frame = b[36] | b[37] << 8 | b[38] << 16 | uint32_t(b[39]) << 24;
        return frame + 2 <= b.size() ? int(b[frame] | b[frame + 1] << 8) : -1;
    };
    const std::string note = Folder() / "replacing.dat", copy = folder / "copy", copyDigest = folder / "copy-digest";
    const std::string digest = CBuildTools::IndexDigestPath(Folder(), board.recordFolder);
    const struct {
        const char* name;
        std::function<void()> change;
        bool trustsNothing;
    } cases[] = {
        {"the note as the run left it", [] {}, false},
        {"a damaged note", [&] { std::ofstream(note, std::ios::trunc) << "ORVIX-REPLACING 1\n2x\n"; }, true},
        // Its index names the picture at 24, whose file is whole, and no
        // note: the board holds the text there all the same. The run that
        // was ended wrote no index: the digest kept is the copy's.
        {"the board folder put back from a copy made before",
         [&] {
             fs::remove_all(Folder());
             fs::copy(copy, Folder(), fs::copy_options::recursive);
             fs::copy_file(copyDigest, digest, fs::copy_options::overwrite_existing);
         },
         false},
        // The same, after a transfer of the text that ended well: no note,
        // no record, only the kept digest tells the copy's index apart.
        {"the board folder put back after a transfer that ended well",
         [&] {
             Transfer();
             fs::remove_all(Folder());
             fs::copy(copy, Folder(), fs::copy_options::recursive);
         },
         true},
        {"an index changed since the transfer wrote it", [&] { std::ofstream(Folder() / "index.dat", std::ios::app) << "\n"; },
         true},
        // A data folder of a version that kept no digest: as before.
        {"no digest kept", [&] { fs::remove(digest); }, false},
    };
    const std::vector<ScenarioItem> all = items;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Folder());
        storage = StorageTableView{2, {}};
        items = all;
        ASSERT_TRUE(Compile());
        Transfer();
        ASSERT_EQ(kindAt(24), ITEM_IMAGE);
        fs::remove_all(copy);
        fs::copy(Folder(), copy, fs::copy_options::recursive);
        fs::copy_file(digest, copyDigest, fs::copy_options::overwrite_existing);
        // Without the picture the text takes its number 24; the run ends
        // before any transfer.
        items.erase(items.begin());
        ASSERT_TRUE(Compile());
        ASSERT_EQ(kindAt(24), ITEM_TEXT);
        std::vector<uint8_t> text;
        ASSERT_TRUE(ReadWholeFile(note, text));
        EXPECT_EQ(std::string(text.begin(), text.end()), "ORVIX-REPLACING 1\n24\n#end\n");
        // The index names the picture at 24 with the size of the file now there.
        std::vector<uint8_t> index;
        ASSERT_TRUE(ReadWholeFile(Folder() / "index.dat", index));
        std::string indexText(index.begin(), index.end());
        const size_t at = indexText.find("Ksize=", indexText.find("Type=24\n"));
        indexText.replace(at, indexText.find('\n', at) - at, "Ksize=" + std::to_string(fs::file_size(Folder() / "24.kzp")));
        ASSERT_TRUE(WriteFileAtomic(Folder() / "index.dat", indexText));
        // As if the index had been left so by the program itself.
        ASSERT_TRUE(CBuildTools::KeepIndexDigest(Folder(), board.recordFolder));
        c.change();

        items = all;
        ASSERT_TRUE(Compile());
        EXPECT_EQ(kindAt(24), ITEM_IMAGE);
        for (const TransferEntry& e : BuildTransferList(members, Folder() + "/", folder / "out.rs1"))
            EXPECT_EQ(e.send, e.fileNumber == 0 || e.fileNumber == 24 || c.trustsNothing)
                << e.fileNumber;
        // Until a transfer has ended well, 24 is trusted by no compile:
        // named as being replaced, or in an index that is not the one kept.
        auto untrusted = [&] {
            return CBuildTools::JoinNotes(CBuildTools::ReadReplacingNote(Folder()),
                                          CBuildTools::ReadReplacingRecord(Folder(), board.recordFolder))
                       .Names(24) ||
                   !CBuildTools::IndexMatchesKeptDigest(Folder(), board.recordFolder);
        };
        EXPECT_TRUE(untrusted());
        CheckFilesAndLists();
        Transfer();
        EXPECT_FALSE(fs::exists(note));
        EXPECT_FALSE(untrusted());
    }
}

// A writer of "index.dat" or of the note ended before its rename leaves its
// file beside ("index.dat.tmp-<pid>-..."): the next compile clears it when
// its process is gone, never while it lives.
TEST_F(ItemFileCompile, DeadWritersFilesAreClearedAtTheNextCompile) {
    ASSERT_TRUE(Compile());
    const pid_t child = ::fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string dead = std::to_string(child), live = std::to_string(::getpid());
    const std::string gone[] = {"index.dat.tmp-" + dead + "-0-1f", "replacing.dat.tmp-" + dead + "-3-a0"};
    const std::string stay[] = {"index.dat.tmp-" + live + "-0-1f", "index.dat.tmp-x-0-1", "index.dat.tmpfile"};
    for (const std::string& f : gone) std::ofstream(Folder() / f.c_str()) << "half";
    for (const std::string& f : stay) std::ofstream(Folder() / f.c_str()) << "half";
    ASSERT_TRUE(Compile());
    for (const std::string& f : gone) EXPECT_FALSE(fs::exists(Folder() / f.c_str())) << f;
    for (const std::string& f : stay) EXPECT_TRUE(fs::exists(Folder() / f.c_str())) << f;
}

// An unchanged recompile finds the text's files already at its number and
// leaves them alone, indexes the text as before and, the board holding that
// very file, does not send it again; a changed text is written again there
// and sent.
TEST_F(ItemFileCompile, UnchangedTextKeepsItsFiles) {
    const std::string knt = Folder() / "26.knt", kzp = Folder() / "26.kzp";
    auto textEntry = [&] {
        for (const TransferEntry& e : BuildTransferList(members, Folder() + "/", folder / "out.rs1"))
            if (e.fileNumber == 26) return e;
        ADD_FAILURE() << "the text is not in the transfer list";
        return TransferEntry{};
    };
    ASSERT_TRUE(Compile());
    const TransferEntry first = textEntry();
    Transfer();
    const FileStamp kntBefore = FileStampOf(knt), kzpBefore = FileStampOf(kzp);

    ASSERT_TRUE(Compile());
    EXPECT_EQ(FileStampOf(knt), kntBefore);
    EXPECT_EQ(FileStampOf(kzp), kzpBefore);
    const TransferEntry again = textEntry();
    EXPECT_FALSE(again.send);
    EXPECT_TRUE(again.onBoard);
    EXPECT_EQ(again.sendPath, kzp);
    EXPECT_EQ(again.packedSize, first.packedSize);
    EXPECT_EQ(again.packedSize, static_cast<int>(fs::file_size(kzp)));
    EXPECT_EQ(again.fileSize, fs::file_size(knt));
    EXPECT_EQ(members.m_workBoardIndex[26].rawSize, static_cast<int>(fs::file_size(knt)));
    CheckFilesAndLists();

    Transfer();
    items[2] = TextItem("{\\rtf1 hello, longer}");
    ASSERT_TRUE(Compile());
    EXPECT_NE(FileStampOf(knt), kntBefore);
    EXPECT_NE(FileStampOf(kzp), kzpBefore);
    EXPECT_EQ(textEntry().packedSize, static_cast<int>(fs::file_size(kzp)));
    EXPECT_TRUE(textEntry().send);
    CheckFilesAndLists();  // the walker finds each ".kzp" inflating to its ".knt"
}

// Every compile makes each ".knt" and ".kzp" its index names durable, by
// one flush (its own or its file system's), however they came there: left
// as they were, written over in place (as a copy put back with "cp -f"
// does, the folder the same), a folder put back from a copy. Whatever marks of flushes earlier versions left, in the
// board folder or beside it, are cleared away and never read.
TEST_F(ItemFileCompile, EveryFileTheIndexNamesIsFlushedByEachCompile) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::string oldMark = Folder() + "/flushed-0b1e8e3c", machMark = board.machDir + ".flushed-a1-7-1.2-3-4.5";
    const Case cases[] = {
        {"left as they were", [] {}},
        {"written over in place",
         [&] {
             for (const auto& f : fs::directory_iterator(Folder())) {
                 const std::string ext = f.path().extension().string();
                 if (ext != ".knt" && ext != ".kzp") continue;
                 fs::copy_file(f.path(), folder / "aside", fs::copy_options::overwrite_existing);
                 fs::copy_file(folder / "aside", f.path(), fs::copy_options::overwrite_existing);
             }
         }},
        {"the folder put back from a copy",
         [&] {
             fs::rename(Folder(), Folder() + ".was");
             fs::copy(Folder() + ".was", Folder(), fs::copy_options::recursive);
             fs::remove_all(Folder() + ".was");
         }},
        {"marks of earlier versions",
         [&] {
             ASSERT_TRUE(WriteFileAtomic(oldMark, std::string()));
             ASSERT_TRUE(WriteFileAtomic(machMark, std::string()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Folder());
        ASSERT_TRUE(Compile());
        Transfer();
        c.change();
        test::FlushCounter flushes;
        ASSERT_TRUE(Compile());
        int files = 0;
        for (const BoardFileEntry& e : members.m_workBoardIndex) {
            if (!e.fileNumber) continue;
            for (const char* ext : {".knt", ".kzp"}) {
                const std::string path = Folder() + "/" + std::to_string(e.fileNumber) + ext;
                EXPECT_EQ(flushes.Durable(path), 1) << path;
                ++files;
            }
        }
        EXPECT_EQ(files, 8);
        EXPECT_FALSE(fs::exists(oldMark));
        EXPECT_FALSE(fs::exists(machMark));
        for (const auto& f : fs::directory_iterator(board.machDir))
            EXPECT_NE(f.path().filename().string().rfind(".flushed-", 0), 0u) << f.path();
        CheckFilesAndLists();
    }
}

// Every file the index names is made durable by one flush: on a first
// compile each file its own (one written anew under its staging name,
// before it takes its name); once files are kept, one flush of their file
// system covers them and everything written beside them, whatever the
// number of files. The folder that keeps the names is flushed once when a
// name was given there, and once more for the note of the numbers replaced
// that the index named; nothing else is: not the folder where the files
// were staged (its names are moved out). A kept part whose packed file is
// missing or damaged gets a new one, whether the zalp program packs it or
// the compile itself.
TEST_F(ItemFileCompile, EachNamedFileIsFlushedOnce) {
    struct Round {
        const char* name;
        std::function<void()> before;
        bool all;                       // every item file is written
        std::set<std::string> written;  // or these
    };
    const Round rounds[] = {
        {"first compile", [] {}, true, {}},
        {"unchanged recompile", [&] { Transfer(); }, false, {}},
        {"changed text", [&] { Transfer(); items[2] = TextItem("{\\rtf1 hello, longer}"); }, false,
         {"26.knt", "26.kzp"}},
        // The board lost its files, so the pictures are written again,
        // into the very files at their numbers, which are kept.
        {"kept parts, a packed file missing and one damaged",
         [&] {
             Transfer();
             storage.fileNumbers.clear();
             fs::remove(Folder() / "24.kzp");
             std::ofstream(Folder() / "25.kzp", std::ios::trunc) << "garbage";
         },
         false, {"24.kzp", "25.kzp"}},
    };
    const struct {
        const char* name;
        ChunkPacker pack;
    } packers[] = {{"packed in process", InProcessPacker()},
                   {"packed by the zalp program", CompressorPacker(ORVIX_BINARY_DIR "/bin/zalp", false)}};
    for (const auto& packer : packers) {
        SCOPED_TRACE(packer.name);
        fs::remove_all(Folder());
        storage = StorageTableView{2, {}};
        items[2] = TextItem("{\\rtf1 hello}");
        board.pack = packer.pack;
        for (const Round& r : rounds) {
            SCOPED_TRACE(r.name);
            r.before();
            test::FlushCounter flushes;
            ASSERT_TRUE(Compile());
            int files = 0, written = 0;
            for (const auto& f : fs::directory_iterator(Folder())) {
                const std::string name = f.path().filename().string(), ext = f.path().extension().string();
                if (ext != ".knt" && ext != ".kzp") continue;
                const bool anew = r.all || r.written.count(name);
                EXPECT_EQ(flushes.Durable(f.path().string()), 1) << name;
                ++files;
                written += anew ? 1 : 0;
            }
            EXPECT_EQ(files, 8);
            EXPECT_EQ(flushes.Durable(folder / "out.rs1"), 1);
            EXPECT_EQ(flushes.Of(folder.path()), 1);
            if (r.all) {
                EXPECT_EQ(flushes.FileSystems(), 0);
                EXPECT_EQ(flushes.Of(Folder()), 1);
                EXPECT_FALSE(fs::exists(Folder() / "replacing.dat"));  // the index named none of them
                EXPECT_EQ(flushes.Total(), files + 3);
            } else {
                EXPECT_EQ(flushes.FileSystems(), 1);
                EXPECT_EQ(flushes.Of(Folder()), written > 0 ? 2 : 0);
                EXPECT_EQ(flushes.Of(Folder() / "replacing.dat"), written > 0 ? 1 : 0);
                // The same numbers outside the board folder, with their folder.
                EXPECT_EQ(flushes.Of(CBuildTools::ReplacingRecordPath(Folder(), board.recordFolder)),
                          written > 0 ? 1 : 0);
                EXPECT_EQ(flushes.Total(), 2 + (written > 0 ? 5 : 0));
            }
            CheckFilesAndLists();
        }
    }
}

// A cancel while item files are written: the compile stops, says nothing,
// writes no container and leaves no unfinished item file; the next compile
// finds what was finished before the cancel.
TEST_F(ItemFileCompile, CancelWhileItemFilesAreWritten) {
    env.showProgress = true;
    for (long steps : {1L, 2L, 4L}) {
        SCOPED_TRACE(steps);
        fs::remove_all(Folder());
        fs::remove(folder / "out.rs1");
        ui.cancelAfterSteps = steps;
        ui.steps = 0;
        ui.messages.clear();
        ContainerResult result;
        EXPECT_FALSE(CompileScenarioItemFiles(items, folder / "out.rs1", 16, env, board, members, &result));
        EXPECT_EQ(result.code, ContainerResultCode::Cancelled);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_FALSE(fs::exists(folder / "out.rs1") && fs::file_size(folder / "out.rs1") > 0);
        EXPECT_FALSE(fs::exists(folder / "out.rs1.part"));
        for (const auto& f : fs::directory_iterator(Folder())) {
            if (f.path().extension() != ".knt") continue;
            const ScriptRun run = RunWalker("--knt '" + f.path().string() + "' --format 16");
            EXPECT_EQ(run.exitCode, 0) << f.path() << run.output;
            // Each part finished before the cancel is named with its packed file.
            EXPECT_TRUE(fs::exists(fs::path(f.path()).replace_extension(".kzp"))) << f.path();
        }
        OnlyWhatTheBoardNeeds();
    }
    // A compile killed while it staged its files left them: the next one
    // clears them away.
    fs::create_directories(Folder() + "/.staging-killed");
    std::ofstream(Folder() + "/.staging-killed/30.knt") << "half";
    ui.cancelAfterSteps = -1;
    ASSERT_TRUE(Compile());
    CheckFilesAndLists();
    ASSERT_FALSE(ui.progressTitles.empty());
    EXPECT_EQ(ui.progressTitles.back(), LoadResString(61548));
}

// The staging folders in the board folder: each as `Folder()` lists it.
std::vector<std::string> StagingFolders(const std::string& boardFolder) {
    std::vector<std::string> found;
    for (const auto& f : fs::directory_iterator(boardFolder))
        if (f.path().filename().string().rfind(".staging-", 0) == 0) found.push_back(f.path().string());
    return found;
}

// A second compile on the board folder while the first, in another process,
// writes into its staging folder: the second is refused, saying that
// another run is using the folder, and takes nothing of the first's; the
// first ends well, and afterwards the second may run.
TEST_F(ItemFileCompile, ASecondCompileOnTheBoardFolderTakesNothingOfTheFirst) {
    int up[2], down[2];
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(down), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(up[0]);
        ::close(down[1]);
        const ChunkPacker pack = board.pack;
        bool told = false;
        board.pack = [&](const std::string& data, std::span<const uint8_t> bytes, std::string& packed) {
            if (!told) {
                told = true;
                char c = 0;
                (void)!::write(up[1], "s", 1);
                (void)!::read(down[0], &c, 1);  // until the second has tried
            }
            return pack(data, bytes, packed);
        };
        _exit(Compile() ? 0 : 1);
    }
    ::close(up[1]);
    ::close(down[0]);
    char c = 0;
    ASSERT_EQ(::read(up[0], &c, 1), 1);  // the first is packing into its staging folder
    const std::vector<std::string> staging = StagingFolders(Folder());
    ASSERT_EQ(staging.size(), 1u);
    const std::set<std::string> before = [&] {
        std::set<std::string> names;
        for (const auto& f : fs::recursive_directory_iterator(Folder())) names.insert(f.path().string());
        return names;
    }();

    ContainerResult result;
    EXPECT_FALSE(CompileScenarioItemFiles(items, folder / "second.rs1", 16, env, board, members, &result));
    EXPECT_EQ(result.message, ReasonText(Reason::FolderInUse, {Folder()}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(result.message), std::string::npos) << ui.messages[0].text;
    for (const std::string& name : before) EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_FALSE(fs::exists(folder / "second.rs1"));

    ASSERT_EQ(::write(down[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(up[0]);
    ::close(down[1]);
    EXPECT_TRUE(StagingFolders(Folder()).empty());
    ui.messages.clear();
    EXPECT_TRUE(Compile());
    CheckFilesAndLists();
}

// A staging folder that another process holds (one in another process
// space looks the same) is left to it; one whose owner has ended goes.
TEST_F(ItemFileCompile, AStagingFolderGoesOnlyWhenItsOwnerHasEnded) {
    ASSERT_TRUE(Compile());
    Transfer();
    for (const bool ownerAlive : {true, false}) {
        SCOPED_TRACE(ownerAlive ? "its owner runs" : "its owner was killed");
        int up[2], down[2];
        ASSERT_EQ(::pipe(up), 0);
        ASSERT_EQ(::pipe(down), 0);
        const pid_t owner = ::fork();
        if (owner == 0) {
            ::close(up[0]);
            ::close(down[1]);
            const std::string held = CreateHeldFolder(Folder(), ".staging");
            std::ofstream(held + "/30.knt") << "being written";
            (void)!::write(up[1], "s", 1);
            char c = 0;
            (void)!::read(down[0], &c, 1);
            _exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        char c = 0;
        ASSERT_EQ(::read(up[0], &c, 1), 1);
        ::close(up[0]);
        if (!ownerAlive) {
            ::kill(owner, SIGKILL);
            ::waitpid(owner, nullptr, 0);
        }
        const std::vector<std::string> staging = StagingFolders(Folder());
        ASSERT_EQ(staging.size(), 1u);
        ASSERT_TRUE(Compile());
        EXPECT_EQ(fs::exists(staging[0] + "/30.knt"), ownerAlive);
        if (ownerAlive) {
            ::close(down[1]);  // it ends now
            ::waitpid(owner, nullptr, 0);
            fs::remove_all(staging[0]);
        } else {
            ::close(down[1]);
        }
        Transfer();
    }
}

TEST_F(ItemFileCompile, FormatQuestionAndStorageFailures) {
    ASSERT_TRUE(Compile());
    Transfer();
    storage.formatState = 1;

    ui.answers = {false};  // No: nothing written
    fs::remove_all(Folder());
    fs::remove(folder / "out.rs1");
    fs::create_directories(Folder());
    Transfer();
    EXPECT_FALSE(Compile());
    EXPECT_FALSE(fs::exists(folder / "out.rs1"));
    EXPECT_EQ(formats, 0);

    ui.answers = {true};  // Yes: index emptied, every old number listed unless rewritten
    members.m_sendList.clear();
    ASSERT_TRUE(Compile());
    EXPECT_EQ(formats, 1);
    EXPECT_EQ(ui.questions.size(), 2u);
    CheckFilesAndLists();

    readOk = false;  // the storage read fails: the message, nothing else
    ui.messages.clear();
    EXPECT_FALSE(Compile());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, LoadResString(IDS_COMM_ERROR));
}

TEST_F(ItemFileCompile, RunningOutOfNumbersFailsCleanly) {
    // Every number is held by a current file of the picture, whole; the
    // text has nowhere to go.
    BoardFileIndex index{};
    fs::create_directories(Folder());
    for (int n = kFirstItemFileNumber; n < kBoardFileSlots; ++n) {
        const std::vector<uint8_t> packed = PutWholeItemFiles(Folder(), n, std::vector<uint8_t>(28, 0));
        ASSERT_FALSE(packed.empty());
        index[size_t(n)].fileNumber = n;
        index[size_t(n)].packedSize = static_cast<int>(packed.size());
        index[size_t(n)].sourceKind = 1;
        index[size_t(n)].sourceKey = src / "bmp24.bmp";
        index[size_t(n)].sourceTime = static_cast<int>(CBuildTools::PackFileTime(src / "bmp24.bmp"));
        storage.fileNumbers.push_back(static_cast<uint16_t>(n));
    }
    CBuildTools tools;
    ASSERT_TRUE(tools.WriteBoardIndexFile(Folder() + "/index.dat", index));
    items = {PictureItem(ITEM_IMAGE, src / "bmp24.bmp"), TextItem("{\\rtf1 x}")};
    EXPECT_FALSE(Compile());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(ReasonText(Reason::FileNumbersUsedUp)), std::string::npos);
    EXPECT_FALSE(fs::exists(Folder() + "/2048.knt"));
}

// A picture that cannot be read (cut short, or no picture at all behind
// its name) goes to the board as an empty reference, and the compile says
// so in one warning that names each such picture and why; the pictures
// that read, and a compile whose pictures all read, are not named.
TEST_F(ItemFileCompile, PicturesLeftEmptyAreNamedInOneWarning) {
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(ReadWholeFile(src / "bmp24.bmp", bmp));
    bmp.resize(bmp.size() / 2);
    ASSERT_TRUE(WriteFileAtomic(src / "cut.bmp", bmp));
    std::vector<uint8_t> noise = {'G', 'I', 'F', '8', '9', 'a'};
    for (int i = 0; i < 200; ++i) noise.push_back(static_cast<uint8_t>(i * 37 + 11));
    ASSERT_TRUE(WriteFileAtomic(src / "noise.gif", noise));
    struct Case {
        const char* name;
        std::vector<ScenarioItem> items;
        std::vector<std::string> named, unnamed;
    };
    const Case cases[] = {
        {"a cut picture and a false one",
         {PictureItem(ITEM_IMAGE, src / "bmp24.bmp"), PictureItem(ITEM_IMAGE, src / "cut.bmp"),
          PictureItem(ITEM_ANIMATION, src / "noise.gif")},
         {"cut.bmp", "noise.gif"},
         {"bmp24.bmp"}},
        {"every picture reads", {PictureItem(ITEM_IMAGE, src / "bmp24.bmp"), TextItem("{\\rtf1 x}")}, {}, {}},
        {"one cut picture in two items",
         {PictureItem(ITEM_IMAGE, src / "cut.bmp"), PictureItem(ITEM_IMAGE, src / "cut.bmp")},
         {"cut.bmp"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        items = c.items;
        ASSERT_TRUE(Compile());
        if (c.named.empty()) {
            EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string& text = ui.messages[0].text;
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
        EXPECT_EQ(text.rfind(LoadResString(IDS_PICTURES_LEFT_EMPTY), 0), 0u) << text;
        for (const std::string& n : c.named) {
            // Each named once, however many items show it.
            const std::string path = src / n.c_str();
            const size_t at = text.find(path);
            EXPECT_NE(at, std::string::npos) << text;
            if (at != std::string::npos) EXPECT_EQ(text.find(path, at + path.size()), std::string::npos) << text;
        }
        for (const std::string& n : c.unnamed) EXPECT_EQ(text.find(n), std::string::npos) << text;
    }
}

} // namespace

// The board folder names the machine number as the board and the transfer
// do, unsigned: numbers above 2^31 find the same folder.
TEST(ItemFileBoardFolder, MachineNumberIsUnsigned) {
    for (const uint32_t machine : {7u, 1234567890u, 3000000000u, 4294967295u}) {
        ItemFileEnvironment env;
        env.machDir = "Mach/";
        env.machineNumber = static_cast<int>(machine);
        EXPECT_EQ(BoardFolder(env), "Mach/" + std::to_string(machine));
    }
}
