// The program's start-up, main window and shut-down under Xvfb. Every start
// runs in a child process of its own, as a real start does: language module
// choice, menus and toolbar in each language, the settings kept across two
// starts, the Sample menu, the temporary folder and the language commands.
#include "orvix/app/about_dlg.h"
#include "orvix/controls/date_field.h"
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/model/depart_columns.h"
#include "orvix/model/language_choice.h"
#include "orvix/model/property_values.h"
#include "orvix/compiler/direct_scenario_list.h"
#include "orvix/editor/editor_form.h"
#include "orvix/link/ui/no_accident_dlg.h"
#include "orvix/link/ui/time_send_interval_dlg.h"
#include "orvix/model/testing/scripted_dialogs.h"
#include "platform/profile.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "platform/testing/utf16_text.h"
#include "platform/reasons.h"
#include "orvix/controls/testing/gui_pump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <clocale>
#include <wx/combo.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "orvix/controls/testing/x_keys.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

fs::path g_root;  // everything a test writes

// Reads every file it is given: the scenario file code's seam.
class RecordingFileIo : public IScenarioFileIo {
public:
    int ReadScenarioFile(const ScenarioBytes&, const std::string& path, std::vector<ScenarioItem>&,
                         IItemListModel*) override {
        paths.push_back(path);
        return 0;
    }
    bool WriteScenarioFile(const std::vector<ScenarioItem>&, std::vector<uint8_t>& out) override {
        out.assign({'K', 'M'});
        return true;
    }
    std::vector<std::string> paths;
};

using test::Pump;

void Touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// One program installation: assets (Lang, Sample) and the user's config and
// data folders.
struct Install {
    fs::path base, assets, config, data;
    std::string locale = "C.UTF-8";
    bool withLang = true;

    explicit Install(const std::string& name) {
        base = g_root / name;
        assets = base / "assets";
        config = base / "config";
        data = base / "data";
        fs::create_directories(assets);
    }
    void AddLanguageModules() const {
        fs::create_directories(assets / "Lang");
        for (auto& e : fs::directory_iterator(fs::path(ORVIX_BINARY_DIR) / "bin" / "Lang"))
            fs::copy_file(e.path(), assets / "Lang" / e.path().filename(), fs::copy_options::overwrite_existing);
    }
    fs::path ProfileFile() const {
        return config / "Local AppWizard-Generated Applications" / "Orvix.profile";
    }
    fs::path TempFolder() const { return data / "orvix" / "temp"; }
    // The folders the running copies of the program own in TempFolder().
    std::vector<fs::path> CopyFolders() const {
        std::vector<fs::path> folders;
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(TempFolder(), ec))
            if (e.path().filename().string().rfind("orvix-", 0) == 0) folders.push_back(e.path());
        return folders;
    }
};

// Runs `body` in a child process with the installation's environment and
// returns the child's exit status (the child exits 1 when an expectation
// inside it failed).
int RunChild(const Install& inst, const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        test::UseHome(inst.base);
        test::UseSystemLocale(inst.locale);
        SetAssetFolder(inst.assets.string() + "/");
        int rc = body();
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts the program in this (child) process, runs `checks` on the main
// window, then closes it the normal way. 0 when every expectation held and
// the toolkit complained of nothing on the error output (a list made
// smaller than its scroll bars did, on every start).
int StartAndCheck(const std::function<void(COrvixApp&, CMainFrame&)>& checks, RecordingFileIo* io = nullptr,
                  std::string commandLinePath = {}) {
    std::fflush(stderr);
    std::string errors = ::testing::TempDir() + "orvix-shell-stderr-XXXXXX";
    const int errorFile = ::mkstemp(errors.data());
    const int console = ::dup(2);
    if (errorFile < 0 || console < 0 || ::dup2(errorFile, 2) < 0) return 2;
    ::close(errorFile);
    test::RunningProgram program;
    std::vector<std::string> args;
    if (!commandLinePath.empty()) args.push_back(commandLinePath);
    if (!program.Start(args, [io](COrvixApp& app) {
            if (io) app.DocumentCore().SetFileIo(io);
        }))
        return 2;
    COrvixApp& app = wxGetApp();
    checks(app, *program.Frame());
    program.CloseMainWindow();
    app.DocumentCore().SetFileIo(nullptr);
    program.Stop();
    std::fflush(stderr);
    ::dup2(console, 2);
    ::close(console);
    std::ifstream in(errors);
    for (std::string line; std::getline(in, line);) {
        std::fprintf(stderr, "%s\n", line.c_str());
        EXPECT_EQ(line.find("Gtk-CRITICAL"), std::string::npos) << line;
    }
    std::remove(errors.c_str());
    return ::testing::Test::HasFailure() ? 1 : 0;
}

// A child's status without the child's code in the failure text.
#define EXPECT_CHILD_OK(...)        \
    do {                            \
        int status_ = (__VA_ARGS__); \
        EXPECT_EQ(status_, 0);      \
    } while (0)
#define ASSERT_CHILD_OK(...)        \
    do {                            \
        int status_ = (__VA_ARGS__); \
        ASSERT_EQ(status_, 0);      \
    } while (0)

wxString U(const char* s) { return wxString::FromUTF8(s); }

// Waits (pumping events, at most 30 s after the timer's start, a generous
// limit for a busy machine) for the tray-hide timer's one event; gives the
// time from the timer's start, as the program reports it, to the moment its
// end was seen.
std::chrono::milliseconds WaitForTheTrayHideTimer(CMainFrame& frame) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = frame.TimerStartedAt(TIMER_TRAY_HIDE);
    while (frame.m_nTrayHideTimer != 0 && Clock::now() - started < std::chrono::seconds(30)) {
        Pump();
        wxMilliSleep(20);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
}

wxString ToolLabel(CMainFrame& frame, int commandId) {
    wxToolBarBase* tb = frame.GetToolBar();
    if (!tb) return {};
    const wxToolBarToolBase* tool = tb->FindById(CMainFrame::WxCommandId(commandId));
    return tool ? tool->GetLabel() : wxString();
}

// What the program wrote to its output and its error output, and how it
// ended: its exit status, or 128 + the signal that ended it.
struct ChildRun {
    std::string out, err;
    int status = -1;
    bool signalled = false;
};

std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    return text;
}

// The program run with `args` and no display (a run that tried to open a
// window would fail), with `env` set for it.
ChildRun RunProgramWithoutDisplay(const std::vector<std::string>& args,
                                  const std::vector<std::pair<std::string, std::string>>& env = {}) {
    ChildRun run;
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return run;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(ORVIX_PROGRAM)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ORVIX_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The error output is small: read after the output has ended.
    run.out = ReadAll(out[0]);
    run.err = ReadAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.signalled = WIFSIGNALED(status);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The first line of the usage in each language, by the profile's number.
const char* UsageLine(int profileLanguage) {
    switch (profileLanguage) {
    case 1: return "사용법: orvix [시나리오.orx]\n";
    case 2: return "kullanım: orvix [SENARYO.orx]\n";
    case 3: return "使い方: orvix [シナリオ.orx]\n";
    default: return "usage: orvix [SCENARIO.orx]\n";
    }
}

// A config folder whose profile chose `profileLanguage`.
std::string ConfigOfLanguage(int profileLanguage) {
    const fs::path config = g_root / "options" / ("language-" + std::to_string(profileLanguage));
    fs::create_directories(config / "Local AppWizard-Generated Applications");
    std::ofstream(config / "Local AppWizard-Generated Applications" / "Orvix.profile")
        << "ORVIX-PROFILE 1\n[Language]\nlanguage=i:" << profileLanguage << "\n#end\n";
    return config.string();
}

// Asked for its usage, the program prints it, in the profile's language,
// and ends, opening no window.
TEST(ShellStart, HelpPrintsTheUsageAndOpensNoWindow) {
    const std::vector<std::string> cases[] = {{"--help"}, {"-h"}, {"show.orx", "--help"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const ChildRun run = RunProgramWithoutDisplay(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, kOrvixUsage);
    }
    for (int language : {1, 2, 3}) {
        SCOPED_TRACE(language);
        const ChildRun run = RunProgramWithoutDisplay({"--help"}, {{"LANG", "C.UTF-8"},
                                                                   {"XDG_CONFIG_HOME", ConfigOfLanguage(language)}});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.starts_with(UsageLine(language))) << run.out;
        EXPECT_NE(run.out.find("orvix --help\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Opens the editor"), std::string::npos) << run.out;
    }
    // Without it the program wants its window: with no display it cannot
    // start, and prints no usage.
    const ChildRun run = RunProgramWithoutDisplay({"show.orx"});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out.find("usage:"), std::string::npos);
    EXPECT_EQ(run.err.find("usage:"), std::string::npos);
}

