// The running program's scenario files (under Xvfb): Save through the
// document, Open, Insert > Scenario from its menu command, a damaged file,
// and a picture whose original is gone coming back from the file.
#include "orvix/app/tests/testing/running_program.h"
#include "orvix/editor/editor_form.h"
#include "orvix/model/globals.h"
#include "orvix/model/testing/fake_services.h"
#include "orvix/files/resource_source.h"
#include "orvix/files/scenario_file.h"
#include "orvix/model/item_dialogs.h"
#include "orvix/model/testing/scripted_dialogs.h"
#include "orvix/render/testing/small_item_files.h"
#include "orvix/app/orvix_doc.h"
#include "orvix/app/orvix_view.h"
#include "orvix/render/board_image.h"
#include "platform/file_io.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <wx/image.h>
#include <wx/menu.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

test::RecordingUi* g_ui = nullptr;

using test::Pump;

CMainFrame* Frame() { return test::RunningProgram::Frame(); }
wxDocManager* Docs() { return Frame()->GetDocumentManager(); }
wxDocument* Doc() { return Docs()->GetCurrentDocument(); }
COrvixView* View() { return Frame()->m_pView; }

// The program in this process, started once for every test.
class ProgramEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_ui = new test::RecordingUi;  // stays installed over the program's own
        ASSERT_TRUE(m_program.Start());
    }
    void TearDown() override {
        m_program.Stop();
        delete g_ui;
        g_ui = nullptr;
    }

private:
    test::RunningProgram m_program;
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
        dir = test::ProgramHome() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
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
    test::Menu(*Frame(), ID_RUN);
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
    EXPECT_EQ(bar->GetLabel(command), wxString::FromUTF8("시나리오(&S)"));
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
    test::Menu(*Frame(), ID_RUN);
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
    EXPECT_EQ(list.rows[1].description, "채움색 : 빨강");  // the Korean interface's words
    EXPECT_EQ(list.rows[2].description, "3초");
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

