// The simulation strip below the item list as a user meets it: the whole
// program from a fresh profile under a window manager (openbox), the window
// sized and maximised by the manager, the board changed through Settings >
// Screen Size and the sash dragged through the X server (XTest). Each check
// waits until the window has taken the size the manager gave it and the
// splitter has laid out the list, the sash and the strip for it.
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/editor/property_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <wx/dialog.h>
#include <wx/docview.h>
#include <wx/spinctrl.h>
#include <wx/splitter.h>
#include <wx/time.h>
#include <wx/timer.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include "orvix/controls/testing/x_keys.h"

using namespace orvix;

namespace {

test::WindowManager* g_wm = nullptr;

CMainFrame* Frame() { return test::RunningProgram::Frame(); }

class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A home nobody has used: no profile, no window place kept.
        ::setenv("HOME", test::ProgramHome().c_str(), 1);
        m_wm = std::make_unique<test::WindowManager>();  // before the first window
        g_wm = m_wm.get();
        ASSERT_TRUE(m_program.Start());
    }
    void TearDown() override {
        m_program.Stop();
        g_wm = nullptr;
        m_wm.reset();
    }

private:
    std::unique_ptr<test::WindowManager> m_wm;
    test::RunningProgram m_program;
};

wxDialog* ShownModalDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShown()) return d;
    return nullptr;
}

