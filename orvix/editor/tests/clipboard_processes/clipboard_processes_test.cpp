// Cut, Copy and Paste between programs through the real X clipboard: items
// copied in one editor process are pasted in another, read by xclip and an
// independent reader, and blocks that xclip offers are pasted (or refused).
// Every editor runs as a process of its own (this program started again
// with a role), as two running programs do; this process starts no wx.
#include "orvix/editor/editor_form.h"
#include "orvix/model/globals.h"
#include "orvix/model/item_clipboard.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <X11/Xlib.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

fs::path g_root;
std::string g_self;
test::RecordingUi* g_recordingUi = nullptr;  // the role's

// ------------------------------------------------ the editor processes

void Pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

// An editor form in a window with wait items numbered by their wait values.
struct Editor {
    std::unique_ptr<IProfile> profile = MakeMemoryProfile();
    wxFrame* frame = nullptr;
    CEditorForm* form = nullptr;

    // `ownTemp`: the process's own temporary folder, as the program has one.
    explicit Editor(const std::vector<int>& waits, const std::string& ownTemp = {}) {
        SetProfile(profile.get());
        frame = new wxFrame(nullptr, wxID_ANY, "editor", wxDefaultPosition, wxSize(1000, 700));
        EditorHooks hooks;
        if (!ownTemp.empty()) hooks.ownTempFolder = [ownTemp] { return ownTemp; };
        hooks.simulationExists = [] { return false; };
        hooks.simulationPlaying = [] { return false; };
        hooks.stopSimulation = [] {};
        hooks.markModified = [] {};
        hooks.packageCount = [] { return 0; };
        form = new CEditorForm(frame, std::move(hooks));
        frame->Show();
        form->SetUpControlsOnce();
        Pump();
        for (size_t i = 0; i < waits.size(); ++i) {
            ScenarioItem it;
            it.type = ITEM_WAIT;
            it.waitAmount = static_cast<uint16_t>(waits[i]);
            form->Store().InsertWithRow(it, "w", std::to_string(waits[i]), static_cast<int>(i));
        }
    }
    void Select(const std::vector<int>& rows) {
        CItemListCtrl& list = *form->m_wndItemList;
        for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, wxLIST_STATE_SELECTED);
        for (int r : rows) list.SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // The scenario as "waits / rows": the wait values, then the row count.
    std::string State() const {
        std::string s;
        for (const ScenarioItem& it : g_scenarioItems) s += std::to_string(it.waitAmount) + " ";
        return s + "/ " + std::to_string(form->m_wndItemList->RowCount());
    }
};

void Say(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(1, text.data(), text.size()) < 0) ::_exit(9);
}

// Copies (or cuts) rows 1 and 3 of waits 0..4, says what is left, and
// serves the clipboard until its standard input closes.
int OwnerRole(bool cut) {
    Editor editor({0, 1, 2, 3, 4});
    editor.Select({1, 3});
    if (cut)
        editor.form->OnEditCut();
    else
        editor.form->OnEditCopy();
    Say(editor.State());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (;;) {
        Pump();
        pollfd in{0, POLLIN, 0};
        if (::poll(&in, 1, 10) > 0) {
            char c;
            if (::read(0, &c, 1) <= 0) break;  // closed: done
        }
        if (std::chrono::steady_clock::now() > deadline) return 3;
    }
    editor.frame->Destroy();
    Pump();
    return 0;
}

// Pastes before row 1 of waits 100, 101 and says the result, with whether
// Paste was enabled.
int PasteRole() {
    Editor editor({100, 101});
    editor.Select({1});
    const bool enabled = CEditorForm::CanPaste();
    editor.form->OnEditPaste();
    Say(std::string(enabled ? "enabled " : "disabled ") + editor.State());
    editor.frame->Destroy();
    Pump();
    return 0;
}

// A temporary folder of this process named as the program names its own
// ("orvix-<process id>-XXXXXX"), under the test's folder (the parent
// passes it as the role's argument).
std::string OwnTempFolder(const std::string& under) {
    std::string pattern = under + "/orvix-" + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    return pattern + "/";
}

