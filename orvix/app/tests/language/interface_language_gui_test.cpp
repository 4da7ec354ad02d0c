// The interface in each of its four languages, as a user of that language
// meets it: the program starts in the language with a sample scenario
// open, and the main window, the effect dialog, Communication Method and
// Connect are walked text by text. No text draws as a box, a Japanese
// interface draws every text in its own face, the effect lists follow the
// language, and no Korean shows in a non-Korean interface. Each start runs
// in a child process of its own, as a real start does.
#include "orvix/app/main_frame.h"
#include "orvix/app/orvix_app.h"
#include "orvix/editor/editor_form.h"
#include "orvix/editor/item_dialogs.h"
#include "orvix/link/ui/comm_setup_dlg.h"
#include "orvix/link/ui/serial_connect_dlg.h"
#include "orvix/model/dialog_runner.h"
#include "orvix/model/language_choice.h"
#include "orvix/render/ui/effect_lists.h"
#include "platform/font.h"
#include "platform/program_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/ctrlsub.h>
#include <wx/listctrl.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

struct Language {
    const char* code;        // screenshot suffix
    int value;               // the profile's language value
    const char* effectTitle;  // what Insert > Effect's window is called
    const char* normalLink;   // the first link kind of Communication Method
    const char* confirm;      // every confirming button
};
void PrintTo(const Language& l, std::ostream* os) { *os << l.code; }

// One text a window shows and the widget that draws it.
struct ShownText {
    GtkWidget* widget;
    std::string text;
    bool data;  // the scenario's own content (an item's text), not the interface's
    std::string where;
};

std::string Utf8(const wxString& s) { return s.utf8_string(); }

// Every text of a window and its children: titles, labels, list rows and
// columns, choices.
void CollectTexts(wxWindow* w, std::vector<ShownText>& out, const std::string& where) {
    auto* widget = static_cast<GtkWidget*>(w->GetHandle());
    auto add = [&](const wxString& s, bool data = false) {
        if (!s.empty() && widget) out.push_back({widget, Utf8(s), data, where + "/" + Utf8(w->GetName())});
    };
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(w)) add(top->GetTitle());
    if (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxAnyButton*>(w) || dynamic_cast<wxCheckBox*>(w) ||
        dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxStaticBox*>(w))
        add(w->GetLabel());
    if (auto* list = dynamic_cast<wxListCtrl*>(w); list && list->InReportView()) {
        for (int c = 0; c < list->GetColumnCount(); ++c) {
            wxListItem column;
            column.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(c, column);
            add(column.GetText());
        }
        for (long r = 0; r < list->GetItemCount(); ++r)
            for (int c = 0; c < list->GetColumnCount(); ++c) add(list->GetItemText(r, c), c > 0);
    }
    if (auto* items = dynamic_cast<wxItemContainer*>(w))
        for (unsigned i = 0; i < items->GetCount(); ++i) add(items->GetString(i));
    for (wxWindow* child : w->GetChildren()) CollectTexts(child, out, where);
}

void CollectMenus(wxMenu* menu, GtkWidget* widget, std::vector<ShownText>& out) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        out.push_back({widget, Utf8(item->GetItemLabelText()), false, "menu"});
        if (item->GetSubMenu()) CollectMenus(item->GetSubMenu(), widget, out);
    }
}

bool HasHangul(const std::string& utf8) {
    const wxString s = wxString::FromUTF8(utf8);
    for (wxUniChar c : s)
        if (c.GetValue() >= 0xAC00 && c.GetValue() <= 0xD7A3) return true;
    return false;
}

// The glyphs the toolkit cannot draw with any installed face: what shows as
// a box.
int UnknownGlyphs(GtkWidget* widget, const std::string& text) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
    const int unknown = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    return unknown;
}

