// The running program's scenario files (under Xvfb): Save through the
// document, Open, Insert > Scenario from its menu command, a damaged file,
// and a picture whose original is gone coming back from the file.
#include "orvix/app/main_frame.h"
#include "orvix/editor/editor_form.h"
#include "orvix/model/globals.h"
#include "orvix/model/testing/fake_services.h"
#include "orvix/model/testing/scripted_dialogs.h"
#include "orvix/app/orvix_app.h"
#include "orvix/app/orvix_doc.h"
#include "orvix/app/orvix_view.h"
#include "orvix/render/board_image.h"
#include "platform/file_io.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <wx/image.h>
#include <wx/menu.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

fs::path g_home;
test::RecordingUi* g_ui = nullptr;

void Pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()); }
wxDocManager* Docs() { return Frame()->GetDocumentManager(); }
wxDocument* Doc() { return Docs()->GetCurrentDocument(); }
COrvixView* View() { return Frame()->m_pView; }

// The program in this process, started once for every test.
class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_ui = new test::RecordingUi;  // stays installed over the program's own
        wxApp::SetInstance(new COrvixApp);
        ASSERT_TRUE(wxEntryStart(m_argc, m_argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
        Pump();
    }
    void TearDown() override {
        if (CMainFrame* frame = Frame()) {
            if (Doc()) Doc()->Modify(false);
            frame->Close(true);
            Pump();
        }
        wxTheApp->OnExit();
        wxEntryCleanup();
        delete g_ui;
        g_ui = nullptr;
    }

private:
    int m_argc = 1;
    char m_arg0[6] = "orvix";
    char* m_argv[2] = {m_arg0, nullptr};
};

// A 3 x 2 24-bit BMP with six different pixels.
void WriteBmp(const fs::path& path) {
    std::vector<uint8_t> f = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                              40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
                              0, 0, 0, 0, 24, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0};
    // Bottom row first, BGR, each row padded to 12 bytes.
    const uint8_t rows[2][12] = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0},
                                 {255, 255, 255, 0, 0, 0, 10, 200, 90, 0, 0, 0}};
    for (const auto& row : rows) f.insert(f.end(), row, row + 12);
    ASSERT_EQ(f.size(), 78u);
    ASSERT_TRUE(WriteFileAtomic(path.string(), f));
}

std::vector<uint8_t> Pixels(const fs::path& path) {
    wxImage image;
    if (!image.LoadFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_BMP)) return {};
    const uint8_t* p = image.GetData();
    std::vector<uint8_t> out = {uint8_t(image.GetWidth()), uint8_t(image.GetHeight())};
    out.insert(out.end(), p, p + image.GetWidth() * image.GetHeight() * 3);
    return out;
}

class ScenarioFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Frame(), nullptr);
        g_ui->messages.clear();
        dir = g_home / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
        // Start from an empty, unmodified scenario.
        ASSERT_NE(Docs()->CreateNewDocument(), nullptr);
        Pump();
        Doc()->Modify(false);
    }
    void TearDown() override {
        Frame()->m_pItemList = Frame()->m_wndEditor->m_wndItemList;
        if (COrvixView* view = View()) view->m_chooseScenarioFile = nullptr;
        if (Doc()) Doc()->Modify(false);
    }

    // Colour, wait, effect and a picture of `picture`, on a 192 x 32 board
    // of 32 x 16 modules in full colour.
    std::vector<ScenarioItem> MakeScenario(const fs::path& picture) {
        std::vector<ScenarioItem> items(4);
        for (auto& it : items) it.subCount = 1;
        items[0].type = ITEM_COLOR;
        items[0].color = ItemColor::FromRgb(255, 0, 0);
        items[1].type = ITEM_WAIT;
        items[1].waitAmount = 3;
        items[2].type = ITEM_EFFECT;
        items[2].effect.settings = EffectSettings{4, 12, 40};
        items[3].type = ITEM_IMAGE;
        ImageFileEntry e;
        e.attribute = 1;
        e.path = picture.string();
        e.name = picture.filename().string();
        items[3].images.push_back(e);
        EditorSettings& s = View()->Settings();
        s.PANELX = 192;
        s.PANELY = 32;
        s.MODULEX = 32;
        s.MODULEY = 16;
        s.IMAGEFORMAT = IMAGE_FORMAT_FULL_COLOR;
        return items;
    }

    // Saves `items` at `path` through the document (File > Save As).
    void SaveAs(const std::vector<ScenarioItem>& items, const fs::path& path) {
        g_scenarioItems = items;
        Doc()->Modify(true);
        ASSERT_TRUE(Doc()->OnSaveDocument(wxString::FromUTF8(path.string())));
        EXPECT_FALSE(Doc()->IsModified());
    }

    // File > New, with other board settings in the new view.
    void NewWithOtherBoard() {
        ASSERT_NE(Docs()->CreateNewDocument(), nullptr);
        Pump();
        EXPECT_TRUE(g_scenarioItems.empty());
        Doc()->Modify(false);
        EditorSettings& s = View()->Settings();
        s.PANELX = 64;
        s.PANELY = 16;
        s.MODULEX = s.MODULEY = 16;
        s.IMAGEFORMAT = IMAGE_FORMAT_RGY;
        Frame()->ShowSimulationBar();
    }

    void ExpectBoardOfTheFile() {
        const EditorSettings& s = View()->Settings();
        EXPECT_EQ(s.PANELX, 192);
        EXPECT_EQ(s.PANELY, 32);
        EXPECT_EQ(s.MODULEX, 32);
        EXPECT_EQ(s.MODULEY, 16);
        EXPECT_EQ(s.IMAGEFORMAT, IMAGE_FORMAT_FULL_COLOR);
        EXPECT_EQ(g_displayImageFormat.load(), IMAGE_FORMAT_FULL_COLOR);
        EXPECT_EQ(Frame()->m_wndSimBar.Title().rfind("192 x 32(6, 2)", 0), 0u) << Frame()->m_wndSimBar.Title();
    }

    fs::path dir;
};

