// The board's service dialogs under Xvfb, driven by their controls against
// a simulated board on a pseudo-terminal: special size, colour and test
// adjustment, and the two no-accident dialogs. What the board receives is
// compared with an independent Python build of the command's bytes.
#include "orvix/link/ui/board_service_dialogs.h"
#include "orvix/link/ui/colour_adjust_dlg.h"
#include "orvix/link/ui/no_accident_dlg.h"
#include "orvix/link/ui/password_dialogs.h"
#include "orvix/link/ui/special_size_dlg.h"
#include "orvix/link/ui/test_adjust_dlg.h"

#include "orvix/controls/testing/gui_shots.h"
#include "orvix/link/board_commands.h"
#include "orvix/link/link_constants.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "pty_harness.h"
#include "resources/orvix_resources.h"
#include "sim_board.h"
#include "transfer_rig.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace orvix {
namespace {

constexpr int kPort = 43;

struct Rig {
    test::RecordingUi ui;
    linktest::Pty pty;
    std::unique_ptr<boardsim::SimBoard> board;
    CLinkFrame frame;
    // Every reply of the reads below is heard; a test sets the short
    // time-out itself around a step its board leaves unanswered.
    explicit Rig(boardsim::Config config = {}, int timeoutMs = linktest::kHeardTimeoutMs) {
        UseBuiltinResources(OrvixBuiltinResources());
        board = std::make_unique<boardsim::SimBoard>(pty.TakeMaster(), config);
        board->Start();
        linktest::MapPort(kPort, pty.path);
        frame.m_protocol.m_nReplyTimeoutMs = timeoutMs;
        frame.m_protocol.m_sleep = [](int) {};
        frame.m_protocol.m_nBlockSize = 512;
        EXPECT_TRUE(frame.OpenLink(kPort, 115200));
        EXPECT_EQ(frame.m_protocol.Handshake(), 1);
        EXPECT_EQ(frame.m_protocol.ReadDeviceInfo(), 1);
        EXPECT_EQ(frame.m_protocol.ReadBoardSettings(), 1);
        ui.messages.clear();
    }
    ~Rig() {
        frame.CloseLink();
        board->Stop();
    }
};

template <class T>
T* Find(wxWindow& dlg, int id) {
    T* w = dynamic_cast<T*>(dlg.FindWindow(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

// As the user: typing into an edit, choosing from a list, clicking.
void Type(wxWindow& dlg, int id, const std::string& text) { Find<wxTextCtrl>(dlg, id)->SetValue(wxString::FromUTF8(text)); }
std::string EditText(wxWindow& dlg, int id) { return Find<wxTextCtrl>(dlg, id)->GetValue().utf8_string(); }
void Choose(wxWindow& dlg, int id, int position) {
    wxChoice* c = Find<wxChoice>(dlg, id);
    c->SetSelection(position);
    wxCommandEvent e(wxEVT_CHOICE, id);
    e.SetEventObject(c);
    e.SetInt(position);
    c->GetEventHandler()->ProcessEvent(e);
}
void Click(wxWindow& dlg, int id) {
    wxWindow* b = dlg.FindWindow(id);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->IsEnabled()) << "button " << id;
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}
void Check(wxWindow& dlg, int id, bool on) {
    wxCheckBox* c = Find<wxCheckBox>(dlg, id);
    c->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, id);
    e.SetEventObject(c);
    e.SetInt(on);
    c->GetEventHandler()->ProcessEvent(e);
}
void PickDate(wxWindow& dlg, int id, int year, int month, int day) {
    auto* p = Find<wxDatePickerCtrl>(dlg, id);
    const wxDateTime d(static_cast<wxDateTime::wxDateTime_t>(day), wxDateTime::Month(month - 1), year);
    p->SetValue(d);
    wxDateEvent e(p, d, wxEVT_DATE_CHANGED);
    p->GetEventHandler()->ProcessEvent(e);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string hex;
    char h[3];
    for (uint8_t b : bytes) {
        std::snprintf(h, sizeof h, "%02x", b);
        hex += h;
    }
    return hex;
}

// One packet built by the Python peer from its fields.
std::string PeerHex(const std::string& line) {
    const std::string in = testing::TempDir() + "orvix-service-peer-" + std::to_string(getpid());
    { std::ofstream(in) << line << "\n"; }
    const std::string cmd = "PYTHONIOENCODING=utf-8 /usr/bin/python3 " + std::string(ORVIX_SOURCE_DIR) +
                            "/tests/board_sim/command_peer.py < " + in;
    std::FILE* pipe = popen(cmd.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buf[8192];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0);
    std::remove(in.c_str());
    out.erase(out.find_last_not_of("\n") + 1);
    return out;
}

// The dialog's picture once it is on screen above the windows before it.
void Shot(wxWindow& dlg, const std::string& name) {
    // Windows destroyed before are gone from the screen first.
    wxTheApp->ProcessIdle();
    dlg.Raise();
    test::PumpUntil([&] { return dlg.IsShownOnScreen(); });
    test::PumpFor(std::chrono::milliseconds(150));
    test::SaveShot(&dlg, name);
}

int Count(const test::RecordingUi& ui, unsigned text) {
    const std::string t = LoadResString(text);
    int n = 0;
    for (const auto& m : ui.messages) n += m.text == t;
    return n;
}

// ---------------------------------------------------------------------------

TEST(SpecialSizeDlg, TypedSizesAreHeldToTheModelAndSentByteForByte) {
    boardsim::Config cfg;
    cfg.modelCode = 0xA149;
    cfg.capabilities = 0x12;  // not a no-accident board, whatever the record says
    Rig rig(cfg);
    bool ran = false;
    CSpecialSizeDlg::Open(nullptr, rig.frame, rig.frame.m_protocol.m_deviceInfo, 0, true, [&](CSpecialSizeDlg& dlg) -> int {
        ran = true;
        dlg.InitDialog();
        dlg.Show();
        EXPECT_EQ(EditText(dlg, CSpecialSizeDlg::IDC_WIDTH), "12");
        EXPECT_EQ(EditText(dlg, CSpecialSizeDlg::IDC_HEIGHT), "4");
        EXPECT_FALSE(Find<wxCheckBox>(dlg, CSpecialSizeDlg::IDC_NO_ACCIDENT)->GetValue())
            << "the capability bit, not the record's flag";
        EXPECT_EQ(Find<wxChoice>(dlg, CSpecialSizeDlg::IDC_APP_TYPE)->GetSelection(), 3);

        // The spins reach 32 and 4; the model takes 12 x 1.
        Type(dlg, CSpecialSizeDlg::IDC_WIDTH, "20");
        EXPECT_EQ(rig.ui.messages.size(), 1u);
        EXPECT_EQ(rig.ui.messages[0].text, LoadResString(61482) + " 12 .   ");
        EXPECT_EQ(rig.ui.messages[0].caption, LoadResString(61481));
        EXPECT_EQ(EditText(dlg, CSpecialSizeDlg::IDC_WIDTH), "12");
        Type(dlg, CSpecialSizeDlg::IDC_HEIGHT, "3");
        EXPECT_EQ(EditText(dlg, CSpecialSizeDlg::IDC_HEIGHT), "1");
        // Pasted with a blank after it, a number is that number, never 0.
        Type(dlg, CSpecialSizeDlg::IDC_WIDTH, "7 ");
        EXPECT_EQ(EditText(dlg, CSpecialSizeDlg::IDC_WIDTH), "7");
        Check(dlg, CSpecialSizeDlg::IDC_NO_ACCIDENT, true);
        Choose(dlg, CSpecialSizeDlg::IDC_APP_TYPE, 4);
        Shot(dlg, "dialog-210-special-size");
        rig.ui.messages.clear();
        Click(dlg, CSpecialSizeDlg::IDC_SEND);
        dlg.Hide();
        return wxID_OK;
    });
    ASSERT_TRUE(ran);
    std::vector<uint8_t> stored = rig.board->StoredFile();
    ASSERT_EQ(stored.size(), 34u);
    // The bytes the dialog does not edit go back as the board sent them.
    const std::vector<uint8_t> special = boardsim::SpecialBytes(cfg);
    EXPECT_TRUE(std::equal(stored.begin() + 11, stored.begin() + 16, special.begin() + 9));
    EXPECT_TRUE(std::equal(stored.begin() + 18, stored.end(), special.begin() + 16));
    std::fill(stored.begin() + 11, stored.begin() + 16, 0);
    std::fill(stored.begin() + 18, stored.end(), 0);
    EXPECT_EQ(Hex(stored), PeerHex("size 5 7 1 7 1 4"));
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, LoadResString(IDS_SEND_INFO_DONE));
}

// A size left empty or typed as 0 is no size: refused naming the field, its
// range and unit, never sent as 1.
TEST(SpecialSizeDlg, AnEmptyOrZeroSizeIsRefusedAndNothingSent) {
    boardsim::Config cfg;
    cfg.modelCode = 0xA149;
    const struct {
        int field;
        const char* typed;
        const char* high;
    } cases[] = {{CSpecialSizeDlg::IDC_WIDTH, "", "12"}, {CSpecialSizeDlg::IDC_WIDTH, "0", "12"},
                 {CSpecialSizeDlg::IDC_HEIGHT, "", "1"}, {CSpecialSizeDlg::IDC_HEIGHT, "0", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " '" + c.typed + "'");
        Rig rig(cfg);
        bool ran = false;
        CSpecialSizeDlg::Open(nullptr, rig.frame, rig.frame.m_protocol.m_deviceInfo, 0, true,
                              [&](CSpecialSizeDlg& dlg) -> int {
            ran = true;
            dlg.InitDialog();
            Type(dlg, c.field, c.typed);
            rig.ui.messages.clear();
            EXPECT_FALSE(dlg.OnSend());
            EXPECT_EQ(EditText(dlg, c.field), c.typed);
            return wxID_OK;
        });
        ASSERT_TRUE(ran);
        ASSERT_EQ(rig.ui.messages.size(), 1u);
        const std::string& box = rig.ui.messages[0].text;
        const std::string label = LoadDialogText(CSpecialSizeDlg::IDD, static_cast<unsigned>(c.field) + 10000);
        EXPECT_NE(box.find(label.substr(0, label.find(' '))), std::string::npos) << box;
        EXPECT_NE(box.find(std::string(" 1")), std::string::npos) << box;
        EXPECT_NE(box.find(c.high), std::string::npos) << box;
        EXPECT_NE(box.find(LoadResString(62874)), std::string::npos) << box;
        EXPECT_TRUE(rig.board->Downloads().empty()) << "nothing reached the board";
    }
}

// A special record the board did not give (silent, or a damaged reply)
// is said before the form shows: the form opens empty (never a size this
// board did not give), Set refuses until width, height and application
// type are entered, and then sends exactly those.
TEST(SpecialSizeDlg, AnUnreadRecordOpensEmptyAndSendsOnlyWhatWasEntered) {
    for (boardsim::Fault fault : {boardsim::Fault::Silence, boardsim::Fault::WrongTrailer}) {
        SCOPED_TRACE(fault == boardsim::Fault::Silence ? "silent" : "damaged");
        boardsim::Config cfg;
        cfg.modelCode = 0xDB22;
        cfg.fault = fault;
        cfg.faultQueries = {QUERY_SPECIAL_INFO};
        cfg.faultCount = 100;
        Rig rig(cfg);
        // Only the silent read is waited out; the damaged reply is heard,
        // and so is every reply to the send that follows.
        if (fault == boardsim::Fault::Silence) rig.frame.m_protocol.m_nReplyTimeoutMs = linktest::kSilentTimeoutMs;
        bool ran = false;
        CSpecialSizeDlg::Open(nullptr, rig.frame, rig.frame.m_protocol.m_deviceInfo, 0, false,
                              [&](CSpecialSizeDlg& dlg) -> int {
            ran = true;
            rig.frame.m_protocol.m_nReplyTimeoutMs = linktest::kHeardTimeoutMs;
            // Said before the user could send anything.
            EXPECT_EQ(rig.ui.messages.size(), 1u);
            if (rig.ui.messages.size() != 1u) return wxID_CANCEL;
            EXPECT_EQ(rig.ui.messages[0].text.rfind(LoadResString(62396), 0), 0u) << rig.ui.messages[0].text;
            // Silence is said so; a board that answered garbage is not
            // called silent nor sent to its cable.
            const bool silent = fault == boardsim::Fault::Silence;
            EXPECT_NE(rig.ui.messages[0].text.find(LoadResString(silent ? 61490 : 62859)), std::string::npos);
            EXPECT_EQ(rig.ui.messages[0].text.find(LoadResString(silent ? 62859 : 61490)), std::string::npos);
            EXPECT_EQ(rig.ui.messages[0].icon, MsgIcon::Warning);
            dlg.InitDialog();
            EXPECT_EQ(EditText(dlg, CSpecialSizeDlg::IDC_WIDTH), "");
            EXPECT_EQ(EditText(dlg, CSpecialSizeDlg::IDC_HEIGHT), "");
            EXPECT_EQ(Find<wxChoice>(dlg, CSpecialSizeDlg::IDC_APP_TYPE)->GetSelection(), wxNOT_FOUND);
            EXPECT_TRUE(Find<wxCheckBox>(dlg, CSpecialSizeDlg::IDC_NO_ACCIDENT)->GetValue())
                << "the capability bit of this board's device record";
            rig.ui.messages.clear();
            // Nothing entered, or not all of it: refused, nothing sent.
            EXPECT_FALSE(dlg.OnSend());
            Type(dlg, CSpecialSizeDlg::IDC_WIDTH, "20");
            Type(dlg, CSpecialSizeDlg::IDC_HEIGHT, "12");
            EXPECT_FALSE(dlg.OnSend());
            EXPECT_EQ(rig.ui.messages.size(), 2u);
            for (const auto& m : rig.ui.messages) EXPECT_EQ(m.text, LoadResString(62397));
            rig.ui.messages.clear();
            Type(dlg, CSpecialSizeDlg::IDC_WIDTH, "1025");
            EXPECT_EQ(EditText(dlg, CSpecialSizeDlg::IDC_WIDTH), "1024");
            EXPECT_EQ(rig.ui.messages.size(), 1u);
            Type(dlg, CSpecialSizeDlg::IDC_HEIGHT, "480");
            Choose(dlg, CSpecialSizeDlg::IDC_APP_TYPE, 2);
            // 1024 x 480 modules do not fit the record's 16-bit cell count.
            EXPECT_FALSE(dlg.OnSend());
            EXPECT_EQ(rig.ui.messages.size(), 2u);
            EXPECT_TRUE(rig.board->Downloads().empty());
            Type(dlg, CSpecialSizeDlg::IDC_WIDTH, "20");
            Type(dlg, CSpecialSizeDlg::IDC_HEIGHT, "12");
            Check(dlg, CSpecialSizeDlg::IDC_NO_ACCIDENT, false);
            EXPECT_TRUE(dlg.OnSend());
            return wxID_OK;
        });
        ASSERT_TRUE(ran);
        // Only what was entered; every byte the board never gave is 0.
        EXPECT_EQ(Hex(rig.board->StoredFile()), PeerHex("size 5 20 12 240 0 2"));
    }
}

// ---------------------------------------------------------------------------

BoardSettings CalibrationSettings(const BoardSettings& read) {
    BoardSettings s = read;
    s.moduleRed = 90; s.moduleGreen = 80; s.moduleBlue = 70; s.moduleExtra = 0xBEEF; s.moduleZeroPoint = 100;
    s.moduleContrast = 120; s.moduleGamma = 110; s.moduleIntensity = 150;
    s.videoBrightness = 50; s.videoContrast = 60; s.videoSaturation = 70; s.videoHue = 80; s.videoLeft = 1;
    s.videoTop = 2; s.videoRight = 30; s.videoBottom = 40; s.videoInput = 2; s.videoScale = 3; s.videoSignalDiff = 9;
    return s;
}

// A value outside what the board accepts is refused with a box naming the
// field and its range, the edit left as typed and nothing sent; what is in
// range goes out as the peer builds it, the window's sides put in order.
TEST(ColourAdjustDlg, ValuesOutOfRangeAreRefusedAndTheRestSentAsThePeerBuildsThem) {
    Rig rig;
    CColorAdjustDlg dlg(nullptr, rig.frame, CalibrationSettings(rig.frame.m_protocol.m_boardSettings));
    dlg.InitDialog();
    dlg.Show();
    EXPECT_EQ(EditText(dlg, CColorAdjustDlg::IDC_RED), "90");
    EXPECT_EQ(Find<wxChoice>(dlg, CColorAdjustDlg::IDC_INPUT)->GetSelection(), 1);
    EXPECT_EQ(Find<wxChoice>(dlg, CColorAdjustDlg::IDC_SCALE)->GetSelection(), 2);
    Shot(dlg, "dialog-241-colour-adjust");

    struct Refusal {
        int field;
        const char* typed;
        const char* range;  // "low" and "high" the box names
        const char* high;
        int send;
    };
    const Refusal refusals[] = {
        {CColorAdjustDlg::IDC_RED, "5", "10", "100", CColorAdjustDlg::IDC_SEND_MODULE},
        {CColorAdjustDlg::IDC_INTENSITY, "0", "1", "150", CColorAdjustDlg::IDC_SEND_MODULE},
        {CColorAdjustDlg::IDC_GAMMA, "151", "10", "150", CColorAdjustDlg::IDC_SEND_MODULE},
        {CColorAdjustDlg::IDC_GREEN, "8o", "10", "100", CColorAdjustDlg::IDC_SEND_MODULE},
        {CColorAdjustDlg::IDC_SIGNAL_DIFF, "-4", "0", "255", CColorAdjustDlg::IDC_SEND_VIDEO},
        {CColorAdjustDlg::IDC_SIGNAL_DIFF, "300", "0", "255", CColorAdjustDlg::IDC_SEND_VIDEO},
        {CColorAdjustDlg::IDC_VIDEO_HUE, "201", "10", "200", CColorAdjustDlg::IDC_SEND_VIDEO},
        {CColorAdjustDlg::IDC_LEFT, "", "0", "65535", CColorAdjustDlg::IDC_SEND_VIDEO},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.typed);
        const std::string before = EditText(dlg, r.field);
        Type(dlg, r.field, r.typed);
        rig.ui.messages.clear();
        Click(dlg, r.send);
        ASSERT_EQ(rig.ui.messages.size(), 1u);
        const std::string& box = rig.ui.messages[0].text;
        const std::string label = LoadDialogText(CColorAdjustDlg::IDD, static_cast<unsigned>(r.field) + 10000);
        EXPECT_NE(box.find(label), std::string::npos) << box;
        EXPECT_NE(box.find(std::string(" ") + r.range), std::string::npos) << box;
        EXPECT_NE(box.find(r.high), std::string::npos) << box;
        EXPECT_EQ(EditText(dlg, r.field), r.typed);
        EXPECT_TRUE(rig.board->Downloads().empty()) << "nothing reached the board";
        Type(dlg, r.field, before);
    }

