// Resource modules: the program's texts by numeric id (string table, menu,
// toolbar and dialog texts). The program's own Korean resources are built
// in; every further language is a module file in the Lang folder.
#pragma once

#include <string>

namespace orvix {

// The text of string `id` in the active resource module, UTF-8; "" when the
// module has no such string.
std::string LoadResString(unsigned id);

} // namespace orvix
