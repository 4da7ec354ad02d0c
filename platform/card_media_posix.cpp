/*
 * Two card backends share one interface: an image file changed by command line tools, and a
 * mounted drive written through its mount point. Tools are looked up, run and waited for in one
 * place, which turns an exit code or a timeout into a bool and a reason text. Both backends fill
 * files through the same block writer, the drive directly on the card, the image in a temporary
 * file that is then copied in. The image reads its FAT type and free space from its own sectors,
 * while the drive keeps a snapshot of its listing that has to be refreshed after a format, because
 * the mount point may have changed.
 */
#include "platform/card_media.h"

#include "platform/process.h"
#include "platform/reasons.h"
#include "platform/temp_files.h"
#include "system_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvix {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFillBlock = 1u << 20;

// Whole MiB, rounded down: 3,500,000 bytes give "3 MiB", and anything under 1,048,576 bytes gives
// "0 MiB".
std::string SizeText(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Writes `bytes` bytes of `value` to an open descriptor in blocks of 1 MiB.
bool FillDescriptor(int fd, uint64_t bytes, uint8_t value, const CardProgress& progress, std::string& why) {
    std::vector<uint8_t> block(kFillBlock, value);
    uint64_t done = 0;
    while (done < bytes) {
        // The last block may be short: 2.5 MiB go out as 1, 1 and 0.5 MiB, with three progress
        // calls. A size of 0 skips the loop and leaves an empty, synced file.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), bytes - done));
        size_t put = 0;
        while (put < n) {
            const ssize_t w = ::write(fd, block.data() + put, n - put);
            // A signal before any byte was written is no error; the same rest of the block is
            // tried again.
            if (w < 0 && errno == EINTR) continue;
            // A result of 0 sets no errno, so it gets the card-full reason instead of a system
            // text.
            if (w <= 0) {
                why = w < 0 ? SystemErrorText(errno) : ReasonText(Reason::CardFull);
                return false;
            }
            // write may take less than asked, so the inner loop goes on from where it stopped
            // until the block is complete.
            put += static_cast<size_t>(w);
        }
        done += n;
        // An empty reason tells a cancel from a failure. The call after the final block counts
        // too: returning false there still cancels.
        if (progress && !progress(done)) {
            why.clear();
            return false;
        }
    }
    // Writes may so far have reached only the page cache; a device error can first show up here.
    if (::fsync(fd) != 0) {
        why = SystemErrorText(errno);
        return false;
    }
    return true;
}

// Fills `path` (a new file, or one already created as `fd`).
bool FillLocal(const std::string& path, uint64_t bytes, uint8_t value, const CardProgress& progress,
               std::string& why, int fd = -1) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the
    // fill never goes through a link to another file.
    if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = path + ": " + SystemErrorText(errno);
        return false;
    }
    // From here the descriptor belongs to this function, also when the caller passed it in, and is
    // closed whatever the outcome. In that case `path` must name the same file, since a failure
    // unlinks it.
    bool ok = FillDescriptor(fd, bytes, value, progress, why);
    // A close error is reported only when the fill succeeded, so an earlier reason, or the empty
    // one of a cancel, is kept.
    if (::close(fd) != 0 && ok) {
        why = path + ": " + SystemErrorText(errno);
        ok = false;
    }
    if (!ok) ::unlink(path.c_str());
    return ok;
}

// Reads one 512-byte sector and classifies it; a file that can't be opened or is too short gives
// "".
std::string ReadBootType(const std::string& path, uint64_t offset = 0) {
    std::ifstream in(path, std::ios::binary);
    uint8_t sector[512] = {};
    if (!in.seekg(static_cast<std::streamoff>(offset)) || !in.read(reinterpret_cast<char*>(sector), sizeof sector))
        return {};
    return FatTypeOfBootSector(sector, sizeof sector);
}