// An option the program does not know is named, in the profile's language,
// with the usage, and the program ends with status 2 before any window; a
// scenario path, the toolkit's own options and a name after "--" still go
// on to the start (which, with no display, says so instead).
TEST(ShellStart, AnUnknownOptionIsNamedWithTheUsage) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        int language;       // the profile's; 0 (English) has no profile
        const char* named;  // the option named; null: the start goes on
    } cases[] = {
        {"alone", {"--bogus"}, 0, "--bogus"},
        {"after a scenario", {"show.orx", "-x"}, 0, "-x"},
        {"with a value", {"--bogus=1", "show.orx"}, 0, "--bogus=1"},
        {"in Korean", {"--bogus"}, 1, "--bogus"},
        {"in Turkish", {"--bogus"}, 2, "--bogus"},
        {"in Japanese", {"--bogus"}, 3, "--bogus"},
        {"a scenario path", {"show.orx"}, 0, nullptr},
        {"the toolkit's display option", {"--display", ":4711", "show.orx"}, 0, nullptr},
        {"a name after --", {"--", "-odd.orx"}, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> env = {{"LANG", "C.UTF-8"}};
        env.emplace_back("XDG_CONFIG_HOME",
                         c.language ? ConfigOfLanguage(c.language) : (g_root / "options" / "none").string());
        const ChildRun run = RunProgramWithoutDisplay(c.args, env);
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.out, "");
        if (!c.named) {
            EXPECT_NE(run.status, 2) << run.err;
            EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("no display could be opened"), std::string::npos) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 2) << run.err;
        const char* unknown[] = {"unknown option: ", "알 수 없는 옵션입니다: ", "bilinmeyen seçenek: ",
                                 "不明なオプションです: "};
        const std::string said = unknown[c.language] + std::string(c.named);
        // The usage that follows is in the same language as the line before.
        const std::string head = "orvix: " + said + "\n" + UsageLine(c.language);
        EXPECT_TRUE(run.err.starts_with(head)) << run.err;
        EXPECT_NE(run.err.find("orvix --help\n"), std::string::npos) << run.err;
        if (c.language == 0) {
            EXPECT_EQ(run.err, "orvix: " + said + "\n" + kOrvixUsage);
        } else {
            EXPECT_EQ(run.err.find("Opens the editor"), std::string::npos) << run.err;
        }
    }
}

