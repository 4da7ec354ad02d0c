// The no-accident commands of the running program (Xvfb): the menu
// commands open the dialogs on copies of the link's records, "OK" hands an
// edited record back, an unedited one stays as it was, and the department
// table is not offered on a network link.
#include "orvix/app/main_frame.h"
#include "orvix/app/orvix_app.h"
#include "orvix/controls/testing/gui_pump.h"
#include "orvix/link/link_constants.h"
#include "orvix/link/ui/no_accident_dlg.h"
#include "orvix/model/frame_settings.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <wx/textctrl.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

fs::path g_home;

void Pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

// The command as the menu sends it.
void Menu(CMainFrame* frame, int command) {
    wxCommandEvent e(wxEVT_MENU, CMainFrame::WxCommandId(command));
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
}

void Type(wxWindow& dlg, int id, const std::string& text) {
    auto* edit = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(id));
    ASSERT_NE(edit, nullptr);
    edit->SetValue(wxString::FromUTF8(text));
}

TEST(NoAccidentCommands, MenuCommandsEditTheLinksRecords) {
    int argc = 1;
    char arg0[] = "orvix";
    char* argv[] = {arg0, nullptr};
    wxApp::SetInstance(new COrvixApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    Pump();
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow());
    ASSERT_NE(frame, nullptr);
    CBoardProtocol& p = frame->m_link.m_protocol;
    {
        test::RecordingUi ui;
        NoAccidentRecord record = NoAccidentRecord::Defaults(240101);
        record.achievedLow = 25;
        record.unit = 0;
        p.m_noAccident = record;
        int runs = 0;
        frame->m_runNoAccidentDlg = [&](CNoAccidentDlg& dlg) {
            ++runs;
            dlg.InitDialog();
            EXPECT_EQ(dlg.m_bLinkOpen, 0);
            return wxID_OK;
        };
        Menu(frame, ID_NOACCIDENT_SETTING);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(p.m_noAccident, record) << "25 hours in days, opened and OK: unchanged";

        frame->m_runNoAccidentDlg = [&](CNoAccidentDlg& dlg) {
            dlg.InitDialog();
            Type(dlg, CNoAccidentDlg::IDC_ACHIEVED, "2");
            return wxID_OK;
        };
        Menu(frame, ID_NOACCIDENT_SETTING);
        EXPECT_EQ(p.m_noAccident.achievedLow, 48);
        EXPECT_EQ(p.m_noAccident.updateDate, CurrentDateYymmdd());

        const NoAccidentRecord before = p.m_noAccident;
        frame->m_runNoAccidentDlg = [&](CNoAccidentDlg& dlg) {
            dlg.InitDialog();
            Type(dlg, CNoAccidentDlg::IDC_ACHIEVED, "9");
            return wxID_CANCEL;
        };
        Menu(frame, ID_NOACCIDENT_SETTING);
        EXPECT_EQ(p.m_noAccident, before);
        EXPECT_TRUE(ui.messages.empty());
    }
    {
        test::RecordingUi ui;
        ASSERT_TRUE(p.m_pDepartments);
        frame->m_runDeptNoAccidentDlg = [&](CDeptNoAccidentDlg& dlg) {
            dlg.InitDialog();
            Type(dlg, CDeptNoAccidentDlg::IDC_NAME, "Yard");
            return wxID_OK;
        };
        p.m_nLinkKind = LINK_NETWORK;
        const DepartmentTable before = *p.m_pDepartments;
        Menu(frame, ID_DEPT_NOACCIDENT_SETTING);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, " Unsupported function !!!");
        EXPECT_EQ(*p.m_pDepartments, before);
        p.m_nLinkKind = LINK_SERIAL;
        Menu(frame, ID_DEPT_NOACCIDENT_SETTING);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>((*p.m_pDepartments)[0].name.data())), "Yard");
    }
    frame->m_runNoAccidentDlg = nullptr;
    frame->m_runDeptNoAccidentDlg = nullptr;
    frame->Close(true);
    Pump();
    wxTheApp->OnExit();
    wxEntryCleanup();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    g_home = orvix::test::UsePrivateHome("orvix_no_accident_cmd");
    int rc = RUN_ALL_TESTS();
    fs::remove_all(g_home);
    return rc;
}
