// Serlok's start-up and main window under Xvfb: the exit without the
// language module (in a child process, as a real start), the window's
// place and size, menu, toolbar and status bar, the terminal view on a
// loopback TCP echo server with capture, a peer that closes, the connection
// dialog's lists and host check, and the block send dialog against the
// simulated TCP board.
#include "serlok/main_frame.h"
#include "serlok/serlok_app.h"
#include "serlok/serlok_ids.h"
#include "serlok/serlok_view.h"
#include "serlok/terminal_edit.h"
#include "serlok/ui/block_send_dlg.h"
#include "serlok/ui/connection_dlg.h"

#include "platform/profile.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "resources/serlok_resources.h"
#include "echo_server.h"
#include "sim_board.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

using namespace orvix;
using namespace orvix::serlok;
namespace fs = std::filesystem;

namespace {

fs::path g_root;
int g_argc;
char** g_argv;

void Pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        Pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void WriteProfile(const fs::path& config, int port) {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    auto p = MakeFileProfile(ProfileFilePath("Serlok"));
    p->WriteInt("Settings", "Port", port);
    p->Flush();
}

// Without Lang\SerlokEng.dll the program shows "<module> Load Error" and
// ends with -1 before any window: a child process starts it as a real start.
TEST(SerlokShell, MissingLanguageModuleExits) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        fs::path assets = g_root / "no_lang";
        fs::create_directories(assets);
        SetAssetFolder(assets.string() + "/");
        WriteProfile(g_root / "config_nolang", 1);
        test::RecordingUi ui;
        int rc = RunSerlok(g_argc, g_argv);
        std::string report;
        for (auto& m : ui.messages) report += m.text + "\n";
        if (wxTheApp && wxTheApp->GetTopWindow()) report += "WINDOW\n";
        if (write(pipefd[1], report.data(), report.size()) < 0) {}
        close(pipefd[1]);
        _exit(rc & 0xFF);
    }
    close(pipefd[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(out, "Lang\\SerlokEng.dll Load Error\n");
}

class SerlokWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetAssetFolder(std::string(ORVIX_BINARY_DIR) + "/bin/");
        WriteProfile(g_root / "config", 100);  // TCP: nothing opens at start
        ui = new test::RecordingUi;
        wxApp::SetInstance(new CSerlokApp);
        ASSERT_TRUE(wxEntryStart(g_argc, g_argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
        Pump();
    }
    static void TearDownTestSuite() {
        if (wxTheApp && wxTheApp->GetTopWindow()) wxTheApp->GetTopWindow()->Destroy();
        Pump();
        wxTheApp->OnExit();
        wxEntryCleanup();
        delete ui;
    }
    static CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()); }
    static test::RecordingUi* ui;
};
test::RecordingUi* SerlokWindow::ui = nullptr;

TEST_F(SerlokWindow, MainWindowAndItsBars) {
    CMainFrame* f = Frame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(ui->messages.empty());  // TCP mode opens nothing at start
    EXPECT_EQ(f->GetPosition(), wxPoint(50, 50));
    EXPECT_EQ(f->GetSize(), wxSize(840, 700));
    EXPECT_EQ(ActiveResourceModuleName().find("SerlokEng") != std::string::npos, true);
    wxMenuBar* bar = f->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 6u);
    EXPECT_EQ(bar->GetMenuLabelText(5), "Transfer");
    EXPECT_NE(bar->FindItem(WxCommandId(ID_BLOCK_SEND)), nullptr);
    EXPECT_EQ(f->GetToolBar()->GetToolsCount(), 14u);  // 11 buttons, 3 separators
    EXPECT_EQ(f->GetStatusBar()->GetFieldsCount(), 4);
    EXPECT_EQ(f->m_pRecent->GetMaxFiles(), 4u);
    // The program's own table keeps the Korean About text; the module shows its language.
    auto own = ResourceModule::FromTable(SerlokBuiltinResources(), "own");
    EXPECT_EQ(*own->Find(ResKind::Dialog, DialogTextId(100, 1000)), "Serlok 버전 1.0.8");
    EXPECT_EQ(LoadDialogText(100, 1000), "Serlok version 1.0.8");
    EXPECT_EQ(f->m_pView->Terminal()->GetId(), 1000);
}

