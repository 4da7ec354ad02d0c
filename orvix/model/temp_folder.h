// The program's temporary folder ("temp/" below the per-user data folder),
// where the scenario readers put the files they take out of a scenario. It
// is emptied when the main window goes: its files only. Sub-folders stay, a
// symbolic link is removed as a link (what it points to is never touched),
// and a file that cannot be removed stays without a message.
#pragma once

#include <string>

namespace orvix {

// The fixed temporary folder of a data folder.
std::string TempFolderOf(const std::string& dataFolder);

// Removes the files directly inside `folder`; returns how many were removed.
// An empty path, a missing folder or a path that is not a folder removes
// nothing.
int EmptyTempFolder(const std::string& folder);

} // namespace orvix
