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
#include "orvix/controls/testing/access_key_check.h"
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
#include "orvix/link/exchange_gate.h"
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
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "orvix/controls/testing/x_keys.h"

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

using Made = wxTopLevelWindow*;

struct Window {
    const char* name;
    // Shown windows get their initial data; the ones that start work as
    // they show (transfers, the card format) are looked at as made.
    bool show;
    // Made on `parent`.
    std::function<wxTopLevelWindow*(CLinkFrame&, wxWindow* parent)> make;
    const char* shot = nullptr;  // the picture's name in ORVIX_SCREENSHOT_DIR, if any
};

template <class Dialog>
Window Property(const char* name) {
    return {name, true, [](CLinkFrame&, wxWindow* p) -> Made {
                auto* d = new Dialog(p);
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
        {"about", true, [](CLinkFrame&, wxWindow* p) -> Made { return new CAboutDlg(p); }, "100-about"},
        {"clock sending", true, [](CLinkFrame&, wxWindow* p) -> Made { return new CTimeSendIntervalDlg(p); },
         "243-clock-sending"},
        {"external information settings", true,
         [](CLinkFrame&, wxWindow* p) -> Made { return new CXmlSetupDlg(p, CXmlSetupDlg::Services{}); },
         "251-external-information"},
        {"communication method", true, [](CLinkFrame&, wxWindow* p) -> Made { return new CCommSetupDlg(p); }},
        {"network connect", true, [](CLinkFrame&, wxWindow* p) -> Made { return new CNetConnectDlg(p); }},
        {"serial connect", true,
         [](CLinkFrame& f, wxWindow* p) -> Made { return new CSerialConnectDlg(p, f, nullptr); }},
        {"speed reset", true, [](CLinkFrame& f, wxWindow* p) -> Made { return new CSpeedResetDlg(p, f); }},
        {"board information", true,
         [](CLinkFrame& f, wxWindow* p) -> Made { return new CBoardInfoDlg(p, f, KoreanInterface()); }},
        {"board properties", true, [](CLinkFrame&, wxWindow* p) -> Made { return new CBoardPropertyDlg(p); }},
        {"colour adjust", true,
         [](CLinkFrame& f, wxWindow* p) -> Made { return new CColorAdjustDlg(p, f, BoardSettings{}); }},
        {"test adjust", true, [](CLinkFrame& f, wxWindow* p) -> Made { return new CTestAdjustDlg(p, f); }},
        {"special size", true,
         [](CLinkFrame& f, wxWindow* p) -> Made { return new CSpecialSizeDlg(p, f, KoreanInterface()); }},
        {"accident-free board", true,
         [](CLinkFrame& f, wxWindow* p) -> Made { return new CNoAccidentDlg(p, f, KoreanInterface()); }},
        {"departmental accident-free", true,
         [](CLinkFrame& f, wxWindow* p) -> Made { return new CDeptNoAccidentDlg(p, f, KoreanInterface()); }},
        {"automatic update", true, [](CLinkFrame& f, wxWindow* p) -> Made { return new CAutoUpdateDlg(p, f); }},
        {"program send", true, [](CLinkFrame& f, wxWindow* p) -> Made { return new CProgramSendDlg(p, f); }},
        {"password", true,
         [](CLinkFrame&, wxWindow* p) -> Made { return new CPasswordCheckDlg(p, MasterPasswords{}); }},
        {"password change", true, [](CLinkFrame&, wxWindow* p) -> Made { return new CPasswordChangeDlg(p); }},
        {"registered scenarios", true,
         [](CLinkFrame& f, wxWindow* p) -> Made { return new CRegisteredScenarioDlg(p, f, workFolder); }},
        {"registered scenario item", true,
         [](CLinkFrame&, wxWindow* p) -> Made { return new CRegisteredScenarioItemDlg(p); }},
        {"removable drive", true, [](CLinkFrame&, wxWindow* p) -> Made {
             auto* d = new CRemovableDriveDlg(p);
             d->m_listDrives = [] { return std::vector<RemovableDrive>{}; };
             return d;
         },
         "330-no-card"},
        {"card format", false, [](CLinkFrame&, wxWindow* p) -> Made {
             return new CSdFormatDlg(p, "/media/card/", std::make_unique<IdleCard>());
         }},
        {"transmission", false, [](CLinkFrame& f, wxWindow* p) -> Made { return new CTransmitDlg(p, f); }},
        {"transfer", false, [](CLinkFrame& f, wxWindow* p) -> Made { return new CTransferDlg(p, f); }},
        {"progress", true,
         [](CLinkFrame&, wxWindow* p) -> Made { return new CProgressWindow(p, LoadResString(61548)); }},
        // The wait window of the board dialogs, saying what it waits for.
        {"progress while sending", true,
         [](CLinkFrame&, wxWindow* p) -> Made {
             auto* w = new CProgressWindow(p, LoadResString(61486));
             w->SetText(LoadResString(IDS_WAIT_SENDING_BOARD));
             w->FlushDisplay();
             return w;
         }},
    };
}

// Where the window manager's frame of `window` (title bar and borders
// included) is on the screen, read from the X server; empty until the
// manager has framed the window.
wxRect FrameOf(Display* display, ::Window w);
wxRect FrameOnScreen(wxTopLevelWindow& window) {
    GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(window.GetHandle()));
    if (!gdk) return {};
    Display* display = GDK_WINDOW_XDISPLAY(gdk);
    ::Window w = GDK_WINDOW_XID(gdk);
    // The manager may be taking a frame down meanwhile (a window hidden and
    // shown again): then nothing is read.
    GdkDisplay* gdkDisplay = gdk_window_get_display(gdk);
    gdk_x11_display_error_trap_push(gdkDisplay);
    const wxRect frame = FrameOf(display, w);
    return gdk_x11_display_error_trap_pop(gdkDisplay) == 0 ? frame : wxRect();
}

