// The board information dialog under Xvfb: locked until the board's
// password, a record read and sent back unedited reaching the board on a
// pseudo-terminal byte for byte, an unknown controller shown read-only.
#include "orvix/link/ui/board_info_dlg.h"
#include "orvix/link/ui/password_dialogs.h"
#include "orvix/link/board_password.h"

#include "orvix/controls/testing/gui_shots.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "pty_harness.h"
#include "resources/orvix_resources.h"
#include "sim_board.h"
#include "transfer_rig.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <unistd.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

namespace orvix {
namespace {

namespace fs = std::filesystem;

struct Rig {
    test::RecordingUi ui;
    linktest::Pty pty;
    boardsim::Config config;
    std::unique_ptr<boardsim::SimBoard> board;
    CLinkFrame frame;
    explicit Rig(uint32_t model) {
        UseBuiltinResources(OrvixBuiltinResources());
        config.modelCode = model;
        board = std::make_unique<boardsim::SimBoard>(pty.TakeMaster(), config);
        board->Start();
        linktest::MapPort(41, pty.path);
        frame.m_protocol.m_nReplyTimeoutMs = linktest::kHeardTimeoutMs;
        frame.m_protocol.m_sleep = [](int) {};
        frame.m_protocol.m_nBlockSize = 64;
        EXPECT_TRUE(frame.OpenLink(41, 115200));
        EXPECT_EQ(frame.m_protocol.Handshake(), 1);
        EXPECT_EQ(frame.m_protocol.ReadDeviceInfo(), 1);
        EXPECT_EQ(frame.m_protocol.ReadBoardSettings(), 1);
    }
    ~Rig() {
        frame.CloseLink();
        board->Stop();
    }
};

// The board's record with every interpreted field in range (the kept
// bytes stay as the board sent them).
BoardSettings Sane(BoardSettings s) {
    s.width = 8;
    s.height = 4;
    s.imageFormat = 32;
    s.colourBits = 3;
    s.moduleType = 0;
    s.brightness = 50;
    s.openTime = PackBcdTime(7, 30);
    s.closeTime = PackBcdTime(22, 0);
    s.openCloseOn = 1;
    s.soundOn = 0;
    s.remoteOn = 1;
    s.passwordOn = 1;
    s.modem56k = 0;
    s.norFlash = 1;
    s.baudRate = 115200;
    s.runMode = 0;
    return s;
}

constexpr const char* kMaster2 = "86420";

// Answers the password check with `entry` inside its modal loop.
std::function<int(CPasswordCheckDlg&)> Answer(const std::string& entry) {
    return [entry](CPasswordCheckDlg& d) {
        d.CallAfter([&d, entry] {
            d.m_wndEntry->SetValue(wxString::FromUTF8(entry));
            d.OnOK();
            if (d.IsModal()) d.EndModal(wxID_CANCEL);
        });
        return d.ShowModal();
    };
}

TEST(BoardInfoDlg, LockedUntilThePasswordThenSendsTheRecordUnedited) {
    Rig rig(0xDB22);
    CBoardInfoDlg dlg(nullptr, rig.frame, true);
    dlg.m_deviceInfo = rig.frame.m_protocol.m_deviceInfo;
    dlg.m_settings = Sane(rig.frame.m_protocol.m_boardSettings);
    dlg.InitDialog();
    dlg.Show();
    test::PumpEvents();
    EXPECT_FALSE(dlg.FindWindow(CBoardInfoDlg::IDC_SEND)->IsEnabled());
    EXPECT_FALSE(dlg.FindWindow(CBoardInfoDlg::IDC_WIDTH)->IsEnabled());
    EXPECT_TRUE(dlg.FindWindow(CBoardInfoDlg::IDC_EDIT)->IsEnabled());
    test::SaveShot(&dlg, "dialog-176-board-info-locked");

    dlg.m_runPasswordCheck = Answer("0000");
    dlg.OnEdit();
    EXPECT_EQ(dlg.m_bUnlocked, 0) << "a wrong password leaves it locked";
    dlg.m_runPasswordCheck = Answer("sim4321");
    dlg.OnEdit();
    EXPECT_EQ(dlg.m_bUnlocked, 1);
    EXPECT_TRUE(dlg.FindWindow(CBoardInfoDlg::IDC_SEND)->IsEnabled());
    EXPECT_TRUE(dlg.FindWindow(CBoardInfoDlg::IDC_BLOCK_WIDTH)->IsEnabled()) << "a wide board edits its blocks";
    EXPECT_FALSE(dlg.FindWindow(CBoardInfoDlg::IDC_EDIT)->IsEnabled());

    rig.ui.messages.clear();
    const std::vector<uint8_t> before = dlg.m_settings.Encode();
    dlg.OnSend();
    std::vector<uint8_t> expected = {0x1F, 0x01};
    expected.insert(expected.end(), before.begin(), before.end());
    EXPECT_EQ(rig.board->StoredFile(), expected);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, LoadResString(61487));
    for (const auto& m : rig.ui.messages) EXPECT_EQ(m.text.find("sim4321"), std::string::npos);
    dlg.Destroy();
}

// The unlocked dialog's picture, in a process of its own (a password
// dialog's modal loop before a grab leaves the old picture on screen).
TEST(BoardInfoDlg, UnlockedPicture) {
    Rig rig(0xDB22);
    CBoardInfoDlg dlg(nullptr, rig.frame, true);
    dlg.m_deviceInfo = rig.frame.m_protocol.m_deviceInfo;
    dlg.m_settings = Sane(rig.frame.m_protocol.m_boardSettings);
    dlg.m_bUnlocked = 1;
    dlg.InitDialog();
    dlg.Show();
    test::PumpEvents();
    EXPECT_TRUE(dlg.FindWindow(CBoardInfoDlg::IDC_SEND)->IsEnabled());
    test::SaveShot(&dlg, "dialog-176-board-info-unlocked");
    dlg.Destroy();
}

TEST(BoardInfoDlg, AnUnknownControllerIsShownReadOnly) {
    Rig rig(0xB000);
    CBoardInfoDlg dlg(nullptr, rig.frame, false);
    dlg.m_deviceInfo = rig.frame.m_protocol.m_deviceInfo;
    dlg.m_settings = rig.frame.m_protocol.m_boardSettings;
    dlg.InitDialog();
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, LoadResString(61557));
    dlg.m_runPasswordCheck = Answer("sim4321");
    dlg.OnEdit();
    EXPECT_EQ(dlg.m_bUnlocked, 1);
    EXPECT_FALSE(dlg.FindWindow(CBoardInfoDlg::IDC_SEND)->IsEnabled());
    EXPECT_FALSE(dlg.FindWindow(CBoardInfoDlg::IDC_WIDTH)->IsEnabled());
    auto* format = dynamic_cast<wxChoice*>(dlg.FindWindow(CBoardInfoDlg::IDC_FORMAT));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetString(0), "RGY");
    dlg.Destroy();
}

