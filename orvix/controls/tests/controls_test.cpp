// The program's own controls under Xvfb: the folder tree, the image slider
// and its events, the thumbnail list with its worker, the module grid, the
// region preview, the item list and the picture button.
#include "orvix/controls/folder_tree_ctrl.h"
#include "orvix/controls/image_push_button.h"
#include "orvix/controls/image_slider.h"
#include "orvix/controls/control_art.h"
#include "orvix/controls/item_list_ctrl.h"
#include "orvix/controls/message_box/message_box.h"
#include "orvix/controls/message_text.h"
#include "orvix/controls/module_grid_static.h"
#include "orvix/controls/region_preview_static.h"
#include "orvix/controls/sash_splitter.h"
#include "orvix/controls/thumbnail_list_ctrl.h"
#include "orvix/controls/themed_button.h"
#include "orvix/render/tests/image_package_fixture.h"
#include "platform/profile.h"
#include "orvix/model/editor_geometry.h"
#include "orvix/model/scenario_item.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/renderer.h>
#include <wx/sizer.h>
#include "orvix/controls/testing/gui_pump.h"
#include <wx/stopwatch.h>
#include <wx/utils.h>

using namespace orvix;
using namespace orvix::test;
namespace fs = std::filesystem;

namespace {

// A 24-bit BMP of w x h in one colour, written from the format alone.
void WriteBmp(const fs::path& p, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const int stride = (w * 3 + 3) & ~3;
    const uint32_t size = 54 + stride * h;
    std::vector<uint8_t> f(size, 0);
    auto u32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) f[at + k] = uint8_t(v >> (8 * k));
    };
    f[0] = 'B';
    f[1] = 'M';
    u32(2, size);
    u32(10, 54);
    u32(14, 40);
    u32(18, w);
    u32(22, h);
    f[26] = 1;
    f[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            f[54 + y * stride + x * 3] = b;
            f[54 + y * stride + x * 3 + 1] = g;
            f[54 + y * stride + x * 3 + 2] = r;
        }
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
}

struct ControlsTest : ::testing::Test {
    wxFrame* frame = nullptr;
    // What the frame heard; members, so that an event that arrives while
    // the frame goes finds them alive.
    std::vector<std::pair<std::string, int>> heard;
    std::vector<std::array<int, 4>> reports;
    int clicks = 0;
    int changes = 0;
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(0, 0), wxSize(800, 600));
        frame->Show();
        Pump();
    }
    void TearDown() override {
        frame->Destroy();
        Pump();
    }
};

