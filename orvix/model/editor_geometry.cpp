/*
 * Computes the editor's geometry as plain integers: where each control goes, which panel area a
 * region button means, how slider pixels map to positions, and how pictures and selections fit.
 * LayoutControls and the two minimum-size functions share the same helpers and offsets, so a
 * change to a row or gap must be made in both places. The slider, picture and selection functions
 * work only on their arguments or the scale's own fields. The tables at the end map item types to
 * icons and name strings.
 */
#include "editor_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvix {

namespace {

// What the effect properties hold below the two effect lists: the group
// box's caption, three rows and the preview row, and a margin under it.
struct EffectRows {
    int pitch = 30;   // rows 30 pixels apart, or more when the buttons are taller
    int height = 0;   // the group box's least height
};
EffectRows EffectRowsOf(const EditorLayoutInput& in) {
    EffectRows rows;
    // Buttons up to 26 pixels high keep the 30-pixel rows; a 32-pixel button pushes them to 36.
    rows.pitch = std::max(30, in.defaultButton.height + 4);
    // The 30 is the distance from the box's top to its first row in LayoutControls, and 36 is the
    // preview's height there.
    rows.height = 30 + 3 * rows.pitch + std::max(36, in.defaultButton.height) + kEditorBoxMargin;
    return rows;
}
// The region group box's least height: its caption, the buttons and a margin.
int RegionBoxHeight(const EditorLayoutInput& in) { return 20 + in.regionButtonSide + kEditorBoxMargin; }

// The right column is 250 pixels wide unless the effect properties' texts
// of the language need more: then it widens and the middle gives way.
int RightColumnWidth(const EditorLayoutInput& in) {
    const int valueW = std::max(40, in.valueWidth);
    // The 115 is the 10-pixel gap, the 100-pixel slider and 5 more, as LayoutControls places them.
    // A caption of 60 and a button of 70 need 10 + 60 + 115 + 70 + 10 = 265 pixels.
    return std::max(250, 10 + in.frameCaption.width + 115 + std::max(valueW, in.defaultButton.width) + 10);
}

} // namespace

int EditorMinimumHeight(const EditorLayoutInput& in) {
    // Two lists of the least height, the 5-pixel gap and the effect properties, stacked as in the
    // right column.
    const int right = 2 * kEditorListLeast + 5 + EffectRowsOf(in).height;
    // The 30 is the strip between item list and region box that holds the delete button.
    const int middle = kEditorListLeast + 30 + RegionBoxHeight(in);
    return std::max(right, middle);
}

int EditorMinimumWidth(const EditorLayoutInput& in) {
    // The middle column starts at 305 and its region box ends 5 short of
    // the right column: the four region buttons (from 320, 5 apart) and a
    // margin must fit in it, and so must a list of the least width.
    const int B = in.regionButtonSide;
    // The fourth button starts at 3 * B + 335 in LayoutControls and so ends at 4 * B + 335, which
    // is 320 + 4 * B + 15.
    const int regionButtons = 320 + 4 * B + 15 + kEditorBoxMargin + 5;
    const int list = 305 + kEditorListLeast + 5;
    return RightColumnWidth(in) + std::max(regionButtons, list);
}

