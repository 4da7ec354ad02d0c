// Who owns a folder a run made, and who is using a folder now. The owner
// holds a lock on a file inside the folder for as long as it runs; the
// kernel lets go of it however the process ends. So the answer comes from
// the lock, never from a process number: a copy of the program in another
// process-id space (a container, another machine on a shared home whose
// file system keeps locks) is seen alive as long as it is. Every temporary,
// run and staging folder of the programs is made and cleared through here.
#pragma once

#include <memory>
#include <string>

namespace orvix {

// The file inside a held folder that its owner keeps locked.
inline constexpr const char* kOwnerFileName = ".owner";

// Makes the folder "<stem>-XXXXXX" (0700, an unguessable new name) in
// `base` and holds it for this process until ReleaseHeldFolder. Returns its
// path without a trailing '/', or "" with a short reason in `error`.
std::string CreateHeldFolder(const std::string& base, const std::string& stem, std::string* error = nullptr);

// Lets go of a folder this process holds: after removing it, or when it
// has been handed on.
void ReleaseHeldFolder(const std::string& path);

enum class HeldFolderEnd {
    Removed,      // nobody held it (or it was an empty one being made): gone now
    Held,         // its owner is alive: left as it is
    NoOwnerFile,  // not a folder made here (an older version's): the caller decides
    NotOurs,      // a link, not a folder, or another user's: never touched
};

// Removes the folder at `path` with everything in it when no process holds
// it, deciding while holding its lock, so that an owner starting up at the
// same moment either keeps it or gives it up and makes another.
HeldFolderEnd RemoveFolderIfUnheld(const std::string& path);

// The use of a folder that outlives runs (a board folder) by one run at a
// time: a lock on the folder itself, so that it holds no file of its own,
// taken without waiting. Within one process every taker of the same folder
// shares the one hold, which ends with the last of them.
class FolderUse {
public:
    enum class Result { Taken, InUse, Failed };
    // Takes the use of `folder`; `error` says why it failed.
    static Result Take(const std::string& folder, std::shared_ptr<FolderUse>& out, std::string* error = nullptr);
    ~FolderUse();
    FolderUse(const FolderUse&) = delete;
    FolderUse& operator=(const FolderUse&) = delete;

private:
    FolderUse() = default;
    int m_fd = -1;
    unsigned long long m_device = 0, m_inode = 0;
    int m_process = 0;
};

} // namespace orvix