TEST_F(ControlsTest, FolderTreeOpensLazilyAndSelectsPaths) {
    TempDir dir("orvix-controls", "tree");
    fs::create_directories(dir.path / "Images" / "Logos");
    fs::create_directories(dir.path / "images");  // differs only in case
    fs::create_directories(dir.path / "Other");
    fs::create_directories(dir.path / std::string("\xB0\xA1"));  // not UTF-8
    auto* tree = new CFolderTreeCtrl(frame);
    tree->Initialize(true);
    // The pictures of the theme are there once the tree has been painted:
    // 16 x 16 pictures, not blank stand-ins (their pixels differ).
    tree->SetSize(0, 0, 300, 200);
    tree->Refresh();
    wxImageList* icons = tree->GetImageList();
    ASSERT_NE(icons, nullptr);
    ASSERT_EQ(icons->GetImageCount(), 4);
    auto drawn = [icons](int i) {
        const wxImage icon = icons->GetBitmap(i).ConvertToImage();
        if (icon.GetSize() != wxSize(16, 16)) return false;
        auto pixel = [&icon](int x, int y) {
            return std::array<int, 4>{icon.GetRed(x, y), icon.GetGreen(x, y), icon.GetBlue(x, y),
                                      icon.HasAlpha() ? icon.GetAlpha(x, y) : 255};
        };
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (pixel(x, y) != pixel(0, 0)) return true;
        return false;
    };
    EXPECT_TRUE(PumpUntil([&] { return drawn(0) && drawn(1) && drawn(2) && drawn(3); }));
    EXPECT_EQ(tree->GetItemPath(tree->ComputerItem()), "/");
    EXPECT_EQ(tree->GetItemPath(tree->DesktopItem()), CFolderTreeCtrl::DesktopFolder());

    tree->Bind(wxEVT_TREE_SEL_CHANGED, [&](wxTreeEvent&) { ++changes; });
    const std::string base = dir.path.string();
    // Each part prefers the exact name, then one that differs in case.
    EXPECT_TRUE(tree->SelectPath(base + "/Images/Logos"));
    EXPECT_EQ(tree->GetSelectedPath(), base + "/Images/Logos");
    EXPECT_TRUE(tree->SelectPath(base + "/images"));
    EXPECT_EQ(tree->GetSelectedPath(), base + "/images");
    EXPECT_TRUE(tree->SelectPath(base + "/OTHER"));
    EXPECT_EQ(tree->GetSelectedPath(), base + "/Other");
    EXPECT_TRUE(tree->SelectPath(base + "/\xB0\xA1"));
    EXPECT_EQ(tree->GetSelectedPath(), base + "/\xB0\xA1");
    EXPECT_GE(changes, 4);
    // A missing part: false, the deepest found folder selected.
    EXPECT_FALSE(tree->SelectPath(base + "/Images/Nothing/Deeper"));
    EXPECT_EQ(tree->GetSelectedPath(), base + "/Images");
    EXPECT_FALSE(tree->SelectPath("relative/path"));

    // Closing forgets the children; opening again reads folders made since.
    wxTreeItemId images = tree->GetSelection();
    tree->Collapse(images);
    fs::create_directories(dir.path / "Images" / "New");
    tree->Expand(images);
    EXPECT_EQ(tree->GetChildrenCount(images, false), 2u);
    // A placeholder gives no path.
    wxTreeItemIdValue cookie;
    wxTreeItemId logos = tree->GetFirstChild(images, cookie);
    tree->Collapse(images);
    wxTreeItemId placeholder = tree->GetFirstChild(images, cookie);
    ASSERT_TRUE(placeholder.IsOk());
    EXPECT_EQ(tree->GetItemText(placeholder), "");
    EXPECT_EQ(tree->GetItemPath(placeholder), "");
    (void)logos;

    // The image folder setting: the old default and missing folders open home.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
    EXPECT_EQ(PictureFolderToOpen("C:"), home);
    EXPECT_EQ(PictureFolderToOpen(""), home);
    EXPECT_EQ(PictureFolderToOpen(base + "/missing"), home);
    EXPECT_EQ(PictureFolderToOpen(base + "/Other"), base + "/Other");
}

TEST_F(ControlsTest, SliderPostsMovingThenMovedOnRelease) {
    auto* slider = new CImageSlider(frame, 1035, wxPoint(10, 10), wxSize(100, 20));
    slider->SetChannelBitmaps(SliderChannelBitmap(false), SliderChannelBitmap(true));
    slider->SetThumbBitmaps(SliderThumbBitmap(false), SliderThumbBitmap(true));
    slider->SetRange(1, 256);
    slider->SetMargins(2, 3, 2, 0);
    slider->SetPos(10);
    EXPECT_EQ(slider->GetSize(), wxSize(100, 17));
    frame->Bind(EVT_SLIDER_MOVING, [&](wxCommandEvent& e) {
        EXPECT_EQ(e.GetId(), 1035);
        heard.push_back({"moving", e.GetInt()});
    });
    frame->Bind(EVT_SLIDER_MOVED, [&](wxCommandEvent& e) { heard.push_back({"moved", e.GetInt()}); });
    slider->SetPos(300);  // from code: clamped, nothing posted
    Pump();
    EXPECT_EQ(slider->GetPos(), 256);
    EXPECT_TRUE(heard.empty());

    auto mouse = [&](wxEventType type, int x) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, 8));
        e.m_leftDown = type != wxEVT_LEFT_UP;
        e.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(e);
    };
    mouse(wxEVT_LEFT_DOWN, 13);  // far from the thumb: jumps to the start
    mouse(wxEVT_MOTION, 13);     // same pixel: nothing more
    mouse(wxEVT_MOTION, -40);    // beyond the end: stops at the minimum
    mouse(wxEVT_MOTION, 60);
    mouse(wxEVT_LEFT_UP, 60);
    Pump();
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), (std::pair<std::string, int>{"moving", 1}));
    EXPECT_EQ(heard.back().first, "moved");
    EXPECT_EQ(heard.back().second, slider->GetPos());
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](auto& h) { return h.first == "moved"; }), 1);
    EXPECT_EQ(heard[heard.size() - 2].first, "moving");

    heard.clear();
    slider->SetPos(250);
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_PAGEDOWN;
    slider->GetEventHandler()->ProcessEvent(key);
    Pump();
    EXPECT_EQ(slider->GetPos(), 256);
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, int>>{{"moved", 256}}));
}

