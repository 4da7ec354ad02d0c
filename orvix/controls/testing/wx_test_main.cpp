// The main of the GUI test programs that need nothing but a plain wx
// application around their tests (they run under Xvfb); built a second time
// with ORVIX_TEST_BUILTIN_RESOURCES for programs whose windows show the
// program's texts.
#ifdef ORVIX_TEST_BUILTIN_RESOURCES
#include "platform/resources.h"
#include "resources/orvix_resources.h"
#endif

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
#ifdef ORVIX_TEST_BUILTIN_RESOURCES
    orvix::UseBuiltinResources(orvix::OrvixBuiltinResources());
#endif
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
