// CSerlokApp: Serlok's application object. Start-up: the profile below
// "Local AppWizard-Generated Applications" ("Serlok"), the mandatory
// language module "Lang\SerlokEng.dll" (missing: "... Load Error" and the
// program ends with -1 before any window), the recent files (4), the main
// frame and its view, then the window.
#pragma once

#include "serlok/serlok_ui_services.h"

#include <wx/app.h>

#include <memory>
#include <string>

namespace orvix {
class IProfile;
}

namespace orvix::serlok {

class CMainFrame;

class CSerlokApp final : public wxApp {
public:
    // The toolkit's start; without a display, says so and fails.
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnExit() override;
    bool LoadLanguageDll();
    CMainFrame* m_pMainFrame = nullptr;

private:
    std::unique_ptr<IProfile> m_profile;
    SerlokUiServices m_ui;
};

int RunSerlok(int argc, char** argv);

// What the program writes to its error output when no display can be
// opened: the text of its language module (English when the module cannot
// be loaded), and a line end.
std::string NoDisplayMessage();

} // namespace orvix::serlok