TEST_F(ControlsTest, ThumbnailsOfAFixtureFolder) {
    TempDir dir("orvix-controls", "thumbs");
    WriteBmp(dir.path / "wide.bmp", 40, 20, 255, 0, 0);
    WriteBmp(dir.path / "big.BMP", 160, 80, 0, 255, 0);
    std::ofstream(dir.path / "broken.jpg") << "\xFF\xD8\xFF\xE0 truncated";
    std::ofstream(dir.path / "movie.kmv") << "kmv\x02 another magic";
    std::ofstream(dir.path / "bad.kif") << "\x1F\xAB not a container";
    std::ofstream(dir.path / "notes.txt") << "x";
    auto* list = new CThumbnailListCtrl(frame, 1007, wxPoint(0, 0), wxSize(300, 400));
    list->SetImageSize(80, 80);
    list->SetFolder(dir.path.string());
    EXPECT_EQ(list->GetFolder(), dir.path.string() + "/");
    EXPECT_EQ(list->FileNames().size(), 5u);  // every picture kind, good or not
    ASSERT_TRUE(PumpUntil([&] { return !list->IsBusy(); }));
    Pump();
    ASSERT_EQ(list->GetItemCount(), 2);
    std::vector<wxString> names = {list->GetItemText(0), list->GetItemText(1)};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<wxString>{"big.BMP", "wide.bmp"}));

    // The fit: the 40 x 20 picture drawn unscaled and centred on the canvas.
    const long wide = list->GetItemText(0) == "wide.bmp" ? 0 : 1;
    wxImage img = list->GetThumbnail(wide).ConvertToImage();
    ASSERT_EQ(img.GetWidth(), 80);
    // Canvas (20, 30) sits at (21, 31) inside the 80 x 80 thumbnail.
    EXPECT_EQ(img.GetRed(21, 31), 255);
    EXPECT_EQ(img.GetGreen(21, 31), 0);
    EXPECT_EQ(img.GetRed(60, 50), 255);
    EXPECT_NE(img.GetGreen(20, 31), 0);  // just outside: the placeholder

    // Cells of equal size, row by row; a double click and Enter activate
    // the item under the mouse or the selected one.
    const wxRect first = list->GetItemRect(0), second = list->GetItemRect(1);
    EXPECT_EQ(first.GetSize(), second.GetSize());
    EXPECT_EQ(second.x, first.GetRight() + 1);
    EXPECT_EQ(second.y, first.y);
    EXPECT_EQ(list->HitTest(second.GetPosition() + wxPoint(10, 10)), 1);
    EXPECT_EQ(list->HitTest(wxPoint(first.x + 5, first.GetBottom() + 5)), -1);  // no item there
    std::vector<long> activated, selected;
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [&](wxListEvent& e) { activated.push_back(e.GetIndex()); });
    list->Bind(wxEVT_LIST_ITEM_SELECTED, [&](wxListEvent& e) { selected.push_back(e.GetIndex()); });
    wxMouseEvent down(wxEVT_LEFT_DOWN), dclick(wxEVT_LEFT_DCLICK);
    down.SetPosition(second.GetPosition() + wxPoint(10, 10));
    dclick.SetPosition(down.GetPosition());
    list->GetEventHandler()->ProcessEvent(down);
    list->GetEventHandler()->ProcessEvent(dclick);
    wxKeyEvent left(wxEVT_KEY_DOWN), enter(wxEVT_KEY_DOWN);
    left.m_keyCode = WXK_LEFT;
    enter.m_keyCode = WXK_RETURN;
    list->GetEventHandler()->ProcessEvent(left);
    list->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(selected, (std::vector<long>{1, 0}));
    EXPECT_EQ(activated, (std::vector<long>{1, 0}));
    EXPECT_EQ(list->GetItemFileName(0), list->GetItemText(0).utf8_string());
}

