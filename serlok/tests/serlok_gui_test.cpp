// Serlok's start-up and main window under Xvfb: the exit without the
// language module (in a child process, as a real start), the window's
// place and size, menu, toolbar and status bar, the terminal view on a
// loopback TCP echo server with capture, a peer that closes, the
// connection dialog's layout (a window manager running) and typed device path,
// settings and capture dialogs, the block send dialog against the simulated
// TCP board, and the XMODEM dialogs on a pseudo-terminal.
#include "serlok/main_frame.h"
#include "serlok/serlok_app.h"
#include "serlok/serlok_ids.h"
#include "serlok/serlok_view.h"
#include "serlok/terminal_edit.h"
#include "serlok/ui/ascii_settings_dlg.h"
#include "serlok/ui/block_send_dlg.h"
#include "serlok/ui/capture_file_dlg.h"
#include "serlok/ui/connection_dlg.h"
#include "serlok/ui/transfer_limit_dlg.h"
#include "serlok/ui/xmodem_receive_dlg.h"
#include "serlok/ui/xmodem_save_dlg.h"
#include "serlok/wx_text.h"

#include "orvix/controls/testing/gui_pump.h"
#include "platform/profile.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "orvix/model/menu_labels.h"
#include "platform/serial_ports.h"
#include "platform/testing/recording_ui.h"
#include "resources/serlok_resources.h"
#include "echo_server.h"
#include "orvix/link/download_frames.h"
#include "pty_harness.h"
#include "shots.h"
#include "sim_board.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/choice.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "orvix/controls/testing/x_keys.h"

using namespace orvix;
using namespace orvix::serlok;
using orvix::test::Pump;
using orvix::test::PumpUntil;
namespace fs = std::filesystem;

