#include "platform/temp_files.h"

#include "platform/program_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix {
namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

std::string FolderOr(const std::string& folder) {
    std::string base = folder.empty() ? UserTempFolder() : folder;
    if (base.empty()) {
        // No folder of our own (an unwritable home, a link in its place): the
        // system's temporary folder, where the unguessable name made with
        // O_EXCL and the private mode still keep the file ours.
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp == '/' ? tmp : "/tmp";
    }
    if (base.back() != '/') base += '/';
    return base;
}

} // namespace

std::string UserTempFolder() {
    const std::string folder = UserDataFolder() + "temp";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    return folder + "/";
}

int CreatePrivateFile(const std::string& stem, std::string& path, std::string* error, const std::string& folder) {
    path.clear();
    const std::string base = FolderOr(folder);
    std::string name = base + stem + "-XXXXXX";
    // mkostemp: O_EXCL and mode 0600 whatever the umask.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(error, base + ": " + std::strerror(errno));
        return -1;
    }
    path = name;
    return fd;
}

std::string CreatePrivateFolder(const std::string& stem, std::string* error, const std::string& folder) {
    const std::string base = FolderOr(folder);
    std::string name = base + stem + "-XXXXXX";
    if (!::mkdtemp(name.data())) {
        SetError(error, base + ": " + std::strerror(errno));
        return {};
    }
    return name + "/";
}

} // namespace orvix
