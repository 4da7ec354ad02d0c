/*
 * Builds drive records by walking the block-device tree: a disk's partitions, or the disk itself
 * when it has none, get their device number and size from small text files, and the mount point,
 * file system and label are then joined in by that number. A listing reads the mount table once,
 * so its records share one snapshot. udev's answer replaces the mount's type, and the boot sector
 * is read only when udev names no file system. The checks at the end work on finished records and
 * keep no state; HoldsSystemOrHome reads the mount table afresh.
 */
#include "platform/removable_drives.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvix {
namespace {

namespace fs = std::filesystem;

// A small text file of the kernel's trees; "" when it cannot be read.
std::string ReadSmall(const std::string& path, size_t limit = 1 << 20) {
    // The whole limit is allocated first and then cut to the count really read, because files in
    // these trees do not report a usable size. Content beyond the limit is dropped.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string s(limit, '\0');
    in.read(s.data(), static_cast<std::streamsize>(limit));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// Turns an octal escape back into its byte: "\040" gives 0*64 + 4*8 + 0 = 32, a space. The first
// digit stops at 3, so the value stays within 255, and a backslash without three such digits is
// copied as it stands.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            // With the loop's own step this passes the four characters of the escape.
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Splits text such as "8:17". The outputs are written only after both numbers are read, so a
// failed parse leaves the caller's values alone.
bool ParseDevNumber(const std::string& text, unsigned& major, unsigned& minor) {
    unsigned a = 0, b = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u:%u%c", &a, &b, &tail) < 2) return false;
    major = a;
    minor = b;
    return true;
}

// The udev database's properties of a block device ("E:KEY=value" lines).
std::string UdevProperty(const std::string& data, const std::string& key) {
    std::istringstream in(data);
    std::string line;
    // The "=" belongs to the prefix; without it a search for ID_FS_LABEL would also match
    // ID_FS_LABEL_ENC. A missing property and an empty one both come back as "".
    const std::string prefix = "E:" + key + "=";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return Trim(line.substr(prefix.size()));
    return {};
}

// udev writes bytes outside plain ASCII in labels as \xNN.
std::string UnescapeUdev(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            // "\x20" becomes byte 32. Both digits were tested above, so stoi has something to
            // convert and does not throw.
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Other versions give "", which makes FillDrive keep udev's plain type.
std::string FatNameOfVersion(const std::string& version) {
    if (version == "FAT32") return "FAT32";
    if (version == "FAT16") return "FAT16";
    if (version == "FAT12") return "FAT";
    return {};
}

// The label is 11 bytes padded with spaces and sits just before the type text: 71 + 11 = 82 for
// FAT32, 43 + 11 = 54 for the older types. Those are the offsets FatTypeOfBootSector compares. The
// filler "NO NAME" counts as no label.
std::string LabelOfBootSector(const uint8_t* b, size_t n, const std::string& type) {
    const size_t at = type == "FAT32" ? 71 : 43;
    if (n < at + 11) return {};
    std::string label(reinterpret_cast<const char*>(b + at), 11);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label == "NO NAME" ? std::string() : label;
}

// Needs the device number and d.device already set. It fills in what it can find and reports no
// failure: a drive unknown to all the sources keeps its empty fields.
void FillDrive(RemovableDrive& d, const DriveRoots& roots, const std::vector<MountEntry>& mounts) {
    for (const MountEntry& m : mounts) {
        // Device numbers are compared, not source names, since a source may be a link or an alias.
        // When a volume is mounted in several places, the first line of the table supplies the
        // mount point.
        if (m.major != d.major || m.minor != d.minor) continue;
        d.mountPoint = m.mountPoint;
        if (d.mountPoint.empty() || d.mountPoint.back() != '/') d.mountPoint += '/';
        d.fileSystem = m.fsType;
        break;
    }
    // udev names its block-device records by number, for example "b8:17".
    const std::string udev = ReadSmall(roots.udevData + "/b" + std::to_string(d.major) + ":" + std::to_string(d.minor));
    if (!udev.empty() && !UdevProperty(udev, "ID_FS_TYPE").empty()) {
        const std::string type = UdevProperty(udev, "ID_FS_TYPE");
        const std::string fat = FatNameOfVersion(UdevProperty(udev, "ID_FS_VERSION"));
        // "vfat" with version "FAT32" becomes "FAT32", and "exfat" stays "exfat". A "vfat" without
        // a known version also stays as it is, and IsOfferedDrive then turns it down.
        d.fileSystem = type == "vfat" && !fat.empty() ? fat : type;
        std::string label = UdevProperty(udev, "ID_FS_LABEL_ENC");
        // The encoded label is preferred because udev replaces spaces and unusual characters in
        // the plain one.
        d.label = label.empty() ? UdevProperty(udev, "ID_FS_LABEL") : UnescapeUdev(label);
        return;
    }
    // No udev entry: the volume's own boot sector, when it can be read.
    std::ifstream in(d.device, std::ios::binary);
    if (!in) return;
    uint8_t sector[512] = {};
    in.read(reinterpret_cast<char*>(sector), sizeof sector);
    // A short read leaves the mount's type in place, as does a sector without a FAT type below.
    if (in.gcount() != sizeof sector) return;
    const std::string fat = FatTypeOfBootSector(sector, sizeof sector);
    if (fat.empty()) return;
    d.fileSystem = fat;
    d.label = LabelOfBootSector(sector, sizeof sector, fat);
}

// Reads one disk or partition folder. False means the device number or size was unusable, and
// ListDrives then drops the record, so partly filled fields do not get out.
bool ReadDrive(RemovableDrive& d, const fs::path& dir, bool removable) {
    d.name = dir.filename().string();
    d.removable = removable;
    const std::string dev = Trim(ReadSmall((dir / "dev").string(), 64));
    if (!ParseDevNumber(dev, d.major, d.minor)) return false;
    const std::string size = Trim(ReadSmall((dir / "size").string(), 64));
    // Only digits may reach stoull: it throws on empty text and would accept a minus sign.
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) return false;
    // The kernel gives this size in units of 512 bytes whatever the disk's own sector size, so
    // 2048 means 1048576 bytes.
    d.sizeBytes = std::stoull(size) * 512u;
    return true;
}

// Matches whole folder names: "/media/a" contains "/media/a/x" but not "/media/ab". One trailing
// slash on the folder is ignored, and "/" contains every absolute path.
bool StartsWithFolder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    std::string f = folder;
    if (f.size() > 1 && f.back() == '/') f.pop_back();
    if (f == "/") return !path.empty() && path[0] == '/';
    return path == f || (path.size() > f.size() && path.compare(0, f.size(), f) == 0 && path[f.size()] == '/');
}

} // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
    std::vector<MountEntry> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string w;
        while (fields >> w) f.push_back(w);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const auto dash = std::find(f.begin(), f.end(), "-");
        // Six fixed fields come before the dash, with a varying number of optional ones after
        // them, so type and source are found from the dash. In "36 35 8:17 / /media/card rw
        // shared:1 - vfat /dev/sdb1 rw" the dash has index 7, and three fields remain from it on.
        if (f.size() < 7 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3) continue;
        MountEntry m;
        if (!ParseDevNumber(f[2], m.major, m.minor)) continue;
        // Escapes are undone only after the split; a space restored earlier would have cut the
        // mount point in two.
        m.mountPoint = Unescape(f[4]);
        m.fsType = Unescape(*(dash + 1));
        m.source = Unescape(*(dash + 2));
        out.push_back(std::move(m));
    }
    return out;
}

