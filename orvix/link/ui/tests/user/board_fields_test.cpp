// Board Settings as a person fills it in, under the window manager with
// clicks and keys through the X server, against the simulated board on a
// pseudo-terminal: a value that is no number in its field's range (letters,
// nothing, past either end, past what the board's byte holds), typed into
// an edit or a spin field (which takes no letters, and leaves what was
// typed standing when Send takes the keyboard) and followed by a click on
// Send, is named with its range and unit and nothing reaches the board; a
// number in range typed the same way is what the board stores.
#include "orvix/link/ui/board_info_dlg.h"

#include "orvix/controls/testing/gui_shots.h"
#include "orvix/model/typed_number.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "pty_harness.h"
#include "resources/orvix_resources.h"
#include "sim_board.h"
#include "transfer_rig.h"

#include <gtest/gtest.h>

#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "orvix/controls/testing/x_keys.h"

namespace orvix {
namespace {

using namespace std::chrono_literals;

constexpr int kPort = 47;

std::string Shown(wxWindow* w) {
    if (auto* t = dynamic_cast<wxTextCtrl*>(w)) return t->GetValue().utf8_string();
    if (auto* s = dynamic_cast<wxSpinCtrl*>(w)) return s->GetTextValue().utf8_string();
    return {};
}

std::string SpinMax(wxWindow& dlg, int id) { return std::to_string(static_cast<wxSpinCtrl*>(dlg.FindWindow(id))->GetMax()); }

class BoardFields : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(keys.Ok());
        UseBuiltinResources(OrvixBuiltinResources());
        SetAssetFolder(ORVIX_BINARY_DIR "/bin");
        ASSERT_TRUE(LoadResourceModule("Lang\\OrvixEng.dll"));
        boardsim::Config config;
        config.modelCode = 0xDB22;
        board = std::make_unique<boardsim::SimBoard>(pty.TakeMaster(), config);
        board->Start();
        linktest::MapPort(kPort, pty.path);
        frame.m_protocol.m_nReplyTimeoutMs = linktest::kHeardTimeoutMs;
        frame.m_protocol.m_sleep = [](int) {};
        frame.m_protocol.m_nBlockSize = 64;
        ASSERT_TRUE(frame.OpenLink(kPort, 115200));
        ASSERT_EQ(frame.m_protocol.Handshake(), 1);
        ASSERT_EQ(frame.m_protocol.ReadDeviceInfo(), 1);
        ASSERT_EQ(frame.m_protocol.ReadBoardSettings(), 1);
    }
    void TearDown() override {
        frame.CloseLink();
        board->Stop();
        UseBuiltinResources(OrvixBuiltinResources());
        SetAssetFolder("");
    }
    // A click into the field's text (left of a spin field's buttons), all
    // of it selected, `text` typed over it.
    void TypeInto(wxWindow* field, const std::string& text) {
        // Away first, so that the field's getting the keyboard shows the
        // click has arrived.
        if (wxWindow::FindFocus() == field) {
            keys.Type(XK_Tab);
            ASSERT_TRUE(test::PumpUntil([&] { return wxWindow::FindFocus() != field; }, 20s)) << keys.FocusName();
        }
        const wxRect r = field->GetScreenRect();
        keys.Click(r.x + std::min(12, r.width / 4), r.y + r.height / 2);
        ASSERT_TRUE(test::PumpUntil([&] { return wxWindow::FindFocus() == field; }, 20s)) << keys.FocusName();
        // The old text rubbed out to its end, then the new one typed.
        keys.Type(XK_End);
        for (size_t n = Shown(field).size(); n > 0; --n) keys.Type(XK_BackSpace);
        ASSERT_TRUE(test::PumpUntil([&] { return Shown(field).empty(); }, 20s)) << Shown(field);
        keys.TypeText(text);
        ASSERT_TRUE(test::PumpUntil([&] { return Shown(field) == text; }, 20s)) << Shown(field) << " for " << text;
    }
    void ClickOn(wxWindow* w) {
        const wxRect r = w->GetScreenRect();
        keys.Click(r.x + r.width / 2, r.y + r.height / 2);
    }
    test::XKeys keys;
    test::RecordingUi ui;
    linktest::Pty pty;
    std::unique_ptr<boardsim::SimBoard> board;
    CLinkFrame frame;
};