TEST_F(ScenarioFiles, SaveNewAndOpenGiveBackTheSameItemsAndBoard) {
    WriteBmp(dir / "pic.bmp");
    const std::vector<ScenarioItem> items = MakeScenario(dir / "pic.bmp");
    const fs::path path = dir / "show.orx";
    SaveAs(items, path);
    EXPECT_TRUE(g_ui->messages.empty());
    EXPECT_EQ(Frame()->GetTitle(), "Orvix - show.orx");
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReadWholeFile(path.string(), file));
    ASSERT_GE(file.size(), 48u);
    EXPECT_EQ(file[0], 'K');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(file[2] | file[3] << 8, 140);
    EXPECT_EQ(file[4] | file[5] << 8 | file[6] << 16 | uint32_t(file[7]) << 24, file.size());

    NewWithOtherBoard();
    // A running simulation stops before Open replaces the items.
    g_scenarioItems = items;
    wxCommandEvent run(wxEVT_MENU, CMainFrame::WxCommandId(ID_RUN));
    Frame()->ProcessWindowEvent(run);
    EXPECT_EQ(Frame()->m_wndSimBar.m_bPlaying, 1);
    ASSERT_NE(Docs()->CreateDocument(wxString::FromUTF8(path.string()), wxDOC_SILENT), nullptr);
    Pump();
    EXPECT_EQ(Frame()->m_wndSimBar.m_bPlaying, 0);
    ASSERT_EQ(g_scenarioItems.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) EXPECT_TRUE(g_scenarioItems[i] == items[i]) << i;
    EXPECT_EQ(fs::path(g_scenarioItems[3].images[0].path), dir / "pic.bmp");  // the original is there
    ExpectBoardOfTheFile();
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(wxGetApp().DocumentCore().GetPathName(), path.string());
    EXPECT_EQ(Frame()->GetTitle(), "Orvix - show.orx");
    EXPECT_TRUE(g_ui->messages.empty());

    // Save again over the opened file: the same bytes.
    Doc()->Modify(true);
    ASSERT_TRUE(Doc()->OnSaveDocument(wxString::FromUTF8(path.string())));
    std::vector<uint8_t> again;
    ASSERT_TRUE(ReadWholeFile(path.string(), again));
    EXPECT_EQ(again, file);
}

