#include "platform/temp_files.h"

#include "platform/folder_owner.h"
#include "platform/process.h"
#include "platform/program_paths.h"
#include "platform/text_encoding.h"
#include "system_text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

bool CodePageHoldsPath(const std::string& path) { return CharsOutsideCp949(path).empty(); }

std::string CopiesBaseFolder(const std::string& usual) {
    std::string base = usual;
    if (base.empty() || !CodePageHoldsPath(base)) {
        // /tmp is the one place every system has under a name of plain
        // letters; a held folder made there is as private as one at home.
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp == '/' && CodePageHoldsPath(tmp) ? tmp : "/tmp";
    }
    if (base.back() != '/') base += '/';
    return base;
}

int CreatePrivateFile(const std::string& stem, std::string& path, std::string* error, const std::string& folder) {
    path.clear();
    const std::string base = FolderOr(folder);
    std::string name = base + stem + "-XXXXXX";
    // mkostemp: O_EXCL and mode 0600 whatever the umask.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        SetError(error, base + ": " + SystemErrorText(errno));
        return -1;
    }
    path = name;
    return fd;
}

std::string CreatePrivateFolder(const std::string& stem, std::string* error, const std::string& folder) {
    const std::string base = FolderOr(folder);
    std::string name = base + stem + "-XXXXXX";
    if (!::mkdtemp(name.data())) {
        SetError(error, base + ": " + SystemErrorText(errno));
        return {};
    }
    return name + "/";
}

namespace {

std::mutex g_runFoldersLock;
std::vector<std::string> g_runFolders;
std::vector<void (*)()> g_endCleanups;  // under g_runFoldersLock

// How long the children get to end on their own before the program ends
// (and they are killed with it).
constexpr std::chrono::milliseconds kChildrenGrace{2000};

std::atomic<bool> g_ending{false};

// A program whose other threads reach their normal end (a compile that
// failed because its tool was just ended) while the watcher cleans up ends
// by the signal all the same, after the cleanup.
void AwaitTheEndSignal() {
    if (!g_ending.load()) return;
    for (;;) ::pause();
}

void RemoveTree(const std::string& path) {
    // A run still writing into the folder may add a file after it was
    // listed; a few passes take that too.
    for (int pass = 0; pass < 5; ++pass) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        if (!ec && !std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
    }
}

// The process id in "<stem>-<digits>-XXXXXX", 0 when the name is not one.
pid_t RunFolderOwner(const std::string& name, const std::string& stem) {
    if (name.size() < stem.size() + 9 || name.compare(0, stem.size() + 1, stem + "-") != 0) return 0;
    const size_t digits = stem.size() + 1;
    const size_t dash = name.find('-', digits);
    if (dash == std::string::npos || dash == digits || name.size() - dash - 1 != 6) return 0;
    if (!std::all_of(name.begin() + long(digits), name.begin() + long(dash), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const long pid = std::strtol(name.c_str() + digits, nullptr, 10);
    return pid > 0 && pid < (1L << 30) ? pid_t(pid) : 0;
}

// Whether the process named in an older version's folder, which holds no
// lock, has ended.
bool NamedProcessGone(pid_t owner) { return owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH; }

void RemoveFoldersOfEndedRuns(const std::string& base, const std::string& stem) {
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    std::vector<std::pair<std::string, pid_t>> found;
    while (const dirent* e = ::readdir(dir)) {
        const pid_t owner = RunFolderOwner(e->d_name, stem);
        if (owner != 0) found.emplace_back(base + e->d_name, owner);
    }
    ::closedir(dir);
    // Each is asked of its owner's lock; only a folder of an older version,
    // which has none, is judged by the process its name gives.
    for (const auto& [path, owner] : found)
        if (RemoveFolderIfUnheld(path) == HeldFolderEnd::NoOwnerFile && NamedProcessGone(owner)) RemoveTree(path);
}

} // namespace

std::string CreateRunFolder(const std::string& stem, std::string* error) {
    return CreateRunFolderIn(stem, CopiesBaseFolder(UserTempFolder()), error);
}

std::string CreateRunFolderIn(const std::string& stem, const std::string& in, std::string* error) {
    const std::string base = FolderOr(in);
    RemoveFoldersOfEndedRuns(base, stem);
    // Made in the folder just scanned, which is looked up and checked once,
    // and held by this process as long as it runs. The process number in
    // the name only tells a person whose it is.
    std::string folder = CreateHeldFolder(base, stem + "-" + std::to_string(::getpid()), error);
    if (folder.empty()) return folder;
    folder += '/';
    std::lock_guard<std::mutex> lock(g_runFoldersLock);
    g_runFolders.push_back(folder);
    return folder;
}

void RemoveAtEndSignal(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_runFoldersLock);
    g_runFolders.push_back(path);
}

namespace {

void ForgetRunFolderLocked(const std::string& path) {
    std::erase_if(g_runFolders, [&](const std::string& f) {
        return f == path || (f.size() == path.size() + 1 && f.back() == '/' && f.compare(0, path.size(), path) == 0);
    });
}

} // namespace

void ForgetRunFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_runFoldersLock);
    ForgetRunFolderLocked(path);
}

void RemoveRunFolder(const std::string& path) {
    if (path.empty()) return;
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    {
        // Under the lock the end-signal watcher cleans up under: a signal
        // that comes meanwhile ends the program once the folder is gone,
        // never halfway through removing it, and the two never remove it
        // at once.
        std::lock_guard<std::mutex> lock(g_runFoldersLock);
        RemoveTree(folder);
        ForgetRunFolderLocked(folder);
    }
    ReleaseHeldFolder(folder);
}

void AtEndSignal(void (*cleanup)()) {
    std::lock_guard<std::mutex> lock(g_runFoldersLock);
    if (std::find(g_endCleanups.begin(), g_endCleanups.end(), cleanup) == g_endCleanups.end())
        g_endCleanups.push_back(cleanup);
}

namespace {

// The handler only tells the watcher which signal came; everything else is
// done on the watcher's thread. No signal is blocked anywhere, so children
// started by any means inherit no blocked mask.
int g_endPipe[2] = {-1, -1};

void OnEndSignal(int sig) {
    const int saved = errno;
    const unsigned char which = static_cast<unsigned char>(sig);
    (void)!::write(g_endPipe[1], &which, 1);
    errno = saved;
}

} // namespace

void WatchEndSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_endPipe, O_CLOEXEC) != 0) return;  // the signals keep their default action
        std::atexit(AwaitTheEndSignal);
        std::thread([] {
            unsigned char which = 0;
            while (::read(g_endPipe[0], &which, 1) != 1) {
            }
            const int sig = which;
            g_ending.store(true);
            // A tool still running removes what it was writing (beside an
            // output, or in a run folder) before anything else goes.
            EndRunningChildren(kChildrenGrace);
            {
                std::lock_guard<std::mutex> lock(g_runFoldersLock);
                for (void (*cleanup)() : g_endCleanups) cleanup();
                for (const std::string& folder : g_runFolders) RemoveTree(folder);
            }
            // Ends the program by the signal it got, as if nothing had
            // caught it (its exit status tells the caller so).
            ::signal(sig, SIG_DFL);
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, sig);
            ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
            ::raise(sig);
            _exit(128 + sig);
        }).detach();
        struct sigaction end {};
        end.sa_handler = OnEndSignal;
        end.sa_flags = SA_RESTART;
        sigemptyset(&end.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            // A signal the program was started to ignore (nohup, a
            // background job) stays ignored.
            struct sigaction was {};
            if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
            ::sigaction(sig, &end, nullptr);
        }
    });
}

} // namespace orvix
