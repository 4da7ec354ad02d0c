// A private working folder for one benchmark program, removed when the
// program ends. It is a global object, not a function-local static read by
// another global's destructor: globals are destroyed in the reverse order
// of their construction, so a destructor that asks a lazily made static for
// the path would read it after it is gone and leave the folder behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace orvix::bench {

class BenchFolder {
public:
    explicit BenchFolder(const char* prefix) {
        std::error_code ec;
        std::filesystem::path p =
            std::filesystem::temp_directory_path(ec) / (std::string(prefix) + std::to_string(::getpid()));
        std::filesystem::create_directories(p, ec);
        path_ = p.string() + "/";
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    // The folder, ending in a separator.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Settings, data and runtime folders of a benchmark's own for the programs
// it starts: a fresh profile, nothing of the user's read or changed.
class PrivateHome {
public:
    explicit PrivateHome(const char* prefix) : folder_(prefix) {
        namespace fs = std::filesystem;
        const fs::path p(folder_.path());
        std::error_code ec;
        for (const char* sub : {"config", "data", "run"}) fs::create_directories(p / sub, ec);
        fs::permissions(p / "run", fs::perms::owner_all, fs::perm_options::replace, ec);
        ::setenv("XDG_CONFIG_HOME", (p / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (p / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (p / "run").c_str(), 1);
    }
    const std::string& path() const { return folder_.path(); }

private:
    BenchFolder folder_;
};

} // namespace orvix::bench