TEST_F(ControlsTest, FastFolderSwitchingNeverShowsAStaleItem) {
    TempDir a("orvix-controls", "switch-a"), b("orvix-controls", "switch-b");
    for (int i = 0; i < 60; ++i) WriteBmp(a.path / ("a" + std::to_string(i) + ".bmp"), 200, 150, 10, 20, 30);
    for (int i = 0; i < 3; ++i) WriteBmp(b.path / ("b" + std::to_string(i) + ".bmp"), 20, 15, 40, 50, 60);
    auto* list = new CThumbnailListCtrl(frame, 1007, wxPoint(0, 0), wxSize(300, 400));
    list->SetImageSize(80, 80);
    for (int round = 0; round < 10; ++round) {
        list->SetFolder(a.path.string());
        Pump();
        list->SetFolder(b.path.string());
    }
    ASSERT_TRUE(PumpUntil([&] { return !list->IsBusy(); }));
    Pump();
    ASSERT_EQ(list->GetItemCount(), 3);
    for (int i = 0; i < list->GetItemCount(); ++i) EXPECT_TRUE(list->GetItemText(i).StartsWith("b"));
    // Closing with a worker running joins it.
    list->SetFolder(a.path.string());
}

// A package's second versions as thumbnails, captioned with their sizes;
// an image whose second version is empty is left out; a package file that
// is not loaded shows nothing. The single picture is fitted, never enlarged.
TEST_F(ControlsTest, PackageThumbnailsAndThePackagePicture) {
    TempDir dir("orvix-controls", "kep");
    const std::vector<std::pair<TestImage, TestImage>> images = {
        {TestImage{2, 1, {0xF800, 0x001F}}, TestImage{1, 2, {0x07E0, 0xFFFF}}},
        {TestImage{3, 2, {1, 2, 3, 4, 5, 6}}, TestImage{0, 0, {}}},
        {TestImage{1, 1, {0}}, TestImage{112, 28, std::vector<uint16_t>(112 * 28, 0xF800)}},
    };
    const std::vector<uint8_t> bytes = BuildPackage(5, "Arrows", images);
    const std::string path = (dir.path / "arrows.kep").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ofstream(dir.path / "other.kep") << "not loaded";
    CImagePackageList packages;
    ASSERT_TRUE(packages.AddPackage(path));

    auto* list = new CPackageThumbnailListCtrl(frame, 1007, wxPoint(0, 0), wxSize(300, 400));
    list->SetImageSize(&packages, 80, 80);
    list->SetPackage((dir.path / "other.kep").string());
    EXPECT_EQ(list->GetPackageIndex(), -1);
    list->SetPackage(path);
    EXPECT_EQ(list->GetPackageIndex(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !list->IsBusy(); }));
    Pump();
    ASSERT_EQ(list->GetItemCount(), 2);
    std::vector<wxString> captions = {list->GetItemText(0), list->GetItemText(1)};
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, (std::vector<wxString>{"1 x 2", "112 x 28"}));

    // The destination is known once the control has painted.
    auto* picture = new CPackageImageStatic(frame, 1010, wxPoint(0, 0), wxSize(60, 60));
    auto paintedAt = [&](int image, const wxRect& want) {
        picture->SetImage(&packages, path, image);
        return PumpUntil([&] {
            picture->Refresh();
            picture->Update();
            return picture->GetDestination() == want;
        });
    };
    EXPECT_TRUE(paintedAt(2, wxRect(0, 21, 56, 14))) << "112 x 28 halved into the 56 x 56 inside";
    EXPECT_TRUE(paintedAt(0, wxRect(27, 27, 1, 2))) << "small: centred, not enlarged";
}

TEST_F(ControlsTest, ModuleGridCellsAndColours) {
    auto* grid = new CModuleGridStatic(frame, wxID_ANY, wxPoint(0, 0), wxSize(120, 40));
    // Before the counts are set: the default 6 x 2 grid.
    EXPECT_EQ(grid->CellSize(), 1);
    grid->SetColumns(6);
    grid->SetRows(2);
    EXPECT_EQ(grid->CellSize(), 20);
    EXPECT_EQ(grid->CellGap(), 1);
    grid->SetSelection(5, 2, 2, 1);
    EXPECT_EQ(grid->ColourOf(1, 0), 0x000000u);
    EXPECT_EQ(grid->ColourOf(4, 1), 0x000000u);
    EXPECT_EQ(grid->ColourOf(5, 1), 0x808080u);
    EXPECT_EQ(grid->ColourOf(0, 0), 0x808080u);
    grid->SetHover(2, 1);  // the hover mark wins over the selection
    EXPECT_EQ(grid->ColourOf(2, 1), 0x800000u);
    grid->SetSelection(1, 1, 1, 1);  // clears the hover mark
    EXPECT_EQ(grid->HoverColumn(), -1);
    grid->SetColumns(0);  // no division by zero
    grid->SetRows(0);
    EXPECT_EQ(grid->CellSize(), 1);
    grid->SetColumns(500);  // narrower than its columns
    EXPECT_EQ(grid->CellSize(), 1);
    EXPECT_EQ(grid->CellGap(), 0);
    grid->Refresh();
    grid->Update();
}