wxRect FrameOf(Display* display, ::Window w) {
    // Up to the child of the root: the manager's frame around the window.
    for (bool framed = false;; framed = true) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) return {};
        if (children) XFree(children);
        if (parent == root || parent == 0) {
            if (!framed) return {};
            break;
        }
        w = parent;
    }
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, w, &a)) return {};
    return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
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
            wxTopLevelWindow* window = w.make(link, nullptr);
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

// Every named button of every window carries an access key in each
// language, and no two controls of a window share one: Alt and the key
// presses that button from anywhere in the window.
TEST_F(DialogFit, EveryNamedButtonHasItsOwnAccessKeyInEveryLanguage) {
    for (const Language& language : kLanguages) {
        UseLanguage(language);
        CLinkFrame link;
        for (const Window& w : Windows()) {
            wxTopLevelWindow* window = w.make(link, nullptr);
            ASSERT_NE(window, nullptr) << w.name;
            if (w.show) {
                window->Show();
                test::PumpEvents();
            }
            for (const std::string& fault : test::FindAccessKeyFaults(window))
                ADD_FAILURE() << language.tag << ", " << w.name << ": " << fault;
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

// Under a window manager every dialog opens (modal, as the program opens
// them) centred on its parent and wholly on the screen, in each language,
// also when its parent sits in a corner and the dialog is larger than it;
// Escape typed through the X server closes each one that has Cancel or
// Close. Each is measured once the window manager has settled it: framed,
// active, the toolkit's idea of its frame the X server's, and its frame and
// its parent's the same over several samples in a row (a busy machine
// frames and sizes a window late). The tolerance allows half a title bar
// (a parent first shown before the manager ran is not known to the toolkit
// with its title bar: 12-13 px) and rounding; a dialog placed before its
// final size, or left where the manager mapped it (26-69 px off), fails.
TEST_F(DialogFit, EveryDialogOpensOnItsParentOnScreenAndEscapeClosesIt) {
    // A window manager places the windows, as on a desktop; started before
    // this test's first window (the other tests look at sizes without one).
    test::WindowManager wm;
    ASSERT_TRUE(wm.Running()) << "openbox";
    test::XKeys keys;
    ASSERT_TRUE(keys.Ok());
    const wxRect screen = wxDisplay(0u).GetGeometry();
    // The parent in the top left corner.
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(0, 0), wxSize(360, 240));
    // A window mapped while the manager is still starting can stay
    // unframed: shown again until the manager frames it.
    bool framed = false;
    for (int attempt = 0; attempt < 10 && !framed; ++attempt) {
        parent->Hide();
        parent->Show();
        framed = test::PumpUntil([&] { return !FrameOnScreen(*parent).IsEmpty(); }, std::chrono::milliseconds(3000));
    }
    ASSERT_TRUE(framed) << "the window manager frames no window";
    constexpr int kTolerance = 16;
    constexpr int kSteadySamples = 10;      // 50 ms apart
    constexpr long kSettleTimeoutMs = 60000;  // a loaded machine is slow, never this slow
    const char* only = std::getenv("ORVIX_FIT_ONLY");  // one window's name, when looking into one
    int largest = -1;  // the largest distance from the parent's centre, for the log
    std::string largestWhere;
    for (const Language& language : kLanguages) {
        UseLanguage(language);
        CLinkFrame link;
        for (const Window& w : Windows()) {
            if (!w.show || (only && std::string(only) != w.name)) continue;
            const std::string where = std::string(language.tag) + ", " + w.name;
            wxTopLevelWindow* made = w.make(link, parent);
            auto* dialog = dynamic_cast<wxDialog*>(made);
            if (!dialog) {  // the progress window places itself
                made->Destroy();
                continue;
            }
            // The progress window's Cancel stops the work it shows; the
            // window goes when the work ends.
            const bool escapable = (dialog->FindWindow(wxID_CANCEL) || dialog->FindWindow(wxID_CLOSE)) &&
                                   !dynamic_cast<CProgressWindow*>(dialog);
            wxRect frame, parentFrame;
            bool typed = false, timedOut = false, settled = false;
            int escapes = 0, steady = 0;
            wxStopWatch clock;
            long typedAt = 0, firstTypedAt = 0;
            wxTimer poll;
            poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                if (!typed) {
                    // Measured once the manager has framed it, it has the
                    // focus, and neither it nor its parent moves any more.
                    const wxRect now = FrameOnScreen(*dialog), parentNow = FrameOnScreen(*parent);
                    const bool same = !now.IsEmpty() && now == frame && parentNow == parentFrame;
                    // The toolkit knows the frame the manager made (its
                    // size and place are what the placement works from).
                    const bool known = dialog->GetRect() == now;
                    steady = same && known && dialog->IsActive() ? steady + 1 : 0;
                    frame = now;
                    parentFrame = parentNow;
                    settled = steady >= kSteadySamples;
                    if (!settled && clock.Time() < kSettleTimeoutMs) return;
                    if (!escapable) {
                        dialog->EndModal(wxID_OK);
                        return;
                    }
                    keys.Type(XK_Escape);
                    typed = true;
                    typedAt = firstTypedAt = clock.Time();
                } else if (escapes == 0 && clock.Time() - typedAt > 2000 && clock.Time() - firstTypedAt < 30000) {
                    keys.Type(XK_Escape);
                    typedAt = clock.Time();
                } else if (clock.Time() - typedAt > 10000 && !timedOut) {
                    timedOut = true;
                    wxWindow* focus = wxWindow::FindFocus();
                    ADD_FAILURE() << where << ": Escape did not close it (" << escapes << " reached it); focus "
                                  << (focus ? focus->GetClassInfo()->GetClassName() : L"none") << " "
                                  << (focus ? focus->GetName() + " " + focus->GetLabel() : wxString()) << ", x: " << keys.FocusName();
                    dialog->EndModal(wxID_OK);
                }
            });
            // Whether the key reached the dialog at all: a key the X server
            // lost on the way is typed again, one the dialog got must close it.
            dialog->Bind(wxEVT_CHAR_HOOK, [&escapes](wxKeyEvent& e) {
                escapes += e.GetKeyCode() == WXK_ESCAPE;
                e.Skip();
            });
            poll.Start(50);
            dialog->ShowModal();
            poll.Stop();
            EXPECT_FALSE(frame.IsEmpty()) << where;
            EXPECT_TRUE(settled) << where << ": never held still for " << kSteadySamples << " samples";
            EXPECT_TRUE(screen.Contains(frame)) << where << ": frame at " << frame.x << ", " << frame.y << " size "
                                                << frame.width << " x " << frame.height;
            // Centred, except where the screen's edge holds it: then at
            // that edge (a dialog left at the edge it was mapped at, short
            // of its centred place, fails too).
            const wxPoint parentCentre(parentFrame.x + parentFrame.width / 2, parentFrame.y + parentFrame.height / 2);
            const auto expected = [](int centre, int size, int low, int high) {
                return std::max(low, std::min(centre - size / 2, high + 1 - size));
            };
            const wxPoint want(expected(parentCentre.x, frame.width, screen.x, screen.GetRight()),
                               expected(parentCentre.y, frame.height, screen.y, screen.GetBottom()));
            EXPECT_NEAR(frame.x, want.x, kTolerance) << where << " across";
            EXPECT_NEAR(frame.y, want.y, kTolerance) << where << " down";
            for (auto [off, how] : {std::pair{std::abs(frame.x - want.x), " across"}, {std::abs(frame.y - want.y), " down"}})
                if (off > largest) {
                    largest = off;
                    largestWhere = where + how;
                }
            dialog->Destroy();
            test::PumpEvents();
        }
    }
    std::printf("largest centre offset: %d px (%s)\n", largest, largestWhere.c_str());
    parent->Destroy();
    test::PumpEvents();
}

} // namespace
} // namespace orvix