    Type(dlg, CColorAdjustDlg::IDC_RED, "10");
    Type(dlg, CColorAdjustDlg::IDC_INTENSITY, "1");
    Type(dlg, CColorAdjustDlg::IDC_GAMMA, "150");
    rig.ui.messages.clear();
    Click(dlg, CColorAdjustDlg::IDC_SEND_MODULE);
    EXPECT_EQ(Hex(rig.board->StoredFile()), PeerHex("module 10 80 70 48879 100 120 150 1"));
    EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_DONE), 1);

    Type(dlg, CColorAdjustDlg::IDC_LEFT, "300");
    Type(dlg, CColorAdjustDlg::IDC_RIGHT, "100");
    Type(dlg, CColorAdjustDlg::IDC_SIGNAL_DIFF, "0");
    Type(dlg, CColorAdjustDlg::IDC_VIDEO_HUE, "200");
    Choose(dlg, CColorAdjustDlg::IDC_INPUT, 2);
    Choose(dlg, CColorAdjustDlg::IDC_SCALE, 4);
    Click(dlg, CColorAdjustDlg::IDC_SEND_VIDEO);
    EXPECT_EQ(EditText(dlg, CColorAdjustDlg::IDC_LEFT), "100");
    EXPECT_EQ(EditText(dlg, CColorAdjustDlg::IDC_RIGHT), "300");
    EXPECT_EQ(Hex(rig.board->StoredFile()), PeerHex("video 50 60 70 200 100 2 300 40 3 5 0"));

    Type(dlg, CColorAdjustDlg::IDC_SIGNAL_DIFF, "255");
    Click(dlg, CColorAdjustDlg::IDC_SEND_VIDEO);
    EXPECT_EQ(rig.board->StoredFile()[2 + 18], 255);

    Click(dlg, CColorAdjustDlg::IDC_SAVE);
    EXPECT_EQ(rig.board->StoredFile(), (std::vector<uint8_t>{0x1F, 0x07}));
    EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_DONE), 4);
    dlg.Destroy();
}

