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
#include "serlok/wx_text.h"

#include "orvix/controls/testing/gui_pump.h"
#include "platform/profile.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "pty_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <poll.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/menu.h>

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

// While a link listens Ctrl+C goes to the board, so the Edit menu shows
// the key that copies then (Ctrl+Ins), and the entries whose Ctrl+letter
// goes to the board show no key; Ctrl+Ins typed sends nothing. Without a
// link the menus show their Ctrl keys again.
TEST(SerlokKeys, MenusShowTheKeysAsTheyAct) {
    ASSERT_TRUE(g_wm && g_wm->Running()) << "openbox";
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    CMainFrame* f = Frame();
    CSerlokView* v = f->m_pView;
    CTerminalEdit* edit = v->Terminal();
    wxMenuBar* bar = f->GetMenuBar();
    auto label = [&](int id) { return bar->GetLabel(WxCommandId(id)).utf8_string(); };
    auto key = [](const std::string& text) {
        const size_t tab = text.find('\t');
        return tab == std::string::npos ? std::string() : text.substr(tab + 1);
    };
    linktest::Pty pty;
    ASSERT_NO_FATAL_FAILURE(ListenOnPty(v, pty, 43));
    f->Raise();
    edit->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return f->IsActive() && wxWindow::FindFocus() == edit; }));
    f->UpdateWindowUI();
    EXPECT_EQ(key(label(ID_EDIT_COPY)), "Ctrl+Ins");
    EXPECT_EQ(key(label(ID_EDIT_PASTE)), "Shift+Ins");
    EXPECT_EQ(key(label(ID_FILE_NEW)), "");
    EXPECT_EQ(key(label(ID_FILE_OPEN)), "");
    keys.Type(XK_Insert, true);
    Pump();
    EXPECT_EQ(Drain(pty.master), "");

    v->OnDisconnect();
    f->UpdateWindowUI();
    EXPECT_EQ(key(label(ID_EDIT_COPY)), "Ctrl+C");
    EXPECT_EQ(key(label(ID_FILE_OPEN)), "Ctrl+O");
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
