// A scenario built by hand through every Insert command (dialogs scripted,
// files chosen by the test), saved, read back and compared with what was
// typed; items edited by double click; bad files refused with a message.
#include "orvix/controls/testing/gui_pump.h"
#include "orvix/editor/editor_form.h"
#include "orvix/files/resource_source.h"
#include "orvix/files/scenario_file.h"
#include "orvix/model/globals.h"
#include "orvix/model/item_dialogs.h"
#include "orvix/model/testing/scripted_dialogs.h"
#include "orvix/render/image_package.h"
#include "orvix/render/testing/small_item_files.h"
#include "platform/profile.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

using namespace orvix;

namespace {

namespace fs = std::filesystem;

// A real CEditorForm in a real frame, with its surroundings replaced: settings go to a profile in
// memory, dialogs answer from `dialogs`, file dialogs from `chosen`, and the hooks count stops and
// changes. The items live in the global g_scenarioItems, not in the form, so SetUp and TearDown
// both clear it; otherwise one test would start with another's rows.
struct Fixture : ::testing::Test {
    std::unique_ptr<IProfile> profile = MakeMemoryProfile();
    // The profile that was installed before the test. TearDown puts it back before `profile` is
    // destroyed, so the global never points at a dead object.
    IProfile* previous = nullptr;
    test::RecordingUi ui;
    test::ScriptedDialogs dialogs;
    wxFrame* frame = nullptr;
    CEditorForm* form = nullptr;
    // The form reaches this list by pointer through the hooks, so it has to outlive the form. It
    // does, because TearDown destroys the frame before the members go.
    CImagePackageList packages;
    fs::path dir;
    int stops = 0, modified = 0;
    std::vector<std::string> chosen;  // what the file dialogs answer, in turn