TEST_F(ScenarioFiles, InsertScenarioCommandInsertsAtTheSelectedRow) {
    wxMenuBar* bar = Frame()->GetMenuBar();
    const int command = CMainFrame::WxCommandId(ID_INSERT_SCENARIO);
    ASSERT_NE(bar->FindItem(command), nullptr);
    EXPECT_EQ(bar->GetLabel(command), wxString::FromUTF8("시나리오"));
    EXPECT_EQ(bar->GetMenu(size_t(bar->FindMenu(wxString::FromUTF8("삽입(&I)"))))->FindItem(command) != nullptr,
              true);

    WriteBmp(dir / "pic.bmp");
    const std::vector<ScenarioItem> inserted = MakeScenario(dir / "pic.bmp");
    const fs::path path = dir / "part.orx";
    SaveAs(inserted, path);
    NewWithOtherBoard();

    // Two items of our own, their rows, the second one selected.
    g_scenarioItems.assign(2, ScenarioItem{});
    for (auto& it : g_scenarioItems) {
        it.type = ITEM_WAIT;
        it.subCount = 1;
        it.waitAmount = 9;
    }
    test::FakeItemList list;
    list.InsertRow("w", "first", ITEM_WAIT, 0);
    list.InsertRow("w", "second", ITEM_WAIT, 1);
    list.selected = {1};
    Frame()->m_pItemList = &list;
    int asked = 0;
    View()->m_chooseScenarioFile = [&] {
        ++asked;
        return path.string();
    };
    // Insert stops a running simulation first.
    wxCommandEvent run(wxEVT_MENU, CMainFrame::WxCommandId(ID_RUN));
    Frame()->ProcessWindowEvent(run);
    EXPECT_EQ(Frame()->m_wndSimBar.m_bPlaying, 1);

    wxCommandEvent insert(wxEVT_MENU, command);
    Frame()->ProcessWindowEvent(insert);
    Pump();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Frame()->m_wndSimBar.m_bPlaying, 0);
    ASSERT_EQ(g_scenarioItems.size(), 6u);
    EXPECT_EQ(g_scenarioItems[0].waitAmount, 9);
    for (size_t i = 0; i < inserted.size(); ++i) EXPECT_TRUE(g_scenarioItems[1 + i] == inserted[i]) << i;
    EXPECT_EQ(g_scenarioItems[5].waitAmount, 9);
    ASSERT_EQ(list.rows.size(), 6u);
    EXPECT_EQ(list.rows[0].description, "first");
    EXPECT_EQ(list.rows[1].typeName, " 색");
    EXPECT_EQ(list.rows[1].description, "Fill Color : Red");
    EXPECT_EQ(list.rows[2].description, "3 sec");
    EXPECT_EQ(list.rows[4].itemType, ITEM_IMAGE);
    EXPECT_EQ(list.rows[4].description, "pic.bmp");
    EXPECT_EQ(list.rows[5].description, "second");
    EXPECT_TRUE(Doc()->IsModified());
    // The document's own file did not change.
    EXPECT_EQ(wxGetApp().DocumentCore().GetPathName(), "");
    ExpectBoardOfTheFile();
    EXPECT_TRUE(g_ui->messages.empty());

    // Cancel in the file dialog: nothing.
    View()->m_chooseScenarioFile = [] { return std::string(); };
    Frame()->ProcessWindowEvent(insert);
    EXPECT_EQ(g_scenarioItems.size(), 6u);
    EXPECT_TRUE(g_ui->messages.empty());
}

TEST_F(ScenarioFiles, DamagedFileIsRefusedWithAMessageAndLeavesAnEmptyUntitledScenario) {
    WriteBmp(dir / "pic.bmp");
    const fs::path good = dir / "good.orx";
    SaveAs(MakeScenario(dir / "pic.bmp"), good);
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReadWholeFile(good.string(), file));
    file.resize(file.size() - 20);  // cut short
    const fs::path bad = dir / "bad.orx";
    ASSERT_TRUE(WriteFileAtomic(bad.string(), file));

    // Open.
    g_scenarioItems.assign(3, ScenarioItem{});
    ASSERT_NE(Docs()->CreateDocument(wxString::FromUTF8(bad.string()), wxDOC_SILENT), nullptr);
    Pump();
    ASSERT_EQ(g_ui->messages.size(), 1u);
    EXPECT_EQ(g_ui->messages[0].icon, MsgIcon::Error);
    EXPECT_NE(g_ui->messages[0].text.find(bad.string()), std::string::npos);
    EXPECT_TRUE(g_scenarioItems.empty());
    EXPECT_FALSE(wxGetApp().DocumentCore().PendingLoad());
    EXPECT_EQ(wxGetApp().DocumentCore().PendingPath(), "");
    EXPECT_EQ(wxGetApp().DocumentCore().GetPathName(), "");
    EXPECT_EQ(Doc()->GetFilename(), "");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Frame()->GetTitle(), "Orvix");
    EXPECT_TRUE(Frame()->m_wndSimBar.IsCreated());

    // Insert: the message, and the scenario stays as it was.
    g_ui->messages.clear();
    g_scenarioItems.assign(2, ScenarioItem{});
    EXPECT_NE(View()->InsertScenario(bad.string()), 0);
    ASSERT_EQ(g_ui->messages.size(), 1u);
    EXPECT_NE(g_ui->messages[0].text.find(bad.string()), std::string::npos);
    EXPECT_EQ(g_scenarioItems.size(), 2u);
    EXPECT_FALSE(Doc()->IsModified());

    // A file that is not there: the path and string 61496.
    g_ui->messages.clear();
    const fs::path gone = dir / "gone.orx";
    EXPECT_NE(View()->InsertScenario(gone.string()), 0);
    ASSERT_EQ(g_ui->messages.size(), 1u);
    EXPECT_EQ(g_ui->messages[0].text, gone.string() + " 을(를) 열 수 없습니다 ");
    EXPECT_EQ(g_scenarioItems.size(), 2u);

    // A format no board has (a damaged profile) never reaches the engine.
    View()->Settings().IMAGEFORMAT = 0x7FFF;
    Frame()->ShowSimulationBar();
    EXPECT_EQ(View()->Settings().IMAGEFORMAT, IMAGE_FORMAT_RGY);
    EXPECT_EQ(g_displayImageFormat.load(), IMAGE_FORMAT_RGY);
    EXPECT_TRUE(Frame()->m_wndSimBar.IsCreated());
}