TEST_F(ControlsTest, RegionPreviewSelection) {
    TempDir dir("orvix-controls", "region");
    WriteBmp(dir.path / "wide.bmp", 300, 100, 1, 2, 3);
    auto* preview = new CRegionPreviewStatic(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, 200));
    frame->Bind(EVT_IMAGE_REGION_CHANGED, [&](wxCommandEvent& e) {
        const long wh = e.GetExtraLong();
        reports.push_back({e.GetInt() & 0xFFFF, e.GetInt() >> 16, int(wh & 0xFFFF), int(wh >> 16)});
    });
    preview->SetNotifyWindow(frame);
    preview->SetMinSize(16, 16);
    preview->SetImageSpec((dir.path / "wide.bmp").string());
    // A selection wider than the picture becomes its full width.
    preview->SetRegions(10, 10, 50, 40, 5, 5, 900, 20);
    EXPECT_EQ(preview->GetPictureRect(), wxRect(-50, 50, 300, 100));
    EXPECT_EQ(preview->GetSelection(), (SelRect{0, 5, 300, 20}));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (std::array<int, 4>{0, 5, 300, 15}));

    // Clicks on the selection that move nothing: whole, reference, centred minimum.
    preview->SetRegions(10, 10, 50, 40, 60, 20, 100, 60);
    const wxPoint inside(-50 + 80, 50 + 40);
    preview->PressAndRelease(inside, inside);
    EXPECT_EQ(preview->GetSelection(), (SelRect{0, 0, 300, 100}));
    preview->PressAndRelease(inside, inside);
    EXPECT_EQ(preview->GetSelection(), (SelRect{10, 10, 50, 40}));
    const wxPoint inRef(-50 + 30, 50 + 25);
    preview->PressAndRelease(inRef, inRef);
    EXPECT_EQ(preview->GetSelection(), (SelRect{142, 42, 158, 58}));
    // Dragging a new rectangle outside the selection.
    preview->PressAndRelease(wxPoint(-50 + 200, 50 + 5), wxPoint(-50 + 250, 50 + 80));
    EXPECT_EQ(preview->GetSelection(), (SelRect{200, 5, 250, 80}));
    // Moving it by its inside: what leaves the picture is clipped.
    preview->PressAndRelease(wxPoint(-50 + 220, 50 + 40), wxPoint(-50 + 230, 50 + 30));
    EXPECT_EQ(preview->GetSelection(), (SelRect{210, 0, 260, 70}));
    preview->Nudge(37);
    EXPECT_EQ(preview->GetSelection(), (SelRect{209, 0, 259, 70}));

    // A picture that does not load: the middle half, still reported.
    reports.clear();
    preview->SetImageSpec((dir.path / "missing.bmp").string());
    EXPECT_FALSE(preview->HasPicture());
    EXPECT_EQ(preview->GetPictureRect(), wxRect(50, 50, 100, 100));
    EXPECT_FALSE(reports.empty());
    // A package picture without packages: 16 x 16 black.
    preview->SetImageSpec("arrows.kep?image=3");
    EXPECT_TRUE(preview->HasPicture());
    EXPECT_EQ(preview->GetPictureRect().GetSize(), wxSize(16, 16));
}

