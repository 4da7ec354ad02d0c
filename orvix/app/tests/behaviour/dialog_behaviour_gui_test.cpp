// Dialogs as a person meets them under a window manager (openbox, started
// before the first window), driven by clicks and keys through the X server:
// the date fields of every dialog, the access keys from date and time
// fields and in the message boxes, the drive chooser's Cancel, the print
// preview's place and Escape, the icons of the message boxes, and the text
// entry's faces.
#include "orvix/app/print_commands.h"
#include "orvix/app/wx_ui_services.h"
#include "orvix/compiler/ui/removable_drive_dlg.h"
#include "orvix/controls/access_keys.h"
#include "orvix/controls/board_text_check.h"
#include "orvix/controls/date_field.h"
#include "orvix/controls/dialog_fit.h"
#include "orvix/controls/message_box/message_box.h"
#include "orvix/controls/testing/gui_pump.h"
#include "orvix/editor/item_dialogs.h"
#include "orvix/editor/property_dialogs.h"
#include "orvix/editor/text_add_dlg.h"
#include "orvix/link/link_frame.h"
#include "orvix/link/ui/board_property_dlg.h"
#include "orvix/link/ui/no_accident_dlg.h"
#include "orvix/model/property_values.h"
#include "platform/font.h"
#include "platform/profile.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/anybutton.h>
#include <wx/app.h>
#include <wx/combo.h>
#include <wx/combobox.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/print.h>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/weakref.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "orvix/controls/testing/x_keys.h"

namespace orvix {
namespace {

void Wait(long ms) { test::PumpUntil([] { return false; }, ms); }

// Where the X server shows `window` (its own origin, not the toolkit's note
// of it) and its size.
wxRect ShownRect(wxWindow* window) {
    GdkWindow* g = gtk_widget_get_window(window->GetHandle());
    if (!g) return {};
    int x = 0, y = 0;
    gdk_window_get_origin(g, &x, &y);
    return wxRect(x, y, gdk_window_get_width(g), gdk_window_get_height(g));
}

void Click(const wxPoint& at) {
    wxUIActionSimulator mouse;
    mouse.MouseMove(at);
    Wait(100);
    mouse.MouseClick();
}

// The buttons of `dialog` outside `field`, as laid out.
std::vector<std::pair<wxString, wxRect>> DialogButtons(wxWindow* dialog, wxWindow* field) {
    std::vector<std::pair<wxString, wxRect>> out;
    std::vector<wxWindow*> pending{dialog};
    while (!pending.empty()) {
        wxWindow* w = pending.back();
        pending.pop_back();
        for (wxWindow* child : w->GetChildren()) {
            if (child == field || !child->IsShown()) continue;
            if (dynamic_cast<wxAnyButton*>(child))
                out.emplace_back(child->GetLabel(), child->GetScreenRect());  // a button has no window of its own
            else
                pending.push_back(child);
        }
    }
    return out;
}

struct DateCase {
    const char* name;
    std::function<wxDialog*()> make;                     // shown, the date set to the 1st
    int fieldId;
    std::function<uint32_t(wxDialog*)> stored;           // the dialog's own copy of the date (0: none)
};

uint32_t FieldYymmdd(const wxDatePickerCtrl* f) {
    const wxDateTime d = f->GetValue();
    return uint32_t((d.GetYear() % 100) * 10000 + (d.GetMonth() + 1) * 100 + d.GetDay());
}

// Opens the field's calendar by a click on its button and clicks a day in
// the middle of the month: the calendar opened clear of the dialog's
// buttons, closed on the click, and the day is the field's and the
// dialog's. Opened again, Escape closes the calendar and leaves the
// dialog and its day.
void ClickADay(wxDialog* dlg, CDateField* field, const std::function<uint32_t(wxDialog*)>& stored) {
    ASSERT_NE(field->Combo(), nullptr);
    ASSERT_TRUE(test::PumpUntil([&] { return dlg->IsShownOnScreen() && dlg->IsActive(); }, 10000));
    Wait(200);
    const uint32_t before = FieldYymmdd(field);
    const wxRect combo = ShownRect(field->Combo());
    const int button = field->Combo()->GetButtonSize().x;
    Click(wxPoint(combo.GetRight() - std::max(4, button / 2), combo.y + combo.height / 2));
    ASSERT_TRUE(test::PumpUntil([&] { return field->OpenCalendar() && field->Calendar()->IsShownOnScreen(); }, 10000))
        << "the calendar did not open";
    Wait(300);
    const wxRect popup = ShownRect(field->OpenCalendar());
    ASSERT_FALSE(popup.IsEmpty());
    for (const auto& [label, rect] : DialogButtons(dlg, field))
        EXPECT_FALSE(popup.Intersects(rect)) << "the calendar covers \"" << label << "\"";
    // A day in the middle of the month's grid (the month's name and the
    // weekdays stand above it).
    wxCalendarCtrl* calendar = field->Calendar();
    const wxRect grid = ShownRect(calendar);
    Click(wxPoint(grid.x + grid.width / 2, grid.y + grid.height * 58 / 100));
    EXPECT_TRUE(test::PumpUntil([&] { return !field->OpenCalendar(); }, 10000)) << "the calendar stays open";
    const uint32_t after = FieldYymmdd(field);
    EXPECT_NE(after, before) << "no day was picked";
    EXPECT_EQ(after / 100, before / 100) << "the day is of the month shown";
    if (stored) EXPECT_EQ(stored(dlg), after);

    // The same day clicked again (it is the chosen one now) closes it too.
    Click(wxPoint(combo.GetRight() - std::max(4, button / 2), combo.y + combo.height / 2));
    ASSERT_TRUE(test::PumpUntil([&] { return field->OpenCalendar() && field->Calendar()->IsShownOnScreen(); }, 10000))
        << "the calendar did not open again";
    Wait(300);
    const wxRect again = ShownRect(calendar);
    Click(wxPoint(again.x + again.width / 2, again.y + again.height * 58 / 100));
    EXPECT_TRUE(test::PumpUntil([&] { return !field->OpenCalendar(); }, 10000)) << "the chosen day left it open";
    EXPECT_EQ(FieldYymmdd(field), after);

    // Escape typed in the open calendar closes the calendar only: the
    // dialog stays with the day picked, and Escape once more is its Cancel.
    Click(wxPoint(combo.GetRight() - std::max(4, button / 2), combo.y + combo.height / 2));
    ASSERT_TRUE(test::PumpUntil([&] { return field->OpenCalendar() && field->Calendar()->IsShownOnScreen(); }, 10000))
        << "the calendar did not open a third time";
    Wait(300);
    test::XKeys keys;
    keys.Type(XK_Escape);
    EXPECT_TRUE(test::PumpUntil([&] { return !field->OpenCalendar() || !dlg->IsShown(); }, 10000))
        << "Escape left the calendar open";
    Wait(500);
    EXPECT_TRUE(dlg->IsShown()) << "Escape in the calendar closed the dialog";
    EXPECT_FALSE(field->OpenCalendar());
    EXPECT_EQ(FieldYymmdd(field), after);
    if (stored) EXPECT_EQ(stored(dlg), after);
    // (The board dialogs' Cancel may ask about unsent changes: item dialogs only.)
    if (dlg->FindWindow(wxID_CANCEL) && !dynamic_cast<CNoAccidentDlg*>(dlg) && !dynamic_cast<CDeptNoAccidentDlg*>(dlg)) {
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->IsActive(); }, 10000));
        keys.Type(XK_Escape);
        EXPECT_TRUE(test::PumpUntil([&] { return !dlg->IsShown(); }, 10000)) << "Escape no longer cancels";
    }
}

