// The editor form under Xvfb: its layout, the region and delete buttons, Run
// and Stop, the settings commands through a scripted dialog runner, the
// effect panel and the context menu.
#include "orvix/editor/editor_form.h"
#include "orvix/model/globals.h"
#include "orvix/model/testing/scripted_dialogs.h"
#include "orvix/render/board_image.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/time.h>
#include <wx/utils.h>

using namespace orvix;

namespace {

struct Host {
    bool exists = true, playing = false;
    std::vector<int> started;
    int stops = 0, recreated = 0, modified = 0, edits = 0;
    // The order of what happened, to check that playback stops first.
    std::vector<std::string> log;
};

struct FormFixture : ::testing::Test {
    std::unique_ptr<IProfile> profile = MakeMemoryProfile();
    IProfile* previous = nullptr;
    test::RecordingUi ui;
    test::ScriptedDialogs dialogs;
    Host host;
    wxFrame* frame = nullptr;
    CEditorForm* form = nullptr;

    void SetUp() override {
        previous = SetProfile(profile.get());
        g_scenarioItems.clear();
        frame = new wxFrame(nullptr, wxID_ANY, "editor", wxDefaultPosition, wxSize(1300, 900));
        EditorHooks hooks;
        hooks.simulationExists = [this] { return host.exists; };
        hooks.simulationPlaying = [this] { return host.playing; };
        hooks.startSimulation = [this](int row) {
            host.started.push_back(row);
            host.playing = true;
        };
        hooks.stopSimulation = [this] {
            ++host.stops;
            host.playing = false;
            host.log.push_back("stop");
        };
        hooks.recreateSimulation = [this] {
            ++host.recreated;
            host.log.push_back("recreate");
        };
        hooks.markModified = [this] { ++host.modified; };
        hooks.packageCount = [] { return 0; };
        hooks.editItem = [this](int) {
            ++host.edits;
            host.log.push_back("edit");
        };
        form = new CEditorForm(frame, std::move(hooks));
        form->SetDialogRunner(&dialogs);
        frame->Show();
        form->SetUpControlsOnce();
        form->SetSize(0, 0, 1200, 800);
        form->LayoutControls();
        Pump();
    }
    void TearDown() override {
        frame->Destroy();
        Pump();
        g_scenarioItems.clear();
        SetProfile(previous);
    }
    static void Pump() {
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
    }
    void Select(std::initializer_list<int> rows) {
        CItemListCtrl& list = *form->m_wndItemList;
        for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, wxLIST_STATE_SELECTED);
        for (int r : rows) list.SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // n wait items numbered by their wait value, each with its row.
    void AddItems(int n) {
        for (int i = 0; i < n; ++i) {
            ScenarioItem it;
            it.type = ITEM_WAIT;
            it.waitAmount = static_cast<uint16_t>(i);
            ASSERT_TRUE(form->Store().InsertWithRow(it, "w", std::to_string(i), i));
        }
        host.modified = 0;
        host.stops = 0;
    }
    wxRect RectOf(wxWindow* w) { return w->GetRect(); }
};

TEST_F(FormFixture, LayoutOfTheForm) {
    EXPECT_EQ(RectOf(form->m_wndItemList), wxRect(305, 0, 640, 674));
    EXPECT_EQ(form->m_btnDelete->GetPosition(), wxPoint(885, 679));
    EXPECT_EQ(form->m_btnDelete->GetSize(), wxSize(57, 21));  // its pictures' size
    EXPECT_EQ(RectOf(form->m_grpEffect), wxRect(950, 613, 245, 187 - kEditorBoxBottomGap));
    EXPECT_EQ(RectOf(form->m_wndFolderTree), wxRect(0, 0, 300, 400));
    EXPECT_EQ(RectOf(form->m_wndThumbnails), wxRect(0, 400, 300, 400));
    EXPECT_EQ(RectOf(form->m_wndEffectGroups), wxRect(950, 0, 250, 304));
    EXPECT_EQ(form->m_sliderFrames->GetSize(), wxSize(100, 17));
    EXPECT_EQ(form->m_wndPreview->Window()->GetSize(), wxSize(100, 36));
    // A new size lays the form out again.
    form->SetSize(0, 0, 1000, 700);
    Pump();
    EXPECT_EQ(RectOf(form->m_wndItemList), wxRect(305, 0, 440, 586));
}

TEST_F(FormFixture, RegionButtonsInsertTheirRegions) {
    struct Case {
        int px, py, mx, my, button;
        ItemRegion area;
        const char* text;
    };
    const Case cases[] = {
        {256, 48, 16, 16, IDC_REGION_UPPER, {0, 0, 256, 16}, "1,1 ~ 16,1"},
        {256, 48, 16, 16, IDC_REGION_LOWER, {0, 16, 256, 32}, "1,2 ~ 16,3"},
        {128, 16, 16, 16, IDC_REGION_UPPER, {0, 0, 128, 16}, "1,1 ~ 8,1"},
        {128, 16, 16, 16, IDC_REGION_LOWER, {0, 0, 128, 16}, "1,1 ~ 8,1"},
        {200, 64, 32, 16, IDC_REGION_WHOLE, {0, 0, 200, 64}, "1,1 ~ 6,4"},
        {200, 64, 32, 16, IDC_REGION_LOWER, {0, 32, 192, 32}, "1,3 ~ 6,4"},
    };
    for (const Case& c : cases) {
        form->m_settings.PANELX = c.px;
        form->m_settings.PANELY = c.py;
        form->m_settings.MODULEX = c.mx;
        form->m_settings.MODULEY = c.my;
        wxCommandEvent click(wxEVT_BUTTON, c.button);
        click.SetEventObject(form->FindWindow(c.button));
        form->FindWindow(c.button)->GetEventHandler()->ProcessEvent(click);
        ASSERT_FALSE(g_scenarioItems.empty());
        const ScenarioItem& it = g_scenarioItems.back();
        EXPECT_EQ(it.type, ITEM_REGION);
        EXPECT_EQ(it.subCount, 1u);
        EXPECT_EQ(it.region, c.area) << c.text;
        const long last = form->m_wndItemList->GetItemCount() - 1;
        EXPECT_EQ(form->m_wndItemList->GetItemText(last, 1), wxString(c.text));
        EXPECT_EQ(form->m_wndItemList->GetItemText(last, 0), wxString::FromUTF8(" 영역"));
    }
    EXPECT_EQ(host.modified, static_cast<int>(std::size(cases)));

    // Details: the area dialog gets the board's modules; Cancel inserts nothing.
    form->m_settings = EditorSettings{};
    const size_t before = g_scenarioItems.size();
    dialogs.Expect(IDD_AREA_SELECT, false);
    form->OnRegionButton(IDC_REGION_DETAILS);
    EXPECT_EQ(g_scenarioItems.size(), before);
    ASSERT_EQ(dialogs.given.size(), 1u);
    EXPECT_EQ(dialogs.given[0].second.Int("m_nModulesAcross"), 16);
    EXPECT_EQ(dialogs.given[0].second.Int("m_nEndY"), 4);
    DialogValues out;
    out.ints = {{"m_nStartX", 5}, {"m_nStartY", 3}, {"m_nEndX", 2}, {"m_nEndY", 2}};
    dialogs.Expect(IDD_AREA_SELECT, true, out);
    Select({0});
    form->OnRegionButton(ID_INSERT_REGION);
    ASSERT_EQ(g_scenarioItems.size(), before + 1);
    // In front of the selected row.
    EXPECT_EQ(g_scenarioItems[0].region, (ItemRegion{16, 16, 64, 32}));
    EXPECT_EQ(form->m_wndItemList->GetItemText(0, 1), "2,2 ~ 5,3");
}

TEST_F(FormFixture, DeleteKeepsListAndItemsInStep) {
    AddItems(9);
    host.log.clear();
    form->OnDeleteItems();  // nothing selected
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "선택된 내용이 없습니다.");
    EXPECT_EQ(g_scenarioItems.size(), 9u);
    EXPECT_EQ(host.modified, 0);

