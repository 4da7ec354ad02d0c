// The region, region-effect, movie and built-in image dialogs under Xvfb,
// run through the editor's dialog runner with their controls driven: what
// OK returns, what it refuses, and the record the returned values make.
// The movie dialog starts a stand-in movie tool that logs how it was
// started and reports a file name back through the same-user socket.
#include "orvix/controls/module_grid_static.h"
#include "orvix/controls/region_preview_static.h"
#include "orvix/controls/sortable_list_ctrl.h"
#include "orvix/controls/thumbnail_list_ctrl.h"
#include "orvix/editor/movie_file_event.h"
#include "orvix/editor/tests/dialog_driver.h"
#include "orvix/editor/ui/active_image_dlg.h"
#include "orvix/editor/ui/area_select_dlg.h"
#include "orvix/editor/ui/builtin_image_dlg.h"
#include "orvix/editor/ui/item_dialog_environment.h"
#include "orvix/editor/ui/movie_dlg.h"
#include "orvix/model/item_dialogs.h"
#include "orvix/render/tests/image_package_fixture.h"
#include "platform/outside_messages.h"
#include "platform/picture.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <wx/spinctrl.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include "orvix/controls/testing/gui_pump.h"
#include <wx/stopwatch.h>

using namespace orvix;
using namespace orvix::test;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the caller goes on.
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A movie file: magic "kmv" 0x01, the stored length, then filler.
std::vector<uint8_t> Kmv(size_t size, long lengthDelta = 0) {
    std::vector<uint8_t> f(size, 0x5A);
    // Both numbers are stored low byte first: 0x01766D6B becomes 6B 6D 76 01. A lengthDelta other
    // than 0 makes the stored length disagree with the real one: Kmv(64, -1) is 64 bytes long but
    // claims 63.
    const uint32_t magic = 0x01766D6B, length = uint32_t(long(size) + lengthDelta);
    // The size bound allows files shorter than the eight header bytes: Kmv(5) holds the magic and
    // the lowest length byte alone.
    for (int i = 0; i < 4 && size_t(i) < size; ++i) f[size_t(i)] = uint8_t(magic >> (8 * i));
    for (int i = 0; i < 4 && size_t(4 + i) < size; ++i) f[size_t(4 + i)] = uint8_t(length >> (8 * i));
    return f;
}

// Sets the environment for one test and restores an empty one.
struct UseEnvironment {
    // The environment is global and may hold references to a test's locals. Declare this after
    // those locals, so that it is destroyed first and nothing is left pointing at them.
    explicit UseEnvironment(ItemDialogEnvironment env) { SetItemDialogEnvironment(std::move(env)); }
    ~UseEnvironment() { SetItemDialogEnvironment({}); }
};

// gtest's ASSERT macros need a function returning void, so this one uses EXPECT: a wrong dialog
// type is recorded as a failure and comes back as null.
template <class T>
T* As(CPropertyDialog* d) {
    auto* dlg = dynamic_cast<T*>(d);
    EXPECT_NE(dlg, nullptr);
    return dlg;
}

// The centre of module (column, row), 1-based, in the grid area.
wxPoint ModuleCentre(const CAreaSelectDlg* d, int column, int row) {
    // Aiming at the middle keeps the point inside the wanted module whatever cell size the dialog
    // chose: column 5 lies four whole cells and a half from the grid's left edge.
    return {d->m_rcGrid.x + (column - 1) * d->m_nCellSize + d->m_nCellSize / 2,
            d->m_rcGrid.y + (row - 1) * d->m_nCellSize + d->m_nCellSize / 2};
}

// Corners are 1-based modules, start before end. The strings and arrays stay empty.
DialogValues AreaValues(int across, int down, int x1, int y1, int x2, int y2) {
    return {{{"m_nModulesAcross", across}, {"m_nModulesDown", down}, {"m_nStartX", x1}, {"m_nStartY", y1},
             {"m_nEndX", x2}, {"m_nEndY", y2}}};
}

} // namespace