class DialogBehaviour : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(keys.Ok()); }
    test::XKeys keys;
};

TEST_F(DialogBehaviour, EveryDateFieldClosesOnADayAndLeavesTheButtonsFree) {
    CLinkFrame link;
    // Each dialog opens on 1 March 2026, so a day in the middle of the grid
    // is never the day already chosen.
    const auto dateSchedule = []() -> wxDialog* {
        auto* d = new CDateScheduleDlg(nullptr);
        DialogValues v;
        v.ints = {{"m_nFromDate", 260301}, {"m_nToDate", 260301}};
        d->Load(v);
        d->Show();
        d->TransferDataToWindow();
        return d;
    };
    const auto dday = []() -> wxDialog* {
        auto* d = new CDDayDlg(nullptr);
        DialogValues v;
        v.ints = {{"m_nTargetDate", 260301}};
        d->Load(v);
        d->Show();
        d->TransferDataToWindow();
        return d;
    };
    const auto noAccident = [&]() -> wxDialog* {
        auto* d = new CNoAccidentDlg(nullptr, link, false);
        d->m_record.expectedDate = d->m_record.startDate = 260301;
        d->Show();
        return d;
    };
    const auto departmental = [&]() -> wxDialog* {
        auto* d = new CDeptNoAccidentDlg(nullptr, link, false);
        (*d->m_pTable)[0].expectedDate = (*d->m_pTable)[0].startDate = 260301;
        d->Show();
        return d;
    };
    const DateCase cases[] = {
        {"date schedule, first day", dateSchedule, 1159, {}},
        {"date schedule, last day", dateSchedule, 1160, {}},
        {"D-DAY", dday, 1159, [](wxDialog* d) { return uint32_t(static_cast<CDDayDlg*>(d)->m_nTargetDate); }},
        {"accident-free, expected", noAccident, CNoAccidentDlg::IDC_EXPECTED_DATE,
         [](wxDialog* d) { return static_cast<CNoAccidentDlg*>(d)->m_record.expectedDate; }},
        {"accident-free, start", noAccident, CNoAccidentDlg::IDC_START_DATE,
         [](wxDialog* d) { return static_cast<CNoAccidentDlg*>(d)->m_record.startDate; }},
        {"departmental, expected", departmental, CDeptNoAccidentDlg::IDC_EXPECTED_DATE,
         [](wxDialog* d) { return uint32_t((*static_cast<CDeptNoAccidentDlg*>(d)->m_pTable)[0].expectedDate); }},
        {"departmental, start", departmental, CDeptNoAccidentDlg::IDC_START_DATE,
         [](wxDialog* d) { return uint32_t((*static_cast<CDeptNoAccidentDlg*>(d)->m_pTable)[0].startDate); }},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.name);
        wxDialog* dlg = c.make();
        auto* field = dynamic_cast<CDateField*>(dlg->FindWindow(c.fieldId));
        EXPECT_NE(field, nullptr) << "not the shared date field";
        if (field) ClickADay(dlg, field, c.stored);
        dlg->Destroy();
        test::Pump();
    }
}

// The interface language of the dialogs made next: the program's own
// Korean texts, or a language module.
void UseLanguage(const char* module) {
    UseBuiltinResources(OrvixBuiltinResources());
    if (*module) ASSERT_TRUE(LoadResourceModule(module)) << module;
    SetKoreanInterface(*module == 0);
}

// The text part of a date or time field, where the cursor stands.
wxTextCtrl* FieldText(wxWindow* field) {
    if (auto* date = dynamic_cast<CDateField*>(field)) return date->Combo() ? date->Combo()->GetTextCtrl() : nullptr;
    for (wxWindow* child : field->GetChildren())
        if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text;
    return nullptr;
}

// With the cursor in a date or time field and digits typed there, Alt and
// an access key press that button, as from any other field (the fields
// took every key for themselves, and the dialog stayed open).
TEST_F(DialogBehaviour, AccessKeysReachTheirButtonsFromDateAndTimeFields) {
    InstallAccessKeyFallback();
    SetAssetFolder(ORVIX_BINARY_DIR "/bin");
    CLinkFrame link;
    const auto item = [](auto* d) -> wxDialog* {
        d->Load(DialogValues{});
        return d;
    };
    const struct {
        const char* what;
        const char* module;
        std::function<wxDialog*()> make;
        int field;
        KeySym key;
        bool shift;
        int button;
    } cases[] = {
        {"ko D-DAY, OK", "", [&] { return item(new CDDayDlg(nullptr)); }, 1159, XK_o, false, wxID_OK},
        {"en D-DAY, Cancel", "Lang\\OrvixEng.dll", [&] { return item(new CDDayDlg(nullptr)); }, 1159, XK_c, false,
         wxID_CANCEL},
        {"tr D-DAY, İptal by I", "Lang\\OrvixTur.dll", [&] { return item(new CDDayDlg(nullptr)); }, 1159, XK_I, true,
         wxID_CANCEL},
        {"ja accident-free expected, OK", "Lang\\OrvixJpn.dll",
         [&]() -> wxDialog* { return new CNoAccidentDlg(nullptr, link, false); }, CNoAccidentDlg::IDC_EXPECTED_DATE, XK_o,
         false, wxID_OK},
        {"ko departmental start, Cancel", "",
         [&]() -> wxDialog* { return new CDeptNoAccidentDlg(nullptr, link, true); }, CDeptNoAccidentDlg::IDC_START_DATE,
         XK_c, false, wxID_CANCEL},
        {"tr date schedule first day, Tamam", "Lang\\OrvixTur.dll",
         [&] { return item(new CDateScheduleDlg(nullptr)); }, 1159, XK_t, false, wxID_OK},
        {"ko hourly schedule, OK", "", [&] { return item(new CTimeScheduleDlg(nullptr)); }, 1190, XK_o, false, wxID_OK},
        {"tr hourly schedule, İptal by i", "Lang\\OrvixTur.dll", [&] { return item(new CTimeScheduleDlg(nullptr)); },
         1190, XK_i, false, wxID_CANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseLanguage(c.module);
        wxDialog* dlg = c.make();
        int reached = 0;
        for (int id : {wxID_OK, wxID_CANCEL})
            if (wxWindow* b = dlg->FindWindow(id)) b->Bind(wxEVT_BUTTON, [&reached, id](wxCommandEvent&) { reached = id; });
        wxWindow* field = dlg->FindWindow(c.field);
        ASSERT_TRUE(dynamic_cast<wxDateTimePickerCtrlBase*>(field)) << "no date or time field";
        wxTextCtrl* text = FieldText(field);
        ASSERT_NE(text, nullptr);
        dlg->Show();
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->IsShownOnScreen() && dlg->IsActive(); }, 20000));
        text->SetFocus();
        ASSERT_TRUE(test::PumpUntil([&] {
            for (wxWindow* f = wxWindow::FindFocus(); f; f = f->GetParent())
                if (f == field) return true;
            return false;
        }, 20000)) << keys.FocusName();
        const wxString shown = text->GetValue();
        keys.Type(XK_1);
        keys.Type(XK_0);
        ASSERT_TRUE(test::PumpUntil([&] { return text->GetValue() != shown; }, 20000))
            << "the field took no digit: " << text->GetValue();
        const wxString typed = text->GetValue();
        keys.Type(c.key, false, c.shift, true);
        EXPECT_TRUE(test::PumpUntil([&] { return reached != 0; }, 20000)) << "Alt and the key reached no button";
        EXPECT_EQ(reached, c.button);
        EXPECT_EQ(text->GetValue(), typed) << "the field took the key";
        dlg->Destroy();
        test::Pump();
    }
    UseLanguage("");
    SetAssetFolder("");
    RemoveAccessKeyFallback();
}