// Started with no display, the editor says so on its error output, in the
// interface language its profile chose (English without a profile), and
// ends with a failure status of its own, not by a signal.
TEST(ShellStart, WithoutADisplayItSaysSoAndEndsAsAFailure) {
    const struct {
        const char* name;
        const char* profile;  // the "Language" section, none when null
        const char* words;    // what the message must hold
    } cases[] = {
        {"no profile", nullptr, "no display could be opened"},
        {"English", "language=i:0", "no display could be opened"},
        {"Korean", "language=i:1", "화면(디스플레이)을 열 수 없어"},
        {"Japanese", "language=i:3", "ディスプレイ）を開けない"},
        {"Turkish", "language=i:2", "hiçbir ekran açılamadı"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path config = g_root / "no-display" / c.name;
        fs::create_directories(config / "Local AppWizard-Generated Applications");
        if (c.profile)
            std::ofstream(config / "Local AppWizard-Generated Applications" / "Orvix.profile")
                << "ORVIX-PROFILE 1\n[Language]\n" << c.profile << "\n#end\n";
        const ChildRun run = RunProgramWithoutDisplay({}, {{"XDG_CONFIG_HOME", config.string()}, {"LANG", "C.UTF-8"}});
        EXPECT_FALSE(run.signalled) << "ended by signal " << run.status - 128;
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("CRITICAL"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // Nothing was written: the profile is as it was, or still absent.
        EXPECT_EQ(fs::exists(config / "Local AppWizard-Generated Applications" / "Orvix.profile"), c.profile != nullptr);
    }
}

TEST(ShellStart, MissingEnglishModuleEndsWithItsMessageAndStatus255) {
    Install inst("noeng");  // a German system, no Lang folder
    inst.locale = "de_DE.UTF-8";
    int status = RunChild(inst, [] {
        test::RecordingUi ui;
        char arg0[] = "orvix";
        char* argv[] = {arg0, nullptr};
        int rc = RunOrvix(1, argv);  // what main() runs
        if (ui.messages.size() != 1 || ui.messages[0].text != "Lang\\OrvixEng.dll Load Error" ||
            ui.messages[0].icon != MsgIcon::Error) {
            std::fprintf(stderr, "unexpected messages (%zu)\n", ui.messages.size());
            return 7;
        }
        return rc;
    });
    EXPECT_EQ(status, 255);
    // It ended before any window: nothing was saved.
    EXPECT_FALSE(fs::exists(inst.ProfileFile()));
}

// A profile written by hand is read as a person writes it (CR LF, no final
// line end, blanks around "="); a line of it that does not read is named at
// the start and the rest kept; one that cannot be read at all is said at
// the start; one whose rewrite would drop a note or a comment says where the
// file is kept. Each over the window, in the interface language, and the
// file as it was is kept aside at the next save under the name the box
// gives. A file whose rewrite changes only its form gets no word and no copy.
TEST(ShellStart, AProfileThatCannotBeReadIsSaidAtTheStart) {
    enum class Said { Nothing, LinesSkipped, Unreadable, KeptAsWritten };
    const auto utf16 = orvix::test::Utf16LeText;
    const struct {
        const char* name;
        std::string text;
        Said said;
        const char* lines = "3";                  // named, when lines are skipped
        int language = LANGUAGE_ENGLISH;          // as the file says
        const char* words = "settings file";      // of the box, in that language
    } cases[] = {
        {"by hand", "[Language]\nlanguage=i:0\n", Said::Nothing},
        {"by hand, as a person writes it", "[Language]\r\nlanguage = 0", Said::Nothing},
        {"a line that does not read", "[Language]\r\nlanguage = 0\r\nlanguage English\r\n", Said::LinesSkipped},
        {"a note after the number, CR line ends", "[Language]\rlanguage = 0 ; English\r", Said::Nothing},
        {"the program's own form with a note after it", "[Language]\nlanguage=i:0 ; English\n",
         Said::KeptAsWritten},
        {"a comment line", "; mine\n[Language]\nlanguage = 0\n", Said::KeptAsWritten},
        {"a number in quotes, UTF-16",
         std::string("\xFF\xFE[\0L\0a\0n\0g\0u\0a\0g\0e\0]\0\n\0l\0a\0n\0g\0u\0a\0g\0e\0=\0\"\0\x30\0\"\0", 48),
         Said::Nothing},
        // The port settings are asked for after the editor has saved its
        // defaulted values: the speed that is no number is named all the same.
        {"a speed that is no number, UTF-16 with CR LF",
         utf16("[Language]\r\nlanguage=2 ; Turkish\r\n[COM]\r\nPORT=\"7\" ; port\r\nBAUDRATE=fast\r\n"
               "[Settings]\r\nPass= a;b # c\r\n"),
         Said::LinesSkipped, "5", LANGUAGE_TURKISH, "ayar dosyası"},
        {"cut short", "ORVIX-PROFILE 1\n[Language]\nlanguage=i:0\n", Said::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Install inst(std::string("profile-") + std::to_string(&c - cases));
        inst.locale = "ko_KR.UTF-8";
        inst.AddLanguageModules();
        fs::create_directories(inst.ProfileFile().parent_path());
        std::ofstream(inst.ProfileFile(), std::ios::binary) << c.text;
        const Said said = c.said;
        const std::string lines = c.lines, words = c.words;
        const int language = c.language;
        EXPECT_CHILD_OK(RunChild(inst, [&] {
            test::RecordingUi ui;
            const int rc = StartAndCheck([&](COrvixApp& app, CMainFrame&) {
                // Read: the language the file says; not read: the system's Korean.
                EXPECT_EQ(app.m_nLanguage, said == Said::Unreadable ? LANGUAGE_KOREAN : language);
                if (said == Said::Nothing) return;
                EXPECT_TRUE(test::PumpUntil([&] { return !ui.messages.empty(); }, 30000));
                if (ui.messages.empty()) return;
                const std::string path = ProfileFilePath("Orvix");
                if (said == Said::Unreadable) {
                    EXPECT_EQ(ui.messages[0].text, ReasonText(Reason::ProfileUnreadable, {path, path + ".damaged"}));
                    EXPECT_NE(ui.messages[0].text.find("설정 파일"), std::string::npos) << ui.messages[0].text;
                } else if (said == Said::KeptAsWritten) {
                    EXPECT_EQ(ui.messages[0].text,
                              ReasonText(Reason::ProfileKeptAsWritten, {path, path + ".as-written"}));
                } else {
                    EXPECT_EQ(ui.messages[0].text,
                              ReasonText(Reason::ProfileLinesSkipped, {path, lines, path + ".as-written"}));
                    EXPECT_NE(ui.messages[0].text.find(words), std::string::npos) << ui.messages[0].text;
                }
                EXPECT_EQ(ui.messages[0].icon, said == Said::KeptAsWritten ? MsgIcon::Information : MsgIcon::Warning);
                EXPECT_EQ(ui.messages.size(), 1u) << "said once";
            });
            if (said == Said::Nothing) EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
            return rc != 0 ? rc : (::testing::Test::HasFailure() ? 1 : 0);
        }));
        // The program saved over none of them that lost something without
        // the file as it was kept aside, under the name it gave; a file
        // whose rewrite only changed its form is in no way damaged.
        const std::string file = inst.ProfileFile().string();
        EXPECT_EQ(fs::exists(file + ".damaged"), said == Said::Unreadable);
        EXPECT_EQ(fs::exists(file + ".as-written"), said == Said::LinesSkipped || said == Said::KeptAsWritten);
        if (said != Said::Nothing) {
            std::ifstream keptFile(file + (said == Said::Unreadable ? ".damaged" : ".as-written"), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keptFile), {}), c.text);
        }
    }
}

// Every date field writes its date in the toolkit's form for the
// interface language, whatever the system's language is (here none: C),
// Help > About writes its build date in that same form, and a date typed
// in it with the keys is the field's date when the keys leave the field.
TEST(ShellStart, DateFieldsAndAboutWriteOneFormAndKeepATypedDate) {
    const struct {
        int language;
        const char* form;
        const char* shown;  // 17 December 2026
        const char* typed;  // 9 March 2028
    } cases[] = {
        {LANGUAGE_KOREAN, "%Y년 %m월 %d일", "2026년 12월 17일", "2028년 03월 09일"},
        {LANGUAGE_ENGLISH, "%m/%d/%Y", "12/17/2026", "03/09/2028"},
        {LANGUAGE_JAPANESE, "%Y年%m月%d日", "2026年12月17日", "2028年03月09日"},
        {LANGUAGE_TURKISH, "%d-%m-%Y", "17-12-2026", "09-03-2028"},
    };
    // Focus and Tab as on a desktop.
    test::WindowManager wm;
    ASSERT_TRUE(wm.Running()) << "openbox";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Install inst("dates-" + std::to_string(c.language));
        inst.AddLanguageModules();
        fs::create_directories(inst.ProfileFile().parent_path());
        std::ofstream(inst.ProfileFile()) << "[Language]\nlanguage=i:" << c.language << "\n";
        const std::string form = c.form, shown = c.shown, typed = c.typed;
        EXPECT_CHILD_OK(RunChild(inst, [form, shown, typed] {
            return StartAndCheck([&](COrvixApp&, CMainFrame& frame) {
                EXPECT_EQ(DateFieldFormat().utf8_string(), form);
                auto* dlg = new wxDialog(&frame, wxID_ANY, "Dates");
                auto* field = new CDateField(dlg, wxID_ANY);
                auto* next = new wxTextCtrl(dlg, wxID_ANY);
                auto* column = new wxBoxSizer(wxVERTICAL);
                column->Add(field, 0, wxALL, 8);
                column->Add(next, 0, wxALL, 8);
                dlg->SetSizerAndFit(column);
                ASSERT_NE(field->Combo(), nullptr);
                ASSERT_NE(field->Combo()->GetTextCtrl(), nullptr);
                wxTextCtrl* text = field->Combo()->GetTextCtrl();
                field->SetValue(wxDateTime(17, wxDateTime::Dec, 2026));
                EXPECT_EQ(text->GetValue().utf8_string(), shown);

                // About's build date: a whole date in the field's form.
                {
                    CAboutDlg about(&frame);
                    const wxString build = wxString::FromUTF8(LoadDialogText(100, 1001));
                    wxString date;
                    bool found = false;
                    for (wxWindow* w : about.GetChildren())
                        if (auto* label = dynamic_cast<wxStaticText*>(w))
                            if (!build.empty() && label->GetLabel().StartsWith(build, &date)) found = true;
                    ASSERT_TRUE(found) << "no build date line";
                    wxDateTime built;
                    wxString::const_iterator end;
                    ASSERT_TRUE(built.ParseFormat(date, wxString::FromUTF8(form), &end) && end == date.end())
                        << date.utf8_string();
                    EXPECT_EQ(built.Format(wxString::FromUTF8(form)), date);
                }

                // A date typed with the keys in that form, and Tab.
                dlg->Show();
                ASSERT_TRUE(test::PumpUntil([&] { return dlg->IsShownOnScreen() && dlg->IsActive(); }, 20000))
                    << "the dialog never became active";
                text->SetFocus();
                ASSERT_TRUE(test::PumpUntil([&] { return text->HasFocus(); }, 10000)) << "the field took no keys";
                text->SelectAll();
                test::XKeys keys;
                ASSERT_TRUE(keys.Ok());
                // One key at a time, each taken before the next: a letter off
                // the keyboard map is put on a spare key, which the next
                // such letter takes over.
                const wxString want = wxString::FromUTF8(typed);
                for (size_t i = 0; i < want.length(); ++i) {
                    const wxUniChar ch = want[i];
                    if (ch.GetValue() < 0x80)
                        keys.Type(static_cast<KeySym>(ch.GetValue()));
                    else
                        keys.TypeUnicode(ch.GetValue());
                    ASSERT_TRUE(test::PumpUntil([&] { return text->GetValue() == want.Left(i + 1); }, 10000))
                        << "typed " << want.Left(i + 1).utf8_string() << ", the field shows "
                        << text->GetValue().utf8_string();
                }
                keys.Type(XK_Tab);
                EXPECT_TRUE(test::PumpUntil([&] { return next->HasFocus(); }, 10000)) << "Tab left the keys in the field";
                EXPECT_TRUE(test::PumpUntil([&] { return field->GetValue().FormatISODate() == "2028-03-09"; }, 10000))
                    << field->GetValue().FormatISODate();
                EXPECT_EQ(text->GetValue().utf8_string(), typed);
                // Numbers are still read and written the C way.
                EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
                dlg->Destroy();
            });
        }));
    }
}