// A value with blanks around it or a leading zero passes the check as its
// number, and that number goes out: the bytes of the plain number, never
// those of 0 raised to the range's end.
TEST(ColourAdjustDlg, ANumberAsTheCheckTakesItIsTheNumberSent) {
    const struct {
        int field, send;
        const char *plain, *typed;
    } cases[] = {
        {CColorAdjustDlg::IDC_RED, CColorAdjustDlg::IDC_SEND_MODULE, "50", "50 "},
        {CColorAdjustDlg::IDC_INTENSITY, CColorAdjustDlg::IDC_SEND_MODULE, "120", " 120\t"},
        {CColorAdjustDlg::IDC_SIGNAL_DIFF, CColorAdjustDlg::IDC_SEND_VIDEO, "7", "007 "},
    };
    Rig rig;
    CColorAdjustDlg dlg(nullptr, rig.frame, CalibrationSettings(rig.frame.m_protocol.m_boardSettings));
    dlg.InitDialog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(dlg, c.field, c.plain);
        Click(dlg, c.send);
        const std::vector<uint8_t> plain = rig.board->StoredFile();
        ASSERT_FALSE(plain.empty());
        rig.ui.messages.clear();
        Type(dlg, c.field, c.typed);
        Click(dlg, c.send);
        EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_DONE), 1);
        EXPECT_EQ(Hex(rig.board->StoredFile()), Hex(plain));
        EXPECT_EQ(EditText(dlg, c.field), c.plain);
    }
    dlg.Destroy();
}