TEST_F(ScenarioFiles, PictureWhoseOriginalIsGoneComesBackIntoTheUserTempFolder) {
    WriteBmp(dir / "pic.bmp");
    const std::vector<uint8_t> original = Pixels(dir / "pic.bmp");
    ASSERT_EQ(original.size(), 2u + 3 * 2 * 3);
    std::vector<ScenarioItem> items = MakeScenario(dir / "pic.bmp");
    // A second picture that is missing already: the save goes on and says so.
    items.push_back(items[3]);
    items.back().images[0].path = (dir / "never.bmp").string();
    items.back().images[0].name = "never.bmp";
    const fs::path path = dir / "trip.orx";
    SaveAs(items, path);
    ASSERT_EQ(g_ui->messages.size(), 1u);
    EXPECT_EQ(g_ui->messages[0].icon, MsgIcon::Warning);
    EXPECT_NE(g_ui->messages[0].text.find("never.bmp"), std::string::npos);
    g_ui->messages.clear();

    fs::remove(dir / "pic.bmp");
    NewWithOtherBoard();
    ASSERT_NE(Docs()->CreateDocument(wxString::FromUTF8(path.string()), wxDOC_SILENT), nullptr);
    Pump();
    ASSERT_EQ(g_scenarioItems.size(), 5u);
    // The copy is in the per-user data folder's temp folder, named after
    // the scenario.
    const fs::path temp = g_home / "data" / "orvix" / "temp";
    const ImageFileEntry& copy = g_scenarioItems[3].images.at(0);
    EXPECT_EQ(fs::path(copy.path), temp / "trip0.bmp");
    EXPECT_EQ(copy.name, "trip0.bmp");
    EXPECT_EQ(Pixels(temp / "trip0.bmp"), original);
    // The one that was never stored stays as it was, and the user is told.
    EXPECT_EQ(fs::path(g_scenarioItems[4].images.at(0).path), dir / "never.bmp");
    ASSERT_EQ(g_ui->messages.size(), 1u);
    EXPECT_NE(g_ui->messages[0].text.find("never.bmp"), std::string::npos);
    EXPECT_FALSE(Doc()->IsModified());
}