// Buttons, drags and typed numbers; OK refuses what is not a span of the
// board; the returned numbers make the region item's pixel rectangle.
TEST(PlacementDialogs, AreaSelectButtonsDragsAndTypedModules) {
    // Message boxes raised during the runs are collected in ui.messages, so the test can count and
    // read them instead of waiting for a user.
    RecordingUi ui;
    struct Case {
        const char* name;
        DialogValues in;
        std::function<void(CAreaSelectDlg*)> act;
        bool accepted;
        ModuleSpan want;
    };
    // The wanted span is start column, start row, end column, end row, and is left empty where OK
    // is refused, since it is not compared there. For three rows the lower half is rows 2 and 3,
    // the middle row included; for a single row either half is that row.
    const std::vector<Case> cases = {
        {"unchanged", AreaValues(6, 2, 2, 1, 4, 2), {}, true, {2, 1, 4, 2}},
        {"upper of 6 x 2", AreaValues(6, 2, 1, 1, 6, 2), [](CAreaSelectDlg* d) { d->OnButton(IDC_AREA_UPPER); },
         true, {1, 1, 6, 1}},
        {"lower of 6 x 2", AreaValues(6, 2, 1, 1, 6, 2), [](CAreaSelectDlg* d) { d->OnButton(IDC_AREA_LOWER); },
         true, {1, 2, 6, 2}},
        {"lower of 6 x 3", AreaValues(6, 3, 1, 1, 1, 1), [](CAreaSelectDlg* d) { d->OnButton(IDC_AREA_LOWER); },
         true, {1, 2, 6, 3}},
        {"upper of one row is the row", AreaValues(6, 1, 2, 1, 2, 1),
         [](CAreaSelectDlg* d) { d->OnButton(IDC_AREA_UPPER); }, true, {1, 1, 6, 1}},
        {"whole", AreaValues(8, 4, 2, 2, 2, 2), [](CAreaSelectDlg* d) { d->OnButton(IDC_AREA_WHOLE); }, true,
         {1, 1, 8, 4}},
        {"drag from (5,2) to (2,1)", AreaValues(6, 2, 1, 1, 1, 1),
         [](CAreaSelectDlg* d) {
             // The press is the fixed corner and the drag runs left and up, so the raw corners
             // come out reversed. The dialog has to put them in order: start column 2, end column
             // 5.
             d->MouseDown(ModuleCentre(d, 5, 2));
             EXPECT_EQ(d->m_bDragging, 1);
             d->MouseMove(ModuleCentre(d, 3, 1));
             d->MouseMove(ModuleCentre(d, 2, 1));
             d->MouseUp();
             EXPECT_EQ(d->m_bDragging, 0);
             EXPECT_EQ(Find<wxTextCtrl>(d, IDC_AREA_START_X)->GetValue(), "2");
             EXPECT_EQ(Find<wxTextCtrl>(d, IDC_AREA_END_X)->GetValue(), "5");
             // ColourOf counts from 0: (1, 0) is column 2 of row 1, inside the selection, and (5,
             // 0) is column 6, just outside columns 2 to 5.
             EXPECT_EQ(d->m_grid->ColourOf(1, 0), 0x000000u);  // selected modules are black
             EXPECT_NE(d->m_grid->ColourOf(5, 0), 0x000000u);
         },
         true, {2, 1, 5, 2}},
        {"press outside the grid, hover off the grid", AreaValues(6, 2, 1, 1, 2, 2),
         [](CAreaSelectDlg* d) {
             // Three pixels left of and above the grid, so no drag begins. The moves that follow
             // change the hovered module alone, and the span stays as it went in.
             d->MouseDown(wxPoint(d->m_rcGrid.x - 3, d->m_rcGrid.y - 3));
             EXPECT_EQ(d->m_bDragging, 0);
             d->MouseMove(ModuleCentre(d, 4, 2));
             // Hover positions count from 0, so module (4, 2) is reported as 3 and 1.
             EXPECT_EQ(d->m_grid->HoverColumn(), 3);
             EXPECT_EQ(d->m_grid->HoverRow(), 1);
             // GetRight is the last pixel still inside the rectangle; five more is clearly off the
             // grid, where the hover column becomes -1.
             d->MouseMove(wxPoint(d->m_rcGrid.GetRight() + 5, d->m_rcGrid.y));
             EXPECT_EQ(d->m_grid->HoverColumn(), -1);
         },
         true, {1, 1, 2, 2}},
        {"typed", AreaValues(6, 2, 1, 1, 1, 1),
         [](CAreaSelectDlg* d) {
             // The start row is not typed and keeps its 1, which makes the span (3, 1) to (6, 2).
             Type(d, IDC_AREA_START_X, "3");
             Type(d, IDC_AREA_END_X, "6");
             Type(d, IDC_AREA_END_Y, "2");
         },
         true, {3, 1, 6, 2}},
        {"module 0 refused", AreaValues(6, 2, 1, 1, 1, 1), [](CAreaSelectDlg* d) { Type(d, IDC_AREA_START_X, "0"); },
         false, {}},
        {"reversed refused", AreaValues(6, 2, 1, 1, 1, 1),
         [](CAreaSelectDlg* d) {
             // Both numbers lie on the board, yet start 5 is beyond end 2. Unlike the corners of a
             // drag, typed numbers are not swapped but refused.
             Type(d, IDC_AREA_START_X, "5");
             Type(d, IDC_AREA_END_X, "2");
         },
         false, {}},
        {"past the board refused", AreaValues(6, 2, 1, 1, 1, 1), [](CAreaSelectDlg* d) { Type(d, IDC_AREA_END_Y, "3"); },
         false, {}},
        {"no modules: one", AreaValues(0, 0, 1, 1, 1, 1),
         [](CAreaSelectDlg* d) {
             // Counts of 0 are taken as a board of one module, so there is still something to
             // select and the lower half is that module.
             EXPECT_EQ(d->m_box->GetLabel(), "1 x 1");
             d->OnButton(IDC_AREA_LOWER);
         },
         true, {1, 1, 1, 1}},
    };
    // Each case runs twice, first cancelled and then accepted, so the checks inside its act run
    // twice as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cancel has to leave the caller's values as they were, even though the act has already
        // changed the dialog's own.
        DialogValues cancelled = c.in;
        EXPECT_FALSE(RunScripted(IDD_AREA_SELECT, cancelled, wxID_CANCEL,
                                 [&](CPropertyDialog* d) { if (c.act) c.act(As<CAreaSelectDlg>(d)); }).ok);
        EXPECT_EQ(cancelled.ints, c.in.ints);

        DialogValues values = c.in;
        // Messages from the cancelled run and from earlier cases must not count towards this one.
        ui.messages.clear();
        const Outcome out = RunScripted(IDD_AREA_SELECT, values, wxID_OK,
                                        [&](CPropertyDialog* d) { if (c.act) c.act(As<CAreaSelectDlg>(d)); });
        EXPECT_EQ(out.ok, c.accepted);
        // A refused OK keeps the dialog open and raises exactly one box; an accepted one closes it
        // without any.
        EXPECT_EQ(out.stayedOpen, !c.accepted);
        EXPECT_EQ(ui.messages.size(), c.accepted ? 0u : 1u);
        if (!c.accepted) continue;
        EXPECT_EQ(values.Int("m_nStartX"), c.want.c1);
        EXPECT_EQ(values.Int("m_nStartY"), c.want.r1);
        EXPECT_EQ(values.Int("m_nEndX"), c.want.c2);
        EXPECT_EQ(values.Int("m_nEndY"), c.want.r2);
    }

    // The values make the item: modules of 16 x 16 on a 96 x 32 board.
    DialogValues values = AreaValues(6, 2, 1, 1, 1, 1);
    // The same backwards drag as in the case above, now followed through to the item: columns 2 to
    // 5, rows 1 to 2.
    ASSERT_TRUE(RunScripted(IDD_AREA_SELECT, values, wxID_OK, [](CPropertyDialog* d) {
                    auto* dlg = As<CAreaSelectDlg>(d);
                    dlg->MouseDown(ModuleCentre(dlg, 5, 2));
                    dlg->MouseMove(ModuleCentre(dlg, 2, 1));
                    dlg->MouseUp();
                }).ok);
    ItemDialogContext context;
    context.panelX = 96, context.panelY = 32, context.moduleX = 16, context.moduleY = 16;
    ScenarioItem item = NewItem(ITEM_REGION);
    ASSERT_TRUE(ApplyDialogValues(values, context, item));
    // Modules become pixels: x is (2 - 1) * 16 = 16 and the width (5 - 2 + 1) * 16 = 64. Row 1
    // starts at 0, and two rows give the height 32.
    EXPECT_EQ(item.region.x, 16);
    EXPECT_EQ(item.region.y, 0);
    EXPECT_EQ(item.region.width, 64);
    EXPECT_EQ(item.region.height, 32);
}

