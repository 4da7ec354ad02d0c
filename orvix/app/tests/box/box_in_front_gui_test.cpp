// A command's boxes under a window manager. Transmit > Scenario against a
// board that does not answer and one that sends garbage before its
// settings: the failure box is the active window while the wait window is
// out of the way, and Enter typed through the X server closes it. Over a
// one-way link: the result box shows the icon of its kind. File > Print
// Preview opened with keys and closed with its Close button's key or by the
// window manager: the main window has the keys again; after the preview's
// own print dialog is cancelled, the preview has them.
#include "orvix/app/print_commands.h"
#include "orvix/app/tests/testing/pty_board.h"
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/compiler/ui/transmit_dlg.h"
#include "orvix/link/for_each_target.h"
#include "orvix/link/link_constants.h"
#include "orvix/model/globals.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cctype>
#include <gdk/gdkx.h>
#include <memory>
#include <string>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "orvix/controls/testing/x_keys.h"
#include <X11/Xatom.h>
#include <gtk/gtk.h>

using namespace orvix;

namespace {

constexpr unsigned IDS_TRANSMIT_RESULT = 61500;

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

// One running program for every test: the toolkit does not start twice
// in one process.
class BoxInFront : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_manager = new test::WindowManager;  // before the program's first window
        s_program = new test::RunningProgram;
        s_started = s_manager->Running() && s_program->Start();
    }
    static void TearDownTestSuite() {
        delete s_program;
        delete s_manager;
        s_program = nullptr;
        s_manager = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_started) << "openbox and the program are needed"; }
    static inline test::WindowManager* s_manager = nullptr;
    static inline test::RunningProgram* s_program = nullptr;
    static inline bool s_started = false;
};

TEST_F(BoxInFront, TheFailureBoxIsActiveAndTakesEnter) {
    CMainFrame* frame = s_program->Frame();
    frame->m_link.m_protocol.m_nLinkKind = LINK_SERIAL;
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
        // Only the silent line is waited out; the board's replies before the
        // garbled one must be heard, however busy the machine.
        frame->m_link.m_protocol.m_nReplyTimeoutMs = c.silent ? 1500 : 10000;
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
            if (title != caption && watch.Time() < 60000) return;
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
}

// What a person sees of a message box: its window up and settled, and the
// picture of its kind drawn from the icon theme.
struct BoxLook {
    bool found = false, icon = false;
    std::string text;
};
BoxLook LookAtBox(const std::string& caption) {
    BoxLook look;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
        if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_mapped(GTK_WIDGET(l->data))) continue;
        const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
        if (!title || caption != title) continue;
        look.found = true;
        gchar* text = nullptr;
        g_object_get(l->data, "text", &text, nullptr);
        look.text = text ? text : "";
        // As a person reads it: the word joiners that keep Korean words whole
        // are not drawn.
        for (size_t at; (at = look.text.find("\u2060")) != std::string::npos;) look.text.erase(at, 3);
        g_free(text);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget* image = gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(l->data));
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (image && GTK_IS_IMAGE(image) && gtk_widget_get_mapped(image) &&
            gtk_widget_get_allocated_width(image) >= 16 && gtk_widget_get_allocated_height(image) >= 16) {
            const gchar* name = nullptr;
            if (gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_ICON_NAME)
                gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
            look.icon = name && gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name);
        }
    }
    g_list_free(windows);
    return look;
}

