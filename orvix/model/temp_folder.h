// The program's temporary folder ("temp/" below the per-user data folder),
// where the scenario readers put the files they take out of a scenario.
// Several copies of the program may run at once for one user, so each
// keeps its copies in a folder of its own inside it, made at start-up and
// removed when its main window goes (or when it is ended by a signal); a
// folder left by a copy that died is removed by the next start once no
// process holds it (platform/folder_owner.h), wherever that process runs.
// One copy never deletes another's files.
#pragma once

#include <string>

namespace orvix {

// The fixed temporary folder of a data folder.
std::string TempFolderOf(const std::string& dataFolder);

// Whether the local path `path` names a file in a temporary folder of a
// copy of the program: inside the shared temporary folder `shared` (the
// copies' own folders and what older copies wrote there directly), or in a
// copy's private folder ("orvix-…") of the system's temporary folder. Such
// a file lives only as long as the copy that made it, so a scenario never
// relies on it. A relative path names none.
bool InCopysTemporaryFolder(const std::string& path, const std::string& shared);

// This process's own folder inside the shared temporary folder `shared`
// ("orvix-<process id>-XXXXXX/", 0700), after removing the folders of
// copies that no longer hold them; in the system's temporary folder
// (CopiesBaseFolder) when `shared` is a link, not the user's, or a path
// the code page of item paths cannot hold. "" when none can be made.
std::string MakeOwnTempFolder(const std::string& shared);
// Removes the folder MakeOwnTempFolder made, with everything in it.
void RemoveOwnTempFolder(const std::string& own);

// Removes the files directly inside `folder` (sub-folders stay, a symbolic
// link is removed as a link, a file that cannot be removed stays); returns how many were removed.
// An empty path, a missing folder or a path that is not a folder removes
// nothing.
int EmptyTempFolder(const std::string& folder);

} // namespace orvix