std::vector<std::pair<int, LayoutRect>> LayoutControls(const EditorLayoutInput& in) {
    const int W = in.width, H = in.height;
    std::vector<std::pair<int, LayoutRect>> out;
    // Entries keep the order of these calls, and FindLayout returns the first one with a matching
    // id.
    auto put = [&out](int id, int x, int y, int w, int h) { out.push_back({id, LayoutRect{x, y, w, h}}); };

    // Left column: folder tree over thumbnails.
    put(IDC_FOLDER_TREE, 0, 0, 300, H / 2);
    put(IDC_THUMBNAILS, 0, H / 2, 300, H / 2);

    const int Lw = in.frameCaption.width, Lh = in.frameCaption.height;
    const int valueW = std::max(40, in.valueWidth);
    const int R = RightColumnWidth(in);
    const int right = W - R;

    // Middle: the item list, the delete button under its right end, the
    // region buttons below. The region box takes the lowest 12 % of the
    // height, and more when its buttons would not fit in that: the list
    // above gives way, never the buttons.
    const int y88 = std::max(0, std::min(H * 88 / 100, H - RegionBoxHeight(in)));
    // The strip below the list is 5 pixels of gap, the 20-pixel delete button and 5 more.
    const int listH = y88 - 30;
    put(IDC_ITEM_LIST, 305, 0, right - 310, listH);
    put(IDC_DELETE, right - 65, listH + 5, 50, 20);
    put(IDC_REGION_GROUP, 305, y88, right - 310, H - kEditorBoxBottomGap - y88);
    const int B = in.regionButtonSide;
    put(IDC_REGION_WHOLE, 320, y88 + 20, B, B);
    put(IDC_REGION_UPPER, B + 325, y88 + 20, B, B);
    put(IDC_REGION_LOWER, 2 * B + 330, y88 + 20, B, B);
    put(IDC_REGION_DETAILS, 3 * B + 335, y88 + 20, B, B);

    // Right column: effect groups, effects and the effect properties. Each
    // list takes 38 % of the height, less when the properties below would
    // not fit whole in the rest (a low window, a tall simulation strip):
    // the preview and its Play button always show.
    const EffectRows rows = EffectRowsOf(in);
    // At height 600 with properties 170 high, 38 % would be 228 but only (600 - 5 - 170) / 2 = 212
    // fits, so each list gets 212.
    const int G = std::max(0, std::min(H * 38 / 100, (H - 5 - rows.height) / 2));
    put(IDC_EFFECT_GROUPS, right, 0, R, G);
    put(IDC_EFFECTS, right, G, R, G);
    put(IDC_EFFECT_GROUP_BOX, right, 2 * G + 5, R - 5, H - kEditorBoxBottomGap - (2 * G + 5));
    const int X0 = right + 10;
    const int pitch = rows.pitch;
    // 30 below the group box's top at 2 * G + 5, which leaves room for its caption.
    int y = 2 * G + 35;
    put(IDC_FRAMES_CAPTION, X0, y, Lw, Lh);
    put(IDC_FRAMES_SLIDER, X0 + Lw + 10, y, 100, 20);
    put(IDC_FRAMES_VALUE, X0 + Lw + 115, y, valueW, 20);
    y += pitch;
    put(IDC_DELAY_CAPTION, X0, y, Lw, Lh);
    put(IDC_DELAY_SLIDER, X0 + Lw + 10, y, 100, 20);
    put(IDC_DELAY_VALUE, X0 + Lw + 115, y, valueW, 20);
    y += pitch;
    put(IDC_TOTAL_CAPTION, X0, y, Lw, Lh);
    put(IDC_TOTAL_VALUE, X0 + Lw + 10, y, 100, Lh);
    put(IDC_EFFECT_DEFAULT, X0 + Lw + 115, y, in.defaultButton.width, in.defaultButton.height);
    y += pitch;
    put(IDC_EFFECT_PREVIEW, X0 + Lw + 10, y, 100, 36);
    put(IDC_EFFECT_PLAY, X0 + Lw + 115, y, in.defaultButton.width, in.defaultButton.height);
    return out;
}

LayoutRect FindLayout(const std::vector<std::pair<int, LayoutRect>>& layout, int id) {
    for (const auto& [cid, r] : layout)
        if (cid == id) return r;
    // An id that was not laid out gives a default LayoutRect, not an error.
    return {};
}

namespace {
// Limits before narrowing, so -5 becomes 0 and 70000 becomes 65535 where a bare cast would wrap.
uint16_t U16(int v) { return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)); }
}

