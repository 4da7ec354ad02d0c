#include <gtest/gtest.h>

#include "orvix/model/format_names.h"
#include "orvix/model/scenario_format.h"

namespace orvix {
namespace {

TEST(ScenarioFormatTest, HeadersAreLittleEndianAndFixedSize) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    ScenarioFileHeader h;
    h.totalLength = 48;
    h.widthWord = 192 | 16 << 16;
    h.heightWord = 32 | 16 << 16;
    h.Write(w);
    ScenarioInfoBlock{100, 0, 2}.Write(w);
    ResourceTableHeader t;
    t.offset = 32;
    t.Write(w);
    ASSERT_EQ(out.size(), 16u + 8 + 16);
    const uint8_t head[] = {0x4B, 0x4D, 0x8C, 0x00, 0x30, 0, 0, 0, 0xC0, 0, 0x10, 0, 0x20, 0, 0x10, 0};
    EXPECT_EQ(0, memcmp(out.data(), head, sizeof head));
    EXPECT_EQ(0, memcmp(out.data() + 24, "RESH\x20\0\0\0", 8));

    ByteReader r(out);
    ScenarioFileHeader h2 = ScenarioFileHeader::Read(r);
    ScenarioInfoBlock i2 = ScenarioInfoBlock::Read(r);
    ResourceTableHeader t2 = ResourceTableHeader::Read(r);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(h2.version, 140);
    EXPECT_EQ(h2.heightWord, h.heightWord);
    EXPECT_EQ(i2.imageFormat, 2u);
    EXPECT_EQ(t2.tag, RESOURCE_TAG_RESH);
}

TEST(ScenarioFormatTest, SixBitColourKeepsTopTwoBitsOfEachChannel) {
    EXPECT_EQ(PackColour6(0x0000FF), 3);
    EXPECT_EQ(UnpackColour6(3), 0x0000C0u);
    EXPECT_EQ(PackColour6(0xFFFFFF), 0x3F);
    EXPECT_EQ(UnpackColour6(0x3F), 0xC0C0C0u);
    EXPECT_EQ(PackColour6(0x804000), 0x2 << 4 | 0x1 << 2);
    for (unsigned v = 0; v < 64; ++v) EXPECT_EQ(PackColour6(UnpackColour6(uint8_t(v))), v);
}

TEST(ScenarioFormatTest, PaddingAndFileNames) {
    EXPECT_EQ(PadTo(16, 16), 16u);
    EXPECT_EQ(PadTo(17, 16), 32u);
    EXPECT_EQ(PadCount(17, 16), 15u);
    EXPECT_EQ(PadTo(0, 16), 0u);
    std::vector<uint8_t> out;
    ByteWriter w(out);
    EXPECT_EQ(PadFile(w, 16, 16), 16u);
    EXPECT_EQ(PadFile(w, 0, 16), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(PadFile(w, 17, 16, 0xEE), 32u);
    EXPECT_EQ(out, std::vector<uint8_t>(15, 0xEE));
    EXPECT_EQ(GetFileNameFromPath("C:\\show\\a.orx"), "a.orx");
    EXPECT_EQ(GetFileNameFromPath("/home/u/a.orx"), "a.orx");
    EXPECT_EQ(GetFileNameFromPath("a.orx"), "");
    EXPECT_EQ(GetFileNameFromPath("\\a.orx"), "");
}

TEST(FormatNamesTest, ExternalInfoFormatNames) {
    EXPECT_EQ(GetExternalInfoFormatName(7, true), "습도표시3");
    EXPECT_EQ(GetExternalInfoFormatName(7, false), "Humidity Display 3");
    EXPECT_EQ(GetExternalInfoFormatName(8, false), "Centigrade Display");
    EXPECT_EQ(GetExternalInfoFormatName(255, false), "Humidity Display 3");
}

}  // namespace
}  // namespace orvix
