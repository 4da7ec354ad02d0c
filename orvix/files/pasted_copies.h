// Items pasted from another running copy of the program name their
// pictures and movies by path, and those paths may lie in that copy's own
// temporary folder, which it removes when it ends. Such files are copied
// into this copy's folder as they are pasted, so that closing the other
// copy takes nothing from this one.
#pragma once

#include "orvix/model/scenario_item.h"

#include <string>
#include <vector>

namespace orvix {

// Whether `folder` (no trailing separator needed) is the temporary folder
// of another copy of the program ("orvix-<process id>-XXXXXX", not this
// process's).
bool IsAnotherCopysTempFolder(const std::string& folder);

// Copies every file of `items` that lies in another copy's temporary
// folder into `ownFolder` and points the item at the copy. All or nothing:
// when a file cannot be copied (gone already, say, because that copy has
// ended), the copies made are removed again, every item keeps its paths,
// and the files that could not be copied are returned as the items name
// them. Empty when every file was taken.
std::vector<std::string> TakePastedCopies(std::vector<ScenarioItem>& items, const std::string& ownFolder);

} // namespace orvix