namespace {

fs::path g_root;
int g_argc;
char** g_argv;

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

// Started with no display, the program says so in its module's language
// on its error output and ends with a failure status of its own, not by a
// signal; the toolkit's own report (which needs a window) never comes.
TEST(SerlokShell, WithoutADisplayItSaysSoAndEndsAsAFailure) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const fs::path config = g_root / "config_nodisplay";
    fs::create_directories(config);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const std::string program = std::string(ORVIX_BINARY_DIR) + "/bin/serlok";
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << said;
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(WEXITSTATUS(status), 127) << said;
    EXPECT_EQ(said, NoDisplayMessage());
    EXPECT_NE(said.find("Serlok cannot start: no display could be opened."), std::string::npos) << said;
    EXPECT_EQ(said.find("Gtk-"), std::string::npos) << said;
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

// Every menu of the window, its bar and its submenus, gives each entry an
// access key of its own in each of the four language modules, so that Alt
// and the letters reach every entry that has one.
TEST_F(SerlokWindow, EveryMenuGivesEachEntryItsOwnAccessKeyInFourLanguages) {
    wxMenuBar* bar = Frame()->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const std::string folder = std::string(ORVIX_BINARY_DIR) + "/bin/Lang/";
    const auto english = ResourceModule::LoadFile(folder + "SerlokEng.dll");
    ASSERT_TRUE(english);
    // The entries' texts by the window's command ids; the submenus by their
    // titles in the English module (the window's own).
    std::map<int, unsigned> textOf;
    std::map<std::string, unsigned> submenuOf;
    for (unsigned id = 1; id < 65536; ++id) {
        const std::string* text = english->Find(ResKind::Menu, id);
        if (!text) continue;
        textOf[WxCommandId(int(id))] = id;
        submenuOf[*text] = id;
    }
    // Each menu as the text ids of its entries.
    std::vector<std::pair<std::string, std::vector<unsigned>>> menus;
    std::vector<unsigned> titles;
    std::function<void(wxMenu*, const std::string&)> walk = [&](wxMenu* menu, const std::string& name) {
        std::vector<unsigned> ids;
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSeparator()) continue;
            if (wxMenu* sub = item->GetSubMenu()) {
                const auto found = submenuOf.find(item->GetItemLabel().utf8_string());
                EXPECT_NE(found, submenuOf.end()) << name << ": " << item->GetItemLabel();
                if (found == submenuOf.end()) continue;
                ids.push_back(found->second);
                walk(sub, name + " > " + item->GetItemLabelText().utf8_string());
            } else if (const auto found = textOf.find(item->GetId()); found != textOf.end()) {
                ids.push_back(found->second);  // (the recent files are names, not texts)
            }
        }
        menus.emplace_back(name, ids);
    };
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        titles.push_back(unsigned(m + 1));
        walk(bar->GetMenu(m), bar->GetMenuLabelText(m).utf8_string());
    }
    menus.emplace_back("menu bar", titles);
    EXPECT_GE(menus.size(), 9u);
    for (const char* name : {"SerlokKor.dll", "SerlokEng.dll", "SerlokJpn.dll", "SerlokTur.dll"}) {
        SCOPED_TRACE(name);
        const auto module = ResourceModule::LoadFile(folder + name);
        ASSERT_TRUE(module);
        for (const auto& [menu, ids] : menus) {
            std::map<char32_t, std::string> taken;
            for (unsigned id : ids) {
                const std::string* text = module->Find(ResKind::Menu, id);
                const std::string label = text && !text->empty() ? *text : *english->Find(ResKind::Menu, id);
                const std::optional<char32_t> key = MenuMnemonic(label);
                if (!key) continue;
                const char32_t folded = char32_t(std::towlower(wint_t(*key)));
                const auto [at, fresh] = taken.emplace(folded, label);
                EXPECT_TRUE(fresh) << menu << ": \"" << label << "\" shares its key with \"" << at->second << "\"";
            }
        }
    }
}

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
    // Each indicator shows its whole text with the pane's margins (a
    // narrow pane draws "SCRL" as "S...").
    wxStatusBar* sb = f->GetStatusBar();
    for (int i = 1; i < 4; ++i) {
        wxRect r;
        ASSERT_TRUE(sb->GetFieldRect(i, r));
        EXPECT_GE(r.width, sb->GetTextExtent(sb->GetStatusText(i)).x + 8) << sb->GetStatusText(i);
    }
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
    EXPECT_TRUE(PumpUntil([&] { return ui->messages.size() > before; }, 60000));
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

// Runs `act` on the modal dialog of type T once it is up (inside its modal
// loop). A timer looks for it, so the looking never holds a loop up.
template <typename T>
void WhenModal(std::function<void(T&)> act) {
    struct Watch final : wxTimer {
        std::function<void(T&)> act;
        int left = 3000;
        void Notify() override {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<T*>(w); d && d->IsModal()) {
                    left = 0;
                    act(*d);
                    break;
                }
            if (--left > 0) return;
            Stop();
            wxTheApp->CallAfter([this] { delete this; });
        }
    };
    auto* watch = new Watch;
    watch->act = std::move(act);
    watch->Start(20);
}

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// At start only a port the profile holds opens: with none stored nothing
// is tried (no message), a stored serial port opens with its message, the
// TCP choice waits for Connect.
TEST_F(SerlokWindow, StartOpensOnlyTheStoredPort) {
    CSerlokView* v = Frame()->m_pView;
    linktest::Pty pty;
    struct Case {
        const char* what;
        int port;  // 0: no key
        bool opens;
    } cases[] = {{"nothing stored", 0, false}, {"a serial port", 43, true}, {"TCP", SERLOK_TCP_PORT, false}};
    for (const Case& c : cases) {
        auto profile = MakeMemoryProfile();
        IProfile* previous = SetProfile(profile.get());
        linktest::MapPort(43, pty.path);
        if (c.port) profile->WriteInt("Settings", "Port", c.port);
        const size_t before = ui->messages.size();
        v->OnInitialUpdate();
        EXPECT_EQ(v->Connected(), c.opens) << c.what;
        EXPECT_EQ(ui->messages.size(), before + (c.opens ? 1 : 0)) << c.what;
        if (c.opens) EXPECT_EQ(ui->messages.back().text, "COM43 Open success.");
        v->OnDisconnect();
        SetProfile(previous);
    }
    v->LoadSettings();
    v->Link().SetTcpMode(v->Settings().IsTcp());
}

