#include "temp_folder.h"

#include "platform/temp_files.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

namespace fs = std::filesystem;

namespace orvix {

std::string TempFolderOf(const std::string& dataFolder) {
    std::string folder = dataFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "temp/";
}

namespace {

// `path` is `folder` or lies below it (both absolute and lexically normal).
bool Within(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // the empty last part of a folder named with its slash
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

fs::path NormalFolder(const std::string& folder) {
    fs::path f = fs::path(folder).lexically_normal();
    return f.has_filename() ? f : f.parent_path();
}

}  // namespace

bool InCopysTemporaryFolder(const std::string& path, const std::string& shared) {
    const fs::path file = fs::path(path).lexically_normal();
    if (!file.is_absolute() || !file.has_filename()) return false;
    const fs::path folder = file.parent_path();
    if (!shared.empty() && fs::path(shared).is_absolute() && Within(folder, NormalFolder(shared))) return true;
    // A copy whose shared folder could not be used keeps its own in the
    // system's temporary folder (MakeOwnTempFolder).
    const fs::path system = NormalFolder(CopiesBaseFolder({}));
    for (fs::path up = folder; up.has_relative_path(); up = up.parent_path())
        if (up.parent_path() == system) return up.filename().string().rfind("orvix-", 0) == 0;
    return false;
}

std::string MakeOwnTempFolder(const std::string& shared) {
    if (shared.empty()) return {};
    // The items point at the copies by paths in the code page: a shared
    // folder below a home named in other letters would leave them named
    // with '?'.
    if (!CodePageHoldsPath(shared)) return CreateRunFolderIn("orvix", CopiesBaseFolder({}));
    std::error_code ec;
    std::filesystem::create_directories(shared, ec);
    // A shared folder that is a link or not ours would put the copies
    // where someone else decides: a private folder in the system's
    // temporary folder instead.
    std::string folder = shared;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return CreateRunFolderIn("orvix", CopiesBaseFolder({}));
    return CreateRunFolderIn("orvix", shared);
}

void RemoveOwnTempFolder(const std::string& own) { RemoveRunFolder(own); }

int EmptyTempFolder(const std::string& folder) {
    if (folder.empty()) return 0;
    std::error_code ec;
    // The folder itself must be a real folder: a link would lead the
    // deletions somewhere else.
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    if (!fs::is_directory(fs::symlink_status(f, ec))) return 0;
    int removed = 0;
    fs::directory_iterator it(f, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        // symlink_status: a link to a folder is a link, removed as such.
        if (it->symlink_status(sec).type() == fs::file_type::directory) continue;
        if (sec) continue;
        std::error_code rec;
        if (fs::remove(it->path(), rec) && !rec) ++removed;
    }
    return removed;
}

} // namespace orvix
