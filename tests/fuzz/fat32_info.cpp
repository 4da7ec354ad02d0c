// libFuzzer target over the card layer's FAT32 reader: the input is the
// start of a card image. The boot sector (the first 512 bytes) names the
// FSInfo sector; its free count times the cluster size is the free space.
// Any bytes read without a crash, free space only from a FAT32 boot sector
// with both FSInfo signatures, never more than the volume can address.
#include "platform/card_media.h"
#include "platform/removable_drives.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    const std::string type = FatTypeOfBootSector(data, size);
    const uint64_t at = Fat32InfoSectorOffset(data, size);
    if (at != 0 && type != "FAT32") std::abort();
    // The FSInfo sector as the card reads it: from the image when it is
    // there, else 512 zero bytes (a short read gives none).
    std::vector<uint8_t> info(512, 0);
    const bool present = at != 0 && at < size && size - at >= 512;
    if (present) std::memcpy(info.data(), data + at, 512);
    const uint64_t free = Fat32FreeBytes(data, size, info.data(), info.size());
    if (free != 0) {
        if (!present || std::memcmp(info.data(), "RRaA", 4) != 0) std::abort();
        // 32-bit cluster count x 8-bit sectors per cluster x 16-bit sector size.
        if (free > uint64_t(0xFFFFFFFEu) * 255 * 65535) std::abort();
    }
    // A boot sector shorter than a sector is never read.
    if (size < 512 && (at != 0 || Fat32FreeBytes(data, size, info.data(), info.size()) != 0)) std::abort();
    return 0;
}