// In the block-send mode what arrives goes to the ring and is never shown.
TEST_F(SerlokWindow, BlockSendModeShowsNothing) {
    CSerlokView* v = Frame()->m_pView;
    CTerminalEdit* edit = v->Terminal();
    serloktest::EchoServer server;
    v->Settings().tcpIp = static_cast<int>(0x7F000001u);
    v->Settings().tcpPort = server.port;
    ASSERT_TRUE(v->OpenConnection());
    const std::string shown = edit->Shown();
    v->Link().SetMode(TERM_BLOCK_SEND);
    const uint8_t zz[] = {'z', 'y'};
    ASSERT_TRUE(v->SendBytes(zz, 2));
    std::string ring;
    EXPECT_TRUE(PumpUntil([&] {
        uint16_t b = v->Link().ReadByte();
        if (b <= 0xFF) ring.push_back(static_cast<char>(b));
        return ring.size() == 2;
    }));
    v->Link().SetMode(TERM_SHOW);
    EXPECT_EQ(ring, "zy");
    Pump();
    EXPECT_EQ(edit->Shown(), shown);
    v->OnDisconnect();
}

// Dialog 130 under a window manager, in every language: it has room for the
// rows of either link kind, shows the chosen kind's, and Apply and Cancel
// always sit under the last row; the host field holds a whole address. A device path typed into the port box connects.
TEST_F(SerlokWindow, ConnectionDialogLaysOutForEachLinkKind) {
    test::WindowManager wm;
    ASSERT_TRUE(wm.Running()) << "openbox";
    auto pick = [](CConnectionDlg& d, int index) {
        d.m_pPortList->SetSelection(index);
        wxCommandEvent e(wxEVT_COMBOBOX, d.m_pPortList->GetId());
        e.SetEventObject(d.m_pPortList);
        e.SetInt(index);
        d.m_pPortList->GetEventHandler()->ProcessEvent(e);
    };
    // Apply and Cancel under the lowest shown control, inside the dialog.
    auto buttonsReachable = [](CConnectionDlg& d, int lowestId) {
        const wxRect last = d.FindWindow(lowestId)->GetRect();
        for (int id : {wxID_OK, wxID_CANCEL}) {
            const wxRect b = d.FindWindow(id)->GetRect();
            if (b.GetTop() <= last.GetBottom() || b.GetBottom() > d.GetClientSize().y) return false;
        }
        return true;
    };
    for (const char* module : {"Lang\\SerlokKor.dll", "Lang\\SerlokEng.dll", "Lang\\SerlokJpn.dll", "Lang\\SerlokTur.dll"}) {
        ASSERT_TRUE(LoadResourceModule(module)) << module;
        CConnectionDlg dlg(Frame()->m_pView);
        dlg.m_nPort = SERLOK_TCP_PORT;
        dlg.Prepare();
        const int tcpEntry = static_cast<int>(dlg.m_ports.size());
        ASSERT_GT(tcpEntry, 0) << "no serial port listed";
        dlg.Show();
        EXPECT_TRUE(buttonsReachable(dlg, 1031)) << module;
        const wxSize size = dlg.GetClientSize();
        EXPECT_GE(dlg.m_pHost->GetClientSize().x, dlg.m_pHost->GetTextExtent("255.255.255.255").x) << module;
        pick(dlg, 0);
        EXPECT_TRUE(dlg.FindWindow(1007)->IsShown());
        EXPECT_FALSE(dlg.FindWindow(1029)->IsShown());
        EXPECT_TRUE(buttonsReachable(dlg, 1007)) << module;
        EXPECT_EQ(dlg.GetClientSize(), size) << module;  // room for either, never a resize
        pick(dlg, tcpEntry);
        EXPECT_TRUE(buttonsReachable(dlg, 1031)) << module;
        EXPECT_EQ(dlg.GetClientSize(), size) << module;
        dlg.Hide();
        Pump();
    }
    ASSERT_TRUE(LoadResourceModule("Lang\\SerlokEng.dll"));  // the program's own
    // The pictures for the documentation: one dialog per link kind.
    for (const char* kind : {"serial", "tcp"}) {
        CConnectionDlg dlg(Frame()->m_pView);
        dlg.m_nPort = std::string(kind) == "tcp" ? SERLOK_TCP_PORT : PortNumberOfName(ListSerialPorts().front());
        dlg.Prepare();
        dlg.Show();
        serloktest::SaveShot(&dlg, std::string("serlok-130-") + kind);
        dlg.Hide();
        Pump();
    }

    // A pseudo-terminal's path typed into the port box: Apply gives it a
    // port number, and the terminal connects to it.
    CSerlokView* v = Frame()->m_pView;
    linktest::Pty pty;
    const std::string path = pty.path;
    v->Settings().port = SERLOK_TCP_PORT;
    v->Link().SetTcpMode(true);
    WhenModal<CConnectionDlg>([path](CConnectionDlg& d) {
        d.m_pPortList->ChangeValue(W(path));
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(d.FindWindow(wxID_OK));
        d.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
    });
    Frame()->RunCommand(ID_CONNECT);
    ASSERT_TRUE(v->Connected());
    EXPECT_FALSE(v->Link().TcpMode());
    EXPECT_EQ(SerialDevicePath(v->Settings().port), path);
    EXPECT_EQ(ui->messages.back().text, "COM" + std::to_string(v->Settings().port) + " Open success.");
    const uint8_t b = 'q';
    v->SendBytes(&b, 1);
    EXPECT_EQ(linktest::ReadFor(pty.master, 1, 10000), std::vector<uint8_t>{'q'});
    v->OnDisconnect();
    v->Settings().port = SERLOK_TCP_PORT;
    v->Link().SetTcpMode(true);
}

