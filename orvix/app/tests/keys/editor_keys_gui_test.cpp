// The editor's keys typed as a person types them: a window manager runs
// before the program's first window (openbox, as on a desktop) and the keys
// go through the X server (XTest), so the lists' own key handling and the
// menus' accelerators are in the way as they are for a user.
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/editor/editor_form.h"
#include "orvix/editor/ui/builtin_image_dlg.h"
#include "orvix/controls/sortable_list_ctrl.h"
#include "orvix/model/globals.h"
#include "orvix/model/item_dialogs.h"
#include "orvix/model/testing/scripted_dialogs.h"
#include "orvix/render/effect_catalogue.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/splitter.h>
#include <wx/time.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <vector>
#include <gtk/gtk.h>

#include "orvix/controls/testing/x_keys.h"

using namespace orvix;

namespace {

test::RecordingUi* g_ui = nullptr;
test::WindowManager* g_wm = nullptr;

CMainFrame* Frame() { return test::RunningProgram::Frame(); }

class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_wm = std::make_unique<test::WindowManager>();  // before the first window
        g_wm = m_wm.get();
        g_ui = new test::RecordingUi;
        ASSERT_TRUE(m_program.Start());
    }
    void TearDown() override {
        m_program.Stop();
        delete g_ui;
        g_ui = nullptr;
        g_wm = nullptr;
        m_wm.reset();
    }

private:
    std::unique_ptr<test::WindowManager> m_wm;
    test::RunningProgram m_program;
};

class EditorKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_wm && g_wm->Running()) << "openbox";
        ASSERT_TRUE(keys.Ok());
        ASSERT_NE(Frame(), nullptr);
        form = Frame()->m_wndEditor;
        g_ui->messages.clear();
        Frame()->Raise();
        ASSERT_TRUE(test::PumpUntil([] { return Frame()->IsActive(); }));
    }
    void TearDown() override {
        form->m_chooseFile = nullptr;
        if (wxDocument* doc = Frame()->GetDocumentManager()->GetCurrentDocument()) doc->Modify(false);
    }
    // The keyboard focus on `window` (or a child of it, as the list's own
    // window is).
    void FocusOn(wxWindow* window) {
        window->SetFocus();
        ASSERT_TRUE(test::PumpUntil([&] {
            const wxWindow* f = wxWindow::FindFocus();
            return Frame()->IsActive() && f && (f == window || f->GetParent() == window);
        })) << "x-focus " << keys.FocusName();
    }
    // `count` wait items with their rows.
    void Items(int count) {
        form->m_wndItemList->DeleteAllItems();
        g_scenarioItems.clear();
        for (int i = 0; i < count; ++i) {
            ScenarioItem item;
            item.type = ITEM_WAIT;
            item.subCount = 1;
            item.waitAmount = i;
            ASSERT_TRUE(form->Store().InsertWithRow(item, "w", std::to_string(i), i));
        }
    }
    std::vector<int> Selected() const { return form->m_wndItemList->SelectedRows(); }

    test::XKeys keys;
    CEditorForm* form = nullptr;
};

// Ctrl+I (Insert > Image File) from the item list, the effect lists and
// the folder tree opens the picture file dialog, as Ctrl+Y and Ctrl+J do.
TEST_F(EditorKeys, CtrlIInsertsAPictureFromEveryList) {
    std::vector<int> asked;
    form->m_chooseFile = [&](int command, const std::string&) {
        asked.push_back(command);
        return std::string();  // Cancel
    };
    Items(2);
    const struct {
        const char* name;
        wxWindow* window;
    } places[] = {
        {"item list", form->m_wndItemList},
        {"effect groups", form->m_wndEffectGroups},
        {"effects", form->m_wndEffects},
        {"folder tree", form->m_wndFolderTree},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        asked.clear();
        FocusOn(place.window);
        keys.Type(XK_i, true);
        EXPECT_TRUE(test::PumpUntil([&] { return !asked.empty(); }, 10000)) << "x-focus " << keys.FocusName();
        EXPECT_EQ(asked, std::vector<int>{ID_INSERT_FILE_IMAGE});
    }
    EXPECT_EQ(g_scenarioItems.size(), 2u);
}

