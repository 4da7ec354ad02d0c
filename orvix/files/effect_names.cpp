/*
 * Forwards both arguments unchanged, so callers need not include the render catalogue's header.
 */
#include "orvix/files/effect_names.h"

#include "orvix/render/effect_catalogue.h"

namespace orvix {

std::string CatalogueEffectName(int number, int language) { return GetEffectNameByNumber(number, language); }

}  // namespace orvix