// The ASCII, interval and capture dialogs through their commands: what OK
// takes, a value outside the list, a capture folder that cannot be written.
TEST_F(SerlokWindow, SettingsAndCaptureDialogs) {
    CSerlokView* v = Frame()->m_pView;
    WhenModal<CAsciiSettingsDlg>([](CAsciiSettingsDlg& d) {
        auto* echo = dynamic_cast<wxCheckBox*>(d.FindWindow(1003));
        echo->SetValue(true);
        d.EndModal(wxID_OK);
    });
    Frame()->RunCommand(ID_ASCII_SETTINGS);
    EXPECT_EQ(v->Settings().sendEcho, 1);
    EXPECT_EQ(v->Settings().sendLF, 0);

    struct Case {
        int before;
        int pick;  // -1: none
        int button;
        int selectionShown;
        int after;
    } cases[] = {{8, 4, wxID_OK, 7, 5}, {25, -1, wxID_OK, wxNOT_FOUND, 25}, {3, 19, wxID_CANCEL, 2, 3}};
    for (const Case& c : cases) {
        v->Settings().ymLimit = c.before;
        int shown = -2;
        WhenModal<CTransferLimitDlg>([&](CTransferLimitDlg& d) {
            EXPECT_EQ(d.GetTitle(), "Transfer limit");  // titled from the text table
            auto* list = dynamic_cast<wxChoice*>(d.FindWindow(1022));
            shown = list->GetSelection();
            EXPECT_EQ(list->GetCount(), 20u);
            if (c.pick >= 0) list->SetSelection(c.pick);
            d.EndModal(c.button);
        });
        Frame()->RunCommand(ID_TRANSFER_LIMIT);
        EXPECT_EQ(shown, c.selectionShown) << c.before;
        EXPECT_EQ(v->Settings().ymLimit, c.after) << c.before;
    }
    v->Settings().ymLimit = 8;

    test::TempDir dir("serlok-gui", "capture");
    const std::string bad = (dir.path / "no-such-folder" / "cap.txt").string();
    const std::string good = (dir.path / "cap.txt").string();
    { std::ofstream(good) << "kept|"; }
    for (const std::string& path : {bad, good}) {
        WhenModal<CCaptureFileDlg>([path](CCaptureFileDlg& d) {
            EXPECT_EQ(d.GetTitle(), "Text capture");
            dynamic_cast<wxTextCtrl*>(d.FindWindow(1023))->SetValue(W(path));
            d.EndModal(wxID_OK);
        });
        size_t before = ui->messages.size();
        Frame()->RunCommand(ID_CAPTURE_START);
        EXPECT_EQ(Profile().GetString("TEXT", "CAPTURE", ""), path);  // stored even when it fails
        EXPECT_EQ(v->Capturing(), path == good);
        if (path == bad) {
            ASSERT_EQ(ui->messages.size(), before + 1);
            EXPECT_EQ(ui->messages.back().text.rfind(" File couldn't create  ", 0), 0u);
        }
    }
    const uint8_t chunk[] = {'o', 'k', '\r', '\n'};
    v->ShowReceived(chunk, sizeof chunk);
    Frame()->RunCommand(ID_CAPTURE_STOP);
    EXPECT_FALSE(v->Capturing());
    EXPECT_EQ(Slurp(good), "kept|ok\r\n");
}

