// Stopping a board dialog's exchange the way a person does, in the running
// program under a window manager: the dialog runs modally over the main
// window, its button is clicked through the X server while the board on the
// pseudo-terminal is held silent, and then the user says "stop" one way:
// the dialog's Cancel clicked, Escape typed, a close of the dialog asked of
// the window manager (_NET_CLOSE_WINDOW, as a pager sends it) or the wait
// window's Cancel clicked, or the wait window closed by the window manager
// (asked by a pager, or Alt+F4 typed once a click gave it the keyboard).
// The board wakes after the exchange has ended and reads
// what was sent: nothing may have followed the stop, no answer box comes,
// the dialog is still open with its buttons usable, and Escape typed then
// closes it.
#include "orvix/app/tests/testing/pty_board.h"
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/compiler/ui/registered_scenario_dlg.h"
#include "orvix/controls/log_list_box.h"
#include "orvix/controls/progress_window.h"
#include "orvix/link/board_settings_command.h"
#include "orvix/link/connection.h"
#include "orvix/link/exchange_gate.h"
#include "orvix/link/external_report.h"
#include "orvix/link/link_constants.h"
#include "orvix/link/ui/board_info_dlg.h"
#include "orvix/link/ui/board_service_dialogs.h"
#include "orvix/link/ui/colour_adjust_dlg.h"
#include "orvix/link/ui/net_connect_dlg.h"
#include "orvix/link/ui/no_accident_dlg.h"
#include "orvix/link/ui/package_dialogs.h"
#include "orvix/link/ui/password_dialogs.h"
#include "orvix/link/ui/serial_connect_dlg.h"
#include "orvix/link/ui/special_size_dlg.h"
#include "orvix/link/ui/speed_reset_dlg.h"
#include "orvix/link/ui/test_adjust_dlg.h"
#include "platform/resources.h"
#include "sane_settings.h"
#include "transfer_rig.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "orvix/controls/testing/x_keys.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 27;

enum class Way { DialogCancel, Escape, WindowManagerClose, WaitWindowCancel, WaitWindowClose, WaitWindowAltF4 };