TEST_F(BoardFields, ATypedValueOutOfItsRangeIsNamedAndNothingReachesTheBoard) {
    auto* owned = new CBoardInfoDlg(nullptr, frame, false);
    const std::unique_ptr<CBoardInfoDlg, void (*)(CBoardInfoDlg*)> destroy(owned, [](CBoardInfoDlg* d) {
        d->Destroy();
        test::PumpFor(200ms);
    });
    CBoardInfoDlg& dlg = *owned;
    dlg.m_deviceInfo = frame.m_protocol.m_deviceInfo;
    BoardSettings s = frame.m_protocol.m_boardSettings;
    // A module and format the model takes, so that a value in range goes out.
    s.width = 8;
    s.height = 4;
    s.imageFormat = 32;
    s.moduleType = 0;
    s.baudRate = 115200;
    s.runMode = 0;
    s.bootDelay = 3;
    s.openTime = PackBcdTime(7, 30);
    s.closeTime = PackBcdTime(22, 0);
    dlg.m_settings = s;
    dlg.m_bUnlocked = 1;
    dlg.InitDialog();
    dlg.Show();
    dlg.Raise();
    ASSERT_TRUE(test::PumpUntil([&] { return dlg.IsShownOnScreen() && dlg.IsActive(); }, 20s));
    test::PumpFor(300ms);
    wxWindow* send = dlg.FindWindow(CBoardInfoDlg::IDC_SEND);
    ASSERT_TRUE(send && send->IsEnabled());

    struct Case {
        int field;
        std::string typed;
        unsigned label;  // the dialog text naming the field
        std::string low, high, unit;
    };
    const std::string seconds = LoadResString(62873);
    const Case cases[] = {
        {CBoardInfoDlg::IDC_BOOT_DELAY, "5x", 11232, "0", "255", seconds},
        {CBoardInfoDlg::IDC_BOOT_DELAY, "", 11232, "0", "255", seconds},
        {CBoardInfoDlg::IDC_BOOT_DELAY, "256", 11232, "0", "255", seconds},
        {CBoardInfoDlg::IDC_BOOT_DELAY, "-1", 11232, "0", "255", seconds},
        {CBoardInfoDlg::IDC_BOOT_DELAY, "18446744073709551621", 11232, "0", "255", seconds},
        {CBoardInfoDlg::IDC_OPEN_HOUR, "30", 11029, "0", "23", LoadDialogText(176, 11129)},
        {CBoardInfoDlg::IDC_CLOSE_MINUTE, "60", 11031, "0", "59", LoadDialogText(176, 11132)},
        {CBoardInfoDlg::IDC_OPEN_MINUTE, "-1", 11029, "0", "59", LoadDialogText(176, 11130)},
        {CBoardInfoDlg::IDC_BLOCK_LIMIT, "128", 11035, "-128", "127", ""},
        {CBoardInfoDlg::IDC_BLOCK_WIDTH, "w", 11027, "-32768", "32767", ""},
        // The size's spin fields, whose own handler never puts the last
        // number back over what was typed.
        {CBoardInfoDlg::IDC_WIDTH, "0", 11025, "1", SpinMax(dlg, CBoardInfoDlg::IDC_WIDTH), LoadResString(62874)},
        {CBoardInfoDlg::IDC_WIDTH, "", 11025, "1", SpinMax(dlg, CBoardInfoDlg::IDC_WIDTH), LoadResString(62874)},
        {CBoardInfoDlg::IDC_HEIGHT, "0", 11026, "1", SpinMax(dlg, CBoardInfoDlg::IDC_HEIGHT), LoadResString(62874)},
    };
    const size_t readBefore = board->BytesRead();
    const size_t requestsBefore = board->Requests().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " '" + c.typed + "'");
        wxWindow* field = dlg.FindWindow(c.field);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->IsEnabled());
        const std::string before = Shown(field);
        TypeInto(field, c.typed);
        ui.messages.clear();
        ClickOn(send);
        ASSERT_TRUE(test::PumpUntil([&] { return !ui.messages.empty(); }, 20s)) << "no box";
        const std::string box = ui.messages[0].text;
        EXPECT_NE(box.find(FieldName(LoadDialogText(176, c.label))), std::string::npos) << box;
        EXPECT_NE(box.find(" " + c.low + " "), std::string::npos) << box;
        EXPECT_NE(box.find(" " + c.high), std::string::npos) << box;
        if (!c.unit.empty()) {
            EXPECT_NE(box.find("(" + c.unit + ")"), std::string::npos) << box;
        }
        // The field still shows what was typed, and has the keyboard again.
        EXPECT_EQ(Shown(field), c.typed);
        EXPECT_TRUE(test::PumpUntil([&] { return wxWindow::FindFocus() == field; }, 20s)) << keys.FocusName();
        EXPECT_EQ(ui.messages.size(), 1u);
        // Nothing reached the board: no byte read, no request, no download.
        EXPECT_EQ(board->BytesRead(), readBefore);
        EXPECT_EQ(board->PendingBytes(), 0u);
        EXPECT_EQ(board->Requests().size(), requestsBefore);
        EXPECT_TRUE(board->Downloads().empty());
        TypeInto(field, before);
    }

    // A text left standing gives way to the number an arrow key steps to.
    {
        wxWindow* hour = dlg.FindWindow(CBoardInfoDlg::IDC_OPEN_HOUR);
        TypeInto(hour, "30");
        keys.Type(XK_Up);
        EXPECT_TRUE(test::PumpUntil([&] { return Shown(hour) == "8"; }, 20s)) << Shown(hour);
        TypeInto(hour, "7");
    }

    // A number in range, typed the same way, is what the board stores:
    // with blanks around it or a leading zero too, as the check takes it,
    // never 0 for a text the check let pass.
    struct Taken {
        int field;
        std::string typed;
        int stored;
        int (*read)(const BoardSettings&);
    };
    const auto bootDelay = [](const BoardSettings& b) { return int{b.bootDelay}; };
    const Taken taken[] = {
        {CBoardInfoDlg::IDC_BOOT_DELAY, "9", 9, bootDelay},
        {CBoardInfoDlg::IDC_BOOT_DELAY, "12 ", 12, bootDelay},
        {CBoardInfoDlg::IDC_BOOT_DELAY, " 07", 7, bootDelay},
        {CBoardInfoDlg::IDC_BLOCK_WIDTH, "3 ", 3, [](const BoardSettings& b) { return int{b.blockWidth}; }},
        {CBoardInfoDlg::IDC_WIDTH, "6", 6, [](const BoardSettings& b) { return int{b.width}; }},
    };
    for (const Taken& t : taken) {
        SCOPED_TRACE(std::to_string(t.field) + " '" + t.typed + "'");
        const size_t downloads = board->Downloads().size();
        TypeInto(dlg.FindWindow(t.field), t.typed);
        ui.messages.clear();
        ClickOn(send);
        ASSERT_TRUE(test::PumpUntil([&] { return board->Downloads().size() > downloads && !ui.messages.empty(); }, 20s));
        const std::vector<uint8_t> stored = board->StoredFile();
        ASSERT_GE(stored.size(), 2 + BoardSettings::kSize);  // after the command's two bytes
        BoardSettings got;
        ASSERT_TRUE(got.Decode(std::span<const uint8_t>(stored).subspan(2, BoardSettings::kSize)));
        EXPECT_EQ(t.read(got), t.stored);
        EXPECT_EQ(ui.messages.back().text, LoadResString(61487));
    }
}

} // namespace
} // namespace orvix
