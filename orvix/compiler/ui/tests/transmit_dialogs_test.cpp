// The transmit dialogs driven from code under Xvfb against the simulated
// board on a pseudo-terminal, with screenshots taken mid-transfer: texts,
// the Send rule, a whole send, the file choice and Cancel.
#include "board_test_util.h"
#include "orvix/compiler/ui/transfer_dlg.h"
#include "orvix/compiler/ui/transmit_dlg.h"

#include "orvix/compiler/build_tools.h"
#include "orvix/controls/color_progress_bar.h"
#include "orvix/controls/sortable_list_ctrl.h"
#include "orvix/controls/testing/gui_shots.h"
#include "platform/file_io.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"
#include "transfer_rig.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/renderer.h>
#include <wx/stattext.h>

#include <filesystem>

namespace orvix {
namespace {

using linktest::Pattern;
using linktest::TransferRig;
using linktest::Via;
namespace fs = std::filesystem;

std::string Label(wxWindow* dlg, int id) { return dlg->FindWindow(id)->GetLabel().utf8_string(); }

struct Folder {
    std::string path;
    Folder() {
        static int serial = 0;
        path = testing::TempDir() + "orvix-transmit-dlg-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + "/";
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TransferRig& Quick(TransferRig& rig) {
    rig.frame.m_protocol.m_nBlockSize = 128;
    rig.frame.m_comm.m_nDsrPollMs = 1;
    rig.frame.m_comm.m_nDsrRisePollMs = 1;
    return rig;
}

// A send that fails says what happened, in the words every path uses: a
// board that refused the data, one that said nothing, a line that went
// away in the middle.
TEST(TransmitDlg, FailureBoxSaysWhatHappened) {
    UseBuiltinResources(OrvixBuiltinResources());
    struct Case {
        const char* name;
        boardsim::Fault fault;
        std::vector<int> queries;
        int result;
    };
    const Case cases[] = {
        {"refused end", boardsim::Fault::RefuseEnd, {0xA8}, TARGET_REFUSED},
        {"silent board", boardsim::Fault::Silence, {0x44, 0x28}, TARGET_NO_REPLY},
        {"line closed mid-send", boardsim::Fault::CloseMidTransfer, {0x300}, TARGET_LINK_LOST},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        boardsim::Config cfg;
        cfg.capabilities = 0x01;
        cfg.fault = k.fault;
        cfg.faultQueries = k.queries;
        cfg.faultBlock = 1;
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE,
                        k.fault == boardsim::Fault::Silence ? linktest::kSilentTimeoutMs : linktest::kHeardTimeoutMs);
        Quick(rig);
        ASSERT_TRUE(rig.Open());
        Folder dir;
        ASSERT_FALSE(test::PutPackedContainer(dir.path + "Orvix.kzp", Pattern(3000, 9)).empty());
        CTransmitDlg dlg(nullptr, rig.frame);
        dlg.m_strPackPath = dir.path + "Orvix.kzp";
        dlg.m_nCapacity = 0x100000;
        dlg.m_nFileSize = 3000;
        dlg.m_bDeleteFirst = false;
        dlg.m_end = [](int) {};
        dlg.InitDialog();
        dlg.OnSend();
        ASSERT_FALSE(rig.ui.messages.empty());
        EXPECT_EQ(rig.ui.messages.back().text, LoadResString(61501) + "\n" + TargetResultText(k.result));
        for (const auto& m : rig.ui.messages) EXPECT_NE(m.text, LoadResString(61499));
    }
}

TEST(TransmitDlg, TextsSendRuleAndWholeSend) {
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.capabilities = 0x01;
    cfg.readRate = 20000;  // slow enough to see the dialog mid-transfer
    TransferRig rig(cfg, Via::Serial);
    Quick(rig);
    ASSERT_TRUE(rig.Open());
    Folder dir;
    const std::string data = dir.path + "Orvix.rs1";
    ASSERT_TRUE(WriteFileAtomic(data, Pattern(30000, 5)));
    std::string packed;
    ASSERT_TRUE(PackInProcess(data, packed));
    std::vector<uint8_t> pack;
    ASSERT_TRUE(ReadWholeFile(packed, pack));

    {
        // A container as large as the capacity cannot be sent.
        CTransmitDlg dlg(nullptr, rig.frame);
        dlg.m_nCapacity = 0x800400;
        dlg.m_nFileSize = 0x800400;
        dlg.InitDialog();
        EXPECT_EQ(Label(&dlg, CTransmitDlg::IDC_STORAGE), "8MB");
        EXPECT_FALSE(dlg.FindWindow(CTransmitDlg::IDC_SEND)->IsEnabled());
    }
    CTransmitDlg dlg(nullptr, rig.frame);
    dlg.m_strPackPath = packed;
    dlg.m_nCapacity = 0x8003FF;
    dlg.m_nFileSize = 1023;
    dlg.m_fUsage = 12.34f;
    int ended = 0;
    dlg.m_end = [&](int code) { ended = code; };
    dlg.InitDialog();
    dlg.Show();
    EXPECT_EQ(Label(&dlg, CTransmitDlg::IDC_STORAGE), "8192KB");
    EXPECT_EQ(Label(&dlg, CTransmitDlg::IDC_FILE_SIZE), "1KB");
    EXPECT_EQ(Label(&dlg, CTransmitDlg::IDC_USAGE), "12.3");
    EXPECT_EQ(Label(&dlg, CTransmitDlg::IDC_ELAPSED), "00:00:00");
    EXPECT_TRUE(dlg.FindWindow(CTransmitDlg::IDC_SEND)->IsEnabled());

    bool shot = false;
    bool closeWasDisabled = false;
    auto* bar = dynamic_cast<CColorProgressBar*>(dlg.FindWindow(CTransmitDlg::IDC_PROGRESS));
    rig.ui.onPump = [&] {
        if (!shot && dlg.IsSending() && bar->GetPos() > 40) {
            shot = true;
            closeWasDisabled = !dlg.FindWindow(CTransmitDlg::IDC_CLOSE)->IsEnabled() &&
                               !dlg.FindWindow(CTransmitDlg::IDC_SEND)->IsEnabled();
            dlg.Refresh();
            dlg.Update();
            test::PumpFor(std::chrono::milliseconds(300));
            test::SaveShot(&dlg, "dialog-175-transmit-mid-transfer");
        }
    };
    dlg.OnSend();
    rig.ui.onPump = nullptr;
    EXPECT_TRUE(shot);
    EXPECT_TRUE(closeWasDisabled);
    EXPECT_EQ(ended, wxID_OK);
    EXPECT_EQ(dlg.m_lastOutcome, SendOutcome::Success);
    ASSERT_FALSE(rig.ui.messages.empty());
    EXPECT_EQ(rig.ui.messages.back().caption, LoadResString(61500));
    EXPECT_EQ(rig.ui.messages.back().text, LoadResString(61499));
    EXPECT_EQ(rig.board->StoredFile(), pack);
    EXPECT_FALSE(rig.frame.m_protocol.m_bExchangeActive);
    dlg.Hide();  // off the screen before the next picture
    test::PumpFor(std::chrono::milliseconds(200));
}

// A one-way link reads nothing back, so the board's capacity stays 0: Send
// is still offered there, the data goes and the box says it was sent, not
// confirmed. A link that reads back keeps the capacity rule.
TEST(TransmitDlg, OneWayLinkSendsWithoutACapacity) {
    UseBuiltinResources(OrvixBuiltinResources());
    struct Case {
        const char* name;
        int method;
        bool sendable;
    };
    const Case cases[] = {
        {"simplex", METHOD_SIMPLEX, true},
        {"response", METHOD_RESPONSE, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        boardsim::Config cfg;
        cfg.capabilities = 0x01;
        TransferRig rig(cfg, Via::Serial, k.method);
        Quick(rig);
        ASSERT_TRUE(rig.Open());
        Folder dir;
        const std::vector<uint8_t> pack = test::PutPackedContainer(dir.path + "Orvix.kzp", Pattern(3000, 7));
        ASSERT_FALSE(pack.empty());
        CTransmitDlg dlg(nullptr, rig.frame);
        dlg.m_strPackPath = dir.path + "Orvix.kzp";
        dlg.m_nCapacity = 0;
        dlg.m_nFileSize = pack.size();
        dlg.m_bDeleteFirst = false;
        int ended = 0;
        dlg.m_end = [&](int code) { ended = code; };
        dlg.InitDialog();
        wxWindow* send = dlg.FindWindow(CTransmitDlg::IDC_SEND);
        ASSERT_EQ(send->IsEnabled(), k.sendable);
        if (!k.sendable) continue;
        // The button pressed, as the user sends.
        wxCommandEvent press(wxEVT_BUTTON, CTransmitDlg::IDC_SEND);
        press.SetEventObject(send);
        send->GetEventHandler()->ProcessEvent(press);
        EXPECT_EQ(ended, wxID_OK);
        EXPECT_EQ(dlg.m_lastOutcome, SendOutcome::Success);
        ASSERT_FALSE(rig.ui.messages.empty());
        EXPECT_EQ(rig.ui.messages.back().text, SentUnconfirmedText());
        EXPECT_EQ(rig.board->StoredFile(), pack);
    }
}

// The large boards' chunk mode: Send is offered, the chunks go, the bar
// ends full and the board holds the container.
TEST(TransmitDlg, ChunkModeSends) {
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.modelCode = 0xDC10;
    cfg.capabilities = 0x30;
    cfg.norFlash = 0;
    TransferRig rig(cfg, Via::Serial);
    Quick(rig).frame.m_protocol.m_nBlockSize = 1024;
    ASSERT_TRUE(rig.Open());
    // The board's version sets the width of the block numbers, as the
    // command's checks read it before the dialog opens.
    ASSERT_TRUE(rig.frame.m_protocol.ReadDeviceInfo());
    Folder dir;
    const std::string container = dir.path + "Orvix.rs1";
    const std::vector<uint8_t> bytes = Pattern(70000, 8);
    ASSERT_TRUE(WriteFileAtomic(container, bytes));
    ChunkEnvironment env;
    env.chunkFolder = dir.path;
    env.pack = InProcessPacker();
    env.blockSize = 1024;
    env.showProgress = false;
    CTransmitDlg dlg(nullptr, rig.frame);
    int total = 0;
    dlg.m_nTotalBlocks = static_cast<uint32_t>(SplitScenarioChunks(dlg.m_chunks, container, &total, env));
    ASSERT_EQ(dlg.m_chunks.size(), 3u);
    dlg.m_nTotalSize = static_cast<uint32_t>(total);
    dlg.m_nMode = 2;
    dlg.m_strContainerPath = container;
    dlg.m_strChunkFolder = dir.path;
    dlg.m_nCapacity = 0x28000000;
    dlg.m_nFileSize = bytes.size();
    dlg.m_bDeleteFirst = false;
    int ended = 0;
    dlg.m_end = [&](int code) { ended = code; };
    dlg.InitDialog();
    EXPECT_TRUE(dlg.FindWindow(CTransmitDlg::IDC_SEND)->IsEnabled());
    EXPECT_EQ(Label(&dlg, CTransmitDlg::IDC_STORAGE), "640MB");
    dlg.OnSend();
    EXPECT_EQ(ended, wxID_OK);
    EXPECT_EQ(dlg.m_lastOutcome, SendOutcome::Success);
    EXPECT_EQ(rig.board->StoredFile(), bytes);
    auto* bar = dynamic_cast<CColorProgressBar*>(dlg.FindWindow(CTransmitDlg::IDC_PROGRESS));
    EXPECT_EQ(bar->GetPos(), static_cast<int>(dlg.m_nTotalBlocks));
    EXPECT_EQ(Label(&dlg, CTransmitDlg::IDC_PROGRESS_TEXT),
              std::to_string(dlg.m_nTotalBlocks) + " / " + std::to_string(dlg.m_nTotalBlocks));
    EXPECT_FALSE(rig.frame.m_protocol.m_bExchangeActive);
}

// Files 24 (current), 25 and 26 with their ".knt" and ".kzp", and the container.
struct ItemFolder {
    Folder dir;
    std::string board;
    std::vector<TransferEntry> entries;
    CompileMembers members;
    std::map<int, int> packedSize;
    ItemFolder() {
        board = dir.path + "Mach/1/";
        fs::create_directories(board);
        for (int n : {24, 25, 26}) {
            // Whole item files of 400000 bytes whose packed files, about
            // 3 KB, take some blocks.
            std::vector<uint8_t> body = Pattern(2900, static_cast<uint32_t>(n));
            body.resize(400000 - kItemFileHeaderBytes, 0);
            packedSize[n] = static_cast<int>(test::PutWholeItemFiles(board, n, body).size());
            EXPECT_GT(packedSize[n], 2900);
            members.m_workBoardIndex[static_cast<size_t>(n)] = {n, packedSize[n], 1, 7, 0, 0,
                                                                 "C:\\p\\" + std::to_string(n) + ".bmp"};
        }
        members.m_nHighestFileNumber = 26;
        members.m_itemFileNumbers[24] = 1;
        EXPECT_FALSE(test::PutPackedContainer(dir.path + "Orvix.kzp", Pattern(5000, 2)).empty());
        entries = BuildTransferList(members, board, dir.path + "Orvix.kzp");
    }
};

TEST(TransferDlg, ChoiceUsageAndCancelMidTransfer) {
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.capabilities = 0x02;
    cfg.readRate = 20000;
    TransferRig rig(cfg, Via::Serial);
    Quick(rig);
    ASSERT_TRUE(rig.Open());
    ItemFolder f;
    CTransferDlg dlg(nullptr, rig.frame);
    dlg.m_entries = f.entries;
    dlg.m_nCapacity = 4u << 20;
    dlg.m_nFreeBytes = 3u << 20;
    dlg.m_strIndexPath = f.board + "index.dat";
    dlg.m_bDeleteFirst = false;
    int ended = 0;
    dlg.m_end = [&](int code) { ended = code; };
    dlg.InitDialog();
    dlg.Show();
    CSortableListCtrl* list = dlg.List();
    ASSERT_EQ(list->GetItemCount(), 4);
    EXPECT_FALSE(list->IsItemChecked(0));  // current on the board
    EXPECT_TRUE(list->IsItemChecked(1));
    EXPECT_EQ(list->GetItemText(3, 2).utf8_string(), "Scenario");
    // The number column shows the number whole beside the check box.
    EXPECT_EQ(list->GetItemText(0, 0).utf8_string(), "1024");
    EXPECT_GE(list->GetColumnWidth(0),
              wxRendererNative::Get().GetCheckBoxSize(list).GetWidth() + list->GetTextExtent("1024").GetWidth());
    EXPECT_EQ(Label(&dlg, CTransferDlg::IDC_CAPACITY), "4 MB");
    EXPECT_EQ(Label(&dlg, CTransferDlg::IDC_USED), "1 MB");
    EXPECT_EQ(Label(&dlg, CTransferDlg::IDC_COUNTER), "0 / 3");
    EXPECT_TRUE(dlg.IsSendEnabled());
    // Choosing the current file too: four files, 1.2 MB.
    test::PumpUntil([&] { return dlg.IsShownOnScreen(); });
    dlg.OnSelectAll();
    EXPECT_EQ(Label(&dlg, CTransferDlg::IDC_COUNTER), "0 / 4");
    EXPECT_EQ(Label(&dlg, CTransferDlg::IDC_AMOUNT), " 1.1 MB");
    dlg.SetChecked(0, false);
    EXPECT_EQ(Label(&dlg, CTransferDlg::IDC_COUNTER), "0 / 3");

    // Cancel during the second file (26): "index.dat" at once with 24 and 25.
    bool shot = false;
    auto* counter = dynamic_cast<wxStaticText*>(dlg.FindWindow(CTransferDlg::IDC_COUNTER));
    auto* blocks = dynamic_cast<CColorProgressBar*>(dlg.FindWindow(CTransferDlg::IDC_BLOCKS_BAR));
    rig.ui.onPump = [&] {
        if (!shot && dlg.IsSending() && counter->GetLabel() == "2 / 3" && blocks->GetPos() > 10) {
            shot = true;
            dlg.Refresh();
            dlg.Update();
            test::PumpFor(std::chrono::milliseconds(300));
            test::SaveShot(&dlg, "dialog-245-transfer-mid-transfer");
            dlg.OnCancel();
        }
    };
    dlg.OnSend();
    rig.ui.onPump = nullptr;
    EXPECT_TRUE(shot);
    EXPECT_EQ(ended, wxID_CANCEL);
    EXPECT_EQ(dlg.m_lastOutcome, SendOutcome::Cancelled);
    for (const auto& m : rig.ui.messages) EXPECT_NE(m.text, LoadResString(61499));
    BoardFileIndex index{};
    CBuildTools tools;
    tools.ReadBoardIndex(index, f.board + "index.dat");
    EXPECT_EQ(index[24].packedSize, f.packedSize[24]);
    EXPECT_EQ(index[25].packedSize, f.packedSize[25]);
    EXPECT_EQ(index[26].packedSize, 0);
    EXPECT_FALSE(rig.frame.m_protocol.m_bExchangeActive);
}

} // namespace
} // namespace orvix

namespace orvix {
namespace {

// A board busy for 900 ms after its initialisation and a one-block
// container: the dialog's own pauses give it the time. While they run the
// window counts its time and takes Cancel; the progress text counts the
// real block.
TEST(TransmitDlg, PausesCountTimeTakeCancelAndShowRealBlocks) {
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.capabilities = 0x01;
    cfg.busyAfterInitMs = 900;
    TransferRig rig(cfg, Via::Serial);
    Quick(rig).frame.m_protocol.m_nBlockSize = 1024;
    rig.frame.m_protocol.m_sleep = nullptr;  // the real pauses
    ASSERT_TRUE(rig.Open());
    Folder dir;
    const std::vector<uint8_t> pack = test::PutPackedContainer(dir.path + "Orvix.kzp", Pattern(600, 3));
    ASSERT_FALSE(pack.empty());
    auto count = [&](int request) {
        const auto r = rig.board->Requests();
        return std::count(r.begin(), r.end(), request);
    };
    struct Run {
        int ended = 0;
        SendOutcome outcome = SendOutcome::Failed;
        unsigned elapsed = 0;
        std::string text;
    };
    auto run = [&](bool cancelInPause) {
        CTransmitDlg dlg(nullptr, rig.frame);
        dlg.m_strPackPath = dir.path + "Orvix.kzp";
        dlg.m_nCapacity = 1 << 20;
        dlg.m_nFileSize = pack.size();
        Run r;
        dlg.m_end = [&](int code) { r.ended = code; };
        dlg.InitDialog();
        dlg.Show();
        const auto inits = count(2), probes = count(0x44);
        bool cancelled = false;
        rig.ui.onPump = [&] {
            test::PumpEvents();  // as the program's pump: paint, timers, clicks
            // The board's initialisation answered, no probe yet: the
            // dialog's pause.
            if (cancelInPause && !cancelled && dlg.IsSending() && count(2) > inits &&
                !rig.frame.m_protocol.IsBusy() && count(0x44) == probes) {
                cancelled = true;
                dlg.OnCancel();
            }
        };
        dlg.OnSend();
        rig.ui.onPump = nullptr;
        r.outcome = dlg.m_lastOutcome;
        r.elapsed = dlg.Elapsed();
        r.text = Label(&dlg, CTransmitDlg::IDC_PROGRESS_TEXT);
        dlg.Hide();
        return r;
    };
    const Run stopped = run(true);
    EXPECT_EQ(stopped.ended, wxID_CANCEL);
    EXPECT_EQ(stopped.outcome, SendOutcome::Cancelled);
    EXPECT_EQ(count(0x44), 0) << "nothing after the cancel";
    EXPECT_TRUE(rig.board->Downloads().empty());
    test::PumpFor(std::chrono::milliseconds(1000));  // the board's busy time is over

    const Run sent = run(false);
    EXPECT_EQ(sent.ended, wxID_OK);
    EXPECT_EQ(sent.outcome, SendOutcome::Success);
    EXPECT_EQ(rig.board->StoredFile(), pack);
    EXPECT_EQ(sent.text, "1 / 1");
    // 1000 + 500 + 200 + 200 ms of pauses at least: the timer has ticked.
    EXPECT_GE(sent.elapsed, 1u);
    ASSERT_FALSE(rig.ui.messages.empty());
    EXPECT_EQ(rig.ui.messages.back().text, LoadResString(61499));
}

// The result box of a transmission waits for its OK with the Elapsed clock
// stopped: a box the user reads for a while adds nothing to the time.
TEST(TransmitDlg, TheElapsedClockStopsBeforeTheResultBox) {
    UseBuiltinResources(OrvixBuiltinResources());
    boardsim::Config cfg;
    cfg.capabilities = 0x01;
    TransferRig rig(cfg, Via::Serial);
    Quick(rig).frame.m_protocol.m_nBlockSize = 1024;
    ASSERT_TRUE(rig.Open());
    Folder dir;
    const std::vector<uint8_t> pack = test::PutPackedContainer(dir.path + "Orvix.kzp", Pattern(600, 3));
    ASSERT_FALSE(pack.empty());
    CTransmitDlg dlg(nullptr, rig.frame);
    dlg.m_strPackPath = dir.path + "Orvix.kzp";
    dlg.m_nCapacity = 1 << 20;
    dlg.m_nFileSize = pack.size();
    dlg.m_bDeleteFirst = false;
    dlg.m_end = [](int) {};
    dlg.InitDialog();
    dlg.Show();
    // Each box stays up as long as a user takes to read it, with the
    // program's events (the clock's timer among them) going on.
    struct SlowBoxes final : IUiServices {
        IUiServices* previous = SetUiServices(this);
        CTransmitDlg* dialog = nullptr;
        std::vector<std::pair<std::string, std::string>> elapsed;  // when it opened, when it closed
        ~SlowBoxes() override { SetUiServices(previous); }
        void ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon) override {
            const std::string before = Label(dialog, CTransmitDlg::IDC_ELAPSED);
            test::PumpFor(std::chrono::milliseconds(2500));
            elapsed.emplace_back(before, Label(dialog, CTransmitDlg::IDC_ELAPSED));
            previous->ShowMessage(text, caption, icon);
        }
        bool AskYesNo(const std::string& t, const std::string& c) override { return previous->AskYesNo(t, c); }
        std::unique_ptr<IProgress> BeginProgress(const std::string& t) override { return previous->BeginProgress(t); }
        void PumpMessages() override { previous->PumpMessages(); }
    } boxes;
    boxes.dialog = &dlg;
    dlg.OnSend();
    EXPECT_EQ(dlg.m_lastOutcome, SendOutcome::Success);
    ASSERT_EQ(boxes.elapsed.size(), 1u);
    EXPECT_EQ(boxes.elapsed[0].first, boxes.elapsed[0].second) << "the clock ran while the box waited";
    ASSERT_FALSE(rig.ui.messages.empty());
    EXPECT_EQ(rig.ui.messages.back().text, LoadResString(61499));
    dlg.Hide();
}

} // namespace
} // namespace orvix
