#include "zalp/compressor.h"

#include "zalp/zalp_container.h"
#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/system_text.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <sys/random.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zalp {
namespace {

void ReportError(std::FILE* err, const std::string& path, const std::string& text) {
    std::fprintf(err, "\n%s: ", kZalpProgramName);
    std::fprintf(err, "%s: %s\n", path.c_str(), text.c_str());
    std::fflush(err);
}

void ReportErrno(std::FILE* err, const std::string& path, int e) {
    ReportError(err, path, orvix::SystemErrorText(e));
}

// The files being written that are not yet in place, kept where a signal
// handler can reach them without a lock: a slot is claimed (Filling), its
// name made, published (Written), and given back (Free) once the file is
// renamed or removed. The remover takes a Written slot for good (Removing),
// so it never reads a name that is being changed.
enum SlotState : int { Free, Filling, Written, Removing };
struct PendingSlot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};
PendingSlot g_pending[8];
// Set once the files are being removed: no new one is made after that.
std::atomic<bool> g_closed{false};
static_assert(std::atomic<int>::is_always_lock_free, "the slots are read in signal handlers");

// Creates a new file at `path`, whose name ends in six X's that are
// replaced by random letters and digits, as mkostemp does; but with the
// mode every other output has (0666 less the umask), where mkostemp gives
// the owner's only. -1 with errno on failure.
int CreateUnguessable(char* path) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const size_t length = std::strlen(path);
    if (length < 6 || std::strcmp(path + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
            // Too early in the system's start for random bytes: the time
            // and the process, which O_EXCL still keeps from any clash.
            const uint64_t t = uint64_t(std::time(nullptr)) * 2654435761u + uint64_t(::getpid()) * 40503u +
                               uint64_t(attempt) * 977u + uint64_t(std::clock());
            for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(t >> (8 * i));
        }
        for (size_t i = 0; i < 6; ++i) path[length - 6 + i] = kLetters[random[i] % (sizeof kLetters - 1)];
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Where the container is written before it is renamed over the target: a
// new file of this run in the target's own folder (so the rename stays on
// one file system), never a guessable name. It is listed for
// RemovePendingFiles from the moment it exists.
class TempBeside {
public:
    int Create(const std::string& target) {
        const size_t slash = target.rfind('/');
        const size_t name = slash == std::string::npos ? 0 : slash + 1;
        m_path = target.substr(0, name) + "." + target.substr(name) + ".zalp-XXXXXX";
        // An end signal taken between the file's creation and its listing
        // would leave it: the signals wait until it is listed.
        sigset_t ends, old;
        sigemptyset(&ends);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, sig);
        ::pthread_sigmask(SIG_BLOCK, &ends, &old);
        for (int i = 0; i < int(std::size(g_pending)) && m_path.size() < sizeof g_pending[i].path; ++i) {
            int expected = Free;
            if (g_pending[i].state.compare_exchange_strong(expected, Filling)) {
                m_slot = i;
                break;
            }
        }
        int fd = -1;
        if (g_closed.load()) {
            // The program is ending and has removed its files already.
            if (m_slot >= 0) g_pending[m_slot].state.store(Free);
            m_slot = -1;
            errno = ECANCELED;
        } else if (m_slot >= 0) {
            PendingSlot& slot = g_pending[m_slot];
            std::memcpy(slot.path, m_path.c_str(), m_path.size() + 1);
            // The X's are filled in in place.
            fd = CreateUnguessable(slot.path);
            m_path = slot.path;
            slot.state.store(fd >= 0 ? Written : Free, std::memory_order_release);
            if (fd < 0) m_slot = -1;
        } else {
            // More packs at once than slots: this one is not listed.
            fd = CreateUnguessable(m_path.data());
        }
        const int e = errno;
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        errno = e;
        return fd;
    }
    // The file has been renamed into place or removed.
    void Done() {
        if (m_slot < 0) return;
        int expected = Written;
        g_pending[m_slot].state.compare_exchange_strong(expected, Free);  // Removing: the program is ending
        m_slot = -1;
    }
    ~TempBeside() { Done(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    int m_slot = -1;
};

} // namespace

void RemovePendingFiles() {
    g_closed.store(true);
    for (PendingSlot& slot : g_pending) {
        // Another thread making its file finishes in a moment (a signal
        // handler never meets this: the signals wait while a file is made).
        for (int spin = 0; spin < 100000 && slot.state.load() == Filling; ++spin) ::sched_yield();
        int expected = Written;
        if (slot.state.compare_exchange_strong(expected, Removing, std::memory_order_acquire)) ::unlink(slot.path);
    }
}

std::string DefaultTargetName(const std::string& source) {
    size_t slash = source.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (source.size() - nameStart < 3) return source + ".kzp";
    return source.substr(0, source.size() - 3) + "kzp";
}

void PrintUsage(std::FILE* out) {
    std::fputs(kZalpUsage, out);
    std::fflush(out);
}

int64_t GetFileLength(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

int PackOpenSource(int sourceFd, uint64_t measuredLength, const std::string& sourceName,
                   const std::string& target, uint32_t zalpTime, std::FILE* err, bool flush) {
    struct stat src {};
    if (::fstat(sourceFd, &src) != 0) {
        ReportErrno(err, sourceName, errno);
        return kZalpExitFailed;
    }

    // The container is written beside the target and renamed over it only
    // once it is whole: a failed write (a full disk, a file-size limit)
    // leaves an existing target as it was. The target must be a regular file
    // or not exist: a pipe or device there would block or swallow the data.
    std::string final = target;
    struct stat dst {};
    const bool existed = ::stat(target.c_str(), &dst) == 0;
    if (existed) {
        if (S_ISDIR(dst.st_mode)) {
            ReportErrno(err, target, EISDIR);
            return kZalpExitFailed;
        }
        if (!S_ISREG(dst.st_mode)) {
            ReportError(err, target, orvix::ReasonText(orvix::Reason::FileNotRegular));
            return kZalpExitFailed;
        }
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            ReportError(err, target, orvix::ReasonText(orvix::Reason::PackTargetIsSource));
            return kZalpExitFailed;
        }
        // A link keeps pointing at the file it names, which is replaced.
        struct stat link {};
        if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char* real = ::realpath(target.c_str(), nullptr);
            if (!real) {
                ReportErrno(err, target, errno);
                return kZalpExitFailed;
            }
            final = real;
            std::free(real);
        }
    }
    TempBeside beside;
    const int fd = beside.Create(final);
    const std::string& temp = beside.Path();
    if (fd < 0) {
        ReportErrno(err, target, errno);
        return kZalpExitFailed;
    }
    // A replaced file keeps its permissions; a new one has the mode of any
    // other output (0666 less the umask).
    if (existed) (void)::fchmod(fd, dst.st_mode & 07777);

    ZalpWriter writer;
    writer.SetSaveName(1);
    writer.SetSourceName(sourceName);
    ZalpWriteResult r = writer.WriteContainer(sourceFd, fd, static_cast<uint32_t>(measuredLength), zalpTime);
    bool open = true;
    auto closeOnce = [&] {
        if (open) ::close(fd);
        open = false;
    };

    auto fail = [&](const std::string& path, const std::string& text) {
        closeOnce();
        ReportError(err, path, text);
        ::unlink(temp.c_str());
        beside.Done();
        return kZalpExitFailed;
    };
    switch (r) {
    case ZALP_OK:
        break;
    case ZALP_WRITE_ERROR:
        return fail(target, orvix::SystemErrorText(writer.ErrorNumber()));
    case ZALP_READ_ERROR:
        return fail(sourceName, orvix::SystemErrorText(writer.ErrorNumber()));
    case ZALP_ENGINE_ERROR:
        return fail(target, orvix::SystemErrorText(ENOMEM));
    }
    if (writer.BytesRead() != measuredLength)
        return fail(sourceName, orvix::ReasonText(orvix::Reason::FileChangedWhilePacked));
    // On the disk before it takes the target's name, and the name kept
    // too: a crash leaves the old file or the whole new one. A caller that
    // flushes it leaves only the rename here.
    open = false;
    std::string why;
    if (flush) {
        if (!orvix::PutWrittenFileInPlace(fd, temp, final, &why)) return fail(target, why);
    } else if (::close(fd) != 0 || ::rename(temp.c_str(), final.c_str()) != 0) {
        return fail(target, orvix::SystemErrorText(errno));
    }
    beside.Done();
    return kZalpExitOk;
}

