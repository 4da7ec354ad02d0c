// Starts the real program in-process (under Xvfb), checks its main window,
// drives New and Open through the document manager, and closes it.
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/controls/progress_window.h"
#include "orvix/editor/editor_form.h"
#include "orvix/model/globals.h"
#include "orvix/model/testing/fake_services.h"
#include "orvix/model/testing/scripted_dialogs.h"
#include "orvix/model/item_dialogs.h"
#include "orvix/render/effect_catalogue.h"
#include "orvix/app/orvix_app.h"
#include "orvix/app/orvix_doc.h"
#include "orvix/app/wx_ui_services.h"
#include "platform/picture.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>
#include <wx/splitter.h>

#include <filesystem>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// Writes one byte per item; reads it back the same way.
class ByteIo final : public IScenarioFileIo {
public:
    int ReadScenarioFile(const ScenarioBytes& data, const std::string&, std::vector<ScenarioItem>& items,
                         IItemListModel*) override {
        items.assign(data.size(), ScenarioItem{});
        for (size_t i = 0; i < data.size(); ++i) items[i].type = data.held()[i];
        return 0;
    }
    bool WriteScenarioFile(const std::vector<ScenarioItem>& items, std::vector<uint8_t>& out) override {
        for (const auto& it : items) out.push_back(static_cast<uint8_t>(it.type));
        return true;
    }
};

using test::Pump;
using test::PumpUntil;