TEST_F(ControlsTest, ItemListRowsAndPictureButton) {
    auto* list = new CItemListCtrl(frame);
    EXPECT_EQ(list->GetColumnCount(), 2);
    // The type names of the language fit beside their icons (100 pixels at
    // least).
    EXPECT_GE(list->GetColumnWidth(0), 100);
    for (unsigned id : ItemTypeNameIds())
        EXPECT_LE(list->GetTextExtent(wxString::FromUTF8(LoadResString(id))).x + CItemListCtrl::kNameCellExtra,
                  list->GetColumnWidth(0))
            << id;
    EXPECT_EQ(list->GetColumnWidth(1), 300);
    // Bitmap 130 cut into its 22 cells, the teal around each icon masked.
    wxImageList* icons = list->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(icons, nullptr);
    ASSERT_EQ(icons->GetImageCount(), 22);
    const wxImage cell = icons->GetBitmap(21).ConvertToImage();
    EXPECT_EQ(cell.GetSize(), wxSize(16, 16));
    EXPECT_TRUE(cell.IsTransparent(0, 0));
    EXPECT_FALSE(cell.IsTransparent(8, 8));
    EXPECT_TRUE(list->InsertRow(" 색", "Fill Color : Red", ITEM_COLOR, 0));
    EXPECT_TRUE(list->InsertRow(" 효과", "Spray", ITEM_EFFECT, 1));
    EXPECT_FALSE(list->InsertRow("x", "y", ITEM_WAIT, 5));  // past the end: refused
    EXPECT_EQ(list->GetInsertIndex(), 2);
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(list->GetInsertIndex(), 1);
    EXPECT_TRUE(list->ReplaceRow(" 대기시간", "5 ms", ITEM_WAIT, 1));
    EXPECT_EQ(list->GetItemText(1, 1), "5 ms");
    EXPECT_FALSE(list->ReplaceRow("a", "b", ITEM_WAIT, 9));
    EXPECT_FALSE(list->DeleteRowAt(2));
    EXPECT_EQ(list->RowCount(), 2);

    auto* button = new CImagePushButton(frame, 1040, wxPoint(10, 300));
    button->SetImages(PushButtonFace(0));  // only an up face
    EXPECT_EQ(button->GetSize(), wxSize(57, 21));
    button->Enable(false);
    EXPECT_EQ(button->FaceInUse(), 0);
    button->Enable(true);
    button->SetImages(PushButtonFace(0), PushButtonFace(1), PushButtonFace(2));
    button->Enable(false);
    EXPECT_EQ(button->FaceInUse(), 2);
    button->Enable(true);
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicks += e.GetId() == 1040; });
    wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
    down.SetPosition(wxPoint(5, 5));
    up.SetPosition(wxPoint(5, 5));
    button->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(button->FaceInUse(), 1);
    button->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(clicks, 1);
}

// A caption font of a pixel height has the point size wx's own font of that
// pixel height gets, for faces of every kind and heights small and large.
TEST_F(ControlsTest, CaptionFontOfAPixelHeightIsWxsOwn) {
    const struct {
        const char* face;
        int height;
    } cases[] = {{"Courier New", 16}, {"Courier New", 9},  {"Courier New", 40}, {"Arial", 12},
                 {"NanumGothic", 20}, {"Liberation Serif", 33}, {"Times New Roman", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
        const wxFont wxOwn(wxFontInfo(wxSize(0, c.height)).FaceName(c.face));
        const wxFont ours = FontOfPixelHeight(c.face, c.height);
        EXPECT_EQ(ours.GetPointSize(), wxOwn.GetPointSize());
        EXPECT_EQ(ours.GetFaceName(), wxOwn.GetFaceName());
        // Asked again: the same font.
        EXPECT_TRUE(FontOfPixelHeight(c.face, c.height) == ours);
    }
    // The picture button's caption font is that font.
    auto* button = new CImagePushButton(frame, wxID_ANY);
    EXPECT_FALSE(button->CaptionFont().IsOk());
    button->SetCaptionFont("Courier New", 16);
    EXPECT_EQ(button->CaptionFont().GetPointSize(), wxFont(wxFontInfo(wxSize(0, 16)).FaceName("Courier New")).GetPointSize());
}

} // namespace

