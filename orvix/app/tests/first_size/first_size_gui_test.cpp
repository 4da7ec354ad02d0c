// The main window whole at the size it first opens with, as a person meets
// it: the whole program from a fresh profile under a window manager
// (openbox), driven by keys and clicks through the X server, each start in
// a child process of its own.
// - The toolbar shows every button, with no overflow menu, in each
//   interface language at the first size (900 x 800) and 1024 pixels wide;
//   the effect properties show their preview and Play button at the first
//   size at zoom 1 and 3.
// - Narrowed as far as it goes, by a pager or by the program, the window
//   stops at its least width, where every control of the form is whole
//   and every button of the tool bar is on it, in each interface language,
//   and the toolkit complains of nothing.
// - The pointer on a tool bar button shows its command's prompt in the
//   status bar.
// - A scenario named on the command line that cannot be opened is told in a
//   box centred over the main window, laid out, with its commands' states;
//   the toolkit complains of nothing on the error output.
// - The first painted toolbar shows the states the scenario gives it.
// - Screen Size with 1000 (or 100000) modules across draws nothing outside
//   its preview box.
// - A window too small for the board at its zoom scrolls the board in the
//   simulation strip.
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/editor/editor_form.h"
#include "orvix/editor/property_dialogs.h"
#include "orvix/model/editor_geometry.h"
#include "orvix/model/language_choice.h"
#include "orvix/model/property_values.h"
#include "platform/program_paths.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/splitter.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

#include "orvix/controls/testing/gui_shots.h"
#include "orvix/controls/testing/x_keys.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// Thirty seconds for anything the toolkit or the window manager must do: a
// busy machine is slow, never wrong.
constexpr long kDeadlineMs = 30000;

struct Start {
    int language = LANGUAGE_ENGLISH;
    int zoom = 1;
    int panelX = 256;  // the board's width in pixels
};

// A user nobody has seen before, of `start`'s language and zoom; the
// program's modules from the build.
fs::path FreshUser(const Start& start, const std::string& name) {
    const fs::path home = test::ProgramHome() / name;
    fs::remove_all(home);
    test::UseHome(home);
    test::UseSystemLocale("C.UTF-8");
    ::setenv("HOME", home.c_str(), 1);
    const fs::path profile = home / "config" / "Local AppWizard-Generated Applications" / "Orvix.profile";
    fs::create_directories(profile.parent_path());
    std::ofstream(profile) << "ORVIX-PROFILE 1\n[Language]\nlanguage=i:" << start.language
                           // The folder pane opens on the system's pictures, never a user's home.
                           << "\n[GLOBAL]\nIMAGEDIR=s:/usr/share/pixmaps/\nDOTX=i:" << start.zoom
                           << "\nDOTY=i:" << start.zoom << "\nPANELX=i:" << start.panelX << "\n#end\n";
    SetAssetFolder(std::string(ORVIX_BINARY_DIR) + "/bin/");
    return home;
}

CMainFrame* Frame() { return test::RunningProgram::Frame(); }

// What the toolkit and the program write to the error output goes to
// `file` from now on.
bool WriteErrorsTo(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 2) < 0) return false;
    ::close(fd);
    return true;
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The error output written to `file` holds no critical message nor warning
// of the toolkit.
void ExpectNoToolkitComplaint(const fs::path& file) {
    const std::string output = ReadText(file);
    EXPECT_EQ(output.find("Gtk-CRITICAL"), std::string::npos) << output;
    EXPECT_EQ(output.find("Gtk-WARNING"), std::string::npos) << output;
}

unsigned long XWindowOf(wxWindow* w) { return GDK_WINDOW_XID(gtk_widget_get_window(w->GetHandle())); }

// The window as the X server has it now has reached the toolkit, and the
// form, the sash and the strip are laid out for it.
bool Settled(test::XKeys& keys) {
    CMainFrame* frame = Frame();
    if (!frame || !frame->IsShownOnScreen()) return false;
    GtkWidget* top = frame->GetHandle();
    const auto [width, height] = keys.WindowSize(XWindowOf(frame));
    if (gtk_widget_get_allocated_width(top) != width || gtk_widget_get_allocated_height(top) != height) return false;
    wxSplitterWindow* splitter = frame->m_wndSplitter;
    wxWindow* strip = frame->m_wndSimBar.GetStrip();
    return splitter->GetSize() == frame->GetClientSize() && strip && splitter->IsSplit() &&
           strip->GetRect().GetBottom() + 1 == splitter->GetClientSize().y;
}