// In the item list Delete acts as the delete button (the selected rows and
// their items; the message when none is selected) and Ctrl+A selects every
// row.
TEST_F(EditorKeys, DeleteAndSelectAllInTheItemList) {
    Items(5);
    CItemListCtrl& list = *form->m_wndItemList;
    FocusOn(&list);
    keys.Type(XK_a, true);
    EXPECT_TRUE(test::PumpUntil([&] { return Selected().size() == 5u; }, 10000));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3, 4}));

    for (long row = 0; row < list.GetItemCount(); ++row)
        list.SetItemState(row, row == 1 || row == 3 ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    FocusOn(&list);
    keys.Type(XK_Delete);
    EXPECT_TRUE(test::PumpUntil([&] { return g_scenarioItems.size() == 3u; }, 10000));
    ASSERT_EQ(g_scenarioItems.size(), 3u);
    ASSERT_EQ(list.GetItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_scenarioItems[size_t(i)].waitAmount, std::vector<int>({0, 2, 4})[size_t(i)]);
        EXPECT_EQ(list.GetItemText(i, 1), std::to_string(g_scenarioItems[size_t(i)].waitAmount));
    }

    // Nothing selected: the delete button's message, nothing deleted.
    for (long row = 0; row < list.GetItemCount(); ++row) list.SetItemState(row, 0, wxLIST_STATE_SELECTED);
    FocusOn(&list);
    keys.Type(XK_Delete);
    EXPECT_TRUE(test::PumpUntil([&] { return !g_ui->messages.empty(); }, 10000));
    ASSERT_EQ(g_ui->messages.size(), 1u);
    EXPECT_EQ(g_ui->messages[0].text, "선택된 내용이 없습니다.");
    EXPECT_EQ(g_scenarioItems.size(), 3u);
}