// A board that refuses gets "Sending to the board failed."; a silent one
// the text that also sends the user to the cable.
TEST(ColourAdjustDlg, ARefusingOrSilentBoardGetsAFailureBox) {
    const std::pair<boardsim::Fault, unsigned> cases[] = {{boardsim::Fault::RefuseEnd, IDS_SEND_INFO_FAILED},
                                                           {boardsim::Fault::Silence, IDS_SEND_INFO_LINK_FAILED}};
    for (const auto& [fault, text] : cases) {
        boardsim::Config cfg;
        cfg.fault = fault;
        cfg.faultQueries = {0xA8};
        cfg.faultCount = 100;
        Rig rig(cfg);
        // The refusal is heard; only the silent board is waited out.
        if (fault == boardsim::Fault::Silence) rig.frame.m_protocol.m_nReplyTimeoutMs = linktest::kSilentTimeoutMs;
        CColorAdjustDlg dlg(nullptr, rig.frame, CalibrationSettings(rig.frame.m_protocol.m_boardSettings));
        dlg.InitDialog();
        Click(dlg, CColorAdjustDlg::IDC_SEND_MODULE);
        EXPECT_EQ(Count(rig.ui, text), 1);
        EXPECT_EQ(rig.ui.messages.size(), 1u);
        EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_DONE), 0);
        EXPECT_FALSE(rig.frame.m_protocol.m_bExchangeActive);
        dlg.Destroy();
    }
}

// ---------------------------------------------------------------------------

TEST(TestAdjustDlg, EachButtonSendsItsActionAndBeepsOrAnswersTheFailure) {
    struct Case { int button; uint8_t action; };
    const Case cases[] = {{CTestAdjustDlg::IDC_AUTO, 0}, {CTestAdjustDlg::IDC_MANUAL, 3},
                          {CTestAdjustDlg::IDC_POSITION, 4}, {CTestAdjustDlg::IDC_NEXT, 11},
                          {CTestAdjustDlg::IDC_PREVIOUS, 12}};
    Rig rig;
    CTestAdjustDlg dlg(nullptr, rig.frame);
    std::vector<std::pair<int, int>> beeps;
    dlg.m_beep = [&](int hz, int ms) { beeps.emplace_back(hz, ms); };
    dlg.Show();
    Shot(dlg, "dialog-325-test-adjust");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        beeps.clear();
        Click(dlg, c.button);
        EXPECT_EQ(Hex(rig.board->StoredFile()), PeerHex("test " + std::to_string(c.action)));
        EXPECT_EQ(beeps, (std::vector<std::pair<int, int>>{{4000, 200}}));
    }
    EXPECT_TRUE(rig.ui.messages.empty()) << "a step the board took is a beep, not a box";
    dlg.Destroy();

    boardsim::Config refusing;
    refusing.fault = boardsim::Fault::RefuseEnd;
    refusing.faultQueries = {0xA8};
    refusing.faultCount = 100;
    Rig bad(refusing, 400);
    CTestAdjustDlg failing(nullptr, bad.frame);
    int count = 0;
    failing.m_beep = [&](int, int) { ++count; };
    Click(failing, CTestAdjustDlg::IDC_NEXT);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Count(bad.ui, IDS_SEND_INFO_FAILED), 1);
    failing.Destroy();
}

// ---------------------------------------------------------------------------

TEST(NoAccidentDlg, OpeningAndOkLeaveTheRecordAsItWas) {
    Rig rig;
    NoAccidentRecord record = NoAccidentRecord::Defaults(240305);
    record.achievedLow = 25;  // 25 hours, shown in days
    record.unit = 0;
    CNoAccidentDlg dlg(nullptr, rig.frame, true);
    dlg.m_bLinkOpen = 1;
    dlg.m_record = record;
    dlg.InitDialog();
    dlg.Show();
    test::PumpEvents();
    EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_ACHIEVED), "1");
    EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_TARGET), "10000");
    EXPECT_EQ(Find<wxStaticText>(dlg, CNoAccidentDlg::IDC_TARGET_UNIT)->GetLabel().utf8_string(), "일");
    Shot(dlg, "dialog-228-no-accident");
    EXPECT_EQ(dlg.m_record, record) << "showing converts nothing";
    EXPECT_EQ(dlg.m_strHelp, LoadResString(61535));
    wxFocusEvent focus(wxEVT_SET_FOCUS, CNoAccidentDlg::IDC_TARGET);
    dlg.FindWindow(CNoAccidentDlg::IDC_TARGET)->GetEventHandler()->ProcessEvent(focus);
    EXPECT_EQ(Find<wxStaticText>(dlg, CNoAccidentDlg::IDC_HELP)->GetLabel().utf8_string(), "\n" + LoadResString(61517));
    // Switching the unit shows the hours; still nothing converted.
    Choose(dlg, CNoAccidentDlg::IDC_UNIT, 1);
    EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_TARGET), "240000");
    EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_ACHIEVED), "25");
    Choose(dlg, CNoAccidentDlg::IDC_UNIT, 0);
    EXPECT_EQ(dlg.m_record, record);
    EXPECT_EQ(rig.ui.messages.size(), 0u);
    dlg.Destroy();
}

TEST(NoAccidentDlg, EditedValuesAreSentAsThePeerBuildsThemAndBecomeTheEngines) {
    Rig rig;
    CNoAccidentDlg dlg(nullptr, rig.frame, false);
    dlg.m_bLinkOpen = 1;
    dlg.m_record = NoAccidentRecord::Defaults(240305);
    dlg.m_today = [] { return 250617u; };
    dlg.InitDialog();
    Type(dlg, CNoAccidentDlg::IDC_TARGET, "125000000");   // days: 3000000000 hours
    Type(dlg, CNoAccidentDlg::IDC_ACHIEVED, "0");
    Type(dlg, CNoAccidentDlg::IDC_INCREMENT, "1");        // 24 hours
    PickDate(dlg, CNoAccidentDlg::IDC_EXPECTED_DATE, 2031, 12, 24);
    PickDate(dlg, CNoAccidentDlg::IDC_START_DATE, 2025, 1, 2);
    EXPECT_EQ(dlg.m_record.targetHigh, 3);
    EXPECT_EQ(dlg.m_record.targetLow, 0);
    Click(dlg, CNoAccidentDlg::IDC_SEND);
    EXPECT_EQ(Hex(rig.board->StoredFile()), PeerHex("noaccident 3000000000 0 24 311224 250102 0 250617"));
    EXPECT_EQ(rig.frame.m_protocol.m_noAccident, dlg.m_record);
    EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_DONE), 1);

    // Reading the board's record back into the dialog.
    Click(dlg, CNoAccidentDlg::IDC_GET_INFO);
    EXPECT_EQ(dlg.m_record.achievedLow, 1200);
    EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_ACHIEVED), "1200") << "the board's record is in hours";
    dlg.Destroy();
}

