// The arithmetic of the editor's form and of its own controls, kept apart
// from the windows so that it is tested without a display: where every
// control of the form goes, the region of each region button, the image
// slider's position and pixel, the module grid's cells, the fit of a
// thumbnail and the region preview's selection rules.
#pragma once

#include "scenario_item.h"

#include <string>
#include <vector>

namespace orvix {

struct LayoutRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LayoutRect&) const = default;
};

// Control ids of the editor's form.
enum EditorControlId : int {
    IDC_FOLDER_TREE = 1009,
    IDC_THUMBNAILS = 1007,
    IDC_ITEM_LIST = 1008,
    IDC_DELETE = 1040,
    IDC_REGION_GROUP = 1041,
    IDC_REGION_WHOLE = 1042,
    IDC_REGION_UPPER = 1043,
    IDC_REGION_LOWER = 1044,
    IDC_REGION_DETAILS = 1045,
    IDC_EFFECT_GROUPS = 1017,
    IDC_EFFECTS = 1011,
    IDC_EFFECT_GROUP_BOX = 1028,
    IDC_FRAMES_CAPTION = 1029,
    IDC_FRAMES_SLIDER = 1035,
    IDC_FRAMES_VALUE = 1014,
    IDC_DELAY_CAPTION = 1030,
    IDC_DELAY_SLIDER = 1036,
    IDC_DELAY_VALUE = 1015,
    IDC_TOTAL_CAPTION = 1031,
    IDC_TOTAL_VALUE = 1016,
    IDC_EFFECT_DEFAULT = 1010,
    IDC_EFFECT_PREVIEW = 1026,
    IDC_EFFECT_PLAY = 1108,
};

struct LayoutSize {
    int width = 0, height = 0;
};

// What the layout takes from the controls themselves.
struct EditorLayoutInput {
    int width = 0, height = 0;   // the form's client size
    LayoutSize frameCaption;     // the captions' size (1029, 1030, 1031: the widest)
    int regionButtonSide = 0;    // current width of the whole-board button
    LayoutSize defaultButton;    // size of the default and play buttons (1010, 1108)
    int valueWidth = 40;         // the frames and delay values' width (40 at least)
};

// Every control's place, keyed by control id, in the order they are moved.
// The effect properties (down to the preview and its Play button) and the
// region buttons always lie whole inside the form: in a low form the lists
// above them give way.
std::vector<std::pair<int, LayoutRect>> LayoutControls(const EditorLayoutInput& in);
// The height below which the form's lists would shrink under
// kEditorListLeast pixels (the effect lists, the item list), where the
// window gives the form no more.
int EditorMinimumHeight(const EditorLayoutInput& in);
// The width below which a control of the form would no longer be whole:
// the region buttons would run under the effect properties, or the item
// list would shrink under kEditorListLeast pixels.
int EditorMinimumWidth(const EditorLayoutInput& in);
// The least height of a list in that minimum (a heading and two rows), and
// the margin under the controls of a group box.
inline constexpr int kEditorListLeast = 80;
inline constexpr int kEditorBoxMargin = 10;
// The room under the group boxes, taken from the margin under their
// controls: their lower border reads apart from the sash of the simulation
// strip right below the form.
inline constexpr int kEditorBoxBottomGap = 4;
// The place of one control in a layout; a zero rectangle when absent.
LayoutRect FindLayout(const std::vector<std::pair<int, LayoutRect>>& layout, int id);

// A region item made by a region button.
struct RegionChoice {
    ItemRegion area;          // left, top, width, height in board pixels
    std::string description;  // "first col,first row ~ last col,last row"
};

// The details button's chosen modules (1-based, inclusive).
struct ModuleSpan {
    int c1 = 1, r1 = 1, c2 = 1, r2 = 1;
};

// The region of button 1042 (whole), 1043 (upper half), 1044 (lower half)
// or 1045 (details, from `details`) on a board of panelX x panelY pixels
// in modules of moduleX x moduleY. Module sizes below 1 count as 16.
RegionChoice RegionForButton(int button, int panelX, int panelY, int moduleX, int moduleY,
                             const ModuleSpan& details = {});

// The image slider: a horizontal travel of a thumb over a channel.
struct SliderScale {
    int width = 0;  // channel width
    int thumbWidth = 0;
    int marginLeft = 0, marginRight = 0;
    int min = 0, max = 100;

    // Travel in pixels (never below 0).
    int Travel() const;
    // The thumb centre's pixel of a position.
    int PixelOf(int pos) const;
    // The position under a thumb centre pixel (min when there is no travel
    // or no range).
    int PosOf(int pixel) const;
    // A mouse x moved into the thumb centre's travel.
    int ClampPixel(int x) const;
    // Clamped to the maximum first, then to the minimum.
    int ClampPos(int pos) const;
    // The position after key `code` (33 Page Up .. 40 Down) from `pos`;
    // `page` is the page step. Other keys leave it.
    int PosAfterKey(int code, int pos, int page) const;
};

// The module grid: cell size and gap of a control of `width` x `height`
// showing `columns` x `rows` modules.
struct GridCells {
    int cell = 1, gap = 0;
};
GridCells ModuleGridCells(int width, int height, int columns, int rows);

// A picture of pw x ph fitted into an area of aw x ah without enlarging it:
// its drawn size and its offset in the area (centred).
struct FitResult {
    int width = 0, height = 0, x = 0, y = 0;
};
FitResult FitPicture(int pw, int ph, int aw, int ah);
// A thumbnail canvas of innerW x innerH: the picture drawn at the fit
// offset plus 1.
FitResult ThumbnailPlacement(int pw, int ph, int innerW, int innerH);

// The region preview's selection, in picture pixels (left, top, right,
// bottom, right and bottom exclusive).
struct SelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SelRect&) const = default;
};
// A dragged or clicked rectangle (relative to the picture) normalised,
// clipped to the picture and grown to the minimum size without leaving it.
// False when it misses the picture.
bool FitSelection(SelRect r, int pictureW, int pictureH, int minW, int minH, SelRect& out);
// A selection wider or taller than the picture becomes the full width or
// height.
SelRect LimitSelection(SelRect r, int pictureW, int pictureH);
// Arrow key nudge (37 left, 38 up, 39 right, 40 down) with the clamp and
// the minimum size.
SelRect NudgeSelection(SelRect r, int keyCode, int pictureW, int pictureH, int minW, int minH);
// A click on the selection that did not move it: the counter goes
// 0 -> 1 -> 2 -> 0 and gives the centred minimum (0), the whole picture (1)
// or the reference rectangle (2).
SelRect SelectionForClick(int counter, int pictureW, int pictureH, int minW, int minH, const SelRect& reference);

// The item list's icon (a 16 x 16 cell of the type icon strip) of an item
// type; 0 for picture, built-in picture and unknown types.
int ItemTypeIcon(int type);

// The string id of an item type's name in the item list (0 for an unknown
// type), and every such id once.
unsigned ItemTypeNameId(int type);
const std::vector<unsigned>& ItemTypeNameIds();

} // namespace orvix
