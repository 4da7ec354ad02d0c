// Two copies of the program under one user, under a window manager: the
// first runs in this process with a scenario open whose embedded files were
// written out; others are started as programs of their own, closed through
// the window manager or killed. No other copy takes the first one's files,
// nor the first another's, and its saves keep every embedded file, whatever
// the scenario's name, checked by the independent reader of scenario files.
#include "orvix/app/main_frame.h"
#include "orvix/controls/item_list_ctrl.h"
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/files/resource_source.h"
#include "orvix/files/scenario_file.h"
#include "orvix/model/globals.h"
#include "orvix/model/scenario_item.h"
#include "platform/file_io.h"
#include "platform/testing/recording_ui.h"
#include "platform/text_encoding.h"

#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "orvix/controls/testing/x_keys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

test::RecordingUi* g_ui = nullptr;
using test::Pump;

CMainFrame* Frame() { return test::RunningProgram::Frame(); }
wxDocument* Doc() { return Frame()->GetDocumentManager()->GetCurrentDocument(); }

// The independent reader of scenario files; its exit status and output.
std::pair<int, std::string> Peer(const std::string& args) {
    const std::string cmd = "/usr/bin/python3 '" + std::string(ORVIX_SOURCE_DIR) + "/orvix/files/tests/orx_peer.py' " +
                            args + " 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {-1, "cannot run the peer"};
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The temporary folder all copies share, below the private home.
fs::path SharedTemp() { return test::ProgramHome() / "data" / "orvix" / "temp"; }

// The folder of the copy with process id `pid`, when it has one.
std::optional<fs::path> TempFolderOfProcess(pid_t pid) {
    const std::string prefix = "orvix-" + std::to_string(pid) + "-";
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(SharedTemp(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0) return e.path();
    }
    return std::nullopt;
}

// The copies the open scenario's items point at, with their bytes.
std::map<std::string, std::vector<uint8_t>> CopiesInUse() {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const ScenarioItem& item : g_scenarioItems) {
        std::string path = item.type == ITEM_MOVIE ? item.tail.moviePath
                           : item.images.empty()   ? std::string()
                                                   : item.images[0].path;
        if (path.rfind(SharedTemp().string() + "/", 0) != 0) continue;
        std::vector<uint8_t> bytes;
        ReadWholeFile(path, bytes);
        files[path] = bytes;
    }
    return files;
}

// The top-level window the window manager lists for process `pid`; 0 when
// there is none yet.
unsigned long WindowOfProcess(Display* d, pid_t pid) {
    const Atom clients = XInternAtom(d, "_NET_CLIENT_LIST", 0);
    const Atom wmPid = XInternAtom(d, "_NET_WM_PID", 0);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), clients, 0, 4096, 0, XA_WINDOW, &type, &format, &count, &after,
                           &data) != 0 || !data)
        return 0;
    unsigned long found = 0;
    const auto* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) {
        unsigned char* value = nullptr;
        unsigned long n = 0;
        if (XGetWindowProperty(d, windows[i], wmPid, 0, 1, 0, XA_CARDINAL, &type, &format, &n, &after, &value) == 0 &&
            value && n == 1 && static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(value)) == pid)
            found = windows[i];
        if (value) XFree(value);
    }
    XFree(data);
    return found;
}