// The dialog opened on an open link on 17 June 2025, and its Read pressed.
void OpenAndRead(CNoAccidentDlg& dlg) {
    dlg.m_bLinkOpen = 1;
    dlg.m_today = [] { return 250617u; };
    dlg.InitDialog();
    Click(dlg, CNoAccidentDlg::IDC_GET_INFO);
}

// What the user sees is what the board gets: a board holding 1234 achieved
// hours (and a target and an increment that are no whole days) shows them in
// days, and Send writes those whole days back.
TEST(NoAccidentDlg, SendWritesTheWholeDaysShownBackToTheBoard) {
    boardsim::Config cfg;
    for (uint32_t v : {240005u, 0u, 1234u, 0u, 25u, 0u, 251231u, 250101u, 0u, 250315u, 0u, 0u})
        for (int b = 0; b < 4; ++b) cfg.noAccident.push_back(static_cast<uint8_t>(v >> (8 * b)));
    Rig rig(cfg);
    CNoAccidentDlg dlg(nullptr, rig.frame, false);
    OpenAndRead(dlg);
    EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_TARGET), "10000");
    EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_ACHIEVED), "51");
    EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_INCREMENT), "1");
    Click(dlg, CNoAccidentDlg::IDC_SEND);
    EXPECT_EQ(Hex(rig.board->StoredFile()), PeerHex("noaccident 240000 1224 24 251231 250101 0 250617"));
    EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_DONE), 1);
    EXPECT_EQ(rig.frame.m_protocol.m_noAccident, dlg.m_record);
    EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_ACHIEVED), "51");
    dlg.Destroy();
}

// The board's record as the simulated board reports it, twelve numbers.
std::vector<uint8_t> NoAccidentBytes(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : words)
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
    return bytes;
}

std::string PickerText(wxWindow& dlg, int id) {
    return Find<wxDatePickerCtrl>(dlg, id)->GetValue().Format("%y%m%d").utf8_string();
}

// Read from the board, shown, sent back unedited: the board gets exactly
// what the dialog shows, its unit and its dates (the whole days shown are
// held by SendWritesTheWholeDaysShownBackToTheBoard above).
TEST(NoAccidentDlg, ABoardsRecordIsSentBackAsItIsShown) {
    struct Case {
        const char* name;
        std::vector<uint8_t> board;
        int unitShown;                    // the unit list's choice
        std::string target, achieved, increment, expected, start;
        std::string sent;                 // the peer's line
        const char* notice = nullptr;     // the date a notice names as the board holds it
    };
    const Case cases[] = {
        {"unit 5 is shown and sent as days", NoAccidentBytes({240000, 0, 48, 0, 24, 0, 251231, 250101, 5, 0, 0, 0}), 0,
         "10000", "2", "1", "251231", "250101", "noaccident 240000 48 24 251231 250101 0 250617"},
        {"dates no calendar has are shown and sent as today, and said",
         NoAccidentBytes({240000, 0, 0, 0, 24, 0, 991399, 0, 1, 0, 0, 0}), 1, "240000", "0", "24", "250617", "250617",
         "noaccident 240000 0 24 250617 250617 1 250617", "991399"},
        {"the 30th of February is said", NoAccidentBytes({240000, 0, 0, 0, 24, 0, 260101, 250230, 1, 0, 0, 0}), 1,
         "240000", "0", "24", "260101", "250617", "noaccident 240000 0 24 260101 250617 1 250617", "250230"},
        {"billions of hours", NoAccidentBytes({0, 3, 5, 0, 24, 0, 260101, 250101, 1, 0, 0, 0}), 1, "3000000000", "5",
         "24", "260101", "250101", "noaccident 3000000000 5 24 260101 250101 1 250617"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boardsim::Config cfg;
        cfg.noAccident = c.board;
        Rig rig(cfg);
        CNoAccidentDlg dlg(nullptr, rig.frame, false);
        OpenAndRead(dlg);
        // A date replaced by today is said, naming it as the board holds it.
        size_t notices = 0;
        for (const auto& m : rig.ui.messages)
            if (m.icon == MsgIcon::Warning) {
                ++notices;
                EXPECT_NE(c.notice, nullptr) << m.text;
                if (c.notice) EXPECT_NE(m.text.find(c.notice), std::string::npos) << m.text;
            }
        EXPECT_EQ(notices, c.notice ? 1u : 0u);
        EXPECT_EQ(Find<wxChoice>(dlg, CNoAccidentDlg::IDC_UNIT)->GetSelection(), c.unitShown);
        EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_TARGET), c.target);
        EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_ACHIEVED), c.achieved);
        EXPECT_EQ(EditText(dlg, CNoAccidentDlg::IDC_INCREMENT), c.increment);
        EXPECT_EQ(PickerText(dlg, CNoAccidentDlg::IDC_EXPECTED_DATE), c.expected);
        EXPECT_EQ(PickerText(dlg, CNoAccidentDlg::IDC_START_DATE), c.start);
        Click(dlg, CNoAccidentDlg::IDC_SEND);
        EXPECT_EQ(Hex(rig.board->StoredFile()), PeerHex(c.sent));
        EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_DONE), 1);
        // The dialog holds what the board took.
        EXPECT_EQ(rig.frame.m_protocol.m_noAccident, dlg.m_record);
        dlg.Destroy();
    }
}

