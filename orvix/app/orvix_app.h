// The application: start-up (profile, resources, UI services, document
// template, main window, command line) and shut-down.
#pragma once

#include "orvix/app/model/scenario_document.h"
#include "wx_ui_services.h"

#include <memory>
#include <wx/app.h>
#include <wx/docview.h>

namespace orvix {

class CMainFrame;

class COrvixApp : public wxApp {
public:
    COrvixApp();
    bool OnInit() override;
    int OnExit() override;

    ScenarioDocumentCore& DocumentCore() { return m_docCore; }
    CMainFrame* MainFrame() const { return m_pMainFrame; }

    // 1: Korean (the program's own resources and Korean table entries).
    int m_nLanguage = 1;

private:
    ScenarioDocumentCore m_docCore;
    std::unique_ptr<IProfile> m_profile;
    WxUiServices m_ui;
    wxDocManager* m_pDocManager = nullptr;
    CMainFrame* m_pMainFrame = nullptr;
};

} // namespace orvix

wxDECLARE_APP(orvix::COrvixApp);