// Dialogs open with the keys where they are used: Screen Size on its first
// field (typed digits land there), Board Properties on OK (Enter closes
// it). Before, neither took a key until a click.
TEST_F(DialogBehaviour, DialogsOpenWithTheKeysWhereTheyAreUsed) {
    const struct {
        const char* what;
        std::function<wxDialog*()> make;
        KeySym key;
        std::function<bool(wxDialog*)> done;
    } cases[] = {
        {"screen size, a digit", [] { return static_cast<wxDialog*>(new CScreenSizeDlg(nullptr)); }, XK_7,
         [](wxDialog* d) {
             auto* across = dynamic_cast<wxSpinCtrl*>(d->FindWindow(1025));
             return across && across->GetTextValue().Contains("7");
         }},
        {"board properties, Enter", [] { return static_cast<wxDialog*>(new CBoardPropertyDlg(nullptr)); }, XK_Return,
         [](wxDialog* d) { return !d->IsShown(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wxDialog* dlg = c.make();
        dlg->Bind(wxEVT_BUTTON, [dlg](wxCommandEvent& e) {
            if (e.GetId() == wxID_OK) dlg->Hide();
            else e.Skip();
        });
        dlg->Show();
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->IsShownOnScreen() && dlg->IsActive(); }, 20000));
        keys.Type(c.key);
        EXPECT_TRUE(test::PumpUntil([&] { return c.done(dlg); }, 20000)) << "the key went nowhere; focus "
                                                                          << keys.FocusName();
        dlg->Destroy();
        test::Pump();
    }
}

// The message boxes' buttons by their access keys in the language's own
// letters: Turkish İptal by Alt and the key labelled I, small or capital,
// as its Hayır by H.
TEST_F(DialogBehaviour, MessageBoxButtonsTakeTheirAccessKeys) {
    const auto text = [](const char* utf8) { return wxString::FromUTF8(utf8); };
    SetMessageBoxLabels({text("&Tamam"), text("&İptal"), text("&Evet"), text("&Hayır")});
    const struct {
        const char* what;
        KeySym key;
        bool shift;
        int answer;
    } cases[] = {
        {"İptal by i", XK_i, false, wxCANCEL},
        {"İptal by I", XK_I, true, wxCANCEL},
        {"Hayır by h", XK_h, false, wxNO},
        {"Evet by e", XK_e, false, wxYES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool typed = false, closedByTest = false;
        wxStopWatch sinceTyped, sinceShown;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // Typed once the box has the keys; again should it be lost
            // while the box maps; a box the keys never end is closed.
            if (typed && sinceTyped.Time() < 10000 && sinceShown.Time() < 60000) return;
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w; w = w->next) {
                if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
                if (sinceShown.Time() > 60000) {
                    closedByTest = true;
                    gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_DELETE_EVENT);
                    break;
                }
                if (!gtk_window_is_active(GTK_WINDOW(w->data))) continue;
                typed = true;
                sinceTyped.Start();
                keys.Type(c.key, false, c.shift, true);
                break;
            }
            g_list_free(windows);
        });
        poll.Start(100);
        const int answer = ShowMessageBox("Kaydedilsin mi?", "Orvix", wxYES_NO | wxCANCEL | wxICON_QUESTION);
        poll.Stop();
        EXPECT_TRUE(typed);
        EXPECT_FALSE(closedByTest) << "Alt and the key pressed no button";
        EXPECT_EQ(answer, c.answer);
    }
    SetMessageBoxLabels({});
}

// A dialog whose size changes after it is placed (the toolkit sizing it to
// its realised controls, the manager's frame coming round it: late on a
// busy machine) is centred on its parent again at its final size; one
// moved away from its place meanwhile stays where it was put.
TEST_F(DialogBehaviour, ADialogThatGrowsAsItSettlesIsCentredAgain) {
    auto* parent = new wxFrame(nullptr, wxID_ANY, "Orvix", wxPoint(200, 150), wxSize(1000, 760));
    parent->Show();
    ASSERT_TRUE(test::PumpUntil([&] { return parent->IsShownOnScreen() && parent->IsActive(); }, 10000));
    Wait(300);
    // The rectangle once it has held still over ten samples 50 ms apart.
    auto settled = [](wxWindow* w) {
        wxRect last;
        int steady = 0;
        test::PumpUntil([&] {
            Wait(50);
            const wxRect now = w->GetRect();
            steady = now == last ? steady + 1 : 0;
            last = now;
            return steady >= 10;
        }, 60000);
        return last;
    };
    // Its final size may come at any moment (on a busy machine the window
    // manager frames it seconds late): grown at once, and grown long after
    // it has been active and still.
    enum Case { kAtOnce, kLate, kMovedAway };
    for (Case c : {kAtOnce, kLate, kMovedAway}) {
        const bool movedAway = c == kMovedAway;
        SCOPED_TRACE(c == kAtOnce ? "grown at once" : c == kLate ? "grown late" : "moved away first");
        auto* dlg = new CDateScheduleDlg(parent);
        dlg->Load(DialogValues{});
        dlg->Show();
        // Grown as soon as it is active: the late size.
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->IsShownOnScreen() && dlg->IsActive(); }, 30000));
        wxPoint put;
        if (movedAway) {
            settled(dlg);  // on the screen where it was put, as a person first sees it
            put = parent->GetPosition() + wxPoint(20, 20);
            dlg->Move(put);
            settled(dlg);
            put = dlg->GetPosition();
        }
        if (c == kLate) {
            settled(dlg);
            Wait(2500);
        }
        dlg->SetSize(dlg->GetSize() + wxSize(160, 100));
        const wxRect d = settled(dlg), p = parent->GetRect();
        if (movedAway) {
            EXPECT_NEAR(d.x, put.x, 2);
            EXPECT_NEAR(d.y, put.y, 2);
        } else {
            EXPECT_NEAR(d.x + d.width / 2, p.x + p.width / 2, 4) << "not centred across";
            EXPECT_NEAR(d.y + d.height / 2, p.y + p.height / 2, 4) << "not centred down";
        }
        dlg->Destroy();
        test::Pump();
    }
    parent->Destroy();
    test::Pump();
}