std::vector<uint8_t> XmodemPacket(uint8_t block, uint8_t fill) {
    std::vector<uint8_t> p = {0x01, block, static_cast<uint8_t>(255 - block)};
    std::vector<uint8_t> data(128, fill);
    p.insert(p.end(), data.begin(), data.end());
    uint16_t crc = Crc16Xmodem(data);
    p.push_back(static_cast<uint8_t>(crc >> 8));
    p.push_back(static_cast<uint8_t>(crc));
    return p;
}

// Transfer > Receive file > Xmodem on a serial port (a pseudo-terminal):
// the save dialog names the file, the receive dialog takes two packets and
// the EOT (NAKed once the line is quiet, then repeated), and the terminal
// goes back to showing; a second receive ended by Esc sends CAN CAN, a
// third ends when the line is cut. On TCP the command is disabled.
TEST_F(SerlokWindow, XmodemReceiveOnASerialPort) {
    CSerlokView* v = Frame()->m_pView;
    test::TempDir dir("serlok-gui", "xmodem");
    linktest::Pty pty;
    linktest::MapPort(41, pty.path);
    v->Settings().port = 41;
    v->Link().SetTcpMode(false);
    ASSERT_TRUE(v->OpenConnection());
    EXPECT_EQ(ui->messages.back().text, "COM41 Open success.");
    EXPECT_TRUE(v->IsCommandEnabled(ID_XMODEM_RECEIVE));

    // The sender: waits for 'C', sends each packet after the ACK of the last.
    std::vector<uint8_t> answers;
    std::thread sender([&] {
        answers = linktest::ReadFor(pty.master, 1, 30000);
        for (uint8_t block : {1, 2}) {
            linktest::WriteAll(pty.master, XmodemPacket(block, static_cast<uint8_t>(0x40 + block)));
            auto a = linktest::ReadFor(pty.master, 1, 30000);
            answers.insert(answers.end(), a.begin(), a.end());
        }
        // The first EOT is answered with NAK; the repeated one ends it.
        for (int eot = 0; eot < 2; ++eot) {
            linktest::WriteAll(pty.master, {0x04});
            auto a = linktest::ReadFor(pty.master, 1, 30000);
            answers.insert(answers.end(), a.begin(), a.end());
        }
    });
    const std::string folder = dir.path.string();
    WhenModal<CXmodemSaveDlg>([folder](CXmodemSaveDlg& d) {
        dynamic_cast<wxTextCtrl*>(d.FindWindow(1010))->SetValue(W(folder));
        dynamic_cast<wxTextCtrl*>(d.FindWindow(1008))->SetValue("got.bin");
        d.EndModal(wxID_OK);
    });
    Frame()->RunCommand(ID_XMODEM_RECEIVE);
    sender.join();
    EXPECT_EQ(answers, std::vector<uint8_t>({'C', 0x06, 0x06, 0x15, 0x06}));
    EXPECT_EQ(Slurp(dir.path / "got.bin"), std::string(128, 'A') + std::string(128, 'B'));
    EXPECT_EQ(ui->messages.back().text, "Receive a file.   ");
    EXPECT_EQ(v->m_xmodemName, "got.bin");
    EXPECT_EQ(v->m_pXmodemDlg, nullptr);
    EXPECT_EQ(v->Link().Mode(), TERM_SHOW);

    // The name of a file that exists: the user is asked first; No keeps
    // the file and receives nothing.
    const size_t asked = ui->questions.size();
    ui->answers.push_back(false);
    WhenModal<CXmodemSaveDlg>([](CXmodemSaveDlg& d) { d.EndModal(wxID_OK); });
    Frame()->RunCommand(ID_XMODEM_RECEIVE);
    ASSERT_EQ(ui->questions.size(), asked + 1);
    EXPECT_NE(ui->questions.back().text.find("got.bin"), std::string::npos);
    EXPECT_EQ(Slurp(dir.path / "got.bin"), std::string(128, 'A') + std::string(128, 'B'));
    EXPECT_FALSE(fs::exists(dir.path / "got.bin.part"));
    EXPECT_EQ(v->Link().Mode(), TERM_SHOW);

    // Yes, then Esc cancels: CAN CAN, and the good file of that name stays.
    ui->answers.push_back(true);
    WhenModal<CXmodemSaveDlg>([](CXmodemSaveDlg& d) {
        d.EndModal(wxID_OK);
        WhenModal<CXmodemReceiveDlg>([](CXmodemReceiveDlg& r) {
            wxKeyEvent esc(wxEVT_CHAR_HOOK);
            esc.m_keyCode = WXK_ESCAPE;
            esc.SetEventObject(&r);
            r.GetEventHandler()->ProcessEvent(esc);
        });
    });
    Frame()->RunCommand(ID_XMODEM_RECEIVE);
    EXPECT_EQ(linktest::ReadFor(pty.master, 3, 10000), std::vector<uint8_t>({'C', 0x18, 0x18}));
    EXPECT_EQ(ui->messages.back().text, "user cancel.   ");
    EXPECT_EQ(Slurp(dir.path / "got.bin").size(), 256u);
    EXPECT_EQ(v->Link().Mode(), TERM_SHOW);

    // The line cut while receiving (the port hangs up): the message says
    // so, not "user cancel.", and the good file stays.
    ui->answers.push_back(true);
    WhenModal<CXmodemSaveDlg>([&pty](CXmodemSaveDlg& d) {
        d.EndModal(wxID_OK);
        WhenModal<CXmodemReceiveDlg>([&pty](CXmodemReceiveDlg&) { close(pty.TakeMaster()); });
    });
    Frame()->RunCommand(ID_XMODEM_RECEIVE);
    EXPECT_EQ(ui->messages.back().text, LoadResString(IDS_XMODEM_LINE_CUT));
    EXPECT_EQ(Slurp(dir.path / "got.bin").size(), 256u);
    EXPECT_EQ(v->Link().Mode(), TERM_SHOW);

    v->OnDisconnect();
    v->Settings().port = 100;
    v->Link().SetTcpMode(true);
    EXPECT_FALSE(v->IsCommandEnabled(ID_XMODEM_RECEIVE));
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