TEST(ShellStart, KoreanSystemStartsInKoreanWithoutAModule) {
    Install inst("korean");
    inst.locale = "ko_KR.UTF-8";
    inst.AddLanguageModules();
    EXPECT_CHILD_OK(RunChild(inst, [] {
        return StartAndCheck([](COrvixApp& app, CMainFrame& frame) {
            EXPECT_EQ(app.m_nLanguage, LANGUAGE_KOREAN);
            EXPECT_EQ(ActiveResourceModuleName(), "");
            // The name tables (module types, format names) follow the choice.
            EXPECT_TRUE(KoreanInterface());
            wxMenuBar* bar = frame.GetMenuBar();
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->GetMenuLabel(0), U("파일(&F)"));
            EXPECT_EQ(bar->GetMenuLabel(5), U("전광판(&C)"));
            EXPECT_EQ(bar->GetMenuCount(), 7u);
            EXPECT_EQ(bar->GetLabel(CMainFrame::WxCommandId(32803)), U("텍스트(&Y)\tCtrl+Y"));
            EXPECT_EQ(ToolLabel(frame, ID_FILE_NEW), U("새 파일"));
            EXPECT_EQ(ToolLabel(frame, ID_TRANSMIT_SCENARIO), U("전송"));
            EXPECT_EQ(frame.GetToolBar()->GetToolsCount(), 15u);
            EXPECT_EQ(frame.GetStatusBar()->GetFieldsCount(), 4);
            // Korean checks its own language command.
            wxMenuItem* korean = bar->FindItem(CMainFrame::WxCommandId(ID_LANGUAGE_KOREAN));
            ASSERT_NE(korean, nullptr);
            frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
            bar->UpdateMenus();
            EXPECT_TRUE(korean->IsChecked());
            // View > Toolbar and Status Bar carry their marks while both bars show.
            for (int id : {int(ID_VIEW_TOOLBAR), int(ID_VIEW_STATUS_BAR)}) {
                wxMenuItem* mark = bar->FindItem(CMainFrame::WxCommandId(id));
                ASSERT_NE(mark, nullptr);
                EXPECT_TRUE(mark->IsChecked()) << id;
            }
            ASSERT_EQ(g_departColumnNames.size(), 6u);
            EXPECT_EQ(g_departColumnNames[0], "부서명");
            EXPECT_EQ(g_departColumnNames[3], "달성률");
            EXPECT_EQ(wxTheApp->GetAppDisplayName(), "CMvOrvix");
            EXPECT_TRUE(frame.IsShown());
            EXPECT_FALSE(frame.IsTrayIconShown());
        });
    }));
}

TEST(ShellStart, EnglishMenusAndToolbarFromTheEnglishModule) {
    Install inst("english");
    inst.AddLanguageModules();
    EXPECT_CHILD_OK(RunChild(inst, [] {
        return StartAndCheck([](COrvixApp& app, CMainFrame& frame) {
            EXPECT_EQ(app.m_nLanguage, LANGUAGE_ENGLISH);
            EXPECT_NE(ActiveResourceModuleName().find("OrvixEng.dll"), std::string::npos);
            wxMenuBar* bar = frame.GetMenuBar();
            const char* titles[] = {"&File", "&Edit", "&View", "&Insert", "&Settings", "&Board", "&Help"};
            for (size_t i = 0; i < 7; ++i) EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);
            EXPECT_EQ(bar->GetLabel(wxID_SAVEAS), "Save &As...");
            EXPECT_EQ(bar->GetLabel(CMainFrame::WxCommandId(ID_REGISTER_STARTUP)), "Start &with the Session...");
            // The editor's keys stand beside their entries.
            EXPECT_EQ(bar->GetLabel(CMainFrame::WxCommandId(32834)), "&Effect...\tCtrl+J");
            EXPECT_EQ(bar->GetLabel(CMainFrame::WxCommandId(32839)), "&Clock Display...\tCtrl+B");
            EXPECT_EQ(ToolLabel(frame, ID_FILE_OPEN), "Open");
            EXPECT_EQ(ToolLabel(frame, ID_RUN), "Run");
            EXPECT_EQ(ToolLabel(frame, ID_APP_ABOUT), "About");
            EXPECT_EQ(frame.GetStatusBar()->GetStatusText(0), "Ready");
            EXPECT_EQ(g_departColumnNames[0], "Department");
            CAboutDlg about(&frame);
            EXPECT_EQ(about.GetTitle(), "About Orvix");
            // The File menu: the Sample popup at position 5, a separator at 6.
            wxMenu* file = bar->GetMenu(0);
            EXPECT_EQ(file->FindItemByPosition(5)->GetItemLabel(), "Sa&mple Scenarios");
            EXPECT_TRUE(file->FindItemByPosition(6)->IsSeparator());
        });
    }));
}

TEST(ShellStart, SampleMenuFromTheSampleFolderOpensEachFile) {
    Install inst("sample");
    inst.AddLanguageModules();
    const fs::path s = inst.assets / "Sample";
    Touch(s / "a" / "y.orx");
    Touch(s / "a" / "x.orx");
    Touch(s / "a" / "deep" / "m.orx");
    Touch(s / "a" / "notes.txt");
    fs::create_directories(s / "b");
    Touch(s / "z.orx");
    Touch(s / "c&d" / "k.orx");
    Touch(inst.assets / "ipack" / "broken.KEP", "not a package");
    Touch(inst.assets / "ipack" / "readme.txt");
    EXPECT_CHILD_OK(RunChild(inst, [s] {
        RecordingFileIo io;
        return StartAndCheck([&](COrvixApp&, CMainFrame& frame) {
            EXPECT_EQ(frame.m_nSampleCount, 4);
            // The package candidates of ipack: a damaged one is refused.
            ASSERT_EQ(frame.m_imagePackageFiles.size(), 1u);
            EXPECT_EQ(frame.m_imagePackages.GetPackageCount(), 0);
            wxMenu* file = frame.GetMenuBar()->GetMenu(0);
            wxMenuItem* sampleItem = file->FindItemByPosition(5);
            ASSERT_TRUE(sampleItem->IsSubMenu());
            wxMenu* sample = sampleItem->GetSubMenu();
            ASSERT_EQ(sample->GetMenuItemCount(), 2u);  // a and c&d; b is empty
            // Numbered in their order, as their access keys; "&" of a name is
            // no key.
            EXPECT_EQ(sample->FindItemByPosition(0)->GetItemLabel(), "&1 a");
            EXPECT_EQ(sample->FindItemByPosition(1)->GetItemLabel(), "&2 c&&d");
            EXPECT_EQ(sample->FindItemByPosition(1)->GetItemLabelText(), "2 c&d");
            wxMenu* a = sample->FindItemByPosition(0)->GetSubMenu();
            ASSERT_EQ(a->GetMenuItemCount(), 3u);
            const std::string expected[] = {(s / "a" / "deep" / "m.orx").string(), (s / "a" / "x.orx").string(),
                                            (s / "a" / "y.orx").string(), (s / "c&d" / "k.orx").string()};
            // Each names its sample below the sample folder.
            const char* labels[] = {"1 a/deep/m.orx", "2 a/x.orx", "3 a/y.orx"};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(a->FindItemByPosition(i)->GetId(), 10000 + i);
                EXPECT_EQ(a->FindItemByPosition(i)->GetItemLabelText().utf8_string(), labels[i]);
            }
            EXPECT_EQ(sample->FindItemByPosition(1)->GetSubMenu()->FindItemByPosition(0)->GetItemLabelText(),
                      "1 c&d/k.orx");
            // Each id opens its own file.
            for (int i = 0; i < 4; ++i) {
                wxCommandEvent cmd(wxEVT_MENU, 10000 + i);
                frame.GetEventHandler()->ProcessEvent(cmd);
                Pump();
                ASSERT_EQ(io.paths.size(), static_cast<size_t>(i + 1));
                EXPECT_EQ(io.paths.back(), expected[i]);
            }
            // Beyond the entries: nothing.
            wxCommandEvent none(wxEVT_MENU, 10004);
            frame.GetEventHandler()->ProcessEvent(none);
            Pump();
            EXPECT_EQ(io.paths.size(), 4u);

            // Dropped files: the first scenario among them opens.
            wxArrayString dropped;
            dropped.Add((s / "a" / "notes.txt").string());
            dropped.Add((s / "a" / "y.orx").string());
            EXPECT_TRUE(OpenDroppedScenario(frame.GetDocumentManager(), dropped));
            Pump();
            EXPECT_EQ(io.paths.back(), expected[2]);
            wxArrayString others;
            others.Add((s / "a" / "notes.txt").string());
            EXPECT_FALSE(OpenDroppedScenario(frame.GetDocumentManager(), others));
        }, &io);
    }));
}

