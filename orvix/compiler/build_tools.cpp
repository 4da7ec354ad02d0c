#include "orvix/compiler/build_tools.h"

#include "orvix/render/container.h"
#include "platform/reasons.h"
#include "platform/ui_services.h"
#include "platform/system_text.h"
#include "zalp/compressor.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix {
namespace {

// Paths may come from files written on Windows; '\' separates as '/' does.
std::string NativePath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string StripOneSeparator(std::string path) {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

// Cuts a UTF-8 text to at most n bytes without splitting a character.
std::string CutUtf8(const std::string& s, size_t n) {
    if (s.size() <= n) return s;
    size_t end = n;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

} // namespace

bool CBuildTools::RunHidden(HiddenRun& run, const std::string& programPath, const std::string& dataFilePath,
                            std::vector<std::string> environment, bool callerFlushes) {
    run.exit = ProcessExit{};
    run.timedOut = false;
    const std::string path = NativePath(dataFilePath);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return false;

    size_t sep = path.rfind('/');
    run.options = ProcessOptions{};
    run.options.program = programPath;
    const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    run.options.args = {name};
    // The compressor's own rule names the target; it is spelled out only
    // because the caller's word comes after it.
    if (callerFlushes) run.options.args = {name, PackedFileName(name), zalp::kZalpCallerFlushesArgument};
    run.options.workingFolder = sep == std::string::npos ? std::string() : path.substr(0, sep == 0 ? 1 : sep);
    run.options.hidden = true;
    run.options.environment = std::move(environment);
    return run.process.Start(run.options);
}

bool CBuildTools::WaitForProcess(HiddenRun& run, std::chrono::milliseconds timeout) {
    ProcessWait w = run.process.Wait(timeout, [this] { PumpMessages(); });
    run.exit = run.process.Exit();
    run.timedOut = w == ProcessWait::TimedOut;
    return w == ProcessWait::Exited;
}

void CBuildTools::PumpMessages() {
    Ui().PumpMessages();
}

std::string CBuildTools::PackedFileName(const std::string& dataFilePath) {
    const std::string path = NativePath(dataFilePath);
    size_t sep = path.rfind('/');
    size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    if (path.size() - nameStart < 3) return path + ".kzp";
    return path.substr(0, path.size() - 3) + "kzp";
}

bool CBuildTools::PackWithCompressor(const std::string& programPath, const std::string& dataFilePath,
                                     std::string* packedPath, std::chrono::milliseconds timeout, bool flushed,
                                     std::string* why) {
    const std::string packed = PackedFileName(dataFilePath);
    if (packedPath) *packedPath = packed;
    auto fail = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (packed == NativePath(dataFilePath)) return fail(packed + ": " + ReasonText(Reason::PackTargetIsSource));
    // An old packed file stays until a new one replaces it, so a failed or
    // killed pack loses nothing; it is told from a new one by its identity
    // (a new file, or one written over, has another inode or change time).
    struct stat old {};
    const bool hadOld = ::stat(packed.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode)) return fail(packed + ": " + ReasonText(Reason::FileNotRegular));
    auto changed = [&] {
        struct stat now {};
        if (::stat(packed.c_str(), &now) != 0) return false;
        return !hadOld || now.st_dev != old.st_dev || now.st_ino != old.st_ino || now.st_size != old.st_size ||
               now.st_mtim.tv_sec != old.st_mtim.tv_sec || now.st_mtim.tv_nsec != old.st_mtim.tv_nsec ||
               now.st_ctim.tv_sec != old.st_ctim.tv_sec || now.st_ctim.tv_nsec != old.st_ctim.tv_nsec;
    };
    HiddenRun run;
    if (!RunHidden(run, programPath, dataFilePath, {}, !flushed))
        return fail(ReasonText(Reason::CompressorCannotStart, {programPath, dataFilePath}));
    if (!WaitForProcess(run, timeout) || !run.exit.Succeeded()) {
        std::string reason;
        if (run.timedOut) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f", double(timeout.count()) / 1000.0);
            reason = ReasonText(Reason::CompressorTimedOut, {programPath, seconds});
        } else if (run.exit.exited) {
            reason = ReasonText(Reason::CompressorExited, {programPath, run.exit.code});
        } else if (run.exit.signal) {
            reason = ReasonText(Reason::CompressorSignalled, {programPath, run.exit.signal});
        } else {
            reason = ReasonText(Reason::CompressorNotWaited, {programPath});
        }
        // The compressor renames a container into place only when it is
        // whole: one found there has replaced the old file already and is
        // kept (a run ended between its rename and its exit). Anything else
        // that changed there is half a container, which must not pass for
        // a packed file with a caller that looks only for the file.
        if (changed()) {
            if (CheckContainerFile(packed) == CONTAINER_OK) {
                reason += "; " + ReasonText(Reason::CompressorOutputKept, {packed});
            } else {
                ::unlink(packed.c_str());
                reason += "; " + ReasonText(Reason::CompressorOutputRemoved, {packed});
            }
        }
        return fail(std::move(reason));
    }
    // An old output must not pass for a new one.
    struct stat st {};
    if (!changed() || ::stat(packed.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(ReasonText(Reason::CompressorWroteNothing, {programPath, packed}));
    return true;
}

PackedTime CBuildTools::PackTime(const std::tm& t) {
    PackedTime v = 0;
    v |= static_cast<uint32_t>(t.tm_sec / 2) & 0x1F;
    v |= (static_cast<uint32_t>(t.tm_min) & 0x3F) << 5;
    v |= (static_cast<uint32_t>(t.tm_hour) & 0x1F) << 11;
    v |= (static_cast<uint32_t>(t.tm_mday - 1) & 0x1F) << 16;
    v |= (static_cast<uint32_t>(t.tm_mon) & 0x0F) << 21;
    v |= (static_cast<uint32_t>(t.tm_year + 1900 - 2000) & 0x7F) << 25;
    return v;
}

PackedTime CBuildTools::PackTime(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return PackTime(local);
}

PackedTime CBuildTools::PackTimeNow() {
    return PackTime(std::time(nullptr));
}

PackedTime CBuildTools::PackFileTime(const std::string& path) {
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) != 0) return 0;
    return PackTime(st.st_mtime);
}

bool CBuildTools::CreateEmptyFile(const std::string& path) {
    const std::string native = NativePath(path);
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::string text = native + ": " + SystemErrorText(errno);
        // A plain box: OK only, no icon.
        Ui().ShowMessage(CutUtf8(text, 255), kAppCaption, MsgIcon::None);
        return false;
    }
    ::close(fd);
    return true;
}

bool CBuildTools::EnsureFile(const std::string& path, bool create) {
    const std::string native = NativePath(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    if (!create) return false;
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool CBuildTools::FolderExists(const std::string& path, bool create) {
    std::string native = NativePath(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    struct stat st {};
    if (!native.empty() && ::stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return create && MakeFolder(path);
}

bool CBuildTools::MakeFolder(const std::string& path) {
    std::string native = NativePath(StripOneSeparator(path));
    if (native.empty()) return false;
    return ::mkdir(native.c_str(), 0777) == 0;
}

int CBuildTools::ParseInt(const std::string& text, size_t start) {
    size_t i = start;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Accumulate as a negative number so INT_MIN is reachable.
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 - (text[i] - '0');
        if (v < INT_MIN) v = INT_MIN - 1LL;  // remember overflow, keep the number small
    }
    if (negative) return v < INT_MIN ? INT_MIN : static_cast<int>(v);
    if (v < -static_cast<long long>(INT_MAX)) return INT_MAX;
    return static_cast<int>(-v);
}

} // namespace orvix
