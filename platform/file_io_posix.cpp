#include "file_io.h"
#include "reasons.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvix {
namespace {

// The reason and the system's reason after it: "cannot read the file: ...".
bool Fail(std::string* error, Reason what, int err) {
    if (error) *error = ReasonWithSystem(what, err ? err : EIO);
    return false;
}

std::atomic<FlushGate> g_flushGate{nullptr};

// Whether the flush of `fd` (or of its file system) is to be made.
bool Passes(int fd, FlushScope scope = FlushScope::File) {
    const FlushGate gate = g_flushGate.load(std::memory_order_acquire);
    return !gate || gate(fd, scope);
}

// fsync through the gate: 0, or -1 with errno.
int Flush(int fd) { return Passes(fd) ? ::fsync(fd) : 0; }

} // namespace

void SetFlushGate(FlushGate gate) { g_flushGate.store(gate, std::memory_order_release); }

bool FlushFolderOf(const std::string& path, std::string* error) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(error, Reason::FolderCannotFlush, errno);
    int err = 0;
    // A file system that cannot flush a folder says so (EINVAL, or ENOTSUP
    // and ENOSYS through some network and user-space file systems): there
    // is nothing more to be done for the name on it.
    if (Flush(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS) err = errno;
    ::close(fd);
    return err ? Fail(error, Reason::FolderCannotFlush, err) : true;
}

bool PutWrittenFileInPlace(int fd, const std::string& written, const std::string& target, std::string* error) {
    int err = 0;
    if (Flush(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(written.c_str(), target.c_str()) != 0) err = errno;
    if (err) return Fail(error, Reason::FileCannotWrite, err);
    return FlushFolderOf(target, error);
}

int OpenRegularFile(const std::string& path, uint64_t& fileSize, std::string* error) {
    fileSize = 0;
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a
    // writer; the file kind is checked before anything is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Fail(error, Reason::FileCannotOpen, errno);
        return -1;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = ReasonText(Reason::FileNotReadable);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fileSize = static_cast<uint64_t>(st.st_size);
    return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path, uint64_t* fileSize, std::string* error) {
    uint64_t size = 0;
    const int fd = OpenRegularFile(path, size, error);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        Fail(error, Reason::FileCannotOpen, errno);
        ::close(fd);
        return nullptr;
    }
    if (fileSize) *fileSize = size;
    return f;
}

bool ReadFileHead(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes, uint64_t& fileSize,
                  std::string* error) {
    out.clear();
    const int fd = OpenRegularFile(path, fileSize, error);
    if (fd < 0) return false;
    out.resize(static_cast<size_t>(std::min<uint64_t>(maxBytes, fileSize)));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            out.clear();
            return Fail(error, Reason::FileCannotRead, err);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    ::close(fd);
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes, std::string* error) {
    out.clear();
    uint64_t size = 0;
    int fd = OpenRegularFile(path, size, error);
    if (fd < 0) return false;
    if (size > maxBytes) {
        ::close(fd);
        if (error) *error = ReasonText(Reason::FileTooLarge);
        return false;
    }
    const bool ok = ReadWholeOpenFile(fd, out, maxBytes, error);
    ::close(fd);
    return ok;
}

bool ReadWholeOpenFile(int fd, std::vector<uint8_t>& out, uint64_t maxBytes, std::string* error) {
    out.clear();
    struct stat st{};
    if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > maxBytes) {
        if (error) *error = ReasonText(Reason::FileTooLarge);
        return false;
    }
    // The size is a hint only: a file that grows or shrinks while it is read
    // is read to its end, within the limit.
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            out.clear();
            return Fail(error, Reason::FileCannotRead, err);
        }
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            out.clear();
            if (error) *error = ReasonText(Reason::FileTooLarge);
            return false;
        }
        out.insert(out.end(), buf, buf + n);
    }
    return true;
}

int64_t ReadFileAt(int fd, uint64_t offset, std::span<uint8_t> out, std::string* error) {
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Fail(error, Reason::FileCannotRead, errno);
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

void CloseFile(int fd) {
    if (fd >= 0) ::close(fd);
}

namespace {

// The file a save at `path` replaces: `path` itself, or, when it is a
// symbolic link, the file the chain of links ends at (which need not exist
// yet), so that the link stays a link and the file it names gets the data.
// False with the reason on a loop of links or a link that cannot be read.
bool SaveTarget(const std::string& path, std::string& target, std::string* error) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (hops >= 40) return Fail(error, Reason::FileCannotWrite, ELOOP);
        std::string next(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), next.data(), next.size());
        if (n < 0) return Fail(error, Reason::FileCannotWrite, errno);
        if (static_cast<size_t>(n) >= next.size()) return Fail(error, Reason::FileCannotWrite, ENAMETOOLONG);
        next.resize(static_cast<size_t>(n));
        if (next.empty()) return Fail(error, Reason::FileCannotWrite, ENOENT);
        if (next.front() != '/') {
            // Relative to the folder that holds the link.
            const size_t slash = target.rfind('/');
            if (slash != std::string::npos) next = target.substr(0, slash + 1) + next;
        }
        target = std::move(next);
    }
}