TEST(ShellStart, CommandLinePathOpensThatScenario) {
    Install inst("cmdline");
    inst.AddLanguageModules();
    const fs::path scenario = inst.assets / "show.orx";
    Touch(scenario);
    EXPECT_CHILD_OK(RunChild(inst, [scenario] {
        RecordingFileIo io;
        return StartAndCheck([&](COrvixApp& app, CMainFrame& frame) {
            ASSERT_EQ(io.paths.size(), 1u);
            EXPECT_EQ(io.paths[0], scenario.string());
            EXPECT_EQ(app.DocumentCore().GetPathName(), scenario.string());
            EXPECT_TRUE(frame.IsShown());
        }, &io, scenario.string());
    }));
}

// What the command line names opens by its whole path, whatever its name
// begins with after "--", and goes on the recent-file list so (found again
// from any folder); a name that is not there is said, as a recent file
// that is gone is, under the program's own caption.
TEST(ShellStart, CommandLineNamesOpenByTheirWholePathOrAreSaidMissing) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* opened;   // the file read, in `folder`
        const char* missing;  // the file said missing, in `folder`
        const char* recent;   // a recent file that is gone, chosen from File
    } cases[] = {
        {"a name after --", {"--", "--weird-name.orx"}, "--weird-name.orx", nullptr, nullptr},
        {"a name from the folder it is in", {"hand.orx"}, "hand.orx", nullptr, nullptr},
        {"a missing name after --", {"--", "--missing.orx"}, nullptr, "--missing.orx", nullptr},
        {"a recent file that is gone", {}, nullptr, "gone.orx", "gone.orx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each start with a recent-file list of its own.
        Install inst("cmdnames-" + std::to_string(&c - cases));
        inst.AddLanguageModules();
        const fs::path folder = inst.base / "scenarios";
        Touch(folder / "--weird-name.orx");
        Touch(folder / "hand.orx");
        EXPECT_CHILD_OK(RunChild(inst, [&] {
            if (::chdir(folder.c_str()) != 0) return 3;
            RecordingFileIo io;
            test::RecordingUi ui;
            test::RunningProgram program;
            if (!program.Start(c.args, [&](COrvixApp& app) { app.DocumentCore().SetFileIo(&io); })) return 2;
            COrvixApp& app = wxGetApp();
            wxFileHistory* history = program.Frame()->GetDocumentManager()->GetFileHistory();
            if (c.opened) {
                const std::string whole = (folder / c.opened).string();
                EXPECT_EQ(io.paths, std::vector<std::string>{whole});
                EXPECT_EQ(app.DocumentCore().GetPathName(), whole);
                EXPECT_EQ(history->GetCount(), 1u);
                if (history->GetCount() > 0) EXPECT_EQ(history->GetHistoryFile(0).utf8_string(), whole);
            }
            if (c.recent) {
                history->AddFileToHistory(wxString::FromUTF8((folder / c.recent).string()));
                test::Menu(*program.Frame(), ID_FILE_MRU_FILE1);
            }
            if (c.missing) {
                EXPECT_TRUE(test::PumpUntil([&] { return !ui.messages.empty(); }, 30000));
                if (!ui.messages.empty()) {
                    EXPECT_NE(ui.messages[0].text.find((folder / c.missing).string()), std::string::npos)
                        << ui.messages[0].text;
                    EXPECT_EQ(ui.messages[0].caption, kAppCaption);
                }
                EXPECT_TRUE(io.paths.empty());
                EXPECT_EQ(app.DocumentCore().GetPathName(), "");
                EXPECT_EQ(history->GetCount(), 0u) << "the gone file left the list";
            }
            program.CloseMainWindow();
            app.DocumentCore().SetFileIo(nullptr);
            program.Stop();
            return ::testing::Test::HasFailure() ? 1 : 0;
        }));
    }
}

// The program's own temporary folder is its alone: what else lies in the
// shared folder (another copy's files) stays, its own goes at shut-down.
TEST(ShellStart, SettingsComeBackOnTheNextStartAndItsTempFolderGoes) {
    Install inst("settings");
    inst.AddLanguageModules();
    Touch(inst.TempFolder() / "a.bmp");
    Touch(inst.TempFolder() / "sub" / "b.bmp");
    Touch(inst.data / "orvix" / "keep.txt");

    // First start: defaults; the profile then holds "PortNum" and "Sndv".
    ASSERT_CHILD_OK(RunChild(inst, [] {
        return StartAndCheck([](COrvixApp&, CMainFrame& frame) {
            FrameSettings defaults = FrameSettings::Defaults(CurrentDateYymmdd());
            EXPECT_EQ(frame.m_settings, defaults);
            EXPECT_EQ(Profile().GetBinary("TRANSSET", "PortNum"), std::vector<uint8_t>(256, 0));
            EXPECT_EQ(Profile().GetBinary("NDB", "Sndv")->size(), 48u);
            EXPECT_FALSE(Profile().HasKey("COM", "PORT"));
            EXPECT_EQ(frame.GetRect(), wxRect(0, 0, 900, 800));
            EXPECT_EQ(frame.m_nTimeSendTimer, 0u);
            EXPECT_EQ(frame.m_nTrayHideTimer, 0u);
            // Change the window and the link settings.
            frame.SetSize(120, 90, 1000, 700);
            // The link took the loaded settings.
            EXPECT_EQ(frame.m_link.m_nBaudRate, 115200);
            EXPECT_EQ(frame.m_link.m_protocol.m_nReplyTimeout, 15);
            EXPECT_EQ(frame.m_link.m_protocol.m_nDeviceCount, 2);
            EXPECT_EQ(frame.m_link.m_protocol.m_noAccident.targetLow, 240000);
            frame.m_link.m_nComPort = 3;
            frame.m_link.m_nBaudRate = 38400;
            frame.m_link.m_nBoardIp = 0x0A000102;
            frame.m_link.m_nNetMethod = 1;
            frame.m_link.m_protocol.m_nBlockSize = 1024;
            frame.m_link.m_protocol.m_nLinkKind = 3;
            frame.m_link.m_protocol.m_nPortCount = 2;
            frame.m_link.m_protocol.m_portList[0] = 4;
            frame.m_link.m_protocol.m_portList[1] = 6;
            frame.m_link.m_protocol.m_strPhoneNumber = "0311234567";
            frame.m_link.m_protocol.m_noAccident.unit = 7;
            frame.m_strRegisteredDir = "/srv/registered/";
            // The copies of scenarios go to a folder of this process.
            const fs::path own = fs::path(frame.m_strTempDir).parent_path();
            EXPECT_EQ(own.parent_path(), fs::path(UserDataFolder()) / "temp");
            EXPECT_EQ(own.filename().string().rfind("orvix-" + std::to_string(::getpid()) + "-", 0), 0u) << own;
            EXPECT_TRUE(fs::is_directory(own));
            Pump();
        });
    }));

    // Shut-down wrote every key; its own temporary folder went, nothing
    // else.
    {
        auto p = MakeFileProfile(inst.ProfileFile().string());
        EXPECT_EQ(p->GetInt("WINDOWS", "X", -1), 120);
        EXPECT_EQ(p->GetInt("WINDOWS", "W", -1), 1000);
        EXPECT_EQ(p->GetInt("COM", "PORT", -1), 3);
        EXPECT_EQ(p->GetInt("TRANSSET", "Blocksize", -1), 1024);
        EXPECT_EQ(p->GetInt("TRANSSET", "Period", -1), 1);
        EXPECT_EQ(p->GetInt("TRANSSET", "Direct", -1), 2);
        EXPECT_EQ(p->GetInt("TRANSSET", "RecvGap", -1), 15);
        EXPECT_EQ(p->GetInt("TRANSSET", "DeviceCount", -1), 2);
        EXPECT_EQ(p->GetInt("TRANSSET", "TimeSendGap", -1), 0);
        EXPECT_EQ(p->GetInt("NETWORK", "ADAPTER", -1), 0);
        EXPECT_EQ(p->GetBinary("NDB", "Depart")->size(), 2048u);
        EXPECT_EQ(p->GetString("DBSNR", "path", "?"), "/srv/registered/");
    }
    EXPECT_TRUE(fs::exists(inst.TempFolder() / "a.bmp"));
    EXPECT_TRUE(fs::exists(inst.TempFolder() / "sub" / "b.bmp"));
    EXPECT_TRUE(inst.CopyFolders().empty());
    EXPECT_TRUE(fs::exists(inst.data / "orvix" / "keep.txt"));

    // Second start: every value is back.
    EXPECT_CHILD_OK(RunChild(inst, [] {
        return StartAndCheck([](COrvixApp&, CMainFrame& frame) {
            EXPECT_EQ(frame.GetRect(), wxRect(120, 90, 1000, 700));
            EXPECT_EQ(frame.m_settings.comPort, 3);
            EXPECT_EQ(frame.m_settings.baudRate, 38400);
            EXPECT_EQ(frame.m_settings.boardIp, 0x0A000102u);
            EXPECT_EQ(frame.m_settings.netMethod, 1);
            EXPECT_EQ(frame.m_settings.blockSize, 1024);
            EXPECT_EQ(frame.m_settings.linkKind, 3);
            EXPECT_EQ(frame.m_settings.portCount, 2);
            EXPECT_EQ(frame.m_settings.portList[1], 6u);
            EXPECT_EQ(frame.m_settings.phoneNumber, "0311234567");
            EXPECT_EQ(frame.m_link.m_nComPort, 3);
            EXPECT_EQ(frame.m_link.m_protocol.m_nBlockSize, 1024);
            EXPECT_EQ(frame.m_link.m_protocol.m_portList[1], 6u);
            EXPECT_EQ(frame.m_link.m_protocol.m_noAccident.unit, 7u);
            EXPECT_EQ(frame.m_strRegisteredDir, "/srv/registered/");
        });
    }));
}

