// The removable-drives layer on fixture trees: a fake /sys/block, mount
// table, udev database and device files.
#include "platform/removable_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first, so fixtures can be written in any order; binary mode keeps
// boot sector bytes exactly as given.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Builds one 512-byte sector holding the fields these tests need. The 11-byte label sits right
// before the 8-byte type string: 71 + 11 = 82 for FAT32, 43 + 11 = 54 for FAT12 and FAT16. The
// type must come padded to exactly 8 characters, because replace swaps 8 bytes for whatever length
// it is given and a shorter text would shift the rest of the sector; the label is padded or cut
// here.
std::string BootSector(const char* type, bool fat32, const char* label) {
    std::string s(512, '\0');
    s.replace(fat32 ? 82 : 54, 8, type);
    std::string name(label);
    name.resize(11, ' ');
    s.replace(fat32 ? 71 : 43, 11, name);
    // The signature that ends a boot sector; the BootSector test clears its second byte and
    // expects no type.
    s[510] = '\x55';
    s[511] = '\xAA';
    return s;
}

// Gives each test its own tree and a DriveRoots pointing into it, in place of the machine's real
// folders. SetUp only fixes the paths; Disk, Udev and Put create the files, so whatever a test
// does not write is simply absent.
class DriveTrees : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("orvix_drives_" + std::to_string(::getpid()));
        // Clears what a killed run with the same process id may have left.
        fs::remove_all(root);
        roots.sysBlock = (root / "sys/block").string();
        roots.mountInfo = (root / "mountinfo").string();
        roots.udevData = (root / "udev").string();
        roots.dev = (root / "dev").string();
    }
    void TearDown() override { fs::remove_all(root); }
    // A disk with its removable flag and its partitions (name, dev, sectors).
    void Disk(const std::string& name, bool removable, std::vector<std::tuple<std::string, std::string, int>> parts,
              const std::string& dev = "", int sectors = 0) {
        const fs::path d = fs::path(roots.sysBlock) / name;
        Put(d / "removable", removable ? "1\n" : "0\n");
        // Disks given no number share 8:0, which is harmless as long as no mount line names it.
        Put(d / "dev", dev.empty() ? "8:0\n" : dev + "\n");
        Put(d / "size", std::to_string(sectors) + "\n");
        for (auto& [p, pdev, psectors] : parts) {
            Put(d / p / "partition", "1\n");
            // An empty number leaves the file out, which is how a test models a partition that
            // vanished.
            if (!pdev.empty()) Put(d / p / "dev", pdev + "\n");
            Put(d / p / "size", std::to_string(psectors) + "\n");
        }
    }
    // Writes a record under udev's name for a block device, such as b8:17. The label goes in as
    // given, so a caller must write a space in udev's escaped form, \x20.
    void Udev(const std::string& dev, const std::string& type, const std::string& version, const std::string& label) {
        Put(fs::path(roots.udevData) / ("b" + dev),
            "S:disk/by-uuid/1234\nE:ID_FS_TYPE=" + type + "\nE:ID_FS_VERSION=" + version + "\nE:ID_FS_LABEL_ENC=" +
                label + "\n");
    }
    fs::path root;
    DriveRoots roots;
};

TEST(MountInfo, FieldsEscapesAndBrokenLines) {
    // One, two and no optional fields stand before the lone dash, so the file system type has to
    // be found from the dash and not at a fixed column. Of the seven lines the last four are
    // dropped: no fields, a minor number that is not a number, no dash, and an empty line.
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/u/MY\\040CARD rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw,fmask=0022\n"
        "41 22 0:50 / /mnt/odd\\134dir\\011tab rw - fuse.weird sshfs#x rw\n"
        "garbage line\n"
        "42 22 8:x / /mnt/bad rw - vfat /dev/sdz1 rw\n"
        "43 22 8:33 / /mnt/nodash rw vfat /dev/sdc1 rw\n"
        "\n";
    const std::vector<MountEntry> m = ParseMountInfo(text);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].mountPoint, "/");
    EXPECT_EQ(m[1].major, 8u);
    EXPECT_EQ(m[1].minor, 17u);
    EXPECT_EQ(m[1].mountPoint, "/media/u/MY CARD");
    EXPECT_EQ(m[1].fsType, "vfat");
    EXPECT_EQ(m[1].source, "/dev/sdb1");
    // Octal \134 is a backslash and \011 a tab, both decoded inside one path.
    EXPECT_EQ(m[2].mountPoint, "/mnt/odd\\dir\ttab");
    EXPECT_EQ(m[2].fsType, "fuse.weird");
}

