// The board properties dialog's texts against the tables of what a board
// record must show.
#include "orvix/link/board_property_texts.h"

#include <gtest/gtest.h>

namespace orvix {
namespace {

// Pins the rounding at each unit change. From 1024 bytes the text rounds up to whole KB, so 1025
// reads 2KB. The MB step counts whole KB first and rounds those up: 1049599 bytes is 1024 whole KB
// and reads 1MB, one byte more makes 1025 KB and reads 2MB. The largest 32-bit value must give
// 4096MB without wrapping.
TEST(BoardPropertyTexts, ByteSizes) {
    const struct { uint32_t bytes; const char* text; } cases[] = {
        {0, "0 byte"},         {1023, "1023 byte"},  {1024, "1KB"},          {1025, "2KB"},
        {1048575, "1024KB"},   {1048576, "1MB"},     {1049599, "1MB"},       {1049600, "2MB"},
        {8u << 20, "8MB"},     {0xFFFFFFFFu, "4096MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteSizeText(c.bytes), c.text) << c.bytes;
}

// Bit 0 of the capabilities is the no-accident flag, and the storage text comes from the bits
// above it. In 0x1F the SD code is 7, which alone gives None (0x0E), so the 1 in bits 4 and up
// decides: 160MB.
TEST(BoardPropertyTexts, NoAccidentAndStorage) {
    const struct { uint8_t caps; const char* noAccident; const char* storage; } cases[] = {
        // 0x06 is SD code 3 (bits 1-3), one of the two 1 GB codes.
        {0x21, "Yes", "320MB"}, {0x04, "No", "256MB"}, {0x06, "No", "1GB"}, {0x08, "No", "1GB"}, {0x80, "No", "None"},
        {0x02, "No", "32MB"},   {0x0A, "No", "128MB"}, {0x10, "No", "160MB"}, {0x30, "No", "640MB"},
        {0x40, "No", "1280MB"}, {0x50, "No", "None"},  {0x0E, "No", "None"},  {0x1F, "Yes", "160MB"},
    };
    for (const auto& c : cases) {
        DeviceInfo d;
        d.capabilities = c.caps;
        const BoardPropertyTexts t = MakeBoardPropertyTexts(d);
        EXPECT_EQ(t.noAccident, c.noAccident) << int(c.caps);
        EXPECT_EQ(t.storage, c.storage) << int(c.caps);
    }
}

TEST(BoardPropertyTexts, WholeRecords) {
    DeviceInfo d;
    d.osVersion = 205;
    d.osDate = 240308;
    d.appVersion = 1207;
    // A date is the number yymmdd, so a year below 10 loses its leading zero: 91231 must be read
    // as 09.12.31.
    d.appDate = 91231;
    d.machineNumber = 1234567;
    d.romSize = 2u << 20;
    d.ramSize = 65536;
    d.modelCode = 0xDB22;
    d.maxColumns = 64;
    d.maxRows = 32;
    BoardPropertyTexts t = MakeBoardPropertyTexts(d);
    EXPECT_EQ(t.os, "2.05  (2024.03.08)");
    EXPECT_EQ(t.app, "12.07  (2009.12.31)");
    EXPECT_EQ(t.machine, "00012-34567");
    EXPECT_EQ(t.rom, "2MB");
    EXPECT_EQ(t.ram, "64KB");
    EXPECT_EQ(t.model, "DB22");
    EXPECT_EQ(t.maxCol, "64");
    EXPECT_EQ(t.maxRow, "32");

    // Only the model and the rows change, yet both limits gain a second number in brackets, so the
    // brackets depend on the model.
    d.modelCode = 0xDA11;
    d.maxRows = 2;
    t = MakeBoardPropertyTexts(d);
    EXPECT_EQ(t.maxCol, "64(64)");
    EXPECT_EQ(t.maxRow, "2(1)");
    d.modelCode = 0xB000;  // a controller nobody knows still shows its code
    EXPECT_EQ(MakeBoardPropertyTexts(d).model, "B000");
    d.machineNumber = 4294967295u;
    EXPECT_EQ(MakeBoardPropertyTexts(d).machine, "42949-67295");
}

} // namespace
} // namespace orvix