// The picture, its play time and the selection: arrow keys move the
// selection unless the play time is typed; a time beyond 16 bits is
// refused; ".." shows the chosen picture; the values make the item.
TEST(PlacementDialogs, ActiveImagePictureTimeAndSelection) {
    RecordingUi ui;
    TempDir dir("orvix-placement", "active");
    Picture picture;
    // The size matches the reference rectangle of the values below, 200 by 100.
    ASSERT_TRUE(picture.Create(200, 100));
    const std::string first = (dir.path / "first.bmp").string(), second = (dir.path / "second picture.bmp").string();
    ASSERT_TRUE(picture.SaveBmp(first));
    ASSERT_TRUE(picture.SaveBmp(second));
    std::vector<std::string> asked;
    ItemDialogEnvironment env;
    // The replacement notes what it was asked, so the test can check both the number of calls and
    // the wildcard. It captures by reference, which is why these locals must outlive the
    // environment.
    env.chooseFile = [&](int id, const std::string& wildcard, const std::string&) {
        asked.push_back(std::to_string(id) + " " + wildcard);
        return second;
    };
    UseEnvironment use(env);
    // Rectangles are left, top, right, bottom: the selection {10, 20, 90, 60} is 80 by 40 at (10,
    // 20).
    auto in = [&](int playTime) {
        DialogValues v;
        v.strings["m_strImagePath"] = first;
        v.ints = {{"m_nAreaWidth", 64}, {"m_nAreaHeight", 32}, {"m_nPlayTime", playTime}};
        v.arrays["m_rcReference"] = {0, 0, 200, 100};
        v.arrays["m_rcSelection"] = {10, 20, 90, 60};
        return v;
    };

    // Unchanged OK gives back what went in.
    DialogValues same = in(1000);
    ASSERT_TRUE(RunScripted(IDD_ACTIVE_IMAGE, same, wxID_OK, [](CPropertyDialog* d) {
                    EXPECT_TRUE(As<CActiveImageDlg>(d)->m_preview->HasPicture());
                }).ok);
    EXPECT_EQ(same.Int("m_nPlayTime"), 1000);
    EXPECT_EQ(same.Array("m_rcSelection"), (std::vector<uint32_t>{10, 20, 90, 60}));
    EXPECT_EQ(same.Array("m_rcReference"), (std::vector<uint32_t>{0, 0, 200, 100}));

    // Arrow keys, then the play-time edit keeps them.
    DialogValues moved = in(1000);
    ASSERT_TRUE(RunScripted(IDD_ACTIVE_IMAGE, moved, wxID_OK, [](CPropertyDialog* d) {
                    auto* dlg = As<CActiveImageDlg>(d);
                    // One key press moves the whole selection by one pixel: left 10 and right 90
                    // become 11 and 91, top 20 and bottom 60 become 21 and 61. The size stays 80
                    // by 40.
                    EXPECT_TRUE(dlg->OnArrowKey(WXK_RIGHT));
                    EXPECT_TRUE(dlg->OnArrowKey(WXK_DOWN));
                    EXPECT_EQ(dlg->m_lblPosition->GetLabel(), "11,21 (80x40)");
                    // While the flag is 0 the key is refused and the selection stays put. The
                    // final array proves it: a second step right would have made it 12 and 92.
                    dlg->m_bArrowKeys = 0;  // what the edit's focus does
                    EXPECT_FALSE(dlg->OnArrowKey(WXK_RIGHT));
                    dlg->m_bArrowKeys = 1;
                    // With the flag on again, a key that is no arrow is still refused.
                    EXPECT_FALSE(dlg->OnArrowKey('A'));
                    // The largest value that fits in 16 bits, and so the last one OK accepts.
                    Type(d, CActiveImageDlg::IDC_PLAY_TIME, "65535");
                }).ok);
    EXPECT_EQ(moved.Array("m_rcSelection"), (std::vector<uint32_t>{11, 21, 91, 61}));
    EXPECT_EQ(moved.Int("m_nPlayTime"), 65535);

    // 99999 would wrap in the record: refused with the range message.
    DialogValues tooLong = in(1000);
    ui.messages.clear();
    const Outcome refused = RunScripted(IDD_ACTIVE_IMAGE, tooLong, wxID_OK, [](CPropertyDialog* d) {
        // Sixteen bits would keep 99999 - 65536 = 34463, a wrong time that looks plausible, hence
        // the refusal before anything is stored.
        Type(d, CActiveImageDlg::IDC_PLAY_TIME, "99999");
    });
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.stayedOpen);
    EXPECT_EQ(ui.messages.size(), 1u);

    // ".." shows the chosen picture's path.
    DialogValues browsed = in(500);
    ASSERT_TRUE(RunScripted(IDD_ACTIVE_IMAGE, browsed, wxID_OK, [&](CPropertyDialog* d) {
                    auto* dlg = As<CActiveImageDlg>(d);
                    // Calls the handler directly; the environment's chooseFile answers with the
                    // second picture, so no file dialog opens.
                    dlg->OnBrowse();
                    EXPECT_EQ(Find<wxTextCtrl>(d, CActiveImageDlg::IDC_IMAGE_PATH)->GetValue().utf8_string(), second);
                    EXPECT_TRUE(dlg->m_preview->HasPicture());
                }).ok);
    EXPECT_EQ(browsed.String("m_strImagePath"), second);
    ASSERT_EQ(asked.size(), 1u);
    // The wildcard still ends in '|', because ChooseItemDialogFile hands it to the replacement
    // before trimming it for the toolkit's dialog. The text before the blank is the dialog id.
    EXPECT_EQ(asked[0], "217 그림 파일|*.bmp;*.jpg;*.gif;*.kif|");

    // The record of the returned values.
    ItemDialogContext context;
    ScenarioItem item = NewItem(ITEM_REGION_EFFECT);
    ASSERT_TRUE(ApplyDialogValues(moved, context, item));
    // The moved selection becomes the end of the effect, with sizes taken from its edges: 91 - 11
    // = 80 and 61 - 21 = 40. The reference rectangle gives the start, 200 wide.
    EXPECT_EQ(item.panZoom.endX, 11);
    EXPECT_EQ(item.panZoom.endY, 21);
    EXPECT_EQ(item.panZoom.endWidth, 80);
    EXPECT_EQ(item.panZoom.endHeight, 40);
    EXPECT_EQ(item.panZoom.startWidth, 200);
    EXPECT_EQ(item.panZoom.duration, 65535);
}

