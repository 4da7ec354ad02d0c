// Orvix's own resources (Korean), built in from orvix_strings.tsv. The
// start-up makes them the active module unless a language module is chosen.
#pragma once

#include "platform/resources.h"

#include <span>

namespace orvix {

std::span<const ResourceEntry> OrvixBuiltinResources();

} // namespace orvix