TEST_F(ScenarioFiles, DamagedFileIsRefusedWithAMessageAndLeavesTheOpenScenario) {
    WriteBmp(dir / "pic.bmp");
    const fs::path good = dir / "good.orx";
    SaveAs(MakeScenario(dir / "pic.bmp"), good);
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReadWholeFile(good.string(), file));
    file.resize(file.size() - 20);  // cut short
    const fs::path bad = dir / "bad.orx";
    ASSERT_TRUE(WriteFileAtomic(bad.string(), file));

    // The good file is open, on a board other than its own; then Open of
    // the damaged one.
    NewWithOtherBoard();
    ASSERT_NE(Docs()->CreateDocument(wxString::FromUTF8(good.string()), wxDOC_SILENT), nullptr);
    Pump();
    const std::vector<ScenarioItem> items = g_scenarioItems;
    ASSERT_EQ(items.size(), 4u);
    View()->Settings().PANELX = 96, View()->Settings().PANELY = 16;
    View()->Settings().MODULEX = View()->Settings().MODULEY = 16;
    View()->Settings().IMAGEFORMAT = IMAGE_FORMAT_RGY;
    const EditorSettings board = View()->Settings();
    auto sameBoard = [&] {
        EXPECT_EQ(View()->Settings().PANELX, board.PANELX);
        EXPECT_EQ(View()->Settings().PANELY, board.PANELY);
        EXPECT_EQ(View()->Settings().MODULEX, board.MODULEX);
        EXPECT_EQ(View()->Settings().IMAGEFORMAT, board.IMAGEFORMAT);
    };
    wxDocument* const open = Doc();
    const int rows = Frame()->m_wndEditor->m_wndItemList->GetItemCount();
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(Docs()->CreateDocument(wxString::FromUTF8(bad.string()), wxDOC_SILENT), nullptr);
    Pump();
    ASSERT_EQ(g_ui->messages.size(), 1u);
    EXPECT_EQ(g_ui->messages[0].icon, MsgIcon::Error);
    EXPECT_NE(g_ui->messages[0].text.find(bad.string()), std::string::npos);
    EXPECT_EQ(Doc(), open);
    ASSERT_EQ(g_scenarioItems.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) EXPECT_TRUE(g_scenarioItems[i] == items[i]) << i;
    EXPECT_EQ(Frame()->m_wndEditor->m_wndItemList->GetItemCount(), rows);
    EXPECT_FALSE(wxGetApp().DocumentCore().PendingLoad());
    EXPECT_EQ(wxGetApp().DocumentCore().GetPathName(), good.string());
    EXPECT_EQ(fs::path(Doc()->GetFilename().utf8_string()), good);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Frame()->GetTitle(), "Orvix - good.orx");
    EXPECT_TRUE(Frame()->m_wndSimBar.IsCreated());
    sameBoard();

    // A new scenario, then Insert of the damaged file.
    ASSERT_NE(Docs()->CreateNewDocument(), nullptr);
    Pump();
    EXPECT_FALSE(Doc()->IsModified());
    // A new scenario is called Orvix: the save question names it so.
    EXPECT_EQ(Doc()->GetUserReadableName(), "Orvix");
    sameBoard();
    // Insert: the message, and the scenario stays as it was.
    g_ui->messages.clear();
    g_scenarioItems.assign(2, ScenarioItem{});
    EXPECT_NE(View()->InsertScenario(bad.string()), 0);
    ASSERT_EQ(g_ui->messages.size(), 1u);
    EXPECT_NE(g_ui->messages[0].text.find(bad.string()), std::string::npos);
    EXPECT_EQ(g_scenarioItems.size(), 2u);
    EXPECT_FALSE(Doc()->IsModified());
    sameBoard();
    EXPECT_EQ(Frame()->GetTitle(), "Orvix");

    // A file that is not there: the path and string 61496.
    g_ui->messages.clear();
    const fs::path gone = dir / "gone.orx";
    EXPECT_NE(View()->InsertScenario(gone.string()), 0);
    ASSERT_EQ(g_ui->messages.size(), 1u);
    EXPECT_EQ(g_ui->messages[0].text, gone.string() + "을(를) 열 수 없습니다 ");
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
    // The copy is in this process's own folder inside the per-user data
    // folder's temp folder, named after the scenario.
    const fs::path temp = Frame()->m_strTempDir;
    EXPECT_EQ(temp.parent_path().parent_path(), test::ProgramHome() / "data" / "orvix" / "temp");
    EXPECT_EQ(temp.parent_path().filename().string().rfind("orvix-" + std::to_string(::getpid()) + "-", 0), 0u)
        << temp;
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