// Waits until its standard input closes (or three minutes), pumping events
// so that the clipboard is served meanwhile; false when the time ran out.
bool ServeUntilInputCloses() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (;;) {
        Pump();
        pollfd in{0, POLLIN, 0};
        if (::poll(&in, 1, 10) > 0) {
            char c;
            if (::read(0, &c, 1) <= 0) return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
}

// Copies an image item whose picture lies in this process's own temporary
// folder, says the picture's path, serves the clipboard until its input
// closes, then removes its folder as the program does when it ends.
int PictureOwnerRole(const std::string& under) {
    const std::string own = OwnTempFolder(under);
    if (own.empty()) return 4;
    Editor editor({}, own);
    const std::string picture = own + "show0.bmp";
    std::ofstream(picture, std::ios::binary) << "BM picture of the copying window";
    ScenarioItem item;
    item.type = ITEM_IMAGE;
    ImageFileEntry e;
    e.attribute = 1;
    e.path = picture;
    item.images.push_back(e);
    editor.form->Store().InsertWithRow(item, "image", "show0.bmp", 0);
    editor.Select({0});
    editor.form->OnEditCopy();
    Say(picture);
    const bool served = ServeUntilInputCloses();
    editor.frame->Destroy();
    Pump();
    std::error_code ec;
    fs::remove_all(own, ec);
    return served ? 0 : 3;
}

// Pastes into waits 100, 101 before row 1 with a temporary folder of its
// own and says, on one line: the items' pictures (or waits), the row count,
// and the boxes shown, "|" between them. Its folder stays for the test.
int PicturePasterRole(const std::string& under) {
    test::RecordingUi& ui = *g_recordingUi;
    const std::string own = OwnTempFolder(under);
    if (own.empty()) return 4;
    Editor editor({100, 101}, own);
    editor.Select({1});
    editor.form->OnEditPaste();
    std::string line;
    for (const ScenarioItem& it : g_scenarioItems)
        line += (it.type == ITEM_IMAGE && !it.images.empty() ? it.images[0].path : std::to_string(it.waitAmount)) + " ";
    line += "/ " + std::to_string(editor.form->m_wndItemList->RowCount());
    for (const test::RecordedMessage& m : ui.messages) {
        std::string text = m.text;
        for (char& c : text)
            if (c == '\n') c = ' ';
        line += " | " + text;
    }
    Say(line);
    editor.frame->Destroy();
    Pump();
    return 0;
}

int RunRole(const std::string& role, char* program, const std::string& argument) {
    UseBuiltinResources(OrvixBuiltinResources());
    test::RecordingUi ui;  // no message box may wait for a click
    g_recordingUi = &ui;
    wxApp::SetInstance(new wxApp);
    // The role is not wx's to parse.
    int argc = 1;
    char* argv[] = {program, nullptr};
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 2;
    const int rc = role == "owner"           ? OwnerRole(false)
                   : role == "cutter"        ? OwnerRole(true)
                   : role == "picture-owner" ? PictureOwnerRole(argument)
                   : role == "picture-paster" ? PicturePasterRole(argument)
                                              : PasteRole();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}

// ------------------------------------------------ this (test) process

// A child process with its standard input and output on pipes.
struct Child {
    pid_t pid = -1;
    int in = -1, out = -1;

    // `stdinFile`: its input comes from that file; `quiet`: its messages
    // go nowhere.
    explicit Child(const std::vector<std::string>& args, const std::string& stdinFile = {}, bool quiet = false) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            if (stdinFile.empty())
                ::dup2(toChild[0], 0);
            else
                std::freopen(stdinFile.c_str(), "rb", stdin);
            ::dup2(fromChild[1], 1);
            if (quiet) std::freopen("/dev/null", "w", stderr);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
    }
    // One line of its output; "" when none came within the time-out.
    std::string ReadLine(int timeoutMs = 60000) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            if (::read(out, &c, 1) <= 0) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }
    // Closes its input and waits for its end; its exit status.
    int Finish() {
        if (in >= 0) ::close(in);
        in = -1;
        int status = 0;
        if (pid > 0) ::waitpid(pid, &status, 0);
        pid = -1;
        if (out >= 0) ::close(out);
        out = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Kill() {
        if (pid > 0) ::kill(pid, SIGTERM);
        Finish();
    }
    ~Child() {
        if (pid > 0) Kill();
    }
};

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// The targets the clipboard's owner offers now.
std::string Targets() { return Shell("xclip -selection clipboard -t TARGETS -o 2>/dev/null"); }

