#include "serlok/serlok_app.h"

#include "orvix/controls/message_box/message_box.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "resources/serlok_resources.h"
#include "serlok/main_frame.h"
#include "serlok/serlok_ids.h"
#include "serlok/serlok_view.h"

#include <csignal>

namespace orvix::serlok {

bool CSerlokApp::LoadLanguageDll() {
    // The module is always the English one; the built-in Korean table is
    // only the layout every module follows, never the active resources.
    UseBuiltinResources(SerlokBuiltinResources());
    if (LoadResourceModule(kSerlokLanguageModule)) return true;
    Ui().ShowMessage(std::string(kSerlokLanguageModule) + " Load Error", kSerlokCaption, MsgIcon::None);
    return false;
}

namespace {
constexpr unsigned IDS_NO_DISPLAY = 62930;
constexpr const char* kNoDisplayEnglish =
    "Serlok cannot start: no display could be opened. Run it on a graphical desktop (check that DISPLAY is set).";
} // namespace

std::string NoDisplayMessage() {
    UseBuiltinResources(SerlokBuiltinResources());
    const std::string text = LoadResourceModule(kSerlokLanguageModule) ? LoadResString(IDS_NO_DISPLAY) : "";
    return (text.empty() ? std::string(kNoDisplayEnglish) : text) + "\n";
}

bool CSerlokApp::Initialize(int& argc, wxChar** argv) {
    return StartToolkitOrSayWhy([&] { return wxApp::Initialize(argc, argv); }, NoDisplayMessage);
}

bool CSerlokApp::OnInit() {
    SetAppName("Serlok");
    // A board link that drops must end a send with an error, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    m_profile = MakeFileProfile(ProfileFilePath("Serlok"));
    SetProfile(m_profile.get());
    // A test's own UI services stay installed.
    if (IUiServices* previous = SetUiServices(&m_ui)) SetUiServices(previous);
    if (!LoadLanguageDll()) return false;  // wx ends the program with -1
    auto text = [](unsigned id) { return wxString::FromUTF8(LoadResString(id)); };
    SetMessageBoxLabels({text(61750), text(61751), text(61752), text(61753)});

    m_pMainFrame = new CMainFrame;
    SetTopWindow(m_pMainFrame);
    m_pMainFrame->m_pView->OnInitialUpdate();
    m_pMainFrame->Show();
    return true;
}

int CSerlokApp::OnExit() {
    if (m_profile) {
        m_profile->Flush();
        if (&Profile() == m_profile.get()) SetProfile(nullptr);
    }
    return wxApp::OnExit();
}

int RunSerlok(int argc, char** argv) {
    wxApp::SetInstance(new CSerlokApp);
    return wxEntry(argc, argv);
}

} // namespace orvix::serlok

wxIMPLEMENT_APP_NO_MAIN(orvix::serlok::CSerlokApp);
