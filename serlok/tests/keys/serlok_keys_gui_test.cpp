// Serlok's terminal typed into as a person types: a window manager runs
// before the program starts (openbox, as on a desktop), the keys go through
// the X server (XTest), and the board is a pseudo-terminal whose other end
// the test reads. A process of its own, so the manager frames the window
// from its first showing.
#include "serlok/main_frame.h"
#include "serlok/serlok_app.h"
#include "serlok/serlok_ids.h"
#include "serlok/serlok_view.h"
#include "serlok/terminal_edit.h"
#include "serlok/ui/block_send_dlg.h"
#include "serlok/ui/capture_file_dlg.h"
#include "serlok/wx_text.h"

#include "orvix/controls/testing/gui_pump.h"
#include "platform/profile.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "pty_harness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <unistd.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/stopwatch.h>

#include "orvix/controls/testing/x_keys.h"

using namespace orvix;
using namespace orvix::serlok;
using orvix::test::Pump;
using orvix::test::PumpUntil;
namespace fs = std::filesystem;

namespace {

test::WindowManager* g_wm = nullptr;
test::RecordingUi* g_ui = nullptr;

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()); }

// The terminal listening on serial port `port`, which is `pty`'s other side.
void ListenOnPty(CSerlokView* v, const linktest::Pty& pty, int port) {
    linktest::MapPort(port, pty.path);
    v->Settings().port = port;
    v->Link().SetTcpMode(false);
    ASSERT_TRUE(v->OpenConnection());
}

// Bytes that have reached the master side of a pseudo-terminal so far.
std::string Drain(int fd) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    char buf[256];
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// The terminal as a person uses it, with a window manager running: keys
// typed through the X server reach the board on the serial port exactly
// once each (letters, capitals, Ctrl+C, Tab, Esc, Enter, Backspace, and a
// Hangul syllable committed by the toolkit's input method as its two CP949
// bytes); the board's echo shows in the window; without a link nothing
// goes out. F6 and Shift+F6 bring the focus back to the terminal.
TEST(SerlokKeys, TypedKeysReachTheBoard) {
    ASSERT_TRUE(g_wm && g_wm->Running()) << "openbox";
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    CMainFrame* f = Frame();
    CSerlokView* v = f->m_pView;
    CTerminalEdit* edit = v->Terminal();
    linktest::Pty pty;
    ASSERT_NO_FATAL_FAILURE(ListenOnPty(v, pty, 42));
    f->Raise();
    ASSERT_TRUE(PumpUntil([&] { return f->IsActive(); }));
    edit->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == edit; }));

    struct Case {
        const char* what;
        std::function<void()> type;
        std::string bytes;
    } cases[] = {
        {"hello", [&] { keys.TypeText("hello"); }, "hello"},
        {"ABC", [&] { keys.TypeText("ABC"); }, "ABC"},
        {"Ctrl+C", [&] { keys.Type(XK_c, true); }, "\x03"},
        {"Ctrl+Z", [&] { keys.Type(XK_z, true); }, "\x1a"},
        {"Tab", [&] { keys.Type(XK_Tab); }, "\t"},
        {"Esc", [&] { keys.Type(XK_Escape); }, "\x1b"},
        {"Enter", [&] { keys.Type(XK_Return); }, "\r"},
        {"Backspace", [&] { keys.Type(XK_BackSpace); }, "\b"},
        {"Hangul", [&] { keys.TypeUnicode(0xD55C); }, "\xC7\xD1"},  // U+D55C in CP949
    };
    std::string all;
    // What the toolkit delivered, for the failure message; it outlives the
    // test, as the handlers that write it stay bound to the terminal.
    static std::string seen;
    auto note = [](const char* kind) {
        return [kind](wxKeyEvent& e) {
            seen += std::string(kind) + std::to_string(e.GetKeyCode()) + " ";
            e.Skip();
        };
    };
    edit->Bind(wxEVT_KEY_DOWN, note("down"));
    edit->Bind(wxEVT_CHAR, note("char"));
    edit->Bind(wxEVT_CHAR_HOOK, note("hook"));
    for (const Case& c : cases) {
        ASSERT_TRUE(PumpUntil([&] { return f->IsActive() && wxWindow::FindFocus() == edit; })) << c.what;
        c.type();
        std::string got;
        EXPECT_TRUE(PumpUntil([&] {
            got += Drain(pty.master);
            return got.size() >= c.bytes.size();
        }, 20000)) << c.what << " active " << f->IsActive() << " focus " << (wxWindow::FindFocus() == edit)
                   << " x-focus " << keys.FocusName() << " seen " << seen;
        seen.clear();
        EXPECT_EQ(got, c.bytes) << c.what;
        all += got;
    }
    // Nothing more came (each key once), and the focus stayed.
    Pump();
    EXPECT_EQ(Drain(pty.master), "");
    EXPECT_EQ(wxWindow::FindFocus(), edit);

    // The board's echo is what the window shows.
    const std::string before = edit->Shown();
    linktest::WriteAll(pty.master, {'o', 'k', ' ', 0xC7, 0xD1, '\r', '\n'});
    EXPECT_TRUE(PumpUntil([&] { return edit->Shown().size() > before.size() + 3; }));
    EXPECT_EQ(edit->Shown().substr(before.size()), "ok \xED\x95\x9C\n");

    // Function keys send nothing; F6 and Shift+F6 take the focus to the terminal.
    auto* other = new wxButton(v, wxID_ANY, "x");
    for (bool shift : {false, true}) {
        other->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == other; }));
        keys.Type(XK_F6, false, shift);
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == edit; })) << shift;
    }
    other->Destroy();
    Pump();
    EXPECT_EQ(Drain(pty.master), "");

    // Without a link nothing goes out and nothing is said.
    v->OnDisconnect();
    const size_t messages = g_ui->messages.size();
    keys.TypeText("zz");
    keys.Type(XK_Return);
    Pump();
    EXPECT_EQ(g_ui->messages.size(), messages);
    ASSERT_TRUE(v->OpenConnection());
    keys.TypeText("k");
    std::string got;
    EXPECT_TRUE(PumpUntil([&] {
        got += Drain(pty.master);
        return !got.empty();
    }));
    EXPECT_EQ(got, "k");
    v->OnDisconnect();
}

