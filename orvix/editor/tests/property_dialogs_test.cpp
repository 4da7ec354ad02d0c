// The small item and settings dialogs under Xvfb, run through the editor's
// dialog runner: OK returns the members (with the dialog's own corrections),
// Cancel leaves them, a value out of range keeps the dialog open.
// ORVIX_DIALOG_SCREENSHOTS=<folder> writes dialog-<id>-ko.png of each.
#include "orvix/controls/colour_picker_button.h"
#include "orvix/editor/editor_form.h"
#include "orvix/editor/property_dialogs.h"
#include "orvix/controls/testing/gui_shots.h"
#include "orvix/editor/tests/dialog_driver.h"
#include "orvix/editor/text_add_dlg.h"
#include "orvix/render/rich_text_reader.h"
#include "platform/profile.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <chrono>
#include <wx/app.h>
#include <wx/calctrl.h>
#include <wx/combo.h>
#include <wx/datectrl.h>
#include <wx/utils.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/anybutton.h>
#include <wx/timer.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/uiaction.h>

using namespace orvix;

namespace {

using namespace orvix::test;

struct Case {
    const char* name;
    int id;
    DialogValues in;
    std::function<void(CPropertyDialog*)> act;
    std::map<std::string, int> wantInts;  // after OK
};

} // namespace