std::string FatTypeOfBootSector(const uint8_t* b, size_t n) {
    // The length test comes first, so the fixed offsets below stay inside the buffer.
    if (n < 512 || b[510] != 0x55 || b[511] != 0xAA) return {};
    if (std::memcmp(b + 82, "FAT32   ", 8) == 0) return "FAT32";
    if (std::memcmp(b + 54, "FAT16   ", 8) == 0) return "FAT16";
    if (std::memcmp(b + 54, "FAT12   ", 8) == 0 || std::memcmp(b + 54, "FAT     ", 8) == 0) return "FAT";
    return {};
}

std::vector<RemovableDrive> ListDrives(const DriveRoots& roots) {
    const std::vector<MountEntry> mounts = ParseMountInfo(ReadSmall(roots.mountInfo, 4 << 20));
    std::vector<RemovableDrive> drives;
    std::error_code ec;
    std::vector<fs::path> disks;
    // An unreadable tree ends the walk through the error code instead of an exception; a missing
    // one gives an empty list.
    for (fs::directory_iterator it(roots.sysBlock, ec), end; !ec && it != end; it.increment(ec))
        disks.push_back(it->path());
    // Directory order is unspecified, so sorting keeps the list stable. It goes by text: "sdb10"
    // comes before "sdb2".
    std::sort(disks.begin(), disks.end());
    for (const fs::path& disk : disks) {
        // The flag exists only on the whole disk, so its partitions take it over from here.
        const bool removable = Trim(ReadSmall((disk / "removable").string(), 16)) == "1";
        std::vector<fs::path> parts;
        std::error_code pec;
        for (fs::directory_iterator it(disk, pec), end; !pec && it != end; it.increment(pec)) {
            std::error_code e;
            // Partition folders hold a file named "partition"; the disk's other subfolders, such
            // as "queue", do not.
            if (fs::exists(it->path() / "partition", e)) parts.push_back(it->path());
        }
        std::sort(parts.begin(), parts.end());
        if (parts.empty()) parts.push_back(disk);  // a card without a partition table
        for (const fs::path& p : parts) {
            RemovableDrive d;
            if (!ReadDrive(d, p, removable)) continue;  // vanished or unreadable
            d.disk = disk.filename().string();
            // FillDrive opens this path for the boot sector, so it is set before that call.
            d.device = roots.dev + "/" + d.name;
            FillDrive(d, roots, mounts);
            drives.push_back(std::move(d));
        }
    }
    return drives;
}

bool IsOfferedDrive(const RemovableDrive& d, bool allowFat16) {
    if (!d.removable || d.mountPoint.empty()) return false;
    return d.fileSystem == "FAT32" || (allowFat16 && (d.fileSystem == "FAT16" || d.fileSystem == "FAT"));
}

// With "/" on 8:2 and "/home" on 8:3, the path "/home/u" belongs to 8:3 alone, because the longer
// mount point wins. The answer rests on device numbers and not on drive.mountPoint, so a volume
// mounted in several places is still recognised.
bool HoldsAnyPath(const RemovableDrive& d, const std::vector<MountEntry>& mounts,
                  const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const MountEntry* best = nullptr;
        for (const MountEntry& m : mounts)
            if (StartsWithFolder(path, m.mountPoint) && (!best || m.mountPoint.size() > best->mountPoint.size()))
                best = &m;
        if (best && best->major == d.major && best->minor == d.minor) return true;
    }
    return false;
}

bool HoldsSystemOrHome(const RemovableDrive& drive, const std::string& programDir, const DriveRoots& roots) {
    std::vector<std::string> paths = {"/"};
    // An unset or empty HOME adds no path.
    if (const char* home = std::getenv("HOME"); home && *home) paths.emplace_back(home);
    if (!programDir.empty()) paths.push_back(programDir);
    return HoldsAnyPath(drive, ParseMountInfo(ReadSmall(roots.mountInfo, 4 << 20)), paths);
}

} // namespace orvix
