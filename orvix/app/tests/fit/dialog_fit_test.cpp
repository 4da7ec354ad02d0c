// Every window of the program shows its texts whole in each interface
// language: each dialog, the About box, the progress window and the
// editor's effect properties are made in Korean, English, Japanese and
// Turkish, shown (under Xvfb), and no label, button, check box, drop list
// or group box is smaller than its text needs or reaches outside its
// parent, and no title is wider than its window's title bar. Sizes are
// compared with what the same fonts need, so a font that lacks glyphs
// changes the sizes, not the outcome.
#include "orvix/app/about_dlg.h"
#include "orvix/compiler/ui/registered_scenario_dlg.h"
#include "orvix/compiler/ui/registered_scenario_item_dlg.h"
#include "orvix/compiler/ui/removable_drive_dlg.h"
#include "orvix/compiler/ui/sd_format_dlg.h"
#include "orvix/compiler/ui/transfer_dlg.h"
#include "orvix/compiler/ui/transmit_dlg.h"
#include "orvix/controls/item_list_ctrl.h"
#include "orvix/controls/progress_window.h"
#include "orvix/controls/testing/fit_check.h"
#include "orvix/controls/testing/gui_shots.h"
#include "orvix/controls/dialog_fit.h"
#include "orvix/editor/annual_schedule_dlg.h"
#include "orvix/editor/editor_form.h"
#include "orvix/editor/item_dialogs.h"
#include "orvix/editor/property_dialogs.h"
#include "orvix/editor/text_add_dlg.h"
#include "orvix/editor/ui/active_image_dlg.h"
#include "orvix/editor/ui/area_select_dlg.h"
#include "orvix/editor/ui/builtin_image_dlg.h"
#include "orvix/editor/ui/movie_dlg.h"
#include "orvix/link/link_frame.h"
#include "orvix/link/ui/board_info_dlg.h"
#include "orvix/link/ui/board_property_dlg.h"
#include "orvix/link/ui/colour_adjust_dlg.h"
#include "orvix/link/ui/comm_setup_dlg.h"
#include "orvix/link/ui/net_connect_dlg.h"
#include "orvix/link/ui/no_accident_dlg.h"
#include "orvix/link/ui/package_dialogs.h"
#include "orvix/link/ui/password_dialogs.h"
#include "orvix/link/ui/serial_connect_dlg.h"
#include "orvix/link/ui/special_size_dlg.h"
#include "orvix/link/ui/speed_reset_dlg.h"
#include "orvix/link/ui/test_adjust_dlg.h"
#include "orvix/link/ui/time_send_interval_dlg.h"
#include "orvix/link/ui/xml_setup_dlg.h"
#include "orvix/model/property_values.h"
#include "platform/card_media.h"
#include "platform/profile.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/frame.h>
#include <wx/utils.h>