    void SetUp() override {
        previous = SetProfile(profile.get());
        g_scenarioItems.clear();
        // The process id keeps test processes running side by side out of each other's files.
        // Tests within one process reuse the name, which works because TearDown removes the
        // folder.
        dir = fs::temp_directory_path() / ("orvix-insert-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The script gets the folder as its one argument. Both paths stand in single quotes, so
        // the shell accepts spaces in them. An exit code other than 0 ends the set-up here.
        const std::string cmd = "/usr/bin/python3 '" ORVIX_SOURCE_DIR "/orvix/render/tests/picture_fixtures.py' '" +
                                dir.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        Write("ok.rtf", "{\\rtf1\\ansi Hello board}");
        // The length is spelled out because the text holds a zero byte: the plain string
        // constructor would stop after the 8 characters before it, while all 11 have to reach the
        // file.
        Write("zero.rtf", std::string("{\\rtf1 a\0b}", 11));
        const std::vector<uint8_t> movie = test::SmallMovie();
        Write("clip.kmv", std::string(movie.begin(), movie.end()));
        const std::vector<uint8_t> pkg = test::SmallImagePackage();
        Write("signs.kep", std::string(pkg.begin(), pkg.end()));
        // The single package, so it is row 0 of the list: the row the built-in image step below
        // picks, and the reason row 3 is refused in the bad-file test.
        ASSERT_TRUE(packages.AddPackage(Path("signs.kep")));

        frame = new wxFrame(nullptr, wxID_ANY, "editor", wxDefaultPosition, wxSize(1300, 900));
        EditorHooks hooks;
        hooks.simulationExists = [] { return true; };
        hooks.simulationPlaying = [] { return false; };
        hooks.stopSimulation = [this] { ++stops; };
        hooks.markModified = [this] { ++modified; };
        hooks.packageCount = [this] { return packages.GetPackageCount(); };
        hooks.imagePackages = [this]() -> const CImagePackageList* { return &packages; };
        hooks.fillRowTextContext = [this](RowTextContext& ctx) {
            ctx.imagePackageDir = dir.string();
            ctx.packageExists = [this](const std::string& p) { return packages.FindPackageByPath(p) >= 0; };
        };
        form = new CEditorForm(frame, std::move(hooks));
        form->SetDialogRunner(&dialogs);
        // Each call takes the next path from the front of `chosen`. An empty queue gives an empty
        // path, which stands for a cancelled file dialog, so a test queues one path for each file
        // it wants chosen and nothing to cancel.
        form->m_chooseFile = [this](int, const std::string&) {
            if (chosen.empty()) return std::string();
            std::string p = chosen.front();
            chosen.erase(chosen.begin());
            return p;
        };
        frame->Show();
        form->SetUpControlsOnce();
        // A board of 128x32 dots with 16x16 modules is 8 modules across and 2 down. The region
        // numbers the tests type are counted in these modules.
        form->m_settings.PANELX = 128;
        form->m_settings.PANELY = 32;
        form->m_settings.MODULEX = 16;
        form->m_settings.MODULEY = 16;
        // Zeros, so that tab positions of 12 seen later can't have come from the default settings.
        form->m_settings.TABPOS.assign(256, 0);
    }
    // Destroy() on a top-level window only queues the deletion; the Yield calls let it happen
    // while the hooks' targets, the package list and the memory profile still exist. The folder
    // goes last, once the form that may use its files is gone.
    void TearDown() override {
        frame->Destroy();
        for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
        g_scenarioItems.clear();
        SetProfile(previous);
        fs::remove_all(dir);
    }
    // Binary mode and a std::string keep zero bytes and line ends as they are. The temporary
    // stream closes at the end of the statement, so the file is complete when this returns.
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::string RowText(int row, int column) const {
        return form->m_wndItemList->GetItemText(row, column).utf8_string();
    }
};

// A new item at the end of a list longer than its window, and one put
// before a selected row: each row is scrolled into the list's view and is
// the one row selected, with the list's focus mark; the next insert still
// goes where the user expects (at the end, behind the new row).
TEST_F(Fixture, ANewRowIsScrolledIntoViewAndMarked) {
    for (int i = 0; i < 80; ++i) {
        // The answer has to be queued before the command, which runs its dialog inside the call.
        // In the nested braces the integers come first, then the strings, then the arrays.
        dialogs.Expect(IDD_WAIT_TIME, true, {{{"m_nWaitValue", i + 1}, {"m_nWaitUnit", 0}}});
        ASSERT_TRUE(form->OnInsertCommand(ID_INSERT_WAIT_TIME));
    }
    CItemListCtrl* list = form->m_wndItemList;
    // The whole row has to be visible, both its top and its bottom edge; a row that is partly
    // scrolled out fails.
    auto inView = [&](long row) {
        wxRect r;
        return list->GetItemRect(row, r) && r.y >= 0 && r.GetBottom() <= list->GetClientSize().y;
    };
    wxRect first;
    ASSERT_TRUE(list->GetItemRect(0, first));
    ASSERT_GT(list->GetItemCount() * first.height, list->GetClientSize().y)
        << "the list is not longer than its window: the check proves nothing";
    const long last = list->GetItemCount() - 1;
    EXPECT_TRUE(inView(last));
    EXPECT_EQ(list->GetItemState(last, wxLIST_STATE_FOCUSED), wxLIST_STATE_FOCUSED);
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{static_cast<int>(last)});
    // The next one still goes at the end.
    dialogs.Expect(IDD_WAIT_TIME, true, {{{"m_nWaitValue", 99}, {"m_nWaitUnit", 0}}});
    ASSERT_TRUE(form->OnInsertCommand(ID_INSERT_WAIT_TIME));
    // Row 79 was still selected at this insert. Had it counted as the place to insert before, 99
    // would stand at index 79 and the last item would still be the wait of 80.
    EXPECT_EQ(g_scenarioItems.back().waitAmount, 99);