// A scenario typed by hand in the whole window: every item type through
// its Insert command from the menu and its dialog (or file dialog), a
// character line brought in by Insert > Scenario in front of a selected
// row, edits by double click, a row moved by Edit > Cut and Paste, one
// deleted, File > Save; the independent reader walks the file, the file
// opened again gives the typed records, and it plays and stops.
TEST_F(ScenarioFiles, InsertCommandsBuildAScenarioThatSurvivesSaveAndReopen) {
    CEditorForm* form = Frame()->m_wndEditor;
    ASSERT_NE(form, nullptr);
    test::ScriptedDialogs dialogs;
    form->SetDialogRunner(&dialogs);
    const std::string packageDir = Frame()->m_strImagePackageDir;
    // The form outlives the test: its own runner, file dialog and package
    // folder come back even when an assertion ends the test early.
    struct Restore {
        CEditorForm* form;
        std::string packageDir;
        ~Restore() {
            form->SetDialogRunner(nullptr);
            form->m_chooseFile = nullptr;
            Frame()->m_strImagePackageDir = packageDir;
        }
    } restore{form, packageDir};

    // The pictures, a rich-text file, a movie and a built-in image package.
    const std::string fixtures = "/usr/bin/python3 '" ORVIX_SOURCE_DIR "/orvix/render/tests/picture_fixtures.py' '" +
                                 dir.string() + "'";
    ASSERT_EQ(std::system(fixtures.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic((dir / "ok.rtf").string(), std::vector<uint8_t>{'{', '\\', 'r', 't', 'f', '1', ' ', 'H', 'i', '}'}));
    ASSERT_TRUE(WriteFileAtomic((dir / "clip.kmv").string(), test::SmallMovie()));
    fs::create_directories(dir / "ipack");
    ASSERT_TRUE(WriteFileAtomic((dir / "ipack" / "signs.kep").string(), test::SmallImagePackage()));
    Frame()->m_strImagePackageDir = (dir / "ipack").string() + "/";
    ASSERT_TRUE(Frame()->LoadImagePackages());
    ASSERT_GE(Frame()->m_imagePackages.FindPackageByPath((dir / "ipack" / "signs.kep").string()), 0);

    EditorSettings& board = View()->Settings();
    board.PANELX = 128;
    board.PANELY = 32;
    board.MODULEX = board.MODULEY = 16;
    board.TABPOS.assign(256, 0);
    ItemDialogContext context;
    context.panelX = 128;
    context.panelY = 32;

    std::vector<std::string> chosen;  // what the file dialogs answer, in turn
    form->m_chooseFile = [&](int, const std::string&) {
        if (chosen.empty()) return std::string();
        std::string p = chosen.front();
        chosen.erase(chosen.begin());
        return p;
    };
    auto menu = [](int id) {
        test::Menu(*Frame(), id);
        Pump();
    };
    auto select = [&](int row) {
        CItemListCtrl& list = *form->m_wndItemList;
        for (int i = 0; i < list.GetItemCount(); ++i)
            list.SetItemState(i, i == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    };

    // Each command with what the user types: a dialog's values, or the file
    // its file dialog answers. `check` holds what the record must carry
    // besides the dialog's own values.
    struct Step {
        int command;
        int dialog;  // 0: a file dialog answers
        DialogValues typed;
        std::string file;
        uint16_t type;
        std::function<bool(const ScenarioItem&)> check;
    };
    const std::string kmv = (dir / "clip.kmv").string();
    auto pathIs = [&](const std::string& name) {
        return [&, name](const ScenarioItem& it) { return !it.images.empty() && fs::path(it.images[0].path) == dir / name; };
    };
    const std::vector<Step> steps = {
        {ID_INSERT_TEXT, IDD_TEXT_ADD, {{{"m_nMinWidth", 64}}, {{"m_strRtf", "{\\rtf1 Open today}"}}}, {}, ITEM_TEXT,
         [](const ScenarioItem& it) { return it.textBlock.text == "Open today" && it.textBlock.minWidth == 64; }},
        {ID_INSERT_FILE_IMAGE, 0, {}, "one.gif", ITEM_IMAGE, pathIs("one.gif")},
        {ID_INSERT_FILE_IMAGE, 0, {}, "run.gif", ITEM_ANIMATION, pathIs("run.gif")},
        {ID_INSERT_COLOR, IDD_COLOR_ITEM, {{{"m_crColor", 0x0000FF}}}, {}, ITEM_COLOR, {}},
        {ID_INSERT_EFFECT, IDD_EFFECT_EDIT, {{{"m_nEffect", 12}, {"m_nFrames", 20}, {"m_nDelay", 30}}}, {}, ITEM_EFFECT, {}},
        {ID_INSERT_REGION_CMD, IDD_AREA_SELECT, {{{"m_nStartX", 2}, {"m_nStartY", 1}, {"m_nEndX", 5}, {"m_nEndY", 2}}}, {},
         ITEM_REGION, [](const ScenarioItem& it) { return it.region == ItemRegion{16, 0, 64, 32}; }},
        {ID_INSERT_WAIT_TIME, IDD_WAIT_TIME, {{{"m_nWaitValue", 5}, {"m_nWaitUnit", 2}}}, {}, ITEM_WAIT, {}},
        {ID_INSERT_CLOCK, IDD_TIME_DISPLAY, {{{"m_nSize", 1}, {"COLOR_INDEX", 2}, {"m_nFormat", 5}, {"m_nSeconds", 7}}}, {},
         ITEM_CLOCK, {}},
        {ID_INSERT_RTF, 0, {}, "ok.rtf", ITEM_RTF, [](const ScenarioItem& it) { return it.textBlock.source == "{\\rtf1 Hi}"; }},
        {ID_INSERT_REGION_EFFECT, IDD_ACTIVE_IMAGE, {{{"m_nPlayTime", 2000}}, {}, {{"m_rcSelection", {8, 4, 40, 20}}}}, {},
         ITEM_REGION_EFFECT, [](const ScenarioItem& it) { return it.panZoom.duration == 2000; }},
        {ID_INSERT_TIME_SCHEDULE, IDD_TIME_SCHEDULE, {{{"m_nHour", 13}, {"m_nMinute", 30}}}, {}, ITEM_TIME_SCHEDULE,
         [](const ScenarioItem& it) { return it.hourly.startTime == 1330; }},
        {ID_INSERT_DATE_SCHEDULE, IDD_DATE_SCHEDULE, {{{"m_nFromDate", 270101}, {"m_nToDate", 271231}}}, {},
         ITEM_DATE_SCHEDULE, {}},
        {ID_INSERT_ANNUAL_SCHEDULE, IDD_ANNUAL_SCHEDULE,
         {{{"m_nYear", 2027}, {"m_nWeekdays", 1}, {"m_nDayCount", 1}, {"m_nListLength", 16}}, {},
          {{"m_dayList", {0x41, 1, 9}}}}, {}, ITEM_ANNUAL_SCHEDULE, {}},
        {ID_INSERT_TAB_ITEM, IDD_TAB_POSITION, {{}, {}, {{"m_tabPositions", std::vector<uint32_t>(256, 12)}}}, {}, ITEM_TAB,
         {}},
        {ID_INSERT_NO_ACCIDENT, IDD_NO_ACCIDENT_DISPLAY, {{{"m_nKind", 1}, {"m_nSize", 2}, {"m_nColorIndex", 3}}}, {},
         ITEM_NO_ACCIDENT, {}},
        {ID_INSERT_DEPT_NO_ACCIDENT, IDD_DEPT_NO_ACCIDENT_DISPLAY, {{{"m_nDepartment", 4}}}, {}, ITEM_DEPT_NO_ACCIDENT, {}},
        {ID_INSERT_BRIGHTNESS, IDD_BRIGHTNESS, {{{"m_nHour", 0}, {"m_nMinute", 5}, {"m_nBrightness", 60}}}, {},
         ITEM_BRIGHTNESS, [](const ScenarioItem& it) { return it.brightness.time == 5; }},
        {ID_INSERT_KEY_ID, IDD_KEY_ID, {{{"m_nKeyId", 4242}}}, {}, ITEM_KEY_ID, {}},
        {ID_INSERT_EXTERNAL_OUTPUT, IDD_EXTERNAL_OUTPUT, {{{"m_nPort", 2}, {"m_nValue", 1}}}, {}, ITEM_EXTERNAL_OUTPUT, {}},
        {ID_INSERT_DDAY, IDD_DDAY, {{{"m_nTargetDate", 271224}, {"m_nForm", 1}}}, {}, ITEM_DDAY, {}},
        {ID_INSERT_EXTERNAL_INFO, IDD_EXTERNAL_INFO, {{{"m_nSize", 1}, {"m_nFormat", 3}, {"m_crColor", 0x00FFFF}}}, {},
         ITEM_EXTERNAL_INFO, {}},
        {ID_INSERT_MOVIE, IDD_MOVIE, {{{"m_nRepeat", 3}}, {{"m_strMovieFile", kmv}}}, {}, ITEM_MOVIE,
         [&](const ScenarioItem& it) { return it.tail.repeatCount == 3u && fs::path(it.tail.moviePath) == kmv; }},
        {ID_INSERT_BUILTIN_IMAGE_CMD, IDD_BUILTIN_IMAGE,
         {{{"m_nPackageRow", 0}, {"m_nPackageKey", 7}, {"m_nImageIndex", 1}}}, {}, ITEM_BUILTIN_IMAGE,
         [](const ScenarioItem& it) { return !it.images.empty() && it.images[0].value == 7u && it.images[0].code == 1; }},
    };
    // The Insert menu carries every command the table uses.
    for (const Step& s : steps)
        EXPECT_NE(Frame()->GetMenuBar()->FindItem(CMainFrame::WxCommandId(s.command)), nullptr) << s.command;

    // The record each dialog's values make, built as the command builds it.
    std::vector<ScenarioItem> expected;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        if (s.dialog)
            dialogs.Expect(s.dialog, true, s.typed);
        else
            chosen.push_back((dir / s.file).string());
        const size_t before = g_scenarioItems.size(), asked = dialogs.given.size();
        menu(s.command);
        ASSERT_EQ(g_scenarioItems.size(), before + 1);
        const ScenarioItem& made = g_scenarioItems.back();
        EXPECT_EQ(made.type, s.type);
        if (s.check) {
            EXPECT_TRUE(s.check(made));
        }
        // Text, region, movie and built-in image are made by commands of
        // their own: their checks hold what the record must carry.
        if (s.dialog && s.type != ITEM_TEXT && s.type != ITEM_REGION && s.type != ITEM_MOVIE &&
            s.type != ITEM_BUILTIN_IMAGE) {
            // What the dialog was given, with the typed values over it.
            ASSERT_EQ(dialogs.given.size(), asked + 1);
            DialogValues out = dialogs.given.back().second;
            for (auto& [k, v] : s.typed.ints) out.ints[k] = v;
            for (auto& [k, v] : s.typed.arrays) out.arrays[k] = v;
            ScenarioItem built = NewItem(s.type);
            ASSERT_TRUE(ApplyDialogValues(out, context, built));
            EXPECT_TRUE(made == built);
        }
    }
    EXPECT_EQ(dialogs.unexpected, 0);
    EXPECT_TRUE(dialogs.script.empty());
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(g_ui->messages.empty()) << (g_ui->messages.empty() ? "" : g_ui->messages[0].text);
    EXPECT_EQ(form->m_wndItemList->GetItemCount(), int(steps.size()));
    EXPECT_TRUE(Doc()->IsModified());

    // Insert > Scenario: a character line from a file of its own, in front
    // of the selected third row.
    ScenarioItem line = NewItem(ITEM_CHAR_LINE);
    for (uint16_t code : {uint16_t('O'), uint16_t('K')}) {
        ImageFileEntry e;
        e.attribute = 12;
        e.path = "DejaVu Sans";
        e.name = "Regular";
        e.code = code;
        line.images.push_back(e);
    }
    line.subCount = 2;
    {
        FileResourceSource source;
        std::vector<uint8_t> bytes;
        ScenarioWriteReport report;
        const std::vector<ScenarioItem> lines = {line};
        ASSERT_TRUE(BuildScenarioFile(lines, {128, 32, 16, 16, 2}, source, bytes, report)) << report.error;
        ASSERT_TRUE(WriteFileAtomic((dir / "line.orx").string(), bytes));
    }
    View()->m_chooseScenarioFile = [&] { return (dir / "line.orx").string(); };
    select(2);
    menu(ID_INSERT_SCENARIO);
    select(-1);
    ASSERT_EQ(g_scenarioItems.size(), steps.size() + 1);
    EXPECT_TRUE(g_scenarioItems[2] == line);
    EXPECT_EQ(form->m_wndItemList->GetItemCount(), int(g_scenarioItems.size()));

    // Edits by double click: the wait, the colour and the key number.
    auto rowOf = [&](uint16_t type) {
        for (size_t i = 0; i < g_scenarioItems.size(); ++i)
            if (g_scenarioItems[i].type == type) return int(i);
        return -1;
    };
    dialogs.Expect(IDD_WAIT_TIME, true, {{{"m_nWaitValue", 6}}});
    form->OnDblClkItemList(rowOf(ITEM_WAIT));
    dialogs.Expect(IDD_COLOR_ITEM, true, {{{"m_crColor", 0x00FF00}}});
    form->OnDblClkItemList(rowOf(ITEM_COLOR));
    dialogs.Expect(IDD_KEY_ID, true, {{{"m_nKeyId", 77}}});
    form->OnDblClkItemList(rowOf(ITEM_KEY_ID));
    EXPECT_EQ(dialogs.unexpected, 0);
    EXPECT_EQ(g_scenarioItems[size_t(rowOf(ITEM_WAIT))].waitAmount, 6);
    EXPECT_EQ(g_scenarioItems[size_t(rowOf(ITEM_COLOR))].color, ItemColor::FromRgb(0, 255, 0));
    EXPECT_EQ(g_scenarioItems[size_t(rowOf(ITEM_KEY_ID))].keyId.keyId, 77u);

    // The built-in image moved to the top by Edit > Cut and Paste.
    std::vector<ScenarioItem> want = g_scenarioItems;
    std::rotate(want.begin(), want.end() - 1, want.end());
    select(int(g_scenarioItems.size()) - 1);
    menu(ID_EDIT_CUT);
    ASSERT_EQ(g_scenarioItems.size(), want.size() - 1);
    select(0);
    menu(ID_EDIT_PASTE);
    select(-1);
    ASSERT_EQ(g_scenarioItems.size(), want.size());
    EXPECT_TRUE(g_scenarioItems == want);

    // The external output deleted with the delete button.
    want.erase(want.begin() + rowOf(ITEM_EXTERNAL_OUTPUT));
    select(rowOf(ITEM_EXTERNAL_OUTPUT));
    wxCommandEvent remove(wxEVT_BUTTON, IDC_DELETE);
    form->ProcessWindowEvent(remove);
    select(-1);
    EXPECT_TRUE(g_scenarioItems == want);
    EXPECT_EQ(form->m_wndItemList->GetItemCount(), int(want.size()));
    EXPECT_TRUE(g_ui->messages.empty()) << (g_ui->messages.empty() ? "" : g_ui->messages[0].text);
    const std::vector<ScenarioItem> typed = g_scenarioItems;

    const fs::path path = dir / "typed.orx";
    ASSERT_TRUE(Doc()->OnSaveDocument(wxString::FromUTF8(path.string())));
    EXPECT_FALSE(Doc()->IsModified());
    // The independent reader walks the file: the typed item types in order.
    const std::string walk = "/usr/bin/python3 '" ORVIX_SOURCE_DIR "/orvix/files/tests/orx_peer.py' walk '" +
                             path.string() + "' > '" + (dir / "walk.txt").string() + "'";
    ASSERT_EQ(std::system(walk.c_str()), 0);
    std::vector<uint8_t> walked;
    ASSERT_TRUE(ReadWholeFile((dir / "walk.txt").string(), walked));
    const std::string walkText(walked.begin(), walked.end());
    for (size_t i = 0; i < typed.size(); ++i)
        EXPECT_NE(walkText.find("item " + std::to_string(i) + " type=" + std::to_string(typed[i].type) + " "),
                  std::string::npos)
            << i << "\n" << walkText;

    NewWithOtherBoard();
    ASSERT_NE(Docs()->CreateDocument(wxString::FromUTF8(path.string()), wxDOC_SILENT), nullptr);
    Pump();
    ASSERT_EQ(g_scenarioItems.size(), typed.size());
    for (size_t i = 0; i < typed.size(); ++i) {
        ScenarioItem read = g_scenarioItems[i];
        // An embedded picture comes back from the file's copy in the temp
        // folder under the same name; its resource numbers are the file's.
        if ((read.type == ITEM_IMAGE || read.type == ITEM_ANIMATION) && !read.images.empty()) {
            EXPECT_EQ(fs::path(read.images[0].path).filename(), fs::path(typed[i].images[0].path).filename()) << i;
            read.images[0] = typed[i].images[0];
        }
        if (read.type == ITEM_MOVIE) {
            EXPECT_EQ(fs::path(read.tail.moviePath).filename(), "clip.kmv");
            read.tail.moviePath = typed[i].tail.moviePath;
        }
        EXPECT_TRUE(read == typed[i]) << "item " << i << " type " << typed[i].type;
    }
    EXPECT_EQ(form->m_wndItemList->GetItemCount(), int(typed.size()));
    EXPECT_TRUE(g_ui->messages.empty()) << (g_ui->messages.empty() ? "" : g_ui->messages[0].text);

    // It plays from the top and stops.
    CSimulationBar& bar = Frame()->m_wndSimBar;
    menu(ID_RUN);
    EXPECT_EQ(bar.m_bPlaying, 1);
    EXPECT_TRUE(test::PumpUntil([&] { return bar.m_nItemIndex > 0; }));
    menu(ID_STOP);
    EXPECT_EQ(bar.m_bPlaying, 0);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Frame()->m_wndEditor, form);
}

} // namespace

// A Korean system: the program's own resources, no language module.
int main(int argc, char** argv) {
    ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);
    return orvix::test::RunProgramTests(argc, argv, "orvix_files", "ko_KR.UTF-8");
}