// What the menu entry shows as its key, as GTK draws it: the entry's label
// names none itself; GTK shows the key of the first accelerator attached to
// the entry (a key from the label, or a stock item's when the label has
// none). "" when it shows none.
std::string ShownKey(wxMenuItem* item) {
    GtkWidget* widget = item->GetMenuItem();
    if (!widget) return "?";
    GList* closures = gtk_widget_list_accel_closures(widget);
    std::string shown;
    if (closures) {
        auto* closure = static_cast<GClosure*>(closures->data);
        if (GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure)) {
            GtkAccelKey* key = gtk_accel_group_find(
                group, [](GtkAccelKey*, GClosure* c, gpointer data) -> gboolean { return c == data; }, closure);
            if (key && key->accel_key && (key->accel_flags & GTK_ACCEL_VISIBLE)) {
                gchar* label = gtk_accelerator_get_label(key->accel_key, key->accel_mods);
                shown = label;
                g_free(label);
            }
        }
    }
    g_list_free(closures);
    return shown;
}

// The toolkit's dialogs (file choosers, message boxes) that are on screen.
std::vector<GtkWindow*> ShownGtkDialogs(GType type = GTK_TYPE_DIALOG) {
    std::vector<GtkWindow*> found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            found.push_back(GTK_WINDOW(w->data));
    g_list_free(windows);
    return found;
}

// Clicks the middle of a window with the pointer, through the X server.
void Click(test::XKeys& keys, wxWindow* w) {
    const wxRect r = w->GetScreenRect();
    keys.Click(r.x + r.width / 2, r.y + r.height / 2);
}