// A value typed that the record cannot hold (below 0, past the record's
// largest, no whole number) is refused at Send and at OK with a box that
// names the field and its range, in either dialog: nothing reaches the
// board, the dialog stays open with the text as typed, and another unit
// or department is not shown over it.
TEST(NoAccidentDlg, TypedValuesTheRecordCannotHoldAreRefusedNamingFieldAndRange) {
    enum class Dialog { Site, Department };
    struct Case {
        const char* name;
        Dialog dialog;
        int unit;          // the unit chosen before typing
        int field;
        std::string typed;
        std::string largest;
    };
    const Case cases[] = {
        {"site target of 99999999999999999999 days", Dialog::Site, 0, CNoAccidentDlg::IDC_TARGET,
         "99999999999999999999", "89478485333333333"},
        {"site target one day past the largest", Dialog::Site, 0, CNoAccidentDlg::IDC_TARGET, "89478485333333334",
         "89478485333333333"},
        {"site achieved hours one past the largest", Dialog::Site, 1, CNoAccidentDlg::IDC_ACHIEVED,
         "2147483648000000000", "2147483647999999999"},
        {"site achieved below 0", Dialog::Site, 0, CNoAccidentDlg::IDC_ACHIEVED, "-5", "89478485333333333"},
        {"site increment that is no number", Dialog::Site, 1, CNoAccidentDlg::IDC_INCREMENT, "12a",
         "2147483647999999999"},
        {"site increment left empty", Dialog::Site, 0, CNoAccidentDlg::IDC_INCREMENT, "", "89478485333333333"},
        {"department target of 100000000 days", Dialog::Department, 0, CDeptNoAccidentDlg::IDC_TARGET, "100000000",
         "89478485"},
        {"department achieved hours past 32 bits", Dialog::Department, 1, CDeptNoAccidentDlg::IDC_ACHIEVED,
         "2147483648", "2147483647"},
        {"department increment below 0", Dialog::Department, 0, CDeptNoAccidentDlg::IDC_INCREMENT, "-1", "89478485"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const bool site = c.dialog == Dialog::Site;
        std::unique_ptr<wxDialog> owner;
        int unitId = 0, otherChoice = 0;
        if (site) {
            auto* dlg = new CNoAccidentDlg(nullptr, rig.frame, false);
            dlg->m_record = NoAccidentRecord::Defaults(250617);
            dlg->m_bLinkOpen = 1;
            owner.reset(dlg);
            unitId = CNoAccidentDlg::IDC_UNIT;
        } else {
            auto* dlg = new CDeptNoAccidentDlg(nullptr, rig.frame, false);
            *dlg->m_pTable = DefaultDepartmentTable(250617);
            dlg->m_bLinkOpen = 1;
            owner.reset(dlg);
            unitId = CDeptNoAccidentDlg::IDC_UNIT;
            otherChoice = CDeptNoAccidentDlg::IDC_DEPARTMENT;
        }
        wxDialog& dlg = *owner;
        dlg.InitDialog();
        dlg.Show();
        Choose(dlg, unitId, c.unit);
        Type(dlg, c.field, c.typed);
        const unsigned dialogId = site ? static_cast<unsigned>(CNoAccidentDlg::IDD)
                                       : static_cast<unsigned>(CDeptNoAccidentDlg::IDD);
        const std::string label = LoadDialogText(dialogId, static_cast<unsigned>(c.field) + 10000);
        const std::string unit = LoadResString(c.unit == 0 ? 62157 : 62158);
        auto refused = [&](size_t boxes) {
            ASSERT_EQ(rig.ui.messages.size(), boxes);
            const std::string& box = rig.ui.messages.back().text;
            EXPECT_NE(box.find(c.largest), std::string::npos) << box;
            EXPECT_NE(box.find(unit), std::string::npos) << box;
            // The field's name, its blanks of alignment made one.
            std::string word = label.substr(0, label.find(' '));
            EXPECT_NE(box.find(word), std::string::npos) << box << " / " << label;
            EXPECT_EQ(EditText(dlg, c.field), c.typed);
        };
        Click(dlg, site ? static_cast<int>(CNoAccidentDlg::IDC_SEND) : static_cast<int>(CDeptNoAccidentDlg::IDC_SEND));
        refused(1);
        Click(dlg, wxID_OK);
        refused(2);
        EXPECT_TRUE(dlg.IsShown()) << "OK did not close the dialog";
        Choose(dlg, unitId, 1 - c.unit);
        refused(3);
        EXPECT_EQ(Find<wxChoice>(dlg, unitId)->GetSelection(), c.unit);
        if (otherChoice) {
            Choose(dlg, otherChoice, 4);
            refused(4);
            EXPECT_EQ(Find<wxChoice>(dlg, otherChoice)->GetSelection(), 0);
        }
        EXPECT_TRUE(rig.board->Downloads().empty()) << "nothing reached the board";
        dlg.Hide();
    }
}

// Departments: what is shown is what is sent, as for the site record. A
// department of 1234 hours shown as 51 days is sent as those 51 days (1224
// hours); one of unit 5 and increase 0 as days and 24 hours; a date no
// calendar has as the date shown, today.
TEST(DeptNoAccidentDlg, EveryDepartmentIsSentAsItIsShown) {
    Rig rig;
    DepartmentTable table = DefaultDepartmentTable(250101);
    table[0].achieved = 1234;
    table[0].target = 240005;
    table[0].expectedDate = 991399;
    for (size_t i = 1; i < table.size(); ++i) {
        table[i].unit = 5;
        table[i].increment = 0;
        table[i].startDate = 0;
    }
    CDeptNoAccidentDlg dlg(nullptr, rig.frame, false);
    dlg.m_bLinkOpen = 1;
    dlg.m_today = [] { return 250617u; };
    *dlg.m_pTable = table;
    dlg.InitDialog();
    EXPECT_EQ(EditText(dlg, CDeptNoAccidentDlg::IDC_ACHIEVED), "51");
    EXPECT_EQ(EditText(dlg, CDeptNoAccidentDlg::IDC_TARGET), "10000");
    EXPECT_EQ(PickerText(dlg, CDeptNoAccidentDlg::IDC_EXPECTED_DATE), "250617");
    Choose(dlg, CDeptNoAccidentDlg::IDC_DEPARTMENT, 7);
    EXPECT_EQ(Find<wxChoice>(dlg, CDeptNoAccidentDlg::IDC_UNIT)->GetSelection(), 0);
    EXPECT_EQ(EditText(dlg, CDeptNoAccidentDlg::IDC_INCREMENT), "1");
    EXPECT_EQ(PickerText(dlg, CDeptNoAccidentDlg::IDC_START_DATE), "250617");
    Click(dlg, CDeptNoAccidentDlg::IDC_SEND);
    EXPECT_EQ(Hex(rig.board->StoredFile()),
              PeerHex("deptfirst station 240000 1224 24 250617 250101 0 250617 "
                      "station 12000 0 24 250101 250617 0 250617"));
    EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_DONE), 1);
    ASSERT_TRUE(rig.frame.m_protocol.m_pDepartments);
    EXPECT_EQ(*rig.frame.m_protocol.m_pDepartments, *dlg.m_pTable) << "the dialog holds what the board took";
    dlg.Destroy();
}

TEST(NoAccidentDlg, ARefusedSendLeavesTheEngineAndNoLinkDisablesTheButtons) {
    boardsim::Config cfg;
    cfg.fault = boardsim::Fault::RefuseEnd;
    cfg.faultQueries = {0xA8};
    cfg.faultCount = 100;
    Rig rig(cfg);  // the refusal must be heard
    const NoAccidentRecord engine = rig.frame.m_protocol.m_noAccident;
    CNoAccidentDlg dlg(nullptr, rig.frame, true);
    dlg.m_bLinkOpen = 1;
    dlg.InitDialog();
    Type(dlg, CNoAccidentDlg::IDC_TARGET, "7");
    Click(dlg, CNoAccidentDlg::IDC_SEND);
    EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_FAILED), 1);
    EXPECT_EQ(rig.frame.m_protocol.m_noAccident, engine);
    dlg.Destroy();

    CNoAccidentDlg closed(nullptr, rig.frame, true);
    closed.m_bLinkOpen = 0;
    closed.InitDialog();
    EXPECT_FALSE(closed.FindWindow(CNoAccidentDlg::IDC_SEND)->IsEnabled());
    EXPECT_FALSE(closed.FindWindow(CNoAccidentDlg::IDC_GET_INFO)->IsEnabled());
    closed.Destroy();
}

// ---------------------------------------------------------------------------