// Choosing a file: only a ".kmv" whose header is right replaces the shown
// one; other media are ignored, short and damaged files named in a box.
TEST(PlacementDialogs, MovieFileChoiceChecksTheHeader) {
    RecordingUi ui;
    TempDir dir("orvix-placement", "movie");
    const fs::path good = dir.path / "good.kmv", shortByOne = dir.path / "short.kmv", tiny = dir.path / "tiny.kmv",
                   magic = dir.path / "magic.kmv", avi = dir.path / "clip.avi";
    // One file for each way the check can end. The short one claims 63 bytes but has 64, and the
    // tiny one stops inside its header.
    WriteBytes(good, Kmv(64));
    WriteBytes(shortByOne, Kmv(64, -1));
    WriteBytes(tiny, Kmv(5));
    std::vector<uint8_t> wrong = Kmv(64);
    // The last magic byte becomes 2 instead of 1, while the length stays right, so the magic alone
    // causes the refusal.
    wrong[3] = 2;
    WriteBytes(magic, wrong);
    // The content is a valid movie, so what makes the dialog ignore this file is its extension.
    WriteBytes(avi, Kmv(64));
    std::string chosen;
    ItemDialogEnvironment env;
    // Capturing chosen by reference lets the loop below change the answer without setting the
    // environment again.
    env.chooseFile = [&](int id, const std::string& wildcard, const std::string& name) {
        EXPECT_EQ(id, IDD_MOVIE);
        EXPECT_EQ(wildcard, LoadResString(61550));
        EXPECT_EQ(name, "*.kmv");
        return chosen;
    };
    UseEnvironment use(env);
    struct Case {
        fs::path file;
        bool taken;
        std::string message;
    };
    // The Korean text begins with its particle, written onto the name.
    const std::string unsupported = LoadResString(61551);
    // A file that cannot be opened gets a text of its own, apart from the one for a bad header. An
    // ignored file gives no message at all.
    const std::vector<Case> cases = {
        {good, true, ""},
        {shortByOne, false, "'" + shortByOne.string() + "'" + unsupported},
        {tiny, false, "'" + tiny.string() + "'" + unsupported},
        {magic, false, "'" + magic.string() + "'" + unsupported},
        {avi, false, ""},
        {dir.path / "missing.kmv", false, "'" + (dir.path / "missing.kmv").string() + "' Couldn't Open."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        ui.messages.clear();
        chosen = c.file.string();
        // The dialog does not check a path it is loaded with, so this made-up name can stand in
        // the label and show whether a refused choice left it alone.
        DialogValues values{{{"m_nRepeat", 3}}, {{"m_strMovieFile", "before.kmv"}}, {}};
        ASSERT_TRUE(RunScripted(IDD_MOVIE, values, wxID_OK, [&](CPropertyDialog* d) {
                        As<CMovieDlg>(d)->OnKmvFile();
                        // The label is checked while the dialog is open and the value after OK,
                        // because the two are set separately and must agree.
                        EXPECT_EQ(Find<wxStaticText>(d, CMovieDlg::IDC_MOVIE_FILE)->GetLabel().utf8_string(),
                                  c.taken ? c.file.string() : "before.kmv");
                    }).ok);
        EXPECT_EQ(values.String("m_strMovieFile"), c.taken ? c.file.string() : "before.kmv");
        EXPECT_EQ(values.Int("m_nRepeat"), 3);
        if (c.message.empty()) {
            EXPECT_TRUE(ui.messages.empty());
        } else {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, c.message);
            EXPECT_EQ(ui.messages[0].caption, "Orvix");
        }
    }

    // The repeat count is held to 1..100; the values make the movie item.
    DialogValues values{{{"m_nRepeat", 500}}, {{"m_strMovieFile", good.string()}}, {}};
    // The 500 is clamped when the control is filled, so 100 is what the user sees; the 7 set
    // afterwards is what OK returns.
    ASSERT_TRUE(RunScripted(IDD_MOVIE, values, wxID_OK, [](CPropertyDialog* d) {
                    EXPECT_EQ(Find<wxSpinCtrl>(d, CMovieDlg::IDC_REPEAT)->GetValue(), 100);
                    Find<wxSpinCtrl>(d, CMovieDlg::IDC_REPEAT)->SetValue(7);
                }).ok);
    EXPECT_EQ(values.Int("m_nRepeat"), 7);
    ScenarioItem item = NewItem(ITEM_MOVIE);
    ASSERT_TRUE(ApplyDialogValues(values, ItemDialogContext{}, item));
    // The item keeps the whole path and, beside it, the bare file name.
    EXPECT_EQ(item.tail.moviePath, good.string());
    EXPECT_EQ(item.tail.movieName, "good.kmv");
    EXPECT_EQ(item.tail.repeatCount, 7u);
}

