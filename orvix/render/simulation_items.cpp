/*
 * Decides which scenario items use up display time and brings a region item's rectangle inside the
 * board. Both functions work on their arguments alone and keep no state. TimedKind sorts item
 * types into three values that CountTimedItems adds up or stops on, while FitRegionToBoard
 * corrects the position before the size, because the size limits depend on it.
 */
#include "orvix/render/simulation_items.h"

#include <algorithm>

#include "orvix/render/effect_context.h"

namespace orvix {

namespace {

// 1: takes display time; 0: passed over; -1: unknown.
int TimedKind(uint16_t type) {
    switch (type) {
    case ITEM_WAIT:
    case ITEM_EFFECT:
    case ITEM_ANIMATION:
    case ITEM_CLOCK:
    case ITEM_REGION_EFFECT:
    case ITEM_NO_ACCIDENT:
    case ITEM_DDAY:
    case ITEM_DEPT_NO_ACCIDENT:
    case ITEM_MOVIE:
        return 1;
    case ITEM_IMAGE:
    case ITEM_CHAR_LINE:
    case ITEM_BUILTIN_IMAGE:
    case ITEM_COLOR:
    case ITEM_REGION:
    case ITEM_TEXT:
    case ITEM_RTF:
    case ITEM_TIME_SCHEDULE:
    case ITEM_TAB:
    case ITEM_EXTERNAL_INFO:
    case ITEM_BRIGHTNESS:
    case ITEM_KEY_ID:
    case ITEM_DATE_SCHEDULE:
    case ITEM_ANNUAL_SCHEDULE:
    case ITEM_EXTERNAL_OUTPUT:
        return 0;
    default:
        return -1;
    }
}

}  // namespace

int CountTimedItems(const std::vector<ScenarioItem>& items, int start) {
    const int n = int(items.size());
    if (n == 0) return 0;
    if (start < 0 || start >= n) start = 0;
    int count = 0;
    for (int k = 0; k < n; ++k) {
        // The walk wraps around the end: with 5 items and start 3 the order is 3, 4, 0, 1, 2.
        const int kind = TimedKind(items[size_t((start + k) % n)].type);
        if (kind < 0) return -1;
        count += kind;
    }
    return count;
}

ItemRegion FitRegionToBoard(ItemRegion r, int boardWidth, int boardHeight) {
    boardWidth = std::clamp(boardWidth, 1, kEffectMaxSide);
    boardHeight = std::clamp(boardHeight, 1, kEffectMaxSide);
    int x = r.x, y = r.y, w = r.width, h = r.height;
    if (x >= boardWidth) x = 0;
    if (y >= boardHeight) y = 0;
    if (w >= boardWidth) w = boardWidth;
    if (h >= boardHeight) h = boardHeight;
    // x is below the board width by now, so the cut leaves at least one column: on a board 256
    // wide, x 200 and width 100 become width 56.
    if (x + w > boardWidth) w = boardWidth - x;
    if (y + h > boardHeight) h = boardHeight - y;
    // An empty region would make empty buffers: take the rest of the board.
    if (w <= 0) w = boardWidth - x;
    if (h <= 0) h = boardHeight - y;
    return ItemRegion{uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h)};
}

}  // namespace orvix