// Transmit > Scenario over a one-way link against the simulated board:
// the Send of the transmission dialog clicked, the board takes the data
// and cannot confirm it; the result box says so with the warning's icon.
TEST_F(BoxInFront, TheOneWayResultBoxShowsItsIcon) {
    CMainFrame* frame = s_program->Frame();
    CBoardProtocol& engine = frame->m_link.m_protocol;
    const int method = engine.m_nTransferMethod;
    engine.m_nLinkKind = LINK_SERIAL;
    engine.m_nTransferMethod = METHOD_SIMPLEX;
    engine.m_nDrainMarginMs = 200;
    g_scenarioItems.assign(1, ScenarioItem{});
    g_scenarioItems[0].type = ITEM_WAIT;
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    test::PtyBoard board(23);
    ASSERT_TRUE(frame->m_link.OpenLink(23, 115200));

    const std::string caption = LoadResString(IDS_TRANSMIT_RESULT);
    bool clicked = false, typed = false;
    BoxLook look;
    wxStopWatch watch, sinceInput;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // A click or a key the X server took before the window could (a busy
        // machine maps and activates windows late) is given again while the
        // window it was meant for still waits for it.
        const bool again = sinceInput.Time() > 2000;
        if (typed) {
            if (again && LookAtBox(caption).found) {
                keys.Type(XK_Return);
                sinceInput.Start();
            }
            return;
        }
        if (!clicked || (again && !LookAtBox(caption).found)) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dlg = dynamic_cast<CTransmitDlg*>(w);
                wxWindow* send = dlg ? dlg->FindWindow(CTransmitDlg::IDC_SEND) : nullptr;
                if (!send || !dlg->IsShownOnScreen() || !dlg->IsActive() || !send->IsEnabled()) continue;
                const wxRect r = send->GetScreenRect();
                keys.Click(r.x + r.width / 2, r.y + r.height / 2);
                clicked = true;
                sinceInput.Start();
                return;
            }
        }
        // The box, once the window manager has made it the active window.
        const bool active = ActiveWindowTitle() == caption;
        if (active) look = LookAtBox(caption);
        if (!(active && look.icon) && watch.Time() < 60000) return;
        typed = true;
        if (!active)
            wxExecute("xdotool search --name \"" + wxString::FromUTF8(caption) + "\" windowactivate --sync",
                      wxEXEC_SYNC);
        keys.Type(XK_Return);
        sinceInput.Start();
    });
    timer.Start(100);
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        test::Menu(*frame, ID_TRANSMIT_SCENARIO);
    }
    timer.Stop();
    EXPECT_TRUE(clicked) << "no transmission dialog";
    EXPECT_TRUE(typed);
    EXPECT_TRUE(look.found) << "no result box";
    EXPECT_EQ(look.text, SentUnconfirmedText());
    EXPECT_TRUE(look.icon) << "the result box shows no icon";
    // Nothing comes back on a one-way line: the board's thread may take the
    // last bytes after the command has ended.
    EXPECT_TRUE(test::PumpUntil([&] { return !board.StoredFile().empty(); })) << "the board took nothing";
    EXPECT_EQ(frame->m_bBusy, 0);
    frame->OnDisconnect();
    board.Stop();
    engine.m_nTransferMethod = method;
    g_scenarioItems.clear();
}

// The letter after the access-key mark of `label` ("&File", "파일(&F)"),
// lower case; 0 when it has none.
KeySym AccessKey(const wxString& label) {
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&') continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        const wxUniChar c = label[i + 1];
        return c.IsAscii() ? KeySym(std::tolower(static_cast<int>(c.GetValue()))) : 0;
    }
    return 0;
}

// The print preview window shown now, or null.
wxPreviewFrame* ShownPreview() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* preview = dynamic_cast<wxPreviewFrame*>(w); preview && preview->IsShown()) return preview;
    return nullptr;
}

// The window the system's print dialog shows over `preview`, mapped now,
// or null.
GtkWindow* PrintDialogOver(wxWindow* preview) {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        if (preview && gtk_window_get_transient_for(w) == GTK_WINDOW(preview->GetHandle()) &&
            gtk_widget_get_mapped(GTK_WIDGET(w)))
            found = w;
    }
    g_list_free(windows);
    return found;
}