TEST(DeptNoAccidentDlg, ShowsMendsEditsAndSendsTheTableInBlocks) {
    Rig rig;
    DepartmentTable table = DefaultDepartmentTable(240305);
    table[0].unit = 5;        // shown in days and set to 0
    table[0].increment = 0;   // becomes 24
    CDeptNoAccidentDlg dlg(nullptr, rig.frame, true);
    dlg.m_bLinkOpen = 1;
    dlg.m_today = [] { return 250617u; };
    *dlg.m_pTable = table;
    dlg.InitDialog();
    dlg.Show();
    EXPECT_EQ(Find<wxChoice>(dlg, CDeptNoAccidentDlg::IDC_DEPARTMENT)->GetString(19).utf8_string(), LoadResString(61565) + "20");
    EXPECT_EQ((*dlg.m_pTable)[0].unit, 0);
    EXPECT_EQ((*dlg.m_pTable)[0].increment, 24);
    EXPECT_EQ(EditText(dlg, CDeptNoAccidentDlg::IDC_TARGET), "500");  // 12000 hours
    Shot(dlg, "dialog-257-dept-no-accident");

    // 40 characters keep 31; a Korean name is cut before a character
    // that would not fit whole.
    Type(dlg, CDeptNoAccidentDlg::IDC_NAME, std::string(40, 'N'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*dlg.m_pTable)[0].name.data())), std::string(31, 'N'));
    Type(dlg, CDeptNoAccidentDlg::IDC_NAME, std::string(30, 'K') + "가나");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*dlg.m_pTable)[0].name.data())), std::string(30, 'K'));
    Type(dlg, CDeptNoAccidentDlg::IDC_NAME, "안전팀");
    Type(dlg, CDeptNoAccidentDlg::IDC_TARGET, "99999999999");   // clamped to what the record holds
    EXPECT_EQ((*dlg.m_pTable)[0].target, INT32_MAX / 24 * 24);
    Type(dlg, CDeptNoAccidentDlg::IDC_TARGET, "100");
    Type(dlg, CDeptNoAccidentDlg::IDC_ACHIEVED, "0");
    Choose(dlg, CDeptNoAccidentDlg::IDC_UNIT, 1);
    EXPECT_EQ(EditText(dlg, CDeptNoAccidentDlg::IDC_TARGET), "2400") << "the unit changes the text, not the value";
    Type(dlg, CDeptNoAccidentDlg::IDC_INCREMENT, "12");
    PickDate(dlg, CDeptNoAccidentDlg::IDC_EXPECTED_DATE, 2026, 3, 4);
    PickDate(dlg, CDeptNoAccidentDlg::IDC_START_DATE, 2025, 5, 6);

    // Another department is shown from its own record.
    Choose(dlg, CDeptNoAccidentDlg::IDC_DEPARTMENT, 1);
    EXPECT_EQ(EditText(dlg, CDeptNoAccidentDlg::IDC_NAME), "station");

    Click(dlg, CDeptNoAccidentDlg::IDC_SEND);
    const DepartmentRecord& rest = table[1];
    const std::string restFields = std::string("station ") + std::to_string(rest.target) + " " +
                                   std::to_string(rest.achieved) + " " + std::to_string(rest.increment) + " " +
                                   std::to_string(rest.expectedDate) + " " + std::to_string(rest.startDate) + " " +
                                   std::to_string(rest.unit) + " 250617";
    EXPECT_EQ(Hex(rig.board->StoredFile()), PeerHex("deptfirst 안전팀 2400 0 12 260304 250506 1 250617 " + restFields));
    const auto downloads = rig.board->Downloads();
    ASSERT_FALSE(downloads.empty());
    EXPECT_EQ(downloads.back().framesReceived, (std::vector<uint32_t>{0, 1, 2})) << "1282 bytes in 512-byte blocks";
    ASSERT_TRUE(rig.frame.m_protocol.m_pDepartments);
    EXPECT_EQ(*rig.frame.m_protocol.m_pDepartments, *dlg.m_pTable);
    EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_DONE), 1);

    // Read back from the board: its twenty records, a name without a zero cut.
    Click(dlg, CDeptNoAccidentDlg::IDC_GET_INFO);
    Choose(dlg, CDeptNoAccidentDlg::IDC_DEPARTMENT, 3);
    EXPECT_EQ(EditText(dlg, CDeptNoAccidentDlg::IDC_NAME), std::string(31, 'X'));
    dlg.Destroy();
}

// A department name the board cannot hold ("駅前広場" pasted) is named in
// a box and the dialog stays open, at OK as at Send and at another
// department, as every other field of its kind does.
TEST(DeptNoAccidentDlg, ANameTheBoardCannotHoldIsNamedAndTheDialogStaysOpen) {
    Rig rig;
    CDeptNoAccidentDlg dlg(nullptr, rig.frame, false);
    dlg.m_bLinkOpen = 1;
    *dlg.m_pTable = DefaultDepartmentTable(250617);
    dlg.InitDialog();
    dlg.Show();
    Type(dlg, CDeptNoAccidentDlg::IDC_NAME, "駅前広場");
    const int buttons[] = {wxID_OK, CDeptNoAccidentDlg::IDC_SEND};
    for (int button : buttons) {
        SCOPED_TRACE(button);
        const size_t before = rig.ui.messages.size();
        Click(dlg, button);
        ASSERT_EQ(rig.ui.messages.size(), before + 1);
        const std::string& box = rig.ui.messages.back().text;
        EXPECT_NE(box.find("駅"), std::string::npos) << box;
        EXPECT_NE(box.find("広"), std::string::npos) << box;
        EXPECT_EQ(rig.ui.messages.back().icon, MsgIcon::Warning);
        EXPECT_TRUE(dlg.IsShown());
        EXPECT_EQ(EditText(dlg, CDeptNoAccidentDlg::IDC_NAME), "駅前広場");
    }
    EXPECT_TRUE(rig.board->Downloads().empty()) << "nothing reached the board";
    // Mended, OK closes it.
    Type(dlg, CDeptNoAccidentDlg::IDC_NAME, "역전광장");
    const size_t before = rig.ui.messages.size();
    Click(dlg, wxID_OK);
    EXPECT_EQ(rig.ui.messages.size(), before);
    dlg.Destroy();
}

TEST(DeptNoAccidentDlg, ASilentBoardGetsTheCommunicationBox) {
    boardsim::Config cfg;
    cfg.fault = boardsim::Fault::Silence;
    cfg.faultQueries = {QUERY_DEPARTMENTS, 0xA8};
    cfg.faultCount = 100;
    Rig rig(cfg);
    rig.frame.m_protocol.m_nReplyTimeoutMs = linktest::kSilentTimeoutMs;  // the reads above were heard
    CDeptNoAccidentDlg dlg(nullptr, rig.frame, false);
    dlg.m_bLinkOpen = 1;
    *dlg.m_pTable = DefaultDepartmentTable(240305);
    dlg.InitDialog();
    Click(dlg, CDeptNoAccidentDlg::IDC_GET_INFO);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].caption, LoadResString(61489) + " : 2");
    EXPECT_EQ(EditText(dlg, CDeptNoAccidentDlg::IDC_NAME), "station") << "the dialog keeps its values";
    rig.ui.messages.clear();
    const DepartmentTable engine = *rig.frame.m_protocol.m_pDepartments;
    Click(dlg, CDeptNoAccidentDlg::IDC_SEND);
    EXPECT_EQ(Count(rig.ui, IDS_SEND_INFO_LINK_FAILED), 1);
    EXPECT_EQ(*rig.frame.m_protocol.m_pDepartments, engine);
    dlg.Destroy();
}