TEST(PropertyDialogs, OkReturnsMembersCancelLeavesThem) {
    test::RecordingUi ui;
    DialogValues tabs;
    tabs.arrays["m_tabPositions"] = {5, 6};
    DialogValues annual;
    annual.ints = {{"m_nYear", 2024}, {"m_nWeekdays", 0}};
    annual.arrays["m_dayList"] = {0x41, 2, 1, 15, 0x4C, 1, 25};
    const Case cases[] = {
        {"wait ms raised", IDD_WAIT_TIME, {{{"m_nWaitValue", 5}, {"m_nWaitUnit", 1}}}, {},
         {{"m_nWaitValue", 10}, {"m_nWaitUnit", 1}}},
        {"wait s raised", IDD_WAIT_TIME, {{{"m_nWaitValue", 0}, {"m_nWaitUnit", 0}}}, {},
         {{"m_nWaitValue", 1}, {"m_nWaitUnit", 0}}},
        {"wait typed", IDD_WAIT_TIME, {{{"m_nWaitValue", 30}, {"m_nWaitUnit", 1}}},
         [](CPropertyDialog* d) { Type(d, 1128, "250"); }, {{"m_nWaitValue", 250}}},
        {"brightness clamps", IDD_BRIGHTNESS, {{{"m_nBrightness", 20}, {"m_nHour", 7}, {"m_nMinute", 45}}},
         [](CPropertyDialog* d) { Type(d, 1031, "150"); },
         {{"m_nBrightness", 100}, {"m_nHour", 7}, {"m_nMinute", 45}}},
        {"time schedule", IDD_TIME_SCHEDULE, {{{"m_nHour", 23}, {"m_nMinute", 5}}}, {},
         {{"m_nHour", 23}, {"m_nMinute", 5}}},
        {"key id", IDD_KEY_ID, {{{"m_nKeyId", 7}}}, [](CPropertyDialog* d) { Type(d, 1169, "200000000"); },
         {{"m_nKeyId", 200000000}}},
        {"date schedule", IDD_DATE_SCHEDULE, {{{"m_nFromDate", 260101}, {"m_nToDate", 261231}}}, {},
         {{"m_nFromDate", 260101}, {"m_nToDate", 261231}}},
        {"external output", IDD_EXTERNAL_OUTPUT, {{{"m_nPort", 1}, {"m_nValue", 3}}},
         [](CPropertyDialog* d) { Type(d, 1228, "255"); }, {{"m_nPort", 1}, {"m_nValue", 255}}},
        {"image type unknown", IDD_IMAGE_TYPE, {{{"m_nImageFormat", 77}}}, {}, {{"m_nImageFormat", 4}}},
        {"image type picked", IDD_IMAGE_TYPE, {{{"m_nImageFormat", 2}}},
         [](CPropertyDialog* d) {
             auto* list = Find<wxChoice>(d, 1070);
             list->SetSelection(7);
             wxCommandEvent e(wxEVT_CHOICE, 1070);
             e.SetInt(7);
             list->ProcessWindowEvent(e);
         },
         {{"m_nImageFormat", 10}}},
        {"screen size", IDD_SCREEN_SIZE,
         {{{"m_nModulesAcross", 100}, {"m_nModulesDown", 2}, {"m_nModuleWidth", 16}, {"m_nModuleHeight", 16}}}, {},
         {{"m_nModulesAcross", 100}, {"m_nModulesDown", 2}}},
        {"preview", IDD_PREVIEW_SETTINGS, {{{"m_nZoomIndex", 3}, {"m_bShowGrid", 1}}}, {},
         {{"m_nZoomIndex", 3}, {"m_bShowGrid", 1}}},
        {"tab positions", IDD_TAB_POSITION, tabs,
         [](CPropertyDialog* d) {
             Type(d, 1133, "2");
             Type(d, 1134, "40");
         },
         {}},
        {"colour item", IDD_COLOR_ITEM, {{{"m_crColor", 255}}},
         [](CPropertyDialog* d) { Find<CColourPickerButton>(d, 1155)->Choose(0x00FFFF); }, {{"m_crColor", 0x00FFFF}}},
        {"led colours", IDD_LED_COLOR, {{{"m_crFirstLed", 0x0000FF}, {"m_crSecondLed", 0x00FF00}}},
         [](CPropertyDialog* d) { Find<CColourPickerButton>(d, 1156)->Choose(0x123456); },
         {{"m_crFirstLed", 0x0000FF}, {"m_crSecondLed", 0x123456}}},
        {"annual", IDD_ANNUAL_SCHEDULE, annual, {},
         {{"m_nYear", 2024}, {"m_nDayCount", 3}, {"m_nListLength", 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogValues cancelled = c.in;
        const Outcome no = RunScripted(c.id, cancelled, wxID_CANCEL, c.act);
        EXPECT_FALSE(no.ok);
        EXPECT_EQ(cancelled.ints, c.in.ints);
        EXPECT_EQ(cancelled.arrays, c.in.arrays);

        DialogValues values = c.in;
        const Outcome yes = RunScripted(c.id, values, wxID_OK, c.act);
        EXPECT_TRUE(yes.ok);
        EXPECT_FALSE(yes.stayedOpen);
        for (const auto& [key, want] : c.wantInts) EXPECT_EQ(values.Int(key, -1), want) << key;
        if (c.id == IDD_TAB_POSITION) {
            ASSERT_EQ(values.Array("m_tabPositions").size(), 256u);
            EXPECT_EQ(values.Array("m_tabPositions")[0], 5u);
            EXPECT_EQ(values.Array("m_tabPositions")[1], 40u);
        }
        if (c.id == IDD_SCREEN_SIZE) {
            EXPECT_EQ(values.String("m_strPixelWidth"), "1600");
            EXPECT_EQ(values.String("m_strPixelHeight"), "32");
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PropertyDialogs, RefusedValuesKeepTheDialogOpen) {
    struct Refusal {
        const char* name;
        int id;
        DialogValues in;
        std::function<void(CPropertyDialog*)> act;
    } cases[] = {
        {"wait 0", IDD_WAIT_TIME, {{{"m_nWaitValue", 30}}}, [](CPropertyDialog* d) { Type(d, 1128, "0"); }},
        {"wait text", IDD_WAIT_TIME, {{{"m_nWaitValue", 30}}}, [](CPropertyDialog* d) { Type(d, 1128, "abc"); }},
        {"key id too big", IDD_KEY_ID, {}, [](CPropertyDialog* d) { Type(d, 1169, "200000001"); }},
        {"output 256", IDD_EXTERNAL_OUTPUT, {}, [](CPropertyDialog* d) { Type(d, 1228, "256"); }},
        {"zero modules", IDD_SCREEN_SIZE, {{{"m_nModulesAcross", 0}, {"m_nModulesDown", 2}}}, {}},
        {"last day first", IDD_DATE_SCHEDULE, {{{"m_nFromDate", 261214}, {"m_nToDate", 261213}}}, {}},
        {"tab 0", IDD_TAB_POSITION, {}, [](CPropertyDialog* d) { Type(d, 1133, ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingUi ui;
        DialogValues values = c.in;
        const Outcome out = RunScripted(c.id, values, wxID_OK, c.act);
        EXPECT_TRUE(out.stayedOpen);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(values.ints, c.in.ints);
        EXPECT_EQ(ui.messages.size(), 1u);
    }
}

TEST(PropertyDialogs, Com0IsRefusedWithTheMessage) {
    test::RecordingUi ui;
    DialogValues values{{{"m_nPort", 1}, {"m_nValue", 9}}};
    const Outcome out = RunScripted(IDD_EXTERNAL_OUTPUT, values, wxID_OK, [](CPropertyDialog* d) {
        auto* list = Find<wxChoice>(d, 1227);
        list->SetSelection(0);
        wxCommandEvent e(wxEVT_CHOICE, 1227);
        e.SetInt(0);
        list->ProcessWindowEvent(e);
        EXPECT_EQ(list->GetSelection(), 1);
    });
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(values.Int("m_nPort"), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Com1 을 사용하세요.           ");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
}

TEST(PropertyDialogs, ImageTypeIndexMap) {
    const int codes[] = {1, 2, 4, 8, 16, 32, 9, 10, 11};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(CImageTypeDlg::FormatToIndex(codes[i]), i);
        EXPECT_EQ(CImageTypeDlg::IndexToFormat(i), codes[i]);
    }
    for (int unknown : {0, 3, 12, 64, -1, 70000}) EXPECT_EQ(CImageTypeDlg::FormatToIndex(unknown), 2);
    for (int outside : {-1, 9, 100}) EXPECT_EQ(CImageTypeDlg::IndexToFormat(outside), 2);
}

namespace {

// How a dialog took a key pressed through the X server.
struct KeyOutcome {
    bool closed = false;  // the dialog ended by itself
    bool ok = false;      // ... with IDOK
    bool sawDone = false; // `done` held while it stayed open
};

// Runs dialog `id`; once it is up, `focus` picks the control that has the
// focus, then `key` goes through the X server as a user's key press would.
// The dialog either ends by itself or, once `done` holds (or after a
// generous wait), is cancelled here.
KeyOutcome PressKey(int id, DialogValues& values, int key, std::function<wxWindow*(CPropertyDialog*)> focus,
                    std::function<bool(CPropertyDialog*)> done = {}) {
    KeyOutcome out;
    bool pressed = false;
    wxLongLong pressedAt;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CPropertyDialog* dlg = ModalDialog();
        if (!dlg) return;
        if (!pressed) {
            dlg->Raise();
            wxWindow* target = focus ? focus(dlg) : nullptr;
            if (target) target->SetFocus();
            wxUIActionSimulator sim;
            const wxRect r = dlg->GetScreenRect();
            sim.MouseMove(r.x + r.width / 2, r.y + 4);
            sim.Char(key);
            pressed = true;
            pressedAt = wxGetLocalTimeMillis();
            return;
        }
        if (done && done(dlg)) {
            out.sawDone = true;
            dlg->EndModal(wxID_CANCEL);
        } else if (wxGetLocalTimeMillis() - pressedAt > 20000) {
            dlg->EndModal(wxID_CANCEL);  // the key never arrived or did nothing
        }
    });
    poll.Start(50);
    CWxDialogRunner runner(nullptr);
    out.ok = runner.Run(id, values);
    poll.Stop();
    out.closed = !out.sawDone && (out.ok || wxGetLocalTimeMillis() - pressedAt <= 20000);
    return out;
}

// The first control that takes the keyboard, buttons aside: an edit, a
// drop list or a time or date picker; OK where there is none (Enter on a
// colour button opens its colours).
wxWindow* FirstEntry(CPropertyDialog* dlg) {
    for (wxWindow* child : dlg->GetChildren())
        if (child->IsShown() && child->AcceptsFocus() && !dynamic_cast<wxAnyButton*>(child)) return child;
    return dlg->FindWindow(wxID_OK);
}

} // namespace

// A click on a day of a date field's calendar picks the day and closes the
// calendar, which would otherwise stay over the dialog's OK.
TEST(PropertyDialogs, DateCalendarClosesWhenADayIsClicked) {
    auto* dlg = new CDateScheduleDlg(nullptr);
    // The first of a month: the click in the middle of the grid picks
    // another day.
    DialogValues first;
    first.ints = {{"m_nFromDate", 260301}, {"m_nToDate", 260301}};
    dlg->Load(first);
    dlg->Show();
    dlg->TransferDataToWindow();
    wxComboCtrl* combo = nullptr;
    for (wxWindow* child : dlg->m_from->GetChildren())
        if ((combo = dynamic_cast<wxComboCtrl*>(child))) break;
    ASSERT_NE(combo, nullptr);
    const wxDateTime before = dlg->m_from->GetValue();
    combo->Popup();
    wxCalendarCtrl* calendar = dlg->m_from->GetCalendar();
    ASSERT_TRUE(test::PumpUntil([&] { return combo->IsPopupShown() && calendar->IsShownOnScreen(); }));
    test::PumpFor(std::chrono::milliseconds(200));
    // A day in the middle of the month's grid (the calendar draws the
    // month's name and the weekdays above it).
    const wxSize size = calendar->GetClientSize();
    const wxPoint screen = calendar->ClientToScreen(wxPoint(size.x / 2, size.y * 58 / 100));
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    test::PumpFor(std::chrono::milliseconds(100));
    sim.MouseClick();
    EXPECT_TRUE(test::PumpUntil([&] { return !combo->IsPopupShown(); })) << "the calendar stays open";
    // The clicked day is the field's, in the month shown.
    EXPECT_EQ(dlg->m_from->GetValue().GetMonth(), before.GetMonth());

    // The month arrow (top right) moves on and leaves the calendar open.
    combo->Popup();
    ASSERT_TRUE(test::PumpUntil([&] { return combo->IsPopupShown() && calendar->IsShownOnScreen(); }));
    test::PumpFor(std::chrono::milliseconds(200));
    const wxDateTime shown = calendar->GetDate();
    sim.MouseMove(calendar->ClientToScreen(wxPoint(size.x - 8, 10)));
    test::PumpFor(std::chrono::milliseconds(100));
    sim.MouseClick();
    test::PumpFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(calendar->GetDate().IsSameDate(shown)) << "the arrow was not hit";
    EXPECT_TRUE(combo->IsPopupShown()) << "the month arrow closed the calendar";
    combo->Dismiss();
    dlg->Destroy();
    test::PumpEvents();
}

TEST(PropertyDialogs, EnterIsOkAndEscCancels) {
    test::RecordingUi ui;
    const int ids[] = {IDD_WAIT_TIME,     IDD_TIME_SCHEDULE, IDD_BRIGHTNESS,       IDD_KEY_ID,     IDD_DATE_SCHEDULE,
                       IDD_EXTERNAL_OUTPUT, IDD_IMAGE_TYPE,  IDD_SCREEN_SIZE,      IDD_PREVIEW_SETTINGS,
                       IDD_TAB_POSITION,  IDD_COLOR_ITEM,    IDD_LED_COLOR,        IDD_EFFECT_EDIT, IDD_TIME_DISPLAY,
                       IDD_EXTERNAL_INFO, IDD_DDAY,          IDD_NO_ACCIDENT_DISPLAY, IDD_DEPT_NO_ACCIDENT_DISPLAY,
                       IDD_ANNUAL_SCHEDULE};
    DialogValues start;
    start.ints = {{"m_nModulesAcross", 8}, {"m_nModulesDown", 2}, {"m_nModuleWidth", 16}, {"m_nModuleHeight", 16},
                  {"m_nYear", 2026}};
    for (int id : ids) {
        SCOPED_TRACE(id);
        DialogValues entered = start;
        const KeyOutcome enter = PressKey(id, entered, WXK_RETURN, FirstEntry);
        EXPECT_TRUE(enter.closed);
        EXPECT_TRUE(enter.ok);
        DialogValues escaped = start;
        const KeyOutcome esc = PressKey(id, escaped, WXK_ESCAPE, FirstEntry);
        EXPECT_TRUE(esc.closed);
        EXPECT_FALSE(esc.ok);
        EXPECT_EQ(escaped.ints, start.ints);
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(PropertyDialogs, EnterInTheTextEntryPreviews) {
    test::RecordingUi ui;
    DialogValues values;
    values.strings["m_strRtf"] = "{\\rtf1\\ansi{\\fonttbl{\\f0 NanumGothic;}}\\f0\\fs32 Orvix\\par}";
    values.ints = {{"m_nBoardWidth", 128}, {"m_nBoardHeight", 32}, {"m_nModuleWidth", 32}, {"m_nModuleHeight", 16},
                   {"m_nImageFormat", 2}};
    const KeyOutcome enter = PressKey(
        IDD_TEXT_ADD, values, WXK_RETURN, [](CPropertyDialog* d) -> wxWindow* { return d->FindWindow(1132); },
        [](CPropertyDialog* d) { return !static_cast<CTextAddDlg*>(d)->m_previewCanvas.empty(); });
    EXPECT_TRUE(enter.sawDone);
    EXPECT_FALSE(enter.closed);
    EXPECT_FALSE(enter.ok);
}

namespace {

// Runs the text entry with `values`; once it is up, `before` works on it,
// then `keys` are typed into its editor through the X server. Once the
// editor holds them (or after a generous wait), `after` checks the dialog
// and OK is pressed.
bool TypeIntoTextEntry(DialogValues& values, const std::string& keys, std::function<void(CTextAddDlg*)> before,
                       std::function<void(CTextAddDlg*)> after) {
    bool typed = false, done = false;
    wxLongLong typedAt;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* dlg = dynamic_cast<CTextAddDlg*>(ModalDialog());
        if (!dlg || done) return;
        if (!typed) {
            dlg->Raise();
            if (before) before(dlg);
            dlg->m_editor->SetFocus();
            wxUIActionSimulator sim;
            for (char c : keys) sim.Char(c);
            typed = true;
            typedAt = wxGetLocalTimeMillis();
            return;
        }
        const bool arrived = dlg->m_editor->GetValue().EndsWith(wxString::FromUTF8(keys));
        if (!arrived && wxGetLocalTimeMillis() - typedAt < 20000) return;
        done = true;
        EXPECT_TRUE(arrived) << dlg->m_editor->GetValue();
        if (after) after(dlg);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(dlg->FindWindow(wxID_OK));
        dlg->ProcessWindowEvent(click);
    });
    poll.Start(50);
    CWxDialogRunner runner(nullptr);
    const bool ok = runner.Run(IDD_TEXT_ADD, values);
    poll.Stop();
    return ok;
}

// Lit pixels of the preview canvas (RGB) and how many of them are exactly
// `want` (in the 32-bit board's channel steps); `family` holds for every lit one.
struct LitPixels {
    int lit = 0, exact = 0, foreign = 0;
};
LitPixels CountLit(const std::vector<uint8_t>& canvas, uint32_t want, std::function<bool(int, int, int)> family) {
    LitPixels out;
    const int r0 = int(want & 0xFC), g0 = int((want >> 8) & 0xFC), b0 = int((want >> 16) & 0xFC);
    for (size_t i = 0; i + 2 < canvas.size(); i += 3) {
        const int r = canvas[i], g = canvas[i + 1], b = canvas[i + 2];
        if (r == 0 && g == 0 && b == 0) continue;
        ++out.lit;
        out.exact += r == r0 && g == g0 && b == b0;
        out.foreign += !family(r, g, b);
    }
    return out;
}

} // namespace

TEST(PropertyDialogs, TextEntryTypesInTheChosenColourFromAFreshProfile) {
    test::RecordingUi ui;
    std::unique_ptr<IProfile> fresh = MakeMemoryProfile();
    IProfile* previous = SetProfile(fresh.get());
    DialogValues board;
    board.ints = {{"m_nBoardWidth", 96}, {"m_nBoardHeight", 32}, {"m_nModuleWidth", 32}, {"m_nModuleHeight", 16},
                  {"m_nImageFormat", 32}};
    auto yellow = [](int r, int g, int b) { return r == g && b == 0; };
    auto red = [](int, int g, int b) { return g == 0 && b == 0; };
    // Typed text, the swatch and the preview's pixels in `colour`.
    auto expectColour = [](uint32_t colour, std::function<bool(int, int, int)> family) {
        return [colour, family](CTextAddDlg* dlg) {
            wxRichTextAttr attr;
            ASSERT_TRUE(dlg->m_editor->GetStyle(0, attr));
            ASSERT_TRUE(attr.HasTextColour());
            const wxColour c = attr.GetTextColour();
            EXPECT_EQ(uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16, colour);
            EXPECT_EQ(Find<CColourPickerButton>(dlg, 1301)->GetColour(), colour);
            dlg->m_bShowGrid = 0;  // only the text on the black board
            dlg->Preview();
            const LitPixels px = CountLit(dlg->m_previewCanvas, colour, family);
            // Glyph edges are smoothed: some pixels at full colour, none of another hue.
            EXPECT_GT(px.lit, 20);
            EXPECT_GT(px.exact, 0) << "lit " << px.lit;
            EXPECT_EQ(px.foreign, 0) << "lit " << px.lit;
        };
    };

    // The first key on a fresh profile types yellow, and yellow is remembered.
    DialogValues first = board;
    EXPECT_TRUE(TypeIntoTextEntry(first, "orx", {}, expectColour(0xFFFF, yellow)));
    EXPECT_EQ(Profile().GetInt("RichTextDlg", "FontColor", -1), 0xFFFF);
    RichTextDocument doc = ReadRichText(first.String("m_strRtf"), 0);
    ASSERT_FALSE(doc.paragraphs.empty());
    ASSERT_FALSE(doc.paragraphs[0].runs.empty());
    EXPECT_EQ(doc.paragraphs[0].runs[0].colour, 0xFFFFu);

    // Reopened: still yellow. Then red is chosen before typing.
    DialogValues second = board;
    EXPECT_TRUE(TypeIntoTextEntry(second, "ab", {}, expectColour(0xFFFF, yellow)));
    DialogValues third = board;
    EXPECT_TRUE(TypeIntoTextEntry(
        third, "ab",
        [](CTextAddDlg* dlg) {
            wxCommandEvent chosen(EVT_PICKER_COLOR_CHOSEN, 1301);
            chosen.SetExtraLong(0x0000FF);
            dlg->ProcessWindowEvent(chosen);
        },
        expectColour(0x0000FF, red)));
    EXPECT_EQ(Profile().GetInt("RichTextDlg", "FontColor", -1), 0x0000FF);
    // ... and the next opening types red from the first key.
    DialogValues fourth = board;
    EXPECT_TRUE(TypeIntoTextEntry(fourth, "cd", {}, expectColour(0x0000FF, red)));

    // A text opened for editing shows its preview without pressing Preview.
    DialogValues editing = board;
    editing.strings["m_strRtf"] = fourth.String("m_strRtf");
    bool previewed = false;
    RunScripted(IDD_TEXT_ADD, editing, wxID_CANCEL, [&](CPropertyDialog* d) {
        auto* dlg = static_cast<CTextAddDlg*>(d);
        previewed = PumpUntil([&] { return !dlg->m_previewCanvas.empty(); });
    });
    EXPECT_TRUE(previewed);
    SetProfile(previous);
    EXPECT_TRUE(ui.messages.empty());
}