    Select({2, 5, 7});
    wxCommandEvent click(wxEVT_BUTTON, IDC_DELETE);
    form->m_btnDelete->GetEventHandler()->ProcessEvent(click);
    const std::vector<int> left = {0, 1, 3, 4, 6, 8};
    ASSERT_EQ(g_scenarioItems.size(), left.size());
    ASSERT_EQ(form->m_wndItemList->GetItemCount(), static_cast<int>(left.size()));
    for (size_t i = 0; i < left.size(); ++i) {
        EXPECT_EQ(g_scenarioItems[i].waitAmount, left[i]);
        EXPECT_EQ(form->m_wndItemList->GetItemText(static_cast<long>(i), 1), std::to_string(left[i]));
    }
    // A deletion is a change to save; playback stopped before it.
    EXPECT_EQ(host.modified, 1);
    ASSERT_FALSE(host.log.empty());
    EXPECT_EQ(host.log.front(), "stop");
}

TEST_F(FormFixture, RunStartsAtTheSelectedRowAndStopStops) {
    form->OnRun();  // no items: nothing
    EXPECT_TRUE(host.started.empty());
    AddItems(4);
    Select({3});
    form->OnRun();
    ASSERT_EQ(host.started.size(), 1u);
    EXPECT_EQ(host.started[0], 3);
    EXPECT_FALSE(form->CanRun());
    EXPECT_TRUE(form->CanStop());
    form->OnRun();  // already playing
    EXPECT_EQ(host.started.size(), 1u);
    form->OnStop();
    EXPECT_FALSE(host.playing);
    Select({});
    form->OnRun();
    EXPECT_EQ(host.started.back(), 0);
    host.exists = false;
    host.playing = false;
    form->OnRun();  // no simulation window
    EXPECT_EQ(host.started.size(), 2u);

    // A double click stops the simulation before the editor opens.
    host.exists = true;
    host.playing = true;
    host.log.clear();
    form->OnDblClkItemList(1);
    EXPECT_EQ(host.log, (std::vector<std::string>{"stop", "edit"}));
    form->OnDblClkItemList(4);  // no such item
    EXPECT_EQ(host.edits, 1);
}