const char* WayName(Way w) {
    switch (w) {
    case Way::DialogCancel: return "the dialog's Cancel";
    case Way::Escape: return "Escape";
    case Way::WindowManagerClose: return "the window manager's close";
    case Way::WaitWindowCancel: return "the wait window's Cancel";
    case Way::WaitWindowClose: return "the window manager's close of the wait window";
    case Way::WaitWindowAltF4: return "Alt+F4 in the wait window";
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
        return FreshBoard();
    }
    // A new board on the line, with the link open and read as the program
    // reads it: no test takes over what an earlier one left on the board.
    bool FreshBoard() {
        if (board) {
            frame->m_link.CloseLink();
            board->Stop();
            board.reset();
        }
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

// One running program for every test: the toolkit does not start twice
// in one process.
class BoardDialogCancel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_rig = new Rig;
        s_started = s_rig->Start();
    }
    static void TearDownTestSuite() {
        if (s_rig->frame) s_rig->Link().CloseLink();
        if (s_rig->board) s_rig->board->Stop();
        delete s_rig;
        s_rig = nullptr;
    }
    // Each test on a fresh board, with keys typed through the X server.
    void SetUp() override {
        ASSERT_TRUE(s_started) << "openbox, the program and the board are needed";
        ASSERT_TRUE(s_rig->FreshBoard());
        ASSERT_TRUE(keys.Ok());
    }
    static inline Rig* s_rig = nullptr;
    static inline bool s_started = false;
    test::XKeys keys;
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

wxDialog* SpecialSize(Rig& rig) {
    auto* dlg = new CSpecialSizeDlg(rig.frame, rig.Link(), false);
    dlg->m_deviceInfo = rig.Link().m_protocol.m_deviceInfo;
    dlg->m_specialInfo.width = 4;
    dlg->m_specialInfo.height = 2;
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
    {"Board Settings: read again", Way::WaitWindowClose, BoardInfo, CBoardInfoDlg::IDC_GET_INFO,
     IDS_WAIT_READING_BOARD},
    {"Board Settings: read again", Way::WaitWindowAltF4, BoardInfo, CBoardInfoDlg::IDC_GET_INFO,
     IDS_WAIT_READING_BOARD},
    {"Special Size: Send", Way::WindowManagerClose, SpecialSize, CSpecialSizeDlg::IDC_SEND, IDS_WAIT_SENDING_BOARD},
    {"Special Size: Send", Way::WaitWindowClose, SpecialSize, CSpecialSizeDlg::IDC_SEND, IDS_WAIT_SENDING_BOARD},
    {"Special Size: Send", Way::WaitWindowAltF4, SpecialSize, CSpecialSizeDlg::IDC_SEND, IDS_WAIT_SENDING_BOARD},
    {"Colour Adjustment: module values", Way::DialogCancel,
     [](Rig& rig) -> wxDialog* {
         // Values the board accepts (the simulated record's are not: they
         // would be refused before anything is sent).
         BoardSettings s = rig.Link().m_protocol.m_boardSettings;
         s.moduleRed = s.moduleGreen = s.moduleBlue = 50;
         s.moduleZeroPoint = s.moduleContrast = s.moduleGamma = s.moduleIntensity = 100;
         return new CColorAdjustDlg(rig.frame, rig.Link(), s);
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
    {"Test Adjustment: next", Way::WaitWindowAltF4,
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

// The window has the keyboard (the window manager made it the active one).
bool Active(wxWindow* w) {
    return w && w->IsShownOnScreen() && gtk_window_is_active(GTK_WINDOW(w->GetHandle()));
}

// The newest shown dialog of type Dlg.
template <class Dlg>
Dlg* Shown() {
    for (auto node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious())
        if (auto* d = dynamic_cast<Dlg*>(node->GetData()); d && d->IsShownOnScreen()) return d;
    return nullptr;
}

// A window up, with the keyboard, for a moment (the window manager has
// placed it): a click now lands where its control is.
struct Settled {
    wxStopWatch since;
    wxWindow* up = nullptr;  // active since `since`
    bool operator()(wxWindow* w) {
        if (!Active(w)) {
            up = nullptr;
            return false;
        }
        if (up != w) since.Start();
        up = w;
        return since.Time() > 300;
    }
};

void ClickOn(test::XKeys& keys, wxWindow* w) { keys.Click(Centre(w).x, Centre(w).y); }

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

TEST_F(BoardDialogCancel, EveryWayToStopEndsTheExchangeAndKeepsTheDialog) {
    Rig& rig = *s_rig;
    test::RecordingMessages boxes;
    CLinkFrame& link = rig.Link();
    boardsim::SimBoard& board = *rig.board;

    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.dialog) + ", " + WayName(c.way));
        boxes.messages.clear();
        wxDialog* dialog = c.make(rig);
        wxWindow* start = dialog->FindWindow(c.start);
        ASSERT_NE(start, nullptr);
        Seen seen;
        enum { Showing, TypingId, Pressed, Focusing, Stopped, Woken, Closing, Done } state = Showing;
        wxStopWatch watch, clicked;
        // A window counts as placed once it has held the keyboard a moment:
        // a click or key before that can land where the window is not yet.
        Settled settled;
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
                if (!settled(dialog)) {
                    if (watch.Time() > 60000) giveUp("the dialog does not take the keyboard");
                    return;
                }
                if (c.ready) c.ready(*dialog);
                board.Hold(true);
                if (auto* registered = dynamic_cast<CRegisteredScenarioDlg*>(dialog)) {
                    // Its shortcut number typed, Enter sends it: the field
                    // clicked first, the keys once it has the keyboard.
                    ClickOn(keys, registered->IdField());
                    clicked.Start();
                    next(TypingId);
                    return;
                }
                ClickOn(keys, start);
                seen.pressed = true;
                next(Pressed);
                return;
            case TypingId: {
                wxWindow* id = static_cast<CRegisteredScenarioDlg*>(dialog)->IdField();
                if (wxWindow::FindFocus() != id || !Active(dialog)) {
                    if (watch.Time() > 60000) giveUp("a click does not put the keyboard in the number field");
                    // A click that did not land is made again, as a person
                    // clicks again on a field that shows no cursor.
                    else if (clicked.Time() > 3000) {
                        ClickOn(keys, id);
                        clicked.Start();
                    }
                    return;
                }
                keys.TypeText("7");
                keys.Type(XK_Return);
                seen.pressed = true;
                next(Pressed);
                return;
            }
            case Pressed: {
                CProgressWindow* wait = test::ShownProgress();
                // The request is on the line and the board is silent.
                const bool waiting = board.PendingBytes() > 0 && link.GetOutQueueCount() == 0 &&
                                     link.ExchangeRunning() && (c.waitText == 0 || wait != nullptr);
                // Escape goes where the keyboard is: it waits until the
                // dialog (or the wait window, where it took it) has it.
                const bool keyboard = c.way != Way::Escape || Active(dialog) || Active(wait);
                if (!waiting || !keyboard) {
                    if (watch.Time() > 60000)
                        giveUp(!waiting ? "the button sent nothing to the board"
                                        : "neither the dialog nor the wait window has the keyboard");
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
                case Way::WaitWindowClose:
                    if (wait) keys.CloseByWindowManager(XWindowOf(wait));
                    break;
                case Way::WaitWindowAltF4:
                    // A click on its text gives it the keyboard, where the
                    // dialog's Cancel kept it; Alt+F4 follows once it has it.
                    if (wait && !Active(wait)) ClickOn(keys, wait->FindWindow(CProgressWindow::IDC_TEXT));
                    clicked.Start();
                    next(Focusing);
                    return;
                }
                seen.stopped = true;
                next(Stopped);
                return;
            }
            case Focusing: {
                CProgressWindow* wait = test::ShownProgress();
                if (!Active(wait)) {
                    if (watch.Time() > 60000) giveUp("a click does not give the wait window the keyboard");
                    // A click lost while the window was being placed is
                    // made again, as a person clicks again.
                    else if (wait && clicked.Time() > 3000) {
                        ClickOn(keys, wait->FindWindow(CProgressWindow::IDC_TEXT));
                        clicked.Start();
                    }
                    return;
                }
                keys.Type(XK_F4, false, false, true);
                seen.stopped = true;
                next(Stopped);
                return;
            }
            case Stopped:
                if (link.ExchangeRunning() || test::ShownProgress()) {
                    if (watch.Time() > 60000) giveUp("the exchange goes on after the stop");
                    return;
                }
                seen.ended = true;
                // The dialog is to be seen holding the keyboard afresh.
                settled.up = nullptr;
                // The board wakes and answers what reached it.
                board.Hold(false);
                next(Woken);
                return;
            case Woken: {
                if (board.PendingBytes() != 0 || watch.Time() < 500) {
                    if (watch.Time() > 60000) giveUp("the board did not read the line");
                    return;
                }
                // Escape goes where the keyboard is: once the wait window
                // is gone the dialog must have it back, for a moment.
                if (!settled(dialog)) {
                    if (watch.Time() > 60000) {
                        seen.focus = keys.FocusName();
                        giveUp(("the keyboard does not come back to the dialog after the stop; it is at " +
                                seen.focus).c_str());
                    }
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
                if (watch.Time() > 60000) {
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
        if (c.way == Way::DialogCancel) {
            EXPECT_TRUE(seen.stopEnabledDuring) << "the dialog's Cancel is greyed";
        }
        EXPECT_TRUE(seen.ended) << "the exchange went on after the stop";
        EXPECT_EQ(seen.afterWaking, seen.onTheLine) << "bytes reached the board after the stop";
        EXPECT_TRUE(board.Downloads().empty() || !board.Downloads().back().ended) << "an end frame";
        for (const std::string& b : seen.boxes) ADD_FAILURE() << "a box after the stop: " << b;
        EXPECT_TRUE(seen.shownAfter) << "the stop closed the dialog";
        EXPECT_TRUE(seen.startEnabledAfter) << "the dialog's button is still greyed";
        if (c.stop == wxID_CANCEL && dialog->FindWindow(wxID_CANCEL)) {
            EXPECT_TRUE(seen.stopEnabledAfter) << "the dialog's Cancel is greyed";
        }
        if (c.after) c.after(*dialog);
        EXPECT_TRUE(seen.closedByEscape) << "Escape does not close the idle dialog; the keyboard is at " << seen.focus;
        EXPECT_FALSE(link.m_bCommandCancelled) << "the next command starts afresh";
        dialog->Destroy();
        test::Pump();
    }
}

// A person's steps, polled from a timer while the program's modal loops
// run: each step acts when it can (a click, a key) and says whether it is
// done. A step not done within its time fails the run; then the board
// wakes and the newest modal dialog is closed at every tick, so that the
// test ends.
class Script {
public:
    using Done = std::function<bool()>;
    explicit Script(boardsim::SimBoard& board) : m_board(board) {}
    // `done` is polled until it returns true; `why` names the fault when it
    // never does.
    void Then(std::string why, Done done, long limitMs = 30000) {
        m_steps.push_back({std::move(why), std::move(done), limitMs});
    }
    // Runs `start` (which returns when what it opened is closed) with the
    // steps polled meanwhile; true when every step was done.
    bool Run(const std::function<void()>& start) {
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        m_watch.Start();
        timer.Start(40);
        start();
        timer.Stop();
        // The last step may be done by the end of what it waited for.
        if (!m_failed && m_next < m_steps.size() && m_steps[m_next].done()) ++m_next;
        m_board.Hold(false);
        if (!m_failed && m_next < m_steps.size()) ADD_FAILURE() << "closed before: " << m_steps[m_next].why;
        return !m_failed && m_next == m_steps.size();
    }

private:
    struct Step {
        std::string why;
        Done done;
        long limitMs;
    };
    void Tick() {
        if (m_ticking) return;  // a step's click may pump
        m_ticking = true;
        if (m_failed) {
            for (auto node = wxTopLevelWindows.GetLast(); node; node = node->GetPrevious()) {
                auto* dialog = dynamic_cast<wxDialog*>(node->GetData());
                if (dialog && dialog->IsModal()) {
                    dialog->EndModal(wxID_CANCEL);
                    break;
                }
            }
        } else if (m_next < m_steps.size()) {
            Step& step = m_steps[m_next];
            if (step.done()) {
                ++m_next;
                m_watch.Start();
            } else if (m_watch.Time() > step.limitMs) {
                ADD_FAILURE() << step.why;
                m_failed = true;
                m_board.Hold(false);
            }
        }
        m_ticking = false;
    }
    boardsim::SimBoard& m_board;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_failed = false, m_ticking = false;
    wxStopWatch m_watch;
};

enum class Nested { SpecialSize, TestAdjustment };
enum class Stop { None, WaitWindowCancel, Escape, WaitWindowAltF4 };

// Special Size (from Edit with the service password) or Test Adjustment
// (from its button, in the run mode "Test") over Board Settings: an
// exchange stopped while the board is silent, or none, then two exchanges
// the board takes, then Escape closes the dialog and the keyboard is back
// in Board Settings, where Escape closes it too.
struct NestedCase {
    Nested dialog;
    Stop stop;
    const char* name;
};

const NestedCase kNestedCases[] = {
    {Nested::SpecialSize, Stop::None, "Special Size: Set, Set"},
    {Nested::TestAdjustment, Stop::None, "Test Adjustment: Auto, Manual"},
    {Nested::SpecialSize, Stop::WaitWindowCancel, "Special Size: Set cancelled, Set, Set"},
    {Nested::TestAdjustment, Stop::Escape, "Test Adjustment: Next stopped by Escape, Auto, Manual"},
    {Nested::SpecialSize, Stop::WaitWindowAltF4, "Special Size: Set stopped by Alt+F4 in the wait window, Set, Set"},
};

TEST_F(BoardDialogCancel, ADialogOpenedFromAnotherTakesExchangeAfterExchangeAndCloses) {
    Rig& rig = *s_rig;
    test::RecordingMessages boxes;
    CLinkFrame& link = rig.Link();
    boardsim::SimBoard& board = *rig.board;
    link.m_protocol.m_nReplyTimeoutMs = 20000;

    for (const NestedCase& c : kNestedCases) {
        SCOPED_TRACE(c.name);
        boxes.messages.clear();
        const bool special = c.dialog == Nested::SpecialSize;
        auto* info = static_cast<CBoardInfoDlg*>(BoardInfo(rig));
        // Special Size is behind Edit with the service password; Test
        // Adjustment is offered, unlocked, in the run mode "Test".
        info->m_bUnlocked = special ? 0 : 1;
        info->m_settings.runMode = 1;
        info->m_runPasswordCheck = [](CPasswordCheckDlg& check) {
            check.m_bMaster = 1;
            return static_cast<int>(wxID_OK);
        };
        int beeps = 0;
        ServiceDialogRuns runs;
        runs.test = [&beeps](CTestAdjustDlg& dlg) {
            dlg.m_beep = [&beeps](int, int) { ++beeps; };
            return dlg.ShowModal();
        };
        PlugServiceDialogs(*info, link, false, runs);
        const int opener = special ? CBoardInfoDlg::IDC_EDIT : CBoardInfoDlg::IDC_TEST_ADJUST;
        const int first = special ? static_cast<int>(CSpecialSizeDlg::IDC_SEND) : static_cast<int>(CTestAdjustDlg::IDC_AUTO);
        const int second = special ? static_cast<int>(CSpecialSizeDlg::IDC_SEND) : static_cast<int>(CTestAdjustDlg::IDC_MANUAL);
        const int stopped = special ? static_cast<int>(CSpecialSizeDlg::IDC_SEND) : static_cast<int>(CTestAdjustDlg::IDC_NEXT);
        auto nested = [special]() -> wxDialog* {
            if (special) return Shown<CSpecialSizeDlg>();
            return Shown<CTestAdjustDlg>();
        };
        auto button = [&](int id) { return nested() ? nested()->FindWindow(id) : nullptr; };
        // What the board took: a success box (Special Size) or a beep (Test
        // Adjustment), and its record stored.
        auto taken = [&] { return special ? static_cast<int>(boxes.messages.size()) : beeps; };
        auto stored = [&] {
            int n = 0;
            for (const boardsim::Download& d : board.Downloads()) n += d.complete ? 1 : 0;
            return n;
        };
        int takenBefore = 0, storedBefore = 0;
        size_t onTheLine = 0;
        Settled settled;
        bool clickedWait = false;
        wxStopWatch sinceClick;
        std::vector<uint8_t> actions;

        Script script(board);
        script.Then("Board Settings does not take the keyboard", [&] {
            if (!settled(info)) return false;
            ClickOn(keys, info->FindWindow(opener));
            return true;
        });
        script.Then("the dialog does not open from Board Settings", [&] {
            if (!settled(nested())) return false;
            takenBefore = taken();
            storedBefore = stored();
            return true;
        });
        if (c.stop != Stop::None) {
            script.Then("the button sends nothing to the silent board", [&] {
                if (!button(stopped)) return false;
                board.Hold(true);
                ClickOn(keys, button(stopped));
                return true;
            });
            script.Then("no wait window with the keyboard while the board is silent", [&] {
                CProgressWindow* wait = test::ShownProgress();
                if (board.PendingBytes() == 0 || !link.ExchangeRunning() || !wait) return false;
                // Escape goes to where the keyboard is: the wait window, the
                // dialog having no Cancel of its own.
                if (c.stop == Stop::Escape && !Active(wait)) return false;
                // Alt+F4 closes the window that has the keyboard: a click on
                // the wait window's text gives it the keyboard first.
                if (c.stop == Stop::WaitWindowAltF4 && !Active(wait)) {
                    // Clicked again when a click made while the window was
                    // being placed did not give it the keyboard.
                    if (!clickedWait || sinceClick.Time() > 3000) {
                        ClickOn(keys, wait->FindWindow(CProgressWindow::IDC_TEXT));
                        sinceClick.Start();
                    }
                    clickedWait = true;
                    return false;
                }
                onTheLine = board.BytesRead() + board.PendingBytes();
                if (c.stop == Stop::Escape) keys.Type(XK_Escape);
                else if (c.stop == Stop::WaitWindowAltF4) keys.Type(XK_F4, false, false, true);
                else ClickOn(keys, wait->FindWindow(CProgressWindow::IDC_CANCEL));
                return true;
            });
            script.Then("the exchange goes on after the stop", [&] {
                if (link.ExchangeRunning() || test::ShownProgress()) return false;
                board.Hold(false);
                return true;
            });
            script.Then("the board does not read the line", [&] { return board.PendingBytes() == 0; });
            script.Then("the dialog does not take the keyboard again after the stop", [&] {
                EXPECT_EQ(board.BytesRead(), onTheLine) << "bytes reached the board after the stop";
                EXPECT_EQ(taken(), takenBefore) << "the stopped exchange was answered";
                EXPECT_EQ(stored(), storedBefore) << "the stopped exchange was stored";
                return settled(nested());
            });
        }
        for (int id : {first, second}) {
            script.Then("a button of the dialog sends nothing after its earlier exchange", [&, id] {
                if (!button(id) || link.ExchangeRunning()) return false;
                takenBefore = taken();
                ClickOn(keys, button(id));
                return true;
            });
            script.Then("the board's answer does not come", [&] {
                if (link.ExchangeRunning() || taken() != takenBefore + 1) return false;
                if (!board.Downloads().empty()) actions.push_back(board.Downloads().back().data.size() > 2
                                                                      ? board.Downloads().back().data[2]
                                                                      : 0xFF);
                return true;
            });
        }
        script.Then("Escape does not reach the dialog after its exchanges", [&] {
            if (!settled(nested())) return false;
            keys.Type(XK_Escape);
            return true;
        });
        script.Then("Escape does not close the dialog after its exchanges", [&] { return nested() == nullptr; });
        script.Then("the keyboard does not come back to Board Settings", [&] {
            if (!settled(info)) return false;
            keys.Type(XK_Escape);
            return true;
        });
        script.Then("Escape does not close Board Settings", [&] { return !info->IsShown(); });

        EXPECT_TRUE(script.Run([&] { info->ShowModal(); }));
        for (const std::string& m : boxes.messages) EXPECT_EQ(m, LoadResString(IDS_SEND_INFO_DONE));
        EXPECT_EQ(stored(), storedBefore + 2) << "the board stores both records";
        if (!special) {
            EXPECT_EQ(actions, (std::vector<uint8_t>{TEST_AUTO, TEST_MANUAL}));
        }
        EXPECT_FALSE(link.ExchangeRunning());
        EXPECT_FALSE(link.m_bCommandCancelled);
        info->Destroy();
        test::Pump();
    }
}

// The wait windows of the main window's commands (Transmit > Time and
// Initialize, the reads of Board Settings and Board Information) while the
// board is silent say what they wait for, and Escape typed, or a close
// asked of the window manager, cancels as their Cancel does. The command
// ends quietly when the board wakes: no "taken", no dialog.
TEST_F(BoardDialogCancel, EscapeAndTheCloseBoxCancelTheMainWindowsWaits) {
    Rig& rig = *s_rig;
    test::RecordingMessages boxes;
    CLinkFrame& link = rig.Link();
    boardsim::SimBoard& board = *rig.board;
    struct WaitCase {
        int command;
        const char* name;
        unsigned text;
        Way way;
        bool asks = false;  // Yes to the command's question first
    };
    const WaitCase cases[] = {
        {ID_TRANSMIT_TIME, "Transmit > Time", IDS_WAIT_SENDING_BOARD, Way::Escape},
        {ID_TRANSMIT_TIME, "Transmit > Time", IDS_WAIT_SENDING_BOARD, Way::WindowManagerClose},
        {ID_BOARD_SETTINGS, "Board Settings", IDS_WAIT_READING_BOARD, Way::Escape},
        {ID_BOARD_SETTINGS, "Board Settings", IDS_WAIT_READING_BOARD, Way::WindowManagerClose},
        {ID_BOARD_INFO, "Board Information", IDS_WAIT_READING_BOARD, Way::Escape},
        {ID_TRANSMIT_INIT, "Transmit > Initialize", IDS_WAIT_SENDING_BOARD, Way::Escape, true},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + WayName(c.way));
        boxes.messages.clear();
        boxes.answers.assign(c.asks ? 1 : 0, true);
        size_t onTheLine = 0;
        std::string text;
        bool dialogOpened = false;
        Script script(board);
        script.Then("the wait window does not take the keyboard while the board is silent", [&] {
            CProgressWindow* wait = test::ShownProgress();
            if (!wait || board.PendingBytes() == 0 || link.GetOutQueueCount() != 0 || !Active(wait)) return false;
            wait->FlushDisplay();
            text = wait->GetText();
            onTheLine = board.BytesRead() + board.PendingBytes();
            if (c.way == Way::Escape) keys.Type(XK_Escape);
            else keys.CloseByWindowManager(XWindowOf(wait));
            return true;
        });
        script.Then("the command goes on after the stop", [&] {
            if (test::ShownProgress()) return false;
            board.Hold(false);
            return true;
        });
        wxTimer dialogs;
        dialogs.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dialogOpened = dialogOpened || Shown<CBoardInfoDlg>(); });
        dialogs.Start(40);
        // Only the stop ends a wait this long.
        link.m_protocol.m_nReplyTimeoutMs = 60000;
        ASSERT_TRUE(test::PumpUntil([&] { return Active(rig.frame); }, 20000)) << "the main window has no keyboard";
        EXPECT_TRUE(script.Run([&] {
            board.Hold(true);
            wxGUIEventLoop loop;
            wxEventLoopActivator active(&loop);
            test::Menu(*rig.frame, c.command);
        }));
        dialogs.Stop();
        EXPECT_EQ(text, LoadResString(c.text)) << "the wait window says what it waits for";
        EXPECT_TRUE(test::PumpUntil([&] { return board.PendingBytes() == 0; }, 20000));
        test::PumpUntil([] { return false; }, 300);
        EXPECT_EQ(board.BytesRead(), onTheLine) << "bytes reached the board after the stop";
        for (const std::string& m : boxes.messages) ADD_FAILURE() << "a box after the stop: " << m;
        EXPECT_FALSE(dialogOpened) << "Board Settings opened after the stop";
        EXPECT_FALSE(link.CommandRunning());
        EXPECT_FALSE(link.m_bCommandCancelled) << "the next command starts afresh";
        EXPECT_TRUE(rig.frame->IsEnabled());
        EXPECT_TRUE(test::PumpUntil([&] { return Active(rig.frame); }, 20000)) << "the keyboard is not back";
    }
}

// Reset Speed sends its reset sequence over and over until the board,
// switched on, answers; here it stays silent. Escape typed while it runs
// stops it as Close does: the dialog closes at once, no box comes, nothing
// more reaches the board and the link is as it was.
TEST_F(BoardDialogCancel, EscapeStopsTheSpeedReset) {
    Rig& rig = *s_rig;
    test::RecordingMessages boxes;
    CLinkFrame& link = rig.Link();
    boardsim::SimBoard& board = *rig.board;
    const int port = link.m_nComPort;
    const int baud = link.m_nBaudRate = 9600;
    Settled settled;
    size_t onTheLine = 0;
    Script script(board);
    script.Then("Reset Speed does not take the keyboard", [&] {
        auto* dlg = Shown<CSpeedResetDlg>();
        if (!settled(dlg)) return false;
        board.Hold(true);
        ClickOn(keys, dlg->FindWindow(CSpeedResetDlg::IDC_START));
        return true;
    });
    script.Then("Start sends no reset sequences to the silent board", [&] {
        auto* dlg = Shown<CSpeedResetDlg>();
        if (!Active(dlg) || dlg->IsStartEnabled() || board.PendingBytes() < 2 * SPEED_RESET_SEQUENCE.size())
            return false;
        keys.Type(XK_Escape);
        return true;
    });
    script.Then("Escape does not stop the reset and close the dialog", [&] {
        if (Shown<CSpeedResetDlg>()) return false;
        onTheLine = board.BytesRead() + board.PendingBytes();
        return true;
    });
    ASSERT_TRUE(test::PumpUntil([&] { return Active(rig.frame); }, 20000)) << "the main window has no keyboard";
    EXPECT_TRUE(script.Run([&] {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        test::Menu(*rig.frame, ID_SPEED_RESET);
    }));
    EXPECT_TRUE(test::PumpUntil([&] { return board.PendingBytes() == 0; }, 20000));
    test::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(board.BytesRead(), onTheLine) << "bytes reached the board after the stop";
    for (const std::string& m : boxes.messages) ADD_FAILURE() << "a box after the stop: " << m;
    EXPECT_EQ(link.m_nComPort, port);
    EXPECT_EQ(link.m_nBaudRate, baud) << "the speed changed without the board's answer";
    EXPECT_FALSE(link.CommandRunning());
}

// A board record the program did not read from the board on the line is
// never sent, with what a person does. Board A is read over a two-way
// link; then board B, of another model, is on the line and the method is
// one-way: Board Settings (from the menu) says it read nothing, shows no
// model of board A, Edit with an empty password typed and Enter is
// refused, and nothing can be sent. Special Size, as the service password
// opens it, over a one-way link and against a board whose reply is silent
// or damaged, says so before its window shows, opens empty and its Set
// (clicked) sends nothing; read over a two-way link it shows the board's
// record and Set sends it back.
TEST_F(BoardDialogCancel, ARecordNotReadFromTheBoardOnTheLineIsNeverSent) {
    Rig& rig = *s_rig;
    CLinkFrame& link = rig.Link();
    ASSERT_EQ(link.m_protocol.m_deviceInfo.modelCode, 0xDB22u) << "board A read over a two-way link";
    // Board B on the line instead, and the one-way method chosen.
    auto boardOnTheLine = [&](boardsim::Config config) {
        link.CloseLink();
        rig.board->Stop();
        rig.board.reset();
        rig.board = std::make_unique<test::PtyBoard>(kPort, std::move(config));
        return link.OpenLink(kPort, 115200);
    };
    boardsim::Config b;
    b.modelCode = 0xA002;
    ASSERT_TRUE(boardOnTheLine(b));
    link.m_protocol.m_nTransferMethod = METHOD_SIMPLEX;
    link.m_protocol.m_nReplyTimeoutMs = linktest::kHeardTimeoutMs;
    {
        SCOPED_TRACE("Board Settings, one-way");
        test::RecordingMessages boxes;
        Settled settled;
        CBoardInfoDlg* info = nullptr;
        Script script(*rig.board);
        script.Then("Board Settings does not take the keyboard", [&] {
            info = Shown<CBoardInfoDlg>();
            if (!settled(info)) return false;
            EXPECT_EQ(info->m_deviceInfo, DeviceInfo{}) << "board A's model, module and colours shown";
            EXPECT_FALSE(info->FindWindow(CBoardInfoDlg::IDC_SEND)->IsEnabled());
            ClickOn(keys, info->FindWindow(CBoardInfoDlg::IDC_EDIT));
            return true;
        });
        script.Then("Edit does not ask for the password", [&] {
            if (!settled(Shown<CPasswordCheckDlg>())) return false;
            keys.Type(XK_Return);
            return true;
        });
        script.Then("Enter with nothing typed is not refused", [&] {
            return !boxes.messages.empty() && boxes.messages.back() == LoadResString(IDS_PASSWORD_WRONG);
        });
        script.Then("the password dialog does not stay for another try", [&] {
            if (!settled(Shown<CPasswordCheckDlg>())) return false;
            keys.Type(XK_Escape);
            return true;
        });
        script.Then("the keyboard does not come back to Board Settings", [&] {
            if (Shown<CPasswordCheckDlg>() || !settled(info)) return false;
            EXPECT_EQ(info->m_bUnlocked, 0) << "an empty password opened the form";
            EXPECT_FALSE(info->FindWindow(CBoardInfoDlg::IDC_SEND)->IsEnabled());
            keys.Type(XK_Escape);
            return true;
        });
        script.Then("Escape does not close Board Settings", [&] { return !Shown<CBoardInfoDlg>(); });
        ASSERT_TRUE(test::PumpUntil([&] { return Active(rig.frame); }, 20000)) << "the main window has no keyboard";
        EXPECT_TRUE(script.Run([&] {
            wxGUIEventLoop loop;
            wxEventLoopActivator active(&loop);
            test::Menu(*rig.frame, ID_BOARD_SETTINGS);
        }));
        ASSERT_FALSE(boxes.messages.empty());
        EXPECT_EQ(boxes.messages.front(), LoadResString(62381)) << "said before the form";
        EXPECT_TRUE(rig.board->Downloads().empty()) << "board B was sent a record";
    }

    enum class Reply { OneWay, Silent, Damaged, Read };
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"Special Size, one-way", Reply::OneWay},
        {"Special Size, silent reply", Reply::Silent},
        {"Special Size, damaged reply", Reply::Damaged},
        {"Special Size, read over a two-way link", Reply::Read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config config;
        config.modelCode = 0xA002;
        if (c.reply == Reply::Silent || c.reply == Reply::Damaged) {
            config.fault = c.reply == Reply::Silent ? boardsim::Fault::Silence : boardsim::Fault::WrongTrailer;
            config.faultQueries = {QUERY_SPECIAL_INFO};
            config.faultCount = 100;
        }
        ASSERT_TRUE(boardOnTheLine(config));
        link.m_protocol.m_nTransferMethod = c.reply == Reply::OneWay ? METHOD_SIMPLEX : METHOD_RESPONSE;
        link.m_protocol.m_nReplyTimeoutMs = linktest::kHeardTimeoutMs;
        // Over a two-way link Board Settings has read this board's device
        // record before; over a one-way link it holds none.
        if (c.reply != Reply::OneWay)
            ASSERT_TRUE(link.m_protocol.Handshake() == 1 && link.m_protocol.ReadDeviceInfo() == 1);
        // The silent board leaves only Special Size's read unanswered: that
        // wait alone is kept short.
        if (c.reply == Reply::Silent) link.m_protocol.m_nReplyTimeoutMs = linktest::kSilentTimeoutMs;
        const DeviceInfo device = c.reply == Reply::OneWay ? DeviceInfo{} : link.m_protocol.m_deviceInfo;
        const bool read = c.reply == Reply::Read;
        test::RecordingMessages boxes;
        Settled settled;
        size_t boxesAtShow = 0;
        Script script(*rig.board);
        script.Then("Special Size does not take the keyboard", [&] {
            auto* dlg = Shown<CSpecialSizeDlg>();
            if (!settled(dlg)) return false;
            boxesAtShow = boxes.messages.size();
            auto* width = static_cast<wxTextCtrl*>(dlg->FindWindow(CSpecialSizeDlg::IDC_WIDTH));
            EXPECT_EQ(width->GetValue().empty(), !read) << "a size the board did not give is shown";
            ClickOn(keys, dlg->FindWindow(CSpecialSizeDlg::IDC_SEND));
            return true;
        });
        script.Then("Set is not answered", [&] {
            return !link.ExchangeRunning() && boxes.messages.size() > boxesAtShow;
        });
        script.Then("Escape does not close Special Size", [&] {
            auto* dlg = Shown<CSpecialSizeDlg>();
            if (dlg && !settled(dlg)) return false;
            if (dlg) keys.Type(XK_Escape);
            return !dlg;
        });
        EXPECT_TRUE(script.Run([&] { CSpecialSizeDlg::Open(rig.frame, link, device, 0, false); }));
        ASSERT_EQ(boxes.messages.size(), read ? 1u : 2u);
        if (read) {
            EXPECT_EQ(boxes.messages.back(), LoadResString(IDS_SEND_INFO_DONE));
            ASSERT_EQ(rig.board->Downloads().size(), 1u);
            EXPECT_EQ(rig.board->StoredFile().size(), 34u);
        } else {
            EXPECT_EQ(boxes.messages.front().rfind(LoadResString(62396), 0), 0u) << "not said before the window";
            EXPECT_EQ(boxes.messages.back(), LoadResString(62397));
            EXPECT_TRUE(rig.board->Downloads().empty()) << "a record the board did not give was sent";
        }
    }
    link.m_protocol.m_nTransferMethod = METHOD_RESPONSE;
}

// A board on 127.0.0.1 that takes the connection and says nothing.
struct SilentTcpBoard {
    int listener = -1, peer = -1;
    uint16_t port = 0;
    SilentTcpBoard() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~SilentTcpBoard() {
        if (peer >= 0) ::close(peer);
        if (listener >= 0) ::close(listener);
    }
    // Bytes the program sent once connected (the request it now waits on).
    size_t Heard() {
        if (peer < 0) peer = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        if (peer < 0) return 0;
        char buffer[512];
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n > 0) m_heard += static_cast<size_t>(n);
        return m_heard;
    }

private:
    size_t m_heard = 0;
};