// Over a one-way link nothing comes back: a Read of either accident-free
// dialog sends the board nothing, says why (a warning, not the board
// failure box) and keeps what the dialog shows; the special size dialog
// opens with the board's size from its device record instead of a record
// the engine holds from an earlier board.
TEST(NoAccidentDlg, OverAOneWayLinkReadSaysWhyAndKeepsTheValues) {
    Rig rig;
    CBoardProtocol& p = rig.frame.m_protocol;
    p.m_specialInfo.width = 99;
    p.m_nTransferMethod = METHOD_SIMPLEX;
    const size_t asked = rig.board->Requests().size();

    CNoAccidentDlg dlg(nullptr, rig.frame, false);
    dlg.m_bLinkOpen = 1;
    dlg.m_record = NoAccidentRecord::Defaults(240305);
    dlg.m_record.achievedLow = 48;
    const NoAccidentRecord shown = dlg.m_record;
    dlg.InitDialog();
    Click(dlg, CNoAccidentDlg::IDC_GET_INFO);
    EXPECT_EQ(dlg.m_record, shown);
    dlg.Destroy();

    CDeptNoAccidentDlg dept(nullptr, rig.frame, false);
    dept.m_bLinkOpen = 1;
    *dept.m_pTable = DefaultDepartmentTable(240305);
    dept.InitDialog();
    Click(dept, CDeptNoAccidentDlg::IDC_GET_INFO);
    EXPECT_EQ(EditText(dept, CDeptNoAccidentDlg::IDC_NAME), "station");
    dept.Destroy();

    ASSERT_EQ(rig.ui.messages.size(), 2u);
    for (const auto& m : rig.ui.messages) {
        EXPECT_EQ(m.text, OneWayCannotReadText());
        EXPECT_EQ(m.icon, MsgIcon::Warning);
    }
    rig.ui.messages.clear();
    int opened = 0;
    CSpecialSizeDlg::Open(nullptr, rig.frame, p.m_deviceInfo, 0, false, [&](CSpecialSizeDlg& d) -> int {
        ++opened;
        EXPECT_EQ(d.m_specialInfo.width, 0);
        EXPECT_EQ(d.m_specialInfo.height, 0);
        EXPECT_FALSE(d.m_bRecordRead);
        return wxID_CANCEL;
    });
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(rig.ui.messages.size(), 1u);
    EXPECT_EQ(rig.ui.messages[0].text, LoadResString(62396) + "\n\n" + OneWayCannotReadText());
    EXPECT_EQ(rig.board->Requests().size(), asked) << "nothing was asked of the board";
}

} // namespace
} // namespace orvix

namespace orvix {
namespace {

// The board information dialog opens the service dialogs: the first master
// password the special size settings (the dialog itself stays locked), its
// buttons the colour adjustment on its own settings.
TEST(BoardServiceDialogs, TheMasterPasswordOpensTheSpecialSizeDialog) {
    boardsim::Config cfg;
    cfg.modelCode = 0xA002;
    Rig rig(cfg);
    CBoardInfoDlg info(nullptr, rig.frame, true);
    info.m_deviceInfo = rig.frame.m_protocol.m_deviceInfo;
    info.m_settings = CalibrationSettings(rig.frame.m_protocol.m_boardSettings);
    info.m_settings.imageFormat = 32;
    ServiceDialogRuns runs;
    int sizeRuns = 0, colourRuns = 0;
    runs.specialSize = [&](CSpecialSizeDlg& dlg) {
        ++sizeRuns;
        EXPECT_EQ(dlg.m_nModuleType, info.GetModuleType());
        EXPECT_EQ(dlg.m_deviceInfo.modelCode, 0xA002u);
        EXPECT_EQ(dlg.m_specialInfo.width, 12) << "the board's special record";
        return static_cast<int>(wxID_OK);
    };
    runs.colour = [&](CColorAdjustDlg& dlg) {
        ++colourRuns;
        EXPECT_EQ(dlg.m_module.red, 90);
        return static_cast<int>(wxID_CANCEL);
    };
    PlugServiceDialogs(info, rig.frame, true, runs);
    info.InitDialog();
    info.m_runPasswordCheck = [](CPasswordCheckDlg& check) {
        check.m_bMaster = 1;  // as the first master password closes it
        return static_cast<int>(wxID_OK);
    };
    info.OnEdit();
    EXPECT_EQ(sizeRuns, 1);
    EXPECT_EQ(info.m_bUnlocked, 0);
    info.m_bUnlocked = 1;
    info.UpdateControlStates();
    Click(info, CBoardInfoDlg::IDC_COLOUR_ADJUST);
    EXPECT_EQ(colourRuns, 1);
    EXPECT_EQ(rig.board->Requests().back(), QUERY_SPECIAL_INFO);
    info.Destroy();
}

} // namespace
} // namespace orvix

namespace orvix {
namespace {

// "다음" on a multi-port link: every port in turn, one beep after the last;
// a port that does not open is named ("the port cannot be opened") and ends
// the step without a beep.
TEST(TestAdjustDlg, MultiPortStepsEveryPortAndNamesADeadOne) {
    UseBuiltinResources(OrvixBuiltinResources());
    test::RecordingUi ui;
    linktest::Pty a, b;
    boardsim::SimBoard boardA(a.TakeMaster(), {}), boardB(b.TakeMaster(), {});
    boardA.Start();
    boardB.Start();
    linktest::MapPort(46, a.path);
    linktest::MapPort(47, b.path);
    linktest::MapPort(48, "/nonexistent/orvix-port");
    CLinkFrame frame;
    CBoardProtocol& p = frame.m_protocol;
    p.m_nReplyTimeoutMs = linktest::kHeardTimeoutMs;
    p.m_nLinkKind = LINK_MULTIPORT;
    p.m_nPortCount = 2;
    p.m_portList[0] = 46;
    p.m_portList[1] = 47;
    p.m_sleep = [](int) {};
    CTestAdjustDlg dlg(nullptr, frame);
    int beeps = 0;
    dlg.m_beep = [&](int, int) { ++beeps; };
    Click(dlg, CTestAdjustDlg::IDC_NEXT);
    EXPECT_EQ(beeps, 1);
    // The ports before the last are answered as every board command's are.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, LoadResString(IDS_SEND_INFO_DONE));
    EXPECT_NE(ui.messages[0].caption.find("COM46"), std::string::npos);
    EXPECT_EQ(boardA.StoredFile(), (std::vector<uint8_t>{0x1F, 0x0F, 11, 0}));
    EXPECT_EQ(boardB.StoredFile(), (std::vector<uint8_t>{0x1F, 0x0F, 11, 0}));

    p.m_portList[1] = 48;
    Click(dlg, CTestAdjustDlg::IDC_PREVIOUS);
    EXPECT_EQ(beeps, 1) << "no beep when the last port was not reached";
    ASSERT_EQ(ui.messages.size(), 3u);
    // The failure's box also says which port took the step.
    EXPECT_EQ(ui.messages[2].text, LoadResString(61503) + "\n\nCOM46 : " + TargetResultText(TARGET_CONFIRMED) +
                                       "\nCOM48 : " + TargetResultText(TARGET_LINK_FAILED));
    EXPECT_NE(ui.messages[2].caption.find("COM48"), std::string::npos);
    EXPECT_EQ(boardA.StoredFile(), (std::vector<uint8_t>{0x1F, 0x0F, 12, 0}));
    dlg.Destroy();
    frame.CloseLink();
    boardA.Stop();
    boardB.Stop();
}

} // namespace
} // namespace orvix