// Steps run one after another from a timer, so they also run inside the
// modal loops that earlier steps open; a step returns true when it is done.
// A step that is not done within its time fails the script, which then
// cancels every dialog still open so the test goes on.
class Script final : public wxTimer {
public:
    void Add(std::string what, std::function<bool()> step) { m_steps.push_back({std::move(what), std::move(step)}); }
    void Run() {
        m_watch.Start();
        Start(25);
    }
    bool Finished() const { return m_next >= m_steps.size() || !m_failed.empty(); }
    const std::string& Failed() const { return m_failed; }
    void Notify() override {
        if (Finished()) return Stop();
        if (m_steps[m_next].step()) {
            ++m_next;
            m_watch.Start();
        } else if (m_watch.Time() > 20000) {
            m_failed = m_steps[m_next].what;
            Stop();
            CancelEverything();
        }
        if (Finished()) Stop();
    }
    static void CancelEverything() {
        for (GtkWindow* d : ShownGtkDialogs()) gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
    }

private:
    struct Step {
        std::string what;
        std::function<bool()> step;
    };
    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::string m_failed;
    wxStopWatch m_watch;
};

// The frame with the keyboard focus in its terminal.
void FocusTerminal(CMainFrame* f) {
    f->Raise();
    f->m_pView->Terminal()->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return f->IsActive() && wxWindow::FindFocus() == f->m_pView->Terminal(); }));
}

// The key that opens a menu or runs an entry: the letter after '&'.
KeySym Mnemonic(const std::string& label) {
    const size_t amp = label.find('&');
    if (amp == std::string::npos || amp + 1 >= label.size()) return 0;
    return static_cast<KeySym>(std::tolower(static_cast<unsigned char>(label[amp + 1])));
}

// While a link listens Ctrl+letter goes to the board: Ctrl+N, Ctrl+O,
// Ctrl+S and Ctrl+Q typed reach it as 016 017 023 021 and nothing opens or
// closes; the File menu then shows no key on any entry (nor a key of the
// toolkit's stock items), and the Edit menu shows the keys that act then
// (Ctrl+Ins copies; Ctrl+Ins typed sends nothing). Without a link the File
// menu shows its Ctrl keys again, and Exit none.
TEST(SerlokKeys, MenusShowTheKeysAsTheyAct) {
    ASSERT_TRUE(g_wm && g_wm->Running()) << "openbox";
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    CMainFrame* f = Frame();
    CSerlokView* v = f->m_pView;
    wxMenuBar* bar = f->GetMenuBar();
    auto shown = [&](int id) {
        wxMenuItem* item = bar->FindItem(WxCommandId(id));
        return item ? ShownKey(item) : std::string("no entry");
    };
    const int fileEntries[] = {ID_FILE_NEW,   ID_FILE_OPEN,          ID_FILE_SAVE,        ID_FILE_SAVE_AS,
                               ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, ID_APP_EXIT};
    linktest::Pty pty;
    ASSERT_NO_FATAL_FAILURE(ListenOnPty(v, pty, 43));
    ASSERT_NO_FATAL_FAILURE(FocusTerminal(f));
    f->UpdateWindowUI();
    Pump();
    for (int id : fileEntries) EXPECT_EQ(shown(id), "") << "connected, entry " << id;
    EXPECT_EQ(shown(ID_EDIT_COPY), "Ctrl+Insert");
    EXPECT_EQ(shown(ID_EDIT_PASTE), "Shift+Insert");
    EXPECT_EQ(shown(ID_EDIT_CUT), "Shift+Delete");

    // Whatever the toolkit would open on these keys is cancelled and counted.
    int opened = 0;
    const guint watch = g_timeout_add(
        50,
        [](gpointer count) -> gboolean {
            for (GtkWindow* d : ShownGtkDialogs()) {
                ++*static_cast<int*>(count);
                gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
            }
            return G_SOURCE_CONTINUE;
        },
        &opened);
    const struct {
        KeySym key;
        std::string byte;
    } typed[] = {{XK_n, "\016"}, {XK_o, "\017"}, {XK_s, "\023"}, {XK_q, "\021"}};
    for (const auto& t : typed) {
        keys.Type(t.key, true);
        std::string got;
        EXPECT_TRUE(PumpUntil([&] {
            got += Drain(pty.master);
            return !got.empty();
        }, 20000)) << "Ctrl+" << static_cast<char>(t.key);
        EXPECT_EQ(got, t.byte) << "Ctrl+" << static_cast<char>(t.key);
    }
    keys.Type(XK_Insert, true);
    Pump();
    g_source_remove(watch);
    EXPECT_EQ(Drain(pty.master), "");
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(f->IsShown());
    EXPECT_EQ(Frame(), f);

    v->OnDisconnect();
    f->UpdateWindowUI();
    Pump();
    EXPECT_EQ(shown(ID_FILE_NEW), "Ctrl+N");
    EXPECT_EQ(shown(ID_FILE_OPEN), "Ctrl+O");
    EXPECT_EQ(shown(ID_FILE_SAVE), "Ctrl+S");
    EXPECT_EQ(shown(ID_EDIT_COPY), "Ctrl+C");
    for (int id : {ID_FILE_SAVE_AS, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, ID_APP_EXIT})
        EXPECT_EQ(shown(id), "") << "entry " << id;
    v->Settings().port = SERLOK_TCP_PORT;
    v->Link().SetTcpMode(true);
}