TEST(ShellStart, LanguageCommandStoresTheChoiceAndClosesNormally) {
    Install inst("langcmd");
    inst.locale = "ko_KR.UTF-8";
    inst.AddLanguageModules();
    Touch(inst.TempFolder() / "t.bmp");
    EXPECT_CHILD_OK(RunChild(inst, [] {
        return StartAndCheck([](COrvixApp& app, CMainFrame& frame) {
            frame.SetSize(30, 40, 800, 600);
            test::RecordingUi ui;
            test::Menu(frame, ID_LANGUAGE_ENGLISH);
            Pump();
            EXPECT_EQ(app.m_nLanguage, LANGUAGE_ENGLISH);
            // Said before it closes, in the language still showing.
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, LoadResString(IDS_LANGUAGE_RESTART));
            EXPECT_NE(ui.messages[0].text.find("Orvix"), std::string::npos);
            EXPECT_EQ(ui.messages[0].caption, kAppCaption);
            EXPECT_EQ(wxTheApp->GetTopWindow(), nullptr);  // closed
        });
    }));
    auto p = MakeFileProfile(inst.ProfileFile().string());
    EXPECT_EQ(p->GetInt("Language", "language", -1), 0);
    // The normal shut-down ran: settings saved, its own temporary folder
    // removed (and nothing else of the shared one).
    EXPECT_EQ(p->GetInt("WINDOWS", "X", -1), 30);
    EXPECT_TRUE(inst.CopyFolders().empty());
    EXPECT_TRUE(fs::exists(inst.TempFolder() / "t.bmp"));

    // The next start is English, from the stored choice.
    inst.locale = "ko_KR.UTF-8";
    EXPECT_CHILD_OK(RunChild(inst, [] {
        return StartAndCheck([](COrvixApp& app, CMainFrame& frame) {
            EXPECT_EQ(app.m_nLanguage, LANGUAGE_ENGLISH);
            EXPECT_EQ(frame.GetMenuBar()->GetMenuLabel(0), "&File");
            EXPECT_FALSE(KoreanInterface());
        });
    }));
}

TEST(ShellStart, ClockSendingHidesTheWindowAfterTwoSeconds) {
    Install inst("tray");
    inst.AddLanguageModules();
    {
        fs::create_directories(inst.ProfileFile().parent_path());
        auto p = MakeFileProfile(inst.ProfileFile().string());
        p->WriteInt("TRANSSET", "TimeSendGap", 1);
        p->WriteString("Recent File List", "File1", "/scenarios/one.orx");
        p->WriteString("Recent File List", "File2", "/scenarios/two.orx");
        ASSERT_TRUE(p->Flush());
    }
    EXPECT_CHILD_OK(RunChild(inst, [] {
        return StartAndCheck([](COrvixApp&, CMainFrame& frame) {
            EXPECT_EQ(frame.m_nTimeSendTimer, TIMER_TIME_SEND);
            EXPECT_EQ(frame.m_nTrayHideTimer, TIMER_TRAY_HIDE);
            EXPECT_EQ(frame.m_nInfoTimer, 0u);
            // The recent files of the profile, newest first, at most 4.
            wxDocManager* docs = frame.GetDocumentManager();
            EXPECT_EQ(docs->GetFileHistory()->GetMaxFiles(), 4u);
            ASSERT_EQ(docs->GetHistoryFilesCount(), 2u);
            EXPECT_EQ(docs->GetHistoryFile(0), "/scenarios/one.orx");
            frame.RefreshRecentFiles();
            wxMenu* file = frame.GetMenuBar()->GetMenu(0);
            EXPECT_EQ(file->FindItemByPosition(7)->GetId(), wxID_FILE1);
            EXPECT_EQ(file->FindItemByPosition(8)->GetItemLabelText(), "2 /scenarios/two.orx");

            // Two seconds from the timer's start, however long the start-up
            // and the checks above took (a little allowed for rounding).
            const auto elapsed = WaitForTheTrayHideTimer(frame);
            EXPECT_EQ(frame.m_nTrayHideTimer, 0u);
            EXPECT_GE(elapsed.count(), 1950);
            // Without a system tray the window is minimised (as far as the
            // desktop can), never hidden where nobody can reach it.
            if (frame.HasTray()) {
                EXPECT_FALSE(frame.IsShown());
                EXPECT_TRUE(frame.IsTrayIconShown());
                frame.OnTrayShow();
                EXPECT_TRUE(frame.IsShown());
                EXPECT_FALSE(frame.IsTrayIconShown());
            } else {
                EXPECT_TRUE(frame.IsShown());
                EXPECT_FALSE(frame.IsTrayIconShown());
            }
        });
    }));
    auto p = MakeFileProfile(inst.ProfileFile().string());
    EXPECT_EQ(p->GetInt("TRANSSET", "TimeSendGap", -1), 1);
    EXPECT_EQ(p->GetString("Recent File List", "File2", ""), "/scenarios/two.orx");
}

TEST(ShellStart, ResourceSettingLoadsTheKoreanModuleWithoutChoosingALanguage) {
    Install inst("resource");
    inst.AddLanguageModules();
    {
        fs::create_directories(inst.ProfileFile().parent_path());
        auto p = MakeFileProfile(inst.ProfileFile().string());
        p->WriteString("Settings", "Resource", "lang\\orvixkor.dll");
        ASSERT_TRUE(p->Flush());
    }
    EXPECT_CHILD_OK(RunChild(inst, [] {
        return StartAndCheck([](COrvixApp& app, CMainFrame& frame) {
            EXPECT_EQ(app.m_nLanguage, LANGUAGE_UNSET);
            EXPECT_NE(ActiveResourceModuleName().find("OrvixKor.dll"), std::string::npos);
            EXPECT_EQ(frame.GetMenuBar()->GetMenuLabel(0), U("파일(&F)"));
            frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
            for (int id : {ID_LANGUAGE_KOREAN, ID_LANGUAGE_ENGLISH, ID_LANGUAGE_TURKISH, ID_LANGUAGE_JAPANESE})
                EXPECT_FALSE(frame.GetMenuBar()->FindItem(CMainFrame::WxCommandId(id))->IsChecked()) << id;
        });
    }));
}

