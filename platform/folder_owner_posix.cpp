#include "platform/folder_owner.h"

#include "system_text.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace orvix {
namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

std::string Trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The owner files this process holds open (and locked), by folder.
std::mutex g_heldLock;
std::map<std::string, int>& Held() {
    static std::map<std::string, int> held;
    return held;
}

// Locks the file without waiting: true when this descriptor now holds it.
bool LockNow(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Whether `fd` is still the file at `path` (not unlinked or replaced since
// it was opened).
bool StillNamed(int fd, const std::string& path) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

void RemoveTree(const std::string& path) {
    // A writer that lost the race may add a file after it was listed; a few
    // passes take that too.
    for (int pass = 0; pass < 5; ++pass) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        if (!ec && !std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
    }
}

} // namespace

std::string CreateHeldFolder(const std::string& base, const std::string& stem, std::string* error) {
    std::string parent = base;
    if (parent.empty() || parent.back() != '/') parent += '/';
    // A scan of another run may take a folder in the instant between its
    // making and its lock (it finds it empty, or locks the owner file
    // first): that one is given up for a new name.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = parent + stem + "-XXXXXX";
        if (!::mkdtemp(name.data())) {
            SetError(error, parent + ": " + SystemErrorText(errno));
            return {};
        }
        const std::string owner = name + "/" + kOwnerFileName;
        const int fd = ::open(owner.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int why = errno;
            if (why == ENOENT) continue;  // taken away while still empty
            ::rmdir(name.c_str());
            SetError(error, owner + ": " + SystemErrorText(why));
            return {};
        }
        if (!LockNow(fd) || !StillNamed(fd, owner)) {
            ::close(fd);
            continue;
        }
        std::lock_guard<std::mutex> lock(g_heldLock);
        Held()[name] = fd;
        return name;
    }
    SetError(error, parent + ": " + SystemErrorText(EEXIST));
    return {};
}

void ReleaseHeldFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_heldLock);
    const auto it = Held().find(Trimmed(path));
    if (it == Held().end()) return;
    ::close(it->second);
    Held().erase(it);
}

HeldFolderEnd RemoveFolderIfUnheld(const std::string& given) {
    const std::string path = Trimmed(given);
    struct stat st {};
    // Only real folders of this user: never through a link, never someone
    // else's in a shared folder.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return HeldFolderEnd::NotOurs;
    const std::string owner = path + "/" + kOwnerFileName;
    int fd = ::open(owner.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // Empty: an owner that has not yet made its file loses the folder
        // and makes another.
        if (::rmdir(path.c_str()) == 0) return HeldFolderEnd::Removed;
        // Its owner may have made the file just now.
        fd = ::open(owner.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) return HeldFolderEnd::NoOwnerFile;
    }
    if (fd < 0) return HeldFolderEnd::Held;  // cannot be asked: left alone
    if (!LockNow(fd)) {
        ::close(fd);
        return HeldFolderEnd::Held;
    }
    // Ours now. Removed while the lock is held, so that no owner can take
    // it meanwhile; unless another scan was faster.
    if (StillNamed(fd, owner)) RemoveTree(path);
    ::close(fd);
    return HeldFolderEnd::Removed;
}

namespace {
std::mutex g_useLock;
std::map<std::pair<unsigned long long, unsigned long long>, std::weak_ptr<FolderUse>>& Uses() {
    static std::map<std::pair<unsigned long long, unsigned long long>, std::weak_ptr<FolderUse>> uses;
    return uses;
}
} // namespace

FolderUse::Result FolderUse::Take(const std::string& given, std::shared_ptr<FolderUse>& out, std::string* error) {
    out.reset();
    const std::string folder = Trimmed(given);
    // A folder reached through a link is held as the folder it names: the
    // hold is keyed by what the folder is, not by its name.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        SetError(error, folder + ": " + SystemErrorText(errno));
        if (fd >= 0) ::close(fd);
        return Result::Failed;
    }
    std::lock_guard<std::mutex> lock(g_useLock);
    using Id = unsigned long long;
    const auto key = std::make_pair(static_cast<Id>(st.st_dev), static_cast<Id>(st.st_ino));
    // A hold copied into a child made by fork alone is its parent's.
    if (auto held = Uses()[key].lock(); held && held->m_process == ::getpid()) {
        ::close(fd);
        out = std::move(held);
        return Result::Taken;
    }
    if (!LockNow(fd)) {
        const int why = errno;
        if (why == EWOULDBLOCK) {
            ::close(fd);
            return Result::InUse;
        }
        // A file system that keeps no such locks cannot tell: the folder is
        // used as it was before there was a lock.
        if (why != ENOLCK && why != EOPNOTSUPP && why != EBADF && why != EINVAL) {
            ::close(fd);
            SetError(error, folder + ": " + SystemErrorText(why));
            return Result::Failed;
        }
    }
    std::shared_ptr<FolderUse> use(new FolderUse);
    use->m_fd = fd;
    use->m_device = st.st_dev;
    use->m_inode = st.st_ino;
    use->m_process = ::getpid();
    Uses()[key] = use;
    out = std::move(use);
    return Result::Taken;
}

FolderUse::~FolderUse() {
    std::lock_guard<std::mutex> lock(g_useLock);
    const auto key = std::make_pair(m_device, m_inode);
    if (auto it = Uses().find(key); it != Uses().end() && it->second.expired()) Uses().erase(it);
    if (m_fd >= 0) ::close(m_fd);
}

} // namespace orvix
