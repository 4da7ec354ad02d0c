// The board properties dialog, the update window and the program transfer
// dialog under Xvfb against the simulated boards: what the board holds
// afterwards, and the answer the user gets when the board refuses, stays
// silent or cannot confirm.
#include "orvix/link/ui/board_property_dlg.h"
#include "orvix/link/ui/package_dialogs.h"

#include "orvix/link/ui/no_accident_dlg.h"

#include "orvix/controls/log_list_box.h"
#include "orvix/controls/testing/gui_shots.h"
#include "orvix/link/board_commands.h"
#include "platform/profile.h"
#include "orvix/link/connection.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"
#include "transfer_rig.h"

#include <gtest/gtest.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <wx/artprov.h>
#include <wx/choice.h>
#include <wx/stattext.h>

namespace orvix {
namespace {

using linktest::kHeardTimeoutMs;
using linktest::kSilentTimeoutMs;
using linktest::Pattern;
using linktest::TempFile;
using linktest::TempFolder;
using linktest::TransferRig;
using linktest::Via;

// Creating one installs the built-in resource table. Each test below makes it before anything
// else, because the dialogs and the expected texts, some of them loaded while a case table is
// being filled, come from that table.
struct Texts {
    Texts() { UseBuiltinResources(OrvixBuiltinResources()); }
};

// Gives the control's text as UTF-8, so that it compares directly with a std::string. The window
// found is used unchecked: an id that the dialog does not have crashes the test instead of failing
// an expectation.
std::string Label(wxWindow* dlg, int id) { return dlg->FindWindow(id)->GetLabel().utf8_string(); }

// The record is read through the same call the program uses, ReadBoardProperties, and then handed
// to the dialog, so a wrong label can come from the reading or from the formatting. Two models are
// run because the model code changes how the size is written.
TEST(BoardPropertyDlg, ShowsTheRecordReadFromTheBoard) {
    Texts texts;
    for (uint32_t model : {0xDA11u, 0xB000u}) {
        boardsim::Config cfg;
        cfg.modelCode = model;
        cfg.capabilities = 0x21;
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        ASSERT_TRUE(rig.Open());
        DeviceInfo device;
        ASSERT_TRUE(ReadBoardProperties(rig.frame, device));
        EXPECT_TRUE(rig.ui.messages.empty());
        CBoardPropertyDlg dlg(nullptr, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX, wxSize(32, 32)));
        dlg.m_deviceInfo = device;
        dlg.InitDialog();
        // The simulated board: OS 2.10 of 2024-01-15, program 4.00 of
        // 2025-03-01, machine 1234567890, 8 MB RAM, 4 MB ROM, 20 x 12.
        EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_OS), "2.10  (2024.01.15)");
        EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_APP), "4.00  (2025.03.01)");
        // The ten digits of the machine number are split in the middle: 1234567890 is shown as
        // 12345-67890.
        EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_MACHINE), "12345-67890");
        EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_RAM), "8MB");
        EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_ROM), "4MB");
        EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_NO_ACCIDENT), "Yes");
        EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_STORAGE), "320MB");
        // Only the DA11 model gets a second figure in brackets after the columns and the rows. For
        // the same 20 columns the B000 model shows a plain 20.
        if (model == 0xDA11) {
            EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_MODEL), "DA11");
            EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_MAX_COL), "20(20)");
            EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_MAX_ROW), "12(1)");
            dlg.Show();
            test::SaveShot(&dlg, "dialog-184-board-properties");
        } else {
            EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_MODEL), "B000");
            EXPECT_EQ(Label(&dlg, CBoardPropertyDlg::IDC_MAX_COL), "20");
        }
        dlg.Destroy();
    }
}

// The link is opened while the board still runs, and the board is stopped only then. Opening
// therefore succeeds and it is the read of the properties that meets the silence. It must return
// false and show exactly one box.
TEST(BoardPropertyDlg, ASilentBoardGetsTheNoReplyBox) {
    Texts texts;
    boardsim::Config cfg;
    TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kSilentTimeoutMs);
    ASSERT_TRUE(rig.Open());
    rig.board->Stop();
    DeviceInfo device;
    EXPECT_FALSE(ReadBoardProperties(rig.frame, device));
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, LoadResString(IDS_NO_BOARD_REPLY));
    EXPECT_EQ(rig.ui.messages[0].caption, LoadResString(61489) + " : 1");
}