TEST_F(FormFixture, SettingsCommandsThroughTheDialogs) {
    // Image type: Cancel changes nothing; OK stops playback, then changes
    // the display format and re-creates the simulation window.
    dialogs.Expect(IDD_IMAGE_TYPE, false);
    form->OnImageType();
    EXPECT_EQ(form->m_settings.IMAGEFORMAT, 2);
    DialogValues mono;
    mono.ints["m_nImageFormat"] = 1;
    dialogs.Expect(IDD_IMAGE_TYPE, true, mono);
    host.log.clear();
    form->OnImageType();
    EXPECT_EQ(form->m_settings.IMAGEFORMAT, 1);
    EXPECT_EQ(g_displayImageFormat.load(), 1);
    EXPECT_EQ(host.log, (std::vector<std::string>{"stop", "recreate"}));
    EXPECT_EQ(dialogs.given[1].second.Int("m_nImageFormat"), 2);
    // Not written before shut-down.
    EXPECT_EQ(profile->GetInt("GLOBAL", "IMAGEFORMAT", -9), -9);
    DialogValues bad;
    bad.ints["m_nImageFormat"] = 77;
    dialogs.Expect(IDD_IMAGE_TYPE, true, bad);
    form->OnImageType();
    EXPECT_EQ(form->m_settings.IMAGEFORMAT, 1);

    // LED colours are written at once.
    DialogValues leds;
    leds.ints = {{"m_crFirstLed", 0x00FFFF}, {"m_crSecondLed", 0xFF0000}};
    dialogs.Expect(IDD_LED_COLOR, true, leds);
    form->OnLedColors();
    EXPECT_EQ(profile->GetInt("GLOBAL", "FIRSTLED", 0), 0x00FFFF);
    EXPECT_EQ(profile->GetInt("GLOBAL", "SECONDLED", 0), 0xFF0000);

    // Default tabs: a copy of all 256 in, the dialog's copy back.
    DialogValues tabs;
    tabs.arrays["m_tabPositions"] = std::vector<uint32_t>(256, 10);
    dialogs.Expect(IDD_TAB_POSITION, true, tabs);
    form->OnDefaultTab();
    EXPECT_EQ(form->m_settings.TABPOS[255], 10u);
    EXPECT_EQ(dialogs.given.back().second.Array("m_tabPositions").size(), 256u);
    EXPECT_EQ(dialogs.unexpected, 0);

    form->WriteSettings();
    EXPECT_EQ(profile->GetInt("GLOBAL", "IMAGEFORMAT", -9), 1);
}