class ImageCard final : public ICardMedium {
public:
    explicit ImageCard(std::string path) : m_path(std::move(path)) {}
    std::string Describe() override { return m_path + " (" + SizeText(TotalBytes()) + ")"; }
    uint64_t TotalBytes() override {
        std::error_code ec;
        const uint64_t n = fs::file_size(m_path, ec);
        return ec ? 0 : n;
    }
    bool FormatFat32(std::string& why) override {
        if (!IsImageFile(why)) return false;
        // -I: the image is the whole volume, no partition table expected.
        return RunTool("mkfs.fat", {"-F", "32", "-I", m_path}, why);
    }
    std::string FileSystem() override { return ReadBootType(m_path); }
    uint64_t FreeBytes() override {
        // The FSInfo sector keeps the free cluster count.
        std::ifstream in(m_path, std::ios::binary);
        uint8_t b[512] = {};
        if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return 0;
        const uint64_t at = Fat32InfoSectorOffset(b, sizeof b);
        uint8_t info[512] = {};
        if (at == 0 || !in.seekg(static_cast<std::streamoff>(at)) || !in.read(reinterpret_cast<char*>(info), 512))
            return 0;
        return Fat32FreeBytes(b, sizeof b, info, sizeof info);
    }
    bool FillFile(const std::string& name, uint64_t bytes, uint8_t value, const CardProgress& progress,
                  std::string& why) override {
        // The file is made here and copied in by mtools; a private
        // temporary file, so nothing planted under its name is written.
        if (!IsImageFile(why)) return false;
        std::string local;
        const int fd = CreatePrivateFile("orvix-card-fill", local, &why);
        if (fd < 0) return false;
        // On failure the temporary file has already been closed and unlinked, so nothing is left
        // to tidy up here.
        if (!FillLocal(local, bytes, value, progress, why, fd)) return false;
        // Progress has covered only the temporary file; this copy into the image reports none and
        // can't be cancelled. It needs local space for the whole file.
        const bool ok = RunTool("mcopy", {"-o", "-i", m_path, local, "::" + name}, why);
        ::unlink(local.c_str());
        if (!ok) {
            std::string ignored;
            // Removes what a broken copy may have left in the image. Its own error goes to
            // `ignored`, so `why` keeps the reason from mcopy.
            RunTool("mdel", {"-i", m_path, "::" + name}, ignored);
        }
        return ok;
    }
    bool PutTree(const std::string& folder, std::string& why) override {
        if (!IsImageFile(why)) return false;
        std::vector<std::string> args = {"-s", "-o", "-i", m_path};
        std::error_code ec;
        // The entries are passed one by one, not the folder itself, so they land in the card's
        // root and not in a sub-folder.
        for (const auto& e : fs::directory_iterator(folder, ec)) args.push_back(e.path().string());
        if (ec) {
            why = folder + ": " + SystemErrorText(ec.value());
            return false;
        }
        // Only the four options are there, so the folder is empty: nothing to copy counts as
        // success, and mcopy is not run without a source.
        if (args.size() == 4) return true;
        args.push_back("::");
        return RunTool("mcopy", args, why);
    }

private:
    // A pipe or device at the image's path would keep mtools waiting on it.
    bool IsImageFile(std::string& why) const {
        struct stat st {};
        // stat follows links, so a link to a regular file passes. A missing path fails with the
        // same reason as a pipe or a device.
        if (::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
        why = m_path + ": " + ReasonText(Reason::FileNotRegular);
        return false;
    }

    std::string m_path;
};

class DriveCard final : public ICardMedium {
public:
    DriveCard(RemovableDrive drive, DriveRoots roots) : m_drive(std::move(drive)), m_roots(std::move(roots)) {}
    std::string Describe() override {
        return m_drive.device + (m_drive.label.empty() ? "" : " \"" + m_drive.label + "\"") + " (" +
               SizeText(m_drive.sizeBytes) + ")";
    }
    uint64_t TotalBytes() override { return m_drive.sizeBytes; }
    bool FormatFat32(std::string& why) override {
        // udisks2 unmounts, formats and (with polkit's consent) needs no
        // rights of ours; mounting again gives the new volume's mount point.
        const std::string object = "/org/freedesktop/UDisks2/block_devices/" + m_drive.name;
        // Skipped when the snapshot has no mount point, as there is then nothing to unmount.
        if (!m_drive.mountPoint.empty() && !RunTool("udisksctl", {"unmount", "-b", m_drive.device}, why)) return false;
        // The arguments are in GVariant text form, where the angle brackets wrap a variant.
        // Formatting gets 30 minutes instead of the default ten.
        if (!RunTool("gdbus", {"call", "--system", "--dest", "org.freedesktop.UDisks2", "--object-path", object,
                               "--method", "org.freedesktop.UDisks2.Block.Format", "vfat",
                               "{'label': <''>, 'update-partition-type': <true>}"},
                     why, std::chrono::minutes(30)))
            return false;
        if (!RunTool("udisksctl", {"mount", "-b", m_drive.device}, why)) return false;
        return Refresh();
    }
    std::string FileSystem() override {
        Refresh();
        return m_drive.fileSystem;
    }
    uint64_t FreeBytes() override {
        struct statvfs st {};
        if (m_drive.mountPoint.empty() || ::statvfs(m_drive.mountPoint.c_str(), &st) != 0) return 0;
        // Counts the blocks open to ordinary users, in fragment units: 1000 blocks of 4096 bytes
        // give 4,096,000. The cast keeps the product in 64 bits.
        return uint64_t(st.f_bavail) * st.f_frsize;
    }
    bool FillFile(const std::string& name, uint64_t bytes, uint8_t value, const CardProgress& progress,
                  std::string& why) override {
        if (m_drive.mountPoint.empty()) {
            why = ReasonText(Reason::DriveNotMounted, {m_drive.device});
            return false;
        }
        return FillLocal(m_drive.mountPoint + name, bytes, value, progress, why);
    }
    bool PutTree(const std::string& folder, std::string& why) override {
        std::error_code ec;
        // Merges into the card: files of the same name are replaced, others already there stay.
        fs::copy(folder, m_drive.mountPoint, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec) why = SystemErrorText(ec.value());
        return !ec;
    }

private:
    // Finds the drive again by name and takes over its current mount point, label and type. When
    // it is no longer listed, the old snapshot stays and the result is false.
    bool Refresh() {
        for (const RemovableDrive& d : ListDrives(m_roots))
            if (d.name == m_drive.name) {
                m_drive = d;
                return true;
            }
        return false;
    }
    RemovableDrive m_drive;
    DriveRoots m_roots;
};

} // namespace