// Saves what the screen shows in a window's rectangle as `name`.png in
// the folder ORVIX_SCREENSHOT_DIR names (nothing without it). ImageMagick
// reads the X server itself: the toolkit's screen DC gives a stale picture
// under Xvfb.
void Shot(wxWindow* w, const std::string& name) {
    const char* folder = std::getenv("ORVIX_SCREENSHOT_DIR");
    if (!folder || !*folder) return;
    w->Raise();
    // The pointer over the window gives it the keyboard focus on a display
    // without a window manager, so it is drawn as the active window.
    const wxRect at = w->GetScreenRect();
    wxExecute(wxString::Format("xdotool mousemove %d %d", at.x + at.width / 2, at.y + 2), wxEXEC_SYNC);
    for (int i = 0; i < 20; ++i) {
        w->Update();
        wxYield();
        wxMilliSleep(25);
    }
    const wxRect r = w->GetScreenRect();
    wxExecute(wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s/%s.png", r.width, r.height, r.x,
                               r.y, folder, name),
              wxEXEC_SYNC);
}

void Pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

// The checks every window of a language passes.
void CheckTexts(const Language& lang, const std::vector<ShownText>& texts) {
    const bool japanese = lang.value == LANGUAGE_JAPANESE;
    ASSERT_FALSE(texts.empty());
    for (const ShownText& t : texts) {
        EXPECT_EQ(UnknownGlyphs(t.widget, t.text), 0) << lang.code << " " << t.where << ": \"" << t.text << "\"";
        if (japanese && !t.data) {
            std::u32string missing;
            ASSERT_TRUE(FindMissingGlyphs(kJapaneseInterfaceFamily, t.text, missing));
            EXPECT_TRUE(missing.empty()) << t.where << ": \"" << t.text << "\"";
        }
        if (lang.value != LANGUAGE_KOREAN && !t.data)
            EXPECT_FALSE(HasHangul(t.text)) << lang.code << " " << t.where << ": \"" << t.text << "\"";
    }
}