// A scenario typed by hand in the whole window: Insert commands from the
// menu with their dialogs, an insert in front of a selected row, an edit by
// double click, File > Save, and the file opened again gives the same items.
TEST_F(ScenarioFiles, InsertCommandsBuildAScenarioThatSurvivesSaveAndReopen) {
    CEditorForm* form = Frame()->m_wndEditor;
    ASSERT_NE(form, nullptr);
    test::ScriptedDialogs dialogs;
    form->SetDialogRunner(&dialogs);
    // The form outlives the test: its own runner and file dialog come back
    // even when an assertion ends the test early.
    struct Restore {
        CEditorForm* form;
        ~Restore() {
            form->SetDialogRunner(nullptr);
            form->m_chooseFile = nullptr;
        }
    } restore{form};
    WriteBmp(dir / "pic.bmp");
    form->m_chooseFile = [&](int, const std::string&) { return (dir / "pic.bmp").string(); };
    auto menu = [](int id) {
        wxCommandEvent cmd(wxEVT_MENU, CMainFrame::WxCommandId(id));
        Frame()->ProcessWindowEvent(cmd);
        Pump();
    };

    dialogs.Expect(IDD_TEXT_ADD, true, {{{"m_nMinWidth", 64}}, {{"m_strRtf", "{\\rtf1 Open today}"}}});
    menu(ID_INSERT_TEXT);
    dialogs.Expect(IDD_EFFECT_EDIT, true, {{{"m_nEffect", 1}, {"m_nFrames", 64}, {"m_nDelay", 30}}});
    menu(ID_INSERT_EFFECT);
    dialogs.Expect(IDD_TIME_DISPLAY, true, {{{"m_nSize", 1}, {"COLOR_INDEX", 3}, {"m_nFormat", 2}, {"m_nSeconds", 8}}});
    menu(ID_INSERT_CLOCK);
    menu(ID_INSERT_FILE_IMAGE);  // the file dialog answers pic.bmp
    dialogs.Expect(IDD_WAIT_TIME, true, {{{"m_nWaitValue", 4}, {"m_nWaitUnit", 0}}});
    menu(ID_INSERT_WAIT_TIME);
    // A colour in front of the selected second row.
    form->m_wndItemList->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dialogs.Expect(IDD_COLOR_ITEM, true, {{{"m_crColor", 0x0000FF}}});
    menu(ID_INSERT_COLOR);
    form->m_wndItemList->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    EXPECT_EQ(dialogs.unexpected, 0);
    EXPECT_TRUE(dialogs.script.empty());
    EXPECT_TRUE(g_ui->messages.empty());

    const std::vector<uint16_t> types = {ITEM_TEXT, ITEM_COLOR, ITEM_EFFECT, ITEM_CLOCK, ITEM_IMAGE, ITEM_WAIT};
    ASSERT_EQ(g_scenarioItems.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(g_scenarioItems[i].type, types[i]) << i;
    EXPECT_EQ(form->m_wndItemList->GetItemCount(), int(types.size()));
    EXPECT_TRUE(Doc()->IsModified());

    // The wait edited by double click: 4 s become 6 s.
    dialogs.Expect(IDD_WAIT_TIME, true, {{{"m_nWaitValue", 6}}});
    EXPECT_TRUE(form->EditItem(5));
    EXPECT_EQ(g_scenarioItems[5].waitAmount, 6);

    EXPECT_EQ(g_scenarioItems[0].textBlock.text, "Open today");
    EXPECT_EQ(g_scenarioItems[1].color, ItemColor::FromRgb(255, 0, 0));
    EXPECT_EQ(g_scenarioItems[2].effect.settings.number, 1);
    EXPECT_EQ(g_scenarioItems[3].clockSeconds, 8);
    EXPECT_EQ(fs::path(g_scenarioItems[4].images.at(0).path), dir / "pic.bmp");
    const std::vector<ScenarioItem> typed = g_scenarioItems;

    const fs::path path = dir / "typed.orx";
    ASSERT_TRUE(Doc()->OnSaveDocument(wxString::FromUTF8(path.string())));
    EXPECT_FALSE(Doc()->IsModified());
    // The independent reader agrees with the layout of what was saved.
    const std::string walk = "/usr/bin/python3 '" ORVIX_SOURCE_DIR "/orvix/files/tests/orx_peer.py' walk '" +
                             path.string() + "' > /dev/null";
    EXPECT_EQ(std::system(walk.c_str()), 0);
    NewWithOtherBoard();
    ASSERT_NE(Docs()->CreateDocument(wxString::FromUTF8(path.string()), wxDOC_SILENT), nullptr);
    Pump();
    ASSERT_EQ(g_scenarioItems.size(), typed.size());
    for (size_t i = 0; i < typed.size(); ++i) EXPECT_TRUE(g_scenarioItems[i] == typed[i]) << i;
    EXPECT_EQ(Frame()->m_wndEditor->m_wndItemList->GetItemCount(), int(typed.size()));
    EXPECT_TRUE(g_ui->messages.empty());

    EXPECT_EQ(Frame()->m_wndEditor, form);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Keep the user's own settings and data out of the test.
    g_home = fs::temp_directory_path() / ("orvix_files_" + std::to_string(::getpid()));
    fs::create_directories(g_home);
    ::setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_home / "data").c_str(), 1);
    // A Korean system: the program's own resources, no language module.
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "ko_KR.UTF-8", 1);
    ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);
    int rc = RUN_ALL_TESTS();
    fs::remove_all(g_home);
    return rc;
}