class SimulationStrip : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_wm && g_wm->Running()) << "openbox";
        ASSERT_TRUE(keys.Ok());
        ASSERT_NE(Frame(), nullptr);
        Frame()->Raise();
        ASSERT_TRUE(test::PumpUntil([] { return Frame()->IsActive(); }));
    }

    CSimulationBar& Bar() { return Frame()->m_wndSimBar; }
    wxSplitterWindow& Splitter() { return *Frame()->m_wndSplitter; }
    unsigned long XWindow() { return GDK_WINDOW_XID(gtk_widget_get_window(Frame()->GetHandle())); }

    // The list, the sash and the strip fill the window as it is on the X
    // server now: the size the manager gave it has reached the toolkit and
    // the splitter has laid its windows out for it.
    bool Settled() {
        CMainFrame* frame = Frame();
        GtkWidget* top = frame->GetHandle();
        const auto [width, height] = keys.WindowSize(XWindow());
        if (gtk_widget_get_allocated_width(top) != width || gtk_widget_get_allocated_height(top) != height)
            return false;
        wxSplitterWindow& splitter = Splitter();
        wxWindow* strip = Bar().GetStrip();
        wxWindow* led = Bar().GetLedWindow();
        if (!strip || !led || !splitter.IsSplit() || splitter.GetWindow2() != strip) return false;
        const wxRect s = strip->GetRect();
        return splitter.GetSize() == frame->GetClientSize() &&
               s.y == splitter.GetSashPosition() + splitter.GetSashSize() &&
               s.GetBottom() + 1 == splitter.GetClientSize().y && led->GetRect().GetBottom() + 1 == s.height;
    }
    // Waits for `done` (what the user's action leads to) and for the window
    // to settle, then lets the loop finish what is left for idle time.
    void Settle(const std::function<bool()>& done, const std::string& what) {
        ASSERT_TRUE(test::PumpUntil([&] { return done() && Settled(); })) << "never settled: " << what;
        test::Pump();
        ASSERT_TRUE(Settled()) << what;
    }

    void Resize(int width, int height) {
        keys.ResizeByWindowManager(XWindow(), width, height);
        Settle([&] { return keys.WindowSize(XWindow()) == std::make_pair(width, height); }, "resize");
    }
    void Maximize(bool maximize) {
        const auto before = keys.WindowSize(XWindow());
        keys.MaximizeByWindowManager(XWindow(), maximize);
        Settle([&] { return Frame()->IsMaximized() == maximize && keys.WindowSize(XWindow()) != before; },
               maximize ? "maximise" : "restore");
    }
    // Settings > Screen Size by its keys (Alt+S, Enter on its first entry);
    // in the dialog a click into "Modules across", `across` typed over its
    // value, Tab, and Enter once the field has taken it.
    void ScreenSize(int across) {
        const std::string title = std::to_string(across * Frame()->EditorSettingsBlock().MODULEX) + " x ";
        enum { kField, kValue, kDone } stage = kField;
        int polls = 0;
        // The dialog runs its own loop inside the wait below, whose bound
        // does not come round while the dialog is up: a key lost on a busy
        // machine would leave it open for good. Past its limit the dialog
        // is ended here, saying where it stood.
        wxLongLong shownAt = 0;
        std::string fault;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            auto* d = dynamic_cast<CScreenSizeDlg*>(ShownModalDialog());
            if (!d) return;
            const wxLongLong now = wxGetLocalTimeMillis();
            if (shownAt == 0) shownAt = now;
            if (now - shownAt > 60000) {
                const wxWindow* focus = wxWindow::FindFocus();
                fault = "the Screen Size dialog stood open at stage " + std::to_string(stage) +
                        (d->IsActive() ? ", active" : ", never active") + ", the focus on " +
                        (focus ? focus->GetName().utf8_string() : "nothing") + ", its field holding " +
                        std::to_string(d->m_spin[0]->GetValue());
                stage = kDone;
                d->EndModal(wxID_CANCEL);
                return;
            }
            if (!d->IsActive()) return;
            wxSpinCtrl* field = d->m_spin[0];
            if (stage == kField && wxWindow::FindFocus() == field) {
                keys.Type(XK_a, true);
                keys.TypeText(std::to_string(across));
                keys.Type(XK_Tab);
                stage = kValue;
            } else if (stage == kField && polls++ % 20 == 0) {
                // Again now and then: the manager may still be placing the dialog.
                const wxRect r = field->GetScreenRect();
                keys.Click(r.x + r.width / 4, r.y + r.height / 2);
            } else if (stage == kValue && field->GetValue() == across && wxWindow::FindFocus() != field) {
                keys.Type(XK_Return);
                stage = kDone;
            }
        });
        bool menuOpen = false;
        auto opened = [&](wxMenuEvent& e) {
            menuOpen = true;
            e.Skip();
        };
        Frame()->Bind(wxEVT_MENU_OPEN, opened);
        poll.Start(50);
        keys.Type(XK_s, false, false, true);
        const bool menu = test::PumpUntil([&] { return menuOpen; });
        Frame()->Unbind(wxEVT_MENU_OPEN, opened);
        ASSERT_TRUE(menu) << "x-focus " << keys.FocusName();
        keys.Type(XK_Return);
        Settle([&] { return stage == kDone && !ShownModalDialog() && Bar().Title().rfind(title, 0) == 0; },
               "Screen Size " + title);
        poll.Stop();
        if (!fault.empty()) ADD_FAILURE() << fault;
        if (HasFatalFailure()) ADD_FAILURE() << "dialog stage " << stage << ", strip " << Bar().Title();
    }

    // Every row of the board's picture lies in the LED area, and the area
    // is no higher than the picture and its margin (5 pixels above and
    // below): the list has the rest. Never more than half the splitter.
    void ExpectWholeBoard() {
        CSimulationBar& bar = Bar();
        const int zoom = bar.m_nZoomY;
        const int picture = bar.Layout().pictureHeight * zoom;
        const wxRect where = bar.PictureRect();
        const int area = bar.GetLedWindow()->GetClientSize().y;
        const int shown = std::max(0, std::min(area - where.y, picture) - std::max(0, -where.y));
        EXPECT_EQ(shown, picture) << "picture rows shown: " << shown / zoom << " of " << picture / zoom
                                  << " (LED area " << area << " pixels high)";
        EXPECT_EQ(area, picture + 10);
        EXPECT_LE(bar.GetStrip()->GetSize().y, Splitter().GetClientSize().y / 2);
    }

    test::XKeys keys;
};