// The placement rule: below, else above, else beside; never over a button.
TEST(CalendarPlacement, KeepsTheButtonsFree) {
    const wxRect screen(0, 0, 1000, 800);
    const wxSize popup(200, 150);
    const wxRect field(100, 300, 120, 24);
    struct Case {
        const char* name;
        std::vector<wxRect> buttons;
        wxPoint want;
    } cases[] = {
        {"nothing in the way: below", {}, {100, 324}},
        {"a button below: above", {{150, 400, 80, 30}}, {100, 150}},
        {"buttons above and below: right", {{100, 400, 60, 30}, {100, 200, 60, 30}}, {220, 300}},
        {"everywhere: below as the toolkit would", {{0, 0, 1000, 800}}, {100, 324}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalendarPlacement(field, popup, c.buttons, screen), c.want);
    }
    // At the screen's bottom the calendar goes above.
    EXPECT_EQ(CalendarPlacement(wxRect(100, 760, 120, 24), popup, {}, screen), wxPoint(100, 610));
}

// With no drive and with one, a click in the middle of Cancel cancels.
TEST_F(DialogBehaviour, DriveChooserCancelTakesAClickAtItsCentre) {
    auto* parent = new wxFrame(nullptr, wxID_ANY, "Orvix", wxPoint(100, 100), wxSize(1000, 700));
    parent->Show();
    ASSERT_TRUE(test::PumpUntil([&] { return parent->IsShownOnScreen() && parent->IsActive(); }, 10000));
    Wait(300);
    SetAssetFolder(ORVIX_BINARY_DIR "/bin");
    for (const char* module : {"", "Lang\\OrvixEng.dll", "Lang\\OrvixJpn.dll", "Lang\\OrvixTur.dll"})
    for (bool withDrive : {false, true}) {
        SCOPED_TRACE(withDrive ? "a drive" : "no drive");
        SCOPED_TRACE(module);
        if (*module) ASSERT_TRUE(LoadResourceModule(module)) << module;
        CRemovableDriveDlg dlg(parent);
        dlg.m_bAllowFat16 = withDrive;
        dlg.m_listDrives = [withDrive] {
            std::vector<RemovableDrive> drives;
            if (withDrive) {
                RemovableDrive d;
                d.name = "sdb1";
                d.mountPoint = "/media/card/";
                d.fileSystem = "FAT32";
                d.removable = true;
                d.sizeBytes = 8ull << 30;
                drives.push_back(d);
            }
            return drives;
        };
        bool clicked = false;
        wxLongLong shownAt = 0;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (clicked || !dlg.IsShownOnScreen() || !dlg.IsActive()) return;
            if (shownAt == 0) shownAt = wxGetLocalTimeMillis();
            if (wxGetLocalTimeMillis() - shownAt < 500) return;  // settled
            wxWindow* cancel = dlg.FindWindow(wxID_CANCEL);
            const wxRect r = cancel->GetScreenRect();
            clicked = true;
            Click(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        });
        wxTimer giveUp;
        giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (dlg.IsModal()) dlg.EndModal(wxID_ABORT);
        });
        poll.Start(50);
        giveUp.StartOnce(20000);
        const int result = dlg.ShowModal();
        poll.Stop();
        giveUp.Stop();
        EXPECT_TRUE(clicked);
        EXPECT_EQ(result, wxID_CANCEL) << "the click at Cancel's centre did nothing";
    }
    UseBuiltinResources(OrvixBuiltinResources());
    SetAssetFolder("");
    parent->Destroy();
    test::Pump();
}

// The preview opens centred on its parent, large enough for a whole page,
// and Escape closes it.
TEST_F(DialogBehaviour, PrintPreviewIsPlacedLikeTheDialogsAndEscapeClosesIt) {
    auto* parent = new wxFrame(nullptr, wxID_ANY, "Orvix", wxPoint(300, 200), wxSize(900, 700));
    parent->Show();
    ASSERT_TRUE(test::PumpUntil([&] { return parent->IsShownOnScreen() && parent->IsActive(); }, 10000));
    Wait(300);
    ItemTableOptions options;
    options.title = "Board Advertisement List";
    auto* preview = new wxPrintPreview(new CItemTablePrintout({}, {}, options), new CItemTablePrintout({}, {}, options));
    if (!preview->IsOk()) {
        delete preview;
        parent->Destroy();
        GTEST_SKIP() << "no print preview on this system";
    }
    wxWeakRef<wxPreviewFrame> frame(ShowPrintPreview(parent, preview, "Preview"));
    ASSERT_TRUE(test::PumpUntil([&] { return frame && frame->IsShownOnScreen(); }, 10000)) << "not shown";
    // It takes the keys as a dialog does.
    EXPECT_TRUE(test::PumpUntil([&] { return frame && frame->IsActive(); }, 10000)) << "not active";
    Wait(500);
    const wxRect p = parent->GetRect(), f = frame->GetRect();
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // Centred on the parent unless the screen's edge is in the way.
    if (f.x > screen.x && f.GetRight() < screen.GetRight()) {
        EXPECT_NEAR(f.x + f.width / 2, p.x + p.width / 2, 4) << "not centred across";
    }
    if (f.y > screen.y && f.GetBottom() < screen.GetBottom()) {
        EXPECT_NEAR(f.y + f.height / 2, p.y + p.height / 2, 4) << "not centred down";
    }
    EXPECT_TRUE(screen.Contains(f)) << "off the screen";
    EXPECT_FALSE(f.GetPosition() == screen.GetPosition()) << "at the screen's corner";
    // The whole page shows: the canvas needs no scrolling.
    wxPreviewCanvas* canvas = preview->GetCanvas();
    ASSERT_NE(canvas, nullptr);
    const wxSize virt = canvas->GetVirtualSize(), client = canvas->GetClientSize();
    EXPECT_LE(virt.x, client.x) << "the page is cut off across";
    EXPECT_LE(virt.y, client.y) << "the page is cut off down";

    keys.Type(XK_Escape);
    EXPECT_TRUE(test::PumpUntil([&] { return !frame || !frame->IsShown(); }, 10000)) << "Escape did not close it";
    parent->Destroy();
    test::Pump();
}