TEST_F(ControlsTest, ThemedButtonStatesAndThePlainLook) {
    struct {
        bool disabled, pressed, hovered, isDefault, flat, flatBorder;
        ThemedButtonState want;
    } cases[] = {
        {true, true, false, false, false, false, THEME_DISABLED},  // disabled wins over pressed
        {false, true, true, false, false, false, THEME_PRESSED},
        {false, false, true, true, false, false, THEME_HOT},
        {false, false, false, true, false, false, THEME_DEFAULTED},
        {false, false, false, true, true, false, THEME_NORMAL},  // a flat default button is not checked
        {false, false, false, true, true, true, THEME_DEFAULTED},
        {false, false, false, false, false, false, THEME_NORMAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CThemedButton::StateOf(c.disabled, c.pressed, c.hovered, c.isDefault, c.flat, c.flatBorder), c.want);

    // With the plain look asked for, the button paints exactly as an icon button.
    auto memory = MakeMemoryProfile();
    IProfile* previous = SetProfile(memory.get());
    memory->WriteInt("Settings", "PlainButtons", 1);
    const CThemeApi plain;
    EXPECT_FALSE(plain.IsAppThemed());
    auto* themed = new CThemedButton(frame, wxID_ANY, "A", CIconButton::PushButton, wxPoint(0, 0), wxSize(30, 24));
    themed->SetTheme(&plain);
    auto* icon = new CIconButton(frame, wxID_ANY, "A", CIconButton::PushButton, wxPoint(40, 0), wxSize(30, 24));
    const wxImage a = themed->RenderBitmap().ConvertToImage(), b = icon->RenderBitmap().ConvertToImage();
    ASSERT_EQ(a.GetSize(), b.GetSize());
    EXPECT_EQ(0, memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * size_t(a.GetHeight()) * 3));
    // The themed look draws something else.
    memory->WriteInt("Settings", "PlainButtons", 0);
    const CThemeApi theme;
    EXPECT_TRUE(theme.IsAppThemed());
    themed->SetTheme(&theme);
    EXPECT_TRUE(themed->IsThemed());
    SetProfile(previous);
}

namespace {
// Counts the sashes the toolkit's renderer is asked to draw.
class SashCounter : public wxDelegateRendererNative {
public:
    int sashes = 0;
    void DrawSplitterSash(wxWindow* win, wxDC& dc, const wxSize& size, wxCoord position, wxOrientation orient,
                          int flags) override {
        ++sashes;
        wxDelegateRendererNative::DrawSplitterSash(win, dc, size, position, orient, flags);
    }
};
}  // namespace

// A strip below the sash that repaints many times a second costs the
// splitter nothing, while a paint over the sash still draws it; the plain
// splitter, for comparison, draws its sash at every paint of the strip.
TEST_F(ControlsTest, SashSplitterDrawsItsSashOnlyWhenItsAreaIsPainted) {
    // The toolkit makes its own renderer at the first Get, over one set
    // before it; the renderer set belongs to the toolkit until it is set back.
    wxRendererNative::Get();
    auto* counting = new SashCounter;
    SashCounter& counter = *counting;
    wxRendererNative* previous = wxRendererNative::Set(counting);
    auto count = [&](wxSplitterWindow* splitter, wxWindow* strip, bool overSash) {
        counter.sashes = 0;
        if (overSash) splitter->Refresh();
        else strip->RefreshRect(wxRect(wxPoint(0, 0), strip->GetClientSize()));
        strip->Update();
        // The toolkit paints on its frame clock: long enough for a few ticks.
        PumpUntil([] { return false; }, 150);
        return counter.sashes;
    };
    struct Case {
        bool ours;
        bool overSash;
        bool drawn;
    } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ours ? "CSashSplitter" : "wxSplitterWindow")
                                        << (c.overSash ? ", whole window" : ", strip only"));
        auto* panel = new wxPanel(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        const long style = wxSP_LIVE_UPDATE | wxSP_3DSASH | wxSP_NOBORDER;
        wxSplitterWindow* splitter = c.ours ? new CSashSplitter(panel, wxID_ANY, style)
                                            : new wxSplitterWindow(panel, wxID_ANY, wxDefaultPosition,
                                                                   wxDefaultSize, style);
        auto* top = new wxPanel(splitter);
        // As the simulation strip: a panel, and in it the window that paints.
        auto* holder = new wxPanel(splitter);
        auto* strip = new wxWindow(holder, wxID_ANY);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(strip, 1, wxEXPAND);
        holder->SetSizer(column);
        strip->SetBackgroundStyle(wxBG_STYLE_PAINT);
        strip->Bind(wxEVT_PAINT, [strip](wxPaintEvent&) {
            wxPaintDC dc(strip);
            dc.SetBrush(*wxRED_BRUSH);
            dc.DrawRectangle(wxRect(wxPoint(0, 0), strip->GetClientSize()));
        });
        splitter->SplitHorizontally(top, holder, 300);
        sizer->Add(splitter, 1, wxEXPAND);
        panel->SetSizer(sizer);
        panel->SetSize(frame->GetClientSize());
        panel->Layout();
        ASSERT_TRUE(PumpUntil([&] { return strip->IsShownOnScreen() && strip->GetClientSize().y > 0; }));
        // The first paints of the new windows are over before the count.
        PumpUntil([] { return false; }, 300);
        if (c.ours) {
            const wxRect sash = static_cast<CSashSplitter*>(splitter)->SashRect();
            EXPECT_EQ(sash.y, splitter->GetSashPosition());
            EXPECT_EQ(sash.width, splitter->GetClientSize().x);
        }
        // Several rounds, so that a paint of the splitter's own once in a
        // while would not pass for the rule.
        int sashes = 0;
        for (int i = 0; i < 3; ++i) sashes += count(splitter, strip, c.overSash) > 0 ? 1 : 0;
        if (c.drawn) EXPECT_EQ(sashes, 3);
        else EXPECT_EQ(sashes, 0);
        panel->Destroy();
        Pump();
    }
    delete wxRendererNative::Set(previous);
}

