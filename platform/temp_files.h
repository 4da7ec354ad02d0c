// Private temporary files and folders of this user. Each is created new
// under a name nobody can guess (never an existing name, never through a
// planted link), mode 0600 for a file and 0700 for a folder, below the
// per-user temporary folder: "temp/" below the per-user data folder, the
// folder the scenario readers also put their copies in.
#pragma once

#include <string>

namespace orvix {

// "temp/" below UserDataFolder(), created (0700) when missing. "" when it
// cannot be made or is no real folder of this user (a link, another owner).
std::string UserTempFolder();

// Whether the Korean code page that scenario files keep item paths in
// (text_encoding.h) holds every character of `path`. A copy taken out of a
// scenario into a folder whose path it cannot hold would be named with '?'
// by every item pointing at it, and so found nowhere again.
bool CodePageHoldsPath(const std::string& path);

// Where the copies of a scenario's embedded files are put: `usual` when
// the code page holds its path, otherwise the system's temporary folder
// ($TMPDIR when the code page holds that, else /tmp), ending in '/'.
std::string CopiesBaseFolder(const std::string& usual);

// Without a folder of this user's own (UserTempFolder() gives "") the two
// below make their names in the system's temporary folder ($TMPDIR, else
// /tmp): unguessable, created exclusively and private all the same.
//
// Creates "<stem>-XXXXXX" in `folder` (default: UserTempFolder()), open for
// reading and writing and closed on exec. Returns the descriptor and sets
// `path`; -1 with a short English reason in `error` when it cannot.
int CreatePrivateFile(const std::string& stem, std::string& path, std::string* error = nullptr,
                      const std::string& folder = {});

// Creates the folder "<stem>-XXXXXX" in `folder` (default: UserTempFolder()).
// Returns its path ending in '/', or "" with the reason in `error`.
std::string CreatePrivateFolder(const std::string& stem, std::string* error = nullptr,
                                const std::string& folder = {});

// The work folder of one run of a console program, where it takes the
// copies out of a scenario: "<stem>-<process id>-XXXXXX" in
// CopiesBaseFolder(UserTempFolder()), its path ending in '/', held by this process (CreateHeldFolder) as long
// as it runs. Folders of the same stem that no process holds (a run killed
// outright) are removed first; an older version's, which hold no lock, when
// the process their name gives no longer exists. The folder is removed
// by the end-signal watcher (WatchEndSignals) when the run is ended by
// SIGINT, SIGTERM or SIGHUP; the caller removes it at a normal end, then
// calls ForgetRunFolder.
std::string CreateRunFolder(const std::string& stem, std::string* error = nullptr);
// The same in `folder` (the program's own temporary folder, say), which the
// scan of ended runs covers instead.
std::string CreateRunFolderIn(const std::string& stem, const std::string& folder, std::string* error = nullptr);
void ForgetRunFolder(const std::string& path);
// Removes a run folder of this process with everything in it (links as
// links), lets go of it and forgets it.
void RemoveRunFolder(const std::string& path);
// Any other file or folder this run makes and must not leave behind when
// it is ended by one of those signals (a compile's staging folder, an
// output written beside its name): removed by the watcher as the run
// folders are, until ForgetRunFolder(path) is called for it.
void RemoveAtEndSignal(const std::string& path);

// From now on SIGINT, SIGTERM and SIGHUP (unless the program was started
// ignoring them) are handed to a thread of their own, which ends the
// running children (EndRunningChildren: SIGTERM, and a short wait for them
// to remove their own temporary files), runs the cleanups given to
// AtEndSignal, removes the run folders made so far and then ends the
// program by the same signal. A normal exit of another thread meanwhile
// waits for that end. Call it at the start of main.
void WatchEndSignals();

// A cleanup for the end-signal watcher (e.g. removing files a writer in
// this process has not yet renamed into place). It runs on the watcher's
// thread while the others go on; at most a few are kept.
void AtEndSignal(void (*cleanup)());

} // namespace orvix