// What is highlighted is what is acted on: after an Insert the new row
// alone is selected (the row clicked before loses its highlight), a plain
// click selects the one row clicked, Delete takes exactly the highlighted
// rows, and Cut and Copy are enabled only while a row is highlighted.
TEST_F(EditorKeys, TheHighlightedRowsAreTheOnesActedOn) {
    Items(2);  // waits 0 and 1
    CItemListCtrl& list = *form->m_wndItemList;
    wxToolBar* tools = Frame()->GetToolBar();
    ASSERT_NE(tools, nullptr);
    // The clicks the list's own window has taken (counted as long as the
    // list lives).
    auto clicks = std::make_shared<int>(0);
    for (wxWindow* w : list.GetChildren())
        w->Bind(wxEVT_LEFT_UP, [clicks](wxMouseEvent& e) {
            ++*clicks;
            e.Skip();
        });
    // A click `across` pixels into the row; two clicks on one row are made
    // apart, lest they make a double click (which edits the item).
    const auto clickRow = [&](int row, int across) {
        // The list lays its rows out again at its next idle time after a
        // change and takes no click before (a person's click comes long
        // after): laid out now.
        list.OnInternalIdle();
        wxRect r;
        ASSERT_TRUE(list.GetItemRect(row, r));
        const wxPoint at = list.ClientToScreen(wxPoint(r.x + across, r.y + r.height / 2));
        const int before = *clicks;
        keys.Click(at.x, at.y);
        ASSERT_TRUE(test::PumpUntil([&] { return *clicks > before; }, 10000)) << "the click never came";
    };
    const auto toolsEnabled = [&](bool enabled) {
        return test::PumpUntil([&] {
            return tools->GetToolEnabled(CMainFrame::WxCommandId(ID_EDIT_CUT)) == enabled &&
                   tools->GetToolEnabled(CMainFrame::WxCommandId(ID_EDIT_COPY)) == enabled;
        }, 10000);
    };
    for (long row = 0; row < list.GetItemCount(); ++row) list.SetItemState(row, 0, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(toolsEnabled(false)) << "Cut and Copy enabled with nothing highlighted";

    clickRow(0, 20);
    ASSERT_TRUE(test::PumpUntil([&] { return Selected() == std::vector<int>{0}; }, 10000));
    EXPECT_TRUE(toolsEnabled(true)) << "Cut and Copy greyed with a row highlighted";

    // A wait of 3 inserted before the clicked row.
    test::ScriptedDialogs dialogs;
    DialogValues three;
    three.ints = {{"m_nWaitValue", 3}, {"m_nWaitUnit", 0}};
    dialogs.Expect(IDD_WAIT_TIME, true, three);
    form->SetDialogRunner(&dialogs);
    form->OnInsertCommand(ID_INSERT_WAIT_TIME);
    form->SetDialogRunner(nullptr);
    ASSERT_EQ(g_scenarioItems.size(), 3u);
    ASSERT_EQ(g_scenarioItems[0].waitAmount, 3);
    EXPECT_EQ(Selected(), std::vector<int>{0}) << "the new row is not the one highlighted";
    EXPECT_TRUE(list.GetItemState(0, wxLIST_STATE_FOCUSED));

    // A plain click on the new row keeps it alone highlighted; Delete
    // takes it and nothing else.
    clickRow(0, 80);
    EXPECT_EQ(Selected(), std::vector<int>{0}) << "highlighted after the click: " << ::testing::PrintToString(Selected());
    FocusOn(&list);
    keys.Type(XK_Delete);
    ASSERT_TRUE(test::PumpUntil([&] { return g_scenarioItems.size() == 2u; }, 10000));
    EXPECT_EQ(g_scenarioItems[0].waitAmount, 0);
    EXPECT_EQ(g_scenarioItems[1].waitAmount, 1);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_TRUE(toolsEnabled(false)) << "Cut and Copy enabled after the highlighted row went";
}

// Waits inserted one after another by Ctrl+W keep their order, at the end
// or in front of the row the user selected, though each new row is the one
// selected; once the user moves the selection, the next insert goes in
// front of the row selected then.
TEST_F(EditorKeys, ItemsInsertedOneAfterAnotherKeepTheirOrder) {
    const struct {
        const char* what;
        int selected;   // -1: none
        KeySym between; // typed in the list between the two inserts; 0: none
        std::vector<int> waits;
        int newRow;     // selected at the end
    } cases[] = {
        {"at the end", -1, 0, {0, 1, 7, 8}, 3},
        {"in front of the selected row", 1, 0, {0, 7, 8, 1}, 2},
        {"the user moves up in between", 1, XK_Up, {8, 0, 7, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Items(2);
        CItemListCtrl& list = *form->m_wndItemList;
        for (long row = 0; row < list.GetItemCount(); ++row)
            list.SetItemState(row, row == c.selected ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        test::ScriptedDialogs dialogs;
        for (int wait : {7, 8}) {
            DialogValues values;
            values.ints = {{"m_nWaitValue", wait}, {"m_nWaitUnit", 0}};
            dialogs.Expect(IDD_WAIT_TIME, true, values);
        }
        form->SetDialogRunner(&dialogs);
        for (size_t count : {3u, 4u}) {
            if (count == 4u && c.between) {
                FocusOn(&list);
                const std::vector<int> before = Selected();
                keys.Type(c.between);
                ASSERT_TRUE(test::PumpUntil([&] { return Selected() != before; }, 10000)) << "the key moved nothing";
            }
            FocusOn(&list);
            keys.Type(XK_w, true);
            ASSERT_TRUE(test::PumpUntil([&] { return g_scenarioItems.size() == count; }, 10000))
                << "x-focus " << keys.FocusName();
        }
        form->SetDialogRunner(nullptr);
        std::vector<int> waits;
        for (const ScenarioItem& item : g_scenarioItems) waits.push_back(item.waitAmount);
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(Selected(), std::vector<int>{c.newRow});
    }
}

// With ORVIX_SCREENSHOT_DIR, what the screen shows of `window` from
// `left` on as `name`.png (ImageMagick reads the X server).
void SaveScreenPicture(wxWindow* window, const std::string& name, int left) {
    const char* dir = std::getenv("ORVIX_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    test::PumpUntil([] { return false; }, 400);
    wxRect r = window->GetScreenRect();
    r.x += left;
    r.width -= left;
    wxExecute(wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s/%s.png", r.width, r.height, r.x,
                               r.y, dir, name),
              wxEXEC_SYNC);
}

// A 640 x 960 window with a board 256 pixels high at zoom 4: the docked
// strip takes at most half at first, so the item list keeps its rows, and
// the sash between them, dragged with the mouse, gives either more (the
// form no less than its least height, which a lower window reaches first).
TEST_F(EditorKeys, SashBetweenTheListAndTheSimulationStrip) {
    CMainFrame* frame = Frame();
    frame->SetSize(640, 960);
    EditorSettings& s = frame->EditorSettingsBlock();
    const EditorSettings saved = s;
    s.PANELX = 256;
    s.PANELY = 256;
    s.MODULEX = s.MODULEY = 32;
    s.DOTX = s.DOTY = 4;
    frame->ShowSimulationBar();
    test::PumpUntil([&] { return frame->m_wndSplitter->GetClientSize().y < 960; }, 20000);
    Items(30);
    wxSplitterWindow* splitter = frame->m_wndSplitter;
    wxWindow* strip = frame->m_wndSimBar.GetStrip();
    ASSERT_TRUE(splitter->IsSplit());
    ASSERT_EQ(splitter->GetWindow2(), strip);
    const int total = splitter->GetClientSize().y;
    const int listHeight = form->m_wndItemList->GetSize().y;
    EXPECT_GE(form->GetSize().y, total / 2 - splitter->GetSashSize()) << "the strip took more than half";
    EXPECT_GE(listHeight, 100) << "the list shows only a row or two";
    // From the item list on: the folder tree shows this machine's folders.
    SaveScreenPicture(frame, "simulation-sash-640x960",
                      form->m_wndItemList->GetScreenPosition().x - frame->GetScreenPosition().x);

    // Dragged up by 80 pixels: the strip grows, the form shrinks.
    const int before = splitter->GetSashPosition();
    const wxPoint sash = splitter->ClientToScreen(wxPoint(splitter->GetClientSize().x / 2,
                                                          before + splitter->GetSashSize() / 2));
    wxUIActionSimulator mouse;
    mouse.MouseMove(sash);
    test::PumpUntil([] { return false; }, 200);
    mouse.MouseDown();
    for (int step = 1; step <= 8; ++step) {
        mouse.MouseMove(sash.x, sash.y - 10 * step);
        test::PumpUntil([] { return false; }, 30);
    }
    mouse.MouseUp();
    // The drag ends where the button comes up, before anything else is done.
    EXPECT_TRUE(test::PumpUntil([&] { return !splitter->HasCapture(); }, 20000));
    EXPECT_TRUE(test::PumpUntil([&] { return splitter->GetSashPosition() <= before - 60; }, 20000))
        << before << " -> " << splitter->GetSashPosition();
    EXPECT_LT(form->GetSize().y, before);
    EXPECT_GT(strip->GetSize().y, total - before - splitter->GetSashSize());

    s = saved;
    frame->ShowSimulationBar();
}


// The modal dialog shown now, if any.
wxDialog* ShownModalDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShown()) return d;
    return nullptr;
}

// Run (Ctrl+M), then Insert commands by their keys: the simulation plays on
// while their dialogs are open and after they end, by Escape (Cancel) or
// by Enter (OK, the item inserted); the strip's frames keep coming and
// Stop stays enabled on the toolbar.
TEST_F(EditorKeys, InsertCommandsLeaveTheSimulationPlaying) {
    CMainFrame* frame = Frame();
    CSimulationBar& bar = frame->m_wndSimBar;
    wxToolBar* tools = frame->GetToolBar();
    ASSERT_NE(tools, nullptr);
    const int stop = CMainFrame::WxCommandId(ID_STOP);
    form->m_wndItemList->DeleteAllItems();
    g_scenarioItems.clear();
    ScenarioItem color, effect, wait;
    color.type = ITEM_COLOR;
    color.color = ItemColor::FromRgb(0xFF, 0, 0);
    effect.type = ITEM_EFFECT;
    effect.effect.settings = EffectSettings{EFFECT_LEFT, 200, 30};
    wait.type = ITEM_WAIT;
    wait.waitAmount = 30;
    int row = 0;
    for (const ScenarioItem& item : {color, effect, wait}) {
        ScenarioItem it = item;
        it.subCount = 1;
        ASSERT_TRUE(form->Store().InsertWithRow(it, "i", std::to_string(row), row));
        ++row;
    }
    for (long r = 0; r < form->m_wndItemList->GetItemCount(); ++r)
        form->m_wndItemList->SetItemState(r, 0, wxLIST_STATE_SELECTED);
    FocusOn(form->m_wndItemList);
    keys.Type(XK_m, true);
    ASSERT_TRUE(test::PumpUntil([&] { return bar.m_bPlaying == 1; }, 10000)) << "x-focus " << keys.FocusName();
    auto playing = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(bar.m_bPlaying, 1);
        const uint64_t shown = bar.ShownFrames();
        EXPECT_TRUE(test::PumpUntil([&] { return bar.ShownFrames() >= shown + 5; }, 10000)) << "the strip is frozen";
        EXPECT_TRUE(test::PumpUntil([&] { return tools->GetToolEnabled(stop); }, 20000)) << "Stop is greyed";
    };
    playing("after Run");

    const struct {
        const char* name;
        KeySym key;
        KeySym answer;
        size_t inserted;
    } steps[] = {
        {"Ctrl+B, Escape", XK_b, XK_Escape, 0},
        {"Ctrl+J, Escape", XK_j, XK_Escape, 0},
        {"Ctrl+W, Enter", XK_w, XK_Return, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t before = g_scenarioItems.size();
        FocusOn(form->m_wndItemList);
        // The dialog runs modally from the key's command: it is watched and
        // answered from a timer while it is up.
        struct {
            bool seen = false, answered = false, playedWhileOpen = false;
            uint64_t framesAtOpen = 0;
            wxLongLong openedAt, answeredAt;
            int retyped = 0;
            std::string fault;
        } watch;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            wxDialog* dlg = ShownModalDialog();
            if (!dlg) return;
            // Its own loop runs inside the wait below, whose bound does not
            // come round while it is up: an answer that is lost is typed
            // again, and past the limit the dialog is ended here.
            if (watch.answered) {
                const wxLongLong since = wxGetLocalTimeMillis() - watch.answeredAt;
                if (since > 40000) {
                    watch.fault = "the dialog took no answer";
                    dlg->EndModal(wxID_CANCEL);
                } else if (since > 10000 * (watch.retyped + 1)) {
                    ++watch.retyped;
                    keys.Type(step.answer);
                }
                return;
            }
            if (!watch.seen) {
                if (!dlg->IsActive()) return;
                watch.seen = true;
                watch.framesAtOpen = bar.ShownFrames();
                watch.openedAt = wxGetLocalTimeMillis();
                return;
            }
            const bool moved = bar.ShownFrames() >= watch.framesAtOpen + 5;
            if (!moved && wxGetLocalTimeMillis() - watch.openedAt < 10000) return;
            watch.playedWhileOpen = moved && bar.m_bPlaying == 1;
            watch.answered = true;
            watch.answeredAt = wxGetLocalTimeMillis();
            keys.Type(step.answer);
        });
        poll.Start(50);
        keys.Type(step.key, true);
        EXPECT_TRUE(test::PumpUntil([&] { return watch.answered && ShownModalDialog() == nullptr; }, 30000))
            << "x-focus " << keys.FocusName();
        poll.Stop();
        EXPECT_TRUE(watch.fault.empty()) << watch.fault;
        EXPECT_TRUE(watch.seen) << "no dialog";
        EXPECT_TRUE(watch.playedWhileOpen) << "the strip froze while the dialog was open";
        EXPECT_EQ(g_scenarioItems.size(), before + step.inserted);
        playing("after the dialog");
    }
    keys.Type(XK_Escape);  // Escape in the main window is no Stop either
    playing("after Escape in the list");
    bar.StopSimulation();
    form->m_wndItemList->DeleteAllItems();
    g_scenarioItems.clear();
}