TEST(ShellStart, CloseBoxAsksWhileClockSendingIsOnButExitDoesNot) {
    Install inst("closebox");
    inst.AddLanguageModules();
    {
        fs::create_directories(inst.ProfileFile().parent_path());
        auto p = MakeFileProfile(inst.ProfileFile().string());
        p->WriteInt("TRANSSET", "TimeSendGap", 3);
        ASSERT_TRUE(p->Flush());
    }
    EXPECT_CHILD_OK(RunChild(inst, [] {
        return StartAndCheck([](COrvixApp&, CMainFrame& frame) {
            {
                test::RecordingUi ui;
                ui.answers = {false};
                EXPECT_FALSE(frame.Close(false));  // the close box, answered No
                Pump();
                ASSERT_EQ(ui.questions.size(), 1u);
                EXPECT_EQ(ui.questions[0].caption, "Exit Program");
                EXPECT_NE(wxTheApp->GetTopWindow(), nullptr);
            }
            test::RecordingUi ui;
            wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
            frame.GetEventHandler()->ProcessEvent(exit);
            Pump();
            EXPECT_TRUE(ui.questions.empty());
            EXPECT_EQ(wxTheApp->GetTopWindow(), nullptr);
        });
    }));
    // A normal shut-down: the settings were written.
    EXPECT_EQ(MakeFileProfile(inst.ProfileFile().string())->GetInt("WINDOWS", "W", -1), 900);
}

TEST(ShellStart, StartupRegistrationWritesTheAutostartEntryOrSaysWhy) {
    Install inst("autostart");
    inst.AddLanguageModules();
    EXPECT_CHILD_OK(RunChild(inst, [inst] {
        return StartAndCheck([&](COrvixApp&, CMainFrame& frame) {
            {
                test::RecordingUi ui;
                ui.answers = {false};
                test::Menu(frame, ID_REGISTER_STARTUP);
                ASSERT_EQ(ui.questions.size(), 1u);
                EXPECT_EQ(ui.questions[0].text, "Start Orvix whenever you log in?\n");
                EXPECT_FALSE(fs::exists(inst.config / "autostart"));
            }
            {
                test::RecordingUi ui;
                ui.answers = {true};
                test::Menu(frame, ID_REGISTER_STARTUP);
                EXPECT_TRUE(ui.messages.empty());
                const fs::path entry = inst.config / "autostart" / "Orvix.desktop";
                ASSERT_TRUE(fs::exists(entry));
                EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0);
            }
            {
                // The folder cannot be written: the user is told.
                fs::remove_all(inst.config / "autostart");
                Touch(inst.config / "autostart");
                test::RecordingUi ui;
                ui.answers = {true};
                test::Menu(frame, ID_REGISTER_STARTUP);
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
                EXPECT_EQ(ui.messages[0].text.rfind("The start-up entry could not be written.", 0), 0u);
            }
        });
    }));
}


// The settings commands change the board's size and the zoom and put a new
// simulation window in place of the old one; neither runs while the
// simulation plays.
TEST(ShellStart, ScreenSizeAndPreviewRecreateTheSimulationWindow) {
    Install inst("screensize");
    inst.AddLanguageModules();
    EXPECT_CHILD_OK(RunChild(inst, [] {
        return StartAndCheck([](COrvixApp&, CMainFrame& frame) {
            test::ScriptedDialogs dialogs;
            frame.m_wndEditor->SetDialogRunner(&dialogs);
            EditorSettings& settings = frame.EditorSettingsBlock();
            settings.PANELX = 256, settings.PANELY = 32, settings.MODULEX = 16, settings.MODULEY = 16;
            // Runs the command; true when it replaced the simulation window.
            auto run = [&frame](int command) {
                wxWindow* old = frame.m_wndSimBar.GetStrip();
                // The flag outlives this call: a strip that stays is destroyed later.
                auto destroyed = std::make_shared<bool>(old == nullptr);
                if (old) old->Bind(wxEVT_DESTROY, [destroyed, old](wxWindowDestroyEvent& e) {
                    if (e.GetEventObject() == old) *destroyed = true;
                    e.Skip();
                });
                test::Menu(frame, command);
                Pump();
                return *destroyed && frame.m_wndSimBar.GetStrip() != nullptr;
            };

            dialogs.Expect(IDD_SCREEN_SIZE, true,
                           {{{"m_nModulesAcross", 4}, {"m_nModulesDown", 2}, {"m_nModuleWidth", 32}, {"m_nModuleHeight", 16}}});
            EXPECT_TRUE(run(ID_SCREEN_SIZE));
            ASSERT_EQ(dialogs.given.size(), 1u);
            EXPECT_EQ(dialogs.given[0].second.Int("m_nModulesAcross"), 16);
            EXPECT_EQ(dialogs.given[0].second.Int("m_nModulesDown"), 2);
            EXPECT_EQ(settings.PANELX, 128);
            EXPECT_EQ(settings.PANELY, 32);
            EXPECT_EQ(settings.MODULEX, 32);
            EXPECT_EQ(frame.m_wndSimBar.Layout().geometry.boardWidth, 128);

            dialogs.Expect(IDD_PREVIEW_SETTINGS, true, {{{"m_nZoomIndex", 2}, {"m_bShowGrid", 1}}});
            EXPECT_TRUE(run(ID_PREVIEW_SETTING));
            EXPECT_EQ(settings.DOTX, 3);
            EXPECT_EQ(settings.DOTY, 3);
            EXPECT_EQ(settings.BOARDLINE, 1);

            // Cancel changes nothing and keeps the window.
            dialogs.Expect(IDD_PREVIEW_SETTINGS, false);
            EXPECT_FALSE(run(ID_PREVIEW_SETTING));
            EXPECT_EQ(settings.DOTX, 3);
            EXPECT_EQ(dialogs.unexpected, 0);

            // Both wait while the simulation plays.
            frame.m_wndSimBar.m_bPlaying = 1;
            frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
            for (int id : {ID_SCREEN_SIZE, ID_PREVIEW_SETTING})
                EXPECT_FALSE(frame.GetMenuBar()->FindItem(CMainFrame::WxCommandId(id))->IsEnabled()) << id;
            frame.m_wndSimBar.m_bPlaying = 0;
            frame.UpdateWindowUI(wxUPDATE_UI_RECURSE);
            for (int id : {ID_SCREEN_SIZE, ID_PREVIEW_SETTING})
                EXPECT_TRUE(frame.GetMenuBar()->FindItem(CMainFrame::WxCommandId(id))->IsEnabled()) << id;
            frame.m_wndEditor->SetDialogRunner(nullptr);
        });
    }));
}