namespace {
// Where the toolkit breaks the label's lines when they wrap at `width`, as
// the label wraps them: the text of each line, with the joiners (which are
// not drawn) taken out.
std::vector<std::string> LaidOutLines(GtkLabel* label, int width) {
    std::vector<std::string> lines;
    PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(label), gtk_label_get_text(label));
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    const std::string text = pango_layout_get_text(layout);
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        const auto* line = static_cast<PangoLayoutLine*>(l->data);
        std::string part = text.substr(size_t(line->start_index), size_t(line->length));
        for (size_t at; (at = part.find("\u2060")) != std::string::npos;) part.erase(at, 3);
        lines.push_back(part);
    }
    g_object_unref(layout);
    return lines;
}
} // namespace

// A Korean message wraps at the spaces between its words, never between
// the syllables of a word, in every width the area may take; a word wider
// than the whole area still breaks rather than run past its edge.
TEST_F(ControlsTest, KoreanMessagesWrapBetweenWords) {
    const std::string message = "시뮬레이션이 끝나지 않습니다. 디렉터리가 없거나 전광판의 응답이 끝나지 않았습니다.";
    for (int width : {90, 120, 160, 220}) {
        SCOPED_TRACE(width);
        auto* area = new CMessageText(frame, wxID_ANY, wxSize(width, 20));
        area->SetMessage(wxString::FromUTF8(message));
        frame->Layout();
        Pump();
        auto* widget = static_cast<GtkWidget*>(area->GetHandle());
        while (widget && !GTK_IS_LABEL(widget) && GTK_IS_BIN(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
        ASSERT_TRUE(widget && GTK_IS_LABEL(widget));
        GtkLabel* label = GTK_LABEL(widget);
        const std::vector<std::string> lines = LaidOutLines(label, width);
        ASSERT_GT(lines.size(), 1u);
        std::string joined;
        for (const std::string& line : lines) {
            joined += line;
            // Every line but the last ends at a space (Pango keeps it on the line).
            if (&line != &lines.back()) EXPECT_EQ(line.back(), ' ') << "\"" << line << "\"";
        }
        EXPECT_EQ(joined, message);
        area->Destroy();
    }
    // The text itself is unchanged but for the joiners between syllables.
    EXPECT_EQ(KeepKoreanWordsWhole(wxString::FromUTF8("끝나지 않음 OK가")).utf8_string(),
              "끝\u2060나\u2060지 않\u2060음 OK가");
    // A word wider than the area breaks inside.
    auto* narrow = new CMessageText(frame, wxID_ANY, wxSize(40, 20));
    narrow->SetMessage(wxString::FromUTF8("디렉터리가디렉터리가디렉터리가"));
    Pump();
    EXPECT_LE(narrow->GetBestSize().x, 40);
    narrow->Destroy();
}

// A box begins its first line at its margin, whatever blanks the table
// keeps around a text for other places; lines inside keep theirs.
TEST(MessageBoxTextTest, TheTextBeginsAndEndsWithoutBlanks) {
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {" Senaryo gönderilemedi\nport 1: yanıt yok", "Senaryo gönderilemedi\nport 1: yanıt yok"},
        {" Scenario sent ", "Scenario sent"},
        {"\n  Failed\n  item 1\n", "Failed\n  item 1"},
        {" シナリオ送信失敗", "シナリオ送信失敗"},
        {" 전송 실패", "전\u2060송 실\u2060패"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageBoxText(wxString::FromUTF8(c.given)).utf8_string(), c.shown) << c.given;
}
