// What the board properties dialog shows of a DeviceInfo: versions with
// their build dates, machine number, memory sizes, controller, largest
// size in modules, the no-accident function and the storage size. Plain
// text, so the formats are tested without a window.
#pragma once

#include "board_records.h"

#include <cstdint>
#include <string>

namespace orvix {

struct BoardPropertyTexts {
    std::string os, app, machine, ram, rom, model, maxCol, maxRow, noAccident, storage;
};

// "2.05  (2024.03.08)" of a version in hundredths and a yymmdd date.
std::string VersionDateText(int version, uint32_t yymmdd);
// "1023 byte", "1KB" (rounded up), "2MB" (a remainder above 1023 bytes
// counts as a further megabyte).
std::string ByteSizeText(uint32_t bytes);
// The NAND size when the board has NAND (bits 4-6), else the SD size
// (bits 1-3); "None" for an unknown code.
std::string StorageSizeText(uint8_t capabilities);

BoardPropertyTexts MakeBoardPropertyTexts(const DeviceInfo& device);

} // namespace orvix