// The theme icon each box style names; a box shown through the program's
// message layer for each icon kind carries that icon, and the question
// boxes theirs.
TEST_F(DialogBehaviour, MessageBoxesShowTheIconOfTheirKind) {
    const struct {
        long style;
        const char* icon;
    } styles[] = {
        {wxICON_INFORMATION, "dialog-information"}, {wxICON_ERROR, "dialog-error"},
        {wxICON_QUESTION | wxYES_NO, "dialog-question"}, {wxICON_WARNING, "dialog-warning"},
        {wxICON_NONE, nullptr}, {0, nullptr},
    };
    for (const auto& k : styles) {
        const char* name = MessageIconName(k.style | wxOK);
        EXPECT_STREQ(name ? name : "", k.icon ? k.icon : "") << k.style;
    }

    WxUiServices ui;
    const struct {
        const char* name;
        std::function<void()> show;
        const char* icon;
    } boxes[] = {
        {"information", [&] { ui.ShowMessage("text", "Orvix", MsgIcon::Information); }, "dialog-information"},
        {"error", [&] { ui.ShowMessage("text", "Orvix", MsgIcon::Error); }, "dialog-error"},
        {"warning", [&] { ui.ShowMessage("text", "Orvix", MsgIcon::Warning); }, "dialog-warning"},
        {"question icon", [&] { ui.ShowMessage("text", "Orvix", MsgIcon::Question); }, "dialog-question"},
        {"none", [&] { ui.ShowMessage("text", "Orvix", MsgIcon::None); }, ""},
        {"yes or no", [&] { ui.AskYesNo("text?", "Orvix"); }, "dialog-question"},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        // Shown: the box holds a visible image of that icon, the window
        // manager offers no maximise on it; Enter closes it
        // (typed again should the first be lost while it maps).
        std::string shownIcon = "-";
        std::vector<std::string> actions;
        bool pressed = false;
        wxStopWatch sincePressed;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (pressed && sincePressed.Time() < 10000) return;
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w; w = w->next) {
                if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
                if (!gtk_window_is_active(GTK_WINDOW(w->data))) continue;
                if (pressed) {
                    keys.Type(XK_Return);
                    sincePressed.Start();
                    break;
                }
                actions = keys.AllowedActions(GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(w->data))));
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                GtkWidget* image = gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(w->data));
                G_GNUC_END_IGNORE_DEPRECATIONS
                shownIcon.clear();
                if (image && GTK_IS_IMAGE(image) && gtk_widget_get_visible(image) &&
                    gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_ICON_NAME) {
                    const gchar* icon = nullptr;
                    gtk_image_get_icon_name(GTK_IMAGE(image), &icon, nullptr);
                    shownIcon = icon ? icon : "";
                }
                pressed = true;
                keys.Type(XK_Return);
                sincePressed.Start();
                break;
            }
            g_list_free(windows);
        });
        poll.Start(100);
        box.show();
        poll.Stop();
        EXPECT_TRUE(pressed);
        EXPECT_EQ(shownIcon, box.icon);
        const auto offered = [&](const char* action) {
            return std::find(actions.begin(), actions.end(), action) != actions.end();
        };
        EXPECT_TRUE(offered("_NET_WM_ACTION_CLOSE")) << "the window manager offers no close";
        // (openbox keeps its minimise whatever a window asks: of the
        // functions a window gives up in its Motif hints it honours only
        // move and resize, and it takes minimise away only from menus and
        // tool bars, which a box is not. Without resize it offers no
        // maximise.)
        for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
            EXPECT_FALSE(offered(action)) << action;
    }
}

// A box closed with Enter: the window it came over is the active one again
// and its field has the keys, so what is typed next lands there (under
// openbox no window had them until a click).
TEST_F(DialogBehaviour, AfterABoxTheWindowItCameOverHasTheKeysAgain) {
    auto* parent = new wxFrame(nullptr, wxID_ANY, "Orvix", wxPoint(200, 150), wxSize(600, 400));
    auto* field = new wxTextCtrl(parent, wxID_ANY);
    parent->Show();
    ASSERT_TRUE(test::PumpUntil([&] { return parent->IsShownOnScreen() && parent->IsActive(); }, 10000));
    field->SetFocus();
    const struct {
        const char* name;
        long style;
        KeySym key;  // typed after it
        char typed;
    } boxes[] = {{"information", wxOK | wxICON_INFORMATION, XK_k, 'k'},
                 {"yes or no", wxYES_NO | wxICON_QUESTION, XK_m, 'm'}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        ASSERT_TRUE(test::PumpUntil([&] { return wxWindow::FindFocus() == field; }, 10000));
        bool pressed = false;
        wxStopWatch sincePressed;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (pressed && sincePressed.Time() < 10000) return;
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w; w = w->next) {
                if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
                if (!gtk_window_is_active(GTK_WINDOW(w->data))) continue;
                pressed = true;
                sincePressed.Start();
                keys.Type(XK_Return);
                break;
            }
            g_list_free(windows);
        });
        poll.Start(100);
        ShowMessageBox("text", "Orvix", box.style, parent);
        poll.Stop();
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(test::PumpUntil([&] { return parent->IsActive(); }, 10000)) << "no window took the keys back";
        keys.Type(box.key);
        // (The field may select its text as it takes the keys back.)
        EXPECT_TRUE(test::PumpUntil([&] { return field->GetValue().EndsWith(wxString(box.typed)); }, 10000))
            << "the key after the box went elsewhere: \"" << field->GetValue() << "\"";
    }
    parent->Destroy();
    test::Pump();
}

// The text entry as Insert > Text opens it over a main window, with a
// profile of its own, its text "Orvix" and more in `face`; closed with the
// object.
struct OpenTextEntry {
    std::unique_ptr<IProfile> profile = MakeMemoryProfile();
    IProfile* previous = SetProfile(profile.get());
    wxFrame* parent = nullptr;
    CTextAddDlg* dlg = nullptr;
    wxComboBox* face = nullptr;
    bool open = false;

    OpenTextEntry(const std::string& family, const std::string& text) {
        parent = new wxFrame(nullptr, wxID_ANY, "Orvix", wxPoint(100, 100), wxSize(1100, 800));
        parent->Show();
        if (!test::PumpUntil([&] { return parent->IsShownOnScreen() && parent->IsActive(); }, 20000)) return;
        dlg = new CTextAddDlg(parent);
        DialogValues values;
        // No family: a new text, with the settings for new text.
        if (!family.empty())
            values.strings["m_strRtf"] = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset129 " + family +
                                         ";}}{\\colortbl;\\red255\\green255\\blue0;}\\f0\\fs28\\cf1 " + text + "}";
        values.ints = {{"m_nBoardWidth", 128}, {"m_nBoardHeight", 32}, {"m_nModuleWidth", 32},
                       {"m_nModuleHeight", 16}, {"m_nImageFormat", 32}};
        dlg->Load(values);
        dlg->Show();
        dlg->TransferDataToWindow();
        if (!test::PumpUntil([&] { return dlg->IsShownOnScreen() && dlg->IsActive(); }, 20000)) return;
        for (wxWindow* child : dlg->GetChildren())
            if (auto* c = dynamic_cast<wxComboBox*>(child)) face = c;
        open = face != nullptr;
    }
    ~OpenTextEntry() {
        if (dlg) dlg->Destroy();
        if (parent) parent->Destroy();
        test::Pump();
        SetProfile(previous);
    }
};

