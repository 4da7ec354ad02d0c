/*
 * Pins down the exact bytes of the scenario headers, the six-bit colours, the padding sums and the
 * format names, then how scenario files are opened from disk. The layout test writes through a
 * ByteWriter into a vector and reads the same vector back with a ByteReader, so order and size are
 * both checked. The file test writes a short head, stretches the file to the wanted length and
 * opens it in a child process whose peak memory is measured.
 */
#include <gtest/gtest.h>

#include "orvix/model/format_names.h"
#include "orvix/model/scenario_format.h"
#include "platform/testing/child_peak.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix {
namespace {

TEST(ScenarioFormatTest, HeadersAreLittleEndianAndFixedSize) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    ScenarioFileHeader h;
    h.totalLength = 48;
    // The shift binds tighter than |, so the low half is 192 and the high half 16; low byte first
    // this gives C0 00 10 00.
    h.widthWord = 192 | 16 << 16;
    h.heightWord = 32 | 16 << 16;
    h.Write(w);
    ScenarioInfoBlock{100, 0, 2}.Write(w);
    ResourceTableHeader t;
    t.offset = 32;
    t.Write(w);
    ASSERT_EQ(out.size(), 16u + 8 + 16);
    // Byte 2 is 0x8C, the version 140 read back below; bytes 4 to 7 are the total length 48.
    const uint8_t head[] = {0x4B, 0x4D, 0x8C, 0x00, 0x30, 0, 0, 0, 0xC0, 0, 0x10, 0, 0x20, 0, 0x10, 0};
    EXPECT_EQ(0, memcmp(out.data(), head, sizeof head));
    // The table starts at 24, after 16 bytes of file header and 8 of info block. The offset 32
    // contains zero bytes, so a string compare would stop too early.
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
    // Red takes the lowest two bits, green the next two, blue the top two: blue 0x80 gives 2 and
    // green 0x40 gives 1, so the result is 0x24.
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
    // The return value is the padded length, not the number of bytes added; 16 and 0 are already
    // multiples and write nothing.
    EXPECT_EQ(PadFile(w, 16, 16), 16u);
    EXPECT_EQ(PadFile(w, 0, 16), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(PadFile(w, 17, 16, 0xEE), 32u);
    EXPECT_EQ(out, std::vector<uint8_t>(15, 0xEE));
    EXPECT_EQ(GetFileNameFromPath("C:\\show\\a.orx"), "a.orx");
    EXPECT_EQ(GetFileNameFromPath("/home/u/a.orx"), "a.orx");
    // With no separator, or with the last one at the very start, the result is empty and not the
    // whole name.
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

// Scenario files as the readers take them: held whole when short, else
// read where asked.
namespace orvix {
namespace {

// Gives the header bytes alone; the length word is free to disagree with the real file size.
std::vector<uint8_t> Header(uint32_t total) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    ScenarioFileHeader h;
    h.totalLength = total;
    h.widthWord = 64 | 16 << 16;
    h.heightWord = 32 | 16 << 16;
    h.Write(w);
    return out;
}

// A short file is held whole; a long one stays in the file and only the
// bytes asked for are read, whatever its header says. Measured in a child,
// whose peak memory tells whether the file was held.
TEST(ScenarioFileBytes, OnlyAShortFileIsHeldWhole) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orvix_scnbytes_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        std::vector<uint8_t> head;
        uint64_t size;  // the file's length (zeros after the head)
        bool held;      // held whole in memory
    } cases[] = {
        {"as long as its word", Header(48), 48, true},
        {"one byte past the held length", Header(0), ScenarioBytes::kHeldWhole + 1, false},
        {"sparse 3 GB, its word saying so", Header(3u << 30), 3ull << 30, false},
        {"not a scenario, 3 GB", {'M', 'Z', 1, 2}, 3ull << 30, false},
        {"empty", {}, 0, true},
    };
    const std::string path = (dir / "f.orx").string();
    for (const Case& c : cases) {
        {
            // The inner block closes the stream, so the head is in the file before its length is
            // changed below.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(c.head.data()), static_cast<std::streamsize>(c.head.size()));
        }
        std::filesystem::resize_file(path, c.size);
        // Each failed check returns its own number, so the cases can be told apart.
        const orvix::test::ChildPeak peak = orvix::test::ChildPeakGrowth([&] {
            ScenarioBytes bytes;
            if (!ScenarioBytes::Open(path, bytes)) return 100;
            if (bytes.size() != c.size || (bytes.held().size() == c.size) != c.held) return 101;
            // The head and the last byte read where they are; nothing past the end.
            std::vector<uint8_t> head(c.head.size());
            if (!bytes.Read(0, head) || head != c.head) return 102;
            std::vector<uint8_t> one(1);
            // The last byte is a stretched-in zero when the file is longer than its head, else the
            // head's own last byte. The size test comes first because size - 1 would wrap for the
            // empty file.
            if (c.size > 0 && (!bytes.Read(c.size - 1, one) || one[0] != (c.size > c.head.size() ? 0 : c.head.back())))
                return 103;
            if (bytes.Read(c.size, one)) return 104;
            return 0;
        });
        EXPECT_TRUE(peak.Succeeded()) << c.name << " " << peak.status;
        // 256 MiB leaves room for ordinary growth but not for a 3 GB file in memory.
        EXPECT_LT(peak.growthKb, 256 * 1024) << c.name;  // KiB
    }

    // A file cut short after it was opened is read no further, with a reason.
    std::filesystem::resize_file(path, 4 << 20);
    ScenarioBytes bytes;
    ASSERT_TRUE(ScenarioBytes::Open(path, bytes));
    ScenarioBytes copy = bytes;
    std::filesystem::resize_file(path, 1 << 20);
    std::vector<uint8_t> piece(16);
    std::string error;
    // The first 16 bytes still lie inside the remaining 1 MiB; the next read asks for the end of
    // the former 4 MiB and must fail.
    EXPECT_TRUE(copy.Read(0, piece, &error)) << error;
    EXPECT_FALSE(copy.Read((4 << 20) - 16, piece, &error));
    EXPECT_EQ(error, "the file changed while it was read");

    // A plain blocking open of a pipe without a writer would hang, so the refusal must come
    // without waiting for one.
    ASSERT_EQ(::mkfifo((dir / "pipe.orx").c_str(), 0600), 0);
    EXPECT_FALSE(ScenarioBytes::Open((dir / "pipe.orx").string(), bytes, &error));
    EXPECT_EQ(error, "not a readable file");
    EXPECT_FALSE(ScenarioBytes::Open((dir / "missing.orx").string(), bytes, &error));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace orvix
