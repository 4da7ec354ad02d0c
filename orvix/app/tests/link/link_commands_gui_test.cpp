// The board menu's Connect and Disconnect in the running program (Xvfb):
// a board on a pseudo-terminal, the connection dialog answered from code,
// the progress window cancelled by its own button.
#include "orvix/app/tests/testing/pty_board.h"
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/editor/editor_form.h"
#include "orvix/editor/movie_file_event.h"
#include "orvix/link/connection.h"
#include "orvix/link/for_each_target.h"
#include "orvix/link/board_commands.h"
#include "orvix/link/ui/comm_setup_dlg.h"
#include "orvix/link/ui/serial_connect_dlg.h"
#include "platform/outside_messages.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/ui_services.h"
#include "transfer_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

using namespace orvix;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPort = 21;

using test::Pump;

// Picks an entry of a dialog's choice as the user would.
void Choose(wxWindow& dlg, int id, int index) {
    auto* choice = dynamic_cast<wxChoice*>(dlg.FindWindow(id));
    ASSERT_NE(choice, nullptr);
    choice->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, id);
    e.SetEventObject(choice);
    e.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(e);
}

TEST(LinkCommands, ConnectCancelAndDisconnect) {
    test::RunningProgram program;
    ASSERT_TRUE(program.Start());
    CMainFrame* frame = program.Frame();
    {
        test::RecordingMessages recorder;
        boardsim::Config cfg;
        cfg.fault = boardsim::Fault::Silence;
        test::PtyBoard board(kPort, cfg);
        frame->m_link.m_protocol.m_nLinkKind = LINK_SERIAL;
        frame->m_link.m_protocol.m_nReplyTimeoutMs = 20000;
        frame->m_runSerialConnect = [](CSerialConnectDlg& dlg) {
            dlg.m_nPort = kPort;
            dlg.m_nBaud = 115200;
            return true;
        };
        // Once the probe has reached the silent board the user presses
        // Cancel; meanwhile the main window is disabled.
        bool mainDisabled = false, clicked = false;
        std::string caption;
        Clock::time_point clickedAt;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (clicked) return;
            CProgressWindow* progress = test::ShownProgress();
            if (!progress || board.BytesRead() == 0) return;
            clicked = true;
            clickedAt = Clock::now();
            mainDisabled = !frame->IsEnabled();
            caption = progress->GetTitle().utf8_string();
            wxWindow* cancel = progress->FindWindow(CProgressWindow::IDC_CANCEL);
            wxCommandEvent click(wxEVT_BUTTON, CProgressWindow::IDC_CANCEL);
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->AddPendingEvent(click);
        });
        timer.Start(20);
        {
            // As from a menu: inside the program's event loop.
            wxGUIEventLoop loop;
            wxEventLoopActivator active(&loop);
            frame->OnConnect();
        }
        timer.Stop();
        ASSERT_TRUE(clicked) << "no progress window while the probe waited for the board";
        // Unanswered, each wait of the connection runs 20 s and the speed
        // test after it tries every rate three times; a bound far from both
        // keeps a loaded machine out of it.
        const auto took = Clock::now() - clickedAt;
        EXPECT_LT(took, std::chrono::seconds(10));
        EXPECT_TRUE(mainDisabled);
        EXPECT_EQ(caption, LoadResString(IDS_BOARD_CONNECTION));  // the table's text, not a fixed one
        EXPECT_TRUE(frame->m_lastConnect.cancelled);
        EXPECT_TRUE(recorder.messages.empty());
        EXPECT_TRUE(frame->IsEnabled());
        EXPECT_FALSE(frame->m_link.m_protocol.IsBusy());
        EXPECT_EQ(frame->m_link.m_bLinkOpen, frame->m_link.m_comm.IsOpen() ? 1 : 0);
        EXPECT_EQ(frame->m_link.m_nComPort, kPort);
        // Disconnect closes the port.
        frame->OnDisconnect();
        EXPECT_FALSE(frame->m_link.m_comm.IsOpen());
        EXPECT_EQ(frame->m_link.m_bLinkOpen, 0);
        board.Stop();
    }
    {
        // A board that answers: no message, the link open.
        test::RecordingMessages recorder;
        test::PtyBoard board(kPort);
        frame->m_link.m_protocol.m_nReplyTimeoutMs = linktest::kHeardTimeoutMs;
        frame->OnConnect();
        EXPECT_FALSE(frame->m_lastConnect.failed);
        EXPECT_TRUE(recorder.messages.empty());
        EXPECT_EQ(frame->m_link.m_bLinkOpen, 1);
        EXPECT_EQ(board.Requests(), (std::vector<int>{0x3F, QUERY_DEVICE_INFO, QUERY_SPECIAL_INFO}));
        frame->OnDisconnect();
        board.Stop();
    }
    {
        // The movie tool's file name reaches the open movie dialog only.
        const std::string path = OutsideMessageSocketPath();
        ASSERT_TRUE(frame->m_outsideMessages.Running());
        std::string error;
        EXPECT_FALSE(frame->OnCopyData({'n', 'o', 'n', 'e'})) << "no movie dialog: dropped";
        wxDialog movie(frame, wxID_ANY, "movie");
        std::vector<std::string> names;
        int eventId = 0;
        movie.Bind(EVT_MOVIE_FILE_NAME, [&](wxThreadEvent& e) {
            names.push_back(e.GetPayload<std::string>());
            eventId = e.GetId();
        });
        Pump();
        frame->m_wndEditor->m_hMovieDlg = &movie;
        ASSERT_TRUE(SendOutsideMessage(path, {'a', '.', 'a', 'v', 'i'}, error)) << error;
        test::PumpUntil([&] { return !names.empty(); });
        EXPECT_EQ(names, std::vector<std::string>{"a.avi"});
        EXPECT_EQ(eventId, WM_MOVIE_FILE_NAME);
        frame->m_wndEditor->m_hMovieDlg = nullptr;
    }
    {
        // The clock timer at a test period: a closed port is opened for the
        // packet and closed again; while a board command runs the ticks
        // send nothing.
        test::RecordingMessages recorder;
        test::PtyBoard board(kPort);
        frame->m_link.m_protocol.m_nLinkKind = LINK_SERIAL;
        frame->m_link.m_protocol.m_nBlockSize = 128;
        frame->m_link.m_nComPort = kPort;
        ASSERT_FALSE(frame->m_link.m_comm.IsOpen());
        // Counts the clock events before the frame handles each.
        int ticks = 0;
        auto counter = [&ticks](wxTimerEvent& e) {
            ++ticks;
            e.Skip();
        };
        frame->Bind(wxEVT_TIMER, counter, TIMER_TIME_SEND);

        frame->m_bBusy = 1;
        frame->RestartTimeSendTimer(50);
        EXPECT_TRUE(test::PumpUntil([&] { return ticks >= 3; }));
        frame->RestartTimeSendTimer(0);
        Pump();
        EXPECT_TRUE(board.Downloads().empty());
        EXPECT_TRUE(board.Requests().empty());
        EXPECT_FALSE(frame->m_link.m_comm.IsOpen());
        frame->m_bBusy = 0;

        ticks = 0;
        frame->RestartTimeSendTimer(100);
        EXPECT_TRUE(test::PumpUntil([&] { return !board.Downloads().empty(); }));
        frame->RestartTimeSendTimer(0);
        // The tick under way ends before the checks.
        EXPECT_TRUE(test::PumpUntil([&] { return !frame->m_link.m_protocol.IsBusy(); }));
        Pump();
        const std::vector<boardsim::Download> downloads = board.Downloads();
        ASSERT_FALSE(downloads.empty());
        EXPECT_TRUE(downloads[0].complete);
        EXPECT_EQ(downloads[0].size, 10u);
        EXPECT_EQ(downloads[0].blockSize, 128u);
        EXPECT_EQ(downloads[0].framesReceived, std::vector<uint32_t>{0});
        ASSERT_EQ(downloads[0].data.size(), 10u);
        EXPECT_EQ(downloads[0].data[0], 0x1F);
        EXPECT_EQ(downloads[0].data[1], 0x02);
        // Connect's state is as before: the port the tick opened is closed.
        EXPECT_FALSE(frame->m_link.m_comm.IsOpen());
        EXPECT_EQ(frame->m_link.m_bLinkOpen, 0);
        EXPECT_EQ(frame->m_bTimerOpen, 0);
        EXPECT_TRUE(recorder.messages.empty());
        frame->Unbind(wxEVT_TIMER, counter, TIMER_TIME_SEND);
        board.Stop();
    }
    {
        // A command that needs a closed serial port open runs Connect, which
        // asks for the port; a refused dialog opens nothing.
        test::RecordingMessages recorder;
        test::PtyBoard board(kPort);
        frame->m_link.m_protocol.m_nLinkKind = LINK_SERIAL;
        frame->m_link.m_nComPort = 1;
        int asked = 0;
        frame->m_runSerialConnect = [&](CSerialConnectDlg& dlg) {
            ++asked;
            EXPECT_EQ(dlg.m_nPort, 1);
            dlg.m_nPort = kPort;
            dlg.m_nBaud = 115200;
            return true;
        };
        ASSERT_FALSE(frame->m_link.m_comm.IsOpen());
        EXPECT_TRUE(frame->m_link.EnsureLinkOpen());
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(frame->m_link.m_comm.IsOpen());
        EXPECT_EQ(frame->m_link.m_nComPort, kPort);
        EXPECT_EQ(board.Requests(), (std::vector<int>{0x3F, QUERY_DEVICE_INFO, QUERY_SPECIAL_INFO}));
        EXPECT_TRUE(recorder.messages.empty());
        frame->OnDisconnect();
        frame->m_runSerialConnect = [&](CSerialConnectDlg&) { return ++asked, false; };
        EXPECT_FALSE(frame->m_link.EnsureLinkOpen());
        EXPECT_EQ(asked, 2);
        EXPECT_FALSE(frame->m_link.m_comm.IsOpen());
        EXPECT_EQ(recorder.messages.size(), 1u);
        frame->m_runSerialConnect = nullptr;
        board.Stop();
    }
    {
        // A one-way link reads nothing back. With the board paused (nothing
        // reads the line), Transmit > Time and Transmit > Initialise still
        // put their bytes on the line, and each says the board was sent the
        // data and could not confirm it: never that the board took it.
        CBoardProtocol& engine = frame->m_link.m_protocol;
        const int method = engine.m_nTransferMethod;
        engine.m_nLinkKind = LINK_SERIAL;
        engine.m_nTransferMethod = METHOD_SIMPLEX;
        engine.m_nDrainMarginMs = 200;
        const int commands[] = {ID_TRANSMIT_TIME, ID_TRANSMIT_INIT};
        for (int command : commands) {
            SCOPED_TRACE(command);
            test::RecordingMessages recorder;
            recorder.answers = {true};  // Initialise: yes
            linktest::Pty pty;
            linktest::MapPort(kPort, pty.path);
            ASSERT_TRUE(frame->m_link.OpenLink(kPort, 115200));
            test::Menu(*frame, command);
            EXPECT_EQ(recorder.messages, std::vector<std::string>{SentUnconfirmedText()});
            EXPECT_FALSE(linktest::ReadFor(pty.master, 1, 10000).empty()) << "the command reached the line";
            EXPECT_EQ(frame->m_bBusy, 0);
            frame->OnDisconnect();
        }
        // Board Information reads the board: over a one-way link it says
        // that the board cannot be read, sends nothing and opens no dialog.
        {
            test::RecordingMessages recorder;
            linktest::Pty pty;
            linktest::MapPort(kPort, pty.path);
            ASSERT_TRUE(frame->m_link.OpenLink(kPort, 115200));
            test::Menu(*frame, ID_BOARD_INFO);
            EXPECT_EQ(recorder.messages, std::vector<std::string>{OneWayCannotReadText()});
            EXPECT_TRUE(linktest::ReadFor(pty.master, 4096, 300).empty()) << "nothing reached the line";
            EXPECT_EQ(frame->m_bBusy, 0);
            frame->OnDisconnect();
        }
        // Connect opens the port for the sends, reads nothing and says that
        // a one-way link cannot read the board: never a connected board.
        {
            test::RecordingMessages recorder;
            linktest::Pty pty;
            linktest::MapPort(kPort, pty.path);
            frame->m_runSerialConnect = [](CSerialConnectDlg& dlg) {
                dlg.m_nPort = kPort;
                dlg.m_nBaud = 115200;
                return true;
            };
            frame->OnConnect();
            frame->m_runSerialConnect = nullptr;
            EXPECT_EQ(recorder.messages, std::vector<std::string>{OneWayCannotReadText()});
            EXPECT_TRUE(frame->m_lastConnect.notRead);
            EXPECT_FALSE(frame->m_lastConnect.failed);
            EXPECT_EQ(frame->m_link.m_bLinkOpen, 1) << "the port stays open for the sends";
            EXPECT_TRUE(linktest::ReadFor(pty.master, 4096, 300).empty()) << "nothing reached the line";
            frame->OnDisconnect();
        }
        engine.m_nTransferMethod = method;
    }
    {
        // The communication settings: a new link kind closes the open link
        // of the old kind first; the values reach the engine on OK only.
        test::RecordingMessages recorder;
        linktest::Pty pty;
        linktest::MapPort(kPort, pty.path);
        CBoardProtocol& engine = frame->m_link.m_protocol;
        engine.m_nLinkKind = LINK_SERIAL;
        ASSERT_TRUE(frame->m_link.OpenLink(kPort, 115200));
        bool openDuringDialog = false;
        frame->m_runCommSetup = [&](CCommSetupDlg& dlg) {
            openDuringDialog = frame->m_link.m_comm.IsOpen();
            dlg.m_listPorts = [] { return std::vector<std::string>{"COM4", "COM6", "COM21"}; };
            dlg.InitDialog();
            Choose(dlg, CCommSetupDlg::IDC_LINK_KIND, LINK_MULTIPORT);
            Choose(dlg, CCommSetupDlg::IDC_BLOCK_SIZE, 3);  // 128
            auto* found = dynamic_cast<wxListBox*>(dlg.FindWindow(CCommSetupDlg::IDC_LIST_FOUND));
            found->SetSelection(1);
            found->SetSelection(0);
            dlg.OnAddPorts();
            dynamic_cast<wxTextCtrl*>(dlg.FindWindow(CCommSetupDlg::IDC_TIMEOUT))->SetValue("15");
            return dlg.Validate() && dlg.TransferDataFromWindow();
        };
        frame->OnCommSetup();
        EXPECT_TRUE(openDuringDialog);
        EXPECT_FALSE(frame->m_link.m_comm.IsOpen());
        EXPECT_EQ(frame->m_link.m_bLinkOpen, 0);
        EXPECT_EQ(engine.m_nLinkKind, LINK_MULTIPORT);
        EXPECT_EQ(engine.m_nBlockSize, 128);
        EXPECT_EQ(engine.m_nReplyTimeout, 15);
        ASSERT_EQ(engine.m_nPortCount, 2);
        EXPECT_EQ(engine.m_portList[0], 4u);
        EXPECT_EQ(engine.m_portList[1], 6u);
        EXPECT_EQ(engine.m_portList[2], 0u);
        // Cancel keeps everything.
        frame->m_runCommSetup = [&](CCommSetupDlg& dlg) {
            dlg.m_listPorts = [] { return std::vector<std::string>{}; };
            dlg.InitDialog();
            Choose(dlg, CCommSetupDlg::IDC_LINK_KIND, LINK_NETWORK);
            return false;
        };
        frame->OnCommSetup();
        EXPECT_EQ(engine.m_nLinkKind, LINK_MULTIPORT);
        EXPECT_TRUE(recorder.messages.empty());
        frame->m_runCommSetup = nullptr;
    }
    // The program's end closes a port that is still open, and writes the
    // settings to the profile.
    linktest::Pty lastPty;
    linktest::MapPort(kPort, lastPty.path);
    ASSERT_TRUE(frame->m_link.OpenLink(kPort, 115200));
    frame->Close(true);
    // The frame is deleted at the next idle time, not yet.
    EXPECT_FALSE(frame->m_link.m_comm.IsOpen());
    EXPECT_EQ(frame->m_link.m_bLinkOpen, 0);
    Pump();
    {
        std::unique_ptr<IProfile> saved;
        for (const auto& entry : fs::recursive_directory_iterator(test::ProgramHome() / "config"))
            if (entry.path().extension() == ".profile") saved = MakeFileProfile(entry.path().string());
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->GetInt("TRANSSET", "Device", -1), LINK_MULTIPORT);
        EXPECT_EQ(saved->GetInt("TRANSSET", "Blocksize", -1), 128);
        EXPECT_EQ(saved->GetInt("TRANSSET", "RecvGap", -1), 15);
        EXPECT_EQ(saved->GetInt("TRANSSET", "PortCount", -1), 2);
        const auto ports = saved->GetBinary("TRANSSET", "PortNum");
        ASSERT_TRUE(ports && ports->size() >= 12u);
        EXPECT_EQ((std::vector<uint8_t>(ports->begin(), ports->begin() + 12)),
                  (std::vector<uint8_t>{4, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}));
    }
    program.Stop();
}

} // namespace

int main(int argc, char** argv) { return orvix::test::RunProgramTests(argc, argv, "orvix_link_cmd"); }
