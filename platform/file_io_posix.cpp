#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix {
namespace {

bool Fail(std::string* error, const char* what, int err) {
    if (error) *error = std::string(what) + ": " + std::strerror(err ? err : EIO);
    return false;
}

} // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes, std::string* error) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot open the file", errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = "not a readable file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        if (error) *error = "the file is too large";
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
            ::close(fd);
            out.clear();
            return Fail(error, "cannot read the file", err);
        }
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            out.clear();
            if (error) *error = "the file is too large";
            return false;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return true;
}

bool WriteFileAtomic(const std::string& path, std::span<const uint8_t> data, std::string* error) {
    std::string tmpl = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return Fail(error, "cannot create the file", errno);
    int err = 0;
    size_t done = 0;
    while (!err && done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) err = n < 0 ? errno : EIO;
        else done += static_cast<size_t>(n);
    }
    // mkstemp creates the file private (0600); give it the usual mode of a
    // user file so the result looks like any other saved file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (!err && ::fchmod(fd, 0666 & ~mask) != 0) err = errno;
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmpl.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmpl.c_str());
        return Fail(error, "cannot write the file", err);
    }
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& data) {
    return WriteFileAtomic(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

} // namespace orvix
