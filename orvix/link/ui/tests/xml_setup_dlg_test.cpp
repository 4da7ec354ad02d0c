// The external-information settings dialog under Xvfb: the receive mode
// enables the source, a test logs what the frame's fetch found in the
// coloured log and stores the site only after a successful fetch.
#include "orvix/controls/log_list_box.h"
#include "orvix/controls/testing/gui_shots.h"
#include "orvix/link/external_report.h"
#include "orvix/link/ui/xml_setup_dlg.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/app.h>
#include <wx/textctrl.h>

namespace orvix {
namespace {

// The steps share one dialog and its log, so the expected line counts add up: 1 after the test
// with no site, then 5 after the successful one.
TEST(XmlSetupDlg, ModeTestLogAndSiteStore) {
    UseBuiltinResources(OrvixBuiltinResources());
    ExternalValues values;
    values.m_nTempC = 230;
    values.m_nWeatherFlags = 1;
    std::vector<std::string> fetched, stored;
    std::vector<int> modes;
    CXmlSetupDlg::Services s;
    // Answers by the site alone: an empty one gives FETCH_NO_SOURCE, anything else 1, which is
    // above 0 and so lets OnConnectTest store the site.
    s.fetch = [&](const std::string& site) {
        fetched.push_back(site);
        return site.empty() ? FETCH_NO_SOURCE : 1;
    };
    // The spelled-out reference return type matters: without it the lambda would return a copy,
    // and the reference handed on would dangle.
    s.values = [&]() -> const ExternalValues& { return values; };
    s.storeSite = [&](const std::string& site) { stored.push_back(site); };
    // The answer 2 differs from the starting m_nAppType of 0, so the check after OnSendMode proves
    // that the type was taken over.
    s.sendMode = [&](int mode) {
        modes.push_back(mode);
        return 2;
    };
    CXmlSetupDlg dlg(nullptr, s);
    // The members must be set before InitDialog, which carries them into the controls.
    dlg.m_nMode = 0;
    dlg.m_strSite = "";
    dlg.m_nAppType = 0;
    dlg.InitDialog();
    auto* site = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(CXmlSetupDlg::IDC_XML_SITE));
    auto* test = dynamic_cast<wxButton*>(dlg.FindWindow(CXmlSetupDlg::IDC_CONNECT_TEST));
    auto* mode = dynamic_cast<wxChoice*>(dlg.FindWindow(CXmlSetupDlg::IDC_RECEIVE_MODE));
    ASSERT_TRUE(site && test && mode);
    EXPECT_EQ(mode->GetCount(), 2u);
    EXPECT_EQ(mode->GetString(1), "ON-LINE");
    EXPECT_FALSE(site->IsEnabled());
    EXPECT_FALSE(test->IsEnabled());
    mode->SetSelection(1);
    // SetSelection raises no wxEVT_CHOICE, so the event is sent by hand; SetInt supplies the index
    // that the handler reads through GetSelection.
    wxCommandEvent choose(wxEVT_CHOICE, mode->GetId());
    choose.SetInt(1);
    mode->GetEventHandler()->ProcessEvent(choose);
    EXPECT_TRUE(site->IsEnabled());
    EXPECT_TRUE(test->IsEnabled());

    dlg.OnConnectTest();  // empty site
    ASSERT_EQ(dlg.m_log->GetItemCount(), 1u);
    EXPECT_EQ(dlg.m_log->Line(0).text, "Xml 사이트를 입력하세요.");
    EXPECT_EQ(dlg.m_log->Line(0).textColor, 10);  // red
    EXPECT_TRUE(stored.empty());

    // SetValue, unlike ChangeValue, raises wxEVT_TEXT, and that handler is what brings the text
    // into m_strSite for the fetch.
    site->SetValue("http://127.0.0.1:8/w.xml");
    dlg.OnConnectTest();
    EXPECT_EQ(fetched.back(), "http://127.0.0.1:8/w.xml");
    ASSERT_EQ(dlg.m_log->GetItemCount(), 5u);
    EXPECT_EQ(dlg.m_log->Line(1).text, "Found a Xml Site.");
    EXPECT_EQ(dlg.m_log->Line(1).textColor, 13);  // blue
    EXPECT_EQ(dlg.m_log->Line(2).text, std::string(110, '-'));
    // The temperature is held in tenths of a degree: 230 is logged as 23.0C.
    EXPECT_EQ(dlg.m_log->Line(3).text, "Centigrade\t\t: 23.0C");
    EXPECT_EQ(stored, std::vector<std::string>{"http://127.0.0.1:8/w.xml"});

    dlg.OnSendMode();
    EXPECT_EQ(modes, std::vector<int>{1});
    EXPECT_EQ(dlg.m_nAppType, 2);  // the board's type
    dlg.Show();
    test::SaveShot(&dlg, "dialog-251-xml-setup");
    dlg.Hide();
    test::PumpEvents();

    // Close ends the dialog (it changes nothing itself).
    auto* close = dynamic_cast<wxButton*>(dlg.FindWindow(wxID_CANCEL));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetLabel(), wxString::FromUTF8(LoadDialogText(CXmlSetupDlg::IDD, 2)));
    int result = 0;
    // ShowModal blocks until the dialog ends, so the click is queued first and runs inside the
    // modal loop.
    wxTheApp->CallAfter([&] {
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(close);
        close->GetEventHandler()->ProcessEvent(click);
    });
    result = dlg.ShowModal();
    EXPECT_EQ(result, wxID_CANCEL);
}

} // namespace
} // namespace orvix
