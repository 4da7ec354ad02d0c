// The application: start-up (profile, resources, UI services, document
// template, main window, command line) and shut-down.
#pragma once

#include "orvix/model/scenario_document.h"
#include "wx_ui_services.h"

#include <memory>
#include <string>
#include <wx/app.h>
#include <wx/docview.h>

namespace orvix {

class CMainFrame;
class ScenarioFileIo;

// The main window's class name.
inline constexpr const char* kWindowClassName = "CMvOrvix";

class COrvixApp : public wxApp {
public:
    COrvixApp();
    ~COrvixApp() override;
    // The toolkit's start; without a display the program says so on its
    // error output, in the interface language the profile names, and ends
    // with a failure status (the toolkit would report it in a window it
    // cannot open, and the program died of a signal).
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnExit() override;
    // Every interface language is written left to right, which is also what
    // the toolkit finds for the C locale it runs in; asking it would build
    // its table of all the world's languages at the first window.
    wxLayoutDirection GetLayoutDirection() const override { return wxLayout_LeftToRight; }
    // The enabled and checked states of the menus, toolbar and controls are
    // brought up to date in the idle time after an event that may have
    // changed them, not after every event: a simulation frame (or a paint)
    // changes none, and asking every state (the clipboard among them) at
    // each of thirty frames a second cost more than drawing them.
    int FilterEvent(wxEvent& event) override;
    bool ProcessIdle() override;
    // Updates every shown window's command states now.
    void UpdateCommandStates();

    ScenarioDocumentCore& DocumentCore() { return m_docCore; }
    // The scenario file reader and writer installed in the document core
    // (null before the main window exists and after the program ends).
    ScenarioFileIo* FileIo() const { return m_fileIo.get(); }
    CMainFrame* MainFrame() const { return m_pMainFrame; }

    // The interface language (UiLanguage), LANGUAGE_UNSET while none has
    // been chosen; 1 selects the Korean entries of the built-in tables.
    int m_nLanguage = 0xFFFFFF;

    // Chooses the language and makes its module the resource module; false,
    // after the "<module> Load Error" message, when the module cannot be
    // loaded.
    bool LoadLanguageDll();
    // Starts `command` with every session under `name` (an autostart
    // entry); false with the reason in `error` when it cannot be written.
    bool RegisterStartup(const char* name, const char* command, std::string* error = nullptr);
    void OnAppAbout();

private:
    void LoadRecentFiles();
    void SaveRecentFiles();
    // Installs the scenario file reader and writer with what they need of
    // the main window and the current view.
    void InstallScenarioFileIo();

    ScenarioDocumentCore m_docCore;
    std::unique_ptr<ScenarioFileIo> m_fileIo;
    std::unique_ptr<IProfile> m_profile;
    WxUiServices m_ui;
    wxDocManager* m_pDocManager = nullptr;
    CMainFrame* m_pMainFrame = nullptr;
    // An event since the last update may have changed a command's state.
    bool m_bCommandStatesStale = true;
    bool m_bUpdatingCommandStates = false;
    // The scenario the command line names (CommandLineScenario), as given.
    std::string m_strCommandLineScenario;
};

// The program: the framework's entry with this application; its result is
// the exit status (-1 when the start-up fails).
int RunOrvix(int argc, char** argv);

// What the program writes to its error output when no display can be
// opened: the text in the language the profile chose (English when that
// language's module cannot be loaded), and a line end.
std::string NoDisplayMessage();

// The program's command line, printed for "--help" or "-h" (any argument),
// in English: the stand-in of OrvixUsage.
inline constexpr const char* kOrvixUsage =
    "usage: orvix [SCENARIO.orx]\n"
    "       orvix --help\n"
    "Opens the editor with a new scenario, or with the scenario file given.\n";
// The usage in the language the profile chose (English without its module).
std::string OrvixUsage();
bool AsksForUsage(int argc, const char* const* argv);
// The first argument that names an option the program does not know; empty
// when there is none. The toolkit's own options (the display, the window
// class, its debugging) pass; a lone "-" and whatever follows "--" are
// file names.
std::string UnknownOption(int argc, const char* const* argv);
// The scenario file the command line names, as given: the first argument
// that is no option (the toolkit's options and their values passed over),
// or the one after "--", whatever it begins with. Empty when none.
std::string CommandLineScenario(int argc, const char* const* argv);
// What the program writes to its error output for that option, before it
// ends with status 2: the option named in the profile's language, then the
// usage in it.
std::string UnknownOptionMessage(const std::string& option);

} // namespace orvix

wxDECLARE_APP(orvix::COrvixApp);
