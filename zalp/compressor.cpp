#include "zalp/compressor.h"

#include "zalp/zalp_container.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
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
    ReportError(err, path, std::strerror(e));
}

// The target that this run created or truncated, removed again after a
// failure. Only a regular file that the path still names is removed: never a
// device, a pipe, or a file that someone put there meanwhile.
void RemoveOwnTarget(const std::string& target, const struct stat& own) {
    struct stat now {};
    if (::lstat(target.c_str(), &now) != 0) return;
    if (!S_ISREG(now.st_mode) || now.st_dev != own.st_dev || now.st_ino != own.st_ino) return;
    ::unlink(target.c_str());
}

} // namespace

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
                   const std::string& target, uint32_t zalpTime, std::FILE* err) {
    struct stat src {};
    if (::fstat(sourceFd, &src) != 0) {
        ReportErrno(err, sourceName, errno);
        return kZalpExitFailed;
    }

    // Open without truncating first, so that a target that turns out to be
    // the source itself (another spelling, a link) is never touched.
    bool created = true;
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        ReportErrno(err, target, errno);
        return kZalpExitFailed;
    }
    struct stat dst {};
    if (::fstat(fd, &dst) != 0) {
        int e = errno;
        ::close(fd);
        ReportErrno(err, target, e);
        return kZalpExitFailed;
    }
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        ::close(fd);
        ReportError(err, target, "the target is the source file itself");
        return kZalpExitFailed;
    }
    bool ownsTarget = S_ISREG(dst.st_mode);  // created or truncated by this run
    if (ownsTarget && !created && ::ftruncate(fd, 0) != 0) {
        int e = errno;
        ::close(fd);
        ReportErrno(err, target, e);
        return kZalpExitFailed;
    }

    ZalpWriter writer;
    writer.SetSaveName(1);
    writer.SetSourceName(sourceName);
    ZalpWriteResult r = writer.WriteContainer(sourceFd, fd, static_cast<uint32_t>(measuredLength), zalpTime);
    int closeErr = ::close(fd) != 0 ? errno : 0;

    auto fail = [&](const std::string& path, const std::string& text) {
        ReportError(err, path, text);
        if (ownsTarget) RemoveOwnTarget(target, dst);
        return kZalpExitFailed;
    };
    switch (r) {
    case ZALP_OK:
        break;
    case ZALP_WRITE_ERROR:
        return fail(target, std::strerror(writer.ErrorNumber()));
    case ZALP_READ_ERROR:
        return fail(sourceName, std::strerror(writer.ErrorNumber()));
    case ZALP_ENGINE_ERROR:
        return fail(target, std::strerror(ENOMEM));
    }
    if (closeErr != 0) return fail(target, std::strerror(closeErr));
    if (writer.BytesRead() != measuredLength)
        return fail(sourceName, "the file changed while it was being packed");
    return kZalpExitOk;
}

int CompressFile(const std::string& source, const std::string& target, uint32_t zalpTime,
                 std::FILE* out, std::FILE* err) {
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
        else ReportError(err, source, kZalpNotRegularText);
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
    int status = PackOpenSource(fd, static_cast<uint64_t>(length), source, target, zalpTime, err);
    ::close(fd);
    return status;
}

int RunZalp(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    if (argc < 2 || argc > 3) {
        PrintUsage(out);
        return kZalpExitOk;
    }
    std::string source = argv[1];
    std::string target = argc == 3 ? std::string(argv[2]) : DefaultTargetName(source);
    return CompressFile(source, target, ZalpTimeOf(std::time(nullptr)), out, err);
}

} // namespace zalp
