// Helpers of the GUI test programs: pumping the event loop, waiting for a
// condition while it runs, and a temporary folder of the test's own.
#pragma once

#include <filesystem>
#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>
#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

namespace orvix::test {

inline void Pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

// Waits for a condition, pumping events; generous for a loaded machine.
template <typename Pred>
bool PumpUntil(Pred done, long limitMs = 60000) {
    wxStopWatch sw;
    while (!done() && sw.Time() < limitMs) {
        Pump();
        wxMilliSleep(2);
    }
    return done();
}

// A folder under the system's temporary folder, named after the test
// program (`prefix`), the case and the process; removed when it goes.
struct TempDir {
    std::filesystem::path path;
    TempDir(const std::string& prefix, const std::string& name) {
        path = std::filesystem::temp_directory_path() / (prefix + "-" + name + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Points the settings, data and runtime folders of the program under test at
// "config", "data" and "run" below `home`, so it never reads or writes the
// user's.
inline void UseHome(const std::filesystem::path& home) {
    namespace fs = std::filesystem;
    fs::create_directories(home);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
}

// UseHome with a fresh folder of the test program's own (`prefix` and the
// process). The caller removes it at the end.
inline std::filesystem::path UsePrivateHome(const std::string& prefix) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(getpid()));
    UseHome(home);
    return home;
}

} // namespace orvix::test