RegionChoice RegionForButton(int button, int panelX, int panelY, int moduleX, int moduleY,
                             const ModuleSpan& details) {
    // A module size below 1 falls back to 16, which also keeps the divisions below from dividing
    // by zero.
    const int mx = moduleX >= 1 ? moduleX : 16;
    const int my = moduleY >= 1 ? moduleY : 16;
    const int cx = panelX / mx, cy = panelY / my;
    // An odd row count gives the extra row to the lower part: with 3 rows the upper is row 1 and
    // the lower rows 2 to 3. With a single row both parts are that row.
    const int u = std::max(1, cy / 2);
    const int s = std::max(1, cy / 2 + 1);
    int x = 0, y = 0, w = 0, h = 0, c1 = 1, r1 = 1, c2 = cx, r2 = cy;
    switch (button) {
    case 1042:
        // The whole panel uses its pixel size directly, so pixels beyond the last full module are
        // included; the upper and lower parts cover full modules only.
        w = panelX;
        h = panelY;
        break;
    case 1043:
        w = cx * mx;
        h = u * my;
        r2 = u;
        break;
    case 1044:
        y = (s - 1) * my;
        w = cx * mx;
        h = (cy - s + 1) * my;
        r1 = s;
        break;
    // Any other button value takes the details span, whose modules count from 1 with both ends
    // included: columns 2 to 3 of 16 pixels give x 16 and width 32.
    default:
        c1 = details.c1;
        r1 = details.r1;
        c2 = details.c2;
        r2 = details.r2;
        x = (c1 - 1) * mx;
        y = (r1 - 1) * my;
        w = (c2 - c1 + 1) * mx;
        h = (r2 - r1 + 1) * my;
        break;
    }
    RegionChoice r;
    r.area = ItemRegion{U16(x), U16(y), U16(w), U16(h)};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%d ~ %d,%d", c1, r1, c2, r2);
    r.description = buf;
    return r;
}

// The pixels the thumb's left edge can move, 0 when the control is too narrow. Width 100, margins
// of 5 and a thumb of 10 leave 80.
int SliderScale::Travel() const { return std::max(0, width - marginRight - thumbWidth - marginLeft); }

int SliderScale::PixelOf(int pos) const {
    const int range = max - min;
    const int t = Travel();
    // Multiplied in long long, as travel times position can exceed int. In that example, position
    // 50 of 0..100 gives 40, so the thumb's centre is at 5 + 40 + 5 = 50.
    const long long along = range > 0 ? static_cast<long long>(t) * (pos - min) / range : 0;
    return marginLeft + static_cast<int>(along) + thumbWidth / 2;
}

int SliderScale::PosOf(int pixel) const {
    const int t = Travel();
    if (t <= 0 || max <= min) return min;
    // Inverse of PixelOf, but both drop fractions: with the travel of 80 above, position 51 maps
    // to pixel 50, which reads back as 50. The result is not limited to min..max.
    const double v = double(pixel - thumbWidth / 2 - marginLeft) / t * (max - min) + min;
    return static_cast<int>(v);  // toward zero, as the integer part
}

int SliderScale::ClampPixel(int x) const {
    const int lo = marginLeft + thumbWidth / 2;
    // std::clamp needs lo <= hi, which a control narrower than its margins and thumb would break
    // without the max.
    const int hi = std::max(lo, width - thumbWidth / 2 - marginRight);
    return std::clamp(x, lo, hi);
}

int SliderScale::ClampPos(int pos) const {
    if (pos > max) pos = max;
    // Tested last, so min wins if the range is reversed.
    if (pos < min) pos = min;
    return pos;
}

int SliderScale::PosAfterKey(int code, int pos, int page) const {
    switch (code) {
    case 33: return ClampPos(pos - page);  // Page Up
    case 34: return ClampPos(pos + page);  // Page Down
    case 35: return max;                   // End
    case 36: return min;                   // Home
    case 39: case 40: return ClampPos(pos + 1);
    case 37: case 38: return ClampPos(pos - 1);
    // Other keys return pos untouched, without limiting it to the range.
    default: return pos;
    }
}

GridCells ModuleGridCells(int width, int height, int columns, int rows) {
    GridCells g;
    // Only the side with more modules is measured, height on a tie: 4 columns by 2 rows in 200 x
    // 100 gives cells of 200 / 4 = 50 and a gap of 3.
    if (columns > rows) {
        g.cell = columns > 0 && width >= columns ? width / columns : 1;
    } else {
        g.cell = rows > 0 && height >= rows ? height / rows : 1;
    }
    if (g.cell < 1) g.cell = 1;
    // Cells smaller than 15 pixels get no gap.
    g.gap = g.cell / 15;
    return g;
}

