#include "resources.h"

namespace orvix {

// Placeholder until the resource modules land: no strings yet.
std::string LoadResString(unsigned) { return {}; }

} // namespace orvix
