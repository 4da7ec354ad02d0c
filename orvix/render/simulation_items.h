// The parts of the simulation player that need no window: which items take
// display time and how a region item is fitted to the board. The items'
// pictures come from item_rendering.h.
#pragma once

#include <cstdint>
#include <vector>

#include "orvix/model/scenario_item.h"

namespace orvix {

// Counts the items that take display time (waits, effects, animations,
// clocks, region effects, counters, movies), visiting every item once from
// `start` around to start - 1. Picture, text, region, schedule, tab,
// external-information and event items are passed over; the first item of
// an unknown type makes the result -1. An empty array gives 0; a start
// outside the array counts from 0.
int CountTimedItems(const std::vector<ScenarioItem>& items, int start);

// The rectangle a region item sets on a board: x and y that are not below
// the board size become 0, a width or height not below it becomes the
// board's, and what still reaches past the right or bottom edge is cut
// there. A zero width or height becomes the rest of the board from x or y.
ItemRegion FitRegionToBoard(ItemRegion region, int boardWidth, int boardHeight);

}  // namespace orvix
