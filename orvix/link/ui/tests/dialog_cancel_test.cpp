// Cancel in the board dialogs: every button that waits for the board shows
// the wait window, and its Cancel, the dialog's own Cancel or its close box
// end the exchange. The board on the pseudo-terminal has gone silent when
// the button is pressed; it wakes right after the Cancel and answers what
// it was sent. Nothing more may reach it, and no answer is shown.
#include "orvix/link/ui/board_info_dlg.h"
#include "orvix/link/ui/colour_adjust_dlg.h"
#include "orvix/link/ui/no_accident_dlg.h"
#include "orvix/link/ui/package_dialogs.h"
#include "orvix/link/ui/special_size_dlg.h"
#include "orvix/link/ui/test_adjust_dlg.h"

#include "orvix/controls/testing/gui_pump.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "pty_harness.h"
#include "sane_settings.h"
#include "resources/orvix_resources.h"
#include "sim_board.h"
#include "transfer_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orvix {
namespace {

constexpr int kPort = 43;

struct Rig {
    test::RecordingUi ui;
    linktest::Pty pty;
    std::unique_ptr<boardsim::SimBoard> board;
    CLinkFrame frame;
    Rig() {
        UseBuiltinResources(OrvixBuiltinResources());
        boardsim::Config config;
        config.modelCode = 0xDB22;
        board = std::make_unique<boardsim::SimBoard>(pty.TakeMaster(), config);
        board->Start();
        linktest::MapPort(kPort, pty.path);
        // Only the Cancel ends a wait this long.
        frame.m_protocol.m_nReplyTimeoutMs = 60000;
        frame.m_protocol.m_sleep = [](int) {};
        frame.m_protocol.m_nBlockSize = 64;
        EXPECT_TRUE(frame.OpenLink(kPort, 115200));
        EXPECT_EQ(frame.m_protocol.Handshake(), 1);
        EXPECT_EQ(frame.m_protocol.ReadDeviceInfo(), 1);
        EXPECT_EQ(frame.m_protocol.ReadBoardSettings(), 1);
    }
    ~Rig() {
        frame.CloseLink();
        board->Stop();
    }
};

enum class Way { WaitWindow, DialogCancel, CloseBox };

struct Case {
    const char* name;
    Way way;
    // Makes the dialog and presses its button; `dialog` receives it.
    std::function<void(Rig&, std::unique_ptr<wxDialog>& dialog)> press;
};

// `made` shown, after `set` filled what its opener fills.
template <class Dlg>
Dlg& Made(std::unique_ptr<wxDialog>& dialog, Dlg* made, const std::function<void(Dlg&)>& set = {}) {
    dialog.reset(made);
    if (set) set(*made);
    made->InitDialog();
    made->Show();
    return *made;
}

CBoardInfoDlg& BoardInfo(Rig& rig, std::unique_ptr<wxDialog>& dialog) {
    auto& dlg = Made<CBoardInfoDlg>(dialog, new CBoardInfoDlg(nullptr, rig.frame, true), [&](CBoardInfoDlg& d) {
        d.m_deviceInfo = rig.frame.m_protocol.m_deviceInfo;
        d.m_settings = linktest::SaneSettings(rig.frame.m_protocol.m_boardSettings);
    });
    dlg.m_bUnlocked = 1;
    dlg.UpdateControlStates();
    return dlg;
}

// An accident-free dialog (`Dlg`) on an open link.
template <class Dlg>
Dlg& AccidentFree(Rig& rig, std::unique_ptr<wxDialog>& dialog) {
    auto& dlg = Made(dialog, new Dlg(nullptr, rig.frame, true));
    dlg.m_bLinkOpen = 1;
    return dlg;
}

const Case kCases[] = {
    {"Board Settings: Send, the dialog's Cancel", Way::DialogCancel,
     [](Rig& rig, std::unique_ptr<wxDialog>& d) { BoardInfo(rig, d).OnSend(); }},
    {"Board Settings: Send, the wait window's Cancel", Way::WaitWindow,
     [](Rig& rig, std::unique_ptr<wxDialog>& d) { BoardInfo(rig, d).OnSend(); }},
    {"Board Settings: read again, the close box", Way::CloseBox,
     [](Rig& rig, std::unique_ptr<wxDialog>& d) { BoardInfo(rig, d).OnGetInfo(); }},
    {"Special size: Send", Way::WaitWindow,
     [](Rig& rig, std::unique_ptr<wxDialog>& d) {
         Made<CSpecialSizeDlg>(d, new CSpecialSizeDlg(nullptr, rig.frame, true), [&](CSpecialSizeDlg& dlg) {
             dlg.m_deviceInfo = rig.frame.m_protocol.m_deviceInfo;
             dlg.m_specialInfo.width = 4;
             dlg.m_specialInfo.height = 2;
         }).OnSend();
     }},
    {"Colour adjustment: module values", Way::DialogCancel,
     [](Rig& rig, std::unique_ptr<wxDialog>& d) {
         // Values the board accepts (the simulated record's are not: they
         // would be refused before anything is sent).
         BoardSettings s = rig.frame.m_protocol.m_boardSettings;
         s.moduleRed = s.moduleGreen = s.moduleBlue = 50;
         s.moduleZeroPoint = s.moduleContrast = s.moduleGamma = s.moduleIntensity = 100;
         Made(d, new CColorAdjustDlg(nullptr, rig.frame, s)).OnSendModule();
     }},
    {"Colour adjustment: store", Way::WaitWindow,
     [](Rig& rig, std::unique_ptr<wxDialog>& d) {
         Made(d, new CColorAdjustDlg(nullptr, rig.frame, rig.frame.m_protocol.m_boardSettings)).OnSave();
     }},
    {"Test adjustment: next pattern", Way::CloseBox,
     [](Rig& rig, std::unique_ptr<wxDialog>& d) {
         auto& dlg = Made(d, new CTestAdjustDlg(nullptr, rig.frame));
         dlg.m_beep = [](int, int) { ADD_FAILURE() << "a beep after the Cancel"; };
         dlg.SendTest(11);
     }},
    {"Accident-free: read", Way::WaitWindow,
     [](Rig& rig, std::unique_ptr<wxDialog>& d) { AccidentFree<CNoAccidentDlg>(rig, d).OnGetInfo(); }},
    {"Accident-free: send", Way::DialogCancel,
     [](Rig& rig, std::unique_ptr<wxDialog>& d) { AccidentFree<CNoAccidentDlg>(rig, d).OnSend(); }},
    {"Departmental accident-free: send", Way::WaitWindow,
     [](Rig& rig, std::unique_ptr<wxDialog>& d) { AccidentFree<CDeptNoAccidentDlg>(rig, d).OnSend(); }},
    {"Program transfer: versions", Way::CloseBox,
     [](Rig& rig, std::unique_ptr<wxDialog>& d) {
         Made(d, new CProgramSendDlg(nullptr, rig.frame)).OnVersionInfo();
     }},
};

TEST(DialogCancel, NothingReachesTheBoardAfterTheCancelAndNoAnswerIsShown) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        std::unique_ptr<wxDialog> dialog;
        rig.ui.messages.clear();
        rig.board->Hold(true);
        bool cancelled = false;
        size_t onTheLine = 0;
        std::string waitTitle;
        rig.ui.onPump = [&] {
            if (cancelled || rig.board->PendingBytes() == 0 || rig.frame.GetOutQueueCount() != 0) return;
            // The request is on the line and the board is silent.
            cancelled = true;
            onTheLine = rig.board->BytesRead() + rig.board->PendingBytes();
            if (!rig.ui.progressTitles.empty()) waitTitle = rig.ui.progressTitles.back();
            switch (c.way) {
            case Way::WaitWindow: rig.ui.CancelProgress(); break;
            case Way::DialogCancel: {
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(dialog.get());
                dialog->ProcessWindowEvent(click);
                break;
            }
            case Way::CloseBox: dialog->Close(); break;
            }
            // The board wakes and answers what reached it.
            rig.board->Hold(false);
        };
        c.press(rig, dialog);
        const bool shownAfter = dialog->IsShown();
        rig.ui.onPump = nullptr;
        ASSERT_TRUE(cancelled) << "the button sent nothing to the board";
        EXPECT_EQ(waitTitle, dialog->GetTitle().utf8_string()) << "the wait window is up while the board is silent";
        // The board has read all that came, and that is what was there at
        // the Cancel.
        EXPECT_TRUE(test::PumpUntil([&] { return rig.board->PendingBytes() == 0; }, 10000));
        test::PumpUntil([] { return false; }, 300);
        EXPECT_EQ(rig.board->PendingBytes() + rig.board->BytesRead(), onTheLine) << "bytes after the Cancel";
        EXPECT_TRUE(rig.board->Downloads().empty() || !rig.board->Downloads().back().ended) << "an end frame";
        for (const test::RecordedMessage& m : rig.ui.messages) ADD_FAILURE() << "box after the Cancel: " << m.text;
        EXPECT_FALSE(rig.frame.ExchangeRunning());
        EXPECT_FALSE(rig.frame.m_bCommandCancelled) << "the next button starts afresh";
        // A stop ends the exchange, not the dialog.
        EXPECT_TRUE(shownAfter);
    }
}

// After a cancelled exchange the same dialog's next button reaches the
// board again.
TEST(DialogCancel, TheNextButtonStartsAfresh) {
    Rig rig;
    std::unique_ptr<wxDialog> dialog;
    CBoardInfoDlg& dlg = BoardInfo(rig, dialog);
    rig.board->Hold(true);
    rig.ui.onPump = [&] {
        if (rig.board->PendingBytes() == 0) return;
        rig.ui.CancelProgress();
        rig.board->Hold(false);
    };
    dlg.OnSend();
    rig.ui.onPump = nullptr;
    EXPECT_TRUE(rig.ui.messages.empty());
    rig.frame.m_protocol.m_nReplyTimeoutMs = linktest::kHeardTimeoutMs;
    dlg.OnSend();
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, LoadResString(61487));
    EXPECT_FALSE(rig.board->StoredFile().empty());
}

} // namespace
} // namespace orvix
