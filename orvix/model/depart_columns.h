// g_departColumnNames: the six column names of the departmental
// accident-free table, in table order, from the active resource module.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace orvix {

// String ids of the columns, in table order (61569 is not one of them).
inline constexpr std::array<unsigned, 6> kDepartColumnStringIds = {61566, 61567, 61568, 61570, 61571, 61572};

extern std::vector<std::string> g_departColumnNames;  // UTF-8

// Empties g_departColumnNames and loads the six names.
void LoadDepartColumnNames();

} // namespace orvix