// The toolkit's file chooser while it is shown and active.
bool ActiveFileChooser() {
    bool found = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w && !found; w = w->next)
        found = GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
                gtk_window_is_active(GTK_WINDOW(w->data));
    g_list_free(windows);
    return found;
}

// Whether the keyboard is on `window` (or a child of it, as the list's own
// window is).
bool KeysOn(const wxWindow* window) {
    for (const wxWindow* f = wxWindow::FindFocus(); f; f = f->GetParent())
        if (f == window) return true;
    return false;
}

// File > Open after a click on a region button: Ctrl+O, the file's path
// typed into the toolkit's chooser, Enter. The scenario opens with the keys
// on its item list, so the next Enter adds no region and leaves the
// scenario unchanged.
TEST_F(EditorKeys, OpenPutsTheKeysOnTheItemListNotOnTheLastButton) {
    namespace fs = std::filesystem;
    const fs::path dir = test::ProgramHome() / "open";
    fs::create_directories(dir);
    const fs::path file = dir / "open.orx";
    fs::copy_file(ORVIX_SOURCE_DIR "/resources/samples/Sample/Getting started/Effects.orx", file,
                  fs::copy_options::overwrite_existing);
    Frame()->SetSize(1200, 860);
    Items(2);
    wxButton* whole = form->m_btnRegionWhole;
    ASSERT_TRUE(test::PumpUntil([&] { return whole->IsShownOnScreen() && Frame()->IsActive(); }, 10000));
    test::PumpUntil([] { return false; }, 500);  // laid out
    const wxRect r = whole->GetScreenRect();
    keys.Click(r.x + r.width / 2, r.y + r.height / 2);
    ASSERT_TRUE(test::PumpUntil([&] { return g_scenarioItems.size() == 3u; }, 10000))
        << "the click at " << r.x + r.width / 2 << ", " << r.y + r.height / 2 << " added no region; frame at "
        << Frame()->GetScreenRect().x << ", " << Frame()->GetScreenRect().y << " size "
        << Frame()->GetSize().x << " x " << Frame()->GetSize().y << ", " << g_scenarioItems.size() << " items";
    ASSERT_TRUE(test::PumpUntil([&] { return KeysOn(whole); }, 10000)) << "x-focus " << keys.FocusName();
    wxDocument* doc = Frame()->GetDocumentManager()->GetCurrentDocument();
    ASSERT_NE(doc, nullptr);
    doc->Modify(false);

    // The chooser runs modally from the key's command: driven from a timer.
    int step = 0;
    wxLongLong at = 0;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!ActiveFileChooser()) return;
        const wxLongLong now = wxGetLocalTimeMillis();
        if (step == 0) {  // shown: let it settle
            step = 1;
            at = now;
        } else if (step == 1 && now - at > 1000) {
            keys.Type(XK_l, true);  // its location field
            test::PumpUntil([] { return false; }, 300);
            keys.TypeText(file.string());
            step = 2;
            at = now;
        } else if (step == 2 && now - at > 1000) {
            keys.Type(XK_Return);
            step = 3;
            at = now;
        } else if (step == 3 && now - at > 40000) {
            // The chooser's own loop runs inside the wait below, whose bound
            // does not come round while it is up: the Enter was lost, and
            // the chooser is ended here rather than left open for good.
            step = 4;
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w; w = w->next)
                if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
                    gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
            g_list_free(windows);
        }
    });
    poll.Start(50);
    keys.Type(XK_o, true);
    const auto opened = [&] {
        wxDocument* d = Frame()->GetDocumentManager()->GetCurrentDocument();
        return d && fs::path(d->GetFilename().utf8_string()) == file && !ActiveFileChooser();
    };
    EXPECT_TRUE(test::PumpUntil(opened, 60000)) << "step " << step << (step == 4 ? " (the chooser took no Enter)" : "")
                                                 << ", x-focus " << keys.FocusName();
    poll.Stop();
    if (ActiveFileChooser()) {  // not taken: closed, so the program can end
        keys.Type(XK_Escape);
        test::PumpUntil([] { return !ActiveFileChooser(); }, 10000);
    }
    ASSERT_TRUE(opened());
    const size_t items = g_scenarioItems.size();
    ASSERT_GT(items, 0u);
    ASSERT_TRUE(test::PumpUntil([] { return Frame()->IsActive(); }, 10000));
    EXPECT_TRUE(test::PumpUntil([&] { return KeysOn(form->m_wndItemList); }, 10000))
        << "x-focus " << keys.FocusName();
    EXPECT_FALSE(KeysOn(whole));

    // Enter: whatever the list does with it (an item's dialog, closed by
    // Escape), the scenario stays as opened.
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (wxDialog* d = ShownModalDialog(); d && d->IsActive()) keys.Type(XK_Escape);
    });
    answer.Start(200);
    keys.Type(XK_Return);
    test::PumpUntil([] { return false; }, 1500);
    test::PumpUntil([] { return ShownModalDialog() == nullptr; }, 10000);
    answer.Stop();
    EXPECT_EQ(g_scenarioItems.size(), items) << "Enter added an item";
    EXPECT_FALSE(Frame()->GetDocumentManager()->GetCurrentDocument()->IsModified());
}