namespace orvix {
namespace {

struct Language {
    const char* tag;
    const char* module;  // "" for the program's own Korean texts
};
const Language kLanguages[] = {
    {"ko", ""}, {"en", "Lang\\OrvixEng.dll"}, {"ja", "Lang\\OrvixJpn.dll"}, {"tr", "Lang\\OrvixTur.dll"}};

void UseLanguage(const Language& language) {
    UseBuiltinResources(OrvixBuiltinResources());
    if (*language.module) ASSERT_TRUE(LoadResourceModule(language.module)) << language.module;
    SetKoreanInterface(*language.module == 0);
}

// A card that is never formatted: the format dialog is only looked at.
class IdleCard final : public ICardMedium {
public:
    std::string Describe() override { return "card"; }
    uint64_t TotalBytes() override { return 512u << 20; }
    bool FormatFat32(std::string& why) override {
        why = "idle";
        return false;
    }
    std::string FileSystem() override { return "FAT32"; }
    uint64_t FreeBytes() override { return 0; }
    bool FillFile(const std::string&, uint64_t, uint8_t, const CardProgress&, std::string& why) override {
        why = "idle";
        return false;
    }
    bool PutTree(const std::string&, std::string& why) override {
        why = "idle";
        return false;
    }
};

// With ORVIX_SCREENSHOT_DIR, what the screen shows of `window` as
// `name`.png (ImageMagick reads the X server; the toolkit's screen DC can
// give a stale frame under Xvfb).
void SaveScreenPicture(wxWindow* window, const std::string& name, int leftCut = 0) {
    const char* dir = std::getenv("ORVIX_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    window->Raise();
    test::PumpFor(std::chrono::milliseconds(400));
    wxRect r = window->GetScreenRect();
    r.x += leftCut;
    r.width -= leftCut;
    const wxString cmd = wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s/%s.png", r.width,
                                          r.height, r.x, r.y, dir, name);
    wxExecute(cmd, wxEXEC_SYNC);
}

struct Window {
    const char* name;
    // Shown windows get their initial data; the ones that start work as
    // they show (transfers, the card format) are looked at as made.
    bool show;
    std::function<wxTopLevelWindow*(CLinkFrame&)> make;
    const char* shot = nullptr;  // the picture's name in ORVIX_SCREENSHOT_DIR, if any
};

template <class Dialog>
Window Property(const char* name) {
    return {name, true, [](CLinkFrame&) -> wxTopLevelWindow* {
                auto* d = new Dialog(nullptr);
                d->Load(DialogValues{});
                return d;
            }};
}

std::vector<Window> Windows() {
    static std::string workFolder;
    return {
        Property<CWaitTimeDlg>("wait time"),
        Property<CTimeScheduleDlg>("hourly schedule"),
        Property<CBrightnessDlg>("brightness"),
        Property<CKeyIdDlg>("ID"),
        Property<CDateScheduleDlg>("date schedule"),
        {"external output", true, Property<CExternalOutputDlg>("").make, "226-external-output"},
        Property<CImageTypeDlg>("image type"),
        Property<CScreenSizeDlg>("screen size"),
        Property<CPreviewSettingsDlg>("preview settings"),
        Property<CTabPositionDlg>("tab positions"),
        Property<CColorItemDlg>("colour"),
        Property<CLedColorDlg>("LED colours"),
        {"annual schedule", true, Property<CAnnualScheduleDlg>("").make, "261-annual-schedule"},
        Property<CEffectEditDlg>("effect"),
        Property<CTimeDisplayDlg>("clock display"),
        Property<CExternalInfoDlg>("external information item"),
        Property<CDDayDlg>("D-DAY"),
        Property<CNoAccidentDisplayDlg>("accident-free display"),
        Property<CDeptNoAccidentDisplayDlg>("departmental display"),
        Property<CTextAddDlg>("text entry"),
        Property<CAreaSelectDlg>("area"),
        Property<CActiveImageDlg>("active image"),
        Property<CMovieDlg>("movie"),
        Property<CBuiltInImageDlg>("built-in image"),
        {"about", true, [](CLinkFrame&) -> wxTopLevelWindow* { return new CAboutDlg(nullptr); }, "100-about"},
        {"clock sending", true, [](CLinkFrame&) -> wxTopLevelWindow* { return new CTimeSendIntervalDlg(nullptr); },
         "243-clock-sending"},
        {"external information settings", true,
         [](CLinkFrame&) -> wxTopLevelWindow* { return new CXmlSetupDlg(nullptr, CXmlSetupDlg::Services{}); },
         "251-external-information"},
        {"communication method", true, [](CLinkFrame&) -> wxTopLevelWindow* { return new CCommSetupDlg(nullptr); }},
        {"network connect", true, [](CLinkFrame&) -> wxTopLevelWindow* { return new CNetConnectDlg(nullptr); }},
        {"serial connect", true,
         [](CLinkFrame& f) -> wxTopLevelWindow* { return new CSerialConnectDlg(nullptr, f, nullptr); }},
        {"speed reset", true, [](CLinkFrame& f) -> wxTopLevelWindow* { return new CSpeedResetDlg(nullptr, f); }},
        {"board information", true,
         [](CLinkFrame& f) -> wxTopLevelWindow* { return new CBoardInfoDlg(nullptr, f, KoreanInterface()); }},
        {"board properties", true, [](CLinkFrame&) -> wxTopLevelWindow* { return new CBoardPropertyDlg(nullptr); }},
        {"colour adjust", true,
         [](CLinkFrame& f) -> wxTopLevelWindow* { return new CColorAdjustDlg(nullptr, f, BoardSettings{}); }},
        {"test adjust", true, [](CLinkFrame& f) -> wxTopLevelWindow* { return new CTestAdjustDlg(nullptr, f); }},
        {"special size", true,
         [](CLinkFrame& f) -> wxTopLevelWindow* { return new CSpecialSizeDlg(nullptr, f, KoreanInterface()); }},
        {"accident-free board", true,
         [](CLinkFrame& f) -> wxTopLevelWindow* { return new CNoAccidentDlg(nullptr, f, KoreanInterface()); }},
        {"departmental accident-free", true,
         [](CLinkFrame& f) -> wxTopLevelWindow* { return new CDeptNoAccidentDlg(nullptr, f, KoreanInterface()); }},
        {"automatic update", true, [](CLinkFrame& f) -> wxTopLevelWindow* { return new CAutoUpdateDlg(nullptr, f); }},
        {"program send", true, [](CLinkFrame& f) -> wxTopLevelWindow* { return new CProgramSendDlg(nullptr, f); }},
        {"password", true,
         [](CLinkFrame&) -> wxTopLevelWindow* { return new CPasswordCheckDlg(nullptr, MasterPasswords{}); }},
        {"password change", true, [](CLinkFrame&) -> wxTopLevelWindow* { return new CPasswordChangeDlg(nullptr); }},
        {"registered scenarios", true,
         [](CLinkFrame& f) -> wxTopLevelWindow* { return new CRegisteredScenarioDlg(nullptr, f, workFolder); }},
        {"registered scenario item", true,
         [](CLinkFrame&) -> wxTopLevelWindow* { return new CRegisteredScenarioItemDlg(nullptr); }},
        {"removable drive", true, [](CLinkFrame&) -> wxTopLevelWindow* {
             auto* d = new CRemovableDriveDlg(nullptr);
             d->m_listDrives = [] { return std::vector<RemovableDrive>{}; };
             return d;
         },
         "330-no-card"},
        {"card format", false, [](CLinkFrame&) -> wxTopLevelWindow* {
             return new CSdFormatDlg(nullptr, "/media/card/", std::make_unique<IdleCard>());
         }},
        {"transmission", false, [](CLinkFrame& f) -> wxTopLevelWindow* { return new CTransmitDlg(nullptr, f); }},
        {"transfer", false, [](CLinkFrame& f) -> wxTopLevelWindow* { return new CTransferDlg(nullptr, f); }},
        {"progress", true,
         [](CLinkFrame&) -> wxTopLevelWindow* { return new CProgressWindow(nullptr, LoadResString(61548)); }},
    };
}

class DialogFit : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = SetProfile(m_profile.get());
        SetAssetFolder(ORVIX_BINARY_DIR "/bin");
        InstallDialogFit();
    }
    void TearDown() override {
        RemoveDialogFit();
        UseBuiltinResources(OrvixBuiltinResources());
        SetKoreanInterface(true);
        SetAssetFolder("");
        SetProfile(m_previous);
    }
    std::unique_ptr<IProfile> m_profile = MakeMemoryProfile();
    IProfile* m_previous = nullptr;
};

