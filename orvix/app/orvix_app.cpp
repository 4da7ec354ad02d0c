#include "orvix_app.h"

#include "about_dlg.h"
#include "main_frame.h"
#include "orvix/controls/access_keys.h"
#include "orvix/controls/dialog_fit.h"
#include "orvix/controls/message_box/message_box.h"
#include "orvix/model/depart_columns.h"
#include "orvix/model/desktop_entry.h"
#include "orvix/model/language_choice.h"
#include "orvix/model/globals.h"
#include "orvix/model/property_values.h"
#include "orvix/files/scenario_file_io.h"
#include "orvix/render/effect_catalogue.h"
#include "orvix/render/effect_context.h"
#include "orvix/render/ui/simulation_bar.h"
#include "orvix_doc.h"
#include "orvix_view.h"
#include "toolkit_catalogue.h"
#include "platform/font.h"
#include "platform/profile.h"
#include "platform/program_paths.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/system_text.h"
#include "resources/orvix_resources.h"

#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtk/gtk.h>
#include <memory>
#include <vector>
#include <wx/filehistory.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace orvix {

namespace {
constexpr const char* kRecentSection = "Recent File List";
constexpr int kRecentFileCount = 4;

// Field n of the document template string (fields separated by '\n').
std::string TemplateField(const std::string& s, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = s.find('\n', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    return s.substr(start, s.find('\n', start) - start);
}

wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

constexpr unsigned IDS_BUTTON_OK = 62140;
constexpr unsigned IDS_BUTTON_CANCEL = 62141;
constexpr unsigned IDS_BUTTON_YES = 62142;
constexpr unsigned IDS_BUTTON_NO = 62143;
constexpr unsigned IDS_SIZE_UNIT_BYTES = 62940;

// The toolkit's own dialogs (files, colours) take their texts from the
// system's message catalogues: they read in the interface language when
// the system has that language's locale, and otherwise keep the system's
// language. Only the messages change: numbers are always read and written
// the C way, whatever the language. The system's reasons for a failure (a
// refused ping) follow the language too, read whole whatever the
// program's character type; and the texts that the toolkit draws of its
// own come from its catalogue in the language, where one is installed
// (English otherwise).
// The toolkit's date fields write a date as the toolkit's current locale
// does ("2026년 12월 17일", "12/17/2026"; where that is not the program's
// form, the field writes over it), and only its locale object sets
// that: it is made for the interface language, and every category of the C
// library it changed but the dates goes back as it was. The date formats
// hold the language's letters, which the toolkit converts through the C
// library: a character type of single bytes becomes UTF-8.
void UseInterfaceDates(const InterfaceLocale& want) {
    static std::unique_ptr<wxLocale> dates;
    dates.reset();
    locale_t probe = newlocale(LC_ALL_MASK, want.locale, static_cast<locale_t>(nullptr));
    if (!probe) return;
    freelocale(probe);
    std::string name = want.locale;
    const wxLanguageInfo* info = wxLocale::FindLanguageInfo(name.substr(0, name.find('.')));
    if (!info) return;
    const std::string before = std::setlocale(LC_ALL, nullptr);
    {
        wxLogNull quiet;
        dates = std::make_unique<wxLocale>();
        if (!dates->Init(info->Language, wxLOCALE_DONT_LOAD_DEFAULT)) {
            dates.reset();
            std::setlocale(LC_ALL, before.c_str());
            return;
        }
    }
    const char* time = std::setlocale(LC_TIME, nullptr);
    const std::string interfaceTime = time ? time : want.locale;
    std::setlocale(LC_ALL, before.c_str());
    std::setlocale(LC_TIME, interfaceTime.c_str());
    if (MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void UseInterfaceLocale(int language) {
    const InterfaceLocale want = InterfaceLocaleOf(language);
    UseInterfaceDates(want);
    if (locale_t probe = newlocale(LC_MESSAGES_MASK, want.locale, static_cast<locale_t>(nullptr))) {
        freelocale(probe);
        std::setlocale(LC_MESSAGES, want.locale);
        // A LANGUAGE list of the user's would come first in every lookup.
        ::setenv("LANGUAGE", want.code, 1);
    }
    std::setlocale(LC_NUMERIC, "C");
    UseSystemTextLocale(want.locale);
    UseToolkitCatalogue(want.code);
}

bool JapaneseModule() {
    std::string name = ActiveResourceModuleName();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.find("orvixjpn.dll") != std::string::npos;
}

// A Japanese interface draws every window's texts in a face that has all
// of them (the desktop's default faces lack most kanji and show boxes), at
// the desktop's own size and style; the other languages keep the desktop's
// face. Set before the first window exists, so every control takes it.
void UseInterfaceFont(int language) {
    if (language != LANGUAGE_JAPANESE && !JapaneseModule()) return;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gchar* current = nullptr;
    g_object_get(settings, "gtk-font-name", &current, nullptr);
    PangoFontDescription* desc = pango_font_description_from_string(current ? current : "Sans 10");
    g_free(current);
    pango_font_description_set_family(desc, kJapaneseInterfaceFamily);
    gchar* name = pango_font_description_to_string(desc);
    g_object_set(settings, "gtk-font-name", name, nullptr);
    g_free(name);
    pango_font_description_free(desc);
}

// The messages of the start-up's own open, kept until the main window they
// belong over is ready; everything else passes through.
class CHeldMessages final : public IUiServices {
public:
    CHeldMessages() : m_real(SetUiServices(this)) {}
    ~CHeldMessages() override { SetUiServices(m_real); }
    CHeldMessages(const CHeldMessages&) = delete;
    CHeldMessages& operator=(const CHeldMessages&) = delete;

    struct Message {
        std::string text, caption;
        MsgIcon icon;
    };
    void ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon) override {
        m_held.push_back({text, caption, icon});
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        return m_real->AskYesNo(text, caption);
    }
    bool AskYesNoDefaultNo(const std::string& text, const std::string& caption) override {
        return m_real->AskYesNoDefaultNo(text, caption);
    }
    std::unique_ptr<IProgress> BeginProgress(const std::string& title) override { return m_real->BeginProgress(title); }
    void PumpMessages() override { m_real->PumpMessages(); }
    std::vector<Message> Take() { return std::move(m_held); }

private:
    IUiServices* m_real;
    std::vector<Message> m_held;
};
} // namespace

COrvixApp::COrvixApp() : m_docCore(g_scenarioItems) {
    // The X11 class of the main window: other programs find it by this name.
    SetClassName(kWindowClassName);
}

COrvixApp::~COrvixApp() = default;

bool COrvixApp::LoadLanguageDll() {
    LanguageChoice choice =
        ChooseLanguage(m_nLanguage, WithoutTrailingComment(Profile().GetString("Settings", "Resource", "")),
                       SystemDefaultLanguageId());
    m_nLanguage = choice.language;
    const int shown = m_nLanguage == LANGUAGE_UNSET ? LanguageOfLibrary(choice.library) : m_nLanguage;
    UseInterfaceLocale(shown);
    // The name tables (module types, format names, dialog lists) follow it.
    SetKoreanInterface(m_nLanguage == LANGUAGE_KOREAN);
    // The program's own Korean resources stay when no module is chosen.
    UseBuiltinResources(OrvixBuiltinResources());
    if (choice.library.empty() || LoadResourceModule(choice.library)) {
        // The file dialogs' size column reads in the language even where
        // the system's catalogue lacks its unit.
        FillToolkitSizeUnit(InterfaceLocaleOf(shown).code, LoadResString(IDS_SIZE_UNIT_BYTES),
                            UserDataFolder() + "catalogues");
        // Their Cancel reads as every Cancel of the program.
        UseProgramCancelWord(InterfaceLocaleOf(shown).code, LoadResString(IDS_BUTTON_CANCEL),
                             UserDataFolder() + "catalogues");
        return true;
    }
    // A fixed text: no module is there to translate it.
    Ui().ShowMessage(choice.library + " Load Error", kAppCaption, MsgIcon::Error);
    return false;
}

bool COrvixApp::RegisterStartup(const char* name, const char* command, std::string* error) {
    if (!name || !command || !*name || !*command) {
        if (error) *error = "no program name or command";
        return false;
    }
    return WriteAutostartEntry(UserConfigHome(), name, command, error);
}

void COrvixApp::OnAppAbout() {
    CAboutDlg dlg(GetTopWindow());
    dlg.ShowModal();
}

void COrvixApp::LoadRecentFiles() {
    wxFileHistory* history = m_pDocManager ? m_pDocManager->GetFileHistory() : nullptr;
    if (!history) return;
    // The newest is "File1"; adding puts a file first, so add oldest first.
    for (int n = kRecentFileCount; n >= 1; --n) {
        std::string path = Profile().GetString(kRecentSection, "File" + std::to_string(n), "");
        if (!path.empty()) history->AddFileToHistory(Text(path));
    }
}

void COrvixApp::SaveRecentFiles() {
    wxFileHistory* history = m_pDocManager ? m_pDocManager->GetFileHistory() : nullptr;
    if (!history) return;
    for (int n = 1; n <= kRecentFileCount; ++n) {
        std::string path;
        if (static_cast<size_t>(n) <= history->GetCount()) path = history->GetHistoryFile(n - 1).utf8_string();
        Profile().WriteString(kRecentSection, "File" + std::to_string(n), path);
    }
}

void COrvixApp::InstallScenarioFileIo() {
    ScenarioFileEnvironment env;
    // The settings are the editor form's, which the main frame keeps for
    // its whole life.
    env.settingsSource = []() -> EditorSettings* {
        auto* frame = wxTheApp ? dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()) : nullptr;
        return frame && frame->m_wndEditor ? &frame->EditorSettingsBlock() : nullptr;
    };
    env.tempFolder = m_pMainFrame->m_strTempDir;
    env.packages = &m_pMainFrame->m_imagePackages;
    env.imagePackageDir = m_pMainFrame->m_strImagePackageDir;
    env.language = [] { return wxGetApp().m_nLanguage; };
    env.departColumnNames = g_departColumnNames;
    m_fileIo = std::make_unique<ScenarioFileIo>(std::move(env));
    // A test's own reader and writer stay installed.
    if (&m_docCore.FileIo() == &NoScenarioFileIo()) m_docCore.SetFileIo(m_fileIo.get());
}

namespace {
constexpr unsigned IDS_ORVIX_USAGE = 62929;  // kOrvixUsage without its last line end

// Makes the language the profile chose the texts' before any window; false
// when its module does not load (the texts are then the English ones).
bool UseStartLanguage() {
    // Read as the start-up reads it, changing nothing: the profile is not
    // written and no window is needed.
    const std::unique_ptr<IProfile> profile = MakeFileProfile(ProfileFilePath("Orvix"));
    const LanguageChoice choice = LanguageChoiceOfProfile(*profile);
    UseBuiltinResources(OrvixBuiltinResources());
    return choice.library.empty() || LoadResourceModule(choice.library);
}

// A reason said before any window, in the language the profile chose.
std::string StartReason(Reason reason, std::initializer_list<TextArg> values) {
    const bool loaded = UseStartLanguage();
    return FillText(loaded ? ReasonText(reason) : std::string(ReasonEnglish(reason)), values) + "\n";
}
} // namespace

std::string OrvixUsage() {
    if (!UseStartLanguage()) return kOrvixUsage;
    std::string english = kOrvixUsage;
    english.pop_back();
    return TableText(IDS_ORVIX_USAGE, english.c_str()) + "\n";
}

std::string NoDisplayMessage() { return StartReason(Reason::NoDisplay, {}); }

std::string UnknownOptionMessage(const std::string& option) {
    return "orvix: " + StartReason(Reason::UnknownOption, {option}) + OrvixUsage();
}

bool COrvixApp::Initialize(int& argc, wxChar** argv) {
    // Read before the toolkit's start, which takes its own options and "--"
    // out of the arguments it leaves the program.
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(wxString(argv[i]).utf8_string());
    std::vector<const char*> pointers;
    for (const std::string& a : args) pointers.push_back(a.c_str());
    m_strCommandLineScenario = CommandLineScenario(argc, pointers.data());
    return StartToolkitOrSayWhy([&] { return wxApp::Initialize(argc, argv); }, NoDisplayMessage);
}

bool COrvixApp::OnInit() {
    SetAppName("Orvix");
    // Outside programs find the main window by its class: on X11 the class
    // part of WM_CLASS, which the toolkit takes from the display name. Every
    // caption of the program is its own text, never this name.
    SetAppDisplayName(kWindowClassName);
    // No window is updated by the toolkit's own idle pass; ours runs only
    // after events that may change a state (ProcessIdle).
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    // A board link that drops must end a send with an error, not the
    // program.
    std::signal(SIGPIPE, SIG_IGN);
    // The Windows face names of the files ("MS Sans Serif", 굴림) read in
    // the editor's fields as the board draws them.
    AliasWindowsFacesForToolkit();
    // Every value of the program lives below "Local AppWizard-Generated
    // Applications".
    m_profile = MakeFileProfile(ProfileFilePath("Orvix"));
    SetProfile(m_profile.get());
    // A test's own UI services stay installed.
    if (IUiServices* previous = SetUiServices(&m_ui)) SetUiServices(previous);

    m_nLanguage = Profile().GetInt("Language", "language", LANGUAGE_UNSET);
    if (!LoadLanguageDll()) return false;  // the program ends with -1
    UseInterfaceFont(m_nLanguage);
    SetMessageBoxLabels({Text(LoadResString(IDS_BUTTON_OK)), Text(LoadResString(IDS_BUTTON_CANCEL)),
                         Text(LoadResString(IDS_BUTTON_YES)), Text(LoadResString(IDS_BUTTON_NO))});
    // The effect lists name the effects in the interface language (Korean
    // names when it is Korean) and size the moves across the simulated
    // region, both read when they are asked for.
    SetEffectCatalogueEnvironment(
        {[] { return wxGetApp().m_nLanguage; },
         [] { return EffectRegionSize{g_simEffectContext.regionFrame.width, g_simEffectContext.regionFrame.height}; }});

    LoadDepartColumnNames();
    wxInitAllImageHandlers();
    InstallDialogFit();
    InstallAccessKeyFallback();

    m_pDocManager = new COrvixDocManager;
    m_pDocManager->SetMaxDocsOpen(1);
    LoadRecentFiles();
    std::string tmpl = LoadResString(IDR_MAINFRAME);
    std::string filterName = TemplateField(tmpl, 3);   // "Orvix 파일 (*.orx)"
    std::string ext = TemplateField(tmpl, 4);          // ".orx"
    if (ext.empty()) ext = ".orx";
    std::string descr = filterName.substr(0, filterName.find(" ("));
    new wxDocTemplate(m_pDocManager, Text(descr.empty() ? "Orvix" : descr), Text("*" + ext), wxEmptyString,
                      Text(ext.substr(1)), "Orvix.Document", "Orvix View", CLASSINFO(COrvixDoc),
                      CLASSINFO(COrvixView));

    m_pMainFrame = new CMainFrame(m_pDocManager, "Orvix");
    SetTopWindow(m_pMainFrame);
    m_docCore.SetLinkServices(m_pMainFrame);
    // The rows go to the editor's list that the frame knows at the time.
    m_docCore.SetItemListSource([]() -> IItemListModel* {
        auto* frame = wxTheApp ? dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()) : nullptr;
        return frame ? frame->m_pItemList : nullptr;
    });
    InstallScenarioFileIo();
    m_pMainFrame->SetDocumentTitle({});
    // The first activation: settings, placement and timers, then the window
    // shows, before a command-line open may report a failure over it.
    m_pMainFrame->ActivateFrame();