    // Before the selected third row, scrolled to from the end.
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dialogs.Expect(IDD_WAIT_TIME, true, {{{"m_nWaitValue", 77}, {"m_nWaitUnit", 0}}});
    ASSERT_TRUE(form->OnInsertCommand(ID_INSERT_WAIT_TIME));
    EXPECT_EQ(g_scenarioItems[2].waitAmount, 77);
    EXPECT_TRUE(inView(2));
    EXPECT_EQ(list->GetItemState(2, wxLIST_STATE_FOCUSED), wxLIST_STATE_FOCUSED);
    // The row that was selected before the insert has moved down to row 3, so a result of just row
    // 2 also shows that the old selection was taken off.
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{2});
}

// Every insertable type through its command, typed values checked after a
// save and a read of the file.
TEST_F(Fixture, EveryInsertCommandSurvivesSaveAndReopen) {
    // One command and what answers it. With a dialog number, `typed` is what the dialog returns on
    // OK; with 0, `file` names the file in the test folder that the file dialog returns.
    struct Step {
        int command;
        int dialog;  // 0: a file dialog answers
        DialogValues typed;
        std::string file;
    };
    // The order matters: each step appends one item, so step n becomes item n, and the checks
    // further down use fixed indexes (17 is the brightness, 23 the built-in image). A new step
    // belongs at the end, or those indexes have to be moved.
    const std::vector<Step> steps = {
        {ID_INSERT_TEXT, IDD_TEXT_ADD, {{{"m_nMinWidth", 64}, {"m_nSmoothing", 1}}, {{"m_strRtf", "{\\rtf1 Sale today}"}}}, {}},
        {ID_INSERT_FILE_IMAGE, 0, {}, "one.gif"},
        {ID_INSERT_FILE_IMAGE, 0, {}, "run.gif"},
        {ID_INSERT_FILE_IMAGE, 0, {}, "good.kif"},
        {ID_INSERT_COLOR, IDD_COLOR_ITEM, {{{"m_crColor", 0x0000FF}}}, {}},
        {ID_INSERT_EFFECT, IDD_EFFECT_EDIT, {{{"m_nEffect", 12}, {"m_nFrames", 20}, {"m_nDelay", 30}}}, {}},
        {ID_INSERT_REGION_CMD, IDD_AREA_SELECT, {{{"m_nStartX", 2}, {"m_nStartY", 1}, {"m_nEndX", 5}, {"m_nEndY", 2}}}, {}},
        {ID_INSERT_WAIT_TIME, IDD_WAIT_TIME, {{{"m_nWaitValue", 5}, {"m_nWaitUnit", 2}}}, {}},
        {ID_INSERT_CLOCK, IDD_TIME_DISPLAY, {{{"m_nSize", 1}, {"COLOR_INDEX", 2}, {"m_nFormat", 5}, {"m_nSeconds", 7}}}, {}},
        {ID_INSERT_RTF, 0, {}, "ok.rtf"},
        {ID_INSERT_REGION_EFFECT, IDD_ACTIVE_IMAGE,
         {{{"m_nPlayTime", 2000}}, {}, {{"m_rcSelection", {8, 4, 40, 20}}}}, {}},
        {ID_INSERT_TIME_SCHEDULE, IDD_TIME_SCHEDULE, {{{"m_nHour", 13}, {"m_nMinute", 30}}}, {}},
        {ID_INSERT_DATE_SCHEDULE, IDD_DATE_SCHEDULE, {{{"m_nFromDate", 270101}, {"m_nToDate", 271231}}}, {}},
        {ID_INSERT_ANNUAL_SCHEDULE, IDD_ANNUAL_SCHEDULE,
         {{{"m_nYear", 2027}, {"m_nWeekdays", 1}, {"m_nDayCount", 1}, {"m_nListLength", 16}}, {},
          {{"m_dayList", {0x41, 1, 9}}}}, {}},
        {ID_INSERT_TAB_ITEM, IDD_TAB_POSITION, {{}, {}, {{"m_tabPositions", std::vector<uint32_t>(256, 12)}}}, {}},
        {ID_INSERT_NO_ACCIDENT, IDD_NO_ACCIDENT_DISPLAY, {{{"m_nKind", 1}, {"m_nSize", 2}, {"m_nColorIndex", 3}}}, {}},
        {ID_INSERT_DEPT_NO_ACCIDENT, IDD_DEPT_NO_ACCIDENT_DISPLAY, {{{"m_nDepartment", 4}}}, {}},
        {ID_INSERT_BRIGHTNESS, IDD_BRIGHTNESS, {{{"m_nHour", 0}, {"m_nMinute", 5}, {"m_nBrightness", 60}}}, {}},
        {ID_INSERT_KEY_ID, IDD_KEY_ID, {{{"m_nKeyId", 4242}}}, {}},
        {ID_INSERT_EXTERNAL_OUTPUT, IDD_EXTERNAL_OUTPUT, {{{"m_nPort", 2}, {"m_nValue", 1}}}, {}},
        {ID_INSERT_DDAY, IDD_DDAY, {{{"m_nTargetDate", 271224}, {"m_nForm", 1}}}, {}},
        {ID_INSERT_EXTERNAL_INFO, IDD_EXTERNAL_INFO, {{{"m_nSize", 1}, {"m_nFormat", 3}, {"m_crColor", 0x00FFFF}}}, {}},
        {ID_INSERT_MOVIE, IDD_MOVIE, {{{"m_nRepeat", 3}}, {{"m_strMovieFile", ""}}}, {}},
        {ID_INSERT_BUILTIN_IMAGE_CMD, IDD_BUILTIN_IMAGE, {{{"m_nPackageRow", 0}, {"m_nPackageKey", 7}, {"m_nImageIndex", 1}}}, {}},
    };
    // Taken by copy, because the movie's path depends on the test folder and is filled in here,
    // while the table itself is const.
    for (Step s : steps) {
        if (s.command == ID_INSERT_MOVIE) s.typed.strings["m_strMovieFile"] = Path("clip.kmv");
        if (s.dialog)
            dialogs.Expect(s.dialog, true, s.typed);
        else
            chosen.push_back(Path(s.file));
        const size_t before = g_scenarioItems.size();
        EXPECT_TRUE(form->OnInsertCommand(s.command)) << s.command;
        EXPECT_EQ(g_scenarioItems.size(), before + 1) << s.command;
        EXPECT_EQ(form->m_wndItemList->GetItemCount(), static_cast<int>(g_scenarioItems.size()));
    }
    EXPECT_EQ(dialogs.unexpected, 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(stops, 0);  // no insert stops the simulation

    // Insert > Wait time remembers its values for the next dialog.
    EXPECT_EQ(form->m_settings.WAITTIME, 5);
    EXPECT_EQ(form->m_settings.WAITUNIT, 2);
    // The tab dialog of a tab item below another one starts with its tabs.
    dialogs.Expect(IDD_TAB_POSITION, false);
    // Cancelled, so nothing is added. The dialog was still given the 12s of the tab item at index
    // 14, although the settings hold zeros: the values come from the item above.
    EXPECT_FALSE(form->OnInsertCommand(ID_INSERT_TAB_ITEM));
    EXPECT_EQ(dialogs.given.back().second.Array("m_tabPositions"), std::vector<uint32_t>(256, 12));

    const std::vector<ScenarioItem> typed = g_scenarioItems;
    // The space after \rtf1 ends the control word and is not part of the text.
    EXPECT_EQ(typed[0].textBlock.text, "Sale today");
    // one.gif and run.gif went through the same command; the file's content decides between
    // picture and animation.
    EXPECT_EQ(typed[1].type, ITEM_IMAGE);
    EXPECT_EQ(typed[2].type, ITEM_ANIMATION);
    // The dialog's colour has red in its lowest byte, so 0x0000FF is pure red, not blue.
    EXPECT_EQ(typed[4].color, ItemColor::FromRgb(255, 0, 0));
    // Modules 2,1 to 5,2 count from 1 and include both ends: x = (2-1)*16 = 16, y = 0, width =
    // (5-2+1)*16 = 64, height = 2*16 = 32.
    EXPECT_EQ(typed[6].region, (ItemRegion{16, 0, 64, 32}));
    EXPECT_EQ(typed[9].textBlock.source, "{\\rtf1\\ansi Hello board}");
    EXPECT_EQ(typed[10].panZoom.duration, 2000);
    // Hour and minute are packed as hour*100 + minute: 13:30 gives 1330, and 0:05 below gives just
    // 5.
    EXPECT_EQ(typed[11].hourly.startTime, 1330);
    EXPECT_EQ(typed[17].brightness.time, 5);
    EXPECT_EQ(typed[22].tail.repeatCount, 3u);
    EXPECT_EQ(typed[23].images[0].value, 7u);
    EXPECT_EQ(typed[23].images[0].code, 1);
    EXPECT_EQ(RowText(23, 0), LoadResString(61556));

    // Saved and read back: the same records.
    FileResourceSource source;
    std::vector<uint8_t> file;
    ScenarioWriteReport report;
    ASSERT_TRUE(BuildScenarioFile(typed, {128, 32, 16, 16, 2}, source, file, report)) << report.error;
    EXPECT_TRUE(report.notEmbedded.empty());
    ParsedScenario parsed;
    std::string error;
    ASSERT_EQ(ParseScenarioFile(file, parsed, error), READ_OK) << error;
    // Asserted, not just expected, because the loop indexes both lists with the same i.
    ASSERT_EQ(parsed.items.size(), typed.size());
    for (size_t i = 0; i < typed.size(); ++i) {
        ScenarioItem read = parsed.items[i];
        // The reader keeps the embedded picture's resource numbers in the
        // entry; they are the file's, not typed.
        if ((read.type == ITEM_IMAGE || read.type == ITEM_ANIMATION) && !read.images.empty()) {
            // Zero is what the typed file pictures hold in these two fields. The reset is limited
            // to the file picture types, so the built-in image's key 7 and index 1 still have to
            // survive the round trip.
            read.images[0].value = 0;
            read.images[0].code = 0;
        }
        EXPECT_EQ(read, typed[i]) << "item " << i;
    }
}

TEST_F(Fixture, PictureFileDialogStartsInThePictureFolderAndOffersEveryKind) {
    std::vector<std::string> starts;
    // Replaces the queue of the fixture: it notes the folder offered and answers as a cancelled
    // dialog, hence the false from the command.
    form->m_chooseFile = [&](int, const std::string& initial) {
        starts.push_back(initial);
        return std::string();
    };
    form->m_settings.IMAGEDIR = dir.string();
    EXPECT_FALSE(form->OnInsertCommand(ID_INSERT_FILE_IMAGE));
    ASSERT_EQ(starts.size(), 1u);
    // The setting has no slash at its end; the form adds it before it hands the folder to the
    // dialog.
    EXPECT_EQ(starts[0], dir.string() + "/");
    // The program's four kinds, then the others the picture layer reads,
    // both cases, then every file.
    const std::string filter = CEditorForm::FileFilter(ID_INSERT_FILE_IMAGE);
    EXPECT_TRUE(filter.starts_with("그림 파일|*.bmp;*.jpg;*.gif;*.kif;")) << filter;
    // The search is case-sensitive, as file names are on this platform, so upper-case patterns
    // need entries of their own.
    for (const char* p : {"*.png", "*.tif", "*.tiff", "*.jp2", "*.j2k", "*.jpc", "*.j2c", "*.PNG", "*.TIFF", "*.J2K", "*.J2C", "*.jpeg", "*.JPEG",
                          "*.tga", "*.pcx", "*.ico", "*.ppm", "*.PPM"})
        EXPECT_NE(filter.find(std::string(";") + p), std::string::npos) << p;
    // A bare * also matches names without an extension, which *.* would miss.
    EXPECT_TRUE(filter.ends_with("|" + LoadResString(61943) + "|*")) << filter;
}

// Builds wait, brightness and picture as rows 0 to 2, then edits them in place. Later steps rely
// on these row numbers and on what earlier ones left behind.
TEST_F(Fixture, EditingByDoubleClick) {
    dialogs.Expect(IDD_WAIT_TIME, true, {{{"m_nWaitValue", 3}, {"m_nWaitUnit", 0}}});
    ASSERT_TRUE(form->OnInsertCommand(ID_INSERT_WAIT_TIME));
    dialogs.Expect(IDD_BRIGHTNESS, true, {{{"m_nHour", 9}, {"m_nMinute", 15}}});
    ASSERT_TRUE(form->OnInsertCommand(ID_INSERT_BRIGHTNESS));
    chosen.push_back(Path("one.gif"));
    ASSERT_TRUE(form->OnInsertCommand(ID_INSERT_FILE_IMAGE));
    const std::vector<ScenarioItem> before = g_scenarioItems;

    // Cancel changes nothing, not even the modified flag.
    modified = 0;
    for (int row : {0, 1}) {
        dialogs.Expect(row == 0 ? IDD_WAIT_TIME : IDD_BRIGHTNESS, false);
        form->OnDblClkItemList(row);
    }
    // The queue is empty here, since the insert used up the one path.
    form->OnDblClkItemList(2);  // the file dialog cancelled
    EXPECT_EQ(g_scenarioItems, before);
    EXPECT_EQ(modified, 0);
    // An unchanged OK gives the same record.
    dialogs.Expect(IDD_BRIGHTNESS, true);
    EXPECT_TRUE(form->EditItem(1));
    EXPECT_EQ(g_scenarioItems[1], before[1]);

    // A changed wait becomes the next default; the row follows.
    dialogs.Expect(IDD_WAIT_TIME, true, {{{"m_nWaitValue", 5}, {"m_nWaitUnit", 2}}});
    form->OnDblClkItemList(0);
    EXPECT_EQ(g_scenarioItems[0].waitAmount, 5);
    EXPECT_EQ(form->m_settings.WAITUNIT, 2);
    // A picture replaced by a 12-frame GIF becomes an animation row.
    chosen.push_back(Path("run.gif"));
    EXPECT_TRUE(form->EditItem(2));
    // The 12 frames share one entry; the list of images doesn't grow with the frame count.
    EXPECT_EQ(g_scenarioItems[2].type, ITEM_ANIMATION);
    EXPECT_EQ(RowText(2, 0), LoadResString(61457));
    EXPECT_EQ(g_scenarioItems[2].images.size(), 1u);

    // A region effect given a new single-frame picture gets it directly above.
    dialogs.Expect(IDD_ACTIVE_IMAGE, true, {{{"m_nPlayTime", 500}}});
    ASSERT_TRUE(form->OnInsertCommand(ID_INSERT_REGION_EFFECT));
    ASSERT_EQ(g_scenarioItems.size(), 4u);
    dialogs.Expect(IDD_ACTIVE_IMAGE, true, {{}, {{"m_strImagePath", Path("good.kif")}}});
    form->OnDblClkItemList(3);
    // The picture takes index 3 and pushes the effect to 4. The play time of 500 survives because
    // this answer named just the picture's path.
    ASSERT_EQ(g_scenarioItems.size(), 5u);
    EXPECT_EQ(g_scenarioItems[3].type, ITEM_IMAGE);
    EXPECT_EQ(g_scenarioItems[4].type, ITEM_REGION_EFFECT);
    EXPECT_EQ(g_scenarioItems[4].panZoom.duration, 500);

    // A character line has no editor: no dialog opens.
    ScenarioItem line = NewItem(ITEM_CHAR_LINE);
    // Put in through the store at row 0, without a command or dialog, so the double click below
    // hits it.
    ASSERT_TRUE(form->Store().InsertWithRow(line, "c", "c", 0));
    const size_t asked = dialogs.given.size();
    form->OnDblClkItemList(0);
    EXPECT_EQ(dialogs.given.size(), asked);
}

// Each refusal has to leave items, rows and the modified count untouched. `says` is a part of the
// message: the file's name, or the reason where the file can be read but its content doesn't fit.
TEST_F(Fixture, BadFilesAreRefusedWithAMessage) {
    const struct {
        int command;
        const char* file;
        std::string says;
    } cases[] = {
        {ID_INSERT_FILE_IMAGE, "cut.png", "cut.png"},
        {ID_INSERT_FILE_IMAGE, "text.kif", "text.kif"},
        {ID_INSERT_FILE_IMAGE, "badcrc.kif", "badcrc.kif"},
        {ID_INSERT_FILE_IMAGE, "missing.bmp", "missing.bmp"},
        {ID_INSERT_RTF, "zero.rtf", ReasonText(Reason::FileHoldsZeroByte)},
        {ID_INSERT_RTF, "one.gif", LoadResString(61476)},
        {ID_INSERT_RTF, "missing.rtf", "missing.rtf"},
    };
    for (const auto& c : cases) {
        // Cleared in each pass, so the count of 1 below belongs to this file alone.
        ui.messages.clear();
        chosen.push_back(Path(c.file));
        EXPECT_FALSE(form->OnInsertCommand(c.command)) << c.file;
        ASSERT_EQ(ui.messages.size(), 1u) << c.file;
        EXPECT_NE(ui.messages[0].text.find(c.says), std::string::npos) << ui.messages[0].text;
    }
    // Text that is not RTF, a movie that is not there, a bad package row.
    dialogs.Expect(IDD_TEXT_ADD, true, {{}, {{"m_strRtf", "plain"}}});
    dialogs.Expect(IDD_MOVIE, true, {{}, {{"m_strMovieFile", Path("gone.kmv")}}});
    dialogs.Expect(IDD_BUILTIN_IMAGE, true, {{{"m_nPackageRow", 3}, {"m_nImageIndex", 0}}});
    dialogs.Expect(IDD_AREA_SELECT, true, {{{"m_nStartX", 0}, {"m_nStartY", 1}, {"m_nEndX", 2}, {"m_nEndY", 1}}});
    // The commands run in the order their answers were queued. All four dialogs end with OK, so
    // the refusal comes from checking the values afterwards: package row 3 where there is one
    // package, or a start column of 0 where columns count from 1.
    for (int command : {ID_INSERT_TEXT, ID_INSERT_MOVIE, ID_INSERT_BUILTIN_IMAGE_CMD, ID_INSERT_REGION_CMD})
        EXPECT_FALSE(form->OnInsertCommand(command)) << command;
    EXPECT_TRUE(g_scenarioItems.empty());
    EXPECT_EQ(form->m_wndItemList->GetItemCount(), 0);
    EXPECT_EQ(modified, 0);
}

TEST_F(Fixture, ThumbnailDoubleClickOfAMovieOpensTheMovieDialog) {
    form->m_settings.IMAGEDIR = dir.string();
    form->m_wndThumbnails->SetFolder(dir.string());
    // The worker fills the list from its timer: wait (generously) for the movie's row.
    int movieRow = -1;
    // Events have to be processed while waiting, or the timer that fills the list wouldn't fire.
    // If the row doesn't turn up, movieRow stays -1 and the assertion below ends the test before
    // it is used as a row.
    test::PumpUntil([&] {
        for (int i = 0; i < form->m_wndThumbnails->GetItemCount(); ++i)
            if (form->m_wndThumbnails->GetItemFileName(i) == "clip.kmv") movieRow = i;
        return movieRow >= 0;
    });
    ASSERT_GE(movieRow, 0);
    dialogs.Expect(IDD_MOVIE, false);
    EXPECT_FALSE(form->OnDblClkFileList(movieRow));
    ASSERT_FALSE(dialogs.given.empty());
    // The dialog opens with the full path, joined from the thumbnail folder and the row's file
    // name. Cancel then inserts nothing.
    EXPECT_EQ(dialogs.given.back().second.String("m_strMovieFile"), Path("clip.kmv"));
    EXPECT_TRUE(g_scenarioItems.empty());
}

} // namespace