TEST_F(DialogFit, EveryWindowFitsItsTextsInEveryLanguage) {
    for (const Language& language : kLanguages) {
        UseLanguage(language);
        CLinkFrame link;
        for (const Window& w : Windows()) {
            wxTopLevelWindow* window = w.make(link);
            ASSERT_NE(window, nullptr) << w.name;
            if (w.show) {
                window->Show();
                test::PumpEvents();
            } else {
                if (auto* dialog = dynamic_cast<wxDialog*>(window)) FitDialog(*dialog);
            }
            for (const std::string& cut : test::FindClippedControls(window))
                ADD_FAILURE() << language.tag << ", " << w.name << ": " << cut;
            if (w.shot) SaveScreenPicture(window, std::string("fit-") + w.shot + "-" + language.tag);
            window->Destroy();
            test::PumpEvents();
        }
    }
}

// The main window's item list and effect properties, in each language: the
// type names fit their column, the effect captions, values and buttons fit
// inside the pane.
TEST_F(DialogFit, EditorPanesFitInEveryLanguage) {
    for (const Language& language : kLanguages) {
        UseLanguage(language);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "editor", wxDefaultPosition, wxSize(1200, 860));
        auto* form = new CEditorForm(frame, EditorHooks{});
        frame->Show();
        form->SetUpControlsOnce();
        test::PumpEvents();
        for (const std::string& cut : test::FindClippedControls(form))
            ADD_FAILURE() << language.tag << ", editor: " << cut;
        const CItemListCtrl& list = *form->m_wndItemList;
        for (unsigned id : ItemTypeNameIds())
            EXPECT_LE(list.GetTextExtent(wxString::FromUTF8(LoadResString(id))).x + CItemListCtrl::kNameCellExtra,
                      list.GetColumnWidth(0))
                << language.tag << " " << LoadResString(id);
        // The list and the effect panes; the folder tree shows this
        // machine's folders.
        SaveScreenPicture(frame, std::string("editor-panes-") + language.tag, list.GetPosition().x);
        frame->Destroy();
        test::PumpEvents();
    }
}

} // namespace
} // namespace orvix