    // The framework's document command line: a scenario path opens that
    // file, known by its whole path (the recent-file list keeps it so, to
    // be found again from any folder).
    const std::string named = m_strCommandLineScenario;
    wxString path;
    if (!named.empty()) {
        std::error_code error;
        const std::filesystem::path whole = std::filesystem::absolute(named, error).lexically_normal();
        path = wxString::FromUTF8(error ? named : whole.string());
    }
    std::vector<CHeldMessages::Message> held;
    {
        // A file that cannot be opened is told over the main window as the
        // user will see it: laid out for the empty scenario it falls back
        // to, its commands in their states, and where the window manager
        // put it. Told at once, its box came before all of that.
        CHeldMessages hold;
        if (path.empty() || !m_pDocManager->CreateDocument(path, wxDOC_SILENT))
            m_pDocManager->CreateNewDocument();
        held = hold.Take();
    }
    // A settings file that could not be read is said over the window, first:
    // the program runs on its defaults, and the file is kept aside. One of
    // the three is said, only when the next save will keep a copy.
    const std::string profilePath = ProfileFilePath("Orvix");
    const std::string asWritten = profilePath + kProfileAsWrittenSuffix;
    if (m_profile->Unreadable()) {
        held.insert(held.begin(), {ReasonText(Reason::ProfileUnreadable, {profilePath, profilePath + kProfileDamagedSuffix}),
                                   kAppCaption, MsgIcon::Warning});
    } else if (const std::vector<size_t> skipped = m_profile->SkippedLines(); !skipped.empty()) {
        // Read in part (a line written by hand that does not read): the
        // user learns which lines were left out and where the file is kept.
        std::string numbers;
        for (size_t line : skipped) numbers += (numbers.empty() ? "" : ", ") + std::to_string(line);
        held.insert(held.begin(), {ReasonText(Reason::ProfileLinesSkipped, {profilePath, numbers, asWritten}),
                                   kAppCaption, MsgIcon::Warning});
    } else if (m_profile->RewriteLosesWritten()) {
        // Read whole, but the rewrite drops the person's notes: where their
        // file is kept. A file whose rewrite changes only its form is not
        // mentioned.
        held.insert(held.begin(), {ReasonText(Reason::ProfileKeptAsWritten, {profilePath, asWritten}), kAppCaption,
                                   MsgIcon::Information});
    }
    // The first paint of the toolbar and menus shows the states the
    // scenario gives them, not those of a window with no document.
    UpdateCommandStates();
    if (!held.empty())
        m_pMainFrame->CallWhenOnScreen([this, held] {
            UpdateCommandStates();
            for (const CHeldMessages::Message& m : held) Ui().ShowMessage(m.text, m.caption, m.icon);
        });
    return true;
}

