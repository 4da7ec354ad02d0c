// A command's failure box in front of its wait window, under a window
// manager: Transmit > Scenario against a board that does not answer and
// one that sends garbage before its settings. The box is the active
// window while the wait window is out of the way, and Enter typed through
// the X server closes it.
#include "orvix/app/tests/testing/pty_board.h"
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/link/link_constants.h"
#include "orvix/model/globals.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "orvix/controls/testing/x_keys.h"
#include <X11/Xatom.h>

using namespace orvix;

namespace {

// The title of the window the window manager has made active.
std::string ActiveWindowTitle() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {};
    std::string title;
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", 0);
    const Atom name = XInternAtom(d, "_NET_WM_NAME", 0);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", 0);
    auto property = [&](::Window w, Atom key, Atom type, unsigned char** data, unsigned long* count) {
        Atom actual = 0;
        int format = 0;
        unsigned long after = 0;
        return XGetWindowProperty(d, w, key, 0, 1024, 0, type, &actual, &format, count, &after, data) == 0 &&
               *data != nullptr;
    };
    unsigned char* data = nullptr;
    unsigned long count = 0;
    if (property(DefaultRootWindow(d), active, XA_WINDOW, &data, &count) && count == 1) {
        const ::Window w = *reinterpret_cast<::Window*>(data);
        XFree(data);
        data = nullptr;
        if (w != 0 && property(w, name, utf8, &data, &count)) title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    XCloseDisplay(d);
    return title;
}

TEST(BoxInFront, TheFailureBoxIsActiveAndTakesEnter) {
    test::WindowManager manager;
    ASSERT_TRUE(manager.Running()) << "openbox is needed";
    test::RunningProgram program;
    ASSERT_TRUE(program.Start());
    CMainFrame* frame = program.Frame();
    frame->m_link.m_protocol.m_nLinkKind = LINK_SERIAL;
    frame->m_link.m_protocol.m_nReplyTimeoutMs = 1500;
    g_scenarioItems.resize(1);
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());

    struct Case {
        const char* name;
        bool silent;             // nothing answers on the line
        boardsim::Fault fault;   // else a board with this fault on its settings reply
        int step;                // the failing step the caption names
    };
    const Case cases[] = {
        {"a board that does not answer", true, boardsim::Fault::None, 1},
        {"garbage before the settings reply", false, boardsim::Fault::GarbageBeforeHead, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<linktest::Pty> pty;
        std::unique_ptr<test::PtyBoard> board;
        if (c.silent) {
            pty = std::make_unique<linktest::Pty>();
            linktest::MapPort(23, pty->path);
        } else {
            boardsim::Config config;
            config.fault = c.fault;
            config.faultQueries = {QUERY_BOARD_SETTINGS};
            board = std::make_unique<test::PtyBoard>(23, config);
        }
        ASSERT_TRUE(frame->m_link.OpenLink(23, 115200));

        const std::string caption = LoadResString(IDS_COMM_ERROR) + " : " + std::to_string(c.step);
        std::string activeTitle;
        bool waitWindowUp = true, typed = false;
        wxStopWatch watch;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (typed) return;
            const std::string title = ActiveWindowTitle();
            if (title != caption && watch.Time() < 20000) return;
            // The box is up (or it never came in front: it is brought there
            // so that the command ends, and the test says why).
            typed = true;
            activeTitle = title;
            waitWindowUp = test::ShownProgress() != nullptr;
            if (title != caption)
                wxExecute("xdotool search --name \"" + wxString::FromUTF8(caption) + "\" windowactivate --sync",
                          wxEXEC_SYNC);
            keys.Type(XK_Return);
        });
        timer.Start(100);
        {
            wxGUIEventLoop loop;
            wxEventLoopActivator activate(&loop);
            test::Menu(*frame, ID_TRANSMIT_SCENARIO);
        }
        timer.Stop();
        EXPECT_TRUE(typed);
        EXPECT_EQ(activeTitle, caption) << "the box is the active window";
        EXPECT_FALSE(waitWindowUp) << "the wait window stays out of the box's way";
        test::Pump();
        EXPECT_EQ(test::ShownProgress(), nullptr);
        EXPECT_EQ(frame->m_bBusy, 0);
        frame->OnDisconnect();
        if (board) board->Stop();
    }
    g_scenarioItems.clear();
    program.Stop();
}

} // namespace

int main(int argc, char** argv) { return orvix::test::RunProgramTests(argc, argv, "orvix_box_in_front"); }
