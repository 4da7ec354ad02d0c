// The external information in the running program (Xvfb): the settings
// command's test reads a source through the frame's fetch, logs it and
// stores the site; the timer's fetch then keeps the accident-free block
// that the simulation shows up to date, and a failed fetch leaves it as it
// was.
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/controls/log_list_box.h"
#include "orvix/link/external_info.h"
#include "orvix/link/external_report.h"
#include "orvix/link/ui/xml_setup_dlg.h"
#include "orvix/model/editor_services.h"
#include "orvix/model/frame_settings.h"
#include "platform/profile.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <wx/textctrl.h>
#include <wx/timer.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// A tick of the frame's one-minute timer, as the timer sends it.
void ExtInfoTick(CMainFrame* frame) {
    wxTimer timer(frame, static_cast<int>(TIMER_EXT_INFO));
    wxTimerEvent tick(timer);
    frame->ProcessWindowEvent(tick);
}

std::string Source(int targetDays) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsm><rsmitem id=\"ratemanhour\"><data>9575</data></rsmitem>"
           "<department><deptitem id=\"7\"><title>safety</title><data type=\"목표일수\">" +
           std::to_string(targetDays) + "</data></deptitem></department></rsm>";
}

ExtNoAccidentBlock Expected(int targetDays) {
    ExtNoAccidentBlock b;
    b.rateManHours = 9575;
    b.deptCount = 1;
    b.departments[0].id = 7;
    std::copy_n("SAFETY", 6, b.departments[0].name.begin());
    b.departments[0].targetDays = static_cast<uint16_t>(targetDays);
    return b;
}

std::vector<uint8_t> SimulationBlock(CMainFrame* frame) {
    const SimulationBoardValues v = frame->m_wndSimBar.m_boardValuesSource();
    return std::vector<uint8_t>(v.externalBlock.begin(), v.externalBlock.end());
}

TEST(ExternalInfoCommands, SettingsTestThenTimerFetchesReachTheSimulation) {
    test::RunningProgram program;
    ASSERT_TRUE(program.Start());
    CMainFrame* frame = program.Frame();
    ASSERT_TRUE(frame->m_wndSimBar.m_boardValuesSource);
    {
        test::TempDir dir("orvix-ext-cmd", "settings");
        const fs::path source = dir.path / "rsm.xml";
        std::ofstream(source, std::ios::binary) << Source(300);
        const int type = 4, mode = 1;
        frame->StoreAppSettings(&type, &mode, nullptr);

        std::vector<std::string> log;
        frame->m_runXmlSetup = [&](CXmlSetupDlg& dlg) {
            dlg.InitDialog();
            auto* site = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(CXmlSetupDlg::IDC_XML_SITE));
            ASSERT_NE(site, nullptr);
            EXPECT_TRUE(site->IsEnabled());  // ON-LINE
            site->SetValue(wxString::FromUTF8(source.string()));
            dlg.OnConnectTest();
            for (size_t i = 0; i < dlg.m_log->GetItemCount(); ++i) log.push_back(dlg.m_log->Line(i).text);
        };
        test::Menu(*frame, ID_XML_SETTING);
        ASSERT_GE(log.size(), 3u);
        // In the interface's language.
        EXPECT_EQ(log[0], LoadResString(IDS_EXT_SITE_FOUND));
        EXPECT_NE(std::find(log.begin(), log.end(), LoadResString(IDS_EXT_DEPT_NAME) + ": SAFETY"), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), LoadResString(IDS_EXT_DEPT_TARGET) + ": 300"), log.end());
        // The tested site is the source from now on, in the profile too.
        int t = 0, m = 0;
        std::string xml;
        frame->GetAppTypeAndMode(t, m, xml);
        EXPECT_EQ(xml, source.string());
        EXPECT_EQ(Profile().GetString(kEditorSection, "APPXML", ""), source.string());

        // The test's fetch already gave the simulation the block.
        EXPECT_EQ(SimulationBlock(frame), EncodeExtNoAccidentBlock(Expected(300)));
        EXPECT_EQ(frame->m_wndSimBar.m_boardValuesSource().appType, 4);

        // A minute later the source says 301: the timer's fetch brings it.
        std::ofstream(source, std::ios::binary | std::ios::trunc) << Source(301);
        ExtInfoTick(frame);
        EXPECT_EQ(SimulationBlock(frame), EncodeExtNoAccidentBlock(Expected(301)));

        // A source that cannot be fetched leaves the block as it was.
        const std::string dead = "http://127.0.0.1:1/rsm.xml";  // nothing listens on port 1
        frame->StoreAppSettings(nullptr, nullptr, &dead);
        ExtInfoTick(frame);
        EXPECT_EQ(SimulationBlock(frame), EncodeExtNoAccidentBlock(Expected(301)));

        // APPMODE 0: the timer reads nothing.
        const std::string back = source.string();
        const int off = 0;
        frame->StoreAppSettings(nullptr, &off, &back);
        std::ofstream(source, std::ios::binary | std::ios::trunc) << Source(5);
        ExtInfoTick(frame);
        EXPECT_EQ(SimulationBlock(frame), EncodeExtNoAccidentBlock(Expected(301)));
    }
    frame->m_runXmlSetup = nullptr;
    program.Stop();
}

} // namespace

int main(int argc, char** argv) { return orvix::test::RunProgramTests(argc, argv, "orvix_external_cmd"); }