// The menu bar's menu that is open, as the toolkit reports it.
struct MenuWatch {
    wxMenu* open = nullptr;
    bool opened = false;  // any menu, since the last reset
    void OnOpen(wxMenuEvent& e) {
        if (e.GetMenu() && !e.GetMenu()->GetParent()) open = e.GetMenu();
        opened = true;
        e.Skip();
    }
    void OnClose(wxMenuEvent& e) {
        if (e.GetMenu() == open) open = nullptr;
        e.Skip();
    }
};

// While a link listens, Alt and a letter are the menus' keys, not the
// board's: Alt+F, Alt+T and Alt+S open File, Transfer and Settings, Escape
// closes the menu again, and neither reaches the board; Alt with a letter
// no menu takes sends nothing either. A plain letter typed after each is
// the only byte on the line, so nothing went before it.
TEST(SerlokKeys, AltLetterOpensItsMenuAndSendsNothing) {
    ASSERT_TRUE(g_wm && g_wm->Running()) << "openbox";
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    CMainFrame* f = Frame();
    CSerlokView* v = f->m_pView;
    wxMenuBar* bar = f->GetMenuBar();
    linktest::Pty pty;
    ASSERT_NO_FATAL_FAILURE(ListenOnPty(v, pty, 46));
    MenuWatch watch;
    f->Bind(wxEVT_MENU_OPEN, &MenuWatch::OnOpen, &watch);
    f->Bind(wxEVT_MENU_CLOSE, &MenuWatch::OnClose, &watch);
    const struct {
        unsigned menu;  // the menu bar's entry, 0 for none
        KeySym key;
    } cases[] = {
        {1, Mnemonic(LoadMenuText(1))},  // File
        {6, Mnemonic(LoadMenuText(6))},  // Transfer
        {5, Mnemonic(LoadMenuText(5))},  // Settings
        {0, XK_q},                        // no menu has it
    };
    for (const auto& c : cases) {
        const std::string what = "Alt+" + std::string(1, static_cast<char>(c.key));
        ASSERT_NE(c.key, 0u) << c.menu;
        ASSERT_NO_FATAL_FAILURE(FocusTerminal(f));
        watch = {};
        keys.Type(c.key, false, false, true);
        if (c.menu) {
            wxMenu* menu = bar->GetMenu(bar->FindMenu(W(LoadMenuText(c.menu))));
            ASSERT_NE(menu, nullptr) << what;
            EXPECT_TRUE(PumpUntil([&] { return watch.open == menu; }, 20000)) << what << " does not open its menu";
            keys.Type(XK_Escape);
            EXPECT_TRUE(PumpUntil([&] { return watch.open == nullptr; }, 20000)) << what << ": the menu stays open";
        }
        ASSERT_NO_FATAL_FAILURE(FocusTerminal(f));
        keys.Type(XK_k);
        std::string got;
        EXPECT_TRUE(PumpUntil([&] {
            got += Drain(pty.master);
            return got.find('k') != std::string::npos;
        }, 20000)) << what;
        EXPECT_EQ(got, "k") << what << " reached the board";
        if (!c.menu) {
            EXPECT_FALSE(watch.opened) << what << " opened a menu";
        }
    }
    f->Unbind(wxEVT_MENU_OPEN, &MenuWatch::OnOpen, &watch);
    f->Unbind(wxEVT_MENU_CLOSE, &MenuWatch::OnClose, &watch);
    v->OnDisconnect();
    v->Settings().port = SERLOK_TCP_PORT;
    v->Link().SetTcpMode(true);
}