// A text that names a face this computer lacks says so under the toolbar
// (its preview draws the stand-in, NanumGothic). The text selected and a
// face of the list typed into the face box with Enter: the text takes the
// face, the preview draws it and the warning goes. A name no font has,
// typed there, is named for the text typed next.
TEST_F(DialogBehaviour, TextEntryNamesTheFacesThisComputerLacks) {
    OpenTextEntry opened("Wingdings", "Orvix Wg");
    ASSERT_TRUE(opened.open) << "the text entry did not open";
    CTextAddDlg* dlg = opened.dlg;
    wxComboBox* face = opened.face;
    Wait(300);
    auto* warning = dynamic_cast<wxStaticText*>(dlg->FindWindow(1304));
    ASSERT_NE(warning, nullptr);
    auto named = [&](const char* what) { return warning->GetLabel().Contains(what); };
    EXPECT_TRUE(test::PumpUntil([&] { return named("\"Wingdings\"") && !dlg->m_previewCanvas.empty(); }, 10000))
        << "warning: \"" << warning->GetLabel() << "\"";
    const std::vector<uint8_t> standIn = dlg->m_previewCanvas;
    auto centre = [](wxWindow* w) {
        const wxRect r = w->GetScreenRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    };
    auto typeFace = [&](const std::string& name) {
        const wxRect r = face->GetScreenRect();
        Click(wxPoint(r.x + std::min(20, r.width / 4), r.y + r.height / 2));  // the typing part, not the button
        Wait(200);
        keys.Type(XK_a, true);
        keys.TypeText(name);
        keys.Type(XK_Return);
    };

    Click(centre(dlg->m_editor));
    Wait(200);
    keys.Type(XK_a, true);
    typeFace("NanumMyeongjo");
    EXPECT_TRUE(test::PumpUntil([&] { return dlg->EditorRtf().find("NanumMyeongjo") != std::string::npos; }, 10000))
        << "the typed face did not reach the text";
    EXPECT_EQ(dlg->EditorRtf().find("Wingdings"), std::string::npos);
    Click(centre(dlg->FindWindow(6)));  // "미리보기"
    EXPECT_TRUE(test::PumpUntil([&] { return warning->GetLabel().empty() && dlg->m_previewCanvas != standIn; }, 10000))
        << "warning: \"" << warning->GetLabel() << "\"";

    typeFace("No Such Face");
    EXPECT_TRUE(test::PumpUntil([&] { return named("\"No Such Face\""); }, 10000))
        << "warning: \"" << warning->GetLabel() << "\"";
    EXPECT_FALSE(named("NanumMyeongjo"));
    EXPECT_TRUE(dlg->IsShown()) << "Enter in the face box closed the dialog";

}

// Text typed into the text entry that the board text cannot hold (the
// Japanese forms of kanji the Korean code page lacks) is refused when
// Preview or OK is pressed, in the interface language (here Japanese): a
// box names each such character once, the entry keeps what was typed and
// takes nothing. Korean and the kanji the code page holds go through.
TEST_F(DialogBehaviour, TextEntryRefusesCharactersTheBoardCannotHold) {
    SetAssetFolder(std::string(ORVIX_BINARY_DIR) + "/bin/");
    ASSERT_TRUE(LoadResourceModule("Lang\\OrvixJpn.dll"));
    std::unique_ptr<IProfile> profile = MakeMemoryProfile();
    IProfile* previousProfile = SetProfile(profile.get());
    WxUiServices ui;
    IUiServices* previousUi = SetUiServices(&ui);
    auto* parent = new wxFrame(nullptr, wxID_ANY, "Orvix", wxPoint(100, 100), wxSize(1100, 800));
    parent->Show();
    ASSERT_TRUE(test::PumpUntil([&] { return parent->IsShownOnScreen() && parent->IsActive(); }, 10000));

    // The boxes shown, each closed by Enter once read.
    std::vector<std::string> boxes;
    bool closing = false;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (closing) return;
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
            if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data)) ||
                !gtk_window_is_active(GTK_WINDOW(w->data)))
                continue;
            gchar* text = nullptr;
            g_object_get(w->data, "text", &text, nullptr);
            boxes.push_back(text ? text : "");
            g_free(text);
            closing = true;
            keys.Type(XK_Return);
            break;
        }
        g_list_free(windows);
    });
    poll.Start(100);
    auto centre = [](wxWindow* w) {
        const wxRect r = w->GetScreenRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    };
    // A press of the button `id`; `done` tells when its work is over (a box
    // shown and closed, or what the button does without one). The boxes it
    // brought.
    auto press = [&](wxDialog* dlg, int id, const std::function<bool()>& done) {
        const size_t before = boxes.size();
        closing = false;
        Click(centre(dlg->FindWindow(id)));
        EXPECT_TRUE(test::PumpUntil(done, 20000)) << "button " << id;
        return std::vector<std::string>(boxes.begin() + long(before), boxes.end());
    };
    const struct {
        const char* name;
        std::u32string typed;
        const char* lost;  // the characters named; null when the text goes through
    } cases[] = {
        {"Japanese forms", U"駅前広場 売店 図書 掲示 駅", "駅 広 売 図 掲"},
        {"Korean and kanji the code page holds", U"驛前 전광판", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dlg = new CTextAddDlg(parent);
        DialogValues values;
        values.ints = {{"m_nBoardWidth", 128}, {"m_nBoardHeight", 32}, {"m_nModuleWidth", 32},
                       {"m_nModuleHeight", 16}, {"m_nImageFormat", 2}};
        dlg->Load(values);
        dlg->Show();
        dlg->TransferDataToWindow();
        EXPECT_TRUE(test::PumpUntil([&] { return dlg->IsShownOnScreen() && dlg->IsActive(); }, 10000));
        Wait(300);
        // Copied from elsewhere and pasted with Ctrl+V, as a person enters
        // kanji without a Japanese input method.
        wxString want;
        for (char32_t ch : c.typed) want += wxUniChar(unsigned(ch));
        if (wxTheClipboard->Open()) {
            wxTheClipboard->SetData(new wxTextDataObject(want));
            wxTheClipboard->Close();
        }
        Click(centre(dlg->m_editor));
        Wait(200);
        keys.Type(XK_v, true);
        const bool pasted = test::PumpUntil([&] { return dlg->m_editor->GetValue() == want; }, 10000);
        EXPECT_TRUE(pasted) << "the editor holds \"" << dlg->m_editor->GetValue() << "\"";
        if (!pasted) {
            dlg->Destroy();
            continue;
        }

        const size_t shown = boxes.size();
        auto boxClosed = [&] { return boxes.size() > shown && closing && dlg->IsActive(); };
        if (!c.lost) {
            EXPECT_TRUE(press(dlg, 6, [&] { return !dlg->m_previewCanvas.empty(); }).empty());
            EXPECT_TRUE(press(dlg, wxID_OK, [&] { return !dlg->IsShown(); }).empty());
            EXPECT_FALSE(dlg->IsShown()) << "OK did not take the text";
            EXPECT_NE(dlg->m_strRtf.find("\\'c0\\'fc\\'b1\\'a4\\'c6\\'c7"), std::string::npos) << dlg->m_strRtf;
            dlg->Destroy();
            continue;
        }
        const std::string refusal = BoardTextRefusal(want.utf8_string());
        EXPECT_NE(refusal.find(c.lost), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("保存できません"), std::string::npos) << refusal;
        const std::vector<std::string> previewed = press(dlg, 6, boxClosed);
        EXPECT_EQ(previewed, std::vector<std::string>{refusal});
        EXPECT_TRUE(dlg->m_previewCanvas.empty()) << "the preview drew the text with '?'";
        const size_t afterPreview = boxes.size();
        const std::vector<std::string> accepted =
            press(dlg, wxID_OK, [&] { return boxes.size() > afterPreview && closing && dlg->IsActive(); });
        EXPECT_EQ(accepted, std::vector<std::string>{refusal});
        EXPECT_TRUE(dlg->IsShown()) << "OK took a text the board cannot hold";
        EXPECT_TRUE(dlg->m_strRtf.empty()) << dlg->m_strRtf;
        EXPECT_EQ(dlg->m_editor->GetValue(), want) << "what was typed is gone";
        dlg->Destroy();
    }
    poll.Stop();
    parent->Destroy();
    test::Pump();
    SetUiServices(previousUi);
    SetProfile(previousProfile);
    UseBuiltinResources(OrvixBuiltinResources());
    SetAssetFolder("");
}

