/*
 * Works out the folders the program reads from and writes to, and finds files below them without
 * regard to case. Assets come from an override or, without one, from the executable's own folder;
 * the config and data folders come from the environment, then from the home folder. The asset
 * override is the shared state, kept under a mutex.
 */
#include "program_paths.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvix {
namespace {

std::mutex g_pathMutex;
std::string g_assetOverride;

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::string HomeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

bool IsDirectory(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string ProgramFolder() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "./";
        // readlink cuts a long path short without an error, so a result that fills the buffer may
        // be incomplete and is read again into one twice the size.
        if (static_cast<size_t>(n) < buf.size()) {
            std::string exe(buf.data(), static_cast<size_t>(n));
            auto slash = exe.rfind('/');
            return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
        }
        buf.resize(buf.size() * 2);
    }
}

std::string AssetFolder() {
    {
        std::lock_guard lock(g_pathMutex);
        if (!g_assetOverride.empty()) return g_assetOverride;
    }
    return ProgramFolder();
}

void SetAssetFolder(const std::string& folder) {
    std::lock_guard lock(g_pathMutex);
    g_assetOverride = folder.empty() ? std::string() : WithSlash(folder);
}

std::string UserConfigHome() {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative value.
    if (x && x[0] == '/') return WithSlash(x);
    return WithSlash(HomeFolder() + "/.config");
}

std::string UserDataFolder() {
    const char* x = std::getenv("XDG_DATA_HOME");
    std::string base = (x && x[0] == '/') ? std::string(x) : HomeFolder() + "/.local/share";
    std::string folder = WithSlash(base) + "orvix/";
    MakeFolders(folder);
    return folder;
}

bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    std::string path;
    size_t i = 0;
    // Makes each prefix in turn: "/a/b" gives "", "/a" and "/a/b", and the empty one before the
    // leading slash is skipped.
    while (i <= folder.size()) {
        size_t next = folder.find('/', i);
        if (next == std::string::npos) next = folder.size();
        path = folder.substr(0, next);
        if (!path.empty() && !IsDirectory(path)) {
            // Another process may make the folder between the check and mkdir, so EEXIST is no
            // failure here; the last IsDirectory still refuses a plain file of that name.
            if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
        i = next + 1;
    }
    return IsDirectory(folder);
}

std::string FindPathNoCase(const std::string& base, const std::string& relative) {
    std::string current = base.empty() ? std::string("./") : WithSlash(base);
    std::vector<std::string> parts;
    std::string part;
    // The added slash closes the last part: "Lang/x.dll" gives "Lang" and "x.dll".
    for (char c : relative + "/") {
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != ".") {
                if (part == "..") return {};
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    if (parts.empty()) return {};
    for (size_t n = 0; n < parts.size(); ++n) {
        const std::string& want = parts[n];
        std::string exact = current + want;
        struct stat st{};
        std::string found;
        // An exact name wins without a scan. lstat does not follow links, so a dangling link
        // counts as found.
        if (::lstat(exact.c_str(), &st) == 0) {
            found = want;
        } else if (DIR* d = ::opendir(current.c_str())) {
            // Prefer the first case-insensitive match in a stable order.
            std::string best;
            while (dirent* e = ::readdir(d)) {
                // readdir promises no order, so the smallest name by byte value is taken: "LANG"
                // before "Lang".
                if (::strcasecmp(e->d_name, want.c_str()) == 0 && (best.empty() || best > e->d_name))
                    best = e->d_name;
            }
            ::closedir(d);
            found = best;
        }
        if (found.empty()) return {};
        current += found;
        if (n + 1 < parts.size()) current += '/';
    }
    return current;
}

std::string FindAsset(const std::string& relative) { return FindPathNoCase(AssetFolder(), relative); }

} // namespace orvix