TEST(OrvixApp, StartsShowsItsWindowRunsTheDocumentAndClosesCleanly) {
    test::RunningProgram program;
    ASSERT_TRUE(program.Start());
    CMainFrame* frame = program.Frame();
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetTitle(), "Orvix");
    ASSERT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabel(0), wxString::FromUTF8("파일(&F)"));
    EXPECT_EQ(frame->GetMenuBar()->GetLabel(wxID_SAVEAS), wxString::FromUTF8("다른 이름으로 저장(&A)..."));
    EXPECT_NE(frame->m_pView, nullptr);

    COrvixApp& app = wxGetApp();
    wxDocManager* docs = frame->GetDocumentManager();
    ASSERT_NE(docs->GetCurrentDocument(), nullptr);
    EXPECT_FALSE(docs->GetCurrentDocument()->IsModified());  // the start-up New

    {
        // Open of a file that is not there: the error, and the open
        // scenario stays; nothing goes into the recent files.
        test::RecordingUi ui;
        g_scenarioItems.resize(2);
        wxDocument* const open = docs->GetCurrentDocument();
        std::string missing = (test::ProgramHome() / "gone.orx").string();
        EXPECT_EQ(docs->CreateDocument(missing, wxDOC_SILENT), nullptr);
        Pump();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].caption, "Orvix");
        EXPECT_EQ(ui.messages[0].text, missing + "을(를) 열 수 없습니다 ");
        EXPECT_EQ(docs->GetCurrentDocument(), open);
        EXPECT_EQ(g_scenarioItems.size(), 2u);
        g_scenarioItems.clear();
        EXPECT_EQ(app.DocumentCore().GetPathName(), "");
        EXPECT_FALSE(app.DocumentCore().PendingLoad());
        EXPECT_EQ(docs->GetHistoryFilesCount(), 0u);
        EXPECT_EQ(frame->GetTitle(), "Orvix");
    }
    {
        // File > New after items: the scenario is emptied; an empty new
        // scenario has nothing to save.
        g_scenarioItems.resize(3);
        wxCommandEvent newCmd(wxEVT_MENU, wxID_NEW);
        frame->GetEventHandler()->ProcessEvent(newCmd);
        Pump();
        EXPECT_TRUE(g_scenarioItems.empty());
        ASSERT_NE(docs->GetCurrentDocument(), nullptr);
        EXPECT_FALSE(docs->GetCurrentDocument()->IsModified());
        // Closing must not ask about an empty modified scenario in a test.
        docs->GetCurrentDocument()->Modify(false);
    }

    {
        // Save through the framework's document, then Open the file again.
        test::RecordingUi ui;
        ByteIo io;
        app.DocumentCore().SetFileIo(&io);
        g_scenarioItems.assign(2, ScenarioItem{});
        g_scenarioItems[1].type = ITEM_WAIT;
        wxDocument* doc = docs->GetCurrentDocument();
        doc->Modify(true);
        std::string path = (test::ProgramHome() / "saved.orx").string();
        ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(path)));
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(frame->GetTitle(), "Orvix - saved.orx");
        EXPECT_TRUE(fs::exists(path));

        // New empties the scenario; the open document of that path is gone.
        ASSERT_NE(docs->CreateNewDocument(), nullptr);
        EXPECT_TRUE(g_scenarioItems.empty());
        docs->GetCurrentDocument()->Modify(false);
        ASSERT_NE(docs->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT), nullptr);
        Pump();
        ASSERT_EQ(g_scenarioItems.size(), 2u);
        EXPECT_EQ(g_scenarioItems[1].type, ITEM_WAIT);
        EXPECT_EQ(docs->GetCurrentDocument()->GetFilename().utf8_string(), path);
        EXPECT_EQ(docs->GetHistoryFilesCount(), 1u);
        EXPECT_TRUE(ui.messages.empty());
        // The File menu holds the file as soon as the list changed, before
        // the menu is ever opened (GTK sizes a menu before it shows).
        wxMenuItem* recent = frame->GetMenuBar()->GetMenu(0)->FindItem(wxID_FILE1);
        ASSERT_NE(recent, nullptr);
        EXPECT_EQ(recent->GetItemLabelText().utf8_string(), "1 " + path);

        // Without a writer the save fails, says so, and the title returns.
        app.DocumentCore().SetFileIo(nullptr);
        EXPECT_FALSE(docs->GetCurrentDocument()->OnSaveDocument(wxString::FromUTF8((test::ProgramHome() / "x.orx").string())));
        EXPECT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(frame->GetTitle(), "Orvix - saved.orx");
        EXPECT_FALSE(fs::exists(test::ProgramHome() / "x.orx"));
    }
    {
        // The installed progress window: steps and pumps, not cancelled.
        auto progress = Ui().BeginProgress("진행율");
        progress->SetRange(0, 3, 1);
        progress->SetText("step");
        for (int i = 0; i < 3; ++i) {
            progress->StepIt();
            EXPECT_TRUE(progress->PeekAndPump());
        }
        EXPECT_FALSE(progress->IsCancelled());
        Ui().PumpMessages();

        // Pressing Cancel ends the operation at its next pump.
        auto cancelled = Ui().BeginProgress("cancel");
        cancelled->SetRange(0, 10, 1);
        wxButton* cancel = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* found = dynamic_cast<wxButton*>(w->FindWindow(CProgressWindow::IDC_CANCEL))) cancel = found;
        ASSERT_NE(cancel, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, CProgressWindow::IDC_CANCEL);
        click.SetEventObject(cancel);
        cancel->GetEventHandler()->ProcessEvent(click);
        cancelled->StepIt();
        EXPECT_FALSE(cancelled->PeekAndPump());
        EXPECT_TRUE(cancelled->IsCancelled());
        EXPECT_FALSE(cancelled->PeekAndPump());  // stays cancelled
    }

    {
        // Compile: the main window takes no input while the progress window
        // shows, and the progress window's Cancel ends the compile.
        class CancelOnFirstPump final : public IUiServices {
        public:
            explicit CancelOnFirstPump(CMainFrame* frame) : m_frame(frame), m_previous(SetUiServices(this)) {}
            ~CancelOnFirstPump() override { SetUiServices(m_previous); }
            void ShowMessage(const std::string& t, const std::string& c, MsgIcon i) override {
                messages.push_back(t);
                (void)c, (void)i;
            }
            bool AskYesNo(const std::string&, const std::string&) override { return false; }
            void PumpMessages() override { m_real.PumpMessages(); }
            std::unique_ptr<IProgress> BeginProgress(const std::string& title) override {
                class Wrapped final : public IProgress {
                public:
                    Wrapped(CancelOnFirstPump& owner, std::unique_ptr<IProgress> inner)
                        : m_owner(owner), m_inner(std::move(inner)) {}
                    void SetRange(long l, long u, long s) override { m_inner->SetRange(l, u, s); }
                    void SetText(const std::string& t) override { m_inner->SetText(t); }
                    void StepIt() override { m_inner->StepIt(); }
                    bool PeekAndPump() override {
                        if (++m_owner.pumps == 1) {
                            m_owner.frameEnabledWhileOpen = m_owner.m_frame->IsEnabled();
                            for (wxWindow* w : wxTopLevelWindows)
                                if (auto* b = dynamic_cast<wxButton*>(w->FindWindow(CProgressWindow::IDC_CANCEL))) {
                                    wxCommandEvent click(wxEVT_BUTTON, CProgressWindow::IDC_CANCEL);
                                    click.SetEventObject(b);
                                    b->GetEventHandler()->ProcessEvent(click);
                                    m_owner.clicked = true;
                                }
                        }
                        return m_inner->PeekAndPump();
                    }
                    bool IsCancelled() const override { return m_inner->IsCancelled(); }

                private:
                    CancelOnFirstPump& m_owner;
                    std::unique_ptr<IProgress> m_inner;
                };
                return std::make_unique<Wrapped>(*this, m_real.BeginProgress(title));
            }
            int pumps = 0;
            bool clicked = false;
            bool frameEnabledWhileOpen = true;
            std::vector<std::string> messages;

        private:
            CMainFrame* m_frame;
            WxUiServices m_real;
            IUiServices* m_previous;
        };

        std::vector<std::string> pictures;
        for (int i = 0; i < 3; ++i) {
            Picture p;
            ASSERT_TRUE(p.Create(8 + i, 4));
            pictures.push_back((test::ProgramHome() / ("p" + std::to_string(i) + ".bmp")).string());
            ASSERT_TRUE(p.SaveBmp(pictures.back()));
        }
        g_scenarioItems.clear();
        for (const std::string& path : pictures) {
            ScenarioItem it;
            it.type = ITEM_IMAGE;
            it.subCount = 1;
            it.images.push_back(ImageFileEntry{1, path, "p.bmp"});
            g_scenarioItems.push_back(it);
        }
        const std::string target = (test::ProgramHome() / "Orvix.rs1").string();
        {
            CancelOnFirstPump ui(frame);
            EXPECT_FALSE(frame->CompileScenario(target, 8));
            EXPECT_TRUE(ui.clicked);
            EXPECT_FALSE(ui.frameEnabledWhileOpen);
            EXPECT_EQ(ui.pumps, 1);
            EXPECT_TRUE(ui.messages.empty());
        }
        EXPECT_EQ(fs::file_size(target), 0u);
        EXPECT_TRUE(frame->IsEnabled());
        // Without a cancel the same scenario compiles.
        EXPECT_TRUE(frame->CompileScenario(target, 8));
        EXPECT_GT(fs::file_size(target), 48u);
        g_scenarioItems.clear();
        Pump();
    }

    {
        // The simulation window comes with every New and Open; Run and Stop
        // through the commands; New stops a running simulation first.
        CSimulationBar& bar = frame->m_wndSimBar;
        ASSERT_TRUE(bar.IsCreated());
        EXPECT_EQ(bar.Title(), "256 x 64(16, 4)-100%");
        // Docked below the editor form, which has the rest of the frame,
        // with a sash between them; View > Simulation Window hides and
        // shows the strip.
        wxSplitterWindow* splitter = frame->m_wndSplitter;
        ASSERT_NE(splitter, nullptr);
        EXPECT_EQ(splitter->GetSize(), frame->GetClientSize());
        const wxRect form = frame->m_wndEditor->GetRect(), strip = bar.GetStrip()->GetRect();
        EXPECT_EQ(bar.GetStrip()->GetParent(), splitter);
        EXPECT_TRUE(splitter->IsSplit());
        EXPECT_EQ(form.GetBottom() + 1 + splitter->GetSashSize(), strip.y);
        EXPECT_EQ(strip.GetBottom() + 1, splitter->GetClientSize().y);
        auto viewSimulation = [&](bool show) {
            wxCommandEvent toggle(wxEVT_MENU, CMainFrame::WxCommandId(ID_VIEW_SIMULATION));
            toggle.SetInt(show ? 1 : 0);
            frame->ProcessWindowEvent(toggle);
            wxUpdateUIEvent update(CMainFrame::WxCommandId(ID_VIEW_SIMULATION));
            frame->ProcessWindowEvent(update);
            return update.GetChecked();
        };
        EXPECT_FALSE(viewSimulation(false));
        EXPECT_EQ(frame->m_wndEditor->GetSize(), splitter->GetClientSize());
        EXPECT_TRUE(viewSimulation(true));
        EXPECT_EQ(frame->m_wndEditor->GetRect(), form);
        g_scenarioItems.assign(3, ScenarioItem{});
        g_scenarioItems[0].type = ITEM_COLOR;
        g_scenarioItems[1].type = ITEM_EFFECT;
        g_scenarioItems[1].effect.settings = EffectSettings{0, 1, 30};
        g_scenarioItems[2].type = ITEM_WAIT;
        g_scenarioItems[2].waitAmount = 30;
        auto command = [&](int id) {
            wxCommandEvent run(wxEVT_MENU, CMainFrame::WxCommandId(id));
            frame->ProcessWindowEvent(run);
        };
        command(ID_RUN);
        // The colour and the one-frame effect pass; the long wait holds.
        EXPECT_TRUE(PumpUntil([&] { return bar.m_nItemIndex == 2; }));
        EXPECT_EQ(bar.m_bPlaying, 1);
        EXPECT_EQ(bar.m_nItemIndex, 2);
        // The sample scenarios are disabled while it plays.
        auto sampleEnabled = [&] {
            wxUpdateUIEvent update(10000);
            frame->ProcessWindowEvent(update);
            return update.GetEnabled();
        };
        EXPECT_FALSE(sampleEnabled());
        command(ID_STOP);
        EXPECT_EQ(bar.m_bPlaying, 0);
        EXPECT_TRUE(sampleEnabled());
        // Run starts at the first selected row; a row past the items means 0.
        CItemListCtrl& list = *frame->m_wndEditor->m_wndItemList;
        list.DeleteAllRows();
        for (int i = 0; i < 8; ++i) list.InsertRow("w", "", ITEM_WAIT, i);
        auto select = [&](int row) {
            for (int i = 0; i < list.GetItemCount(); ++i)
                list.SetItemState(i, i == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        };
        select(2);
        command(ID_RUN);
        EXPECT_EQ(bar.m_bPlaying, 1);
        EXPECT_EQ(bar.m_nItemIndex, 2);
        command(ID_STOP);
        select(7);
        command(ID_RUN);
        EXPECT_EQ(bar.m_nItemIndex, 0);
        // Deleting while it plays stops it first and marks the scenario
        // modified.
        command(ID_STOP);
        list.DeleteAllRows();
        docs->GetCurrentDocument()->Modify(false);
        for (int i = 0; i < 3; ++i) list.InsertRow("w", "", g_scenarioItems[size_t(i)].type, i);
        docs->GetCurrentDocument()->Modify(false);
        command(ID_RUN);
        EXPECT_EQ(bar.m_bPlaying, 1);
        select(1);
        frame->m_wndEditor->OnDeleteItems();
        EXPECT_EQ(bar.m_bPlaying, 0);
        ASSERT_EQ(g_scenarioItems.size(), 2u);
        EXPECT_EQ(list.GetItemCount(), 2);
        EXPECT_EQ(g_scenarioItems[1].type, ITEM_WAIT);
        EXPECT_TRUE(docs->GetCurrentDocument()->IsModified());
        select(-1);
        command(ID_RUN);
        Pump();
        EXPECT_EQ(bar.m_bPlaying, 1);
        command(ID_STOP);
        list.DeleteAllRows();
        docs->GetCurrentDocument()->Modify(false);
        ASSERT_NE(docs->CreateNewDocument(), nullptr);
        Pump();
        EXPECT_EQ(bar.m_bPlaying, 0);
        EXPECT_EQ(bar.m_bRunAll, 0);
        EXPECT_TRUE(bar.IsCreated());
        EXPECT_TRUE(g_scenarioItems.empty());
        command(ID_RUN);  // nothing to play
        EXPECT_EQ(bar.m_bPlaying, 0);
        docs->GetCurrentDocument()->Modify(false);
    }

    {
        // The toolbar's Run and Stop follow the player through the
        // program's idle-time update of the command states, while the
        // frames of a moving effect alone ask no state at all.
        CSimulationBar& bar = frame->m_wndSimBar;
        wxToolBar* tools = frame->GetToolBar();
        ASSERT_NE(tools, nullptr);
        const int run = CMainFrame::WxCommandId(ID_RUN), stop = CMainFrame::WxCommandId(ID_STOP);
        g_scenarioItems.assign(3, ScenarioItem{});
        g_scenarioItems[0].type = ITEM_COLOR;
        g_scenarioItems[0].color = ItemColor::FromRgb(0xFF, 0, 0);
        g_scenarioItems[1].type = ITEM_EFFECT;
        g_scenarioItems[1].effect.settings = EffectSettings{EFFECT_LEFT, 200, 30};
        g_scenarioItems[2].type = ITEM_WAIT;
        g_scenarioItems[2].waitAmount = 30;
        struct Counter {
            int asked = 0;
            void On(wxUpdateUIEvent& e) {
                ++asked;
                e.Skip();
            }
        } stopAsked;
        // The toolbar asks its tools' states through its own handler first.
        tools->Bind(wxEVT_UPDATE_UI, &Counter::On, &stopAsked, stop);
        auto command = [&](int id) {
            wxCommandEvent e(wxEVT_MENU, CMainFrame::WxCommandId(id));
            frame->ProcessWindowEvent(e);
        };
        command(ID_RUN);
        Pump();
        EXPECT_EQ(bar.m_bPlaying, 1);
        EXPECT_TRUE(tools->GetToolEnabled(stop));
        EXPECT_FALSE(tools->GetToolEnabled(run));
        EXPECT_GT(stopAsked.asked, 0);
        const int askedBefore = stopAsked.asked;
        const uint64_t shown = bar.ShownFrames();
        EXPECT_TRUE(PumpUntil([&] { return bar.ShownFrames() >= shown + 20; }));
        // Twenty frames, each followed by the toolkit's idle time: at most a
        // stray event's update, not one per frame.
        EXPECT_LE(stopAsked.asked - askedBefore, 2);
        command(ID_STOP);
        Pump();
        EXPECT_EQ(bar.m_bPlaying, 0);
        EXPECT_FALSE(tools->GetToolEnabled(stop));
        EXPECT_TRUE(tools->GetToolEnabled(run));
        tools->Unbind(wxEVT_UPDATE_UI, &Counter::On, &stopAsked, stop);
        g_scenarioItems.clear();
        Pump();
    }

    {
        // The editor's keys, typed through the X server, reach their
        // commands (the menu entries carry them).
        test::ScriptedDialogs dialogs;
        frame->m_wndEditor->SetDialogRunner(&dialogs);
        frame->Raise();
        CItemListCtrl& list = *frame->m_wndEditor->m_wndItemList;
        wxUIActionSimulator sim;
        sim.MouseMove(list.ClientToScreen(wxPoint(list.GetClientSize().x / 2, list.GetClientSize().y - 5)));
        sim.MouseClick();
        PumpUntil([&] { return list.HasFocus(); });
        sim.Char('j', wxMOD_CONTROL);
        EXPECT_TRUE(PumpUntil([&] { return !dialogs.given.empty(); }));
        ASSERT_EQ(dialogs.given.size(), 1u);
        EXPECT_EQ(dialogs.given[0].first, IDD_EFFECT_EDIT);
        frame->m_wndEditor->SetDialogRunner(nullptr);
    }

    {
        // The save question carries the program's name, not the window class.
        struct QuestionHook : wxModalDialogHook {
            std::vector<std::string> captions;
            int Enter(wxDialog* dialog) override {
                auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
                captions.push_back(box ? box->GetCaption().utf8_string() : dialog->GetTitle().utf8_string());
                return wxID_NO;
            }
            void Exit(wxDialog*) override {}
        } hook;
        hook.Register();
        wxDocument* doc = docs->GetCurrentDocument();
        doc->Modify(true);
        EXPECT_TRUE(doc->OnSaveModified());
        hook.Unregister();
        EXPECT_EQ(hook.captions, std::vector<std::string>{kAppCaption});
        EXPECT_FALSE(doc->IsModified());
    }

    frame->Close(true);
    Pump();
    EXPECT_EQ(wxTheApp->GetTopWindow(), nullptr);
    program.Stop();
}

} // namespace

// A Korean system: the program's own resources, no language module.
int main(int argc, char** argv) { return orvix::test::RunProgramTests(argc, argv, "orvix_app", "ko_KR.UTF-8"); }