FitResult FitPicture(int pw, int ph, int aw, int ah) {
    FitResult f;
    if (pw <= 0 || ph <= 0 || aw <= 0 || ah <= 0) return f;
    // The 1.0 keeps small pictures from being enlarged. 800 x 600 in 200 x 200 has factor 4,
    // giving 200 x 150 placed at 0, 25.
    const double factor = std::max({double(pw) / aw, double(ph) / ah, 1.0});
    f.width = static_cast<int>(pw / factor);
    f.height = static_cast<int>(ph / factor);
    f.x = (aw - f.width) / 2;
    f.y = (ah - f.height) / 2;
    return f;
}

FitResult ThumbnailPlacement(int pw, int ph, int innerW, int innerH) {
    FitResult f = FitPicture(pw, ph, innerW, innerH);
    // Shifts the fit from the inner area's own origin to one pixel in from the top left corner.
    f.x += 1;
    f.y += 1;
    return f;
}

namespace {
// Grows [lo, hi) to at least `min` inside [0, limit).
void GrowSpan(int& lo, int& hi, int min, int limit) {
    if (hi - lo >= min) return;
    // Grows toward the high end first and slides back at the limit: 95..100 with min 16 and limit
    // 100 becomes 84..100. If the limit is below min, the span is the whole 0..limit.
    hi = lo + min;
    if (hi > limit) {
        hi = limit;
        lo = std::max(0, limit - min);
    }
}
} // namespace

bool FitSelection(SelRect r, int pw, int ph, int minW, int minH, SelRect& out) {
    // A drag can end left of or above its start, so the edges are put in order before the tests
    // below rely on it.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // Right and bottom are exclusive, so a selection that only touches the picture's edge is
    // rejected. In that case out keeps its old value.
    if (r.right <= 0 || r.bottom <= 0 || r.left >= pw || r.top >= ph) return false;
    r.left = std::max(0, r.left);
    r.top = std::max(0, r.top);
    r.right = std::min(pw, r.right);
    r.bottom = std::min(ph, r.bottom);
    // Grown after clipping, so that the least size is reached inside the picture: a drag from x
    // 120 to 90 on a width of 100 clips to 90..100 and with minW 16 becomes 84..100.
    GrowSpan(r.left, r.right, minW, pw);
    GrowSpan(r.top, r.bottom, minH, ph);
    out = r;
    return true;
}

SelRect LimitSelection(SelRect r, int pw, int ph) {
    // Only the size is limited, one axis at a time; a selection that is small enough keeps its
    // place, even off the picture.
    if (r.right - r.left > pw) {
        r.left = 0;
        r.right = pw;
    }
    if (r.bottom - r.top > ph) {
        r.top = 0;
        r.bottom = ph;
    }
    return r;
}

SelRect NudgeSelection(SelRect r, int key, int pw, int ph, int minW, int minH) {
    int dx = 0, dy = 0;
    switch (key) {
    case 37: dx = -1; break;
    case 38: dy = -1; break;
    case 39: dx = 1; break;
    case 40: dy = 1; break;
    // Keys other than the arrows return the selection as it came, with no clipping.
    default: return r;
    }
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    r.left = std::max(0, r.left);
    r.top = std::max(0, r.top);
    r.right = std::min(pw, r.right);
    r.bottom = std::min(ph, r.bottom);
    // A selection of the least size stops at the edge: 84..100 moved right on a width of 100 is
    // clipped to 85..100, then grown back to 84..100.
    GrowSpan(r.left, r.right, minW, pw);
    GrowSpan(r.top, r.bottom, minH, ph);
    return r;
}

SelRect SelectionForClick(int counter, int pw, int ph, int minW, int minH, const SelRect& reference) {
    switch (counter) {
    case 0: {
        // Centres the least-size selection: 20 x 10 in 100 x 60 gives 40..60 by 25..35.
        const int l = (pw - minW) / 2, t = (ph - minH) / 2;
        return SelRect{l, t, l + minW, t + minH};
    }
    case 1: return SelRect{0, 0, pw, ph};
    default: return reference;
    }
}