bool WriteBesideAndRename(const std::string& path, const PieceSource& next, std::string* error, bool flush) {
    std::string target;
    if (!SaveTarget(path, target, error)) return false;
    // A file replaced keeps its permissions (a private file stays private);
    // a new one is created with the usual mode of a user file, so the
    // process's umask applies as for any other saved file. (Reading the
    // umask would mean setting it, which races with other threads creating
    // files.)
    struct stat old {};
    const bool replaces = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    static std::atomic<unsigned> s_serial{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u-%lx", static_cast<long>(::getpid()),
                      s_serial.fetch_add(1, std::memory_order_relaxed),
                      static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count()) &
                          0xFFFFFFul);
        tmp = target + suffix;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return Fail(error, Reason::FileCannotCreate, errno);
    }
    if (fd < 0) return Fail(error, Reason::FileCannotCreate, EEXIST);
    int err = 0;
    if (replaces && ::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
    std::string sourceError;
    bool sourceFailed = false;
    bool holeAtEnd = false;
    while (!err) {
        FilePiece piece;
        if (!next(piece, sourceError)) {
            sourceFailed = true;
            break;
        }
        if (piece.zeros != 0) {
            // Skipped over: what lies between reads as zeros.
            if (piece.zeros > uint64_t(std::numeric_limits<off_t>::max()) ||
                ::lseek(fd, static_cast<off_t>(piece.zeros), SEEK_CUR) < 0)
                err = piece.zeros > uint64_t(std::numeric_limits<off_t>::max()) ? EFBIG : errno;
            holeAtEnd = true;
            continue;
        }
        const std::span<const uint8_t> data = piece.data;
        if (data.empty()) break;
        holeAtEnd = false;
        size_t done = 0;
        while (!err && done < data.size()) {
            ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) err = n < 0 ? errno : EIO;
            else done += static_cast<size_t>(n);
        }
    }
    if (sourceFailed) {
        ::close(fd);
        ::unlink(tmp.c_str());
        if (error) *error = sourceError;
        return false;
    }
    // A hole at the end is no hole until the file's length reaches past it.
    if (!err && holeAtEnd) {
        const off_t length = ::lseek(fd, 0, SEEK_CUR);
        if (length < 0 || ::ftruncate(fd, length) != 0) err = errno;
    }
    if (err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(error, Reason::FileCannotWrite, err);
    }
    if (flush) {
        if (PutWrittenFileInPlace(fd, tmp, target, error)) return true;
        ::unlink(tmp.c_str());
        return false;
    }
    if (::close(fd) != 0) err = errno;
    if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        return Fail(error, Reason::FileCannotWrite, err);
    }
    return true;
}

// The whole of `data` as the one piece.
PieceSource OnePiece(std::span<const uint8_t> data) {
    return [data, given = false](FilePiece& piece, std::string&) mutable {
        piece.data = given ? std::span<const uint8_t>() : data;
        given = true;
        return true;
    };
}

} // namespace

bool WriteFileAtomic(const std::string& path, std::span<const uint8_t> data, std::string* error) {
    return WriteBesideAndRename(path, OnePiece(data), error, true);
}

bool WriteFileAtomic(const std::string& path, const PieceSource& pieces, std::string* error) {
    return WriteBesideAndRename(path, pieces, error, true);
}

bool ReplaceFileWith(const std::string& path, const std::string& written, std::string* error) {
    uint64_t size = 0;
    const int fd = OpenRegularFile(written, size, error);
    if (fd < 0) return false;
    std::vector<uint8_t> buffer(64 << 10);
    uint64_t done = 0;
    auto next = [&](FilePiece& piece, std::string& why) {
        ssize_t n;
        do {
            n = ::read(fd, buffer.data(), buffer.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            why = ReasonWithSystem(Reason::FileCannotRead, errno);
            return false;
        }
        done += static_cast<uint64_t>(n);
        piece.data = std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n));
        return true;
    };
    const bool ok = WriteBesideAndRename(path, next, error, true);
    ::close(fd);
    if (ok && done != size) {
        // Replaced, but not with what was there when it began: say so.
        if (error) *error = ReasonText(Reason::FileChangedWhileRead);
        return false;
    }
    if (ok) ::unlink(written.c_str());
    return ok;
}

