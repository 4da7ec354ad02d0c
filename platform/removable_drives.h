// Removable drives: which drives are removable, where they are mounted, and
// their label, size and FAT type, for the SD-card commands. The Linux
// backend reads the kernel's block-device tree, the process's mount table
// and the udev database (or, without an entry there, the volume's boot
// sector); every root it reads is a field of DriveRoots so that tests give
// it fixture trees. A Windows backend fills the same records from its drive
// letters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

struct DriveRoots {
    std::string sysBlock = "/sys/block";
    std::string mountInfo = "/proc/self/mountinfo";
    std::string udevData = "/run/udev/data";
    std::string dev = "/dev";
};

// One line of the mount table (escapes such as \040 undone).
struct MountEntry {
    unsigned major = 0, minor = 0;
    std::string mountPoint;
    std::string fsType;
    std::string source;
};
// Lines that cannot be read are skipped.
std::vector<MountEntry> ParseMountInfo(const std::string& text);

struct RemovableDrive {
    std::string name;        // the kernel's name, e.g. "sdb1"
    std::string device;      // the device file, e.g. "/dev/sdb1"
    std::string disk;        // the whole disk, e.g. "sdb"
    unsigned major = 0, minor = 0;
    bool removable = false;  // the disk's removable flag
    std::string mountPoint;  // ending in '/', empty when not mounted
    std::string label;
    std::string fileSystem;  // "FAT32", "FAT16", "FAT" (FAT12) or the mount's type; "" unknown
    uint64_t sizeBytes = 0;
};

// Every partition (or unpartitioned disk) of every disk, removable or not;
// devices that vanish while they are read are skipped.
std::vector<RemovableDrive> ListDrives(const DriveRoots& roots = {});

// What the drive choice offers: removable and mounted drives whose file
// system is exactly "FAT32", or also "FAT16" and "FAT" when allowFat16.
bool IsOfferedDrive(const RemovableDrive& drive, bool allowFat16);

// True when the drive holds one of `paths` (the system's root, the
// program's folder, the home folder): the mount that serves a path is the
// one with the longest mount point that contains it.
bool HoldsAnyPath(const RemovableDrive& drive, const std::vector<MountEntry>& mounts,
                  const std::vector<std::string>& paths);

// HoldsAnyPath with the present mount table (from roots) and the paths a
// format must never touch: the system's root, the home folder and the
// program's folder.
bool HoldsSystemOrHome(const RemovableDrive& drive, const std::string& programDir, const DriveRoots& roots = {});

// The FAT type named by a boot sector: "FAT32", "FAT16", "FAT" or "".
std::string FatTypeOfBootSector(const uint8_t* sector, size_t size);

} // namespace orvix
