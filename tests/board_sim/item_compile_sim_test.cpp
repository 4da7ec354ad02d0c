// The item-file compile over the real board protocol, against the simulated
// board on a pseudo-terminal: its storage table and its format command. Each
// compile is followed by the real item-file transfer, so the board's table
// and "index.dat" are what the next compile finds. Item files and the
// container are read by the independent walker; no number is ever both
// written and listed for deletion.
#include "transfer_rig.h"

#include "board_test_util.h"
#include "orvix/compiler/build_tools.h"
#include "orvix/compiler/item_file_compile.h"
#include "orvix/compiler/transmit_scenario.h"
#include "orvix/files/scenario_file_io.h"
#include "orvix/render/tests/image_package_fixture.h"
#include "platform/file_io.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

using namespace orvix;
using namespace linktest;
using orvix::test::BoardTempFolder;
using orvix::test::RunWalker;

namespace {

namespace fs = std::filesystem;

std::string operator/(const std::string& a, const char* b) { return a + "/" + b; }

// The link's part size for one scope.
struct PartBytes {
    explicit PartBytes(int n) : saved(g_nMaxPartBytes) { g_nMaxPartBytes = n; }
    ~PartBytes() { g_nMaxPartBytes = saved; }
    int saved;
};

std::string SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

struct Stamp {
    ino_t inode = 0;
    int64_t ns = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void Age(const std::string& path, time_t when) {
    utimbuf t{when, when};
    ASSERT_EQ(::utime(path.c_str(), &t), 0) << path;
}

class ItemCompileOverPty : public testing::Test {
protected:
    void SetUp() override {
        UseBuiltinResources(OrvixBuiltinResources());
        ASSERT_FALSE(test::Fixtures().empty());
        for (const char* f : {"bmp24.bmp", "anim.gif", "movie.kmv"}) fs::copy_file(test::Fixtures() + f, src / f);
        TestImage img{3, 2, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410}};
        ASSERT_TRUE(WriteFileAtomic(packages / "pics.kep", BuildPackage(77, "pics", {{img, img}})));
        ASSERT_TRUE(packageList.AddPackage(packages / "pics.kep"));
        for (const char* f : {"bmp24.bmp", "anim.gif", "movie.kmv"}) Age(src / f, 1700000000);
        Age(packages / "pics.kep", 1700000000);
        env.sources.textRenderer = &renderer;
        env.sources.imagePackages = &packageList;
        env.sources.imagePackageDir = packages + "/";
        env.tempFolder = work.path() + "/";
        env.showProgress = false;
        items = {test::PictureItem(ITEM_IMAGE, src / "bmp24.bmp"), test::PictureItem(ITEM_ANIMATION, src / "anim.gif"),
                 test::TextItem("{\\rtf1 hello}"), test::MovieItem(src / "movie.kmv"),
                 test::BuiltinItem("pics.kep", 0, 77), test::PictureItem(ITEM_IMAGE, src / "missing.bmp")};
    }

    // A board on a fresh pseudo-terminal; its device information read, as
    // the link does before a transmit.
    void Board(boardsim::Config cfg) {
        rig.reset();
        cfg.capabilities = 0x02;
        cfg.norFlash = 0;
        rig = std::make_unique<TransferRig>(cfg, Via::Serial, orvix::METHOD_RESPONSE, kHeardTimeoutMs);
        rig->frame.m_protocol.m_nBlockSize = 256;
        rig->frame.m_comm.m_nDsrPollMs = 1;
        rig->frame.m_comm.m_nDsrRisePollMs = 1;
        ASSERT_TRUE(rig->Open());
        ASSERT_EQ(rig->frame.m_protocol.ReadDeviceInfo(), 1);
        // The busy flag as every exchange of the storage read sees it.
        rig->ui.onPump = [this] { busySeen.insert(busy); };
    }
    std::string Folder() const { return work / "Mach/1234567890"; }
    std::string Knt(int n) const { return Folder() + "/" + std::to_string(n) + ".knt"; }
    std::string Container() const { return work / "Orvix.rs1"; }
    // The record of numbers being replaced, outside the board folder.
    std::string Records() const { return work / "records"; }