// The outline families installed here, as fontconfig's own lister names
// them (each font's first family name), sorted as a font list sorts them.
std::vector<std::string> ListedOutlineFamilies() {
    std::vector<std::string> families;
    FILE* in = ::popen("fc-list :scalable=true family", "r");
    if (!in) return families;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, in)) {
        std::string name;
        // The first name of the line; fc-list escapes '-', ',' and '\\'.
        for (const char* c = buf; *c && *c != '\n' && *c != ','; ++c) {
            if (*c == '\\' && c[1]) ++c;
            name += *c;
        }
        if (!name.empty()) families.push_back(name);
    }
    ::pclose(in);
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::sort(families.begin(), families.end(), [&](const std::string& a, const std::string& b) {
        return lower(a) != lower(b) ? lower(a) < lower(b) : a < b;
    });
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

// The text entry's face list offers every outline family installed (Liberation
// Serif and the CJK faces among them, which had to be typed), and one picked
// from the opened list with the keys is the text's face. A missing face with
// a long name is named whole under the toolbar: the warning wraps instead of
// ending in "…".
TEST_F(DialogBehaviour, TextEntryListsTheInstalledFacesAndNamesAMissingOneWhole) {
    OpenTextEntry opened("NanumGothic", "Orvix");
    ASSERT_TRUE(opened.open) << "the text entry did not open";
    CTextAddDlg* dlg = opened.dlg;
    wxComboBox* face = opened.face;
    auto* warning = dynamic_cast<wxStaticText*>(dlg->FindWindow(1304));
    ASSERT_NE(warning, nullptr);

    const std::vector<std::string> installed = ListedOutlineFamilies();
    std::vector<std::string> offered;
    for (const wxString& f : face->GetStrings()) offered.push_back(f.utf8_string());
    EXPECT_EQ(offered, installed);
    auto offers = [&](const std::string& family) {
        return std::find(offered.begin(), offered.end(), family) != offered.end();
    };
    EXPECT_TRUE(offers("Liberation Serif"));
    EXPECT_TRUE(offers(kJapaneseInterfaceFamily));
    for (const char* family : kOfferedFontFamilies) EXPECT_TRUE(offers(family)) << family;

    auto centre = [](wxWindow* w) {
        const wxRect r = w->GetScreenRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    };
    // The whole text selected, then a name typed into the face box.
    auto selectAll = [&] {
        Click(centre(dlg->m_editor));
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->m_editor->HasFocus(); }, 20000));
        keys.Type(XK_a, true);
        ASSERT_TRUE(test::PumpUntil([&] { return dlg->m_editor->HasSelection(); }, 20000));
    };
    selectAll();
    const std::string missing = "No Such Face Drawn For The Signs In The Lobby Of The Second Floor";
    const wxRect box = face->GetScreenRect();
    Click(wxPoint(box.x + std::min(20, box.width / 4), box.y + box.height / 2));  // the typing part
    ASSERT_TRUE(test::PumpUntil([&] { return wxWindow::FindFocus() && wxGetTopLevelParent(wxWindow::FindFocus()) == dlg &&
                                             !dlg->m_editor->HasFocus(); }, 20000));
    keys.Type(XK_a, true);
    keys.TypeText(missing);
    keys.Type(XK_Return);
    ASSERT_TRUE(test::PumpUntil([&] { return warning->GetLabelText().Contains(wxString::FromUTF8(missing)); }, 20000))
        << "warning: \"" << warning->GetLabelText() << "\"";
    // Read whole: the label's own layout of its text is not cut short and
    // fits the room the dialog gives it.
    GtkWidget* widget = warning->GetHandle();
    while (widget && !GTK_IS_LABEL(widget) && GTK_IS_BIN(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    ASSERT_TRUE(widget && GTK_IS_LABEL(widget));
    const auto whole = [&] {
        PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        return !pango_layout_is_ellipsized(layout) && w <= gtk_widget_get_allocated_width(widget) + 1 &&
               h <= gtk_widget_get_allocated_height(widget) + 1 &&
               warning->GetScreenRect().GetBottom() <= dlg->GetScreenRect().GetBottom();
    };
    EXPECT_TRUE(test::PumpUntil(whole, 20000)) << "the warning is cut";
    EXPECT_GT(pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(widget))), 1) << "one line proves nothing";

    // Liberation Serif picked from the opened list with the keys: Home to
    // its first entry (the pointer may rest on any), Down to it, Enter.
    const size_t index = size_t(std::find(offered.begin(), offered.end(), "Liberation Serif") - offered.begin());
    ASSERT_LT(index, offered.size());
    Click(wxPoint(box.GetRight() - 8, box.y + box.height / 2));  // the list's button
    ASSERT_TRUE(test::PumpUntil([&] {
        gboolean shown = FALSE;
        g_object_get(face->GetHandle(), "popup-shown", &shown, nullptr);
        return shown != FALSE;
    }, 20000)) << "the face list did not open";
    keys.Type(XK_Home);
    for (size_t i = 0; i < index; ++i) keys.Type(XK_Down);
    keys.Type(XK_Return);
    EXPECT_TRUE(test::PumpUntil([&] { return face->GetValue() == "Liberation Serif" && warning->GetLabelText().empty(); },
                                20000))
        << "face \"" << face->GetValue() << "\", warning \"" << warning->GetLabelText() << "\"";
    EXPECT_NE(dlg->EditorRtf().find("Liberation Serif"), std::string::npos) << "the picked face did not reach the text";
    EXPECT_TRUE(dlg->IsShown());

}

