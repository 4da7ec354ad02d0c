// The card a board reads, as something that can be formatted FAT32 and
// given files. Two backends: a FAT32 image file (formatted by mkfs.fat,
// files written with mtools, no mount and no rights needed), and a real
// removable drive (formatted through udisks2 over D-Bus, which asks for
// rights through polkit, then written through its mount point). Outside
// programs run with argument vectors, never through a shell.
#pragma once

#include "platform/removable_drives.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvix {

// Progress of a long write: bytes done; false cancels.
using CardProgress = std::function<bool(uint64_t done)>;

class ICardMedium {
public:
    virtual ~ICardMedium() = default;
    // Device (or image), label and size, for the question before a format.
    virtual std::string Describe() = 0;
    virtual uint64_t TotalBytes() = 0;
    // Quick format as FAT32 with an empty label. True when the formatter
    // reported success (the caller still reads the type back).
    virtual bool FormatFat32(std::string& why) = 0;
    // The file system as it reads now: "FAT32", "FAT16", "FAT" or "".
    virtual std::string FileSystem() = 0;
    // Free bytes; 0 when unknown.
    virtual uint64_t FreeBytes() = 0;
    // Writes `bytes` bytes of `value` as the root file `name`, in large
    // blocks, every write checked and the file synced; `progress` after
    // every MiB. On failure or cancel the file is removed.
    virtual bool FillFile(const std::string& name, uint64_t bytes, uint8_t value, const CardProgress& progress,
                          std::string& why) = 0;
    // Copies the contents of a local folder (sub-folders too) onto the
    // card's root, replacing files of the same names.
    virtual bool PutTree(const std::string& localFolder, std::string& why) = 0;
};

// A FAT32 image file; it must exist (its size is the card's).
std::unique_ptr<ICardMedium> OpenImageCard(const std::string& imagePath);
// A removable drive of the drives layer.
std::unique_ptr<ICardMedium> OpenDriveCard(const RemovableDrive& drive, const DriveRoots& roots = {});

// The FAT32 free space as a volume's boot sector and FSInfo sector keep it.
// Fat32InfoSectorOffset: the byte offset of the FSInfo sector that a FAT32
// boot sector names (0 when `boot` is no FAT32 boot sector). Fat32FreeBytes:
// the free cluster count of the FSInfo sector times the cluster size of
// the boot sector; 0 when either sector is short or lacks its signatures,
// or the count is unknown.
uint64_t Fat32InfoSectorOffset(const uint8_t* boot, size_t bootSize);
uint64_t Fat32FreeBytes(const uint8_t* boot, size_t bootSize, const uint8_t* info, size_t infoSize);

// The full path of an outside program: PATH, then the system folders
// (/usr/sbin, /sbin) where mkfs.fat lives; "" when none.
std::string FindProgram(const std::string& name);
// Runs a program hidden with these arguments and waits (up to `timeout`);
// true when it exited with 0. Its standard error, cut short, goes to `why`.
bool RunTool(const std::string& name, const std::vector<std::string>& args, std::string& why,
             std::chrono::milliseconds timeout = std::chrono::minutes(10));

} // namespace orvix