    // The frame's compile: the environment the link gives it, the members
    // the transfer reads.
    bool Compile() {
        members.m_transferFiles = {"left over from a previous transmit"};
        busySeen.clear();
        rig->ui.messages.clear();
        ItemFileEnvironment board =
            LinkItemFileEnvironment(rig->frame.m_protocol, work / "Mach/", InProcessPacker(), &busy);
        board.recordFolder = Records();
        return CompileScenarioItemFiles(items, Container(), 16, env, board, members);
    }

    // The transfer that follows: every file the compile made anew, the
    // container, the delete list; "index.dat" rewritten.
    void Transfer() {
        auto entries = BuildTransferList(members, Folder() + "/", Container());
        ItemTransferOptions o;
        o.indexPath = Folder() + "/index.dat";
        o.recordFolder = Records();
        o.sendList = &members.m_sendList;
        const SendReport r = SendItemFiles(rig->frame, entries, o);
        ASSERT_EQ(r.outcome, SendOutcome::Success);
        // The board holds what the index says, and "index.dat" says it.
        std::vector<uint16_t> want;
        for (const BoardFileEntry& e : members.m_workBoardIndex)
            if (e.fileNumber) want.push_back(static_cast<uint16_t>(e.fileNumber));
        std::vector<uint16_t> held = rig->board->ItemFiles();
        std::sort(held.begin(), held.end());
        EXPECT_EQ(held, want);
        EXPECT_EQ(SortedLines(IndexOnDisk()), WorkIndexText());
    }

    // The walker's reading of "index.dat", and the working index in its words.
    std::string IndexOnDisk() {
        const test::ScriptRun run = RunWalker("--index '" + Folder() + "/index.dat'");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    }
    std::string WorkIndexText() const {
        std::ostringstream out;
        for (const BoardFileEntry& e : members.m_workBoardIndex)
            if (e.fileNumber)
                out << e.fileNumber << ' ' << e.part << ' ' << e.sourceKind << ' ' << e.sourceTime << ' '
                    << e.packedSize << ' ' << e.sourceKey << '\n';
        return out.str();
    }

