// Stopping a board dialog's exchange the way a person does, in the running
// program under a window manager: the dialog runs modally over the main
// window, its button is clicked through the X server while the board on the
// pseudo-terminal is held silent, and then the user says "stop" one way:
// the dialog's Cancel clicked, Escape typed, a close of the dialog asked of
// the window manager (_NET_CLOSE_WINDOW, as a pager sends it) or the wait
// window's Cancel clicked. The board wakes after the exchange has ended and reads
// what was sent: nothing may have followed the stop, no answer box comes,
// the dialog is still open with its buttons usable, and Escape typed then
// closes it.
#include "orvix/app/tests/testing/pty_board.h"
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/compiler/ui/registered_scenario_dlg.h"
#include "orvix/controls/log_list_box.h"
#include "orvix/controls/progress_window.h"
#include "orvix/link/board_settings_command.h"
#include "orvix/link/exchange_gate.h"
#include "orvix/link/external_report.h"
#include "orvix/link/link_constants.h"
#include "orvix/link/ui/board_info_dlg.h"
#include "orvix/link/ui/colour_adjust_dlg.h"
#include "orvix/link/ui/no_accident_dlg.h"
#include "orvix/link/ui/package_dialogs.h"
#include "orvix/link/ui/special_size_dlg.h"
#include "orvix/link/ui/test_adjust_dlg.h"
#include "platform/resources.h"
#include "sane_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "orvix/controls/testing/x_keys.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 27;

enum class Way { DialogCancel, Escape, WindowManagerClose, WaitWindowCancel };

const char* WayName(Way w) {
    switch (w) {
    case Way::DialogCancel: return "the dialog's Cancel";
    case Way::Escape: return "Escape";
    case Way::WindowManagerClose: return "the window manager's close";
    case Way::WaitWindowCancel: return "the wait window's Cancel";
    }
    return "";
}

struct Rig;

struct Case {
    const char* dialog;
    Way way;
    // The dialog, built and filled as its opener fills it.
    std::function<wxDialog*(Rig&)> make;
    int start;                     // the button that starts the exchange
    unsigned waitText = 0;         // the wait window's text; 0: the dialog has none
    int stop = wxID_CANCEL;        // the dialog's own Cancel
    // Checks of the dialog after the stop (its log, its fields).
    std::function<void(wxDialog&)> after = {};
    // Run once the dialog is up, before the click (a file chosen).
    std::function<void(wxDialog&)> ready = {};
};

struct Rig {
    test::WindowManager manager;  // before the program's first window
    test::RunningProgram program;
    std::unique_ptr<test::PtyBoard> board;
    CMainFrame* frame = nullptr;
    fs::path folder;

    bool Start() {
        if (!manager.Running() || !program.Start()) return false;
        frame = program.Frame();
        folder = test::ProgramHome() / "cancel";
        fs::create_directories(folder);
        boardsim::Config config;
        config.modelCode = 0xDB22;
        board = std::make_unique<test::PtyBoard>(kPort, config);
        CLinkFrame& link = frame->m_link;
        link.m_protocol.m_nLinkKind = LINK_SERIAL;
        // Only a stop ends a wait this long.
        link.m_protocol.m_nReplyTimeoutMs = 60000;
        link.m_protocol.m_nBlockSize = 64;
        link.m_nComPort = kPort;
        link.m_nBaudRate = 115200;
        return link.OpenLink(kPort, 115200) && link.m_protocol.Handshake() == 1 &&
               link.m_protocol.ReadDeviceInfo() == 1 && link.m_protocol.ReadBoardSettings() == 1;
    }
    CLinkFrame& Link() { return frame->m_link; }
};

wxDialog* BoardInfo(Rig& rig) {
    auto* dlg = new CBoardInfoDlg(rig.frame, rig.Link(), false);
    dlg->m_deviceInfo = rig.Link().m_protocol.m_deviceInfo;
    dlg->m_settings = linktest::SaneSettings(rig.Link().m_protocol.m_boardSettings);
    // Unlocked: the password is not what is tried here.
    dlg->m_bUnlocked = 1;
    return dlg;
}

template <class Dlg>
wxDialog* AccidentFree(Rig& rig) {
    auto* dlg = new Dlg(rig.frame, rig.Link(), false);
    dlg->m_bLinkOpen = 1;
    return dlg;
}