constexpr const char* kModules[] = {"Lang\\SerlokKor.dll", "Lang\\SerlokEng.dll", "Lang\\SerlokJpn.dll",
                                    "Lang\\SerlokTur.dll"};

// A frame as the program opens it, in the language of the active module.
CMainFrame* OpenFrame() {
    auto* f = new CMainFrame;
    f->m_pView->OnInitialUpdate();
    f->Show();
    EXPECT_TRUE(PumpUntil([&] { return f->IsShownOnScreen() && f->IsActive(); }));
    return f;
}

// The entries of a menu and its submenus without an access key.
void CollectKeyless(wxMenu* menu, const std::string& where, std::vector<std::string>& keyless) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        const wxString label = item->GetItemLabel().BeforeFirst('\t');
        const std::string path = where + " > " + item->GetItemLabelText().utf8_string();
        if (wxControl::FindAccelIndex(label) < 0) keyless.push_back(path);
        if (wxMenu* sub = item->GetSubMenu()) CollectKeyless(sub, path, keyless);
    }
}

// Every menu entry, the settings, the transfers and the recent files
// included, has an access key in every language, so that Alt and letters
// reach each of them.
TEST(SerlokKeys, EveryMenuEntryHasAnAccessKey) {
    for (const char* module : kModules) {
        ASSERT_TRUE(LoadResourceModule(module)) << module;
        CMainFrame* f = OpenFrame();
        wxMenuBar* bar = f->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        std::vector<std::string> keyless;
        for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
            if (wxControl::FindAccelIndex(bar->GetMenuLabel(m)) < 0) keyless.push_back(bar->GetMenuLabelText(m).utf8_string());
            CollectKeyless(bar->GetMenu(m), bar->GetMenuLabelText(m).utf8_string(), keyless);
        }
        for (const std::string& entry : keyless) ADD_FAILURE() << module << ": \"" << entry << "\" has no access key";
        f->Destroy();
        Pump();
    }
    ASSERT_TRUE(LoadResourceModule("Lang\\SerlokEng.dll"));
}

// Every indicator of the status bar reads whole at the size the window
// opens with, at 1200 pixels wide and maximised, in every language: the
// toolkit draws none of them cut ("S..."), and each text with the pane's
// margins fits its pane (the last pane less the resize grip drawn over it).
TEST(SerlokKeys, StatusBarIndicatorsReadWhole) {
    ASSERT_TRUE(g_wm && g_wm->Running()) << "openbox";
    auto check = [](CMainFrame* f, const std::string& where) {
        wxStatusBar* sb = f->GetStatusBar();
        // Drawn anew at this size: the toolkit notes each pane it had to cut.
        sb->Refresh();
        sb->Update();
        Pump();
        wxClientDC dc(sb);
        dc.SetFont(sb->GetFont());
        const bool grip = !f->IsMaximized();
        for (int i = 1; i < 4; ++i) {
            // The indicator's text, shown while its lock is on.
            const wxString text = wxString::FromUTF8(LoadResString(59136 + unsigned(i)));
            EXPECT_FALSE(sb->GetField(i).IsEllipsized()) << where << ": " << text << " drawn cut";
            wxRect r;
            ASSERT_TRUE(sb->GetFieldRect(i, r));
            int room = r.width - 4;  // the text's margins
            if (grip && i == 3) room -= sb->GetClientSize().y;
            EXPECT_GE(room, dc.GetTextExtent(text).x) << where << ": " << text;
        }
    };
    for (const char* module : kModules) {
        ASSERT_TRUE(LoadResourceModule(module)) << module;
        CMainFrame* f = OpenFrame();
        const std::string lang = module;
        check(f, lang + " at start " + std::to_string(f->GetSize().x) + "x" + std::to_string(f->GetSize().y));
        f->SetSize(1200, 700);
        EXPECT_TRUE(PumpUntil([&] { return f->GetSize().x == 1200 && f->GetStatusBar()->GetSize().x > 1100; }));
        check(f, lang + " 1200 wide");
        f->Maximize();
        EXPECT_TRUE(PumpUntil([&] { return f->IsMaximized() && f->GetSize().x > 1200; }));
        check(f, lang + " maximised");
        f->Destroy();
        Pump();
    }
    ASSERT_TRUE(LoadResourceModule("Lang\\SerlokEng.dll"));
}