// Another copy of the program, a process of its own with the same home.
class OtherCopy {
public:
    // Started with `file` on its command line, when given.
    explicit OtherCopy(const std::string& file = {}) {
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            if (file.empty()) ::execl(ORVIX_PROGRAM, ORVIX_PROGRAM, static_cast<char*>(nullptr));
            else ::execl(ORVIX_PROGRAM, ORVIX_PROGRAM, file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~OtherCopy() {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;
    pid_t Pid() const { return m_pid; }

    // Up: its temporary folder made and its main window listed by the
    // window manager. The first window's events go on meanwhile.
    unsigned long WaitUp(Display* d) {
        unsigned long window = 0;
        const bool up = test::PumpUntil([&] {
            window = WindowOfProcess(d, m_pid);
            return (window && TempFolderOfProcess(m_pid)) || Ended();
        });
        EXPECT_TRUE(up && window) << "copy " << m_pid << (m_ended ? " ended with status " + std::to_string(m_status)
                                                                 : std::string(" never showed its window"));
        return window;
    }
    // Its end (status, or 128 + signal); -1 when it did not end in time.
    int WaitEnd() {
        test::PumpUntil([&] { return Ended(); });
        EXPECT_TRUE(m_ended) << "copy " << m_pid << " did not end";
        return m_ended ? m_status : -1;
    }
    void Kill() {
        ::kill(m_pid, SIGKILL);
        WaitEnd();
    }

private:
    bool Ended() {
        if (m_ended) return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
        m_ended = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = -1;
};

// A scenario of three embedded files whose originals are missing is open in
// this copy; another copy started and closed through the window manager
// leaves this copy's files alone and removes its own folder; one killed
// leaves its folder until the next start, which removes it (and nothing of
// a running copy). Save As and a plain Save keep every embedded file, also
// once this copy's files were removed by someone else.
TEST(TwoCopies, ClosingAnotherCopyKeepsThisCopysPicturesAndItsSavesWhole) {
    const fs::path dir = test::ProgramHome() / "work";
    fs::create_directories(dir);
    const fs::path pristine = dir / "pristine.orx", show = dir / "show.orx";
    const auto [made, madeText] = Peer("generate 140 '" + pristine.string() + "' '" + dir.string() + "'");
    ASSERT_EQ(made, 0) << madeText;
    fs::copy_file(pristine, show);

    ASSERT_NE(Frame()->GetDocumentManager()->CreateDocument(wxString::FromUTF8(show.string()), wxDOC_SILENT), nullptr);
    Pump();
    ASSERT_FALSE(g_scenarioItems.empty());
    const auto copies = CopiesInUse();
    ASSERT_EQ(copies.size(), 3u) << "the picture, the animation and the movie written out";
    for (const auto& [path, bytes] : copies) EXPECT_FALSE(bytes.empty()) << path;

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    test::XKeys keys;
    {
        OtherCopy second;
        const unsigned long window = second.WaitUp(d);
        ASSERT_NE(window, 0u);
        keys.CloseByWindowManager(window);
        EXPECT_EQ(second.WaitEnd(), 0);
        EXPECT_FALSE(TempFolderOfProcess(second.Pid())) << "a closed copy removes its own folder";
    }
    EXPECT_EQ(CopiesInUse(), copies);
    {
        OtherCopy crashed;
        ASSERT_NE(crashed.WaitUp(d), 0u);
        crashed.Kill();
        const std::optional<fs::path> left = TempFolderOfProcess(crashed.Pid());
        EXPECT_TRUE(left) << "nothing removes a killed copy's folder at once";
        OtherCopy next;
        const unsigned long window = next.WaitUp(d);
        ASSERT_NE(window, 0u);
        EXPECT_FALSE(left && fs::exists(*left)) << "the next start removes the folder of a copy no longer running";
        keys.CloseByWindowManager(window);
        EXPECT_EQ(next.WaitEnd(), 0);
    }
    XCloseDisplay(d);
    EXPECT_EQ(CopiesInUse(), copies);
    // They are in a folder of this copy alone.
    for (const auto& [path, bytes] : copies)
        EXPECT_EQ(fs::path(path).parent_path(), TempFolderOfProcess(::getpid()).value_or(fs::path())) << path;

    // Save As keeps every embedded file.
    g_ui->messages.clear();
    const fs::path other = dir / "other.orx";
    ASSERT_TRUE(Doc()->OnSaveDocument(wxString::FromUTF8(other.string())));
    EXPECT_TRUE(g_ui->messages.empty()) << (g_ui->messages.empty() ? "" : g_ui->messages.front().text);
    const auto [same, sameText] = Peer("same '" + pristine.string() + "' '" + other.string() + "'");
    EXPECT_EQ(same, 0) << sameText;

    // This copy's files removed by anyone: a Save over the scenario it was
    // read from takes them from that file, whole.
    for (const auto& [path, bytes] : copies) fs::remove(path);
    ASSERT_TRUE(Doc()->OnSaveDocument(wxString::FromUTF8(show.string())));
    EXPECT_TRUE(g_ui->messages.empty()) << (g_ui->messages.empty() ? "" : g_ui->messages.front().text);
    const auto [again, againText] = Peer("same '" + pristine.string() + "' '" + show.string() + "'");
    EXPECT_EQ(again, 0) << againText;
}

// The key after "&" in a menu label, lower case; 0 when it has none.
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

// The file chooser shown now and holding the keys, or null.
GtkWindow* ActiveFileChooser() {
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w && !found; w = w->next)
        if (GTK_IS_FILE_CHOOSER(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)) &&
            gtk_window_is_active(GTK_WINDOW(w->data)))
            found = GTK_WINDOW(w->data);
    g_list_free(all);
    return found;
}

// File > Save As by its keys, as a person types them, `target`'s name typed
// into the file chooser (which opens in the open scenario's folder).
void SaveAsByKeys(test::XKeys& keys, const fs::path& target) {
    CMainFrame* frame = Frame();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const KeySym fileKey = AccessKey(bar->GetMenuLabel(0));
    const wxMenuItem* saveAsItem = bar->FindItem(CMainFrame::WxCommandId(ID_FILE_SAVE_AS));
    ASSERT_NE(saveAsItem, nullptr);
    const KeySym saveAsKey = AccessKey(saveAsItem->GetItemLabel());
    ASSERT_NE(fileKey, 0u) << bar->GetMenuLabel(0);
    ASSERT_NE(saveAsKey, 0u) << saveAsItem->GetItemLabel();
    frame->Raise();
    ASSERT_TRUE(test::PumpUntil([&] { return frame->IsActive(); })) << "the main window is not active";
    // The chooser runs its own loop: a timer types the name once it holds
    // the keys.
    bool typed = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (typed || !ActiveFileChooser()) return;
        typed = true;
        keys.Type(XK_a, true);
        keys.TypeText(target.filename().string());
        keys.Type(XK_Return);
    });
    timer.Start(100);
    // The File menu opened by its access key, then the entry's key.
    int fileMenuOpened = 0;
    auto onMenuOpen = [&](wxMenuEvent& e) {
        if (e.GetMenu() == bar->GetMenu(0)) ++fileMenuOpened;
        e.Skip();
    };
    frame->Bind(wxEVT_MENU_OPEN, onMenuOpen);
    keys.Type(fileKey, false, false, true);
    const bool menuOpened = test::PumpUntil([&] { return fileMenuOpened > 0; });
    frame->Unbind(wxEVT_MENU_OPEN, onMenuOpen);
    ASSERT_TRUE(menuOpened) << "the File menu did not open; the keys go to " << keys.FocusName();
    keys.Type(saveAsKey);
    const bool saved = test::PumpUntil([&] { return typed && !ActiveFileChooser() && fs::exists(target); });
    timer.Stop();
    ASSERT_TRUE(typed) << "no file chooser took the keys; they go to " << keys.FocusName();
    ASSERT_TRUE(saved) << "Save As wrote no " << target;
}