// From a fresh start at the window's first size, at another size, maximised
// and after a new board size (wider than the screen: zoom 1, every row
// still shown), the strip shows the whole board.
TEST_F(SimulationStrip, ShowsTheWholeBoardAtEverySize) {
    const struct {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"fresh start", [this] { Settle([] { return true; }, "start"); }},
        {"window of 820 x 560", [this] { Resize(820, 560); }},
        {"maximised", [this] { Maximize(true); }},
        {"1000 x 4 modules, maximised", [this] { ScreenSize(1000); }},
        {"1000 x 4 modules, restored", [this] { Maximize(false); }},
        {"16 x 4 modules", [this] { ScreenSize(16); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        if (HasFatalFailure()) return;
        ExpectWholeBoard();
    }
}

// A height the user drags the strip to stays when the window changes size
// and when File > New makes the strip again; a new board size fits the
// strip to the new picture. (The window leaves the editor room above its
// least height for the drag: the sash stops there.)
TEST_F(SimulationStrip, KeepsTheHeightTheUserDragsItToUntilTheBoardChanges) {
    Resize(800, 680);
    wxSplitterWindow& splitter = Splitter();
    const int before = splitter.GetSashPosition();
    const wxPoint sash =
        splitter.ClientToScreen(wxPoint(splitter.GetClientSize().x / 2, before + splitter.GetSashSize() / 2));
    keys.MovePointer(sash.x, sash.y);
    keys.PressButton(true);
    ASSERT_TRUE(test::PumpUntil([&] { return splitter.HasCapture(); })) << "the sash was not taken";
    for (int step = 1; step <= 6; ++step) {
        // The toolkit keeps only the newest pointer motion of each frame it
        // draws; on a loaded machine one can be passed over for an older
        // one. The pointer is nudged and put back until the sash follows.
        const auto followed = [&] { return splitter.GetSashPosition() <= before - 10 * step; };
        keys.MovePointer(sash.x, sash.y - 10 * step);
        bool moved = test::PumpUntil(followed, 2000);
        for (int nudge = 0; !moved && nudge < 30; ++nudge) {
            keys.MovePointer(sash.x + 1, sash.y - 10 * step);
            keys.MovePointer(sash.x, sash.y - 10 * step);
            moved = test::PumpUntil(followed, 2000);
        }
        EXPECT_TRUE(moved) << "the sash did not follow the pointer at step " << step << ": at "
                           << splitter.GetSashPosition() << ", from " << before;
    }
    keys.PressButton(false);
    ASSERT_TRUE(test::PumpUntil([&] { return !splitter.HasCapture(); }));
    Settle([] { return true; }, "drag");
    const int chosen = Bar().GetStrip()->GetSize().y;
    EXPECT_EQ(splitter.GetSashPosition(), before - 60);

    Resize(900, 700);
    EXPECT_EQ(Bar().GetStrip()->GetSize().y, chosen) << "after a new window size";

    wxWindow* old = Bar().GetStrip();
    auto destroyed = std::make_shared<bool>(false);
    old->Bind(wxEVT_DESTROY, [destroyed, old](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == old) *destroyed = true;
        e.Skip();
    });
    if (wxDocument* doc = Frame()->GetDocumentManager()->GetCurrentDocument()) doc->Modify(false);
    keys.Type(XK_n, true);  // File > New
    Settle([&] { return *destroyed; }, "File > New");
    EXPECT_EQ(Bar().GetStrip()->GetSize().y, chosen) << "after File > New";

    ScreenSize(20);
    ExpectWholeBoard();
}

} // namespace

// A Korean system: the program's own resources, no language module.
int main(int argc, char** argv) {
    ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);
    return orvix::test::RunProgramTests(argc, argv, "orvix_strip", "ko_KR.UTF-8");
}
