// The catalogue name of an effect number for the item list's rows.
#pragma once

#include <string>

namespace orvix {

// GetEffectNameByNumber of the catalogue in `language` (1 Korean).
std::string CatalogueEffectName(int number, int language);

}  // namespace orvix