// Makes a package of a 16-byte header and `body` bytes of data, so OsPackage(40000) is 40016 bytes
// long. Only the first four header bytes are meaningful here; the other twelve keep the fill
// pattern.
std::vector<uint8_t> OsPackage(size_t body) {
    std::vector<uint8_t> file = Pattern(16 + body, 5);
    std::copy_n("QTOS", 4, file.begin());
    return file;
}

// Each case runs one whole update against a fresh board and compares three things that must agree:
// the dialog's return code, the bytes the board holds and the one box the user sees. Only a
// confirmed end may give wxID_OK.
TEST(AutoUpdateDlg, EachModeLeavesThePackageOnTheBoardAndOnlyTheEndIsSuccess) {
    Texts texts;
    const std::vector<uint8_t> file = OsPackage(40000);
    const TempFolder temp("orvix-kpk-");
    ASSERT_FALSE(temp.path.empty());
    const std::string& folder = temp.path;
    {
        // The network sends the ".kpk" of the package's title from the font folder.
        TempFile f(file);
        // The temporary file becomes the .kpk by a rename, which works only within one file
        // system, so the temporary file and the folder must be on the same one.
        ASSERT_EQ(std::rename(f.path.c_str(), (folder + "/Os1.kpk").c_str()), 0);
        // The file now belongs to the folder under its new name. Pointing `f` at a name that does
        // not exist keeps it from touching Os1.kpk when the block ends; the test removes that file
        // itself after the last case.
        f.path = folder + "/Os1.kpk.gone";
    }
    TempFile package(file);
    // `code` is the dialog's return code, 0 for everything but a confirmed update. An empty
    // `stored` means that the board must hold nothing, except over a simplex link, where it is not
    // checked. `box` is the resource id of the text or caption expected in the single box.
    struct Case {
        const char* name; Via via; int method; int mode; boardsim::Fault fault; std::string path;
        int code; std::vector<uint8_t> stored; unsigned box;
    };
    // The package without its 16-byte header: 40016 bytes become 40000. The serial package mode
    // leaves only this part on the board, while the serial whole and the network modes leave the
    // file with its header.
    const std::vector<uint8_t> body(file.begin() + 16, file.end());
    // For the network cases the path only supplies a title: kpp/Os1.kpp leads to Os1.kpk in the
    // font folder, and kpp/Missing.kpp finds nothing there, so that update fails with no file
    // stored.
    const Case cases[] = {
        {"serial package", Via::Serial, METHOD_RESPONSE, UPDATE_SERIAL_PACKAGE, boardsim::Fault::None, package.path,
         wxID_OK, body, IDS_UPDATE_DONE},
        {"serial whole", Via::Serial, METHOD_RESPONSE, UPDATE_SERIAL_WHOLE, boardsim::Fault::None, package.path,
         wxID_OK, file, IDS_UPDATE_DONE},
        {"network", Via::Tcp, METHOD_RESPONSE, UPDATE_NETWORK, boardsim::Fault::None, "kpp/Os1.kpp", wxID_OK, file,
         IDS_UPDATE_DONE},
        {"network, no .kpk", Via::Tcp, METHOD_RESPONSE, UPDATE_NETWORK, boardsim::Fault::None, "kpp/Missing.kpp", 0,
         {}, IDS_TRANSFER_RESULT},
        {"refused end", Via::Serial, METHOD_RESPONSE, UPDATE_SERIAL_PACKAGE, boardsim::Fault::RefuseEnd,
         package.path, 0, {}, IDS_PROGRAM_SEND_FAILED},
        {"simplex", Via::Serial, METHOD_SIMPLEX, UPDATE_SERIAL_PACKAGE, boardsim::Fault::None, package.path, 0, {},
         IDS_SENT_UNCONFIRMED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.fault = c.fault;
        cfg.faultCount = 100;
        // No board here is silent: a refusal is heard like a confirmation.
        TransferRig rig(cfg, c.via, c.method, kHeardTimeoutMs);
        rig.frame.m_protocol.m_nBlockSize = 1024;
        ASSERT_TRUE(rig.Open());
        if (c.via == Via::Tcp) ASSERT_EQ(rig.frame.m_protocol.ReadDeviceInfo(), 1);
        CAutoUpdateDlg dlg(nullptr, rig.frame);
        dlg.m_strPackagePath = c.path;
        dlg.m_nPackageKind = PACKAGE_OS;
        dlg.m_nMode = c.mode;
        dlg.m_strFontFolder = folder;
        dlg.m_strInfo = "Board Os Update : 2.11 (2024.05.06)";
        // The members above have to be filled before this call, since it is what carries them into
        // the controls; the label checked next shows m_strInfo.
        dlg.InitDialog();
        EXPECT_EQ(Label(&dlg, CAutoUpdateDlg::IDC_INFO), dlg.m_strInfo);
        // The update runs to its end inside this call, without a modal loop, so the return code,
        // the board's file and the boxes can be checked straight afterwards.
        dlg.RunUpdate();
        EXPECT_EQ(dlg.GetReturnCode(), c.code);
        // A stored file is compared byte for byte, and a failed two-way update must leave no file
        // at all. A simplex case is left out: the package may well have arrived, and the point
        // there is that the user is not told it did.
        if (!c.stored.empty()) {
            EXPECT_EQ(rig.board->StoredFile(), c.stored);
        } else if (c.method != METHOD_SIMPLEX) {
            EXPECT_TRUE(rig.board->StoredFile().empty());
        }
        // A refused or failed update must close its exchange too, or the next command on this
        // frame would find one still active.
        EXPECT_FALSE(rig.frame.m_protocol.m_bExchangeActive);
        ASSERT_EQ(rig.ui.messages.size(), 1u);
        const auto& m = rig.ui.messages[0];
        // The expected text may open the message, with details such as a file name after it, or
        // stand as the caption; rfind with position 0 is a test for the beginning of the string.
        EXPECT_TRUE(m.text.rfind(LoadResString(c.box), 0) == 0 || m.caption == LoadResString(c.box)) << m.text;
        if (c.method == METHOD_SIMPLEX) {
            EXPECT_NE(rig.ui.messages[0].text.find(LoadResString(IDS_PACKAGE_UNCONFIRMED)), std::string::npos);
        }
        dlg.Destroy();
    }
    std::remove((folder + "/Os1.kpk").c_str());
}

// Opened by Board Settings, which answers for every board of its run, the
// update window shows no box and gives back what the board made of the
// package: refused, or silent in the middle of the data.
TEST(AutoUpdateDlg, ForBoardSettingsItGivesTheBoardsResultWithoutABox) {
    Texts texts;
    const TempFile package(OsPackage(20000));
    boardsim::Config refusing;
    refusing.fault = boardsim::Fault::RefuseEnd;
    refusing.faultQueries = {0xA8};
    refusing.faultCount = 100;
    boardsim::Config silentMidData;
    // The board falls silent after 6000 bytes. That is well past the 16-byte header and well short
    // of the 20000 bytes of data, so the update has to stop in the data step and not at its start
    // or its end.
    silentMidData.silentAfterBytes = 6000;
    // The outcome has two halves: `step` says how far the package got, and `result` says what the
    // board made of it. A refusal and a silence are told apart by the result, not just by the
    // step.
    struct Case { const char* name; boardsim::Config config; int step; int result; };
    const Case cases[] = {
        {"confirmed", {}, PKG_OK, TARGET_CONFIRMED},
        {"refused end", refusing, PKG_END, TARGET_REFUSED},
        {"silent mid-data", silentMidData, PKG_DATA, TARGET_NO_REPLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the case that is meant to run into silence uses the silent time-out. The other two
        // expect an answer, so they take the time-out meant for a board that is heard.
        TransferRig rig(c.config, Via::Serial, METHOD_RESPONSE,
                        c.result == TARGET_NO_REPLY ? linktest::kSilentTimeoutMs : linktest::kHeardTimeoutMs);
        rig.frame.m_protocol.m_nBlockSize = 1024;
        ASSERT_TRUE(rig.Open());
        CAutoUpdateDlg dlg(nullptr, rig.frame);
        dlg.m_strPackagePath = package.path;
        dlg.m_nPackageKind = PACKAGE_OS;
        dlg.m_nMode = UPDATE_SERIAL_PACKAGE;
        // This is what makes the window keep its boxes to itself. The result is then read from
        // m_outcome, while the return code still follows the same rule as before: wxID_OK for a
        // confirmed package, otherwise 0.
        dlg.m_bAnswer = false;
        dlg.InitDialog();
        dlg.RunUpdate();
        EXPECT_EQ(dlg.m_outcome.step, c.step);
        EXPECT_EQ(dlg.m_outcome.result, c.result);
        EXPECT_EQ(dlg.GetReturnCode(), c.step == PKG_OK ? wxID_OK : 0);
        // Indexing the first message is sound here because GoogleTest evaluates what is streamed
        // only when the expectation fails, and it fails only if there is at least one message.
        EXPECT_TRUE(rig.ui.messages.empty()) << rig.ui.messages[0].text;
        dlg.Destroy();
    }
}

std::vector<std::pair<int, std::string>> Log(const CProgramSendDlg& dlg) {
    std::vector<std::pair<int, std::string>> lines;
    for (size_t i = 0; i < dlg.m_wndLog->LineCount(); ++i)
        lines.emplace_back(dlg.m_wndLog->Line(i).textColor, dlg.m_wndLog->Line(i).text);
    return lines;
}

// The cases share one remembered file choice, so their order matters: each dialog must open with
// the file the case before it selected.
TEST(ProgramSendDlg, VersionsThenSendsAProgramFileAndLogsEachOutcome) {
    Texts texts;
    std::vector<uint8_t> program = Pattern(30000, 8);
    std::copy(PROGRAM_FILE_MAGIC.begin(), PROGRAM_FILE_MAGIC.end(), program.begin());
    // Same length and same content as the good program except for the magic at its start, so a
    // refusal of this file can only come from the magic.
    std::vector<uint8_t> other = program;
    std::copy(PROGRAM_FILE_MAGIC_DC.begin(), PROGRAM_FILE_MAGIC_DC.end(), other.begin());
    TempFile good(program), dc(other), tiny(std::vector<uint8_t>(15, 0x15));
    // `path` is a reference to the path of one of the temporary files above, which therefore have
    // to outlive the table. `last` is the colour and text of the log's final line.
    struct Case {
        const char* name; Via via; boardsim::Fault fault; const std::string& path; bool stored;
        std::pair<int, std::string> last;
    };
    // The failure text names the stage: a refused begin ends with the start's text and a refused
    // end with the end's text. The last two cases fail because of the file itself, on a board
    // without any fault.
    const Case cases[] = {
        {"sent", Via::Serial, boardsim::Fault::None, good.path, true, {0, LoadResString(IDS_UPDATE_DONE)}},
        {"over TCP", Via::Tcp, boardsim::Fault::None, good.path, true, {0, LoadResString(IDS_UPDATE_DONE)}},
        {"refused end", Via::Serial, boardsim::Fault::RefuseEnd, good.path, false,
         {10, LoadResString(IDS_PROGRAM_FAILED_END)}},
        {"silent header", Via::Serial, boardsim::Fault::NakBegin, good.path, false,
         {10, LoadResString(IDS_PROGRAM_FAILED_START)}},
        {"other family", Via::Serial, boardsim::Fault::None, dc.path, false, {10, LoadResString(IDS_PACKAGE_OTHER_MODEL)}},
        {"15 bytes", Via::Serial, boardsim::Fault::None, tiny.path, false,
         {10, tiny.path + " : " + LoadResString(IDS_PACKAGE_TOO_SHORT)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.modelCode = 0xA002;
        cfg.fault = c.fault;
        cfg.faultCount = 100;
        cfg.faultQueries = {0xA8, 0x28, 0x11D};
        // No board here is silent: a refused end or a refused header is heard.
        TransferRig rig(cfg, c.via, METHOD_RESPONSE, kHeardTimeoutMs);
        rig.frame.m_protocol.m_nBlockSize = 512;
        ASSERT_TRUE(rig.Open());
        CProgramSendDlg dlg(nullptr, rig.frame);
        dlg.InitDialog();
        // It opens with the file chosen the time before (none the first
        // time): Send is ready for it.
        const std::string before = &c == cases ? std::string() : (&c - 1)->path;
        // For the second case this is the good file chosen in the first, and for the last case it
        // is the file with the other magic. The first case expects nothing, so no test run earlier
        // in this process may leave the current profile naming a file that still exists.
        EXPECT_EQ(dlg.m_strFilePath, before);
        EXPECT_EQ(dlg.FindWindow(CProgramSendDlg::IDC_SEND)->IsEnabled(), !before.empty());
        // The target list is for multi-port links only, so it stays hidden on these serial and TCP
        // links.
        EXPECT_FALSE(dlg.FindWindow(CProgramSendDlg::IDC_TARGET)->IsShown());
        dlg.OnVersionInfo();
        auto lines = Log(dlg);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::make_pair(13, std::string("OS  : 2.10 ( 2024.01.15 )")));
        EXPECT_EQ(lines[1], std::make_pair(13, std::string("APP : 4.00 ( 2025.03.01 )")));
        // Stands in for the file picker, which would otherwise wait for a user.
        dlg.m_chooseFile = [&] { return c.path; };
        dlg.OnSelectFile();
        // Choosing a file does not judge it: Send is enabled even for the 15-byte file and the one
        // with the other magic. Their refusal is looked for in the log after OnSend.
        EXPECT_TRUE(dlg.FindWindow(CProgramSendDlg::IDC_SEND)->IsEnabled());
        dlg.OnSend();
        lines = Log(dlg);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.last);
        // The board must hold the whole program, magic included. The line saying the program was
        // sent has to appear somewhere before the closing line on success, and must not appear
        // anywhere in the log of a failed case.
        if (c.stored) {
            EXPECT_EQ(rig.board->StoredFile(), program);
            EXPECT_NE(std::find(lines.begin(), lines.end(), std::make_pair(13, LoadResString(IDS_PROGRAM_SENT))),
                      lines.end());
        } else {
            EXPECT_TRUE(rig.board->StoredFile().empty());
            for (const auto& l : lines) EXPECT_NE(l.second, LoadResString(IDS_PROGRAM_SENT));
        }
        // Success or failure, the dialog has to return to its idle state, with Send available
        // again and the cancel button off.
        EXPECT_EQ(dlg.m_bSending, 0);
        EXPECT_TRUE(dlg.FindWindow(CProgramSendDlg::IDC_SEND)->IsEnabled());
        EXPECT_FALSE(dlg.FindWindow(CProgramSendDlg::IDC_CANCEL_SEND)->IsEnabled());
        dlg.Destroy();
    }
}

// The program file chosen is kept in the profile's file: after a restart
// (the profile read again from its file) the dialog opens with it, and a
// file since removed is not offered.
TEST(ProgramSendDlg, TheChosenFileOutlivesARestart) {
    Texts texts;
    TempFolder folder("orvix-program-profile-");
    ASSERT_FALSE(folder.path.empty());
    const std::string profilePath = folder.path + "/Orvix.ini";
    const TempFile program({0x4B, 0x50, 0x4B});
    // The link is never opened: these dialogs only choose a file, and the rig is there to supply
    // the frame they are built on.
    TransferRig rig({}, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    // Plays one run of the program: a new profile object reads the file, a dialog is opened and
    // used, and the profile is flushed. SetProfile gets a plain pointer, so the previous profile
    // has to be put back before `profile` is freed at the end of the lambda; this also keeps the
    // choice out of later tests.
    auto run = [&](const std::function<void(CProgramSendDlg&)>& with) {
        std::unique_ptr<IProfile> profile = MakeFileProfile(profilePath);
        IProfile* previous = SetProfile(profile.get());
        CProgramSendDlg dlg(nullptr, rig.frame);
        dlg.InitDialog();
        with(dlg);
        dlg.Destroy();
        SetProfile(previous);
        profile->Flush();  // as the program ends
    };
    run([&](CProgramSendDlg& dlg) {
        dlg.m_chooseFile = [&] { return program.path; };
        dlg.OnSelectFile();
    });
    // On disk as the program ends, for the next run to read (not only in
    // this process's memory).
    std::ifstream saved(profilePath);
    const std::string text{std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find(program.path), std::string::npos) << text;
    run([&](CProgramSendDlg& dlg) {
        EXPECT_EQ(dlg.m_strFilePath, program.path);
        EXPECT_TRUE(dlg.FindWindow(CProgramSendDlg::IDC_SEND)->IsEnabled());
    });
    // The file is deleted between two runs while it is still the last one chosen, so the next
    // dialog must notice that it is gone and open with an empty path.
    std::remove(program.path.c_str());
    run([&](CProgramSendDlg& dlg) { EXPECT_EQ(dlg.m_strFilePath, ""); });
}

// A board whose replies come damaged (a record with a bad checksum, an
// end reply or a data command's answer garbled, a block check with the
// wrong CRC) is never said to be silent or to have refused: every board
// dialog keeps its own text and adds the word of a damaged reply, the same
// over a pseudo-terminal, loopback TCP and UDP.
TEST(BoardDialogs, ADamagedReplyIsSaidSoInEveryDialogOnEveryLink) {
    Texts texts;
    std::vector<uint8_t> program = Pattern(3000, 9);
    std::copy(PROGRAM_FILE_MAGIC.begin(), PROGRAM_FILE_MAGIC.end(), program.begin());
    const TempFile programFile(program);
    const std::string damaged = TargetResultText(TARGET_DAMAGED_REPLY);
    // What the user is told: the last box, or the program window's log.
    using Run = std::function<std::string(TransferRig&)>;
    // Gives an empty string when no box was shown, which then fails the search for the expected
    // text instead of reading past the end of the list.
    auto lastBox = [](TransferRig& rig) { return rig.ui.messages.empty() ? "" : rig.ui.messages.back().text; };
    const Run boardInformation = [&](TransferRig& rig) {
        DeviceInfo device;
        EXPECT_FALSE(ReadBoardProperties(rig.frame, device));
        return lastBox(rig);
    };
    // The loop has already opened the link, so it is closed first and RunConnect goes through the
    // connection from the beginning. The outcome is checked as well as the box.
    const Run connect = [&](TransferRig& rig) {
        rig.frame.CloseLink();
        CEngineDialogues dialogues(rig.frame.m_protocol);
        const ConnectOutcome out = RunConnect(rig.frame, {linktest::kTransferPort, 115200}, &dialogues);
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.result, TARGET_DAMAGED_REPLY);
        return lastBox(rig);
    };
    const Run settingsSend = [&](TransferRig& rig) {
        RunBoardCommand(rig.frame, BoardCommandKind::Settings, SettingsCommand(rig.frame.m_protocol.m_boardSettings));
        return lastBox(rig);
    };
    // The clock is fixed, so the same time is sent on each run. The tm fields count months from 0
    // and years from 1900: month 1 is February and year 126 is 2026.
    const Run timeSend = [&](TransferRig& rig) {
        SendClock(rig.frame, [] { return std::tm{.tm_sec = 5, .tm_min = 4, .tm_hour = 3, .tm_mday = 2, .tm_mon = 1,
                                                 .tm_year = 126}; });
        return lastBox(rig);
    };
    // Both the record and today's date are pinned to 250617, so the result does not depend on the
    // day the test runs. m_bLinkOpen is set by hand because no opener does it here.
    const Run accidentFreeSend = [&](TransferRig& rig) {
        CNoAccidentDlg dlg(nullptr, rig.frame, false);
        dlg.m_bLinkOpen = 1;
        dlg.m_record = NoAccidentRecord::Defaults(250617);
        dlg.m_today = [] { return 250617u; };
        dlg.InitDialog();
        dlg.OnSend();
        dlg.Destroy();
        return lastBox(rig);
    };
    // This dialog answers in its log, not in a box. All the lines are returned, so the texts that
    // must not appear are looked for among the version lines too.
    const Run programSend = [&](TransferRig& rig) {
        CProgramSendDlg dlg(nullptr, rig.frame);
        dlg.InitDialog();
        dlg.OnVersionInfo();
        dlg.m_chooseFile = [&] { return programFile.path; };
        dlg.OnSelectFile();
        dlg.OnSend();
        std::string log;
        for (const auto& [colour, text] : Log(dlg)) log += text + "\n";
        dlg.Destroy();
        return log;
    };
    using boardsim::Fault;
    // `run` points at one of the functions above. `queries` names the exchange whose reply is
    // damaged; the numbers differ by link, so a serial case and its network counterparts need
    // their own entries.
    struct Case {
        const char* name;
        const Run* run;
        Via via;
        Fault fault;
        std::vector<int> queries;
        // The dialog's own text for a board that answered: never that it
        // does not answer, never the cable.
        unsigned boxText;
    };
    // Six actions over three links make 18 cases. The reads get a record with a wrong checksum and
    // the sends a corrupted reply. Over TCP and UDP the device query carries an added 0x100.
    const Case cases[] = {
        {"board information, serial", &boardInformation, Via::Serial, Fault::WrongChecksum, {QUERY_DEVICE_INFO},
         IDS_BOARD_REPLY_DAMAGED},
        {"board information, tcp", &boardInformation, Via::Tcp, Fault::WrongChecksum, {0x100 | QUERY_DEVICE_INFO},
         IDS_BOARD_REPLY_DAMAGED},
        {"board information, udp", &boardInformation, Via::Udp, Fault::WrongChecksum, {0x100 | QUERY_DEVICE_INFO},
         IDS_BOARD_REPLY_DAMAGED},
        {"connect, serial", &connect, Via::Serial, Fault::WrongChecksum, {QUERY_DEVICE_INFO}, IDS_BOARD_REPLY_DAMAGED},
        {"connect, tcp", &connect, Via::Tcp, Fault::WrongChecksum, {0x100 | QUERY_DEVICE_INFO}, IDS_BOARD_REPLY_DAMAGED},
        {"connect, udp", &connect, Via::Udp, Fault::WrongChecksum, {0x100 | QUERY_DEVICE_INFO}, IDS_BOARD_REPLY_DAMAGED},
        {"board settings send, serial", &settingsSend, Via::Serial, Fault::CorruptReply, {0xA8},
         IDS_SEND_INFO_FAILED},
        {"board settings send, tcp", &settingsSend, Via::Tcp, Fault::CorruptReply, {0x200}, IDS_SEND_INFO_FAILED},
        {"board settings send, udp", &settingsSend, Via::Udp, Fault::CorruptReply, {0x200}, IDS_SEND_INFO_FAILED},
        {"time send, serial", &timeSend, Via::Serial, Fault::CorruptReply, {0xA8}, IDS_SEND_TIME_FAILED},
        {"time send, tcp", &timeSend, Via::Tcp, Fault::CorruptReply, {0x200}, IDS_SEND_TIME_FAILED},
        {"time send, udp", &timeSend, Via::Udp, Fault::CorruptReply, {0x200}, IDS_SEND_TIME_FAILED},
        {"accident-free send, serial", &accidentFreeSend, Via::Serial, Fault::CorruptReply, {0xA8},
         IDS_SEND_INFO_FAILED},
        {"accident-free send, tcp", &accidentFreeSend, Via::Tcp, Fault::CorruptReply, {0x200},
         IDS_SEND_INFO_FAILED},
        {"accident-free send, udp", &accidentFreeSend, Via::Udp, Fault::CorruptReply, {0x200},
         IDS_SEND_INFO_FAILED},
        {"program send, serial", &programSend, Via::Serial, Fault::CorruptReply, {0xA8}, IDS_PROGRAM_FAILED_END},
        {"program send, tcp", &programSend, Via::Tcp, Fault::CorruptReply, {0x11C}, IDS_PROGRAM_FAILED_END},
        {"program send, udp", &programSend, Via::Udp, Fault::CorruptReply, {0x11C}, IDS_PROGRAM_FAILED_END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.modelCode = 0xA002;
        cfg.fault = c.fault;
        cfg.faultQueries = c.queries;
        cfg.faultCount = 1000;
        // A damaged reply is heard as it comes; the time-out only bounds a
        // wait that hears nothing, and gets a busy machine's margin.
        TransferRig rig(cfg, c.via, METHOD_RESPONSE, 10000);
        rig.frame.m_protocol.m_nBlockSize = 512;
        ASSERT_TRUE(rig.Open());
        // Whatever the action, the user's text must hold the dialog's own message and the words
        // for a damaged reply, and none of the texts for silence, refusal or a failed link. A new
        // dialog can join by adding a function and its three cases.
        const std::string said = (*c.run)(rig);
        EXPECT_NE(said.find(LoadResString(c.boxText)), std::string::npos) << said;
        EXPECT_NE(said.find(damaged), std::string::npos) << said;
        EXPECT_EQ(said.find(TargetResultText(TARGET_NO_REPLY)), std::string::npos) << said;
        EXPECT_EQ(said.find(TargetResultText(TARGET_REFUSED)), std::string::npos) << said;
        for (unsigned silentText : {IDS_NO_BOARD_REPLY, IDS_NO_BOARD_INFO, IDS_SEND_INFO_LINK_FAILED})
            EXPECT_EQ(said.find(LoadResString(silentText)), std::string::npos) << said;
    }
}

// Over a one-way link the board's versions cannot be read: the log says
// so, line by line, and no version is logged as the board's.
TEST(ProgramSendDlg, OverAOneWayLinkTheVersionsAreNotRead) {
    Texts texts;
    TransferRig rig({}, Via::Serial, METHOD_SIMPLEX, 400);
    ASSERT_TRUE(rig.Open());
    CProgramSendDlg dlg(nullptr, rig.frame);
    dlg.InitDialog();
    dlg.OnVersionInfo();
    std::string said;
    for (const auto& [colour, text] : Log(dlg)) {
        EXPECT_EQ(colour, 10) << text;  // the failure colour
        // The lines are joined again with a blank line between them and compared with the complete
        // one-way text, so an extra line, a missing one or a version slipped in among them breaks
        // the match.
        said += (said.empty() ? "" : "\n\n") + text;
    }
    EXPECT_EQ(said, OneWayCannotReadText());
    // The dialog must know from the link's method that it cannot read, and not find out by asking:
    // no request may have reached the board.
    EXPECT_TRUE(rig.board->Requests().empty());
    dlg.Destroy();
}

// Two pseudo-terminals stand for ports 3 and 11 of a multi-port link. The kind, the count and the
// list are set on the protocol before the link is opened and the dialog built, since the target
// list is made from them.
TEST(ProgramSendDlg, PortTargetsNameTheirDevicesAndStillPickTheirPort) {
    Texts texts;
    test::RecordingUi ui;
    linktest::Pty first, second;
    linktest::MapPort(3, first.path);
    linktest::MapPort(11, second.path);
    CLinkFrame frame;
    CBoardProtocol& p = frame.m_protocol;
    p.m_nLinkKind = LINK_MULTIPORT;
    p.m_nPortCount = 2;
    p.m_portList[0] = 3;
    p.m_portList[1] = 11;
    ASSERT_TRUE(frame.OpenLink(3, 115200));
    const std::string adapter = "COM3 \xE2\x80\x94 /dev/ttyUSB0 (FT232R USB UART)";
    CProgramSendDlg dlg(nullptr, frame);
    // The system's list as the other port lists get it; port 11 is not in it.
    dlg.m_listPorts = [&] { return std::vector<std::string>{"COM1 \xE2\x80\x94 /dev/ttyS0", adapter}; };
    dlg.InitDialog();
    dlg.Show();
    auto* target = dynamic_cast<wxChoice*>(dlg.FindWindow(CProgramSendDlg::IDC_TARGET));
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->IsShown());
    ASSERT_EQ(target->GetCount(), 2u);
    // Port 3 takes the system's full entry. Port 11 is not in the system's list and falls back to
    // its bare name; it must not be matched with COM1, which begins the same way. COM1 itself is
    // no target of this link and is not offered.
    EXPECT_EQ(target->GetString(0).utf8_string(), adapter);
    EXPECT_EQ(target->GetString(1).utf8_string(), "COM11");
    // Wide enough to read the device.
    EXPECT_GE(target->GetSize().x, target->GetTextExtent(target->GetString(0)).x);
    test::SaveShot(&dlg, "dialog-202-program-send-ports");
    // The entry picks the port of the link's list, as before.
    target->SetSelection(1);
    // SetSelection sends no event in wxWidgets, so the handler is called by hand. The index
    // chooses the port: entry 1 is m_portList[1], which is 11, whatever text the entry shows. The
    // link moves there from port 3 and stays open.
    dlg.OnTargetChanged();
    EXPECT_EQ(frame.m_nComPort, 11);
    EXPECT_EQ(frame.m_bLinkOpen, 1);
    EXPECT_EQ(p.m_portList[1], 11u);
    EXPECT_TRUE(ui.messages.empty());
    dlg.Destroy();
    frame.CloseLink();
}

} // namespace
} // namespace orvix
