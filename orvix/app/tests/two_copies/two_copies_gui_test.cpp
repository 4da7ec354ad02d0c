// Two copies of the program under one user, under a window manager: the
// first runs in this process with a scenario open whose embedded files were
// written out; others are started as programs of their own, closed through
// the window manager or killed. No other copy takes the first one's files,
// and its saves keep every embedded file, checked by the independent
// reader of scenario files.
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/model/globals.h"
#include "orvix/model/scenario_item.h"
#include "platform/file_io.h"
#include "platform/testing/recording_ui.h"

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
    OtherCopy() {
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execl(ORVIX_PROGRAM, ORVIX_PROGRAM, static_cast<char*>(nullptr));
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