// Waits until the clipboard offers `target`.
bool WaitForTarget(const std::string& target) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Targets().find(target) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string PasteInAnotherProcess() {
    Child paster({g_self, "--role", "paster"});
    std::string line = paster.ReadLine();
    EXPECT_EQ(paster.Finish(), 0);
    return line;
}

TEST(ClipboardProcesses, ItemsCopiedInOneProgramArePastedInAnother) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        Child owner({g_self, "--role", cut ? "cutter" : "owner"});
        // Cut leaves the items that did not go; Copy leaves all.
        EXPECT_EQ(owner.ReadLine(), cut ? "0 2 4 / 3" : "0 1 2 3 4 / 5");
        ASSERT_TRUE(WaitForTarget(kClipboardFormatName));

        // xclip reads the block as the other program offers it; the
        // independent reader finds the two wait records in it.
        const fs::path block = g_root / "copied.bin";
        Shell("xclip -selection clipboard -t " + std::string(kClipboardFormatName) + " -o > '" + block.string() + "'");
        const std::string parsed = Shell("/usr/bin/python3 '" ORVIX_SOURCE_DIR "/orvix/model/tests/clipboard_peer.py' '" +
                                       block.string() + "'");
        EXPECT_NE(parsed.find("block records=2 "), std::string::npos) << parsed;
        EXPECT_EQ(parsed.find("bad block"), std::string::npos) << parsed;
        size_t waits = 0;
        for (size_t at = parsed.find("type=16 "); at != std::string::npos; at = parsed.find("type=16 ", at + 1)) ++waits;
        EXPECT_EQ(waits, 2u) << parsed;

        // A second editor pastes them before its selected row.
        EXPECT_EQ(PasteInAnotherProcess(), "enabled 100 1 3 101 / 4");
        EXPECT_EQ(owner.Finish(), 0);
    }
}

