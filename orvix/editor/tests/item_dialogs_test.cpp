// The item dialogs with lists and samples under Xvfb, in Korean and in
// English, run through the editor's dialog runner: OK returns the members,
// Cancel leaves them.
#include "orvix/controls/colour_picker_button.h"
#include "orvix/editor/item_dialogs.h"
#include "orvix/editor/tests/dialog_driver.h"
#include "orvix/editor/text_add_dlg.h"
#include "orvix/model/property_values.h"
#include "orvix/render/effect_catalogue.h"
#include "orvix/render/rich_text_reader.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/stattext.h>

using namespace orvix;
using namespace orvix::test;

namespace {

// One interface language of the test: `korean` decides where the resources come from, and `tag`
// goes into the screenshot language.
struct Language {
    const char* tag;
    bool korean;
};

// Switches the interface language for one block of cases.
struct UseLanguage {
    // Korean uses the built-in resources and English needs its resource module. A failed load is
    // recorded as a test failure, but the constructor still goes on to set the interface flag and
    // the tag.
    explicit UseLanguage(const Language& l) {
        if (l.korean)
            UseBuiltinResources(OrvixBuiltinResources());
        else
            EXPECT_TRUE(LoadResourceModule("Lang\\OrvixEng.dll"));
        SetKoreanInterface(l.korean);
        ScreenshotLanguage() = l.tag;
    }
    // Goes back to Korean whatever was set before, so the blocks must follow one another and not
    // nest. It also runs when an ASSERT leaves the test early.
    ~UseLanguage() {
        UseBuiltinResources(OrvixBuiltinResources());
        SetKoreanInterface(true);
        ScreenshotLanguage() = "ko";
    }
};

// Selects a row as a user would. SetSelection sends no event in wxWidgets, so the event is built
// and sent by hand; without it the dialog's handlers would not run. The id may belong to a drop
// list or a list box, and if it is neither, nothing happens.
void Choose(CPropertyDialog* d, int id, int row) {
    if (auto* c = Find<wxChoice>(d, id)) {
        c->SetSelection(row);
        wxCommandEvent e(wxEVT_CHOICE, id);
        e.SetInt(row);
        c->ProcessWindowEvent(e);
    } else if (auto* l = Find<wxListBox>(d, id)) {
        l->SetSelection(row);
        wxCommandEvent e(wxEVT_LISTBOX, id);
        e.SetInt(row);
        l->ProcessWindowEvent(e);
    }
}

// Gives an empty string when the list is missing or has no selection, so a comparison with a
// sample fails instead of crashing.
wxString SelectedText(CPropertyDialog* d, int id) {
    auto* l = Find<wxListBox>(d, id);
    return l && l->GetSelection() >= 0 ? l->GetString(l->GetSelection()) : wxString();
}

// One dialog run: `in` fills the members and `act` works on the open dialog, in the Cancel run as
// well as the OK run. `want` names only the members to compare, so others may change unnoticed.
struct Case {
    const char* name;
    int id;
    DialogValues in;
    std::function<void(CPropertyDialog*)> act;
    std::map<std::string, int> want;  // after OK
};

// Runs each case twice, each time from a fresh copy of `in`, so nothing the Cancel run did can
// reach the OK run.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogValues cancelled = c.in;
        // The same `act` comes before Cancel, so the comparison below also covers edits made in
        // the dialog and then dropped.
        EXPECT_FALSE(RunScripted(c.id, cancelled, wxID_CANCEL, c.act).ok);
        EXPECT_EQ(cancelled.ints, c.in.ints);
        EXPECT_EQ(cancelled.strings, c.in.strings);

        DialogValues values = c.in;
        const Outcome yes = RunScripted(c.id, values, wxID_OK, c.act);
        EXPECT_TRUE(yes.ok);
        EXPECT_FALSE(yes.stayedOpen);
        // The default -12345 makes a member the dialog did not return show up as a mismatch rather
        // than pass as 0.
        for (const auto& [key, want] : c.want) EXPECT_EQ(values.Int(key, -12345), want) << key;
    }
}

