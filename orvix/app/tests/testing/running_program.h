// The whole program in the test's own process, shared by the whole-window
// test programs: their main (a private home, the system's language), the
// start-up as main() runs it, the main window, its menu commands and the
// shut-down.
#pragma once

#include "orvix/app/main_frame.h"
#include "orvix/app/orvix_app.h"
#include "orvix/controls/progress_window.h"
#include "orvix/controls/testing/gui_pump.h"
#include "platform/ui_services.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/docview.h>

namespace orvix::test {

// How long a child may take before it is taken for hung: well inside the
// test's own limit, so the failure says what happened instead of the test
// being ended from outside with nothing said.
constexpr std::chrono::seconds kChildLimit{120};

// Runs `body` in a forked child of the test program, for a test that must
// start the program in a language of its own; the child's exit status, or
// 128 + the signal that ended it. A child still running after `limit` is
// killed (its status then says SIGKILL) and the test fails saying so.
inline int ExitOfChild(const std::function<int()>& body, std::chrono::seconds limit = kChildLimit) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Each line out at once: what a killed child said is not lost in
        // its buffer.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        const int rc = body();
        std::fflush(nullptr);
        ::_exit(rc);
    }
    if (pid < 0) {
        ADD_FAILURE() << "no child process could be started";
        return -1;
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + limit;
    pid_t done = 0;
    while (((done = ::waitpid(pid, &status, WNOHANG)) == 0 || (done < 0 && errno == EINTR)) &&
           std::chrono::steady_clock::now() < end)
        ::usleep(50 * 1000);
    if (done < 0 && errno != EINTR) {
        // The child's end could not be learnt: never read that as a pass.
        ADD_FAILURE() << "the child's end could not be learnt: " << std::strerror(errno);
        return -1;
    }
    if (done <= 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the child did not end within " << limit.count()
                      << " s: it waited for something that never came (its last lines are above)";
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The private home of the running test program (set by RunProgramTests).
inline std::filesystem::path& ProgramHome() {
    static std::filesystem::path home;
    return home;
}

// The program sees a system of `locale` (LANG), with nothing overriding it.
inline void UseSystemLocale(const std::string& locale) {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", locale.c_str(), 1);
}

// The main of a whole-window test program: the tests run with a home of
// their own named after `prefix` (removed at the end, see UsePrivateHome)
// and, when `locale` is given, on a system of that language; without it
// the environment's language stays.
inline int RunProgramTests(int argc, char** argv, const std::string& prefix, const std::string& locale = {}) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    ProgramHome() = UsePrivateHome(prefix);
    if (!locale.empty()) UseSystemLocale(locale);
    const int rc = RUN_ALL_TESTS();
    std::filesystem::remove_all(ProgramHome());
    return rc;
}

// The program started in this process the way its main() starts it. Stop,
// or the end of the object, closes the main window the normal way (no
// save question) and ends the toolkit, also after a failed assertion.
class RunningProgram {
public:
    RunningProgram() = default;
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() { Stop(); }

    // `args` follow the program's name on the command line; `beforeInit`
    // gets the application before its start-up runs (to set a seam). True
    // when the main window is up.
    bool Start(const std::vector<std::string>& args = {},
               const std::function<void(COrvixApp&)>& beforeInit = {}) {
        m_args = {"orvix"};
        m_args.insert(m_args.end(), args.begin(), args.end());
        m_argv.clear();
        for (std::string& a : m_args) m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
        int argc = static_cast<int>(m_args.size());
        wxApp::SetInstance(new COrvixApp);
        if (!wxEntryStart(argc, m_argv.data())) return false;
        m_entered = true;
        if (beforeInit) beforeInit(wxGetApp());
        if (!wxTheApp->CallOnInit()) return false;
        m_initialised = true;
        Pump();
        return Frame() != nullptr;
    }

    // The main window; null once it is closed.
    static CMainFrame* Frame() {
        if (!wxTheApp) return nullptr;
        auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow());
        return frame && !wxPendingDelete.Member(frame) ? frame : nullptr;
    }

    // Closes the main window, when it is still open, with its document
    // unmodified so that no question stops the test.
    static void CloseMainWindow() {
        if (CMainFrame* frame = Frame()) {
            if (wxDocument* doc = frame->GetDocumentManager()->GetCurrentDocument()) doc->Modify(false);
            frame->Close(true);
            Pump();
        }
    }

    void Stop() {
        if (!m_entered) return;
        if (m_initialised) {
            CloseMainWindow();
            wxTheApp->OnExit();
        }
        wxEntryCleanup();
        m_entered = m_initialised = false;
    }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
    bool m_entered = false, m_initialised = false;
};

// The command as its menu item sends it.
inline void Menu(CMainFrame& frame, int command) {
    wxCommandEvent e(wxEVT_MENU, CMainFrame::WxCommandId(command));
    e.SetEventObject(&frame);
    frame.ProcessWindowEvent(e);
}

// The program's progress window while one is shown.
inline CProgressWindow* ShownProgress() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* p = dynamic_cast<CProgressWindow*>(w); p && p->IsShown()) return p;
    return nullptr;
}

// The program's own progress window and pumping, its message boxes and
// questions recorded instead of shown: questions are answered from
// `answers` (No when it is empty).
class RecordingMessages final : public IUiServices {
public:
    RecordingMessages() : m_real(SetUiServices(this)) {}
    ~RecordingMessages() override { SetUiServices(m_real); }
    RecordingMessages(const RecordingMessages&) = delete;
    RecordingMessages& operator=(const RecordingMessages&) = delete;

    void ShowMessage(const std::string& text, const std::string&, MsgIcon) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text, const std::string&) override {
        questions.push_back(text);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    bool AskYesNoDefaultNo(const std::string& text, const std::string& caption) override {
        defaultNo.push_back(text);
        return AskYesNo(text, caption);
    }
    std::unique_ptr<IProgress> BeginProgress(const std::string& title) override { return m_real->BeginProgress(title); }
    void PumpMessages() override { m_real->PumpMessages(); }
    // The program's own message boxes.
    IUiServices& Real() { return *m_real; }

    std::vector<std::string> messages, questions, defaultNo;
    std::deque<bool> answers;

private:
    IUiServices* m_real;
};

} // namespace orvix::test
