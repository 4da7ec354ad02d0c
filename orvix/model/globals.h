// The program's global record arrays. The open scenario is g_scenarioItems,
// element i being row i of the editor's item list; there is no second copy.
// User-interface thread only.
#pragma once

#include "price_item.h"
#include "scenario_item.h"

#include <vector>

namespace orvix {

extern std::vector<ScenarioItem> g_scenarioItems;
// The last external-information price list.
extern std::vector<PriceItem> g_priceItems;

} // namespace orvix
