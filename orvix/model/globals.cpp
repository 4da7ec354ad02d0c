/*
 * Defines the storage of both shared arrays, which start out empty.
 */
#include "globals.h"

namespace orvix {

std::vector<ScenarioItem> g_scenarioItems;
std::vector<PriceItem> g_priceItems;

} // namespace orvix
