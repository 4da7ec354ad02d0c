// What the toolkit draws for the program reads in each interface language,
// as a person meets it under a window manager, driven by keys and clicks
// through the X server: the status-bar prompt of a menu command while the
// keyboard is on it, the print preview's button, tips and page count, and
// the buttons of the password dialogs (the program's words, never the
// desktop's stock ones, with the toolkit's own catalogue loaded beside the
// program's texts). Each start runs in a child process of its own, as a
// real start does.
#include "orvix/app/print_preview_frame.h"
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/editor/editor_form.h"
#include "orvix/controls/item_list_ctrl.h"
#include "orvix/link/ui/password_dialogs.h"
#include "orvix/model/language_choice.h"
#include "platform/program_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/translation.h>

#include "orvix/controls/testing/x_keys.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// Each language's texts, written out by hand.
struct Language {
    const char* code;
    int value;                // the profile's language value
    const char* newPrompt;    // File > New under the keyboard
    const char* cutPrompt;    // Edit > Cut under the keyboard
    KeySym previewKey;        // File > Print Preview's underlined letter
    const char* close;        // the preview's button, as the toolkit shows it
    const char* nextTip;      // the tip of its Next Page button
    const char* pageOf;       // its page count, "%d" for the last page
    const char* ok;           // the password dialogs' buttons
    const char* cancel;
    bool toolkitCatalogue;    // the toolkit has texts of its own for it
};
void PrintTo(const Language& l, std::ostream* os) { *os << l.code; }

// The label a button shows ("_Close" for "&Close").
std::string ShownLabel(wxWindow* button) {
    const char* label = gtk_button_get_label(GTK_BUTTON(button->GetHandle()));
    return label ? label : "";
}

// The words a button shows: a stock button's are the desktop's for its
// stock item. The underlined letter's mark goes ("OK(_O)" reads "OK").
std::string ShownWords(wxWindow* button) {
    GtkButton* b = GTK_BUTTON(button->GetHandle());
    std::string label = ShownLabel(button);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStockItem item;
    if (gtk_button_get_use_stock(b) && gtk_stock_lookup(label.c_str(), &item)) label = item.label;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (label.size() >= 4 && label.compare(label.size() - 4, 2, "(_") == 0 && label.back() == ')')
        label.resize(label.size() - 4);
    std::string out;
    for (char c : label)
        if (c != '_') out += c;
    return out;
}

template <class T>
T* Shown() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* t = dynamic_cast<T*>(w); t && t->IsShown()) return t;
    return nullptr;
}

void CheckTexts(const Language& lang, CMainFrame* frame, test::XKeys& keys);

int RunLanguage(const Language& lang, const fs::path& home) {
    test::UseHome(home);
    test::UseSystemLocale("C.UTF-8");
    const fs::path profile = home / "config" / "Local AppWizard-Generated Applications" / "Orvix.profile";
    fs::create_directories(profile.parent_path());
    std::ofstream(profile) << "ORVIX-PROFILE 1\n[Language]\nlanguage=i:" << lang.value
                           // The folder pane opens on the system's pictures, never a user's home.
                           << "\n[GLOBAL]\nIMAGEDIR=s:/usr/share/pixmaps/\n#end\n";
    SetAssetFolder(std::string(ORVIX_BINARY_DIR) + "/bin/");
    test::XKeys keys;
    if (!keys.Ok()) return 2;
    // A scenario to preview.
    const std::string sample = std::string(ORVIX_BINARY_DIR) + "/bin/Sample/Getting started/Every item type.orx";
    test::RunningProgram program;
    if (!program.Start({sample})) return 3;
    CheckTexts(lang, program.Frame(), keys);
    program.Stop();
    return ::testing::Test::HasFailure() ? 1 : 0;
}