void Settle(test::XKeys& keys, const std::function<bool()>& done = [] { return true; }) {
    const auto where = [&] {
        CMainFrame* frame = Frame();
        if (!frame) return std::string("no window");
        const auto [width, height] = keys.WindowSize(XWindowOf(frame));
        GtkWidget* top = frame->GetHandle();
        return "the server has " + std::to_string(width) + " x " + std::to_string(height) + ", the toolkit " +
               std::to_string(gtk_widget_get_allocated_width(top)) + " x " +
               std::to_string(gtk_widget_get_allocated_height(top)) + ", least " +
               std::to_string(frame->GetMinSize().x) + " x " + std::to_string(frame->GetMinSize().y) +
               ", the form " + std::to_string(frame->m_wndEditor->GetClientSize().x) + " wide";
    };
    ASSERT_TRUE(test::PumpUntil([&] { return done() && Settled(keys); }, kDeadlineMs))
        << "the window never settled: " << where();
    test::Pump();
    ASSERT_TRUE(Settled(keys)) << where();
}

// Starts the program and waits until its window is active and laid out:
// 0, or the exit status that says what could not start.
int StartSettled(test::XKeys& keys, test::RunningProgram& program) {
    if (!keys.Ok()) return 2;
    if (!program.Start()) return 3;
    Frame()->Raise();
    EXPECT_TRUE(test::PumpUntil([] { return Frame()->IsActive(); }, kDeadlineMs));
    Settle(keys);
    return 0;
}

// The toolkit's bar inside the main toolbar's window.
GtkToolbar* MainToolbar() {
    GtkWidget* w = Frame()->GetToolBar()->GetHandle();
    while (w && !GTK_IS_TOOLBAR(w) && GTK_IS_BIN(w)) w = gtk_bin_get_child(GTK_BIN(w));
    return w && GTK_IS_TOOLBAR(w) ? GTK_TOOLBAR(w) : nullptr;
}

// The toolbar's buttons by label: enabled or not, as the toolkit draws them.
std::map<std::string, bool> ToolStates(GtkToolbar* bar) {
    std::map<std::string, bool> states;
    for (int i = 0, n = gtk_toolbar_get_n_items(bar); i < n; ++i) {
        GtkToolItem* item = gtk_toolbar_get_nth_item(bar, i);
        if (!GTK_IS_TOOL_BUTTON(item)) continue;
        const gchar* label = gtk_tool_button_get_label(GTK_TOOL_BUTTON(item));
        states[label ? label : ""] = gtk_widget_get_sensitive(GTK_WIDGET(item));
    }
    return states;
}

// The label of a command's button in the running language.
std::string ToolLabel(int command) {
    const wxToolBarToolBase* tool = Frame()->GetToolBar()->FindById(CMainFrame::WxCommandId(command));
    return tool ? tool->GetLabel().utf8_string() : std::string();
}

// The buttons with no scenario item and nothing on the clipboard: nothing
// to cut, copy, paste or stop.
const int kIdleDisabled[] = {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_STOP};

void ExpectIdleStates(const std::map<std::string, bool>& states, const std::string& when) {
    for (int command : kIdleDisabled) {
        const auto it = states.find(ToolLabel(command));
        ASSERT_NE(it, states.end()) << ToolLabel(command);
        EXPECT_FALSE(it->second) << ToolLabel(command) << " enabled " << when;
    }
    const auto run = states.find(ToolLabel(ID_RUN));
    ASSERT_NE(run, states.end());
    EXPECT_TRUE(run->second) << "Run disabled " << when;
}

// Every button of the toolbar is on it: none went into the overflow menu.
void ExpectWholeToolbar() {
    GtkToolbar* bar = MainToolbar();
    ASSERT_NE(bar, nullptr);
    const int barWidth = gtk_widget_get_allocated_width(GTK_WIDGET(bar));
    for (int i = 0, n = gtk_toolbar_get_n_items(bar); i < n; ++i) {
        GtkWidget* item = GTK_WIDGET(gtk_toolbar_get_nth_item(bar, i));
        const char* label = GTK_IS_TOOL_BUTTON(item) ? gtk_tool_button_get_label(GTK_TOOL_BUTTON(item)) : "|";
        EXPECT_TRUE(gtk_widget_get_child_visible(item) && gtk_widget_get_mapped(item))
            << "\"" << (label ? label : "") << "\" is in the overflow menu";
        GtkAllocation a;
        gtk_widget_get_allocation(item, &a);
        EXPECT_LE(a.x + a.width, barWidth) << label;
    }
}

