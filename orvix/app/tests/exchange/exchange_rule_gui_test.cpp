// One board exchange at a time, a line that goes away, and the questions
// and texts of the board menu, in the running program (Xvfb): a transmit
// waiting on a silent board while every other board command and the clock
// tick are fired; a pulled serial adapter plugged in again under the same
// path; Transmit > Initialise asking first; Cancel in the wait window of
// each command that waits for a silent board; the board information
// dialog's numbers and English module names.
#include "orvix/app/tests/testing/pty_board.h"
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/controls/progress_window.h"
#include "orvix/link/board_commands.h"
#include "orvix/link/ui/board_info_dlg.h"
#include "orvix/link/ui/comm_setup_dlg.h"
#include "orvix/link/ui/no_accident_dlg.h"
#include "orvix/link/ui/serial_connect_dlg.h"
#include "orvix/link/ui/xml_setup_dlg.h"
#include "orvix/model/globals.h"
#include "platform/resources.h"
#include "platform/ui_services.h"
#include "transfer_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <unistd.h>

#include "orvix/controls/testing/x_keys.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 23;

using test::Pump;

// The stable path of the adapter: a link the test points at a terminal.
struct DevicePath {
    fs::path path = test::ProgramHome() / "ttyUSB-adapter";
    void PointAt(const std::string& terminal) {
        std::error_code ec;
        fs::remove(path, ec);
        fs::create_symlink(terminal, path);
    }
};

struct Command {
    int id;
    const char* name;
};
// Every board command of the menus; each would reach the line, open a
// dialog or change the link if it started.
const Command kBoardCommands[] = {
    {ID_TRANSMIT_SCENARIO, "Transmit > Scenario"},
    {ID_TRANSMIT_TIME, "Transmit > Time"},
    {ID_TRANSMIT_INIT, "Transmit > Initialise"},
    {ID_TRANSMIT_PROGRAM, "Transmit > Program"},
    {ID_REGISTERED_SCENARIOS, "Transmit > Registered scenarios"},
    {ID_SD_OUTPUT, "Transmit > SD card output"},
    {ID_SD_FORMAT, "Transmit > SD card format"},
    {ID_CONNECT, "Connect"},
    {ID_DISCONNECT, "Disconnect"},
    {ID_COMM_SETUP, "Communication method"},
    {ID_SPEED_RESET, "Speed reset"},
    {ID_BOARD_SETTINGS, "Board settings"},
    {ID_BOARD_INFO, "Board information"},
    {ID_NOACCIDENT_SETTING, "Accident-free settings"},
    {ID_DEPT_NOACCIDENT_SETTING, "Departmental accident-free settings"},
    {ID_XML_SETTING, "External information settings"},
};

bool Enabled(CMainFrame& frame, int id) {
    wxUpdateUIEvent e(CMainFrame::WxCommandId(id));
    e.SetEventObject(&frame);
    frame.ProcessWindowEvent(e);
    return !e.GetSetEnabled() || e.GetEnabled();
}

// What waits on the board's side of the line now, without waiting for more.
std::vector<uint8_t> Waiting(int fd) {
    std::vector<uint8_t> out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return out;
        uint8_t buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return out;
        out.insert(out.end(), buf, buf + n);
    }
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// Whether a key typed now reaches the modal `box`: the toolkit hands it
// the keys of every window of the program once it holds the grab, and the
// keyboard is at one of them (there being no window manager, at the window
// the toolkit last gave it to, or under the pointer).
bool KeysReach(GtkWindow* box) {
    if (gtk_grab_get_current() != GTK_WIDGET(box)) return false;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(box));
    Display* d = GDK_WINDOW_XDISPLAY(window);
    ::Window focus = 0, root = 0, child = 0;
    int revert = 0, rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == PointerRoot && XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask))
        focus = child;
    return focus != 0 && gdk_x11_window_lookup_for_display(gdk_window_get_display(window), focus) != nullptr;
}