// The indicators show the locks as they are: Caps Lock and Num Lock
// pressed through the X server light their indicator, pressed again blank
// it, in every language.
TEST(SerlokKeys, StatusBarShowsTheLocksAsTheyAre) {
    ASSERT_TRUE(g_wm && g_wm->Running()) << "openbox";
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    for (const char* module : kModules) {
        SCOPED_TRACE(module);
        ASSERT_TRUE(LoadResourceModule(module)) << module;
        CMainFrame* f = OpenFrame();
        wxStatusBar* sb = f->GetStatusBar();
        const struct {
            KeySym key;
            int pane;
            unsigned text;
        } locks[] = {{XK_Caps_Lock, 1, 59137}, {XK_Num_Lock, 2, 59138}};
        for (const auto& l : locks) {
            const wxString lit = wxString::FromUTF8(LoadResString(l.text));
            const bool wasOn = sb->GetStatusText(l.pane) == lit;
            EXPECT_TRUE(wasOn || sb->GetStatusText(l.pane).empty()) << sb->GetStatusText(l.pane);
            for (bool on : {!wasOn, wasOn}) {
                keys.Type(l.key);
                EXPECT_TRUE(PumpUntil([&] { return sb->GetStatusText(l.pane) == (on ? lit : wxString()); }))
                    << "pane " << l.pane << " reads \"" << sb->GetStatusText(l.pane) << "\"";
            }
        }
        f->Destroy();
        Pump();
    }
    ASSERT_TRUE(LoadResourceModule("Lang\\SerlokEng.dll"));
}

// Types `sym` with Alt held (a menu's mnemonic), through the X server.
void TypeWithAlt(KeySym sym) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, alt, 1, CurrentTime);
    XTestFakeKeyEvent(d, code, 1, CurrentTime);
    XTestFakeKeyEvent(d, code, 0, CurrentTime);
    XTestFakeKeyEvent(d, alt, 0, CurrentTime);
    XSync(d, 0);
    XCloseDisplay(d);
}

// The modal dialog of ours that is up, or nullptr.
wxDialog* ModalDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) return d;
    return nullptr;
}