int CompressFile(const std::string& source, const std::string& target, uint32_t zalpTime,
                 std::FILE* out, std::FILE* err, bool flush) {
    std::fprintf(out, "%s\n", kZalpBanner);
    std::fprintf(out, "in file = %s\n", source.c_str());
    std::fflush(out);

    // O_NONBLOCK: a pipe at the source's path must not keep the open
    // waiting for a writer; the file's kind is checked first.
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        ReportErrno(err, source, errno);
        return kZalpExitFailed;
    }
    const int64_t length = GetFileLength(fd);
    if (length < 0) {
        // Only a regular file has a length to store; a folder, pipe or device
        // would give a container that no reader accepts.
        struct stat st {};
        const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        ::close(fd);
        if (folder) ReportErrno(err, source, EISDIR);
        else ReportError(err, source, orvix::ReasonText(orvix::Reason::FileNotRegular));
        return kZalpExitFailed;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (static_cast<uint64_t>(length) > UINT32_MAX) {
        // The container stores the length in 32 bits.
        ::close(fd);
        ReportErrno(err, source, EFBIG);
        return kZalpExitFailed;
    }
    int status = PackOpenSource(fd, static_cast<uint64_t>(length), source, target, zalpTime, err, flush);
    ::close(fd);
    return status;
}

int RunZalp(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // A third argument is only ever the caller's word that it flushes.
    const bool callerFlushes = argc == 4 && std::strcmp(argv[3], kZalpCallerFlushesArgument) == 0;
    if (argc < 2 || (argc > 3 && !callerFlushes) || (argc == 2 && std::strcmp(argv[1], "--help") == 0)) {
        PrintUsage(out);
        return kZalpExitOk;
    }
    std::string source = argv[1];
    std::string target = argc >= 3 ? std::string(argv[2]) : DefaultTargetName(source);
    return CompressFile(source, target, ZalpTimeOf(std::time(nullptr)), out, err, !callerFlushes);
}

} // namespace zalp