TEST_F(FormFixture, EffectPanelRemembersTheEffectOfEachGroup) {
    // Group 0 and its effect 0 after the set-up, with the catalogue timing.
    EXPECT_EQ(form->m_nEffectGroup, 0);
    const int frames0 = form->m_wndEffects->GetEffectFrames(0, 0);
    EXPECT_EQ(form->m_sliderFrames->GetPos(), std::clamp(frames0, 1, 256));
    EXPECT_EQ(form->m_lblFrames->GetLabel(), wxString::Format("%d", form->m_sliderFrames->GetPos()));
    ASSERT_GT(form->m_wndEffects->GetItemCount(), 2);
    form->OnEffectChanged(2);
    EXPECT_EQ(form->m_effectPerGroup[0], 2u);
    form->OnEffectGroupChanged(0);  // the group already shown: nothing
    EXPECT_EQ(form->m_effectPerGroup[0], 2u);
    form->OnEffectGroupChanged(1);
    EXPECT_EQ(form->m_nEffectGroup, 1);
    form->OnEffectGroupChanged(0);
    EXPECT_EQ(form->m_effectPerGroup[0], 2u);
    EXPECT_EQ(form->m_previewItem.effect.settings.number, form->m_wndEffects->GetEffectNumber(0, 2));
    form->OnEffectGroupChanged(99);  // outside: nothing
    EXPECT_EQ(form->m_nEffectGroup, 0);

    // The sliders clamp; the labels follow the posted events.
    form->SetEffectTiming(1000, 1);
    EXPECT_EQ(form->m_sliderFrames->GetPos(), 256);
    EXPECT_EQ(form->m_sliderDelay->GetPos(), 4);
    EXPECT_EQ(form->m_lblTotal->GetLabel(), "1024 ms");
    auto* preview = dynamic_cast<CEditorEffectPreview*>(form->m_wndPreview);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->m_lastPlayed.frames, 1000);  // as asked; the preview takes it as given
    form->m_sliderDelay->SetPos(50);
    wxCommandEvent moved(EVT_SLIDER_MOVED, IDC_DELAY_SLIDER);
    moved.SetInt(50);
    form->GetEventHandler()->ProcessEvent(moved);
    EXPECT_EQ(form->m_lblDelay->GetLabel(), "50 ms");
    EXPECT_EQ(form->m_lblTotal->GetLabel(), "12800 ms");
    form->OnEffectPlay();
    EXPECT_EQ(preview->m_lastPlayed.frames, 256);
    EXPECT_EQ(preview->m_lastPlayed.delay, 50);
}