// The effect properties, down to the preview and the Play button, lie
// whole in their box, in the form, on the screen above the simulation strip.
void ExpectWholeEffectProperties() {
    CEditorForm* form = Frame()->m_wndEditor;
    const wxRect formRect(wxPoint(0, 0), form->GetClientSize());
    const wxRect box = form->FindWindow(IDC_EFFECT_GROUP_BOX)->GetRect();
    EXPECT_TRUE(formRect.Contains(box)) << "the effect properties' box leaves the form";
    const wxRect strip = Frame()->m_wndSimBar.GetStrip()->GetScreenRect();
    const wxRect window = Frame()->GetScreenRect();
    for (wxWindow* w : {form->FindWindow(IDC_EFFECT_PLAY), form->m_wndPreview->Window(),
                        form->FindWindow(IDC_EFFECT_DEFAULT), form->FindWindow(IDC_DELAY_SLIDER)}) {
        SCOPED_TRACE(w == form->FindWindow(IDC_EFFECT_PLAY) ? "Play" : "preview or row");
        EXPECT_TRUE(w->IsShownOnScreen());
        EXPECT_TRUE(box.Contains(w->GetRect())) << "outside the effect properties' box";
        const wxRect onScreen = w->GetScreenRect();
        EXPECT_TRUE(window.Contains(onScreen)) << "outside the window";
        EXPECT_LE(onScreen.GetBottom(), strip.y) << "under the simulation strip";
    }
}

// ---------------------------------------------------------------------------

struct Language {
    const char* code;
    int value;
};
void PrintTo(const Language& l, std::ostream* os) { *os << l.code; }

int RunFirstSize(const Language& lang, int zoom) {
    FreshUser({lang.value, zoom}, std::string("first-") + lang.code + std::to_string(zoom));
    test::XKeys keys;
    test::RunningProgram program;
    if (const int failed = StartSettled(keys, program)) return failed;
    {
        SCOPED_TRACE("first size");
        ExpectWholeToolbar();
        ExpectWholeEffectProperties();
    }
    if (zoom == 1) {
        // As wide as a maximised window on a 1024 x 768 screen.
        SCOPED_TRACE("1024 pixels wide");
        keys.ResizeByWindowManager(XWindowOf(Frame()), 1024, 700);
        Settle(keys, [&] { return keys.WindowSize(XWindowOf(Frame())).first == 1024; });
        ExpectWholeToolbar();
        ExpectWholeEffectProperties();
    }
    program.Stop();
    return ::testing::Test::HasFailure() ? 1 : 0;
}

class FirstSize : public ::testing::TestWithParam<Language> {};