// A TCP listener whose one place in its queue is already taken: the
// program's connect gets no answer at all, as from an address that does not
// answer, and waits for its time-out.
struct UnansweredTcpAddress {
    int listener = -1, filler = -1;
    uint16_t port = 0;
    UnansweredTcpAddress() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener, 0) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return;
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (filler < 0 || ::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        port = ntohs(a.sin_port);
    }
    ~UnansweredTcpAddress() {
        if (filler >= 0) ::close(filler);
        if (listener >= 0) ::close(listener);
    }
};

// Connect's "Board Connection" window over a silent board, on a serial
// port and over TCP, and over a TCP connect nobody answers: Escape typed
// there cancels it as its Cancel does, at
// once and quietly (no box after the reply time-out), and its text says
// what it does from the start.
TEST_F(BoardDialogCancel, EscapeCancelsConnectsBoardConnectionWindow) {
    Rig& rig = *s_rig;
    test::RecordingMessages boxes;
    CLinkFrame& link = rig.Link();
    boardsim::SimBoard& board = *rig.board;
    CMainFrame& frame = *rig.frame;
    SilentTcpBoard tcp;
    ASSERT_NE(tcp.port, 0) << "no listening socket on 127.0.0.1";
    frame.m_runSerialConnect = [](CSerialConnectDlg& dlg) {
        dlg.m_nPort = kPort;
        dlg.m_nBaud = 115200;
        return true;
    };
    frame.m_runNetConnect = [&](CNetConnectDlg& dlg) {
        dlg.m_nNetMethod = NET_TCP;
        dlg.m_nBoardIp = 0x7F000001;
        return true;
    };
    UnansweredTcpAddress unanswered;
    ASSERT_NE(unanswered.port, 0) << "no full listening socket on 127.0.0.1";
    // First a board that answers: the status bar says so. A later Connect
    // that is stopped has read no board, and must not leave that standing.
    const auto status = [&] { return frame.GetStatusBar()->GetStatusText(0).utf8_string(); };
    const std::string connected = LoadResString(IDS_LINK_CONNECTED);
    link.CloseLink();
    link.m_protocol.m_nLinkKind = LINK_SERIAL;
    test::Menu(frame, ID_CONNECT);
    ASSERT_EQ(status(), connected) << "a board that answered Connect is not shown connected";
    ASSERT_TRUE(boxes.messages.empty()) << boxes.messages.front();
    // The board asked and silent, or the connect itself unanswered (Escape
    // while the link is still opening).
    struct Run {
        const char* what;
        int kind;
        bool connectAnswered;
    };
    for (const Run& run : {Run{"serial", LINK_SERIAL, true}, Run{"TCP", LINK_NETWORK, true},
                           Run{"TCP connect unanswered", LINK_NETWORK, false}}) {
        const int kind = run.kind;
        SCOPED_TRACE(run.what);
        boxes.messages.clear();
        link.CloseLink();
        link.m_protocol.m_nLinkKind = kind;
        link.m_nTcpPort = run.connectAnswered ? tcp.port : unanswered.port;
        // Only a stop ends a wait this long.
        link.m_protocol.m_nReplyTimeoutMs = 60000;
        std::string text;
        Script script(board);
        script.Then("the Board Connection window does not take the keyboard while the board is silent", [&] {
            CProgressWindow* wait = test::ShownProgress();
            const bool heard =
                !run.connectAnswered || (kind == LINK_SERIAL ? board.PendingBytes() > 0 : tcp.Heard() > 0);
            if (!wait || !heard || !Active(wait)) return false;
            wait->FlushDisplay();
            text = wait->GetText();
            keys.Type(XK_Escape);
            return true;
        });
        script.Then("Escape does not end the Board Connection window", [&] {
            if (test::ShownProgress()) return false;
            board.Hold(false);
            return true;
        });
        ASSERT_TRUE(test::PumpUntil([&] { return Active(rig.frame); }, 20000)) << "the main window has no keyboard";
        EXPECT_TRUE(script.Run([&] {
            board.Hold(true);
            wxGUIEventLoop loop;
            wxEventLoopActivator active(&loop);
            test::Menu(frame, ID_CONNECT);
        }));
        EXPECT_EQ(text, LoadResString(IDS_CONNECTING_BOARD));
        EXPECT_TRUE(frame.m_lastConnect.cancelled);
        EXPECT_NE(status(), connected) << "a stopped Connect leaves the board shown connected";
        for (const std::string& m : boxes.messages) ADD_FAILURE() << "a box after the stop: " << m;
        EXPECT_FALSE(link.CommandRunning());
        EXPECT_TRUE(frame.IsEnabled());
    }
    link.CloseLink();
    frame.m_runSerialConnect = nullptr;
    frame.m_runNetConnect = nullptr;
    ASSERT_TRUE(rig.FreshBoard());
}

} // namespace

int main(int argc, char** argv) { return orvix::test::RunProgramTests(argc, argv, "orvix_board_dialog_cancel"); }