// Every file chooser of Serlok opens with its title from the text table,
// in every language: File > Open (Ctrl+O), File > Save As (Alt and the
// menus' letters), the capture dialog's Browse and the block send's File
// button (clicked), and the text file send. Each is closed with Esc; Esc
// then closes the capture dialog, and the idle block-send dialog of a
// terminal that is connected.
TEST(SerlokKeys, FileChoosersAreTitled) {
    ASSERT_TRUE(g_wm && g_wm->Running()) << "openbox";
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    CMainFrame* main = Frame();
    main->Hide();
    enum Host { NONE, CAPTURE, BLOCK_SEND };
    struct Case {
        const char* what;
        unsigned titleId;
        Host host;
        int button;      // the host's button that opens the chooser
        bool connected;  // the command is there only while connected
    } cases[] = {
        {"File > Open (Ctrl+O)", IDS_TITLE_OPEN, NONE, 0, false},
        {"File > Save As (menu keys)", IDS_TITLE_SAVE_AS, NONE, 0, false},
        {"capture Browse", IDS_TITLE_CAPTURE_FILE, CAPTURE, 1024, false},
        {"block send File", IDS_TITLE_BLOCK_SEND_FILE, BLOCK_SEND, 5, true},
        {"text file send", IDS_TITLE_SEND_TEXT_FILE, NONE, 0, true},
    };
    for (const char* module : kModules) {
        ASSERT_TRUE(LoadResourceModule(module)) << module;
        CMainFrame* f = OpenFrame();
        CSerlokView* v = f->m_pView;
        bool menuOpen = false;
        f->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
            menuOpen = true;
            e.Skip();
        });
        for (const Case& c : cases) {
            const std::string where = std::string(module) + ", " + c.what;
            linktest::Pty pty;
            if (c.connected) {
                ASSERT_NO_FATAL_FAILURE(ListenOnPty(v, pty, 44));
            }
            ASSERT_NO_FATAL_FAILURE(FocusTerminal(f));
            std::string title = "(not seen)";
            bool hostClosed = false;
            Script script;
            auto hostUp = [&] {
                wxDialog* d = ModalDialog();
                const bool right = c.host == CAPTURE ? dynamic_cast<CCaptureFileDlg*>(d) != nullptr
                                                     : dynamic_cast<CBlockSendDlg*>(d) != nullptr;
                return right && d->IsActive() ? d : nullptr;
            };
            if (c.host != NONE)
                script.Add("dialog up, its button clicked", [&] {
                    wxDialog* d = hostUp();
                    if (d) Click(keys, d->FindWindow(c.button));
                    return d != nullptr;
                });
            script.Add("file chooser shown", [&] {
                auto shown = ShownGtkDialogs(GTK_TYPE_FILE_CHOOSER_DIALOG);
                if (shown.empty() || !gtk_window_is_active(shown.front())) return false;
                const char* t = gtk_window_get_title(shown.front());
                title = t ? t : "";
                keys.Type(XK_Escape);
                return true;
            });
            script.Add("file chooser closed by Esc", [&] { return ShownGtkDialogs().empty(); });
            if (c.host != NONE) {
                script.Add("Esc to the dialog", [&] {
                    if (!hostUp()) return false;
                    keys.Type(XK_Escape);
                    return true;
                });
                script.Add("dialog closed by Esc", [&] { return hostClosed = ModalDialog() == nullptr; });
            }
            script.Run();
            switch (c.host == NONE ? c.titleId : 0u) {
            case IDS_TITLE_OPEN: keys.Type(XK_o, true); break;
            case IDS_TITLE_SAVE_AS:
                menuOpen = false;
                TypeWithAlt(Mnemonic(LoadMenuText(1)));
                ASSERT_TRUE(PumpUntil([&] { return menuOpen; }, 20000)) << where;
                keys.Type(Mnemonic(LoadMenuText(ID_FILE_SAVE_AS)));
                break;
            case IDS_TITLE_SEND_TEXT_FILE: f->RunCommand(ID_SEND_TEXT_FILE); break;
            default: f->RunCommand(c.host == CAPTURE ? ID_CAPTURE_START : ID_BLOCK_SEND); break;
            }
            EXPECT_TRUE(PumpUntil([&] { return script.Finished(); })) << where;
            EXPECT_EQ(script.Failed(), "") << where;
            EXPECT_EQ(title, LoadResString(c.titleId)) << where;
            EXPECT_FALSE(title.empty()) << where;
            if (c.host != NONE) {
                EXPECT_TRUE(hostClosed) << where;
            }
            if (c.connected) v->OnDisconnect();
            v->Settings().port = SERLOK_TCP_PORT;
            v->Link().SetTcpMode(true);
        }
        f->Destroy();
        Pump();
    }
    ASSERT_TRUE(LoadResourceModule("Lang\\SerlokEng.dll"));
    main->Show();
    Pump();
}