int RunLanguage(const Language& lang, const fs::path& root) {
    const fs::path config = root / lang.code / "config";
    fs::create_directories(config / "Local AppWizard-Generated Applications");
    std::ofstream(config / "Local AppWizard-Generated Applications" / "Orvix.profile")
        << "ORVIX-PROFILE 1\n[Language]\nlanguage=i:" << lang.value
        // The folder pane opens on the system's pictures, never a user's home.
        << "\n[GLOBAL]\nIMAGEDIR=s:/usr/share/pixmaps/\n#end\n";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / lang.code / "data").c_str(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
    fs::create_directories(root / lang.code / "home");
    ::setenv("HOME", (root / lang.code / "home").c_str(), 1);
    SetAssetFolder(std::string(ORVIX_BINARY_DIR) + "/bin/");

    int argc = 1;
    char arg0[] = "orvix";
    char* argv[] = {arg0, nullptr};
    wxApp::SetInstance(new COrvixApp);
    if (!wxEntryStart(argc, argv)) return 2;
    if (!wxTheApp->CallOnInit()) return 3;
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow());
    if (!frame) return 4;
    COrvixApp& app = wxGetApp();
    EXPECT_EQ(app.m_nLanguage, lang.value);
    const std::string sample = std::string(ORVIX_BINARY_DIR) + "/bin/Sample/Getting started/Every item type.orx";
    EXPECT_NE(wxDocManager::GetDocumentManager()->CreateDocument(wxString::FromUTF8(sample), wxDOC_SILENT), nullptr);
    frame->SetSize(1200, 860);
    Pump();

    // The interface face: Japanese draws in its own; the others keep the
    // desktop's.
    const std::string face = Utf8(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName());
    if (lang.value == LANGUAGE_JAPANESE)
        EXPECT_EQ(face, kJapaneseInterfaceFamily);
    else
        EXPECT_NE(face, kJapaneseInterfaceFamily);

    // The effect lists name the effects by the language rule, in the face
    // of the window.
    CEditorForm* form = frame->m_wndEditor;
    EXPECT_EQ(Utf8(form->m_wndEffectGroups->GetItemText(0)), lang.value == LANGUAGE_KOREAN ? " 1. 이동" : " 1. Move");
    EXPECT_EQ(Utf8(form->m_wndEffects->GetEffectNameByNumber(9999)),
              lang.value == LANGUAGE_KOREAN ? "효과없음" : "No Action");
    EXPECT_EQ(form->m_wndEffectGroups->GetFont().GetFaceName(), form->m_wndItemList->GetFont().GetFaceName());
    EXPECT_GT(form->m_wndItemList->GetItemCount(), 10);

    std::vector<ShownText> texts;
    CollectTexts(frame, texts, "main");
    if (wxMenuBar* bar = frame->GetMenuBar()) {
        auto* widget = static_cast<GtkWidget*>(frame->GetHandle());
        for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
            texts.push_back({widget, Utf8(bar->GetMenuLabelText(m)), false, "menu bar"});
            CollectMenus(bar->GetMenu(m), widget, texts);
        }
    }
    // The language menu names every language in its own script.
    std::erase_if(texts, [](const ShownText& t) { return t.where == "menu" && t.text.find("한국어") == 0; });
    CheckTexts(lang, texts);
    Shot(frame, std::string("main-sample-") + lang.code);

    {
        auto* effect = new CEffectEditDlg(frame);
        effect->Load(DialogValues{});
        effect->Show();
        Pump();
        texts.clear();
        CollectTexts(effect, texts, "effect");
        CheckTexts(lang, texts);
        EXPECT_EQ(Utf8(effect->m_groups->GetItemText(1)), lang.value == LANGUAGE_KOREAN ? " 2. 보이기" : " 2. Scroll");
        EXPECT_EQ(Utf8(effect->GetTitle()), lang.effectTitle);
        EXPECT_EQ(Utf8(wxWindow::FindWindowById(wxID_OK, effect)->GetLabel()), lang.confirm);
        Shot(effect, std::string("effect-dialog-") + lang.code);
        effect->Destroy();
    }
    {
        auto* comm = new CCommSetupDlg(frame, app.m_nLanguage);
        comm->Show();
        Pump();
        texts.clear();
        CollectTexts(comm, texts, "comm");
        CheckTexts(lang, texts);
        auto* kinds = dynamic_cast<wxItemContainer*>(wxWindow::FindWindowById(CCommSetupDlg::IDC_LINK_KIND, comm));
        EXPECT_NE(kinds, nullptr);
        if (kinds) {
            EXPECT_EQ(kinds->GetCount(), 6u);
            EXPECT_EQ(Utf8(kinds->GetString(0)), lang.normalLink);
        }
        EXPECT_EQ(Utf8(wxWindow::FindWindowById(wxID_OK, comm)->GetLabel()), lang.confirm);
        Shot(comm, std::string("comm-method-") + lang.code);
        comm->Destroy();
    }
    {
        auto* connect = new CSerialConnectDlg(frame, frame->m_link, nullptr);
        connect->Show();
        Pump();
        texts.clear();
        CollectTexts(connect, texts, "connect");
        CheckTexts(lang, texts);
        connect->Destroy();
    }
    Pump();

    frame->Close(true);
    Pump();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return ::testing::Test::HasFailure() ? 1 : 0;
}

class InterfaceLanguage : public ::testing::TestWithParam<Language> {};

TEST_P(InterfaceLanguage, EveryTextOfTheMainWindowAndThreeDialogsReadsInTheLanguage) {
    const fs::path root = fs::temp_directory_path() / ("orvix_language_" + std::to_string(::getpid()));
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int rc = RunLanguage(GetParam(), root);
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), 0);
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(FourLanguages, InterfaceLanguage,
                         ::testing::Values(Language{"ko", LANGUAGE_KOREAN, "효과 수정", "일반", "적용"},
                                           Language{"en", LANGUAGE_ENGLISH, "Effect", "Normal", "OK"},
                                           Language{"ja", LANGUAGE_JAPANESE, "効果", "標準", "OK"},
                                           Language{"tr", LANGUAGE_TURKISH, "Efekt", "Normal", "Tamam"}),
                         [](const auto& info) { return std::string(info.param.code); });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