TEST_F(SerlokWindow, TerminalOnTcpWithCapture) {
    CSerlokView* v = Frame()->m_pView;
    serloktest::EchoServer server;
    v->Settings().tcpIp = static_cast<int>(0x7F000001u);
    v->Settings().tcpPort = server.port;
    ASSERT_TRUE(v->OpenConnection());
    EXPECT_TRUE(v->IsCommandEnabled(ID_SEND_TIME));
    EXPECT_FALSE(v->IsCommandEnabled(ID_XMODEM_RECEIVE));  // serial only
    EXPECT_FALSE(v->IsCommandEnabled(ID_XMODEM_SEND));
    fs::path cap = g_root / "capture.txt";
    { std::ofstream(cap) << "old|"; }
    ASSERT_TRUE(v->StartCapture(cap.string()));
    EXPECT_TRUE(v->IsCommandEnabled(ID_CAPTURE_STOP));
    const std::string typed = "AB\r\nC\bD";
    ASSERT_TRUE(v->SendBytes(reinterpret_cast<const uint8_t*>(typed.data()), typed.size()));
    EXPECT_TRUE(PumpUntil([&] { return v->Terminal()->Shown() == "AB\nD"; })) << v->Terminal()->Shown();
    Frame()->RunCommand(ID_CAPTURE_STOP);
    std::ifstream f(cap, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "old|" + typed);
    EXPECT_EQ(Profile().GetString("TEXT", "CAPTURE", ""), cap.string());
    v->OnDisconnect();
    EXPECT_FALSE(v->Connected());
}

TEST_F(SerlokWindow, ClosedPeerIsReported) {
    CSerlokView* v = Frame()->m_pView;
    serloktest::EchoServer server(1);
    v->Settings().tcpIp = static_cast<int>(0x7F000001u);
    v->Settings().tcpPort = server.port;
    ASSERT_TRUE(v->OpenConnection());
    size_t before = ui->messages.size();
    uint8_t b = 'x';
    v->SendBytes(&b, 1);
    EXPECT_TRUE(PumpUntil([&] { return ui->messages.size() > before; }, 2000));
    EXPECT_FALSE(v->Connected());
    EXPECT_EQ(ui->messages.back().caption, "Socket");
}

TEST_F(SerlokWindow, ConnectionDialogListsAndHostCheck) {
    CConnectionDlg dlg(Frame()->m_pView);
    dlg.m_nPort = 100;
    dlg.m_nBaudRate = 460800;  // no entry: none selected
    dlg.m_nParity = 7;
    dlg.Prepare();
    ASSERT_EQ(dlg.m_pBaudList->GetCount(), 15u);
    EXPECT_EQ(dlg.m_pBaudList->GetString(13), "432000");
    EXPECT_EQ(dlg.m_pBaudList->GetString(14), "864000");
    EXPECT_EQ(dlg.m_pBaudList->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(dlg.m_pPortList->GetString(dlg.m_pPortList->GetCount() - 1), "TCP/IP(WinSock)");
    EXPECT_EQ(dlg.m_pPortList->GetSelection(), static_cast<int>(dlg.m_pPortList->GetCount() - 1));
    EXPECT_EQ(dlg.m_nParity, 0);
    EXPECT_FALSE(dlg.FindWindow(1002)->IsShown());
    EXPECT_TRUE(dlg.FindWindow(1029)->IsShown());
    size_t before = ui->messages.size();
    for (const char* bad : {"10..0.1", "300.1.1.1", "1.2.3"}) {
        dlg.m_pHost->ChangeValue(bad);
        EXPECT_FALSE(dlg.TakeFields()) << bad;
    }
    EXPECT_EQ(ui->messages.size(), before + 3);
    dlg.m_pHost->ChangeValue("127.0.0.1");
    dlg.m_pTcpPort->ChangeValue("70000");
    EXPECT_FALSE(dlg.TakeFields());
    dlg.m_pTcpPort->ChangeValue("2323");
    EXPECT_TRUE(dlg.TakeFields());
    EXPECT_EQ(dlg.m_nHost, 0x7F000001u);
    EXPECT_EQ(dlg.m_nTcpPort, 2323);
}

TEST_F(SerlokWindow, BlockSendDialogToTheTcpBoard) {
    CSerlokView* v = Frame()->m_pView;
    auto board = boardsim::SimBoard::ListenTcp({});
    board->Start();
    v->Settings().tcpIp = static_cast<int>(0x7F000001u);
    v->Settings().tcpPort = board->Port();
    ASSERT_TRUE(v->OpenConnection());
    fs::path file = g_root / "package.kpk";
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 5000);
    v->Link().SetMode(TERM_BLOCK_SEND);
    {
        CBlockSendDlg dlg(v);
        dlg.SelectPath(file.string());
        EXPECT_EQ(dlg.OnSend(), 0);
    }
    v->Link().SetMode(TERM_SHOW);
    EXPECT_EQ(board->StoredFile(), data);
    EXPECT_EQ(Profile().GetString("Settings", "YModemFile", ""), file.string());
    EXPECT_EQ(CBlockSendDlg::SizeText(513), " 513 B");
    EXPECT_EQ(CBlockSendDlg::SizeText(4096), " 4.0 KB");
    EXPECT_EQ(CBlockSendDlg::SizeText(0), "");
    v->OnDisconnect();
    board->Stop();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    g_argc = argc;
    g_argv = argv;
    g_root = fs::temp_directory_path() / ("serlok_gui_" + std::to_string(getpid()));
    fs::create_directories(g_root);
    int rc = RUN_ALL_TESTS();
    fs::remove_all(g_root);
    return rc;
}