uint64_t Fat32InfoSectorOffset(const uint8_t* b, size_t n) {
    // Checked before the fields below are read. 0 can serve as "none" because offset 0 is the boot
    // sector itself.
    if (FatTypeOfBootSector(b, n) != "FAT32") return 0;
    // Both fields are little-endian: bytes 00 02 give 512 and 01 00 give sector 1, so the result
    // is offset 512.
    const uint32_t bytesPerSector = b[11] | (b[12] << 8);
    const uint32_t infoSector = b[48] | (b[49] << 8);
    return uint64_t(infoSector) * bytesPerSector;
}

uint64_t Fat32FreeBytes(const uint8_t* b, size_t n, const uint8_t* info, size_t infoSize) {
    if (Fat32InfoSectorOffset(b, n) == 0 || infoSize < 512) return 0;
    if (std::memcmp(info, "RRaA", 4) != 0 || std::memcmp(info + 484, "rrAa", 4) != 0) return 0;
    // The top byte is cast first, since shifting a value of 128 or more by 24 would not fit a
    // signed int.
    const uint32_t freeClusters = info[488] | (info[489] << 8) | (info[490] << 16) | (uint32_t(info[491]) << 24);
    if (freeClusters == 0xFFFFFFFFu) return 0;
    const uint32_t bytesPerSector = b[11] | (b[12] << 8);
    const uint32_t perCluster = b[13];
    // 1000 free clusters of 8 sectors of 512 bytes give 4,096,000. Widening the first factor keeps
    // cards above 4 GiB from overflowing.
    return uint64_t(freeClusters) * perCluster * bytesPerSector;
}

std::string FindProgram(const std::string& name) {
    // A name with a slash is taken as a path and returned without checking that it exists.
    if (name.find('/') != std::string::npos) return name;
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find(':', start), path.size());
        const std::string dir = path.substr(start, end - start);
        // Empty entries, such as the one an unset PATH leaves at the front, are skipped and not
        // read as the current folder.
        if (!dir.empty()) {
            const std::string full = dir + "/" + name;
            if (::access(full.c_str(), X_OK) == 0) return full;
        }
        // After the last entry this passes the end of the string, which stops the loop.
        start = end + 1;
    }
    return {};
}

bool RunTool(const std::string& name, const std::vector<std::string>& args, std::string& why,
             std::chrono::milliseconds timeout) {
    const std::string program = FindProgram(name);
    if (program.empty()) {
        why = ReasonText(Reason::ProgramNotInstalled, {name});
        return false;
    }
    ProcessOptions options;
    options.program = program;
    options.args = args;
    options.hidden = true;
    // The child's error output goes to a private temporary file that has no
    // name any more once the child holds it.
    std::string errPath;
    options.stderrFd = CreatePrivateFile("orvix-tool-err", errPath, &why);
    if (options.stderrFd < 0) return false;
    ::unlink(errPath.c_str());
    Process process;
    int error = 0;
    if (!process.Start(options, &error)) {
        ::close(options.stderrFd);
        why = name + ": " + SystemErrorText(error);
        return false;
    }
    const ProcessWait wait = process.Wait(timeout);
    std::string text(400, '\0');
    // pread at offset 0 reads from the start wherever the child's writes left the file position.
    // At most 400 bytes are kept.
    const ssize_t got = ::pread(options.stderrFd, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    ::close(options.stderrFd);
    // Success needs both an end within the timeout and exit code 0; what a successful program
    // wrote to its error output is dropped.
    if (wait == ProcessWait::Exited && process.Exit().Succeeded()) return true;
    // The program's own words are English: they follow only in English.
    why = ReasonText(wait == ProcessWait::TimedOut ? Reason::ProgramTimedOut : Reason::ProgramFailed, {name}) +
          EnglishDetail(text);
    return false;
}

std::unique_ptr<ICardMedium> OpenImageCard(const std::string& imagePath) {
    return std::make_unique<ImageCard>(imagePath);
}

std::unique_ptr<ICardMedium> OpenDriveCard(const RemovableDrive& drive, const DriveRoots& roots) {
    return std::make_unique<DriveCard>(drive, roots);
}

} // namespace orvix
