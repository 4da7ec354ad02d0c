// The no-accident commands of the running program (Xvfb): the menu
// commands open the dialogs on copies of the link's records, "OK" hands an
// edited record back, an unedited one stays as it was, and the department
// table is not offered on a network link.
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/link/link_constants.h"
#include "orvix/link/ui/no_accident_dlg.h"
#include "orvix/link/ui/time_send_interval_dlg.h"
#include "platform/resources.h"
#include "orvix/model/frame_settings.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <wx/textctrl.h>

using namespace orvix;

namespace {

// SetValue raises the control's text-changed event as typing does, so the dialog sees an edit. The
// assertion returns from this helper only, and the calling lambda carries on.
void Type(wxWindow& dlg, int id, const std::string& text) {
    auto* edit = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(id));
    ASSERT_NE(edit, nullptr);
    edit->SetValue(wxString::FromUTF8(text));
}

TEST(NoAccidentCommands, MenuCommandsEditTheLinksRecords) {
    test::RunningProgram program;
    ASSERT_TRUE(program.Start());
    CMainFrame* frame = program.Frame();
    // A reference to the live link, not a copy: what the test writes here is what the menu
    // commands read and change.
    CBoardProtocol& p = frame->m_link.m_protocol;
    {
        test::RecordingUi ui;
        NoAccidentRecord record = NoAccidentRecord::Defaults(240101);
        // 25 hours is one day and one hour. With the unit in days, writing the shown whole day
        // back would give 24, so this value reveals an OK that rewrites a field nobody edited.
        record.achievedLow = 25;
        record.unit = 0;
        p.m_noAccident = record;
        int runs = 0;
        // The callback takes the place of the modal run, and its return value acts as the button
        // pressed. InitDialog has to be called here to fill the controls.
        frame->m_runNoAccidentDlg = [&](CNoAccidentDlg& dlg) {
            ++runs;
            dlg.InitDialog();
            EXPECT_EQ(dlg.m_bLinkOpen, 0);
            return wxID_OK;
        };
        test::Menu(*frame, ID_NOACCIDENT_SETTING);
        // Without this count, the comparison below would also pass if the dialog had never opened.
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(p.m_noAccident, record) << "25 hours in days, opened and OK: unchanged";

        frame->m_runNoAccidentDlg = [&](CNoAccidentDlg& dlg) {
            dlg.InitDialog();
            Type(dlg, CNoAccidentDlg::IDC_ACHIEVED, "2");
            return wxID_OK;
        };
        test::Menu(*frame, ID_NOACCIDENT_SETTING);
        // The field is typed in days and stored in hours: 2 * 24 = 48.
        EXPECT_EQ(p.m_noAccident.achievedLow, 48);
        EXPECT_EQ(p.m_noAccident.updateDate, CurrentDateYymmdd());

        const NoAccidentRecord before = p.m_noAccident;
        frame->m_runNoAccidentDlg = [&](CNoAccidentDlg& dlg) {
            dlg.InitDialog();
            // Were the cancelled edit kept, the record would hold 9 * 24 = 216 hours.
            Type(dlg, CNoAccidentDlg::IDC_ACHIEVED, "9");
            return wxID_CANCEL;
        };
        test::Menu(*frame, ID_NOACCIDENT_SETTING);
        EXPECT_EQ(p.m_noAccident, before);
        EXPECT_TRUE(ui.messages.empty());
    }
    {
        test::RecordingUi ui;
        // The table is held by pointer and dereferenced below, so a null one must end the test
        // here.
        ASSERT_TRUE(p.m_pDepartments);
        frame->m_runDeptNoAccidentDlg = [&](CDeptNoAccidentDlg& dlg) {
            dlg.InitDialog();
            Type(dlg, CDeptNoAccidentDlg::IDC_NAME, "Yard");
            return wxID_OK;
        };
        // The callback that types the name is already in place, so an unchanged table shows that
        // the command stopped before the dialog. The same callback then succeeds on the serial
        // link.
        p.m_nLinkKind = LINK_NETWORK;
        const DepartmentTable before = *p.m_pDepartments;
        test::Menu(*frame, ID_DEPT_NOACCIDENT_SETTING);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(*p.m_pDepartments, before);
        p.m_nLinkKind = LINK_SERIAL;
        test::Menu(*frame, ID_DEPT_NOACCIDENT_SETTING);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>((*p.m_pDepartments)[0].name.data())), "Yard");
    }
    // The commands that speak to boards over a serial port or a modem do
    // nothing on a network link; each says so, naming itself as its menu
    // does (without its access key or dots), and opens no dialog.
    {
        const int kind = p.m_nLinkKind;
        int dialogs = 0;
        frame->m_runDeptNoAccidentDlg = [&](CDeptNoAccidentDlg&) { return ++dialogs, wxID_CANCEL; };
        frame->m_runTimeSendDlg = [&](CTimeSendIntervalDlg&) { return ++dialogs, false; };
        p.m_nLinkKind = LINK_NETWORK;
        const int commands[] = {ID_XML_SETTING, ID_TIME_SEND_METHOD, ID_REGISTERED_SCENARIOS, ID_DEPT_NOACCIDENT_SETTING};
        for (int command : commands) {
            SCOPED_TRACE(command);
            // A new recorder for each command, so each must give exactly one message of its own.
            test::RecordingUi ui;
            test::Menu(*frame, command);
            ASSERT_EQ(ui.messages.size(), 1u);
            const std::string& box = ui.messages[0].text;
            std::string menu = LoadMenuText(static_cast<unsigned>(command));
            menu.erase(std::remove(menu.begin(), menu.end(), '&'), menu.end());
            // Cuts at the first space or bracket, so "Start with the Session..." gives "Start" and
            // a Korean entry loses its bracketed access key.
            const std::string firstWord = menu.substr(0, menu.find_first_of(" ("));
            // An empty word is found in every string, which would make the next check pass for
            // nothing.
            ASSERT_FALSE(firstWord.empty()) << menu;
            EXPECT_NE(box.find(firstWord), std::string::npos) << box << " / " << menu;
            EXPECT_EQ(box.find('&'), std::string::npos) << box;
            EXPECT_EQ(box.find("..."), std::string::npos) << box;
            EXPECT_EQ(box.find("Unsupported"), std::string::npos) << box;
            EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
        }
        EXPECT_EQ(dialogs, 0);
        p.m_nLinkKind = kind;
        // These callbacks refer to the counter of this block, so they are cleared before it goes
        // out of scope.
        frame->m_runDeptNoAccidentDlg = nullptr;
        frame->m_runTimeSendDlg = nullptr;
    }
    frame->m_runNoAccidentDlg = nullptr;
    frame->m_runDeptNoAccidentDlg = nullptr;
    program.Stop();
}

} // namespace

int main(int argc, char** argv) { return orvix::test::RunProgramTests(argc, argv, "orvix_no_accident_cmd"); }