// Board Settings over a one-way link reads nothing: the dialog says so and
// what can be done instead, never that the controller is unknown, for a
// board never read as for one read before over a two-way link. The form
// shows the default settings, never those, the model, the module or the
// colours of a board read before (which a Send would write to this one);
// reading again says the same and leaves the form as it was. An empty
// password does not open it, and nothing can be sent.
TEST(BoardInfoDlg, OverAOneWayLinkItSaysWhyNothingIsRead) {
    // The installation's master passwords, in a folder of the test's own.
    const fs::path assets = fs::temp_directory_path() / ("orvix-masters-" + std::to_string(::getpid()));
    fs::create_directories(assets);
    ASSERT_TRUE(SaveMasterPasswords((assets / "master-passwords").string(),
                                    {MakePasswordHash("97531"), MakePasswordHash(kMaster2)}));
    SetAssetFolder(assets.string());
    struct Restore {
        fs::path folder;
        ~Restore() {
            SetAssetFolder("");
            fs::remove_all(folder);
        }
    } restore{assets};
    for (bool readBefore : {false, true}) {
        SCOPED_TRACE(readBefore ? "read before over a two-way link" : "never read");
        Rig rig(0xA002);
        CBoardProtocol& p = rig.frame.m_protocol;
        if (!readBefore) {
            p.m_deviceInfo = DeviceInfo{};
            p.m_boardSettings = BoardSettings{};
        }
        p.m_nTransferMethod = METHOD_SIMPLEX;
        CBoardInfoDlg dlg(nullptr, rig.frame, false);
        dlg.m_deviceInfo = p.m_deviceInfo;
        dlg.m_settings = p.m_boardSettings;
        dlg.m_settings.width = 5;
        dlg.m_settings.runMode = 3;
        // Behind the box, nothing that acts on the board looks usable.
        std::vector<int> enabledBehindTheBox;
        rig.ui.onMessage = [&](const test::RecordedMessage&) {
            for (int id : {int(CBoardInfoDlg::IDC_SEND), int(CBoardInfoDlg::IDC_CHANGE_PASSWORD),
                           int(CBoardInfoDlg::IDC_COLOUR_ADJUST), int(CBoardInfoDlg::IDC_WIDTH)})
                if (dlg.FindWindow(id)->IsEnabled()) enabledBehindTheBox.push_back(id);
            if (dlg.FindWindow(CBoardInfoDlg::IDC_TEST_ADJUST)->IsShown())
                enabledBehindTheBox.push_back(CBoardInfoDlg::IDC_TEST_ADJUST);
        };
        dlg.InitDialog();
        rig.ui.onMessage = nullptr;
        EXPECT_EQ(enabledBehindTheBox, std::vector<int>{});
        // No speed was read: none is shown (never "0").
        auto* baud = dynamic_cast<wxChoice*>(dlg.FindWindow(CBoardInfoDlg::IDC_BAUD));
        EXPECT_EQ(baud->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(baud->FindString("0"), wxNOT_FOUND);
        ASSERT_EQ(rig.ui.messages.size(), 1u);
        EXPECT_EQ(rig.ui.messages[0].text, LoadResString(62381));
        EXPECT_EQ(rig.ui.messages[0].icon, MsgIcon::Warning);
        EXPECT_EQ(dlg.m_settings, BoardSettings{});
        EXPECT_EQ(dlg.m_deviceInfo, DeviceInfo{});
        EXPECT_FALSE(dlg.FindWindow(CBoardInfoDlg::IDC_SEND)->IsEnabled());
        rig.ui.messages.clear();
        dlg.m_runPasswordCheck = Answer("");
        dlg.OnEdit();
        EXPECT_EQ(dlg.m_bUnlocked, 0);
        ASSERT_EQ(rig.ui.messages.size(), 1u);
        EXPECT_EQ(rig.ui.messages[0].text, LoadResString(IDS_PASSWORD_WRONG));
        // The second master password is taken, and the user is told why
        // nothing opens; the form stays as it was.
        rig.ui.messages.clear();
        dlg.m_runPasswordCheck = Answer(kMaster2);
        dlg.OnEdit();
        EXPECT_EQ(dlg.m_bUnlocked, 0);
        ASSERT_EQ(rig.ui.messages.size(), 1u);
        EXPECT_EQ(rig.ui.messages[0].text, LoadResString(62393));
        EXPECT_EQ(rig.ui.messages[0].icon, MsgIcon::Warning);
        EXPECT_FALSE(dlg.FindWindow(CBoardInfoDlg::IDC_WIDTH)->IsEnabled());
        EXPECT_TRUE(dlg.FindWindow(CBoardInfoDlg::IDC_EDIT)->IsEnabled()) << "the service password still opens";
        dlg.m_bUnlocked = 1;  // even so, nothing goes out
        dlg.OnSend();
        EXPECT_TRUE(rig.board->Downloads().empty());
        rig.ui.messages = {rig.ui.messages[0]};
        const int runModeShown = dynamic_cast<wxChoice*>(dlg.FindWindow(CBoardInfoDlg::IDC_RUN_MODE))->GetSelection();
        rig.ui.messages.clear();
        dlg.OnGetInfo();
        ASSERT_EQ(rig.ui.messages.size(), 1u);
        EXPECT_EQ(rig.ui.messages[0].text, LoadResString(62381));
        EXPECT_EQ(dlg.m_settings, BoardSettings{});
        EXPECT_EQ(dynamic_cast<wxChoice*>(dlg.FindWindow(CBoardInfoDlg::IDC_RUN_MODE))->GetSelection(), runModeShown);
        for (const auto& m : rig.ui.messages) EXPECT_NE(m.text, LoadResString(61557));
        dlg.Destroy();
    }
}

TEST(BoardInfoDlg, ReadingAgainFromASilentBoardKeepsTheRecord) {
    Rig rig(0xA002);
    CBoardInfoDlg dlg(nullptr, rig.frame, false);
    dlg.m_deviceInfo = rig.frame.m_protocol.m_deviceInfo;
    dlg.m_settings = rig.frame.m_protocol.m_boardSettings;
    dlg.m_settings.width = 3;
    dlg.InitDialog();
    rig.board->Stop();
    rig.frame.m_protocol.m_nReplyTimeoutMs = linktest::kSilentTimeoutMs;
    dlg.OnGetInfo();
    EXPECT_EQ(dlg.m_settings.width, 3);
    ASSERT_FALSE(rig.ui.messages.empty());
    EXPECT_EQ(rig.ui.messages.back().caption, LoadResString(61489) + " : 1");
    dlg.Destroy();
}

// Types a value into a spin control as the user would: its value, then
// the notification its handler listens to.
void Spin(wxSpinCtrl* spin, int value) {
    spin->SetValue(value);
    wxSpinEvent ev(wxEVT_SPINCTRL, spin->GetId());
    ev.SetEventObject(spin);
    ev.SetPosition(value);
    spin->GetEventHandler()->ProcessEvent(ev);
}

long LabelNumber(wxWindow* dlg, int id) {
    long v = 0;
    dlg->FindWindow(id)->GetLabel().ToLong(&v);
    return v;
}

TEST(BoardInfoDlg, WidthAndHeightKeepToThePixelBudgetAndTheController) {
    Rig rig(0xDB22);
    CBoardInfoDlg dlg(nullptr, rig.frame, false);
    dlg.m_deviceInfo = rig.frame.m_protocol.m_deviceInfo;
    dlg.m_settings = Sane(rig.frame.m_protocol.m_boardSettings);  // 8 x 4 modules, image format 32
    dlg.m_bUnlocked = 1;
    dlg.InitDialog();
    auto* width = dynamic_cast<wxSpinCtrl*>(dlg.FindWindow(CBoardInfoDlg::IDC_WIDTH));
    auto* height = dynamic_cast<wxSpinCtrl*>(dlg.FindWindow(CBoardInfoDlg::IDC_HEIGHT));
    ASSERT_TRUE(width && height);
    // The module's pixels, from what the dialog shows for 8 x 4.
    const long pxW = LabelNumber(&dlg, CBoardInfoDlg::IDC_PIXEL_WIDTH) / 8;
    const long pxH = LabelNumber(&dlg, CBoardInfoDlg::IDC_PIXEL_HEIGHT) / 4;
    ASSERT_GT(pxW, 0);
    ASSERT_GT(pxH, 0);
    rig.ui.messages.clear();

    Spin(width, 10);
    EXPECT_EQ(LabelNumber(&dlg, CBoardInfoDlg::IDC_PIXEL_WIDTH), 10 * pxW);
    EXPECT_TRUE(rig.ui.messages.empty());

    // One module more than 98304 pixels hold (image formats above 15): the
    // width goes back to what it was.
    const long over = 98304 / (pxW * pxH * 4) + 1;
    ASSERT_LE(over, width->GetMax());
    Spin(width, static_cast<int>(over));
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, "Total pixel under 98304.   ");
    EXPECT_EQ(rig.ui.messages[0].caption, LoadResString(61481));
    EXPECT_EQ(width->GetValue(), 10);
    EXPECT_EQ(LabelNumber(&dlg, CBoardInfoDlg::IDC_PIXEL_WIDTH), 10 * pxW);

    // The same budget down the board.
    rig.ui.messages.clear();
    const long overDown = 98304 / (pxW * 10 * pxH) + 1;
    if (overDown <= height->GetMax()) {
        Spin(height, static_cast<int>(overDown));
        ASSERT_EQ(rig.ui.messages.size(), 1u);
        EXPECT_EQ(height->GetValue(), 4);
    }
    Spin(height, 2);
    EXPECT_EQ(LabelNumber(&dlg, CBoardInfoDlg::IDC_PIXEL_HEIGHT), 2 * pxH);
    dlg.Destroy();
}

TEST(BoardInfoDlg, AHeightAboveTheControllersLimitBecomesTheLimit) {
    Rig rig(0xDA11);  // 20 columns: at most 2 rows of modules
    CBoardInfoDlg dlg(nullptr, rig.frame, false);
    dlg.m_deviceInfo = rig.frame.m_protocol.m_deviceInfo;
    dlg.m_settings = Sane(rig.frame.m_protocol.m_boardSettings);
    dlg.m_settings.height = 1;
    dlg.m_bUnlocked = 1;
    dlg.InitDialog();
    auto* height = dynamic_cast<wxSpinCtrl*>(dlg.FindWindow(CBoardInfoDlg::IDC_HEIGHT));
    ASSERT_NE(height, nullptr);
    const long pxH = LabelNumber(&dlg, CBoardInfoDlg::IDC_PIXEL_HEIGHT);
    rig.ui.messages.clear();
    Spin(height, 3);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, LoadResString(61483) + " 2.   ");
    EXPECT_EQ(height->GetValue(), 2);
    EXPECT_EQ(LabelNumber(&dlg, CBoardInfoDlg::IDC_PIXEL_HEIGHT), 2 * pxH);
    dlg.Destroy();
}

} // namespace
} // namespace orvix
