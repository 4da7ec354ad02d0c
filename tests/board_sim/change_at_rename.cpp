// Preloaded into a tool under test: right after a rename gives a file the
// name in ORVIX_TEST_CHANGE_AT_RENAME (its last path element), one byte in
// the middle of that file is flipped where it lies, as a disk fault or
// another program would change a working file between its maker and its
// next reader.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void ChangeIfNamed(const char* path) {
    const char* wanted = std::getenv("ORVIX_TEST_CHANGE_AT_RENAME");
    if (!wanted || !*wanted || !path) return;
    const char* slash = std::strrchr(path, '/');
    if (std::strcmp(slash ? slash + 1 : path, wanted) != 0) return;
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        const off_t at = st.st_size / 2;
        unsigned char b = 0;
        if (::pread(fd, &b, 1, at) == 1) {
            b ^= 0x5A;
            if (::pwrite(fd, &b, 1, at) != 1) std::fprintf(stderr, "change_at_rename: %s not changed\n", path);
        }
    }
    ::close(fd);
}

} // namespace

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const int r = real(from, to);
    if (r == 0) ChangeIfNamed(to);
    return r;
}