bool WriteTemporaryFile(const std::string& path, std::span<const uint8_t> data, std::string* error) {
    return WriteBesideAndRename(path, OnePiece(data), error, false);
}

bool WriteTemporaryFile(const std::string& path, const PieceSource& next, std::string* error) {
    return WriteBesideAndRename(path, next, error, false);
}

bool FlushFiles(std::span<const std::string> paths, std::string* error) {
    // In batches, so that a long list never holds more descriptors open
    // than the process may have.
    constexpr size_t kBatch = 256;
    // Files flushed at once.
    constexpr size_t kFlushThreads = 16;
    std::vector<int> fds;
    for (size_t from = 0; from < paths.size(); from += kBatch) {
        const size_t to = std::min(paths.size(), from + kBatch);
        fds.assign(to - from, -1);
        int err = 0;
        size_t failed = from;
        for (size_t i = from; i < to && !err; ++i) {
            const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                err = errno;
                failed = i;
                break;
            }
            if (!Passes(fd)) {
                ::close(fd);
                continue;
            }
            fds[i - from] = fd;
            // Starts the write-back only; where the system lacks it the
            // fsync below does the whole work.
            (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        // Waits for every file's data before the first fsync: the journal
        // commit that fsync makes then covers the blocks of the whole batch,
        // and the fsyncs after it find little left to do.
        for (size_t i = from; i < to && !err; ++i)
            if (fds[i - from] >= 0)
                (void)::sync_file_range(fds[i - from], 0, 0,
                                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                            SYNC_FILE_RANGE_WAIT_AFTER);
        if (!err) {
            // Each fsync asks the disk to empty its cache once the file's
            // blocks are in; one after the other, a batch waits for as many
            // cache flushes as it has files. Made side by side, the disk
            // takes the flushes that come while one runs as one.
            std::vector<int> errs(fds.size(), 0);
            std::atomic<size_t> next{0};
            auto flushSome = [&] {
                for (size_t k; (k = next.fetch_add(1)) < fds.size();)
                    if (fds[k] >= 0 && ::fsync(fds[k]) != 0) errs[k] = errno;
            };
            std::vector<std::thread> helpers;
            for (size_t t = 1; t < std::min(kFlushThreads, fds.size()); ++t) {
                try {
                    helpers.emplace_back(flushSome);
                } catch (const std::system_error&) {
                    break;  // no thread to be had: fewer at once
                }
            }
            flushSome();
            for (std::thread& helper : helpers) helper.join();
            for (size_t k = 0; k < fds.size() && !err; ++k)
                if (errs[k]) {
                    err = errs[k];
                    failed = from + k;
                }
        }
        for (const int fd : fds)
            if (fd >= 0) ::close(fd);
        if (err) {
            if (error)
                *error = paths[failed] + ": " + ReasonWithSystem(Reason::FileCannotFlush, err);
            return false;
        }
    }
    return true;
}

bool FlushWrittenAndKept(std::span<const std::string> written, std::span<const std::string> kept,
                         std::string* error) {
    if (kept.empty()) return FlushFiles(written, error);
    auto failed = [error](const std::string& path, int err) {
        if (error) *error = path + ": " + ReasonWithSystem(Reason::FileCannotFlush, err ? err : EIO);
        return false;
    };
    // One descriptor on each file system that holds a kept file.
    std::vector<std::pair<dev_t, std::string>> systems;
    for (const std::string& path : kept) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return failed(path, errno);
        if (std::none_of(systems.begin(), systems.end(), [&](const auto& s) { return s.first == st.st_dev; }))
            systems.emplace_back(st.st_dev, path);
    }
    for (const auto& [device, path] : systems) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return failed(path, errno);
        const int err = Passes(fd, FlushScope::FileSystem) && ::syncfs(fd) != 0 ? errno : 0;
        ::close(fd);
        if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
            // A file system that cannot be flushed whole: each file then.
            std::vector<std::string> all(written.begin(), written.end());
            all.insert(all.end(), kept.begin(), kept.end());
            return FlushFiles(all, error);
        }
        if (err) return failed(path, err);
    }
    // The written files those flushes did not cover (they were written
    // before them, so the ones they did are on the disk).
    std::vector<std::string> rest;
    for (const std::string& path : written) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return failed(path, errno);
        if (std::none_of(systems.begin(), systems.end(), [&](const auto& s) { return s.first == st.st_dev; }))
            rest.push_back(path);
    }
    return FlushFiles(rest, error);
}

bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error) {
    return WriteFileAtomic(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()),
                           error);
}

} // namespace orvix
