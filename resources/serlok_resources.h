// Serlok's own (Korean) resource table, generated from serlok_strings.tsv.
#pragma once

#include "platform/resources.h"

#include <span>

namespace orvix {

std::span<const ResourceEntry> SerlokBuiltinResources();

} // namespace orvix