// A fresh copy of the program has its built-in image package: Insert >
// Built-in Image, reached by the menu's keys (Alt+I, Up to the menu's last
// entry, Enter), opens its dialog with the package listed. A greyed entry
// is skipped by the menu's keys, so another entry's dialog (or none) would
// come.
TEST_F(EditorKeys, InsertBuiltInImageOpensWithTheShippedPackage) {
    ASSERT_GE(Frame()->m_imagePackages.GetPackageCount(), 1) << "no package in " << Frame()->m_strImagePackageDir;
    FocusOn(form->m_wndItemList);
    const size_t before = g_scenarioItems.size();
    std::string seen;
    int packages = -1;
    bool answered = false;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* d = ShownModalDialog();
        if (!d || answered || !d->IsActive()) return;
        seen = d->GetTitle().utf8_string();
        if (auto* builtIn = dynamic_cast<CBuiltInImageDlg*>(d)) {
            seen = "built-in image";
            packages = builtIn->m_listPackages->GetItemCount();
        }
        answered = true;
        keys.Type(XK_Escape);
    });
    poll.Start(100);
    keys.Type(XK_i, false, false, true);
    test::PumpUntil([] { return false; }, 1000);
    keys.Type(XK_Up);
    test::PumpUntil([] { return false; }, 500);
    keys.Type(XK_Return);
    EXPECT_TRUE(test::PumpUntil([&] { return answered && ShownModalDialog() == nullptr; }, 30000))
        << "no dialog; x-focus " << keys.FocusName();
    poll.Stop();
    if (!answered) keys.Type(XK_Escape);  // the menu, if it is still open
    EXPECT_EQ(seen, "built-in image");
    EXPECT_EQ(packages, Frame()->m_imagePackages.GetPackageCount());
    EXPECT_EQ(g_scenarioItems.size(), before);
}

} // namespace

// A Korean system: the program's own resources, no language module.
int main(int argc, char** argv) {
    ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);
    return orvix::test::RunProgramTests(argc, argv, "orvix_keys", "ko_KR.UTF-8");
}