TEST_P(FirstSize, ToolbarAndEffectPropertiesWholeAtZoomOneAndThree) {
    for (int zoom : {1, 3}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        EXPECT_EQ(test::ExitOfChild([&] { return RunFirstSize(GetParam(), zoom); }), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(FourLanguages, FirstSize,
                         ::testing::Values(Language{"ko", LANGUAGE_KOREAN}, Language{"en", LANGUAGE_ENGLISH},
                                           Language{"ja", LANGUAGE_JAPANESE}, Language{"tr", LANGUAGE_TURKISH}),
                         [](const auto& info) { return std::string(info.param.code); });

// ---------------------------------------------------------------------------

// Every control of the editor's form lies whole in the form and clear of
// the others, save a group box's own controls inside it: nothing runs
// under the effect properties, and no list is covered.
void ExpectEveryControlWhole(const std::string& when) {
    SCOPED_TRACE(when);
    CEditorForm* form = Frame()->m_wndEditor;
    const wxRect formRect(wxPoint(0, 0), form->GetClientSize());
    struct Control {
        wxWindow* window;
        wxRect rect;
    };
    std::vector<Control> controls;
    for (wxWindow* child : form->GetChildren())
        if (child->IsShown()) controls.push_back({child, child->GetRect()});
    EXPECT_GE(controls.size(), 20u);
    auto name = [](wxWindow* w) {
        const wxString label = w->GetLabel();
        return std::to_string(w->GetId()) + (label.empty() ? "" : " \"" + label.utf8_string() + "\"");
    };
    const int boxes[] = {IDC_REGION_GROUP, IDC_EFFECT_GROUP_BOX};
    auto isBox = [&](wxWindow* w) { return std::find(std::begin(boxes), std::end(boxes), w->GetId()) != std::end(boxes); };
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control& a = controls[i];
        EXPECT_TRUE(formRect.Contains(a.rect)) << name(a.window) << " leaves the form";
        EXPECT_GT(a.rect.width, 0) << name(a.window);
        EXPECT_GT(a.rect.height, 0) << name(a.window);
        for (size_t k = i + 1; k < controls.size(); ++k) {
            const Control& b = controls[k];
            if (!a.rect.Intersects(b.rect)) continue;
            const bool held = (isBox(a.window) && a.rect.Contains(b.rect)) || (isBox(b.window) && b.rect.Contains(a.rect));
            EXPECT_TRUE(held) << name(a.window) << " and " << name(b.window) << " run into each other";
        }
    }
}

// The width the toolkit's bar asks to show all its buttons.
int ToolbarNaturalWidth() {
    int least = 0, natural = 0;
    gtk_widget_get_preferred_width(Frame()->GetToolBar()->GetHandle(), &least, &natural);
    return natural;
}

// The main window narrowed as far as the window manager lets it, from a
// pager (to 350 x 450, then 600 x 450) and by the program asking for
// 600 x 450: the manager stops at the window's least width, which is
// exactly what the form or the tool bar needs, whichever is wider; every
// control of the form stays whole, every button of the tool bar is on it,
// and the toolkit complains of nothing. Widened again, the window keeps
// the new width.
int RunNarrow(const Language& lang) {
    const fs::path home = FreshUser({lang.value, 1}, std::string("narrow-") + lang.code);
    const fs::path errors = home / "stderr.txt";
    if (!WriteErrorsTo(errors)) return 2;
    test::XKeys keys;
    test::RunningProgram program;
    if (const int failed = StartSettled(keys, program)) return failed;
    CEditorForm* form = Frame()->m_wndEditor;
    EXPECT_GT(form->GetMinSize().x, 700) << "no least width";
    const int least = std::max(form->GetMinSize().x, ToolbarNaturalWidth());
    ExpectEveryControlWhole("first size");
    const auto narrowest = [&] { return form->GetClientSize().x == least; };
    for (const wxSize asked : {wxSize(350, 450), wxSize(600, 450)}) {
        const std::string what = "a pager asks " + std::to_string(asked.x) + " x " + std::to_string(asked.y);
        SCOPED_TRACE(what);
        keys.ResizeByWindowManager(XWindowOf(Frame()), asked.x, asked.y);
        Settle(keys, narrowest);
        ExpectEveryControlWhole(what);
        ExpectWholeEffectProperties();
        ExpectWholeToolbar();
        keys.ResizeByWindowManager(XWindowOf(Frame()), 1000, 800);
        Settle(keys, [&] { return form->GetClientSize().x > least; });
        // Settled once more after a pause: the new width holds.
        test::PumpUntil([] { return false; }, 300);
        Settle(keys);
        EXPECT_GT(form->GetClientSize().x, least) << "the window went back to its least width after widening";
    }
    // The toolkit lays the form out for the size the program asks at once,
    // before the server has the window at it: settled only once the
    // server's size has moved too.
    const std::pair<int, int> wide = keys.WindowSize(XWindowOf(Frame()));
    Frame()->SetSize(600, 450);
    Settle(keys, [&] { return narrowest() && keys.WindowSize(XWindowOf(Frame())) != wide; });
    ExpectEveryControlWhole("the program asks 600 x 450");
    ExpectWholeToolbar();
    program.Stop();
    ExpectNoToolkitComplaint(errors);
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST_P(FirstSize, NarrowedAsFarAsItGoesEveryControlStaysWhole) {
    EXPECT_EQ(test::ExitOfChild([&] { return RunNarrow(GetParam()); }), 0);
}

// ---------------------------------------------------------------------------

// The pointer resting on a tool bar button shows the command's prompt in
// the status bar, as its menu entry does, in each language.
int RunFlyBy(const Language& lang) {
    FreshUser({lang.value, 1}, std::string("fly-by-") + lang.code);
    test::XKeys keys;
    test::RunningProgram program;
    if (const int failed = StartSettled(keys, program)) return failed;
    GtkToolbar* bar = MainToolbar();
    if (!bar) return 4;
    wxStatusBar* status = Frame()->GetStatusBar();
    for (int command : {int(ID_FILE_NEW), int(ID_FILE_OPEN), int(ID_RUN), int(ID_CONNECT), int(ID_APP_ABOUT)}) {
        const std::string label = ToolLabel(command);
        const std::string prompt = LoadResString(unsigned(command));
        const wxString want = wxString::FromUTF8(prompt.empty() ? label : prompt);
        GtkWidget* button = nullptr;
        for (int i = 0, n = gtk_toolbar_get_n_items(bar); i < n && !button; ++i) {
            GtkToolItem* item = gtk_toolbar_get_nth_item(bar, i);
            const gchar* text = GTK_IS_TOOL_BUTTON(item) ? gtk_tool_button_get_label(GTK_TOOL_BUTTON(item)) : nullptr;
            if (text && label == text) button = GTK_WIDGET(item);
        }
        if (!button) {
            ADD_FAILURE() << "no button \"" << label << "\"";
            continue;
        }
        // Off the bar, then onto the button's middle.
        const wxRect form = Frame()->m_wndEditor->GetScreenRect();
        keys.MovePointer(form.x + form.width / 2, form.y + form.height / 2);
        GtkAllocation a;
        gtk_widget_get_allocation(button, &a);
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(button), &x, &y);
        keys.MovePointer(x + a.x + a.width / 2, y + a.y + a.height / 2);
        EXPECT_TRUE(test::PumpUntil([&] { return status->GetStatusText(0) == want; }, kDeadlineMs))
            << lang.code << " \"" << label << "\": the status bar says \"" << status->GetStatusText(0) << "\", not \""
            << want << "\"";
    }
    program.Stop();
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST_P(FirstSize, ThePointerOnAToolBarButtonShowsItsCommandsPrompt) {
    EXPECT_EQ(test::ExitOfChild([&] { return RunFlyBy(GetParam()); }), 0);
}

// ---------------------------------------------------------------------------

// The shown message box of the toolkit, when one is up.
GtkWidget* ShownMessageBox() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w && !found; w = w->next)
        if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

// Where the X server shows a window's own area (its manager's frame aside).
GdkRectangle OnScreen(GtkWidget* window) {
    GdkWindow* w = gtk_widget_get_window(window);
    GdkRectangle r{};
    gdk_window_get_origin(w, &r.x, &r.y);
    r.width = gdk_window_get_width(w);
    r.height = gdk_window_get_height(w);
    return r;
}

int RunMissingFile() {
    const fs::path home = FreshUser({}, "missing");
    // What the toolkit and the program write to the error output.
    const fs::path errors = home / "stderr.txt";
    if (!WriteErrorsTo(errors)) return 2;
    test::XKeys keys;
    if (!keys.Ok()) return 2;
    const std::string missing = (home / "does-not-exist.orx").string();

    // Looked at while the box is up (in its own loop): centred over the
    // main window, which is laid out and shows the empty scenario's states.
    bool seen = false, centred = false, laidOut = false, closed = false;
    std::map<std::string, bool> states;
    std::string where;
    wxStopWatch since;
    std::unique_ptr<wxTimer> poll;
    // The box runs its own loop inside the pump of the wait below, which
    // cannot end it: an Enter that is lost is typed again, and a box that
    // takes none is answered by the program past the deadline.
    wxStopWatch sinceEnter;
    bool unanswered = false;
    const auto look = [&](wxTimerEvent&) {
        GtkWidget* box = ShownMessageBox();
        CMainFrame* frame = Frame();
        if (box && closed && sinceEnter.Time() > kDeadlineMs / 3) {
            if (since.Time() > 3 * kDeadlineMs) {
                unanswered = true;
                gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
                return;
            }
            keys.Type(XK_Return);
            sinceEnter.Start();
        }
        if (!box || closed || !frame) return;
        seen = true;
        const GdkRectangle b = OnScreen(box), m = OnScreen(frame->GetHandle());
        const int dx = (b.x + b.width / 2) - (m.x + m.width / 2), dy = (b.y + b.height / 2) - (m.y + m.height / 2);
        where = "the box's centre lies " + std::to_string(dx) + ", " + std::to_string(dy) + " from the window's";
        // Within the window, near its middle (the toolkit centres the box
        // as it first measures it; its final height may differ).
        centred = m.width > 0 && std::abs(dx) <= m.width / 10 && std::abs(dy) <= m.height / 10 &&
                  b.x >= m.x && b.y >= m.y && b.x + b.width <= m.x + m.width && b.y + b.height <= m.y + m.height;
        // The Play button where the form's layout puts it at its size.
        CEditorForm* form = frame->m_wndEditor;
        const LayoutRect want = FindLayout(orvix::LayoutControls(form->LayoutInput()), IDC_EFFECT_PLAY);
        laidOut = form->GetClientSize().y > 0 && form->FindWindow(IDC_EFFECT_PLAY)->GetPosition() == wxPoint(want.x, want.y);
        states = ToolStates(MainToolbar());
        // Enter once it stands where it belongs (or at the deadline).
        if ((centred && laidOut && gtk_window_is_active(GTK_WINDOW(box))) || since.Time() > kDeadlineMs) {
            closed = true;
            keys.Type(XK_Return);
            sinceEnter.Start();
        }
    };
    test::RunningProgram program;
    // The box comes up as the program's loop starts: the look-out is there
    // before.
    if (!program.Start({missing}, [&](COrvixApp&) {
            poll = std::make_unique<wxTimer>();
            poll->Bind(wxEVT_TIMER, look);
            poll->Start(50);
        }))
        return 3;
    EXPECT_TRUE(test::PumpUntil([&] { return closed && !ShownMessageBox(); }, 4 * kDeadlineMs)) << "no box, or it stays";
    poll.reset();
    EXPECT_FALSE(unanswered) << "the box took no Enter";
    EXPECT_TRUE(seen) << "no box told of " << missing;
    EXPECT_TRUE(centred) << where;
    EXPECT_TRUE(laidOut) << "the window behind the box was not laid out";
    ExpectIdleStates(states, "behind the box");
    EXPECT_EQ(wxGetApp().DocumentCore().GetPathName(), "");
    program.Stop();
    ExpectNoToolkitComplaint(errors);
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(FirstStart, AScenarioThatCannotBeOpenedIsToldOverTheReadyWindow) {
    EXPECT_EQ(test::ExitOfChild(RunMissingFile), 0);
}

// ---------------------------------------------------------------------------

// The toolbar's states at its first draw: a handler of its own is put on
// the toolbar as the toolkit makes its window (the toolkit skips the draw
// signal, and so any watch of it, for a widget without handlers).
std::map<std::string, bool> g_firstDrawn;

gboolean OnToolbarDraw(GtkWidget* bar, cairo_t*, gpointer) {
    if (g_firstDrawn.empty()) g_firstDrawn = ToolStates(GTK_TOOLBAR(bar));
    return FALSE;
}

gboolean OnRealize(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    GObject* made = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (GTK_IS_TOOLBAR(made)) g_signal_connect(made, "draw", G_CALLBACK(OnToolbarDraw), nullptr);
    return TRUE;
}

int RunFirstPaint() {
    FreshUser({}, "paint");
    test::XKeys keys;
    if (!keys.Ok()) return 2;
    test::RunningProgram program;
    guint realize = 0;
    gulong hook = 0;
    if (!program.Start({}, [&](COrvixApp&) {
            // Once the toolkit has started, before the first window.
            g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
            realize = g_signal_lookup("realize", GTK_TYPE_WIDGET);
            hook = g_signal_add_emission_hook(realize, 0, OnRealize, nullptr, nullptr);
        }))
        return 3;
    Frame()->Raise();
    EXPECT_TRUE(test::PumpUntil([] { return !g_firstDrawn.empty() && Frame()->IsActive(); }, kDeadlineMs))
        << "the toolbar was never drawn";
    Settle(keys);
    g_signal_remove_emission_hook(realize, hook);
    ExpectIdleStates(g_firstDrawn, "at the first paint");
    // Nothing changes afterwards: the first paint had the states already.
    EXPECT_EQ(g_firstDrawn, ToolStates(MainToolbar()));
    program.Stop();
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(FirstStart, TheFirstPaintedToolbarHasTheScenarioStates) { EXPECT_EQ(test::ExitOfChild(RunFirstPaint), 0); }

// ---------------------------------------------------------------------------

wxDialog* ShownModalDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShown()) return d;
    return nullptr;
}


bool SamePixels(const wxImage& a, const wxImage& b) {
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + size_t(a.GetWidth()) * size_t(a.GetHeight()) * 3, b.GetData());
}

int RunScreenSize() {
    FreshUser({}, "screen-size");
    test::XKeys keys;
    test::RunningProgram program;
    if (const int failed = StartSettled(keys, program)) return failed;

    // In the dialog: "Modules across" clicked, `typed` typed over its
    // value; then the "Module width" row looked at once the grid preview
    // has been moved and painted for the count the field took.
    enum { kOpen, kTyping, kDone } stage = kOpen;
    const char* const typed[] = {"1000", "100000"};
    size_t next = 0;
    int paints = 0, paintsAtValue = -1, polls = 0;
    bool counting = false;
    wxImage row;
    std::vector<std::string> faults;
    // The dialog runs its own loop, inside the pump of the wait below, so
    // that wait's bound never comes round while the dialog is up: the look
    // below bounds itself. A key that is lost (windows still mapping on a
    // busy machine) is typed again; past the deadline the dialog ends,
    // saying where it stood.
    bool dialogSeen = false;
    wxStopWatch sinceShown, sinceTyped;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* d = dynamic_cast<CScreenSizeDlg*>(ShownModalDialog());
        if (!d) return;
        if (!dialogSeen) sinceShown.Start();
        dialogSeen = true;
        if (stage == kDone) {
            // The Escape that ends it was lost: again, and at last the end
            // the program itself gives it.
            if (sinceTyped.Time() < kDeadlineMs / 3) return;
            if (sinceShown.Time() > 3 * kDeadlineMs) {
                faults.push_back("the dialog took no Escape");
                d->EndModal(wxID_CANCEL);
                return;
            }
            keys.Type(XK_Escape);
            sinceTyped.Start();
            return;
        }
        wxSpinCtrl* across = d->m_spin[0];
        if (sinceShown.Time() > 2 * kDeadlineMs) {
            const wxWindow* focus = wxWindow::FindFocus();
            faults.push_back("the dialog never got through count " + std::string(typed[next]) + ": stage " +
                             std::to_string(stage) + (d->IsActive() ? ", active" : ", never active") +
                             ", the focus on " + (focus ? focus->GetName().utf8_string() : "nothing") +
                             ", the field holding " + std::to_string(across->GetValue()));
            stage = kDone;
            d->EndModal(wxID_CANCEL);
            return;
        }
        if (!d->IsActive()) return;
        wxWindow* label = d->m_spin[2]->GetPrevSibling();
        const wxRect rowRect = label->GetScreenRect().Union(d->m_spin[2]->GetScreenRect());
        // Typed keys that never arrived: from the click again (the field's
        // text is selected and typed over, so a second typing is harmless).
        if (stage == kTyping && sinceTyped.Time() > kDeadlineMs / 3) stage = kOpen;
        if (stage == kOpen) {
            if (wxWindow::FindFocus() != across) {
                if (polls++ % 20 == 0) {
                    const wxRect r = across->GetScreenRect();
                    keys.Click(r.x + r.width / 4, r.y + r.height / 2);
                }
                return;
            }
            if (!counting)
                d->m_grid->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
                    ++paints;
                    e.Skip();
                });
            counting = true;
            // The row as drawn before typing: taken once two looks a poll
            // apart agree, as the dialog may still be drawing itself when
            // its first field already holds the keys.
            const wxImage now = test::ScreenPixels(rowRect);
            if (!row.IsOk() || !SamePixels(row, now)) {
                row = now;
                return;
            }
            keys.Type(XK_a, true);
            keys.TypeText(typed[next]);
            // The larger count is clamped as the field is left.
            if (next == 1) keys.Type(XK_Tab);
            stage = kTyping;
            sinceTyped.Start();
            return;
        }
        // The field took every key (the larger count once left) and 1000,
        // and the preview was laid out and painted for it.
        if (next == 1 && wxWindow::FindFocus() == across) return;
        const ModuleGridLayout want = LayoutModuleGrid(d->m_box->GetRect().x, d->m_box->GetRect().y,
                                                       d->m_box->GetRect().width, d->m_box->GetRect().height, 1000,
                                                       d->m_spin[1]->GetValue());
        if (across->GetValue() != 1000 || d->m_grid->GetSize() != wxSize(want.w, want.h)) return;
        if (paintsAtValue < 0) paintsAtValue = paints;
        if (paints <= paintsAtValue) {
            d->m_grid->Refresh();
            return;
        }
        const wxRect grid = d->m_grid->GetRect(), box = d->m_box->GetRect();
        if (!box.Contains(grid))
            faults.push_back(std::string(typed[next]) + ": the preview leaves its box");
        if (!SamePixels(row, test::ScreenPixels(rowRect)))
            faults.push_back(std::string(typed[next]) + ": the \"Module width\" row was painted over");
        paintsAtValue = -1;
        if (++next < std::size(typed)) {
            // Back into the field for the next count.
            row = wxImage();
            const wxRect r = across->GetScreenRect();
            keys.Click(r.x + r.width / 4, r.y + r.height / 2);
            stage = kOpen;
            return;
        }
        stage = kDone;
        keys.Type(XK_Escape);
        sinceTyped.Start();
    });
    poll.Start(50);
    // Settings by its key; its first entry, Screen Size, by Enter once the
    // menu is open. An Enter lost while the menu maps is typed again as
    // long as the menu is open and no dialog came.
    bool menuOpen = false, menuClosed = false;
    auto opened = [&](wxMenuEvent& e) {
        menuOpen = true;
        e.Skip();
    };
    auto closedMenu = [&](wxMenuEvent& e) {
        menuClosed = true;
        e.Skip();
    };
    Frame()->Bind(wxEVT_MENU_OPEN, opened);
    Frame()->Bind(wxEVT_MENU_CLOSE, closedMenu);
    keys.Type(XK_s, false, false, true);
    EXPECT_TRUE(test::PumpUntil([&] { return menuOpen; }, kDeadlineMs)) << "Settings did not open";
    Frame()->Unbind(wxEVT_MENU_OPEN, opened);
    if (menuOpen) {
        for (int tries = 0; tries < 6 && !dialogSeen && !menuClosed; ++tries) {
            keys.Type(XK_Return);
            test::PumpUntil([&] { return dialogSeen || menuClosed; }, kDeadlineMs / 3);
        }
        // The dialog's own loop ends by the Escape typed above (typed again
        // while it stays) or by the look's deadline.
        EXPECT_TRUE(test::PumpUntil([&] { return stage == kDone && !ShownModalDialog(); }, 5 * kDeadlineMs))
            << "dialog stage " << stage << ", count " << next << (dialogSeen ? "" : ", no dialog came");
    }
    Frame()->Unbind(wxEVT_MENU_CLOSE, closedMenu);
    poll.Stop();
    for (const std::string& f : faults) ADD_FAILURE() << f;
    program.Stop();
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(FirstStart, ScreenSizeWithMoreModulesThanPixelsDrawsWithinItsBox) {
    EXPECT_EQ(test::ExitOfChild(RunScreenSize), 0);
}

