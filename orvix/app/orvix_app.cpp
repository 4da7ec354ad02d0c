#include "orvix_app.h"

#include "main_frame.h"
#include "orvix/app/model/globals.h"
#include "orvix_doc.h"
#include "orvix_view.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <wx/image.h>

namespace orvix {

namespace {
constexpr unsigned IDR_MAINFRAME = 128;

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
} // namespace

COrvixApp::COrvixApp() : m_docCore(g_scenarioItems) {}

bool COrvixApp::OnInit() {
    SetAppName("Orvix");
    m_profile = MakeFileProfile(ProfileFilePath("Orvix"));
    SetProfile(m_profile.get());
    UseBuiltinResources(OrvixBuiltinResources());
    SetUiServices(&m_ui);
    wxInitAllImageHandlers();

    m_pDocManager = new COrvixDocManager;
    m_pDocManager->SetMaxDocsOpen(1);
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
    m_pMainFrame->SetDocumentTitle({});

    // The framework's document command line: a scenario path opens that file.
    wxString path;
    for (int i = 1; i < argc; ++i)
        if (!argv[i].StartsWith("-")) {
            path = argv[i];
            break;
        }
    if (path.empty() || !m_pDocManager->CreateDocument(path, wxDOC_SILENT))
        m_pDocManager->CreateNewDocument();
    m_pMainFrame->Show();
    return true;
}

int COrvixApp::OnExit() {
    m_docCore.SetLinkServices(nullptr);
    delete m_pDocManager;
    m_pDocManager = nullptr;
    if (m_profile) m_profile->Flush();
    SetProfile(nullptr);
    m_profile.reset();
    SetUiServices(nullptr);
    return wxApp::OnExit();
}

} // namespace orvix

wxIMPLEMENT_APP_NO_MAIN(orvix::COrvixApp);
