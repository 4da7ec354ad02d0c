/*
 * Turns the numbers of a DeviceInfo into display strings. MakeBoardPropertyTexts fills the record,
 * leaving versions, byte counts and the storage code to three formatters that share no state.
 */
#include "board_property_texts.h"

#include <cstdio>

namespace orvix {

namespace {
// Two controllers report their columns and rows per half of a doubled
// board: the value in brackets is what one half holds.
bool ShowsHalfSize(uint32_t model) { return model == 0xDA11 || model == 0xDB03; }
} // namespace

std::string VersionDateText(int version, uint32_t yymmdd) {
    char buf[64];
    const int date = static_cast<int>(yymmdd);
    // Decimal digits are split without a calendar check, and the century is fixed: 240308 gives
    // 24, 3 and 8.
    std::snprintf(buf, sizeof buf, "%01d.%02d  (20%02d.%02d.%02d)", version / 100, version % 100, date / 10000,
                  date / 100 % 100, date % 100);
    return buf;
}

std::string ByteSizeText(uint32_t n) {
    char buf[32];
    const uint64_t v = n;  // the rounding must not wrap near 4 GB
    // 1048575 still shows as 1024KB; adding 1047552 makes 1049600 the first size shown as 2MB.
    if (v <= 1023) std::snprintf(buf, sizeof buf, "%u byte", static_cast<unsigned>(v));
    else if (v <= 1048575) std::snprintf(buf, sizeof buf, "%uKB", static_cast<unsigned>((v + 1023) / 1024));
    else std::snprintf(buf, sizeof buf, "%uMB", static_cast<unsigned>((v + 1047552) / 1048576));
    return buf;
}

std::string StorageSizeText(uint8_t c) {
    const int nand = (c >> 4) & 7;
    // A nonzero NAND code decides alone: 0x25 gives 320MB whatever its SD bits say, and codes 5 to
    // 7 give None without trying SD.
    if (nand != 0) {
        static const char* const kNand[] = {"None", "160MB", "320MB", "640MB", "1280MB"};
        return nand <= 4 ? kNand[nand] : "None";
    }
    switch ((c >> 1) & 7) {
    case 1: return "32MB";
    case 2: return "256MB";
    case 3:
    case 4: return "1GB";
    case 5: return "128MB";
    default: return "None";
    }
}

BoardPropertyTexts MakeBoardPropertyTexts(const DeviceInfo& d) {
    BoardPropertyTexts t;
    char buf[64];
    t.os = VersionDateText(d.osVersion, d.osDate);
    t.app = VersionDateText(d.appVersion, d.appDate);
    // Zero padding keeps both halves five digits wide: 1234567 becomes 00012-34567.
    std::snprintf(buf, sizeof buf, "%05u-%05u", d.machineNumber / 100000, d.machineNumber % 100000);
    t.machine = buf;
    t.rom = ByteSizeText(d.romSize);
    t.ram = ByteSizeText(d.ramSize);
    std::snprintf(buf, sizeof buf, "%X", d.modelCode);
    t.model = buf;
    if (ShowsHalfSize(d.modelCode)) {
        std::snprintf(buf, sizeof buf, "%d(%d)", d.maxColumns, d.maxColumns);
        t.maxCol = buf;
        std::snprintf(buf, sizeof buf, "%d(%d)", d.maxRows, 1);
        t.maxRow = buf;
    } else {
        t.maxCol = std::to_string(d.maxColumns);
        t.maxRow = std::to_string(d.maxRows);
    }
    // Bit 0 lies outside both storage fields, so 0x05 means Yes here and 256MB below.
    t.noAccident = (d.capabilities & 1) ? "Yes" : "No";
    t.storage = StorageSizeText(d.capabilities);
    return t;
}

} // namespace orvix