// The resource items of the scenario the peer generates (a picture, an
// animation and a movie) and the copies a read of "show.orx" names them by.
constexpr size_t kResourceItems[] = {1, 3, 4};
const char* const kCopyNames[] = {"show0.bmp", "show1.gif", "show2.kmv"};

std::string ResourcePath(const ScenarioItem& item) {
    return Cp949ToUtf8(item.type == ITEM_MOVIE ? item.tail.moviePath : item.images.at(0).path);
}

// The peer's scenario of three embedded files, made in a folder of the
// private home: "pristine.orx" as made, "show.orx" its copy for a copy of
// the program to open, and the name of the first save.
struct ShowFiles {
    fs::path dir, pristine, show, first;
};
void MakeShow(const char* folder, ShowFiles& out) {
    out.dir = test::ProgramHome() / folder;
    fs::create_directories(out.dir);
    out.pristine = out.dir / "pristine.orx";
    out.show = out.dir / "show.orx";
    out.first = out.dir / "first_saved.orx";
    const auto [made, madeText] = Peer("generate 140 '" + out.pristine.string() + "' '" + out.dir.string() + "'");
    ASSERT_EQ(made, 0) << madeText;
    fs::copy_file(out.pristine, out.show);
}

// The folder of `other` once it has written out the copies of "show.orx".
void WaitForCopiesOf(const OtherCopy& other, fs::path& folder) {
    folder = TempFolderOfProcess(other.Pid()).value_or(fs::path());
    ASSERT_TRUE(test::PumpUntil([&] {
        for (const char* name : kCopyNames)
            if (!fs::is_regular_file(folder / name)) return false;
        return true;
    })) << "the other copy did not write out its copies into " << folder;
}