wxDialog* ProgramSend(Rig& rig) {
    // A program file of the board's family, a few blocks long.
    const fs::path file = rig.folder / "app.kpk";
    std::vector<char> bytes(2000, 0x5A);
    bytes[0] = static_cast<char>(PROGRAM_FILE_MAGIC[0]);
    bytes[1] = static_cast<char>(PROGRAM_FILE_MAGIC[1]);
    bytes[2] = static_cast<char>(PROGRAM_FILE_MAGIC[2]);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto* dlg = new CProgramSendDlg(rig.frame, rig.Link());
    dlg->m_chooseFile = [file] { return file.string(); };
    return dlg;
}

// The file chosen (the file dialog's seam), so that Send is offered.
void ChooseFile(wxDialog& d) { static_cast<CProgramSendDlg&>(d).OnSelectFile(); }

std::string s_workFolder;

wxDialog* Registered(Rig& rig) {
    s_workFolder = (rig.folder / "work").string() + "/";
    fs::create_directories(s_workFolder);
    const std::string scenario = (rig.folder / "Show.orx").string();
    std::ofstream(scenario) << "scenario";
    auto* dlg = new CRegisteredScenarioDlg(rig.frame, rig.Link(), s_workFolder);
    EXPECT_TRUE(dlg->m_list.SetFolder(s_workFolder));
    dlg->m_list.m_entries = {{7, 0, "d", scenario, FileModifiedText(scenario)}};
    dlg->m_nCurrentId = 7;
    return dlg;
}

// What the program-transfer log says after a stopped send.
void LoggedAsCancelled(wxDialog& d) {
    const CLogListBox* log = static_cast<CProgramSendDlg&>(d).m_wndLog;
    ASSERT_GT(log->LineCount(), 0u);
    EXPECT_EQ(log->Line(log->LineCount() - 1).text, LoadResString(IDS_PROGRAM_SEND_CANCELLED));
    for (size_t i = 0; i < log->LineCount(); ++i)
        EXPECT_NE(log->Line(i).textColor, LogTextColourIndex(LOG_ERROR)) << "a red line: " << log->Line(i).text;
}

const Case kCases[] = {
    {"Board Settings: Send", Way::DialogCancel, BoardInfo, CBoardInfoDlg::IDC_SEND, IDS_WAIT_SENDING_BOARD},
    {"Board Settings: Send", Way::Escape, BoardInfo, CBoardInfoDlg::IDC_SEND, IDS_WAIT_SENDING_BOARD},
    {"Board Settings: Send", Way::WindowManagerClose, BoardInfo, CBoardInfoDlg::IDC_SEND, IDS_WAIT_SENDING_BOARD},
    {"Board Settings: Send", Way::WaitWindowCancel, BoardInfo, CBoardInfoDlg::IDC_SEND, IDS_WAIT_SENDING_BOARD},
    {"Board Settings: read again", Way::Escape, BoardInfo, CBoardInfoDlg::IDC_GET_INFO, IDS_WAIT_READING_BOARD},
    {"Special Size: Send", Way::WindowManagerClose,
     [](Rig& rig) -> wxDialog* {
         auto* dlg = new CSpecialSizeDlg(rig.frame, rig.Link(), false);
         dlg->m_deviceInfo = rig.Link().m_protocol.m_deviceInfo;
         dlg->m_specialInfo.width = 4;
         dlg->m_specialInfo.height = 2;
         return dlg;
     },
     CSpecialSizeDlg::IDC_SEND, IDS_WAIT_SENDING_BOARD},
    {"Colour Adjustment: module values", Way::DialogCancel,
     [](Rig& rig) -> wxDialog* {
         return new CColorAdjustDlg(rig.frame, rig.Link(), rig.Link().m_protocol.m_boardSettings);
     },
     CColorAdjustDlg::IDC_SEND_MODULE, IDS_WAIT_SENDING_BOARD},
    {"Colour Adjustment: store", Way::Escape,
     [](Rig& rig) -> wxDialog* {
         return new CColorAdjustDlg(rig.frame, rig.Link(), rig.Link().m_protocol.m_boardSettings);
     },
     CColorAdjustDlg::IDC_SAVE, IDS_WAIT_SENDING_BOARD},
    {"Test Adjustment: next", Way::Escape,
     [](Rig& rig) -> wxDialog* {
         auto* dlg = new CTestAdjustDlg(rig.frame, rig.Link());
         dlg->m_beep = [](int, int) { ADD_FAILURE() << "a beep after the stop"; };
         return dlg;
     },
     CTestAdjustDlg::IDC_NEXT, IDS_WAIT_SENDING_BOARD},
    {"Test Adjustment: next", Way::WindowManagerClose,
     [](Rig& rig) -> wxDialog* { return new CTestAdjustDlg(rig.frame, rig.Link()); }, CTestAdjustDlg::IDC_NEXT,
     IDS_WAIT_SENDING_BOARD},
    {"Accident-free: send", Way::DialogCancel, AccidentFree<CNoAccidentDlg>, CNoAccidentDlg::IDC_SEND,
     IDS_WAIT_SENDING_BOARD},
    {"Accident-free: read", Way::WindowManagerClose, AccidentFree<CNoAccidentDlg>, CNoAccidentDlg::IDC_GET_INFO,
     IDS_WAIT_READING_BOARD},
    {"Departmental accident-free: send", Way::Escape, AccidentFree<CDeptNoAccidentDlg>,
     CDeptNoAccidentDlg::IDC_SEND, IDS_WAIT_SENDING_BOARD},
    {"Departmental accident-free: read", Way::WaitWindowCancel, AccidentFree<CDeptNoAccidentDlg>,
     CDeptNoAccidentDlg::IDC_GET_INFO, IDS_WAIT_READING_BOARD},
    {"Program Transfer: versions", Way::Escape, ProgramSend, CProgramSendDlg::IDC_VERSION, IDS_WAIT_READING_BOARD},
    {"Program Transfer: send", Way::DialogCancel, ProgramSend, CProgramSendDlg::IDC_SEND, 0,
     CProgramSendDlg::IDC_CANCEL_SEND, LoggedAsCancelled, ChooseFile},
    {"Program Transfer: send", Way::WindowManagerClose, ProgramSend, CProgramSendDlg::IDC_SEND, 0,
     CProgramSendDlg::IDC_CANCEL_SEND, LoggedAsCancelled, ChooseFile},
    {"Program Transfer: send", Way::Escape, ProgramSend, CProgramSendDlg::IDC_SEND, 0,
     CProgramSendDlg::IDC_CANCEL_SEND, LoggedAsCancelled, ChooseFile},
    {"Registered scenario: send", Way::DialogCancel, Registered, CRegisteredScenarioDlg::IDC_SEND},
    {"Registered scenario: send", Way::Escape, Registered, CRegisteredScenarioDlg::IDC_SEND},
    {"Registered scenario: send", Way::WindowManagerClose, Registered, CRegisteredScenarioDlg::IDC_SEND},
};

