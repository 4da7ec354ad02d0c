// The rules of the region dialog (a rectangle of whole LED modules), kept
// apart from its window: the module grid's cell size and place, the module
// under a point, the spans of the whole / upper / lower buttons and of a
// drag, and what OK accepts. Module numbers are 1-based.
#pragma once

#include "editor_geometry.h"

namespace orvix {

// Buttons of the region dialog.
enum AreaSelectControl : int {
    IDC_AREA_WHOLE = 5,
    IDC_AREA_LOWER = 7,
    IDC_AREA_UPPER = 9,
    IDC_AREA_START_X = 1102,
    IDC_AREA_END_X = 1103,
    IDC_AREA_START_Y = 1104,
    IDC_AREA_END_Y = 1105,
    IDC_AREA_BOX = 1050,
    IDC_AREA_GRID = 1056,
};

// The board in modules as the dialog counts it: never below 1, so a zero
// module count divides nothing.
int AreaModuleCount(int count);

// Pixels per module for a group box whose inside is clientW x clientH:
// the smaller of (clientW - 30) / across and (clientH - 50) / down, each
// 1 when the room is smaller than the count.
int AreaCellSize(int clientW, int clientH, int across, int down);

// The span a button sets: whole board, upper or lower half (integer
// halves). On a board of one module row both halves are the whole row.
ModuleSpan AreaButtonSpan(int button, int across, int down);

// The module (1-based) under coordinate `x` of a grid that starts at
// `origin` with `cell` pixels per module and `count` modules; points
// before the grid give 1, after it `count`.
int AreaModuleAt(int x, int origin, int cell, int count);

// The span between a drag's anchor and its current module, in order.
ModuleSpan AreaDragSpan(int anchorX, int anchorY, int currentX, int currentY);

// What OK accepts: 1 <= first <= last <= count in both directions.
bool AreaSpanValid(const ModuleSpan& span, int across, int down);

} // namespace orvix