const Language kLanguages[] = {{"ko", true}, {"en", false}};

} // namespace

TEST(ItemDialogs, OkReturnsMembersCancelLeavesThem) {
    test::RecordingUi ui;
    // The expected timing of a new effect is taken from the catalogue and limited to 1 to 256
    // frames and a delay of 4 to 300, since an insert starts without values of its own.
    const int g1 = FindEffectGroup(1), i1 = FindEffectIndex(1);
    const int frames1 = std::clamp(GetEffectFrames(g1, i1, CurrentEffectRegionSize()), 1, 256);
    const int delay1 = std::clamp(GetEffectDelay(g1, i1), 4, 300);
    for (const Language& lang : kLanguages) {
        SCOPED_TRACE(lang.tag);
        UseLanguage use(lang);
        // Built anew for each language because the format expected from "clock picked" depends on
        // it. Numbers outside a dialog's table differ by member: effect 9999 comes back as it was,
        // while form 9 and size 50 of the d-day become 0.
        const std::vector<Case> cases = {
            {"effect insert", IDD_EFFECT_EDIT, {}, {}, {{"m_nEffect", 1}, {"m_nFrames", frames1}, {"m_nDelay", delay1}}},
            {"effect keeps timing", IDD_EFFECT_EDIT,
             {{{"m_nEffect", 1}, {"m_nFrames", 30}, {"m_nDelay", 30}}},
             [](CPropertyDialog* d) {
                 auto* dlg = static_cast<CEffectEditDlg*>(d);
                 // 30 frames at a delay of 30 give 30 * 30 = 900 ms.
                 EXPECT_EQ(Find<wxStaticText>(d, 1016)->GetLabel(), "900 ms");
                 // Picking another effect must leave the stored timing alone, so the label stays
                 // at 900 ms and OK returns 30 and 30 with the new effect's number.
                 dlg->OnEffectSelected(2);
                 EXPECT_EQ(Find<wxStaticText>(d, 1016)->GetLabel(), "900 ms");
             },
             {{"m_nFrames", 30}, {"m_nDelay", 30}, {"m_nEffect", GetEffectNumber(g1, 2)}}},
            {"effect unknown kept", IDD_EFFECT_EDIT, {{{"m_nEffect", 9999}, {"m_nFrames", 12}, {"m_nDelay", 50}}}, {},
             {{"m_nEffect", 9999}, {"m_nFrames", 12}, {"m_nDelay", 50}}},
            {"clock kept", IDD_TIME_DISPLAY,
             {{{"m_nSize", 1}, {"m_nSeconds", 20}, {"m_bDoubleWidth", 1}, {"m_nFormat", 5}, {"m_crColor", 0xFFFFFF}}},
             {},
             {{"m_nSize", 1}, {"m_nSeconds", 20}, {"m_bDoubleWidth", 1}, {"m_nFormat", 5}, {"m_crColor", 0xFFFFFF}}},
            {"clock picked", IDD_TIME_DISPLAY, {{{"m_nFormat", 0}}},
             [](CPropertyDialog* d) {
                 // Row 4 means format 4 in Korean but format 10 in English, so a row is not always
                 // the format number.
                 Choose(d, 1000, 4);
                 Choose(d, 1047, 3);
                 // The field itself corrects 1200 to 999 while the dialog is open, before OK is
                 // pressed.
                 Type(d, 1115, "1200");
                 EXPECT_EQ(Find<wxTextCtrl>(d, 1115)->GetValue(), "999");
             },
             {{"m_nFormat", lang.korean ? 4 : 10}, {"m_nSize", 3}, {"m_nSeconds", 999}}},
            {"external sizes", IDD_EXTERNAL_INFO, {{{"m_nSize", 2}, {"m_nFormat", 5}, {"m_crColor", 0x00FF00}}},
             [](CPropertyDialog* d) {
                 // The samples follow the chosen size. Going from size 2 to size 0 and back must
                 // find "80%" again, and OK must still return format 5.
                 EXPECT_EQ(SelectedText(d, 1000), "80%");
                 Choose(d, 1047, 0);
                 EXPECT_EQ(SelectedText(d, 1000), "25.0 C");
                 Choose(d, 1047, 2);
                 EXPECT_EQ(SelectedText(d, 1000), "80%");
             },
             {{"m_nSize", 2}, {"m_nFormat", 5}, {"m_crColor", 0x00FF00}, {"m_nColorIndex", 2}}},
            {"d-day", IDD_DDAY,
             {{{"m_nTargetDate", 270315}, {"m_nForm", 3}, {"m_nSize", 1}, {"m_nColorIndex", 5}, {"m_nDisplayFlags", 1}}},
             {},
             {{"m_nTargetDate", 270315}, {"m_nForm", 3}, {"m_nSize", 1}, {"m_nColorIndex", 5}, {"m_nDisplayFlags", 1}}},
            {"d-day bytes out of table", IDD_DDAY, {{{"m_nTargetDate", 270101}, {"m_nForm", 9}, {"m_nSize", 50}}},
             [](CPropertyDialog* d) { Find<CColourPickerButton>(d, 1155)->Choose(0xFF0000); },
             {{"m_nForm", 0}, {"m_nSize", 0}, {"m_nColorIndex", 4}}},
            {"accident-free", IDD_NO_ACCIDENT_DISPLAY,
             {{{"m_nKind", 1}, {"m_nSize", 5}, {"m_nColorIndex", 2}, {"m_nDisplayFlags", 2}}},
             [](CPropertyDialog* d) {
                 // Which control is enabled depends on the kind: 1213 for kind 1, neither for kind
                 // 2, and 1000 for kind 3.
                 EXPECT_TRUE(Find<wxWindow>(d, 1213)->IsEnabled());
                 EXPECT_FALSE(Find<wxWindow>(d, 1000)->IsEnabled());
                 Choose(d, 1154, 2);  // achievement rate: neither
                 EXPECT_FALSE(Find<wxWindow>(d, 1213)->IsEnabled());
                 Choose(d, 1154, 3);  // a date kind keeps flags 2 until a format is chosen
                 EXPECT_TRUE(Find<wxWindow>(d, 1000)->IsEnabled());
             },
             {{"m_nKind", 3}, {"m_nSize", 5}, {"m_nColorIndex", 2}, {"m_nDisplayFlags", 2}}},
            {"accident-free kind 9", IDD_NO_ACCIDENT_DISPLAY, {{{"m_nKind", 9}, {"m_nSize", 50}}},
             [](CPropertyDialog* d) { Choose(d, 1000, 0); },
             {{"m_nKind", 0}, {"m_nSize", 0}, {"m_nDisplayFlags", 0}}},
            {"department", IDD_DEPT_NO_ACCIDENT_DISPLAY,
             {{{"m_nDepartment", 4}, {"m_nColumn", 0}, {"m_nSize", 3}, {"m_nColorIndex", 6}}},
             [](CPropertyDialog* d) {
                 // Control 1156 is disabled for column 0 and enabled for column 2, yet department
                 // 4 is returned in both runs of the choice.
                 EXPECT_FALSE(Find<wxWindow>(d, 1156)->IsEnabled());
                 Choose(d, 1154, 2);
                 EXPECT_TRUE(Find<wxWindow>(d, 1156)->IsEnabled());
             },
             {{"m_nDepartment", 4}, {"m_nColumn", 2}, {"m_nSize", 3}, {"m_nColorIndex", 6}}},
        };
        RunCases(cases);
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ItemDialogs, TextEntryReturnsRtfAndKeepsTheClipboard) {
    test::RecordingUi ui;
    // Font charset 129 is Hangul, so the four escaped bytes are two Korean characters of two bytes
    // each. \cf1 is the red entry, as the colour table's entry 0 is left empty.
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset129 NanumGothic;}}{\\colortbl ;\\red255\\green0"
                            "\\blue0;}\\pard\\qc\\f0\\fs40\\cf1\\b Orvix\\par \\'c7\\'d1\\'b1\\'b9}";
    // A board of no pixels previews black, without dividing by it.
    // A damaged remembered size is clamped.
    Profile().WriteInt("RichTextDlg", "FontSize", 1000000);
    DialogValues empty;
    EXPECT_TRUE(RunScripted(IDD_TEXT_ADD, empty, wxID_OK, [](CPropertyDialog* d) {
                    auto* dlg = static_cast<CTextAddDlg*>(d);
                    // The remembered 1000000 comes down to 1000.
                    EXPECT_EQ(dlg->m_nFontSize, 1000);
                    dlg->m_editor->WriteText("x");
                    dlg->Preview();
                    EXPECT_TRUE(dlg->m_previewCanvas.empty());
                }).ok);
    for (const Language& lang : kLanguages) {
        SCOPED_TRACE(lang.tag);
        UseLanguage use(lang);
        DialogValues in;
        in.strings["m_strRtf"] = rtf;
        // 128 x 32 pixels in modules of 32 x 16 make a board 4 across and 2 down.
        in.ints = {{"m_nBoardWidth", 128}, {"m_nBoardHeight", 32}, {"m_nModuleWidth", 32}, {"m_nModuleHeight", 16},
                   {"m_nImageFormat", 2},  {"m_nTopOffset", 2},    {"m_nSmoothing", 2}};
        DialogValues cancelled = in;
        EXPECT_FALSE(RunScripted(IDD_TEXT_ADD, cancelled, wxID_CANCEL).ok);
        EXPECT_EQ(cancelled.strings, in.strings);
        // Cancel still remembers the font settings.
        EXPECT_TRUE(Profile().HasKey("RichTextDlg", "FontSize"));

        DialogValues values = in;
        const Outcome out = RunScripted(IDD_TEXT_ADD, values, wxID_OK, [](CPropertyDialog* d) {
            auto* dlg = static_cast<CTextAddDlg*>(d);
            // The special character goes in at the caret, so the caret must be at the end for it
            // to follow the Korean text.
            dlg->m_editor->SetInsertionPointEnd();
            dlg->InsertSpecialChar(1242);  // ₂ at the caret
            Type(d, 1133, "3");
            dlg->Preview();
            // Three bytes for each pixel: 128 * 32 * 3 = 12288.
            EXPECT_EQ(dlg->m_previewCanvas.size(), 128u * 32u * 3u);
            // A red glyph pixel shows as the first LED colour (red).
            bool red = false;
            for (size_t i = 0; i + 2 < dlg->m_previewCanvas.size(); i += 3)
                red = red || (dlg->m_previewCanvas[i] == 255 && dlg->m_previewCanvas[i + 1] == 0);
            EXPECT_TRUE(red);
        });
        EXPECT_TRUE(out.ok);
        const std::string got = values.String("m_strRtf");
        // rfind from position 0 matches only at the start, so this is a prefix test. It stops the
        // test, since the text is parsed below.
        ASSERT_EQ(got.rfind("{\\rtf", 0), 0u);
        EXPECT_NE(got.find("Orvix"), std::string::npos);
        std::string text;
        // Joins the runs without separators, so it does not matter how the editor split the text
        // by font or style.
        for (const auto& para : ReadRichText(got, 0).paragraphs)
            for (const auto& run : para.runs) text += run.text;
        EXPECT_EQ(text, "Orvix한국₂") << got;
        EXPECT_NE(got.find("\\qc"), std::string::npos);
        // 3 was typed into the dialog, while the top offset of 2 came in with the values and
        // passes through unchanged.
        EXPECT_EQ(values.Int("m_nLineSpacing"), 3);
        EXPECT_EQ(values.Int("m_nTopOffset"), 2);
    }
    EXPECT_TRUE(ui.messages.empty());
}