    // The four members the transfer reads, the container and every item
    // file it names.
    void CheckMembers(const std::string& refs, int highest) {
        EXPECT_TRUE(members.m_transferFiles.empty());
        EXPECT_EQ(members.m_nHighestFileNumber, highest);
        ASSERT_EQ(members.m_itemFileNumbers.size(), size_t(kBoardFileSlots));
        ASSERT_EQ(members.m_workBoardIndex.size(), size_t(kBoardFileSlots));
        const test::ScriptRun run =
            RunWalker("'" + Container() + "' --format 16 --expect-refs '" + refs + "'");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::set<int> written;
        for (const BoardFileEntry& e : members.m_workBoardIndex) {
            if (!e.fileNumber) continue;
            EXPECT_LE(e.fileNumber, highest);
            written.insert(e.fileNumber);
            if (e.part != 0) continue;
            const test::ScriptRun knt = RunWalker("--knt '" + Knt(e.fileNumber) + "' --format 16");
            EXPECT_EQ(knt.exitCode, 0) << e.fileNumber << knt.output;
        }
        for (int n : members.m_sendList) EXPECT_FALSE(written.count(n)) << n << " written and listed";
        EXPECT_FALSE(fs::exists(Knt(2048)));
        EXPECT_EQ(busy, 0);
        EXPECT_EQ(busySeen.count(1), 1u) << "the storage read runs busy";
    }
    std::map<int, Stamp> Stamps() {
        std::map<int, Stamp> s;
        for (int n = 24; n <= 40; ++n)
            if (fs::exists(Knt(n))) s[n] = StampOf(Knt(n));
        return s;
    }
    std::vector<int> Rewritten(const std::map<int, Stamp>& before) {
        std::vector<int> out;
        for (const auto& [n, stamp] : Stamps())
            if (!before.count(n) || !(before.at(n) == stamp)) out.push_back(n);
        return out;
    }
    static std::vector<int> Sorted(std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    BoardTempFolder work, srcFolder, packageFolder;
    std::string src = srcFolder.path(), packages = packageFolder.path();
    CImagePackageList packageList;
    test::BoxTextRenderer renderer;
    CompileEnvironment env;
    CompileMembers members;
    std::unique_ptr<TransferRig> rig;
    std::vector<ScenarioItem> items;
    int busy = 0;
    std::set<int> busySeen;
};

// First compile, unchanged, a touched picture, a movie whose parts no
// longer match, an item taken out: each followed by the transfer.
TEST_F(ItemCompileOverPty, CompilesAgainstWhatTheBoardHolds) {
    boardsim::Config cfg;
    cfg.files = {};
    Board(cfg);

    // First: numbers from 24; the missing picture gets the failed reference.
    ASSERT_TRUE(Compile()) << rig->ui.messages.size();
    CheckMembers("1,0,24,0,0;1,1,25,0,0;1,0,26,0,0;0,2,27,3,0;3,0,28,0,0;1,0,0,0,0", 28);
    EXPECT_TRUE(members.m_sendList.empty());
    EXPECT_EQ(std::count(members.m_itemFileNumbers.begin(), members.m_itemFileNumbers.end(), 0), kBoardFileSlots);
    Transfer();

    // Unchanged: the text is compiled again under its own number, where
    // the same file already lies: no file is written, and the text, being
    // the file the board holds, is taken as current like the pictures.
    auto before = Stamps();
    ASSERT_TRUE(Compile());
    CheckMembers("1,0,24,0,0;1,1,25,0,0;1,0,26,0,0;0,2,27,3,0;3,0,28,0,0;1,0,0,0,0", 28);
    EXPECT_EQ(Rewritten(before), std::vector<int>{});
    for (int n : {24, 25, 26, 27, 28}) {
        EXPECT_TRUE(members.m_itemFileNumbers[size_t(n)]) << n;
        // Kept files are vouched for as read by this compile, like made ones.
        std::vector<uint8_t> knt;
        ASSERT_TRUE(ReadWholeFile(Knt(n), knt)) << n;
        ASSERT_TRUE(members.m_compiledItemFiles.count(n)) << n;
        EXPECT_EQ(members.m_compiledItemFiles.at(n), DigestOf(knt)) << n;
    }
    EXPECT_TRUE(members.m_sendList.empty());
    Transfer();

    // A touched picture is rebuilt (under its own number, the lowest free);
    // its pixels are the same, so is its file, which stays.
    Age(src / "bmp24.bmp", 1700000600);
    before = Stamps();
    ASSERT_TRUE(Compile());
    CheckMembers("1,0,24,0,0;1,1,25,0,0;1,0,26,0,0;0,2,27,3,0;3,0,28,0,0;1,0,0,0,0", 28);
    EXPECT_EQ(Rewritten(before), std::vector<int>{});
    EXPECT_FALSE(members.m_itemFileNumbers[24]);
    EXPECT_EQ(members.m_workBoardIndex[24].sourceTime,
              static_cast<int>(CBuildTools::PackFileTime(src / "bmp24.bmp")));
    Transfer();

    // The movie now needs three parts (one frame of 5x4 each) where the
    // board holds one: its entries are cleared and it is written again, the
    // parts taking the free numbers 27, 29, 30.
    {
        const PartBytes small(50);
        before = Stamps();
        ASSERT_TRUE(Compile());
    }
    CheckMembers("1,0,24,0,0;1,1,25,0,0;1,0,26,0,0;0,2,27,3,0;3,0,28,0,0;1,0,0,0,0", 30);
    EXPECT_EQ(Rewritten(before), (std::vector<int>{27, 29, 30}));
    EXPECT_EQ(CBuildTools::CountCurrentEntries(members.m_workBoardIndex, src / "movie.kmv", 2047), 3);
    EXPECT_EQ(members.m_workBoardIndex[30].part, 2);
    const test::ScriptRun movie = RunWalker("--knt '" + Knt(27) + "' --format 16 --frames 3");
    EXPECT_EQ(movie.exitCode, 0) << movie.output;
    Transfer();

    // The animation taken out and the movie back to one part: the text
    // takes the animation's number, the movie the text's, and the movie's
    // old parts go on the delete list; the board drops them.
    items.erase(items.begin() + 1);
    ASSERT_TRUE(Compile());
    CheckMembers("1,0,24,0,0;1,0,25,0,0;0,2,26,3,0;3,0,28,0,0;1,0,0,0,0", 30);
    EXPECT_EQ(Sorted(members.m_sendList), (std::vector<int>{27, 29, 30}));
    EXPECT_EQ(members.m_workBoardIndex[25].sourceKind, 64);
    Transfer();
    EXPECT_EQ(rig->board->ItemFiles().size(), 4u);
    EXPECT_TRUE(rig->ui.messages.empty());
}

// A scenario whose pictures travel inside its file, opened where the
// originals are not: the program takes copies out on every open, and
// empties its temp folder when it ends. Opened again in a later session and
// transmitted unchanged, it sends the container only: no picture, and no
// text whose file is the one the board holds. A changed text goes again.
TEST_F(ItemCompileOverPty, EmbeddedPicturesOpenedAgainAreNotSentAgain) {
    boardsim::Config cfg;
    cfg.files = {};
    Board(cfg);
    EditorSettings settings;
    settings.IMAGEFORMAT = 16;
    ScenarioFileEnvironment files;
    files.settings = &settings;
    files.tempFolder = work / "temp";
    files.language = [] { return 1; };
    std::vector<uint8_t> saved;
    ASSERT_TRUE(ScenarioFileIo(files).WriteScenarioFile(
        {test::PictureItem(ITEM_IMAGE, src / "bmp24.bmp"), test::PictureItem(ITEM_ANIMATION, src / "anim.gif"),
         test::TextItem("{\\rtf1 hello}")},
        saved));
    fs::remove(src / "bmp24.bmp");
    fs::remove(src / "anim.gif");
    auto open = [&] {
        items.clear();
        ASSERT_EQ(ScenarioFileIo(files).ReadScenarioFile(saved, work / "show.orx", items, nullptr), 0);
        ASSERT_EQ(items.size(), 3u);
        ASSERT_TRUE(fs::exists(items[0].images[0].path));
        ASSERT_TRUE(fs::exists(items[1].images[0].path));
    };
    auto sentNumbers = [&] {
        std::vector<int> sent;
        for (const TransferEntry& e : BuildTransferList(members, Folder() + "/", Container()))
            if (e.send && e.fileNumber) sent.push_back(e.fileNumber);
        return Sorted(sent);
    };

    for (int session = 0; session < 2; ++session) {
        open();
        ASSERT_TRUE(Compile());
        if (session == 0) {
            EXPECT_EQ(sentNumbers(), (std::vector<int>{24, 25, 26}));
        } else {
            EXPECT_EQ(sentNumbers(), std::vector<int>{});
            EXPECT_TRUE(members.m_sendList.empty());
        }
        Transfer();
        // The session ends; the next one starts on a later stamp of the clock.
        fs::remove_all(work / "temp");
        const PackedTime now = CBuildTools::PackTimeNow();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (CBuildTools::PackTimeNow() == now && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    open();
    items[2].textBlock.source = "{\\rtf1 goodbye}";
    ASSERT_TRUE(Compile());
    EXPECT_EQ(sentNumbers(), std::vector<int>{26});
    EXPECT_TRUE(rig->ui.messages.empty());
}

// An unformatted board: No writes nothing and sends no format; Yes formats
// the board, empties "index.dat" and lists every old number not written
// again. A format the board does not confirm fails with the link's message.
TEST_F(ItemCompileOverPty, UnformattedBoard) {
    boardsim::Config cfg;
    cfg.files = {};
    Board(cfg);
    ASSERT_TRUE(Compile());
    Transfer();
    const int oldHighest = members.m_nHighestFileNumber;
    const std::string index = IndexOnDisk();
    ASSERT_FALSE(index.empty());

    cfg.storageState = 1;
    cfg.files = rig->board->ItemFiles();
    Board(cfg);
    fs::remove(Container());
    auto before = Stamps();
    rig->ui.answers = {false};
    EXPECT_FALSE(Compile());
    EXPECT_EQ(rig->ui.questions.size(), 1u);
    EXPECT_EQ(rig->ui.questions[0].text, LoadResString(IDS_ASK_FORMAT_STORAGE));
    EXPECT_TRUE(rig->ui.messages.empty());
    EXPECT_FALSE(fs::exists(Container()));
    EXPECT_TRUE(Rewritten(before).empty());
    EXPECT_EQ(IndexOnDisk(), index);
    const auto requests = rig->board->Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 6), 0);

    // A format the board answers cut short.
    cfg.fault = boardsim::Fault::Truncate;
    cfg.faultQueries = {6};
    Board(cfg);
    rig->frame.m_protocol.m_nFormatTimeoutMs = kSilentTimeoutMs;
    rig->ui.answers = {true};
    EXPECT_FALSE(Compile());
    ASSERT_EQ(rig->ui.messages.size(), 1u);
    EXPECT_EQ(rig->ui.messages[0].text, LoadResString(IDS_COMM_ERROR));
    EXPECT_FALSE(fs::exists(Container()));
    EXPECT_EQ(IndexOnDisk(), index);

    cfg.fault = boardsim::Fault::None;
    cfg.faultQueries = {};
    Board(cfg);
    rig->ui.answers = {true};
    ASSERT_TRUE(Compile());
    EXPECT_TRUE(rig->board->ItemFiles().empty());
    EXPECT_EQ(IndexOnDisk(), "");
    std::vector<int> listedOrWritten = members.m_sendList;
    for (const BoardFileEntry& e : members.m_workBoardIndex)
        if (e.fileNumber) listedOrWritten.push_back(e.fileNumber);
    std::vector<int> all;
    for (int n = kFirstItemFileNumber; n <= oldHighest; ++n) all.push_back(n);
    EXPECT_EQ(Sorted(listedOrWritten), all);
    CheckMembers("1,0,24,0,0;1,1,25,0,0;1,0,26,0,0;0,2,27,3,0;3,0,28,0,0;1,0,0,0,0", 28);
    Transfer();
}

// A storage read that fails: the link's message, nothing written, the busy
// flag back as it was (0 for a compile, 1 inside a transmit).
// The numbers a compile renamed new files over stay untrusted, outside the
// board folder, through a transfer that is cancelled (which writes
// "index.dat" from what the board holds and so clears the note in the
// folder) until a transfer ends well.
TEST_F(ItemCompileOverPty, NumbersBeingReplacedAreForgottenOnlyWhenATransferEndsWell) {
    boardsim::Config cfg;
    cfg.files = {};
    Board(cfg);
    ASSERT_TRUE(Compile());
    Transfer();
    auto recorded = [&] { return CBuildTools::ReadReplacingRecord(Folder(), Records()).Names(24); };
    EXPECT_FALSE(recorded());
    // Without the picture, the text takes its number 24, which the index names.
    items.erase(items.begin());
    ASSERT_TRUE(Compile());
    ASSERT_TRUE(recorded());

    auto entries = BuildTransferList(members, Folder() + "/", Container());
    ItemTransferOptions o;
    o.indexPath = Folder() + "/index.dat";
    o.recordFolder = Records();
    o.sendList = &members.m_sendList;
    o.fileCounter = [&](int k, int) {
        if (k == 2) rig->frame.m_protocol.SetBusy(false);  // Cancel once the first file is stored
    };
    EXPECT_EQ(SendItemFiles(rig->frame, entries, o).outcome, SendOutcome::Cancelled);
    EXPECT_FALSE(fs::exists(Folder() + "/replacing.dat"));
    EXPECT_TRUE(recorded());
    rig->frame.m_protocol.EndExchange();  // as the dialog ends

    ASSERT_TRUE(Compile());
    for (const TransferEntry& e : BuildTransferList(members, Folder() + "/", Container()))
        if (e.fileNumber == 24) EXPECT_TRUE(e.send);
    Transfer();
    EXPECT_FALSE(recorded());
}

TEST_F(ItemCompileOverPty, FailedStorageRead) {
    for (const boardsim::Fault fault : {boardsim::Fault::Truncate, boardsim::Fault::WrongTrailer,
                                        boardsim::Fault::WrongLength, boardsim::Fault::Silence}) {
        SCOPED_TRACE(static_cast<int>(fault));
        boardsim::Config cfg;
        cfg.fault = fault;
        cfg.faultQueries = {5};
        Board(cfg);
        // Only a wrong trailer is a whole reply; the others leave the
        // rest of the table unanswered.
        rig->ReplyTimeouts(fault == boardsim::Fault::WrongTrailer ? kHeardTimeoutMs : kSilentTimeoutMs);
        for (const int start : {0, 1}) {
            busy = start;
            EXPECT_FALSE(Compile());
            EXPECT_EQ(busy, start);
            EXPECT_EQ(busySeen.count(1), 1u);
            ASSERT_EQ(rig->ui.messages.size(), 1u);
            EXPECT_EQ(rig->ui.messages[0].text, LoadResString(IDS_COMM_ERROR));
            EXPECT_FALSE(fs::exists(Container()));
            EXPECT_FALSE(fs::exists(Knt(24)));
        }
    }
    busy = 0;
}

} // namespace