wxPoint Centre(wxWindow* w) {
    const wxRect r = w->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

unsigned long XWindowOf(wxWindow* w) { return GDK_WINDOW_XID(gtk_widget_get_window(w->GetHandle())); }

// What one run saw, read at the moments the script reached.
struct Seen {
    bool pressed = false, stopped = false, ended = false, closedByEscape = false;
    size_t onTheLine = 0, afterWaking = 0;
    std::string waitTitle, waitText;
    bool stopEnabledDuring = false;
    bool shownAfter = false, startEnabledAfter = false, stopEnabledAfter = false;
    std::vector<std::string> boxes;
    std::string focus;  // the X window with the keyboard before the last Escape
};

TEST(BoardDialogCancel, EveryWayToStopEndsTheExchangeAndKeepsTheDialog) {
    Rig rig;
    ASSERT_TRUE(rig.Start()) << "openbox, the program and the board are needed";
    test::RecordingMessages boxes;
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    CLinkFrame& link = rig.Link();
    boardsim::SimBoard& board = *rig.board;

    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.dialog) + ", " + WayName(c.way));
        boxes.messages.clear();
        wxDialog* dialog = c.make(rig);
        wxWindow* start = dialog->FindWindow(c.start);
        ASSERT_NE(start, nullptr);
        Seen seen;
        enum { Showing, Pressed, Stopped, Woken, Closing, Done } state = Showing;
        wxStopWatch watch;
        wxTimer timer;
        auto next = [&](auto s) {
            state = s;
            watch.Start();
        };
        auto giveUp = [&](const char* why) {
            ADD_FAILURE() << why;
            board.Hold(false);
            state = Done;
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        };
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            switch (state) {
            case Showing:
                if (!dialog->IsShownOnScreen() || watch.Time() < 400) return;
                if (c.ready) c.ready(*dialog);
                board.Hold(true);
                if (auto* registered = dynamic_cast<CRegisteredScenarioDlg*>(dialog)) {
                    // Its shortcut number typed, Enter sends it.
                    auto* id = registered->IdField();
                    keys.Click(Centre(id).x, Centre(id).y);
                    test::PumpUntil([] { return false; }, 200);
                    keys.TypeText("7");
                    keys.Type(XK_Return);
                } else {
                    keys.Click(Centre(start).x, Centre(start).y);
                }
                seen.pressed = true;
                next(Pressed);
                return;
            case Pressed: {
                CProgressWindow* wait = test::ShownProgress();
                // The request is on the line and the board is silent.
                const bool waiting = board.PendingBytes() > 0 && link.GetOutQueueCount() == 0 &&
                                     link.ExchangeRunning() && (c.waitText == 0 || wait != nullptr);
                if (!waiting) {
                    if (watch.Time() > 20000) giveUp("the button sent nothing to the board");
                    return;
                }
                test::PumpUntil([] { return false; }, 150);
                seen.onTheLine = board.BytesRead() + board.PendingBytes();
                if (wait) {
                    wait->FlushDisplay();
                    seen.waitTitle = wait->GetTitleText();
                    seen.waitText = wait->GetText();
                }
                wxWindow* stop = dialog->FindWindow(c.stop);
                seen.stopEnabledDuring = stop && stop->IsEnabled();
                switch (c.way) {
                case Way::DialogCancel:
                    if (stop) keys.Click(Centre(stop).x, Centre(stop).y);
                    break;
                case Way::Escape: keys.Type(XK_Escape); break;
                case Way::WindowManagerClose: keys.CloseByWindowManager(XWindowOf(dialog)); break;
                case Way::WaitWindowCancel:
                    if (wait) {
                        wxWindow* cancel = wait->FindWindow(CProgressWindow::IDC_CANCEL);
                        keys.Click(Centre(cancel).x, Centre(cancel).y);
                    }
                    break;
                }
                seen.stopped = true;
                next(Stopped);
                return;
            }
            case Stopped:
                if (link.ExchangeRunning() || test::ShownProgress()) {
                    if (watch.Time() > 15000) giveUp("the exchange goes on after the stop");
                    return;
                }
                seen.ended = true;
                // The board wakes and answers what reached it.
                board.Hold(false);
                next(Woken);
                return;
            case Woken: {
                if (board.PendingBytes() != 0 || watch.Time() < 500) {
                    if (watch.Time() > 10000) giveUp("the board did not read the line");
                    return;
                }
                seen.afterWaking = board.BytesRead() + board.PendingBytes();
                seen.shownAfter = dialog->IsShown();
                seen.startEnabledAfter = start->IsEnabled();
                wxWindow* stop = dialog->FindWindow(c.stop);
                seen.stopEnabledAfter = stop && stop->IsEnabled() && c.stop == wxID_CANCEL;
                seen.boxes = boxes.messages;
                seen.focus = keys.FocusName();
                // Idle now: Escape closes the dialog.
                keys.Type(XK_Escape);
                next(Closing);
                return;
            }
            case Closing:
                if (watch.Time() > 5000) {
                    state = Done;
                    dialog->EndModal(wxID_CANCEL);
                }
                return;
            case Done: return;
            }
        });
        timer.Start(40);
        dialog->ShowModal();
        timer.Stop();
        // Only the last Escape ends the dialog while the script waits for it.
        seen.closedByEscape = state == Closing;
        board.Hold(false);

        ASSERT_TRUE(seen.pressed && seen.stopped) << "the exchange did not start";
        if (c.waitText != 0) {
            EXPECT_EQ(seen.waitTitle, dialog->GetTitle().utf8_string()) << "the wait window names the dialog";
            EXPECT_EQ(seen.waitText, LoadResString(c.waitText)) << "the wait window says what it waits for";
        }
        if (c.way == Way::DialogCancel) EXPECT_TRUE(seen.stopEnabledDuring) << "the dialog's Cancel is greyed";
        EXPECT_TRUE(seen.ended) << "the exchange went on after the stop";
        EXPECT_EQ(seen.afterWaking, seen.onTheLine) << "bytes reached the board after the stop";
        EXPECT_TRUE(board.Downloads().empty() || !board.Downloads().back().ended) << "an end frame";
        for (const std::string& b : seen.boxes) ADD_FAILURE() << "a box after the stop: " << b;
        EXPECT_TRUE(seen.shownAfter) << "the stop closed the dialog";
        EXPECT_TRUE(seen.startEnabledAfter) << "the dialog's button is still greyed";
        if (c.stop == wxID_CANCEL && dialog->FindWindow(wxID_CANCEL))
            EXPECT_TRUE(seen.stopEnabledAfter) << "the dialog's Cancel is greyed";
        if (c.after) c.after(*dialog);
        EXPECT_TRUE(seen.closedByEscape) << "Escape does not close the idle dialog; the keyboard is at " << seen.focus;
        EXPECT_FALSE(link.m_bCommandCancelled) << "the next command starts afresh";
        dialog->Destroy();
        test::Pump();
    }
    rig.Link().CloseLink();
    rig.board->Stop();
}

} // namespace

int main(int argc, char** argv) { return orvix::test::RunProgramTests(argc, argv, "orvix_board_dialog_cancel"); }