// The movie tool is started with the file's name as its one argument and
// the file's folder as its working folder (blanks, ';' and '$()' stay in
// place), not waited for; the name it reports through the socket reaches
// the open dialog after the same check, and only while it is open.
TEST(PlacementDialogs, MovieToolStartAndReportedName) {
    RecordingUi ui;
    TempDir dir("orvix-placement", "tool");
    const fs::path toolDir = dir.path / "Movaro", runtime = dir.path / "run",
                   movieDir = dir.path / "a b;$(touch pwned)", log = dir.path / "tool.log";
    fs::create_directories(toolDir);
    fs::create_directories(runtime);
    // The runtime folder is to belong to its owner alone, as the XDG rules ask, and the socket of
    // this test is meant to live there.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(movieDir);
    // The stub takes the tool's place under the name the dialog looks for. Being a link, it also
    // needs the installed check to follow links.
    fs::create_symlink(MOVIE_TOOL_STUB, toolDir / "Movaro");
    const fs::path movie = movieDir / "film one.kmv", reported = dir.path / "edited.kmv",
                   damaged = dir.path / "damaged.kmv";
    WriteBytes(movie, Kmv(40));
    WriteBytes(reported, Kmv(48));
    // Claims 49 bytes but has 48, so the header check refuses it.
    WriteBytes(damaged, Kmv(48, 1));

    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the text getenv pointed to. Later oldRuntime is
    // just tested for null.
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    // Set before the listener starts, so that it and the stub, which inherits these variables,
    // agree on the socket's path.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("ORVIX_STUB_LOG", log.c_str(), 1);
    setenv("ORVIX_STUB_REPLY", reported.c_str(), 1);

    wxWindow* movieDialog = nullptr;
    ItemDialogEnvironment env;
    env.movieDir = toolDir.string() + "/";
    env.movieDialog = &movieDialog;
    UseEnvironment use(env);

    // The frame's side: the socket, and each message forwarded on the
    // user-interface thread to whichever movie dialog is open.
    COutsideMessageListener listener;
    std::string error;
    std::atomic<int> received{0};
    ASSERT_TRUE(listener.Start(OutsideMessageSocketPath(), [&](std::vector<uint8_t> bytes) {
        // The bytes are copied into the queued call, since the callback's own parameter is gone
        // when it runs. The slot is read at that later moment, so a dialog closed in between is
        // seen as null.
        wxTheApp->CallAfter([&, bytes] {
            ForwardMovieFileName(movieDialog, bytes);
            ++received;
        });
    }, error)) << error;

    auto readLog = [&] {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };

    DialogValues values{{{"m_nRepeat", 2}}, {{"m_strMovieFile", movie.string()}}, {}};
    ASSERT_TRUE(RunScripted(IDD_MOVIE, values, wxID_OK, [&](CPropertyDialog* d) {
                    auto* dlg = As<CMovieDlg>(d);
                    // The constructor has filled the slot by the time the script gets the dialog.
                    EXPECT_EQ(movieDialog, dlg);
                    // An ASSERT that fails in here leaves this lambda, not the test; the checks
                    // after RunScripted still run.
                    ASSERT_TRUE(dlg->OnMovieEditor());
                    // The stub writes its log under another name and renames it, so once the log
                    // exists it is complete.
                    ASSERT_TRUE(PumpUntil([&] { return fs::exists(log) && received.load() >= 1; }));
                    // A forwarded message is not yet a taken one, so the wait is for the member
                    // itself to change.
                    ASSERT_TRUE(PumpUntil([&] { return dlg->m_strMovieFile == reported.string(); }));
                    EXPECT_EQ(dlg->m_lblFile->GetLabel().utf8_string(), reported.string());
                    // A name that fails the check changes nothing.
                    const std::string bad = damaged.string();
                    // True says that the name was passed on to an open dialog, not that the file
                    // was accepted; the refusal shows up later as a message.
                    EXPECT_TRUE(ForwardMovieFileName(movieDialog, std::vector<uint8_t>(bad.begin(), bad.end())));
                    ASSERT_TRUE(PumpUntil([&] { return !ui.messages.empty(); }));
                    EXPECT_EQ(dlg->m_strMovieFile, reported.string());
                    // An empty message and one a byte over the limit are turned away even though a
                    // dialog is open.
                    EXPECT_FALSE(ForwardMovieFileName(movieDialog, {}));
                    EXPECT_FALSE(ForwardMovieFileName(movieDialog, std::vector<uint8_t>(OUTSIDE_MESSAGE_MAX + 1, 'a')));
                }).ok);
    // The path is split: the file name is the single argument and its folder the working folder,
    // blanks and all.
    EXPECT_EQ(readLog(), "argc=1\narg=film one.kmv\ncwd=" + movieDir.string() + "\n");
    // A shell reading the folder's name would have run the touch inside it and left this file
    // behind.
    EXPECT_FALSE(fs::exists(movieDir / "pwned"));
    EXPECT_FALSE(fs::exists(dir.path / "pwned"));
    EXPECT_EQ(values.String("m_strMovieFile"), reported.string());
    // The one box is for the damaged file; the good name raised none.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "'" + damaged.string() + "'" + LoadResString(61551));
    // Closed: the slot is empty, so a reported name goes nowhere.
    EXPECT_EQ(movieDialog, nullptr);
    EXPECT_FALSE(ForwardMovieFileName(movieDialog, {'x'}));

    // No file: no argument, the caller's folder.
    fs::remove(log);
    // Without a reply set, the second stub logs its start and sends nothing, and the path stays
    // empty.
    unsetenv("ORVIX_STUB_REPLY");
    DialogValues empty;
    ASSERT_TRUE(RunScripted(IDD_MOVIE, empty, wxID_OK, [&](CPropertyDialog* d) {
                    EXPECT_TRUE(As<CMovieDlg>(d)->m_btnEditor->IsEnabled());
                    EXPECT_FALSE(As<CMovieDlg>(d)->m_lblNoEditor->IsShown());
                    ASSERT_TRUE(As<CMovieDlg>(d)->OnMovieEditor());
                    ASSERT_TRUE(PumpUntil([&] { return fs::exists(log); }));
                }).ok);
    // An empty path gives no argument, and the tool starts in the test's own current folder.
    EXPECT_EQ(readLog(), "argc=0\ncwd=" + fs::current_path().string() + "\n");

    // A tool that is not there: the button greyed and the dialog saying
    // what the tool is and where it is looked for; started anyway, a
    // message naming it and the reason.
    ui.messages.clear();
    // Replaces the environment in the middle of the test; the guard declared above still clears it
    // at the end.
    SetItemDialogEnvironment({nullptr, {}, (dir.path / "nowhere/").string(), &movieDialog, {}});
    DialogValues missing;
    RunScripted(IDD_MOVIE, missing, wxID_CANCEL, [&](CPropertyDialog* d) {
        auto* movie = As<CMovieDlg>(d);
        EXPECT_FALSE(movie->m_btnEditor->IsEnabled());
        EXPECT_TRUE(movie->m_lblNoEditor->IsShown());
        const std::string note = movie->m_lblNoEditor->GetLabel().utf8_string();
        EXPECT_NE(note.find("Movaro"), std::string::npos) << note;
        EXPECT_NE(note.find((dir.path / "nowhere/Movaro").string()), std::string::npos) << note;
        // A greyed button cannot be clicked, so the handler is called directly to reach the failed
        // start.
        EXPECT_FALSE(movie->OnMovieEditor());
    });
    // Building the dialog without the tool raises no box, as the note is enough; the single
    // message comes from the start that failed.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find((dir.path / "nowhere/Movaro").string()), std::string::npos);
    EXPECT_NE(ui.messages[0].text.find(std::strerror(ENOENT)), std::string::npos);

    // The listener's callback refers to locals of this test, so it is stopped before they go out
    // of scope.
    listener.Stop();
    unsetenv("ORVIX_STUB_LOG");
    // A variable that was not set before is removed again, since set but empty is not the same to
    // a program that reads it.
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

// Packages in the list, pictures of the chosen one as thumbnails: an
// unknown key shows the first package, an index beyond the package its
// last picture, an empty package selects nothing; the values make the item.
TEST(PlacementDialogs, BuiltInImagePackagesAndPictures) {
    RecordingUi ui;
    TempDir dir("orvix-placement", "kep");
    // Picture i is a pair, (4 + i) by 2 and (8 + i) by 3, with one 16-bit value for each pixel.
    // The differing sizes show which picture of which pair the dialog measures.
    std::vector<std::pair<TestImage, TestImage>> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back({TestImage{uint16_t(4 + i), 2, std::vector<uint16_t>(size_t(2 * (4 + i)), 0xF800)},
                          TestImage{uint16_t(8 + i), 3, std::vector<uint16_t>(size_t(3 * (8 + i)), 0x07E0)}});
    const std::vector<std::pair<TestImage, TestImage>> two = {
        {TestImage{2, 1, {1, 2}}, TestImage{2, 1, {3, 4}}},
        {TestImage{1, 1, {5}}, TestImage{5, 4, std::vector<uint16_t>(20, 0x001F)}},
    };
    const std::string arrows = (dir.path / "arrows.kep").string(), signs = (dir.path / "signs.kep").string(),
                      none = (dir.path / "none.kep").string();
    // The keys 5, 9 and 12 differ from the rows 0, 1 and 2, so a key mistaken for a row would be
    // noticed.
    WriteBytes(arrows, BuildPackage(5, "Arrows", two));
    WriteBytes(signs, BuildPackage(9, "Signs", twelve));
    WriteBytes(none, BuildPackage(12, "Empty", {}));
    CImagePackageList packages;
    ASSERT_TRUE(packages.AddPackage(arrows));
    ASSERT_TRUE(packages.AddPackage(signs));
    ASSERT_TRUE(packages.AddPackage(none));
    ItemDialogEnvironment env;
    // The environment holds a bare pointer, so the list is declared before the guard and outlives
    // it.
    env.packages = &packages;
    UseEnvironment use(env);

    struct Case {
        const char* name;
        int key, index;
        std::function<void(CBuiltInImageDlg*)> act;
        int row, wantKey, wantIndex;
        std::string path;
    };
    // With -1 and -1 the first package and its picture 0 are shown. The unknown key 77 falls back
    // to the first package too, yet keeps its index 1, which that package has.
    const std::vector<Case> cases = {
        {"nothing chosen yet", -1, -1,
         [](CBuiltInImageDlg* d) {
             EXPECT_EQ(d->m_listPackages->GetItemCount(), 3);
             EXPECT_EQ(d->m_listPackages->GetItemText(1), "Signs");
             EXPECT_EQ(d->m_thumbnails->GetItemCount(), 2);
             EXPECT_EQ(d->m_lblCode->GetLabel(), "0");
             EXPECT_EQ(d->m_lblWidth->GetLabel(), "2");
             EXPECT_EQ(d->m_lblHeight->GetLabel(), "1");
         },
         0, 5, 0, arrows},
        {"index 50 of 12", 9, 50,
         [](CBuiltInImageDlg* d) {
             // Index 50 is pulled back to 11, the last of twelve. The width 19 is 8 + 11, so the
             // labels describe the second picture of the pair; the first would be 15 wide.
             EXPECT_EQ(d->m_thumbnails->GetItemCount(), 12);
             EXPECT_EQ(d->m_lblCode->GetLabel(), "11");
             EXPECT_EQ(d->m_lblWidth->GetLabel(), "19");
         },
         1, 9, 11, signs},
        {"unknown key", 77, 1, {}, 0, 5, 1, arrows},
        {"another package and picture", 5, 1,
         [](CBuiltInImageDlg* d) {
             d->m_listPackages->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
             // The dialog has to follow the list's selection by itself, without being told the
             // row.
             EXPECT_EQ(d->m_nPackageRow, 1);
             // A click on the fifth cell, as the user gives it.
             wxMouseEvent click(wxEVT_LEFT_DOWN);
             // Items count from 0, so 4 is the fifth. The click goes to the middle of its cell,
             // clear of the borders.
             const wxRect cell = d->m_thumbnails->GetItemRect(4);
             click.SetPosition(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2));
             // ProcessEvent handles the click before it returns, so the label can be checked at
             // once.
             d->m_thumbnails->GetEventHandler()->ProcessEvent(click);
             EXPECT_EQ(d->m_lblCode->GetLabel(), "4");
         },
         1, 9, 4, signs},
        {"empty package", 12, 0, [](CBuiltInImageDlg* d) { EXPECT_EQ(d->m_thumbnails->GetItemCount(), 0); }, 2, 12,
         -1, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the key and the index go in; the row and the package's path are worked out by the
        // dialog.
        DialogValues values{{{"m_nPackageKey", c.key}, {"m_nImageIndex", c.index}}, {}, {}};
        ASSERT_TRUE(RunScripted(IDD_BUILTIN_IMAGE, values, wxID_OK, [&](CPropertyDialog* d) {
                        if (c.act) c.act(As<CBuiltInImageDlg>(d));
                    }).ok);
        EXPECT_EQ(values.Int("m_nPackageRow"), c.row);
        EXPECT_EQ(values.Int("m_nPackageKey"), c.wantKey);
        EXPECT_EQ(values.Int("m_nImageIndex"), c.wantIndex);
        EXPECT_EQ(values.String("m_strPackagePath"), c.path);
        ScenarioItem item = NewItem(ITEM_BUILTIN_IMAGE);
        // An empty package passes OK with index -1, but there is no picture to place, so making
        // the item must fail.
        const bool made = ApplyDialogValues(values, ItemDialogContext{}, item);
        EXPECT_EQ(made, c.wantIndex >= 0);
        if (made) {
            // In the item the package's key goes into value and the picture's index into code.
            EXPECT_EQ(item.images[0].value, uint32_t(c.wantKey));
            EXPECT_EQ(item.images[0].code, c.wantIndex);
            EXPECT_EQ(item.images[0].path, c.path);
        }
    }
    // Unknown keys, indexes past the end and empty packages are settled without a message box.
    EXPECT_TRUE(ui.messages.empty());
}