// The block-send dialog on Esc, the link staying up: idle as it opens, Esc
// closes it; Esc while a send waits for a silent board stops the send (its
// error is reported) and leaves the dialog open; Esc then closes it, as it
// does after a send that ran to its failure.
TEST(SerlokKeys, EscapeInTheBlockSend) {
    ASSERT_TRUE(g_wm && g_wm->Running()) << "openbox";
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    CMainFrame* f = Frame();
    CSerlokView* v = f->m_pView;
    linktest::Pty pty;
    ASSERT_NO_FATAL_FAILURE(ListenOnPty(v, pty, 45));
    test::TempDir dir("serlok-keys", "blocksend");
    const fs::path file = dir.path / "package.kpk";
    std::ofstream(file, std::ios::binary) << std::string(700, 'k');
    Profile().WriteString("Settings", "YModemFile", file.string());
    // The waits of a send run the event loop, as the program's own pump does.
    g_ui->onPump = [] {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    };
    enum Before { NOTHING, STOPPED_SEND, FAILED_SEND };
    for (Before before : {NOTHING, STOPPED_SEND, FAILED_SEND}) {
        ASSERT_NO_FATAL_FAILURE(FocusTerminal(f));
        const size_t messages = g_ui->messages.size();
        bool closed = false;
        wxStopWatch sendTime;
        long sendMs = 0;
        Script script;
        auto dialog = [] {
            auto* d = dynamic_cast<CBlockSendDlg*>(ModalDialog());
            return d && d->IsActive() ? d : nullptr;
        };
        if (before != NOTHING) {
            script.Add("dialog up, Send clicked", [&] {
                CBlockSendDlg* d = dialog();
                if (d && !d->Sending()) Click(keys, d->FindWindow(4));
                sendTime.Start();
                return d != nullptr;
            });
        }
        if (before == STOPPED_SEND) {
            script.Add("sending, Esc", [&] {
                CBlockSendDlg* d = dialog();
                if (!d || !d->Sending()) return false;
                sendTime.Start();  // from the Esc on
                keys.Type(XK_Escape);
                return true;
            });
        }
        if (before != NOTHING) {
            script.Add("the send has ended", [&] {
                CBlockSendDlg* d = dialog();
                if (g_ui->messages.size() == messages || !d || d->Sending()) return false;
                sendMs = sendTime.Time();
                return true;
            });
        }
        script.Add("Esc to the idle dialog", [&] {
            CBlockSendDlg* d = dialog();
            if (!d || d->Sending()) return false;
            keys.Type(XK_Escape);
            return true;
        });
        script.Add("dialog closed by Esc", [&] { return closed = ModalDialog() == nullptr; });
        script.Run();
        f->RunCommand(ID_BLOCK_SEND);
        EXPECT_TRUE(PumpUntil([&] { return script.Finished(); }));
        EXPECT_EQ(script.Failed(), "") << before;
        EXPECT_TRUE(closed) << before;
        EXPECT_TRUE(v->Connected());
        if (before != NOTHING) {
            ASSERT_EQ(g_ui->messages.size(), messages + 1) << before;
            EXPECT_EQ(g_ui->messages.back().text, BlockSendErrorText(BLOCK_SEND_PROBE));
        }
        // Three unanswered probes take three seconds; Esc, typed as the
        // first one waits, ends the wait at once.
        if (before == STOPPED_SEND) {
            EXPECT_LT(sendMs, 2500);
        }
        if (before == FAILED_SEND) {
            EXPECT_GE(sendMs, 2500);
        }
    }
    g_ui->onPump = nullptr;
    v->OnDisconnect();
    v->Settings().port = SERLOK_TCP_PORT;
    v->Link().SetTcpMode(true);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const fs::path home = test::UsePrivateHome("serlok_keys");
    test::WindowManager wm;  // before the program's first window
    g_wm = &wm;
    SetAssetFolder(std::string(ORVIX_BINARY_DIR) + "/bin/");
    {
        auto p = MakeFileProfile(ProfileFilePath("Serlok"));
        p->WriteInt("Settings", "Port", 100);  // TCP: nothing opens at start
        p->Flush();
    }
    test::RecordingUi ui;
    g_ui = &ui;
    wxApp::SetInstance(new CSerlokApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    Pump();
    int rc = RUN_ALL_TESTS();
    if (wxTheApp->GetTopWindow()) wxTheApp->GetTopWindow()->Destroy();
    Pump();
    wxTheApp->OnExit();
    wxEntryCleanup();
    fs::remove_all(home);
    return rc;
}