// The face box as a person types into it: the start of a name picks the
// first face of the list that begins so, more letters narrow it, Backspace
// takes the completion back, and Enter gives the text the face shown. The
// box is wide enough for the longest name and shows a face from its start.
TEST_F(DialogBehaviour, TheFaceBoxFindsATypedNameAndShowsItWhole) {
    OpenTextEntry opened("NanumMyeongjo", "Orvix");
    ASSERT_TRUE(opened.open) << "the text entry did not open";
    CTextAddDlg* dlg = opened.dlg;
    wxComboBox* face = opened.face;
    std::vector<wxString> offered;
    for (const wxString& f : face->GetStrings()) offered.push_back(f);
    auto firstBeginning = [&](const wxString& start) {
        for (const wxString& f : offered)
            if (f.Lower().StartsWith(start.Lower())) return f;
        return wxString();
    };
    ASSERT_FALSE(firstBeginning("NanumM").empty());

    // The entry of the box holds the longest name whole.
    GtkWidget* entry = gtk_bin_get_child(GTK_BIN(face->GetHandle()));
    ASSERT_TRUE(entry && GTK_IS_ENTRY(entry));
    int longest = 0;
    for (const wxString& f : offered) longest = std::max(longest, face->GetTextExtent(f).x);
    EXPECT_TRUE(test::PumpUntil([&] { return gtk_widget_get_allocated_width(entry) >= longest; }, 20000))
        << "entry " << gtk_widget_get_allocated_width(entry) << " px, longest name " << longest << " px";

    // A face set by the caret shows from its start.
    const wxRect editor = dlg->m_editor->GetScreenRect();
    Click(wxPoint(editor.x + editor.width / 2, editor.y + editor.height / 2));
    ASSERT_TRUE(test::PumpUntil([&] { return dlg->m_editor->HasFocus() && face->GetValue() == "NanumMyeongjo"; },
                                20000))
        << face->GetValue();
    gint offset = -1;
    g_object_get(entry, "scroll-offset", &offset, nullptr);
    EXPECT_EQ(offset, 0);

    keys.Type(XK_a, true);
    ASSERT_TRUE(test::PumpUntil([&] { return dlg->m_editor->HasSelection(); }, 20000));
    const wxRect box = face->GetScreenRect();
    Click(wxPoint(box.x + std::min(20, box.width / 4), box.y + box.height / 2));  // the typing part
    ASSERT_TRUE(test::PumpUntil([&] { return wxWindow::FindFocus() && wxGetTopLevelParent(wxWindow::FindFocus()) == dlg &&
                                             !dlg->m_editor->HasFocus(); }, 20000));
    keys.Type(XK_a, true);
    keys.TypeText("Nanum");
    const wxString nanum = firstBeginning("Nanum");
    EXPECT_TRUE(test::PumpUntil([&] { return face->GetValue() == nanum; }, 20000)) << face->GetValue();
    long from = 0, to = 0;
    face->GetSelection(&from, &to);
    EXPECT_EQ(from, 5);
    EXPECT_EQ(to, long(nanum.length()));
    keys.TypeText("M");
    EXPECT_TRUE(test::PumpUntil([&] { return face->GetValue() == firstBeginning("NanumM"); }, 20000))
        << face->GetValue();
    keys.Type(XK_BackSpace);
    EXPECT_TRUE(test::PumpUntil([&] { return face->GetValue() == "NanumM"; }, 20000)) << face->GetValue();
    keys.TypeText("yeongjo");
    keys.Type(XK_Return);
    EXPECT_TRUE(test::PumpUntil([&] { return dlg->EditorRtf().find(firstBeginning("NanumMyeongjo").utf8_string()) !=
                                             std::string::npos; }, 20000))
        << "the found face did not reach the text";
    EXPECT_TRUE(dlg->IsShown());

}

// A new text takes the default face, "MS Sans Serif", and keeps that name
// in what is stored; the field shows it in the family the board draws it
// in (Liberation Sans), not in whatever fontconfig would put instead.
TEST_F(DialogBehaviour, NewTextKeepsTheDefaultFaceAndShowsItAsTheBoardDraws) {
    OpenTextEntry opened("", "");
    ASSERT_TRUE(opened.open) << "the text entry did not open";
    CTextAddDlg* dlg = opened.dlg;
    EXPECT_EQ(opened.face->GetValue(), "MS Sans Serif");
    const wxRect editor = dlg->m_editor->GetScreenRect();
    Click(wxPoint(editor.x + editor.width / 2, editor.y + editor.height / 2));
    ASSERT_TRUE(test::PumpUntil([&] { return dlg->m_editor->HasFocus(); }, 20000));
    keys.TypeText("Orvix");
    ASSERT_TRUE(test::PumpUntil([&] { return dlg->m_editor->GetValue() == "Orvix"; }, 20000))
        << dlg->m_editor->GetValue();
    const std::string rtf = dlg->EditorRtf();
    EXPECT_NE(rtf.find("MS Sans Serif"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("Liberation"), std::string::npos) << rtf;
    // The family the toolkit draws the field's face in.
    PangoContext* context = gtk_widget_get_pango_context(dlg->m_editor->GetHandle());
    PangoFontDescription* desc = pango_font_description_from_string("MS Sans Serif 10");
    PangoFont* font = pango_context_load_font(context, desc);
    ASSERT_NE(font, nullptr);
    PangoFontDescription* drawn = pango_font_describe(font);
    EXPECT_STREQ(pango_font_description_get_family(drawn), "Liberation Sans");
    pango_font_description_free(drawn);
    g_object_unref(font);
    pango_font_description_free(desc);
}

} // namespace
} // namespace orvix

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    orvix::UseBuiltinResources(orvix::OrvixBuiltinResources());
    orvix::test::WindowManager wm;  // before the first window
    if (!wm.Running()) {
        fprintf(stderr, "openbox did not start\n");
        return 1;
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    // Dialogs fitted and placed as the program has them.
    orvix::InstallDialogFit();
    const int result = RUN_ALL_TESTS();
    orvix::RemoveDialogFit();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
