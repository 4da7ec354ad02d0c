// The editor form's layout and the arithmetic of its own controls.
#include "orvix/model/editor_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orvix;

namespace {

TEST(EditorGeometry, LayoutPlacesEveryControl) {
    EditorLayoutInput in;
    in.width = 1200;
    in.height = 800;
    in.frameCaption = {50, 14};
    in.regionButtonSide = 40;
    in.defaultButton = {60, 24};
    auto layout = LayoutControls(in);
    struct Want {
        int id;
        LayoutRect r;
    };
    const Want want[] = {
        {IDC_FOLDER_TREE, {0, 0, 300, 400}},
        {IDC_THUMBNAILS, {0, 400, 300, 400}},
        {IDC_ITEM_LIST, {305, 0, 640, 674}},
        {IDC_DELETE, {885, 679, 50, 20}},
        {IDC_REGION_GROUP, {305, 704, 640, 92}},
        {IDC_REGION_WHOLE, {320, 724, 40, 40}},
        {IDC_REGION_UPPER, {365, 724, 40, 40}},
        {IDC_REGION_LOWER, {410, 724, 40, 40}},
        {IDC_REGION_DETAILS, {455, 724, 40, 40}},
        {IDC_EFFECT_GROUPS, {950, 0, 250, 304}},
        {IDC_EFFECTS, {950, 304, 250, 304}},
        {IDC_EFFECT_GROUP_BOX, {950, 613, 245, 183}},
        {IDC_FRAMES_CAPTION, {960, 643, 50, 14}},
        {IDC_FRAMES_SLIDER, {1020, 643, 100, 20}},
        {IDC_FRAMES_VALUE, {1125, 643, 40, 20}},
        {IDC_DELAY_SLIDER, {1020, 673, 100, 20}},
        {IDC_TOTAL_VALUE, {1020, 703, 100, 14}},
        {IDC_EFFECT_DEFAULT, {1125, 703, 60, 24}},
        {IDC_EFFECT_PREVIEW, {1020, 733, 100, 36}},
        {IDC_EFFECT_PLAY, {1125, 733, 60, 24}},
    };
    EXPECT_EQ(layout.size(), 23u);
    for (const Want& w : want) EXPECT_EQ(FindLayout(layout, w.id), w.r) << "control " << w.id;

    // Odd sizes: divisions truncate. At 599 the effect lists' 38 % would
    // leave the properties 140 of the 166 pixels they need: the lists give
    // way.
    in.width = 801;
    in.height = 599;
    layout = LayoutControls(in);
    EXPECT_EQ(FindLayout(layout, IDC_FOLDER_TREE), (LayoutRect{0, 0, 300, 299}));
    EXPECT_EQ(FindLayout(layout, IDC_ITEM_LIST), (LayoutRect{305, 0, 241, 497}));
    EXPECT_EQ(FindLayout(layout, IDC_EFFECTS), (LayoutRect{551, 214, 250, 214}));

    // Captions, values or buttons too wide for 250 pixels (a longer
    // language): the right column widens by what they need, the middle
    // narrows, and every effect control stays inside the group box.
    in.width = 1200;
    in.height = 800;
    in.frameCaption = {90, 14};
    in.defaultButton = {84, 26};
    in.valueWidth = 52;
    layout = LayoutControls(in);
    const int R = 10 + 90 + 115 + 84 + 10;
    EXPECT_EQ(FindLayout(layout, IDC_EFFECTS), (LayoutRect{1200 - R, 304, R, 304}));
    EXPECT_EQ(FindLayout(layout, IDC_ITEM_LIST), (LayoutRect{305, 0, 1200 - R - 310, 674}));
    EXPECT_EQ(FindLayout(layout, IDC_DELETE).x, 1200 - R - 65);
    const LayoutRect box = FindLayout(layout, IDC_EFFECT_GROUP_BOX);
    for (int id : {IDC_FRAMES_CAPTION, IDC_FRAMES_SLIDER, IDC_FRAMES_VALUE, IDC_DELAY_VALUE, IDC_TOTAL_VALUE,
                   IDC_EFFECT_DEFAULT, IDC_EFFECT_PREVIEW, IDC_EFFECT_PLAY}) {
        const LayoutRect r = FindLayout(layout, id);
        EXPECT_GE(r.x, box.x) << id;
        EXPECT_LE(r.x + r.width, box.x + box.width) << id;
    }
    EXPECT_EQ(FindLayout(layout, IDC_FRAMES_VALUE).width, 52);
    // Taller buttons: the rows move apart so the two buttons do not overlap.
    in.defaultButton = {84, 34};
    layout = LayoutControls(in);
    const LayoutRect def = FindLayout(layout, IDC_EFFECT_DEFAULT), play = FindLayout(layout, IDC_EFFECT_PLAY);
    EXPECT_GE(play.y, def.y + def.height);
    EXPECT_EQ(FindLayout(layout, IDC_DELAY_CAPTION).y - FindLayout(layout, IDC_FRAMES_CAPTION).y, 38);
}

// Low forms (a window at its first size with the simulation strip below,
// or a tall strip at a large zoom): the effect properties down to the
// preview and its Play button, and the region buttons, stay whole inside
// the form; the lists above them give way, and only as far as needed.
TEST(EditorGeometry, LowFormsKeepTheEffectPropertiesAndRegionButtonsWhole) {
    EditorLayoutInput in;
    in.width = 900;
    in.frameCaption = {49, 17};
    in.regionButtonSide = 50;
    in.defaultButton = {62, 26};
    const int least = EditorMinimumHeight(in);
    EXPECT_EQ(least, 2 * kEditorListLeast + 5 + 30 + 3 * 30 + 36 + kEditorBoxMargin);
    auto inside = [](const LayoutRect& r, const LayoutRect& box) {
        return r.x >= box.x && r.y >= box.y && r.x + r.width <= box.x + box.width &&
               r.y + r.height <= box.y + box.height;
    };
    for (const int height : {least, least + 1, 430, 458, 560, 700, 1000}) {
        SCOPED_TRACE("form " + std::to_string(height) + " pixels high");
        in.height = height;
        const auto layout = LayoutControls(in);
        const LayoutRect form{0, 0, in.width, height};
        const LayoutRect effects = FindLayout(layout, IDC_EFFECT_GROUP_BOX);
        const LayoutRect region = FindLayout(layout, IDC_REGION_GROUP);
        EXPECT_TRUE(inside(effects, form));
        EXPECT_TRUE(inside(region, form));
        // Their lower borders clear of the form's foot, where the sash lies.
        EXPECT_LE(effects.y + effects.height, height - kEditorBoxBottomGap);
        EXPECT_LE(region.y + region.height, height - kEditorBoxBottomGap);
        for (int id : {IDC_FRAMES_SLIDER, IDC_DELAY_SLIDER, IDC_TOTAL_VALUE, IDC_EFFECT_DEFAULT, IDC_EFFECT_PREVIEW,
                       IDC_EFFECT_PLAY})
            EXPECT_TRUE(inside(FindLayout(layout, id), effects)) << "control " << id;
        for (int id : {IDC_REGION_WHOLE, IDC_REGION_UPPER, IDC_REGION_LOWER, IDC_REGION_DETAILS})
            EXPECT_TRUE(inside(FindLayout(layout, id), region)) << "control " << id;
        // Never less than the least height's lists; never more than 38 %.
        const int lists = FindLayout(layout, IDC_EFFECTS).height;
        EXPECT_GE(lists, kEditorListLeast);
        EXPECT_LE(lists, height * 38 / 100);
        EXPECT_GE(FindLayout(layout, IDC_ITEM_LIST).height, kEditorListLeast);
        EXPECT_EQ(FindLayout(layout, IDC_EFFECTS).y, FindLayout(layout, IDC_EFFECT_GROUPS).height);
    }
}

// Narrow forms: at the least width, and wider, every control lies whole in
// the form and apart from the others, save a group's own controls inside
// its box; one pixel narrower, one would not (the region buttons run under
// the effect properties, or the item list is too narrow).
TEST(EditorGeometry, AtTheLeastWidthEveryControlIsWholeAndApart) {
    struct Case {
        const char* what;
        LayoutSize caption;
        int side;
        LayoutSize button;
        int value;
    } cases[] = {
        {"short texts, small buttons", {49, 17}, 30, {62, 26}, 40},
        {"the first size's buttons", {49, 17}, 44, {62, 26}, 40},
        {"long captions and buttons", {120, 17}, 60, {110, 34}, 64},
        {"zoom three", {147, 51}, 132, {186, 78}, 120},
    };
    auto inside = [](const LayoutRect& r, const LayoutRect& box) {
        return r.x >= box.x && r.y >= box.y && r.x + r.width <= box.x + box.width &&
               r.y + r.height <= box.y + box.height;
    };
    auto apart = [](const LayoutRect& a, const LayoutRect& b) {
        return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
    };
    auto faults = [&](const EditorLayoutInput& in) {
        std::vector<std::string> found;
        const auto layout = LayoutControls(in);
        const LayoutRect form{0, 0, in.width, in.height};
        const std::pair<int, std::vector<int>> groups[] = {
            {IDC_REGION_GROUP, {IDC_REGION_WHOLE, IDC_REGION_UPPER, IDC_REGION_LOWER, IDC_REGION_DETAILS}},
            {IDC_EFFECT_GROUP_BOX, {IDC_FRAMES_CAPTION, IDC_FRAMES_SLIDER, IDC_FRAMES_VALUE, IDC_DELAY_CAPTION,
                                    IDC_DELAY_SLIDER, IDC_DELAY_VALUE, IDC_TOTAL_CAPTION, IDC_TOTAL_VALUE,
                                    IDC_EFFECT_DEFAULT, IDC_EFFECT_PREVIEW, IDC_EFFECT_PLAY}}};
        auto groupOf = [&](int id) {
            for (const auto& [box, members] : groups)
                if (std::find(members.begin(), members.end(), id) != members.end()) return box;
            return 0;
        };
        for (const auto& [id, r] : layout) {
            if (!inside(r, form)) found.push_back(std::to_string(id) + " leaves the form");
            // Inside its box; the region buttons clear of its right border
            // by the margin.
            if (LayoutRect box = FindLayout(layout, groupOf(id)); groupOf(id)) {
                if (groupOf(id) == IDC_REGION_GROUP) box.width -= kEditorBoxMargin;
                if (!inside(r, box)) found.push_back(std::to_string(id) + " leaves its box");
            }
            for (const auto& [other, o] : layout)
                if (other > id && groupOf(id) != other && groupOf(other) != id && !apart(r, o))
                    found.push_back(std::to_string(id) + " runs into " + std::to_string(other));
        }
        if (FindLayout(layout, IDC_ITEM_LIST).width < kEditorListLeast) found.push_back("the item list is too narrow");
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorLayoutInput in;
        in.frameCaption = c.caption;
        in.regionButtonSide = c.side;
        in.defaultButton = c.button;
        in.valueWidth = c.value;
        const int least = EditorMinimumWidth(in);
        in.height = EditorMinimumHeight(in);
        for (const int width : {least, least + 1, least + 333}) {
            in.width = width;
            for (const std::string& f : faults(in)) ADD_FAILURE() << width << " pixels wide: " << f;
        }
        in.width = least - 1;
        EXPECT_FALSE(faults(in).empty()) << "the least width is more than the form needs";
    }
}

TEST(EditorGeometry, RegionButtons) {
    struct Case {
        int button, px, py, mx, my;
        ItemRegion area;
        const char* text;
        ModuleSpan details{};
    };
    const Case cases[] = {
        // Three module rows: the lower half gets the extra row.
        {1042, 256, 48, 16, 16, {0, 0, 256, 48}, "1,1 ~ 16,3"},
        {1043, 256, 48, 16, 16, {0, 0, 256, 16}, "1,1 ~ 16,1"},
        {1044, 256, 48, 16, 16, {0, 16, 256, 32}, "1,2 ~ 16,3"},
        // One row: both halves are that row.
        {1043, 128, 16, 16, 16, {0, 0, 128, 16}, "1,1 ~ 8,1"},
        {1044, 128, 16, 16, 16, {0, 0, 128, 16}, "1,1 ~ 8,1"},
        // PANELX not a multiple of MODULEX: whole is exact, halves whole modules.
        {1042, 200, 64, 32, 16, {0, 0, 200, 64}, "1,1 ~ 6,4"},
        {1043, 200, 64, 32, 16, {0, 0, 192, 32}, "1,1 ~ 6,2"},
        {1044, 200, 64, 32, 16, {0, 32, 192, 32}, "1,3 ~ 6,4"},
        {1045, 256, 64, 16, 16, {32, 16, 48, 32}, "3,2 ~ 5,3", {3, 2, 5, 3}},
        // A module size of 0 counts as 16 instead of dividing by zero.
        {1043, 64, 32, 0, 0, {0, 0, 64, 16}, "1,1 ~ 4,1"},
    };
    for (const Case& c : cases) {
        RegionChoice r = RegionForButton(c.button, c.px, c.py, c.mx, c.my, c.details);
        EXPECT_EQ(r.area, c.area) << c.button << " " << c.text;
        EXPECT_EQ(r.description, c.text);
    }
}

TEST(EditorGeometry, SliderPositionsAndKeys) {
    // The editor's channel: 100 wide, thumb 23, margins 2 and 2 -> travel 73.
    SliderScale s{100, 23, 2, 2, 4, 300};
    EXPECT_EQ(s.Travel(), 73);
    EXPECT_EQ(s.PixelOf(4), 13);
    EXPECT_EQ(s.PixelOf(300), 86);
    EXPECT_EQ(s.PosOf(13), 4);
    EXPECT_EQ(s.PosOf(86), 300);
    // Neighbouring pixels differ by about 4 values.
    EXPECT_NEAR(s.PosOf(51) - s.PosOf(50), 4, 1);
    EXPECT_EQ(s.ClampPixel(-50), 13);
    EXPECT_EQ(s.ClampPixel(500), 87);
    EXPECT_EQ(s.ClampPos(s.PosOf(87)), 300);

    SliderScale k{100, 23, 2, 2, 1, 256};
    const int keys[][3] = {{34, 250, 256}, {33, 10, 1}, {35, 5, 256}, {36, 100, 1},
                           {39, 256, 256}, {37, 1, 1},   {40, 7, 8},   {65, 7, 7}};
    for (auto& c : keys) EXPECT_EQ(k.PosAfterKey(c[0], c[1], 20), c[2]) << c[0];

    // No range or no travel: nothing divides by zero.
    SliderScale flat{100, 23, 2, 2, 5, 5};
    EXPECT_EQ(flat.PixelOf(5), 13);
    EXPECT_EQ(flat.PosOf(60), 5);
    SliderScale narrow{10, 23, 2, 2, 1, 256};
    EXPECT_EQ(narrow.Travel(), 0);
    EXPECT_EQ(narrow.PosOf(40), 1);
    EXPECT_EQ(narrow.ClampPixel(40), 13);
}

TEST(EditorGeometry, ModuleGridCellsAndFits) {
    const int grid[][6] = {
        // width, height, columns, rows -> cell, gap
        {6, 2, 6, 2, 1, 0},     {120, 40, 6, 2, 20, 1}, {5, 100, 6, 2, 1, 0},
        {300, 300, 10, 10, 30, 2}, {100, 100, 0, 0, 1, 0}, {100, 100, 0, 4, 25, 1},
    };
    for (auto& g : grid) {
        GridCells c = ModuleGridCells(g[0], g[1], g[2], g[3]);
        EXPECT_EQ(c.cell, g[4]) << g[0] << "x" << g[1] << " " << g[2] << "x" << g[3];
        EXPECT_EQ(c.gap, g[5]);
    }
    const int fits[][8] = {
        // picture, inner -> drawn size and place on the canvas
        {40, 20, 78, 78, 40, 20, 20, 30},
        {156, 78, 78, 78, 78, 39, 1, 20},
        {60000, 60000, 78, 78, 78, 78, 1, 1},
        {1, 200, 78, 78, 0, 78, 40, 1},
    };
    for (auto& f : fits) {
        FitResult r = ThumbnailPlacement(f[0], f[1], f[2], f[3]);
        EXPECT_EQ(r.width, f[4]) << f[0] << "x" << f[1];
        EXPECT_EQ(r.height, f[5]);
        EXPECT_EQ(r.x, f[6]);
        EXPECT_EQ(r.y, f[7]);
    }
    EXPECT_EQ(FitPicture(0, 10, 78, 78).width, 0);
}

TEST(EditorGeometry, RegionPreviewSelection) {
    SelRect out;
    // Dragged backwards and past the picture: normalised and clipped.
    ASSERT_TRUE(FitSelection({120, 50, -10, 10}, 100, 80, 16, 16, out));
    EXPECT_EQ(out, (SelRect{0, 10, 100, 50}));
    // A click near the right edge: minimum size ending at the edge.
    ASSERT_TRUE(FitSelection({95, 70, 95, 70}, 100, 80, 16, 16, out));
    EXPECT_EQ(out, (SelRect{84, 64, 100, 80}));
    EXPECT_FALSE(FitSelection({-40, -40, -1, -1}, 100, 80, 16, 16, out));

    EXPECT_EQ(LimitSelection({5, 5, 500, 20}, 300, 100), (SelRect{0, 5, 300, 20}));
    EXPECT_EQ(NudgeSelection({0, 0, 16, 16}, 37, 100, 80, 16, 16), (SelRect{0, 0, 16, 16}));
    EXPECT_EQ(NudgeSelection({10, 10, 30, 30}, 40, 100, 80, 16, 16), (SelRect{10, 11, 30, 31}));
    EXPECT_EQ(NudgeSelection({84, 0, 100, 16}, 39, 100, 80, 16, 16), (SelRect{84, 0, 100, 16}));

    const SelRect ref{1, 2, 3, 4};
    EXPECT_EQ(SelectionForClick(1, 100, 80, 16, 16, ref), (SelRect{0, 0, 100, 80}));
    EXPECT_EQ(SelectionForClick(2, 100, 80, 16, 16, ref), ref);
    EXPECT_EQ(SelectionForClick(0, 100, 80, 16, 16, ref), (SelRect{42, 32, 58, 48}));
}

TEST(EditorGeometry, TypeIcons) {
    const int cases[][2] = {{ITEM_IMAGE, 0}, {ITEM_BUILTIN_IMAGE, 0}, {ITEM_CHAR_LINE, 1}, {ITEM_COLOR, 2},
                            {ITEM_TAB, 12}, {ITEM_NO_ACCIDENT, 13}, {ITEM_DEPT_NO_ACCIDENT, 13},
                            {ITEM_EXTERNAL_INFO, 17}, {ITEM_MOVIE, 19}, {ITEM_EXTERNAL_OUTPUT, 21}, {0x7777, 0}};
    for (auto& c : cases) EXPECT_EQ(ItemTypeIcon(c[0]), c[1]) << c[0];
}

} // namespace