// `opened` opened here names this copy's own copies; the other copy,
// closed through the window manager, ends and takes its folder with it;
// then Save As by keys here writes `second` with no message.
void OpenHereThenCloseOtherAndSaveAs(test::XKeys& keys, Display* d, OtherCopy& other, unsigned long otherWindow,
                                     const fs::path& otherFolder, const fs::path& opened, const fs::path& second) {
    ASSERT_NE(Frame()->GetDocumentManager()->CreateDocument(wxString::FromUTF8(opened.string()), wxDOC_SILENT), nullptr);
    Pump();
    const fs::path ownFolder = TempFolderOfProcess(::getpid()).value_or(fs::path());
    for (size_t k : kResourceItems) {
        const fs::path path = ResourcePath(g_scenarioItems.at(k));
        EXPECT_EQ(path.parent_path(), ownFolder) << path;
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
    }
    keys.CloseByWindowManager(otherWindow);
    EXPECT_EQ(other.WaitEnd(), 0);
    XCloseDisplay(d);
    ASSERT_FALSE(fs::exists(otherFolder)) << "the other copy's folder went with it";
    g_ui->messages.clear();
    ASSERT_NO_FATAL_FAILURE(SaveAsByKeys(keys, second));
    EXPECT_TRUE(g_ui->messages.empty()) << (g_ui->messages.empty() ? "" : g_ui->messages.front().text);
}

// `saved` holds every embedded file of `pristine` (the independent reader)
// and names no temporary folder.
void ExpectSavedWhole(const fs::path& pristine, const fs::path& saved) {
    const auto [same, sameText] = Peer("same '" + pristine.string() + "' '" + saved.string() + "'");
    EXPECT_EQ(same, 0) << saved << "\n" << sameText;
    const auto [walked, walkText] = Peer("walk '" + saved.string() + "'");
    EXPECT_EQ(walked, 0) << walkText;
    EXPECT_EQ(walkText.find(SharedTemp().string()), std::string::npos) << walkText;
}

// Another copy opens a scenario and writes out its files; a scenario saved
// naming those files (as older copies of the program saved) is opened
// here: this copy writes out its own copies from that file, whatever the
// other copy's folder holds. The other copy ends, its folder goes, and
// File > Save As, typed as a person types it, keeps every embedded file,
// checked by the independent reader, and names no temporary folder.
TEST(TwoCopies, ScenarioNamingAnotherCopysFilesIsReadIntoThisCopysOwnFolder) {
    ShowFiles files;
    ASSERT_NO_FATAL_FAILURE(MakeShow("second_work", files));
    const fs::path &dir = files.dir, &pristine = files.pristine, &show = files.show, &first = files.first;

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    test::XKeys keys;
    OtherCopy other(show.string());
    const unsigned long otherWindow = other.WaitUp(d);
    ASSERT_NE(otherWindow, 0u);
    fs::path otherFolder;
    ASSERT_NO_FATAL_FAILURE(WaitForCopiesOf(other, otherFolder));

    // The scenario as older copies saved it, naming the other copy's files.
    {
        const std::vector<uint8_t> bytes = [&] {
            std::vector<uint8_t> b;
            ReadWholeFile(pristine.string(), b);
            return b;
        }();
        ParsedScenario parsed;
        std::string error;
        ASSERT_EQ(ParseScenarioFile(bytes, parsed, error), READ_OK) << error;
        for (size_t k = 0; k < 3; ++k) {
            ScenarioItem& item = parsed.items.at(kResourceItems[k]);
            const std::string path = Utf8ToCp949((otherFolder / kCopyNames[k]).string());
            if (item.type == ITEM_MOVIE) item.tail.moviePath = path;
            else item.images.at(0).path = path;
        }
        FileResourceSource files;
        std::vector<uint8_t> out;
        ScenarioWriteReport report;
        ASSERT_TRUE(BuildScenarioFile(parsed.items,
                                      {*parsed.panelX, *parsed.panelY, parsed.moduleX, parsed.moduleY,
                                       parsed.imageFormat},
                                      files, out, report));
        ASSERT_TRUE(report.notEmbedded.empty());
        ASSERT_TRUE(WriteFileAtomic(first.string(), out));
    }

    const fs::path second = dir / "second.orx";
    ASSERT_NO_FATAL_FAILURE(OpenHereThenCloseOtherAndSaveAs(keys, d, other, otherWindow, otherFolder, first, second));
    ExpectSavedWhole(pristine, second);
}

