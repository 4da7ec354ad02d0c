/*
 * Does the arithmetic for selecting a rectangle of modules, without state or window access. Module
 * counts pass through AreaModuleCount first, so divisors and upper bounds are at least 1.
 */
#include "area_select.h"

#include <algorithm>

namespace orvix {

int AreaModuleCount(int count) { return std::max(1, count); }

// For a 350 x 250 box with 10 x 5 modules, the width allows 32 pixels and the height 40, so the
// cell is 32.
int AreaCellSize(int clientW, int clientH, int across, int down) {
    across = AreaModuleCount(across);
    down = AreaModuleCount(down);
    const int byWidth = clientW - 30 < across ? 1 : (clientW - 30) / across;
    const int byHeight = clientH - 50 < down ? 1 : (clientH - 50) / down;
    return std::max(1, std::min(byWidth, byHeight));
}

// An odd middle row goes to the lower half: 5 rows split into 1..2 and 3..5.
ModuleSpan AreaButtonSpan(int button, int across, int down) {
    across = AreaModuleCount(across);
    down = AreaModuleCount(down);
    const int half = down / 2;
    switch (button) {
    case IDC_AREA_UPPER: return {1, 1, across, std::max(1, half)};
    case IDC_AREA_LOWER: return {1, std::min(down, half + 1), across, down};
    default: return {1, 1, across, down};
    }
}

// With origin 10, cell 20 and count 4, x = 50 gives module 3, and x = 90, just past the grid,
// gives 4.
int AreaModuleAt(int x, int origin, int cell, int count) {
    count = AreaModuleCount(count);
    cell = std::max(1, cell);
    if (x < origin) return 1;
    if (x >= origin + count * cell) return count;
    return (x - origin) / cell + 1;
}

ModuleSpan AreaDragSpan(int anchorX, int anchorY, int currentX, int currentY) {
    return {std::min(anchorX, currentX), std::min(anchorY, currentY), std::max(anchorX, currentX),
            std::max(anchorY, currentY)};
}

bool AreaSpanValid(const ModuleSpan& s, int across, int down) {
    return 1 <= s.c1 && s.c1 <= s.c2 && s.c2 <= AreaModuleCount(across) && 1 <= s.r1 && s.r1 <= s.r2 &&
           s.r2 <= AreaModuleCount(down);
}

} // namespace orvix