TEST_F(FormFixture, EffectPreviewPlaysOnWhenItIsMadeAgain) {
    auto* preview = dynamic_cast<CEditorEffectPreview*>(form->m_wndPreview);
    ASSERT_NE(preview, nullptr);
    form->SetEffectTiming(5, 10);
    // A pass ends with a frame to paint (a generous bound for a loaded machine).
    auto shows = [&] {
        const wxLongLong until = wxGetLocalTimeMillis() + 20000;
        while (wxGetLocalTimeMillis() < until) {
            Pump();
            if (!preview->ShownCanvas().empty() && !preview->IsPlaying()) return true;
            wxMilliSleep(5);
        }
        return false;
    };
    ASSERT_TRUE(shows());
    // New and Open, Insert > Scenario and a new image format make the
    // preview again: it plays the chosen effect, never stands blank.
    form->FinishInitialUpdate();
    EXPECT_TRUE(shows());
    DialogValues full;
    full.ints["m_nImageFormat"] = 32;
    dialogs.Expect(IDD_IMAGE_TYPE, true, full);
    form->OnImageType();
    EXPECT_TRUE(shows());
    EXPECT_EQ(preview->m_lastPlayed.frames, 5);
    EXPECT_EQ(preview->m_lastPlayed.delay, 10);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FormFixture, ContextMenuOnlyInsideTheList) {
    const wxRect list = form->m_wndItemList->GetScreenRect();
    EXPECT_FALSE(form->ShowContextMenu(list.GetTopLeft()));  // on the edge
    EXPECT_FALSE(form->ShowContextMenu(list.GetBottomRight() + wxPoint(5, 5)));
    EXPECT_FALSE(form->ShowContextMenu(form->m_wndFolderTree->GetScreenRect().GetPosition() + wxPoint(10, 10)));
}

} // namespace

TEST_F(FormFixture, CutCopyAndPasteThroughTheClipboard) {
    AddItems(5);
    auto waits = [] {
        std::vector<int> v;
        for (const ScenarioItem& it : g_scenarioItems) v.push_back(it.waitAmount);
        return v;
    };
    // Plain text on the clipboard: Paste stays disabled.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("plain"));
    wxTheClipboard->Close();
    EXPECT_FALSE(CEditorForm::CanPaste());

    // Cut of rows 1 and 3: both reach the clipboard, both go, the scenario
    // is modified and the simulation stopped first.
    Select({1, 3});
    form->OnEditCut();
    EXPECT_EQ(waits(), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(form->m_wndItemList->RowCount(), 3);
    EXPECT_GT(host.modified, 0);
    EXPECT_GT(host.stops, 0);
    EXPECT_TRUE(CEditorForm::CanPaste());

    // Paste before the selected row 1: the items in their copied order.
    Select({1});
    form->OnEditPaste();
    EXPECT_EQ(waits(), (std::vector<int>{0, 1, 3, 2, 4}));
    EXPECT_EQ(form->m_wndItemList->RowCount(), 5);
    for (const ScenarioItem& it : g_scenarioItems) EXPECT_EQ(it.subCount, it.waitAmount == 1 || it.waitAmount == 3 ? 1 : 0);

    // Copy keeps the items; Paste without a selection appends.
    Select({0});
    form->OnEditCopy();
    EXPECT_EQ(g_scenarioItems.size(), 5u);
    Select({});
    form->OnEditPaste();
    EXPECT_EQ(waits(), (std::vector<int>{0, 1, 3, 2, 4, 0}));
    EXPECT_EQ(form->m_wndItemList->RowCount(), 6);

    // A block whose magic word is wrong pastes nothing.
    ASSERT_TRUE(wxTheClipboard->Open());
    auto* bad = new wxCustomDataObject(wxDataFormat("CBF_ORVIX"));
    const char junk[] = "XXXXXXXXXXXXXXXXXXXXXXXX";
    bad->SetData(sizeof junk, junk);
    wxTheClipboard->SetData(bad);
    wxTheClipboard->Close();
    form->OnEditPaste();
    EXPECT_EQ(g_scenarioItems.size(), 6u);
}