TEST(ClipboardProcesses, BlocksOfferedByXclipArePastedOrRefused) {
    ScenarioItem seven, eight;
    seven.type = eight.type = ITEM_WAIT;
    seven.waitAmount = 7;
    eight.waitAmount = 8;
    const std::vector<uint8_t> good = EncodeItemsToClipboard({seven, eight}, {0, 1});
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'X';
    // The second record's length runs past the end: the first is kept.
    std::vector<uint8_t> cutShort = good;
    cutShort[kClipboardHeaderBytes + 4 + (good.size() - kClipboardHeaderBytes) / 2] = 0xFF;

    struct Case {
        const char* name;
        std::string target;
        std::vector<uint8_t> bytes;
        std::string result;
    } cases[] = {
        {"block", kClipboardFormatName, good, "enabled 100 7 8 101 / 4"},
        {"wrong magic", kClipboardFormatName, badMagic, "enabled 100 101 / 2"},
        {"second record too long", kClipboardFormatName, cutShort, "enabled 100 7 101 / 3"},
        {"plain text", "UTF8_STRING", {'h', 'i'}, "disabled 100 101 / 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = g_root / "offered.bin";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                     static_cast<std::streamsize>(c.bytes.size()));
        // xclip in the foreground serves the clipboard until it is ended.
        Child xclip({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", c.target, "-i"}, file.string(), true);
        ASSERT_TRUE(WaitForTarget(c.target));
        EXPECT_EQ(PasteInAnotherProcess(), c.result);
        xclip.Kill();
    }
}

// An item with a picture in the copying window's temporary folder: pasted
// while that window runs, it gets its own copy, which stays when the window
// ends; pasted after the window ended and removed its folder (a clipboard
// keeper serves the block meanwhile), it is not pasted at all, and a box
// names the picture.
TEST(ClipboardProcesses, PicturesOfAWindowThatEndsAreCopiedAtPasteOrRefusedByName) {
    const std::string block = (g_root / "picture-block.bin").string();
    const std::string bytes = "BM picture of the copying window";
    auto lineParts = [](const std::string& line) {
        std::vector<std::string> parts;
        for (size_t at = 0;;) {
            const size_t bar = line.find(" | ", at);
            parts.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            if (bar == std::string::npos) return parts;
            at = bar + 3;
        }
    };
    {
        SCOPED_TRACE("the copying window still runs at the paste");
        Child owner({g_self, "--role", "picture-owner", g_root.string()});
        const fs::path picture = owner.ReadLine();
        ASSERT_FALSE(picture.empty());
        ASSERT_TRUE(WaitForTarget(kClipboardFormatName));
        // Kept for the second case: what a clipboard keeper holds.
        Shell("xclip -selection clipboard -t " + std::string(kClipboardFormatName) + " -o > '" + block + "'");
        Child paster({g_self, "--role", "picture-paster", g_root.string()});
        const std::vector<std::string> parts = lineParts(paster.ReadLine());
        EXPECT_EQ(paster.Finish(), 0);
        ASSERT_EQ(parts.size(), 1u) << "a box was shown: " << parts.back();
        // "100 <path> 101 / 3": the pasted picture is in the paster's folder.
        const std::string state = parts[0];
        ASSERT_EQ(state.rfind("100 ", 0), 0u) << state;
        ASSERT_NE(state.find(" 101 / 3"), std::string::npos) << state;
        const fs::path pasted = state.substr(4, state.find(" 101 / 3") - 4);
        EXPECT_NE(pasted.parent_path(), picture.parent_path()) << pasted;
        EXPECT_EQ(pasted.parent_path().filename().string().rfind("orvix-", 0), 0u) << pasted;
        // The copying window ends and removes its folder: the copy stays.
        EXPECT_EQ(owner.Finish(), 0);
        EXPECT_FALSE(fs::exists(picture.parent_path()));
        std::ifstream in(pasted, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << pasted;
    }
    {
        SCOPED_TRACE("the copying window ended before the paste");
        ASSERT_GT(fs::file_size(block), 0u);
        Child keeper({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", kClipboardFormatName, "-i"}, block,
                     true);
        ASSERT_TRUE(WaitForTarget(kClipboardFormatName));
        // The paster's folders from before are told apart by what is new.
        std::vector<fs::path> before;
        for (const auto& e : fs::directory_iterator(g_root)) before.push_back(e.path());
        Child paster({g_self, "--role", "picture-paster", g_root.string()});
        const std::vector<std::string> parts = lineParts(paster.ReadLine());
        EXPECT_EQ(paster.Finish(), 0);
        keeper.Kill();
        ASSERT_EQ(parts.size(), 2u) << "one box expected";
        EXPECT_EQ(parts[0], "100 101 / 2") << "nothing pasted";
        EXPECT_NE(parts[1].find("show0.bmp"), std::string::npos) << parts[1];
        // The box's own text (the built-in table's, as the editors use it).
        UseBuiltinResources(OrvixBuiltinResources());
        const std::string said = LoadResString(62268);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(parts[1].rfind(said, 0), 0u) << parts[1];
        // And no copy was left in the paster's own folder.
        for (const auto& e : fs::directory_iterator(g_root)) {
            if (std::find(before.begin(), before.end(), e.path()) != before.end() || !e.is_directory()) continue;
            EXPECT_TRUE(fs::is_empty(e.path())) << e.path();
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--role") return RunRole(argv[2], argv[0], argc >= 4 ? argv[3] : "");
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    g_self = fs::read_symlink("/proc/self/exe").string();
    // Xvfb resets itself whenever its last client goes; this process stays
    // one while the editors come and go.
    Display* keepServer = XOpenDisplay(nullptr);
    g_root = fs::temp_directory_path() / ("orvix_clipboard_processes_" + std::to_string(::getpid()));
    fs::create_directories(g_root);
    const int rc = RUN_ALL_TESTS();
    fs::remove_all(g_root);
    if (keepServer) XCloseDisplay(keepServer);
    return rc;
}
