#include "temp_folder.h"

#include "platform/temp_files.h"

#include <cstdlib>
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

std::string MakeOwnTempFolder(const std::string& shared) {
    if (shared.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(shared, ec);
    // A shared folder that is a link or not ours would put the copies
    // where someone else decides: a private folder in the system's
    // temporary folder instead.
    std::string folder = shared;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        const char* tmp = std::getenv("TMPDIR");
        return CreateRunFolderIn("orvix", tmp && *tmp == '/' ? tmp : "/tmp");
    }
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