namespace {
// Events after which no command can have changed its state.
bool ChangesNoCommandState(wxEventType type) {
    return type == wxEVT_PAINT || type == wxEVT_NC_PAINT || type == wxEVT_ERASE_BACKGROUND || type == wxEVT_IDLE ||
           type == wxEVT_UPDATE_UI || type == EVT_SIM_FRAME_READY;
}
} // namespace

int COrvixApp::FilterEvent(wxEvent& event) {
    if (!ChangesNoCommandState(event.GetEventType())) m_bCommandStatesStale = true;
    return wxApp::FilterEvent(event);
}

bool COrvixApp::ProcessIdle() {
    const bool more = wxApp::ProcessIdle();
    if (m_bCommandStatesStale) UpdateCommandStates();
    return more;
}

void COrvixApp::UpdateCommandStates() {
    // A state handler may wait in a nested event loop (the clipboard asks
    // its owner): the idle time there does not start another pass.
    if (m_bUpdatingCommandStates) return;
    m_bUpdatingCommandStates = true;
    m_bCommandStatesStale = false;
    // The windows may change under the handlers: a copy of the list.
    std::vector<wxWindow*> windows;
    for (auto node = wxTopLevelWindows.GetFirst(); node; node = node->GetNext()) windows.push_back(node->GetData());
    for (wxWindow* w : windows)
        if (w->IsShown() && !wxPendingDelete.Member(w))
            w->UpdateWindowUI(wxUPDATE_UI_RECURSE | wxUPDATE_UI_FROMIDLE);
    m_bUpdatingCommandStates = false;
}