// File > Print Preview opened with the menu's access keys and closed in
// each way a person closes it: the main window is the active one again and
// the next key typed reaches it (its File menu's access key opens the
// menu). Under openbox no window had the keys until a click. The
// preview's Print button clicked and its print dialog cancelled with
// Escape: the preview is the active window again and Escape closes it
// (openbox made the main window active, which the preview keeps disabled).
TEST_F(BoxInFront, AfterPrintPreviewTheMainWindowHasTheKeys) {
    CMainFrame* frame = s_program->Frame();
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const KeySym fileKey = AccessKey(bar->GetMenuLabel(0));
    const wxMenuItem* previewItem = bar->FindItem(CMainFrame::WxCommandId(ID_FILE_PRINT_PREVIEW));
    ASSERT_NE(previewItem, nullptr);
    const KeySym previewKey = AccessKey(previewItem->GetItemLabel());
    ASSERT_NE(fileKey, 0u) << bar->GetMenuLabel(0);
    ASSERT_NE(previewKey, 0u) << previewItem->GetItemLabel();
    struct MenuWatch : wxEvtHandler {
        wxMenu* menu = nullptr;
        int opened = 0;
        void OnOpen(wxMenuEvent& e) {
            if (e.GetMenu() == menu) ++opened;
            e.Skip();
        }
    } fileMenu;
    fileMenu.menu = bar->GetMenu(0);
    int& fileMenuOpened = fileMenu.opened;
    frame->Bind(wxEVT_MENU_OPEN, &MenuWatch::OnOpen, &fileMenu);

    enum class Closing { CloseButtonKey, WindowManager, EscapeAfterPrintDialog };
    for (const Closing closing : {Closing::CloseButtonKey, Closing::WindowManager, Closing::EscapeAfterPrintDialog}) {
        SCOPED_TRACE(closing == Closing::CloseButtonKey  ? "the Close button's access key"
                     : closing == Closing::WindowManager ? "the window manager"
                                                         : "Escape after the print dialog");
        frame->Raise();
        ASSERT_TRUE(test::PumpUntil([&] { return frame->IsActive(); }, 30000)) << "the main window is not active";
        // The File menu opened with its access key, then the entry's key.
        fileMenuOpened = 0;
        keys.Type(fileKey, false, false, true);
        ASSERT_TRUE(test::PumpUntil([&] { return fileMenuOpened > 0; }, 30000))
            << "the File menu did not open; the keys go to " << keys.FocusName();
        test::PumpUntil([] { return false; }, 200);
        keys.Type(previewKey);
        ASSERT_TRUE(test::PumpUntil([&] { return ShownPreview() && ShownPreview()->IsActive(); }, 30000))
            << "no active print preview; the keys go to " << keys.FocusName();
        const wxWeakRef<wxPreviewFrame> preview(ShownPreview());
        test::PumpUntil([] { return false; }, 300);
        if (closing == Closing::EscapeAfterPrintDialog) {
            wxWindow* print = preview->FindWindow(wxID_PREVIEW_PRINT);
            ASSERT_NE(print, nullptr);
            // The dialog runs its own loop: a timer types Escape once it is
            // the active window (again while it stays, a key the server took
            // before the window could), and cancels it after a minute.
            bool seen = false, forced = false;
            wxStopWatch watch, sinceEscape;
            wxTimer timer;
            timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                GtkWindow* dialog = PrintDialogOver(preview);
                if (!dialog) return;
                seen = true;
                if (watch.Time() > 60000 && GTK_IS_DIALOG(dialog)) {
                    forced = true;
                    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                } else if (gtk_window_is_active(dialog) && sinceEscape.Time() > 2000) {
                    keys.Type(XK_Escape);
                    sinceEscape.Start();
                }
            });
            timer.Start(100);
            sinceEscape.Start(10000);
            const wxRect r = print->GetScreenRect();
            keys.Click(r.x + r.width / 2, r.y + r.height / 2);
            const bool gone = test::PumpUntil([&] { return seen && !PrintDialogOver(preview); }, 90000);
            timer.Stop();
            ASSERT_TRUE(seen) << "no print dialog over the preview";
            ASSERT_TRUE(gone) << "the print dialog stayed";
            EXPECT_FALSE(forced) << "Escape did not cancel the print dialog";
            ASSERT_TRUE(preview);
            EXPECT_TRUE(test::PumpUntil([&] { return preview && preview->IsActive(); }, 30000))
                << "the preview is not the active window; the keys go to " << keys.FocusName();
            keys.Type(XK_Escape);
            if (!test::PumpUntil([&] { return !preview || !preview->IsShown(); }, 30000)) {
                ADD_FAILURE() << "Escape did not close the preview";
                preview->Close();
            }
        } else if (closing == Closing::CloseButtonKey) {
            wxWindow* close = preview->FindWindow(wxID_PREVIEW_CLOSE);
            ASSERT_NE(close, nullptr);
            const KeySym closeKey = AccessKey(close->GetLabel());
            ASSERT_NE(closeKey, 0u) << close->GetLabel();
            keys.Type(closeKey, false, false, true);
        } else {
            keys.CloseByWindowManager(GDK_WINDOW_XID(gtk_widget_get_window(preview->GetHandle())));
        }
        ASSERT_TRUE(test::PumpUntil([&] { return !preview || !preview->IsShown(); }, 30000))
            << "the preview did not close";
        EXPECT_TRUE(test::PumpUntil([&] { return frame->IsActive(); }, 30000))
            << "no window took the keys back; they go to " << keys.FocusName();
        // A key typed now reaches the main window.
        fileMenuOpened = 0;
        keys.Type(fileKey, false, false, true);
        EXPECT_TRUE(test::PumpUntil([&] { return fileMenuOpened > 0; }, 30000))
            << "the key after the preview went elsewhere: " << keys.FocusName();
        keys.Type(XK_Escape);
        test::PumpUntil([] { return false; }, 300);
    }
    frame->Unbind(wxEVT_MENU_OPEN, &MenuWatch::OnOpen, &fileMenu);
}

} // namespace

int main(int argc, char** argv) { return orvix::test::RunProgramTests(argc, argv, "orvix_box_in_front"); }
