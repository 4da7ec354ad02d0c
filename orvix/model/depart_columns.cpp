/*
 * Refills one shared list from string resources; entry i belongs to kDepartColumnStringIds[i], so
 * reloading replaces the names.
 */
#include "depart_columns.h"

#include "platform/resources.h"

namespace orvix {

std::vector<std::string> g_departColumnNames;

void LoadDepartColumnNames() {
    g_departColumnNames.clear();
    for (unsigned id : kDepartColumnStringIds) g_departColumnNames.push_back(LoadResString(id));
}

} // namespace orvix