int COrvixApp::OnExit() {
    m_docCore.SetLinkServices(nullptr);
    m_docCore.SetItemListSource(nullptr);
    if (&m_docCore.FileIo() == m_fileIo.get()) m_docCore.SetFileIo(nullptr);
    m_fileIo.reset();
    SetEffectCatalogueEnvironment({});
    SaveRecentFiles();
    RemoveDialogFit();
    RemoveAccessKeyFallback();
    delete m_pDocManager;
    m_pDocManager = nullptr;
    if (m_profile) m_profile->Flush();
    SetProfile(nullptr);
    m_profile.reset();
    // Ours goes; a test's own services stay.
    if (IUiServices* previous = SetUiServices(nullptr); previous && previous != &m_ui) SetUiServices(previous);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_ALL);
    return wxApp::OnExit();
}

bool AsksForUsage(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

namespace {
// The toolkit takes these (with "=value" or the next argument) before the
// program sees its arguments. Calls `each` with every argument of the
// program's own, and whether it came after "--"; stops when `each` says so.
template <class Each>
void WalkProgramArguments(int argc, const char* const* argv, Each each) {
    static const char* const kToolkit[] = {"--display", "--class", "--name", "--gtk-module", "--g-fatal-warnings",
                                           "--sync", "--gdk-debug", "--gdk-no-debug", "--gtk-debug",
                                           "--gtk-no-debug"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            for (++i; i < argc; ++i)
                if (!each(std::string(argv[i]), true)) return;
            return;
        }
        const std::string name = a.substr(0, a.find('='));
        bool toolkit = false;
        for (const char* t : kToolkit) toolkit = toolkit || name == t;
        if (toolkit) {
            const bool takesValue = name != "--g-fatal-warnings" && name != "--sync";
            if (takesValue && name == a) ++i;  // its value is the next argument
            continue;
        }
        if (!each(a, false)) return;
    }
}

bool IsOption(const std::string& a) { return a.size() >= 2 && a[0] == '-'; }
} // namespace

std::string UnknownOption(int argc, const char* const* argv) {
    std::string unknown;
    WalkProgramArguments(argc, argv, [&](const std::string& a, bool afterSeparator) {
        if (afterSeparator || !IsOption(a) || a == "--help" || a == "-h") return true;
        unknown = a;
        return false;
    });
    return unknown;
}

std::string CommandLineScenario(int argc, const char* const* argv) {
    std::string path;
    WalkProgramArguments(argc, argv, [&](const std::string& a, bool afterSeparator) {
        if (!afterSeparator && IsOption(a)) return true;
        path = a;
        return false;
    });
    return path;
}

int RunOrvix(int argc, char** argv) {
    wxApp::SetInstance(new COrvixApp);
    return wxEntry(argc, argv);
}

} // namespace orvix

wxIMPLEMENT_APP_NO_MAIN(orvix::COrvixApp);