int ItemTypeIcon(int type) {
    switch (type) {
    case ITEM_CHAR_LINE: return 1;
    case ITEM_COLOR: return 2;
    case ITEM_REGION: return 3;
    case ITEM_WAIT: return 4;
    case ITEM_EFFECT: return 5;
    case ITEM_TEXT: return 6;
    case ITEM_RTF: return 7;
    case ITEM_ANIMATION: return 8;
    case ITEM_CLOCK: return 9;
    case ITEM_REGION_EFFECT: return 10;
    case ITEM_TIME_SCHEDULE: return 11;
    case ITEM_TAB: return 12;
    case ITEM_NO_ACCIDENT: return 13;
    case ITEM_DEPT_NO_ACCIDENT: return 13;
    case ITEM_BRIGHTNESS: return 14;
    case ITEM_DDAY: return 15;
    case ITEM_KEY_ID: return 16;
    case ITEM_EXTERNAL_INFO: return 17;
    case ITEM_DATE_SCHEDULE: return 18;
    case ITEM_MOVIE: return 19;
    case ITEM_ANNUAL_SCHEDULE: return 20;
    case ITEM_EXTERNAL_OUTPUT: return 21;
    // Types without a case share icon 0, among them ITEM_IMAGE and ITEM_BUILTIN_IMAGE.
    default: return 0;
    }
}

// Character lines, text and RTF items share the name 61459, so an id does not identify its type. 0
// means the type has no name.
unsigned ItemTypeNameId(int type) {
    switch (type) {
    case ITEM_IMAGE: return 61458;
    case ITEM_CHAR_LINE: return 61459;
    case ITEM_BUILTIN_IMAGE: return 61556;
    case ITEM_COLOR: return 61470;
    case ITEM_REGION: return 61462;
    case ITEM_WAIT: return 61460;
    case ITEM_EFFECT: return 61461;
    case ITEM_TEXT: return 61459;
    case ITEM_RTF: return 61459;
    case ITEM_ANIMATION: return 61457;
    case ITEM_CLOCK: return 61463;
    case ITEM_REGION_EFFECT: return 61464;
    case ITEM_TIME_SCHEDULE: return 61465;
    case ITEM_TAB: return 61466;
    case ITEM_EXTERNAL_INFO: return 61542;
    case ITEM_NO_ACCIDENT: return 61467;
    case ITEM_DDAY: return 61469;
    case ITEM_DEPT_NO_ACCIDENT: return 61569;
    case ITEM_MOVIE: return 61552;
    case ITEM_BRIGHTNESS: return 61468;
    case ITEM_KEY_ID: return 61541;
    case ITEM_DATE_SCHEDULE: return 61546;
    case ITEM_ANNUAL_SCHEDULE: return 61573;
    case ITEM_EXTERNAL_OUTPUT: return 61575;
    default: return 0;
    }
}

const std::vector<unsigned>& ItemTypeNameIds() {
    // Built once on first use, so the returned reference stays valid while the program runs. A
    // type added to ItemTypeNameId must be added to this list by hand.
    static const std::vector<unsigned> ids = [] {
        std::vector<unsigned> out;
        for (int type : {ITEM_IMAGE, ITEM_CHAR_LINE, ITEM_BUILTIN_IMAGE, ITEM_COLOR, ITEM_REGION, ITEM_WAIT,
                         ITEM_EFFECT, ITEM_TEXT, ITEM_RTF, ITEM_ANIMATION, ITEM_CLOCK, ITEM_REGION_EFFECT,
                         ITEM_TIME_SCHEDULE, ITEM_TAB, ITEM_EXTERNAL_INFO, ITEM_NO_ACCIDENT, ITEM_DDAY,
                         ITEM_DEPT_NO_ACCIDENT, ITEM_MOVIE, ITEM_BRIGHTNESS, ITEM_KEY_ID, ITEM_DATE_SCHEDULE,
                         ITEM_ANNUAL_SCHEDULE, ITEM_EXTERNAL_OUTPUT}) {
            const unsigned id = ItemTypeNameId(type);
            // Drops repeated ids but keeps first-seen order: the 24 types yield 22 ids, because
            // three share one name.
            if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
        }
        return out;
    }();
    return ids;
}

} // namespace orvix