// ---------------------------------------------------------------------------

int RunSmallWindow() {
    // A board wider than the narrowest window at zoom 3.
    FreshUser({LANGUAGE_ENGLISH, 3, 384}, "small");
    test::XKeys keys;
    test::RunningProgram program;
    if (const int failed = StartSettled(keys, program)) return failed;
    // 700 x 520: the window manager keeps it no lower than the window's
    // least height, still far too low for 64 rows at zoom 3, and no
    // narrower than its least width, still too narrow for 384 columns.
    keys.ResizeByWindowManager(XWindowOf(Frame()), 700, 520);
    CEditorForm* form = Frame()->m_wndEditor;
    Settle(keys, [&] { return form->GetClientSize().x == form->GetMinSize().x; });
    CSimulationBar& bar = Frame()->m_wndSimBar;
    wxWindow* led = bar.GetLedWindow();
    const int area = led->GetClientSize().y;
    EXPECT_LT(area, bar.PictureRect().height) << "the window fits the board: the check proves nothing";
    ExpectWholeEffectProperties();

    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(led->GetHandle());
    GtkWidget* down = gtk_scrolled_window_get_vscrollbar(scrolled);
    GtkWidget* across = gtk_scrolled_window_get_hscrollbar(scrolled);
    EXPECT_TRUE(down && gtk_widget_get_mapped(down)) << "no scroll bar for the rows";
    EXPECT_TRUE(across && gtk_widget_get_mapped(across)) << "no scroll bar for the columns";
    // The wheel turned over the picture brings its last rows in.
    const auto lastRowsIn = [&] { return bar.PictureRect().GetBottom() < led->GetClientSize().y; };
    EXPECT_FALSE(lastRowsIn());
    // A notch at a time, each over where the strip is then (the window
    // manager may still be placing the window), and the next only once the
    // toolkit has had time to take the last.
    int notches = 0;
    wxRect over;
    auto lastNotch = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_TRUE(test::PumpUntil([&] {
        if (lastRowsIn()) return true;
        if (std::chrono::steady_clock::now() - lastNotch < std::chrono::milliseconds(100)) return false;
        over = led->GetScreenRect();
        keys.Wheel(over.x + over.width / 2, over.y + over.height / 4, true);
        lastNotch = std::chrono::steady_clock::now();
        ++notches;
        return false;
    }, kDeadlineMs)) << "the last rows never came into the strip: " << notches << " notches over (" << over.x << ", "
                     << over.y << ") " << over.width << " x " << over.height << ", picture bottom "
                     << bar.PictureRect().GetBottom() << " of " << led->GetClientSize().y << ", scroll range "
                     << led->GetScrollRange(wxVERTICAL) << ", thumb " << led->GetScrollThumb(wxVERTICAL) << ", at "
                     << led->GetScrollPos(wxVERTICAL);
    program.Stop();
    return ::testing::Test::HasFailure() ? 1 : 0;
}

TEST(FirstStart, AWindowTooSmallForTheBoardScrollsItInTheStrip) { EXPECT_EQ(test::ExitOfChild(RunSmallWindow), 0); }

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    test::ProgramHome() = test::UsePrivateHome("first_size");
    // The window manager runs before the program's first window and keeps
    // the display up between the children.
    test::WindowManager wm;
    if (!wm.Running()) {
        std::fprintf(stderr, "openbox could not start\n");
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    fs::remove_all(test::ProgramHome());
    return rc;
}