// The toolkit's message box while one is mapped.
GtkWindow* ShownBox() {
    GtkWindow* shown = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l && !shown; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) shown = GTK_WINDOW(l->data);
    g_list_free(windows);
    return shown;
}

std::string StatusText(CMainFrame& frame) { return frame.GetStatusBar()->GetStatusText(0).utf8_string(); }

TEST(ExchangeRule, OneBoardExchangeAtATime) {
    test::RunningProgram program;
    ASSERT_TRUE(program.Start());
    CMainFrame* frame = program.Frame();
    CBoardProtocol& engine = frame->m_link.m_protocol;
    engine.m_nLinkKind = LINK_SERIAL;
    g_scenarioItems.resize(1);
    // Every seam counts: a command that started would show here.
    int seams = 0;
    frame->m_runSerialConnect = [&](CSerialConnectDlg&) { return ++seams, false; };
    frame->m_runCommSetup = [&](CCommSetupDlg&) { return ++seams, false; };
    frame->m_runNoAccidentDlg = [&](CNoAccidentDlg&) { return ++seams, wxID_CANCEL; };
    frame->m_runDeptNoAccidentDlg = [&](CDeptNoAccidentDlg&) { return ++seams, wxID_CANCEL; };
    frame->m_runXmlSetup = [&](CXmlSetupDlg&) { ++seams; };
    frame->m_chooseFolder = [&](const std::string&) { return ++seams, std::string(); };
    frame->m_runRegisteredScenarioDlg = [&](CDirectScenarioList&) { ++seams; };

    {
        // A transmit waits on a board that answers nothing; the test keeps
        // the board's side of the line and reads all that reaches it.
        test::RecordingMessages recorder;
        linktest::Pty pty;
        linktest::MapPort(kPort, pty.path);
        ASSERT_TRUE(frame->m_link.OpenLink(kPort, 115200));
        engine.m_nReplyTimeoutMs = 3000;
        const std::string refused = LoadResString(IDS_EXCHANGE_RUNNING);
        bool progressAtOnce = false, frameDisabled = false, fired = false;
        std::vector<std::string> greyed, notRefused;
        // What reached the board's side of the line.
        std::vector<uint8_t> line;
        // Once the probe is on the line the transmit waits for the board:
        // every other command is tried then, however long the compile
        // before it took.
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (fired) return;
            Append(line, Waiting(pty.master));
            if (line.size() < HANDSHAKE_PROBE.size()) return;
            fired = true;
            progressAtOnce = test::ShownProgress() != nullptr;
            frameDisabled = !frame->IsEnabled();
            for (const Command& c : kBoardCommands) {
                if (Enabled(*frame, c.id)) greyed.push_back(std::string(c.name) + " not greyed");
                // Fired anyway (a stray accelerator, a toolbar that was
                // not refreshed): it says why and does nothing.
                frame->SetStatusText("", 0);
                test::Menu(*frame, c.id);
                if (StatusText(*frame) != refused) notRefused.push_back(c.name);
            }
            // The clock timer's tick inside the wait.
            wxTimer clock(frame, TIMER_TIME_SEND);
            wxTimerEvent tick(clock);
            frame->ProcessWindowEvent(tick);
        });
        timer.Start(20);
        {
            wxGUIEventLoop loop;
            wxEventLoopActivator active(&loop);
            test::Menu(*frame, ID_TRANSMIT_SCENARIO);
        }
        timer.Stop();
        ASSERT_TRUE(fired) << "the probe never reached the line during the wait";
        EXPECT_TRUE(progressAtOnce) << "the progress window is up before the first wait ends";
        EXPECT_TRUE(frameDisabled);
        EXPECT_EQ(greyed, std::vector<std::string>{});
        EXPECT_EQ(notRefused, std::vector<std::string>{});
        EXPECT_EQ(seams, 0);
        EXPECT_TRUE(recorder.questions.empty());
        // On the line: the transmit's handshake probe and nothing else.
        Append(line, linktest::ReadFor(pty.master, 4096, 500));
        EXPECT_EQ(line, std::vector<uint8_t>(HANDSHAKE_PROBE.begin(), HANDSHAKE_PROBE.end()));
        // The transmit's own answer: the board did not answer the handshake.
        EXPECT_EQ(recorder.messages, std::vector<std::string>{LoadResString(IDS_NO_BOARD_REPLY)});
        EXPECT_TRUE(frame->m_link.m_comm.IsOpen());
        // Over: the commands are there again.
        EXPECT_EQ(frame->m_bBusy, 0);
        for (int id : {ID_TRANSMIT_TIME, ID_TRANSMIT_INIT, ID_BOARD_SETTINGS, ID_DISCONNECT, ID_COMM_SETUP})
            EXPECT_TRUE(Enabled(*frame, id)) << id;
        EXPECT_FALSE(Enabled(*frame, ID_CONNECT)) << "the link is open";
        frame->OnDisconnect();
    }
    {
        // Every command that waits for a silent board before its dialog or
        // its answer shows the progress window during the wait; Cancel
        // there ends the command quietly: no box, nothing more on the line,
        // the link free for the next command.
        struct Case {
            int id;
            const char* name;
            unsigned title;
        };
        const Case cases[] = {
            {ID_TRANSMIT_SCENARIO, "Transmit > Scenario", IDS_TRANSMIT_TITLE},
            {ID_TRANSMIT_TIME, "Transmit > Time", IDS_SEND_TIME},
            {ID_TRANSMIT_INIT, "Transmit > Initialise", IDS_INIT_BOARD},
            {ID_BOARD_SETTINGS, "Board settings", IDS_BOARD_CONNECTION},
            {ID_BOARD_INFO, "Board information", IDS_BOARD_CONNECTION},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            test::RecordingMessages recorder;
            recorder.answers = {true};  // Initialise: yes
            linktest::Pty pty;
            linktest::MapPort(kPort, pty.path);
            ASSERT_TRUE(frame->m_link.OpenLink(kPort, 115200));
            // Long enough that only the Cancel can end the wait.
            engine.m_nReplyTimeoutMs = 60000;
            std::string title;
            std::vector<uint8_t> beforeCancel;
            bool cancelled = false;
            // Cancel once the command waits: its request on the line and
            // the wait window shown.
            wxTimer timer;
            timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                if (cancelled) return;
                Append(beforeCancel, Waiting(pty.master));
                CProgressWindow* progress = test::ShownProgress();
                if (!progress || beforeCancel.empty()) return;
                cancelled = true;
                title = progress->GetTitleText();
                wxWindow* cancel = progress->FindWindow(CProgressWindow::IDC_CANCEL);
                wxCommandEvent click(wxEVT_BUTTON, CProgressWindow::IDC_CANCEL);
                click.SetEventObject(cancel);
                cancel->GetEventHandler()->AddPendingEvent(click);
            });
            timer.Start(20);
            {
                wxGUIEventLoop loop;
                wxEventLoopActivator active(&loop);
                test::Menu(*frame, c.id);
            }
            timer.Stop();
            ASSERT_TRUE(cancelled) << "the command ended without waiting for the board";
            EXPECT_EQ(title, LoadResString(c.title)) << "the progress window is up during the wait";
            EXPECT_EQ(recorder.messages, std::vector<std::string>{});
            Pump();
            EXPECT_EQ(linktest::ReadFor(pty.master, 4096, 300), std::vector<uint8_t>{}) << "nothing after the Cancel";
            EXPECT_EQ(test::ShownProgress(), nullptr);
            EXPECT_EQ(frame->m_bBusy, 0);
            EXPECT_FALSE(engine.IsBusy());
            EXPECT_TRUE(frame->IsEnabled());
            for (const Case& other : cases) EXPECT_TRUE(Enabled(*frame, other.id)) << other.name;
            frame->OnDisconnect();
        }
        engine.m_nReplyTimeoutMs = linktest::kHeardTimeoutMs;
    }
    {
        // Transmit > Initialise asks first, No as the default; No sends
        // nothing, Yes initialises.
        test::RecordingMessages recorder;
        {
            // The program's question box: Enter typed through the X server
            // accepts the plain question and declines this one. Each box
            // gets one Enter, once a key would reach it.
            test::XKeys keys;
            ASSERT_TRUE(keys.Ok());
            GtkWindow* typedInto = nullptr;  // cleared when that box goes
            GtkWindow* waitingFor = nullptr;
            wxStopWatch since;
            wxTimer poll;
            poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                GtkWindow* box = ShownBox();
                if (!box || box == typedInto) return;
                if (box != waitingFor) {
                    waitingFor = box;
                    since.Start();
                } else if (since.Time() > 60000) {
                    // Never given the keyboard: closed, so that the test ends.
                    ADD_FAILURE() << "the box never took the keyboard; it is at " << keys.FocusName();
                    typedInto = box;
                    g_object_add_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&typedInto));
                    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
                    return;
                }
                GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(box));
                int x = 0, y = 0;
                gdk_window_get_origin(window, &x, &y);
                keys.MovePointer(x + gdk_window_get_width(window) / 2, y + gdk_window_get_height(window) / 2);
                if (!KeysReach(box)) return;
                waitingFor = nullptr;
                typedInto = box;
                g_object_add_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&typedInto));
                keys.Type(XK_Return);
            });
            poll.Start(50);
            EXPECT_TRUE(recorder.Real().AskYesNo("Enter?", "Orvix"));
            EXPECT_FALSE(recorder.Real().AskYesNoDefaultNo(LoadResString(IDS_ASK_INIT_BOARD), "Orvix"));
            poll.Stop();
            if (typedInto) g_object_remove_weak_pointer(G_OBJECT(typedInto), reinterpret_cast<gpointer*>(&typedInto));
            Pump();
        }
        test::PtyBoard board(kPort);
        ASSERT_TRUE(frame->m_link.OpenLink(kPort, 115200));
        const std::string question = LoadResString(IDS_ASK_INIT_BOARD);
        test::Menu(*frame, ID_TRANSMIT_INIT);
        EXPECT_EQ(recorder.defaultNo, std::vector<std::string>{question});
        Pump();
        EXPECT_TRUE(board.Requests().empty());
        EXPECT_TRUE(recorder.messages.empty());
        recorder.answers = {true};
        test::Menu(*frame, ID_TRANSMIT_INIT);
        EXPECT_EQ(recorder.defaultNo.size(), 2u);
        EXPECT_EQ(board.Requests(), (std::vector<int>{0x3F, QUERY_INIT}));
        EXPECT_EQ(recorder.messages, std::vector<std::string>{LoadResString(IDS_INIT_BOARD_DONE)});
        frame->OnDisconnect();
        board.Stop();
    }
    {
        // A serial adapter pulled while connected: the link closes itself
        // and the status bar says so; Connect comes back and opens the
        // adapter plugged in again under the same path.
        test::RecordingMessages recorder;
        DevicePath device;
        auto first = std::make_unique<linktest::Pty>();
        device.PointAt(first->path);
        linktest::MapPort(kPort, device.path.string());
        ASSERT_TRUE(frame->m_link.OpenLink(kPort, 115200));
        EXPECT_FALSE(Enabled(*frame, ID_CONNECT));
        first.reset();
        EXPECT_TRUE(test::PumpUntil([&] { return frame->m_link.m_bLinkOpen == 0; }));
        EXPECT_FALSE(frame->m_link.m_comm.IsRunning());
        EXPECT_NE(StatusText(*frame).find(device.path.string()), std::string::npos) << StatusText(*frame);
        EXPECT_TRUE(Enabled(*frame, ID_CONNECT));
        EXPECT_FALSE(Enabled(*frame, ID_TRANSMIT_TIME));
        EXPECT_TRUE(recorder.messages.empty());

        linktest::Pty second;
        device.PointAt(second.path);
        boardsim::SimBoard board(second.TakeMaster(), boardsim::Config{});
        board.Start();
        engine.m_nReplyTimeoutMs = linktest::kHeardTimeoutMs;
        frame->m_runSerialConnect = [](CSerialConnectDlg& dlg) {
            dlg.m_nPort = kPort;
            dlg.m_nBaud = 115200;
            return true;
        };
        test::Menu(*frame, ID_CONNECT);
        EXPECT_EQ(frame->m_link.m_bLinkOpen, 1);
        EXPECT_FALSE(frame->m_lastConnect.failed);
        EXPECT_EQ(board.Requests(), (std::vector<int>{0x3F, QUERY_DEVICE_INFO, QUERY_SPECIAL_INFO}));
        // A confirmed Connect says so, in place of the failed one's words.
        EXPECT_EQ(StatusText(*frame), LoadResString(IDS_LINK_CONNECTED));
        frame->m_runSerialConnect = nullptr;
        frame->OnDisconnect();
        board.Stop();
    }
    {
        // The board information dialog in English: spin controls that show
        // their numbers, and module names without Korean.
        test::RecordingMessages recorder;
        CBoardInfoDlg dlg(frame, frame->m_link, false);
        dlg.m_deviceInfo.modelCode = 0xDA11;
        dlg.m_deviceInfo.appVersion = 400;
        dlg.m_settings.imageFormat = 2;
        dlg.m_settings.openTime = PackBcdTime(7, 45);
        dlg.m_settings.closeTime = PackBcdTime(22, 5);
        dlg.InitDialog();
        dlg.Show();
        Pump();
        if (const char* folder = std::getenv("ORVIX_DIALOG_SCREENSHOTS"); folder && *folder) {
            // Only for the pictures: the screen as the user sees it.
            for (int i = 0; i < 20; ++i) {
                dlg.Update();
                Pump();
                wxMilliSleep(25);
            }
            const wxRect r = dlg.GetScreenRect();
            wxExecute(wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s/dialog-176-en.png", r.width,
                                       r.height, r.x, r.y, folder),
                      wxEXEC_SYNC);
        }
        struct Spin {
            int id;
            int value;
        };
        const Spin spins[] = {{CBoardInfoDlg::IDC_OPEN_HOUR, 7}, {CBoardInfoDlg::IDC_OPEN_MINUTE, 45},
                              {CBoardInfoDlg::IDC_CLOSE_HOUR, 22}, {CBoardInfoDlg::IDC_CLOSE_MINUTE, 5},
                              {CBoardInfoDlg::IDC_WIDTH, -1}, {CBoardInfoDlg::IDC_HEIGHT, -1}};
        for (const Spin& s : spins) {
            auto* spin = dynamic_cast<wxSpinCtrl*>(dlg.FindWindow(s.id));
            ASSERT_NE(spin, nullptr) << s.id;
            const int value = s.value >= 0 ? s.value : spin->GetValue();
            EXPECT_EQ(spin->GetValue(), value) << s.id;
            EXPECT_EQ(spin->GetTextValue(), wxString::Format("%d", value)) << s.id;
            // Wide enough for its largest number beside its buttons.
            const int needed = spin->GetSizeFromTextSize(spin->GetTextExtent(wxString::Format("%d", spin->GetMax())).x).x;
            EXPECT_GE(spin->GetSize().x, needed) << s.id;
        }
        auto* modules = dynamic_cast<wxChoice*>(dlg.FindWindow(CBoardInfoDlg::IDC_MODULE));
        ASSERT_NE(modules, nullptr);
        ASSERT_GT(modules->GetCount(), 0u);
        EXPECT_EQ(modules->GetString(0).utf8_string(), "Standard 1/16duty 3Color");
        for (unsigned i = 0; i < modules->GetCount(); ++i) EXPECT_TRUE(modules->GetString(i).IsAscii()) << i;
        dlg.Hide();
        EXPECT_TRUE(recorder.messages.empty());
    }
    g_scenarioItems.clear();
    program.Stop();
}

} // namespace

int main(int argc, char** argv) { return orvix::test::RunProgramTests(argc, argv, "orvix_exchange_rule"); }
