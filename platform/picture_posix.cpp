// File access of the picture layer on POSIX systems.
#include "platform/picture_codecs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix::picture_codecs {

// Loads a picture file whole into memory and stores bytes so that a reader of the target path
// never meets a half-written file. Reading takes the size from the opened descriptor, refuses
// anything but a regular file within the caller's limit, then loops over short reads. Writing goes
// through a temporary file beside the target, which is renamed over it once its bytes are flushed.
// Both return false with a message in error on failure.
bool ReadPictureFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out,
                     std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the file: " + std::string(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a readable file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        error = "the file is too large for a picture";
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the file: " + std::string(std::strerror(errno));
            ::close(fd);
            return false;
        }
        // The file shrank after its size was taken: the loop ends here, and the final resize drops
        // the unread tail.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(done);
    return true;
}

bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::string temp = path + ".XXXXXX";
    // mkstemp overwrites the X's in place, so it needs a writable, zero-terminated copy; rename
    // and unlink then use that name.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create the file: " + std::string(std::strerror(errno));
        return false;
    }
    size_t done = 0;
    bool ok = true;
    int err = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { ok = false; err = errno; break; }
        done += static_cast<size_t>(n);
    }
    // mkstemp creates the file readable by its owner alone, so the mode is widened before the file
    // takes its final name.
    if (ok && ::fchmod(fd, 0644) != 0) { ok = false; err = errno; }
    // Flushing must come before the rename, or a crash could leave the new name on incomplete
    // data.
    if (ok && ::fsync(fd) != 0) { ok = false; err = errno; }
    if (::close(fd) != 0 && ok) { ok = false; err = errno; }
    if (ok && ::rename(name.data(), path.c_str()) != 0) { ok = false; err = errno; }
    if (!ok) {
        ::unlink(name.data());
        // err was saved at the failing call, since close and unlink may change errno; EIO stands
        // in when none was set.
        error = "cannot write the file: " + std::string(std::strerror(err ? err : EIO));
        return false;
    }
    return true;
}

} // namespace orvix::picture_codecs