// When minimise and the close box go to the tray, and whether the window
// hides itself into the tray two seconds after the start, by application
// type, mode and clock sending, as each start sees it.
TEST(ShellStart, TrayModeFollowsTypeModeAndClockSending) {
    struct Case {
        const char* name;
        int appType, appMode, timeSendGap;
        bool trayMode;  // minimise hides into the tray, the close box asks
        bool hides;     // the tray-hide timer hides the window
    } cases[] = {
        {"plain", 0, 0, 0, false, false},
        {"clock sending", 0, 0, 1, true, true},
        // Only the mode counts for types 4 and 6; the timer counts the clock.
        {"type 6 with clock sending", 6, 0, 1, false, true},
        {"type 4 without mode", 4, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install inst(std::string("traytable_") + std::to_string(&c - cases));
        inst.AddLanguageModules();
        {
            fs::create_directories(inst.ProfileFile().parent_path());
            auto p = MakeFileProfile(inst.ProfileFile().string());
            p->WriteInt("TRANSSET", "TimeSendGap", c.timeSendGap);
            p->WriteInt("GLOBAL", "APPTYPE", c.appType);
            p->WriteInt("GLOBAL", "APPMODE", c.appMode);
            ASSERT_TRUE(p->Flush());
        }
        EXPECT_CHILD_OK(RunChild(inst, [c] {
            return StartAndCheck([c](COrvixApp&, CMainFrame& frame) {
                EXPECT_EQ(frame.InTrayMode(), c.trayMode);
                // The tray-hide timer's one event (where the desktop has a
                // tray; without one the window only minimises).
                WaitForTheTrayHideTimer(frame);
                EXPECT_EQ(frame.m_nTrayHideTimer, 0u);
                EXPECT_EQ(frame.IsTrayIconShown(), c.hides && frame.HasTray());
                if (frame.IsTrayIconShown()) frame.OnTrayShow();
                // Minimise: into the tray only in tray mode.
                wxIconizeEvent minimise(frame.GetId(), true);
                minimise.SetEventObject(&frame);
                frame.GetEventHandler()->ProcessEvent(minimise);
                EXPECT_EQ(frame.IsTrayIconShown(), c.trayMode && frame.HasTray());
                if (frame.IsTrayIconShown()) frame.OnTrayShow();
                // The close box asks only in tray mode; No keeps the program.
                test::RecordingUi ui;
                ui.answers = {false};
                const bool closed = frame.Close(false);
                Pump();
                EXPECT_EQ(ui.questions.size(), c.trayMode ? 1u : 0u);
                if (c.trayMode) {
                    EXPECT_FALSE(closed);
                    EXPECT_EQ(ui.questions[0].text, LoadResString(IDS_ASK_CLOSE_WHILE_SENDING));
                    EXPECT_NE(wxTheApp->GetTopWindow(), nullptr);
                } else {
                    EXPECT_EQ(wxTheApp->GetTopWindow(), nullptr);
                }
            });
        }));
    }
}

// The clock-sending method restarts the clock timer; the accident-free
// settings, the departmental ones and the registered scenarios hand their
// data to the dialogs behind the frame's seams and take it back.
TEST(ShellStart, ClockSendingMethodAndTheBoardSettingSeams) {
    Install inst("seams");
    inst.AddLanguageModules();
    const fs::path work = inst.data / "registered";
    fs::create_directories(work);
    EXPECT_CHILD_OK(RunChild(inst, [work] {
        return StartAndCheck([&work](COrvixApp&, CMainFrame& frame) {
            auto command = [&frame](int id) {
                test::Menu(frame, id);
            };
            CBoardProtocol& engine = frame.m_link.m_protocol;
            const int kind = engine.m_nLinkKind;

            // Clock sending: every index but 0 (re)starts the timer.
            int given = -1, answer = 0;
            frame.m_runTimeSendDlg = [&](CTimeSendIntervalDlg& dlg) {
                given = dlg.m_nInterval;
                dlg.m_nInterval = answer;
                return true;
            };
            answer = 2;
            command(ID_TIME_SEND_METHOD);
            EXPECT_EQ(given, 0);
            EXPECT_EQ(frame.m_nTimeSendTimer, TIMER_TIME_SEND);
            EXPECT_EQ(frame.m_settings.timeSendGap, 2);
            answer = 0;
            command(ID_TIME_SEND_METHOD);
            EXPECT_EQ(given, 2);
            EXPECT_EQ(frame.m_nTimeSendTimer, 0u);
            engine.m_nLinkKind = LINK_NETWORK;
            given = -1;
            {
                test::RecordingUi ui;
                command(ID_TIME_SEND_METHOD);
                EXPECT_EQ(ui.messages.size(), 1u);  // said, with no dialog, on a network link
            }
            EXPECT_EQ(given, -1);
            engine.m_nLinkKind = kind;

            // Accident-free record: a copy goes in, OK brings it back with
            // today's date in word 9; Cancel changes nothing.
            engine.m_noAccident.achievedLow = 7;
            bool ok = false;
            frame.m_runNoAccidentDlg = [&](CNoAccidentDlg& dlg) {
                EXPECT_EQ(dlg.m_record.achievedLow, 7);
                EXPECT_EQ(dlg.m_bLinkOpen != 0, frame.m_link.m_bLinkOpen != 0);
                dlg.m_record.achievedLow = 9;
                return ok ? wxID_OK : wxID_CANCEL;
            };
            command(ID_NOACCIDENT_SETTING);
            EXPECT_EQ(engine.m_noAccident.achievedLow, 7);
            ok = true;
            command(ID_NOACCIDENT_SETTING);
            EXPECT_EQ(engine.m_noAccident.achievedLow, 9);
            EXPECT_EQ(engine.m_noAccident.updateDate, CurrentDateYymmdd());
            EXPECT_EQ(engine.m_noAccident.Encode()[36], CurrentDateYymmdd() & 0xFF);

            // Departments: refused on a network link with its message.
            int deptRuns = 0;
            frame.m_runDeptNoAccidentDlg = [&](CDeptNoAccidentDlg& dlg) {
                ++deptRuns;
                (*dlg.m_pTable)[3].target = 1234;
                return wxID_OK;
            };
            if (!engine.m_pDepartments)
                engine.m_pDepartments = std::make_unique<DepartmentTable>(DefaultDepartmentTable(CurrentDateYymmdd()));
            engine.m_nLinkKind = LINK_NETWORK;
            {
                test::RecordingUi ui;
                command(ID_DEPT_NOACCIDENT_SETTING);
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
            }
            EXPECT_EQ(deptRuns, 0);
            engine.m_nLinkKind = kind;
            command(ID_DEPT_NOACCIDENT_SETTING);
            EXPECT_EQ(deptRuns, 1);
            ASSERT_TRUE(engine.m_pDepartments);
            EXPECT_EQ((*engine.m_pDepartments)[3].target, 1234);

            // Registered scenarios: the chosen folder is kept, announced and
            // loaded; a cancelled choice is not asked again and the manager
            // opens without a folder.
            std::vector<std::string> titles;
            std::string folderAnswer = work.string();
            frame.m_chooseFolder = [&](const std::string& title) {
                titles.push_back(title);
                return folderAnswer;
            };
            std::vector<std::string> managed;
            frame.m_runRegisteredScenarioDlg = [&](CDirectScenarioList& list) { managed.push_back(list.m_strFolder); };
            frame.m_strRegisteredDir.clear();
            {
                test::RecordingUi ui;
                command(ID_REGISTERED_SCENARIOS);
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_EQ(ui.messages[0].text, LoadResString(61940) + "\n" + work.string());
            }
            ASSERT_EQ(titles.size(), 1u);
            EXPECT_EQ(titles[0], LoadResString(61540));
            EXPECT_EQ(frame.m_strRegisteredDir, work.string());
            ASSERT_EQ(managed.size(), 1u);
            EXPECT_TRUE(fs::exists(work / "index.dat"));

            fs::remove_all(work);
            folderAnswer.clear();
            const fs::path here = fs::current_path();
            command(ID_REGISTERED_SCENARIOS);
            EXPECT_EQ(titles.size(), 2u);
            ASSERT_EQ(managed.size(), 2u);
            EXPECT_EQ(managed[1], "");
            EXPECT_FALSE(fs::exists(here / "index.dat"));
            frame.m_strRegisteredDir.clear();
            {
                // No folder yet and Cancel: one question, then the manager.
                test::RecordingUi ui;
                command(ID_REGISTERED_SCENARIOS);
                EXPECT_TRUE(ui.messages.empty());
            }
            EXPECT_EQ(titles.size(), 3u);
            EXPECT_EQ(managed.size(), 3u);
            EXPECT_EQ(frame.m_strRegisteredDir, "");
        });
    }));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // An X server such as Xvfb resets itself whenever its last client goes,
    // and a child starting during that reset finds no display. This process
    // stays a client of the display until every child has run.
    Display* keepServer = XOpenDisplay(nullptr);
    g_root = fs::temp_directory_path() / ("orvix_shell_gui_" + std::to_string(::getpid()));
    fs::create_directories(g_root);
    int rc = RUN_ALL_TESTS();
    fs::remove_all(g_root);
    if (keepServer) XCloseDisplay(keepServer);
    return rc;
}