void CheckTexts(const Language& lang, CMainFrame* frame, test::XKeys& keys) {
    frame->Raise();
    EXPECT_TRUE(test::PumpUntil([&] { return frame->IsActive(); }, 20000)) << "the main window has no keyboard";
    test::PumpUntil([] { return false; }, 300);

    // The toolkit's own texts come from its catalogue where one exists.
    EXPECT_EQ(wxGetTranslation("Cut selection") != "Cut selection", lang.toolkitCatalogue);

    // Cut is offered only with a row highlighted: the first row is
    // clicked, as a person would before cutting.
    CItemListCtrl* list = frame->m_wndEditor ? frame->m_wndEditor->m_wndItemList : nullptr;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(test::PumpUntil([&] { return list->GetItemCount() > 0; }, 20000));
    {
        wxRect r;
        ASSERT_TRUE(test::PumpUntil([&] {
            list->OnInternalIdle();
            return list->GetItemRect(0, r);
        }, 20000));
        const wxPoint at = list->ClientToScreen(wxPoint(r.x + 20, r.y + r.height / 2));
        keys.Click(at.x, at.y);
        wxToolBar* tools = frame->GetToolBar();
        ASSERT_TRUE(test::PumpUntil([&] {
            return tools && tools->GetToolEnabled(CMainFrame::WxCommandId(ID_EDIT_CUT));
        }, 20000)) << "the first row was not highlighted by a click";
    }

    // F10 opens File and Down takes its New; Right moves on to Edit and
    // its Cut. The status bar names the command.
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    auto prompt = [&](const char* want) {
        return test::PumpUntil([&] { return status->GetStatusText(0).utf8_string() == want; }, 20000);
    };
    keys.Type(XK_F10);
    keys.Type(XK_Down);
    EXPECT_TRUE(prompt(lang.newPrompt)) << "File > New: \"" << status->GetStatusText(0).utf8_string() << "\"";
    keys.Type(XK_Right);
    EXPECT_TRUE(prompt(lang.cutPrompt)) << "Edit > Cut: \"" << status->GetStatusText(0).utf8_string() << "\"";
    // Back to File, and Print Preview by its underlined letter.
    keys.Type(XK_Left);
    EXPECT_TRUE(prompt(lang.newPrompt));
    keys.Type(lang.previewKey);
    CPrintPreviewFrame* preview = nullptr;
    EXPECT_TRUE(test::PumpUntil([&] { return (preview = Shown<CPrintPreviewFrame>()) != nullptr; }, 30000))
        << "no print preview";
    if (preview) {
        test::PumpUntil([] { return false; }, 500);
        wxPreviewControlBar* bar = preview->GetControlBar();
        wxWindow* close = bar ? bar->FindWindow(wxID_PREVIEW_CLOSE) : nullptr;
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(ShownLabel(close), lang.close);
        // The whole label shows, once the bar is laid out.
        EXPECT_TRUE(test::PumpUntil([&] { return close->GetSize().x >= close->GetBestSize().x; }, 20000))
            << close->GetSize().x << " wide for " << close->GetBestSize().x;
        wxWindow* next = bar->FindWindow(wxID_PREVIEW_NEXT);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->GetToolTipText().utf8_string(), lang.nextTip);
        const int pages = bar->GetPrintPreview()->GetMaxPage();
        std::string pageOf = lang.pageOf;
        pageOf.replace(pageOf.find("%d"), 2, std::to_string(pages));
        EXPECT_TRUE(test::PumpUntil([&] { return preview->GetStatusBar()->GetStatusText(0).utf8_string() == pageOf; },
                                    20000))
            << "\"" << preview->GetStatusBar()->GetStatusText(0).utf8_string() << "\"";
        // The button closes the preview, clicked.
        const wxRect r = close->GetScreenRect();
        keys.Click(r.x + r.width / 2, r.y + r.height / 2);
        EXPECT_TRUE(test::PumpUntil([] { return Shown<CPrintPreviewFrame>() == nullptr; }, 20000));
    }

    // The password dialogs: OK and Cancel in the program's words; Cancel
    // clicked closes them.
    for (int which = 0; which < 2; ++which) {
        wxDialog* dlg = which == 0 ? static_cast<wxDialog*>(new CPasswordCheckDlg(frame, MasterPasswords{}))
                                   : new CPasswordChangeDlg(frame);
        SCOPED_TRACE(dlg->GetTitle().utf8_string());
        dlg->Show();
        EXPECT_TRUE(test::PumpUntil([&] { return dlg->IsActive(); }, 20000));
        test::PumpUntil([] { return false; }, 300);
        wxWindow* ok = dlg->FindWindow(wxID_OK);
        wxWindow* cancel = dlg->FindWindow(wxID_CANCEL);
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(ShownWords(ok), lang.ok);
        EXPECT_EQ(ShownWords(cancel), lang.cancel);
        const wxRect r = cancel->GetScreenRect();
        keys.Click(r.x + r.width / 2, r.y + r.height / 2);
        EXPECT_TRUE(test::PumpUntil([&] { return !dlg->IsShown(); }, 20000)) << "Cancel did not close it";
        dlg->Destroy();
        test::PumpUntil([] { return false; }, 100);
    }
}

class ToolkitTexts : public ::testing::TestWithParam<Language> {};

TEST_P(ToolkitTexts, MenuPromptsAndThePrintPreviewReadInTheLanguage) {
    const fs::path home = fs::temp_directory_path() / ("orvix_toolkit_texts_" + std::to_string(::getpid()));
    EXPECT_EQ(test::ExitOfChild([&] { return RunLanguage(GetParam(), home); }), 0);
    fs::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(
    FourLanguages, ToolkitTexts,
    ::testing::Values(Language{"ko", LANGUAGE_KOREAN, "새 시나리오를 만듭니다.", "선택한 항목을 잘라냅니다.", XK_v, "닫기(_C)",
                               "다음 페이지", "1 / %d 페이지", "확인", "취소", false},
                      Language{"en", LANGUAGE_ENGLISH, "Create a new scenario", "Cut the selected items", XK_v, "_Close",
                               "Next page", "Page 1 of %d", "OK", "Cancel", false},
                      Language{"ja", LANGUAGE_JAPANESE, "新しいシナリオを作成します", "選択した項目を切り取ります", XK_v,
                               "閉じる(_C)", "次のページ", "1 / %d ページ", "OK", "キャンセル", true},
                      Language{"tr", LANGUAGE_TURKISH, "Yeni bir senaryo oluştur", "Seçili öğeleri kes", XK_n, "_Kapat",
                               "Sonraki sayfa", "Sayfa 1 / %d", "Tamam", "İptal", true}),
    [](const auto& info) { return std::string(info.param.code); });

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // The window manager runs before the program's first window and keeps
    // the display up between the children.
    test::WindowManager wm;
    if (!wm.Running()) {
        std::fprintf(stderr, "openbox could not start\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
