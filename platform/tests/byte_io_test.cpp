/*
 * Writes little-endian fields of mixed widths, patches one, then reads them back in order and past
 * the end, where the failure must persist.
 */
#include "platform/byte_io.h"

#include <gtest/gtest.h>

using namespace orvix;

TEST(ByteIo, RoundTripAndFailureStaysSet) {
    ByteWriter w;
    w.u8(0x12); w.u16(0x3456); w.u32(0x89ABCDEF); w.s16(-2); w.fixedString("ab", 4);
    w.padTo(16);
    // Offset 3 is the u32's start, after one u8 and one u16.
    w.patchU32(3, 0x01020304);
    const std::vector<uint8_t> expect = {0x12, 0x56, 0x34, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF,
                                         'a', 'b', 0, 0, 0, 0, 0};
    EXPECT_EQ(w.buffer(), expect);

    ByteReader r(w.buffer());
    EXPECT_EQ(r.u8(), 0x12);
    EXPECT_EQ(r.u16(), 0x3456);
    EXPECT_EQ(r.u32(), 0x01020304u);
    EXPECT_EQ(r.s16(), -2);
    EXPECT_EQ(r.fixedString(4), "ab");
    EXPECT_TRUE(r.ok());
    // The fields took 13 of 16 bytes, so this stops at 15.
    EXPECT_TRUE(r.skip(2));
    EXPECT_EQ(r.u32(), 0u);       // one byte left: fails, reads nothing
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.pos(), 15u);
    EXPECT_EQ(r.u8(), 0);         // failed state stays set
    // Even a valid offset is refused after a failure.
    EXPECT_FALSE(r.seek(0));
}
