// The link's dialogs driven from code under Xvfb, with screenshots: the
// communication settings, the clock sending, the serial connection with
// its speed test against a board on a pseudo-terminal, the network
// connection with its ping, and the speed reset.
#include "orvix/link/ui/comm_setup_dlg.h"
#include "orvix/link/ui/net_connect_dlg.h"
#include "orvix/link/ui/serial_connect_dlg.h"
#include "orvix/link/ui/speed_reset_dlg.h"
#include "orvix/link/ui/time_send_interval_dlg.h"

#include "orvix/controls/testing/gui_shots.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "pty_harness.h"
#include "resources/orvix_resources.h"
#include "speed_board.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix {
namespace {

using linktest::MapPort;
using linktest::Pty;
using linktest::SpeedBoard;

template <typename T>
T* Ctl(wxWindow* dlg, int id) {
    return dynamic_cast<T*>(dlg->FindWindow(id));
}

void Choose(wxChoice* choice, int index) {
    choice->SetSelection(index);
    // A port box is a combo box (it also takes a typed path).
    wxCommandEvent e(dynamic_cast<wxComboBox*>(choice) ? wxEVT_COMBOBOX : wxEVT_CHOICE, choice->GetId());
    e.SetEventObject(choice);
    e.SetInt(index);
    e.SetString(choice->GetString(static_cast<unsigned>(index)));
    choice->GetEventHandler()->ProcessEvent(e);
}

void TypeInto(wxTextCtrl* text, const std::string& value) { text->SetValue(wxString::FromUTF8(value)); }

struct Env {
    test::RecordingUi ui;
    Env() { UseBuiltinResources(OrvixBuiltinResources()); }
};

TEST(CommSetupDlg, BlockSizesPortsKindsAndTimeouts) {
    Env env;
    struct Case { int stored; const char* shown; int kept; };
    const Case cases[] = {{300, "1024", 300}, {2048, "1024", 1024}, {0, "1024", 1024}, {64, "64", 64}};
    for (const auto& c : cases) {
        CCommSetupDlg dlg(nullptr, 2);
        dlg.m_nBlockSize = c.stored;
        dlg.m_listPorts = [] { return std::vector<std::string>{}; };
        dlg.InitDialog();
        EXPECT_EQ(Ctl<wxChoice>(&dlg, CCommSetupDlg::IDC_BLOCK_SIZE)->GetStringSelection(), c.shown);
        EXPECT_TRUE(dlg.Validate() && dlg.TransferDataFromWindow());
        EXPECT_EQ(dlg.m_nBlockSize, c.kept) << c.stored;
    }

    CCommSetupDlg dlg(nullptr, 1);
    dlg.m_nReplyTimeout = 15;
    dlg.m_nLinkKind = LINK_SERIAL;
    dlg.m_listPorts = [] { return std::vector<std::string>{"COM1", "COM2", "COM10"}; };
    dlg.InitDialog();
    auto* found = Ctl<wxListBox>(&dlg, CCommSetupDlg::IDC_LIST_FOUND);
    EXPECT_FALSE(found->IsEnabled());
    EXPECT_FALSE(Ctl<wxTextCtrl>(&dlg, CCommSetupDlg::IDC_PHONE)->IsEnabled());
    // The kinds enable their controls.
    auto* kind = Ctl<wxChoice>(&dlg, CCommSetupDlg::IDC_LINK_KIND);
    for (int k = 0; k <= 5; ++k) {
        Choose(kind, k);
        EXPECT_EQ(found->IsEnabled(), k == 3) << k;
        EXPECT_EQ(Ctl<wxButton>(&dlg, CCommSetupDlg::IDC_ADD_PORTS)->IsEnabled(), k == 3) << k;
        EXPECT_EQ(Ctl<wxTextCtrl>(&dlg, CCommSetupDlg::IDC_PHONE)->IsEnabled(), k == 2 || k == 4) << k;
    }
    Choose(kind, 3);
    // COM10 then COM2: sorted; COM2 again: nothing.
    found->SetSelection(2);
    dlg.OnAddPorts();
    found->DeselectAll();
    found->SetSelection(1);
    dlg.OnAddPorts();
    dlg.OnAddPorts();
    EXPECT_EQ(dlg.m_chosenPorts, (std::vector<std::string>{"COM2", "COM10"}));
    EXPECT_EQ(Ctl<wxListBox>(&dlg, CCommSetupDlg::IDC_LIST_CHOSEN)->GetCount(), 2u);
    // Reply time-outs out of range are refused and the kept value returns.
    auto* timeout = Ctl<wxTextCtrl>(&dlg, CCommSetupDlg::IDC_TIMEOUT);
    for (const char* bad : {"0", "61", "abc"}) {
        TypeInto(timeout, bad);
        EXPECT_EQ(timeout->GetValue(), "15") << bad;
    }
    EXPECT_EQ(env.ui.messages.size(), 3u);
    TypeInto(timeout, "30");
    EXPECT_EQ(dlg.m_nReplyTimeout, 30);
    // Only dial characters reach the number.
    Choose(kind, 4);
    TypeInto(Ctl<wxTextCtrl>(&dlg, CCommSetupDlg::IDC_PHONE), "010-1234\r\nATH");
    EXPECT_EQ(dlg.m_strPhoneNumber, "010-1234T");
    Choose(kind, 3);
    dlg.Show();
    test::SaveShot(&dlg, "dialog-216-comm-setup");
    dlg.Hide();  // off the screen before the next picture
    test::PumpEvents();
    // Removing the first chosen port.
    auto* chosen = Ctl<wxListBox>(&dlg, CCommSetupDlg::IDC_LIST_CHOSEN);
    chosen->SetSelection(0);
    dlg.OnRemovePorts();
    EXPECT_EQ(dlg.m_chosenPorts, std::vector<std::string>{"COM10"});
}

TEST(TimeSendIntervalDlg, SelectsAndStoresTheIndex) {
    Env env;
    CTimeSendIntervalDlg dlg(nullptr);
    dlg.m_nInterval = 3;
    dlg.InitDialog();
    auto* choice = Ctl<wxChoice>(&dlg, CTimeSendIntervalDlg::IDC_INTERVAL);
    EXPECT_EQ(choice->GetStringSelection(), "2H");
    Choose(choice, 0);
    EXPECT_EQ(dlg.m_nInterval, 0);
    dlg.m_nInterval = 9;  // a stored index out of range shows off
    dlg.InitDialog();
    EXPECT_EQ(choice->GetSelection(), 0);
    // The list has its label.
    bool labelled = false;
    for (wxWindow* w : dlg.GetChildren())
        if (auto* t = dynamic_cast<wxStaticText*>(w))
            labelled |= t->GetLabel() == wxString::FromUTF8(LoadDialogText(CTimeSendIntervalDlg::IDD, 11191));
    EXPECT_TRUE(labelled);
}

TEST(SerialConnectDlg, SpeedTestSelectsTheBoardsSpeed) {
    Env env;
    CLinkFrame frame;
    frame.m_nComPort = 3;
    frame.m_nBaudRate = 9600;
    Pty pty;
    MapPort(11, pty.path);
    SpeedBoard board(pty.TakeMaster(), 57600);
    CSerialConnectDlg dlg(nullptr, frame, nullptr);
    dlg.m_nPort = 11;
    dlg.m_nBaud = 9600;
    // Entries as the system lists them, with their devices; selected by number.
    dlg.m_listPorts = [] {
        return std::vector<std::string>{"COM1 \xE2\x80\x94 /dev/ttyS0",
                                        "COM11 \xE2\x80\x94 /dev/ttyUSB0 (FT232R USB UART)", "com7", "COM"};
    };
    // Each wrong speed waits it out; the board's thread, late on a busy
    // machine, still answers its own speed well inside it.
    dlg.m_test.m_testProtocol.m_nReplyTimeoutMs = 2000;
    dlg.InitDialog();
    dlg.Show();
    auto* port = Ctl<wxComboBox>(&dlg, CSerialConnectDlg::IDC_PORT);
    auto* baud = Ctl<wxChoice>(&dlg, CSerialConnectDlg::IDC_BAUD);
    EXPECT_EQ(port->GetSelection(), 1);
    EXPECT_EQ(baud->GetStringSelection(), "9600");
    dlg.OnConnectTest();
    EXPECT_EQ(baud->GetStringSelection(), "57600");
    EXPECT_EQ(dlg.m_nBaud, 57600);
    EXPECT_NE(dlg.m_strMessage.find("57600bps"), std::string::npos);
    test::SaveShot(&dlg, "dialog-206-serial-connect");
    dlg.Hide();  // off the screen before the next picture
    test::PumpEvents();
    // The frame as it was: Connect stays possible.
    EXPECT_EQ(frame.m_nComPort, 3);
    EXPECT_EQ(frame.m_nBaudRate, 9600);
    EXPECT_EQ(frame.m_bLinkOpen, 0);
    // Port names: lower case still counts, none without digits.
    Choose(port, 2);
    EXPECT_EQ(dlg.m_nPort, 7);
    Choose(port, 3);
    EXPECT_EQ(dlg.m_nPort, 0);
    // A device path typed into the box gets a port number of its own and
    // the test runs on it; a text that is no device is said so.
    Pty typed;
    const std::string typedPath = typed.path;
    SpeedBoard other(typed.TakeMaster(), 19200);
    port->ChangeValue(wxString::FromUTF8(typedPath));
    dlg.OnConnectTest();
    EXPECT_EQ(dlg.m_nBaud, 19200);
    EXPECT_EQ(SerialDevicePath(dlg.m_nPort), typedPath);
    const int typedPort = dlg.m_nPort;
    const size_t before = env.ui.messages.size();
    port->ChangeValue("/no/such/tty");
    dlg.OnConnectTest();
    EXPECT_EQ(dlg.m_nPort, typedPort);
    EXPECT_EQ(env.ui.messages.size(), before + 1);
    // Multi-port: no port choice and no test; modem: no speed and no test.
    dlg.m_bPortEnabled = false;
    dlg.InitDialog();
    EXPECT_FALSE(port->IsEnabled());
    EXPECT_FALSE(Ctl<wxButton>(&dlg, CSerialConnectDlg::IDC_TEST)->IsEnabled());
}

TEST(NetConnectDlg, AdaptersAddressesAndPing) {
    Env env;
    CNetConnectDlg dlg(nullptr);
    dlg.m_nAdapter = 3;
    dlg.m_nBoardIp = 0x7F000001;
    dlg.InitDialog();
    auto* adapter = Ctl<wxChoice>(&dlg, CNetConnectDlg::IDC_ADAPTER);
    EXPECT_EQ(dlg.m_nAdapter, 0);
    EXPECT_FALSE(adapter->IsEnabled());
    dlg.SelectMethod(1);  // UDP enables the (empty) adapter list
    EXPECT_TRUE(adapter->IsEnabled());
    EXPECT_FALSE(Ctl<wxButton>(&dlg, CNetConnectDlg::IDC_PING)->IsEnabled());
    dlg.SelectMethod(0);
    auto* address = Ctl<wxTextCtrl>(&dlg, CNetConnectDlg::IDC_ADDRESS);
    EXPECT_EQ(address->GetValue(), "127.0.0.1");
    for (const char* bad : {"256.1.1.1", "1.2.3", ""}) {
        TypeInto(address, bad);
        EXPECT_FALSE(dlg.ReadAddress()) << bad;
    }
    EXPECT_EQ(env.ui.messages.size(), 3u);
    EXPECT_EQ(dlg.m_nBoardIp, 0x7F000001u);
    TypeInto(address, "127.0.0.1");
    // Five requests: answered, one lost.
    int k = 0;
    dlg.m_nPingGapMs = 10;
    dlg.m_echo = [&](uint32_t ip, int timeoutMs) {
        EXPECT_EQ(ip, 0x7F000001u);
        EXPECT_EQ(timeoutMs, 1000);
        EchoReply r;
        r.status = ++k == 3 ? EchoReply::TimedOut : EchoReply::Reply;
        r.roundTripMs = k == 1 ? 0 : 2;
        return r;
    };
    dlg.OnPing();
    // The replies, the time-out and the statistics in the interface language.
    EXPECT_NE(dlg.m_strMessage.find("[1] 127.0.0.1의 응답: 바이트=32 시간<1ms TTL=128"), std::string::npos);
    EXPECT_NE(dlg.m_strMessage.find("[2] 127.0.0.1의 응답: 바이트=32 시간=2ms TTL=128"), std::string::npos);
    EXPECT_NE(dlg.m_strMessage.find("[3] 요청 시간이 만료되었습니다."), std::string::npos);
    EXPECT_NE(dlg.m_strMessage.find("보냄 = 5, 받음 = 4, 손실 = 1(20% 손실)"), std::string::npos);
    dlg.Show();
    test::SaveShot(&dlg, "dialog-329-net-connect");
    dlg.Hide();  // off the screen before the next picture
    test::PumpEvents();
    // Without an echo service the reason shows, once.
    dlg.m_echo = nullptr;
    dlg.OnPing();
    EXPECT_EQ(dlg.m_strMessage.rfind("[1] Ping is not available in this build.\n\n", 0), 0u) << dlg.m_strMessage;
    EXPECT_NE(dlg.m_strMessage.find("받음 = 0, 손실 = 5(100% 손실)"), std::string::npos);
}

TEST(SpeedResetDlg, AckSetsTheSpeedAndSaysSo) {
    Env env;
    CLinkFrame frame;
    frame.m_nBaudRate = 9600;
    Pty pty;
    MapPort(11, pty.path);
    SpeedBoard board(pty.TakeMaster(), 115200, {}, 300);
    CSpeedResetDlg dlg(nullptr, frame);
    dlg.m_nPort = 11;
    dlg.m_listPorts = [] { return std::vector<std::string>{"COM11"}; };
    dlg.InitDialog();
    dlg.Show();
    test::SaveShot(&dlg, "dialog-333-speed-reset");
    dlg.Hide();  // off the screen before the next picture
    test::PumpEvents();
    dlg.OnStartConnection();
    EXPECT_EQ(dlg.m_lastResult, SpeedResetResult::Acknowledged);
    ASSERT_EQ(env.ui.messages.size(), 1u);
    EXPECT_EQ(env.ui.messages[0].text, "Connected 115200bps\t");
    EXPECT_EQ(frame.m_nBaudRate, 115200);
    EXPECT_TRUE(dlg.IsStartEnabled());
    frame.CloseLink();
    // No answer in time: the board is said not to answer; the frame's speed
    // is as it was.
    frame.m_nBaudRate = 9600;
    Pty quiet;
    MapPort(12, quiet.path);
    SpeedBoard off(quiet.TakeMaster(), 115200, {}, 600000);
    dlg.m_nPort = 12;
    dlg.m_nTimeoutMs = 300;
    dlg.OnStartConnection();
    EXPECT_EQ(dlg.m_lastResult, SpeedResetResult::NoAnswer);
    ASSERT_EQ(env.ui.messages.size(), 2u);
    EXPECT_EQ(env.ui.messages[1].text, LoadResString(IDS_NO_BOARD_REPLY));
    EXPECT_EQ(frame.m_nBaudRate, 9600);
    // A board that answers every reset with garbled bytes and never an ACK:
    // a damaged reply, said so with its word, neither silence nor the
    // cable; the speed is as it was. The wait runs to its end whatever came, so the board
    // has all of it to answer.
    Pty garbled;
    MapPort(13, garbled.path);
    SpeedBoard noisy(garbled.TakeMaster(), 115200, {}, 0, {0x5A, 0xC3});
    dlg.m_nPort = 13;
    dlg.m_nTimeoutMs = 5000;
    dlg.OnStartConnection();
    EXPECT_EQ(dlg.m_lastResult, SpeedResetResult::DamagedReply);
    ASSERT_EQ(env.ui.messages.size(), 3u);
    EXPECT_EQ(env.ui.messages[2].text,
              LoadResString(IDS_BOARD_REPLY_DAMAGED) + "\n\n" + TargetResultText(TARGET_DAMAGED_REPLY));
    EXPECT_EQ(frame.m_nBaudRate, 9600);
}

} // namespace
} // namespace orvix