// How many top-level windows the window manager lists for process `pid`.
int WindowsOfProcess(Display* d, pid_t pid) {
    const Atom clients = XInternAtom(d, "_NET_CLIENT_LIST", 0);
    const Atom wmPid = XInternAtom(d, "_NET_WM_PID", 0);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), clients, 0, 4096, 0, XA_WINDOW, &type, &format, &count, &after,
                           &data) != 0 || !data)
        return 0;
    int found = 0;
    const auto* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count; ++i) {
        unsigned char* value = nullptr;
        unsigned long n = 0;
        if (XGetWindowProperty(d, windows[i], wmPid, 0, 1, 0, XA_CARDINAL, &type, &format, &n, &after, &value) == 0 &&
            value && n == 1 && static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(value)) == pid)
            ++found;
        if (value) XFree(value);
    }
    XFree(data);
    return found;
}

// Whether another client holds the keyboard (an open menu does).
bool KeyboardHeldByAnother(Display* d) {
    const int r = XGrabKeyboard(d, DefaultRootWindow(d), 0, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (r == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    XSync(d, 0);
    return r == AlreadyGrabbed;
}

// Another copy opens a scenario whose originals are missing and saves it
// by File > Save As, typed into its own window; this copy opens what it
// saved, the other copy is closed through the window manager (its folder
// goes), and this copy's Save As keeps every embedded file. Neither saved
// file names a temporary folder.
TEST(TwoCopies, ScenarioSavedByAnotherCopyIsSavedWholeHereAfterItEnds) {
    ShowFiles files;
    ASSERT_NO_FATAL_FAILURE(MakeShow("third_work", files));
    const fs::path &dir = files.dir, &pristine = files.pristine, &show = files.show, &first = files.first;

    wxMenuBar* bar = Frame()->GetMenuBar();
    const KeySym fileKey = AccessKey(bar->GetMenuLabel(0));
    const KeySym saveAsKey = AccessKey(bar->FindItem(CMainFrame::WxCommandId(ID_FILE_SAVE_AS))->GetItemLabel());
    ASSERT_TRUE(fileKey && saveAsKey);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    test::XKeys keys;
    OtherCopy other(show.string());
    const unsigned long otherWindow = other.WaitUp(d);
    ASSERT_NE(otherWindow, 0u);
    fs::path otherFolder;
    ASSERT_NO_FATAL_FAILURE(WaitForCopiesOf(other, otherFolder));
    // The other copy's window made active, as a task bar does, and the keys
    // typed once it holds them: its File menu, then Save As once the menu
    // holds the keyboard, then the name into its file chooser once it is
    // listed.
    keys.ActivateByWindowManager(otherWindow);
    ASSERT_TRUE(test::PumpUntil([&] { return keys.KeysGoTo(otherWindow); })) << "the keys go to " << keys.FocusName();
    keys.Type(fileKey, false, false, true);
    ASSERT_TRUE(test::PumpUntil([&] { return KeyboardHeldByAnother(d); })) << "no menu opened; keys go to "
                                                                            << keys.FocusName();
    keys.Type(saveAsKey);
    ASSERT_TRUE(test::PumpUntil([&] { return WindowsOfProcess(d, other.Pid()) > 1; })) << "no file chooser";
    keys.Type(XK_a, true);
    keys.TypeText(first.filename().string());
    keys.Type(XK_Return);
    ASSERT_TRUE(test::PumpUntil([&] { return fs::exists(first) && WindowsOfProcess(d, other.Pid()) == 1; }))
        << "the other copy saved no " << first;

    const fs::path second = dir / "second.orx";
    ASSERT_NO_FATAL_FAILURE(OpenHereThenCloseOtherAndSaveAs(keys, d, other, otherWindow, otherFolder, first, second));
    for (const fs::path& saved : {first, second}) ExpectSavedWhole(pristine, saved);
}

// A scenario whose name holds characters the Korean code page cannot hold
// (the code page of every path an item holds), opened in the window: its
// rows name the copies written out, "_" for each of those characters, and
// File > Save As by keys, then File > Save, keep every embedded file.
TEST(ScenarioNames, ScenarioNamedOutsideTheCodePageIsSavedWhole) {
    const fs::path dir = test::ProgramHome() / "駅前広場";
    fs::create_directories(dir);
    const fs::path pristine = dir / "pristine.orx", scenario = dir / "駅.orx";
    const auto [made, madeText] = Peer("generate 140 '" + pristine.string() + "' '" + dir.string() + "'");
    ASSERT_EQ(made, 0) << madeText;
    fs::copy_file(pristine, scenario);
    ASSERT_NE(Frame()->GetDocumentManager()->CreateDocument(wxString::FromUTF8(scenario.string()), wxDOC_SILENT),
              nullptr);
    Pump();
    auto* rows = dynamic_cast<CItemListCtrl*>(Frame()->m_pItemList);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->GetItemCount(), static_cast<int>(g_scenarioItems.size()));
    const fs::path ownFolder = TempFolderOfProcess(::getpid()).value_or(fs::path());
    const char* const names[] = {"_0.bmp", "_1.gif", "_2.kmv"};
    for (size_t k = 0; k < 3; ++k) {
        const fs::path path = ResourcePath(g_scenarioItems.at(kResourceItems[k]));
        EXPECT_EQ(path, ownFolder / names[k]);
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        const std::string row = rows->GetItemText(static_cast<long>(kResourceItems[k]), 1).utf8_string();
        EXPECT_EQ(row.rfind(names[k], 0), 0u) << row;
    }

    test::XKeys keys;
    g_ui->messages.clear();
    ASSERT_NO_FATAL_FAILURE(SaveAsByKeys(keys, dir / "other.orx"));
    EXPECT_TRUE(g_ui->messages.empty()) << (g_ui->messages.empty() ? "" : g_ui->messages.front().text);
    // Saved again over the scenario it was read from, under its own name.
    Doc()->Modify(true);
    ASSERT_TRUE(Doc()->OnSaveDocument(wxString::FromUTF8(scenario.string())));
    EXPECT_TRUE(g_ui->messages.empty()) << (g_ui->messages.empty() ? "" : g_ui->messages.front().text);
    for (const fs::path& saved : {dir / "other.orx", scenario}) {
        const auto [same, sameText] = Peer("same '" + pristine.string() + "' '" + saved.string() + "'");
        EXPECT_EQ(same, 0) << saved << "\n" << sameText;
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    test::ProgramHome() = test::UsePrivateHome("two_copies");
    test::WindowManager wm;
    if (!wm.Running()) {
        std::fprintf(stderr, "openbox could not start\n");
        return 1;
    }
    g_ui = new test::RecordingUi;
    int rc = 1;
    {
        test::RunningProgram program;
        if (program.Start()) {
            rc = RUN_ALL_TESTS();
        } else {
            std::fprintf(stderr, "the program did not start\n");
        }
    }
    delete g_ui;
    fs::remove_all(test::ProgramHome());
    return rc;
}