TEST_F(DriveTrees, ListingAndWhatEachCommandOffers) {
    Disk("sda", false, {{"sda1", "8:1", 1000000}, {"sda2", "8:2", 2000000}});
    Disk("sdb", true, {{"sdb1", "8:17", 1048576}});                  // FAT32 card, 512 MiB
    Disk("sdc", true, {{"sdc1", "8:33", 64000}});                    // FAT16 card
    Disk("sdd", true, {{"sdd1", "8:49", 64000}});                    // exFAT
    Disk("sde", true, {{"sde1", "", 64000}, {"sde2", "8:66", 100}}); // sde1 vanished
    Disk("sdf", true, {{"sdf1", "8:81", 64000}});                    // FAT32, not mounted
    Disk("mmcblk0", true, {}, "179:0", 30000);                       // no partition table, no udev entry
    Disk("sdg", true, {{"sdg1", "8:97", 64000}});                    // FAT12 by boot sector
    Udev("8:1", "vfat", "FAT32", "EFI");
    Udev("8:17", "vfat", "FAT32", "MY\\x20CARD");
    Udev("8:33", "vfat", "FAT16", "OLD");
    Udev("8:49", "exfat", "1.0", "BIG");
    Udev("8:81", "vfat", "FAT32", "");
    // With no udev record for mmcblk0 and sdg1, their type and label have to come from these
    // sectors.
    Put(fs::path(roots.dev) / "mmcblk0", BootSector("FAT32   ", true, "SDCARD     "));
    Put(fs::path(roots.dev) / "sdg1", BootSector("FAT12   ", false, "NO NAME    "));
    // sda2 and sde2 have neither a udev record nor a device file, so their expected types, ext4
    // and vfat, have to come from this table. 8:81 is left out to keep sdf1 unmounted.
    Put(roots.mountInfo,
        "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "23 22 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
        "40 22 8:17 / /media/u/MY\\040CARD rw - vfat /dev/sdb1 rw\n"
        "41 22 8:33 / /media/u/OLD rw - vfat /dev/sdc1 rw\n"
        "42 22 8:49 / /media/u/BIG rw - exfat /dev/sdd1 rw\n"
        "43 22 179:0 / /media/u/SDCARD rw - vfat /dev/mmcblk0 rw\n"
        "44 22 8:97 / /media/u/TINY rw - vfat /dev/sdg1 rw\n"
        "45 22 8:66 / /media/u/E2 rw - vfat /dev/sde2 rw\n");

    std::map<std::string, RemovableDrive> byName;
    for (const RemovableDrive& d : ListDrives(roots)) byName[d.name] = d;
    EXPECT_EQ(byName.count("sde1"), 0u);  // vanished: skipped
    // Presence is asserted before the lookups below, since operator[] would insert an empty drive
    // for a missing name.
    ASSERT_EQ(byName.count("sdb1"), 1u);
    // ListDrives ends the mount point with a slash, which ParseMountInfo does not add.
    EXPECT_EQ(byName["sdb1"].mountPoint, "/media/u/MY CARD/");
    EXPECT_EQ(byName["sdb1"].label, "MY CARD");
    // Sizes in sysfs count 512-byte sectors: 1048576 * 512 = 512 MiB.
    EXPECT_EQ(byName["sdb1"].sizeBytes, 512ull << 20);
    EXPECT_EQ(byName["sdb1"].disk, "sdb");
    EXPECT_EQ(byName["sdb1"].device, roots.dev + "/sdb1");
    EXPECT_EQ(byName["mmcblk0"].label, "SDCARD");
    // NO NAME is what FAT stores for a volume without a label, so it reads as empty.
    EXPECT_EQ(byName["sdg1"].label, "");

    struct Case {
        const char* name;
        const char* fileSystem;
        bool output, format;  // offered by the SD output (FAT32 only), by the format
    } cases[] = {
        {"sda1", "FAT32", false, false},  // fixed disk, never
        {"sda2", "ext4", false, false},
        {"sdb1", "FAT32", true, true},
        {"sdc1", "FAT16", false, true},
        {"sdd1", "exfat", false, false},
        {"sde2", "vfat", false, false},   // FAT type unknown
        {"sdf1", "FAT32", false, false},  // not mounted
        {"mmcblk0", "FAT32", true, true},
        {"sdg1", "FAT", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(byName.count(c.name), 1u);
        EXPECT_EQ(byName[c.name].fileSystem, c.fileSystem);
        // The flag picks the use: false asks for the SD output, true for the format.
        EXPECT_EQ(IsOfferedDrive(byName[c.name], false), c.output);
        EXPECT_EQ(IsOfferedDrive(byName[c.name], true), c.format);
    }

    // A card that holds the home folder or the program is refused.
    const std::vector<MountEntry> mounts = ParseMountInfo(
        "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n40 22 8:17 / /media/u/MY\\040CARD rw - vfat /dev/sdb1 rw\n");
    EXPECT_TRUE(HoldsAnyPath(byName["sda2"], mounts, {"/home/u"}));
    // The first two paths lie on sda2. The third only shares its leading characters with the
    // card's mount point, so a match has to end at a whole folder name.
    EXPECT_FALSE(HoldsAnyPath(byName["sdb1"], mounts, {"/", "/home/u", "/media/u/MY CARDS/x"}));
    EXPECT_TRUE(HoldsAnyPath(byName["sdb1"], mounts, {"/media/u/MY CARD/orvix/bin"}));
}

TEST(BootSector, FatTypes) {
    // The temporary string lives until the end of the full expression, so the pointer stays valid
    // during the call.
    EXPECT_EQ(FatTypeOfBootSector(reinterpret_cast<const uint8_t*>(BootSector("FAT32   ", true, "A").data()), 512), "FAT32");
    std::string s = BootSector("FAT16   ", false, "A");
    EXPECT_EQ(FatTypeOfBootSector(reinterpret_cast<const uint8_t*>(s.data()), 512), "FAT16");
    s[511] = 0;
    EXPECT_EQ(FatTypeOfBootSector(reinterpret_cast<const uint8_t*>(s.data()), 512), "");
    EXPECT_EQ(FatTypeOfBootSector(reinterpret_cast<const uint8_t*>(s.data()), 100), "");
}

} // namespace
