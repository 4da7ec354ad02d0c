// Where the program finds its read-only assets and where it writes.
//
// Assets (Lang, Sample, ipack, font, maker) lie in the folder of the program
// itself, as an installed copy lays them out. Everything the program writes
// (temp, sdkzp, Mach, downloaded information, compiled data) goes below the
// per-user data folder. Folder results always end with '/'.
#pragma once

#include <string>

namespace orvix {

// The folder of the running executable.
std::string ProgramFolder();
// The read-only asset folder: the program folder unless SetAssetFolder chose
// another (tests).
std::string AssetFolder();
void SetAssetFolder(const std::string& folder);  // "" restores the default

// $XDG_CONFIG_HOME, else ~/.config.
std::string UserConfigHome();
// $XDG_DATA_HOME/orvix/, else ~/.local/share/orvix/; created on first use.
std::string UserDataFolder();

// Joins `relative` (which may use '\' or '/') below `base` and finds each
// component without regard to case, as names from Windows-made files and
// settings expect. Returns the existing path, or "" when no entry matches.
// A relative part that climbs out of `base` ("..") is refused.
std::string FindPathNoCase(const std::string& base, const std::string& relative);

// FindPathNoCase below the asset folder.
std::string FindAsset(const std::string& relative);

// Creates `folder` and its missing parents; true when it exists afterwards.
bool MakeFolders(const std::string& folder);

} // namespace orvix
