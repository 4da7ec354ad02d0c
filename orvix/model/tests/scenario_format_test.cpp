#include <gtest/gtest.h>

#include "orvix/model/format_names.h"
#include "orvix/model/scenario_format.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Scenario reads look at the header first: only a file as long as its
// length word says is read whole; of any other only the head is handed on,
// still of a length that differs from its word, so the readers answer as
// before without a file of any size held in memory.
namespace orvix {
namespace {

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

TEST(ScenarioFileBytes, OnlyAFileAsLongAsItsHeaderSaysIsReadWhole) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orvix_scnbytes_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        std::vector<uint8_t> head;
        uint64_t size;        // the file's length (zeros after the head)
        size_t handedOn;      // bytes the reader gets
    } cases[] = {
        {"as long as its word", Header(48), 48, 48},
        {"longer than its word", Header(4096), 4112, 16},
        {"word of 16, file longer", Header(16), 4096, 17},
        {"sparse 3 GB", Header(0), 3ull << 30, 16},
        {"not a scenario", {'M', 'Z', 1, 2}, 3ull << 30, 17},
        {"shorter than a header", {'K', 'M', 0x8C, 0}, 10, 10},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / "f.orx").string();
        {
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(c.head.data()), static_cast<std::streamsize>(c.head.size()));
        }
        std::filesystem::resize_file(path, c.size);
        // In a child, whose peak memory tells whether the file was held:
        // the 3 GB files would need 3 GB; the bound leaves room for any build.
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<uint8_t> out;
            if (!ReadScenarioFileBytes(path, out)) _exit(100);
            _exit(out.size() == c.handedOn &&
                          std::equal(out.begin(), out.begin() + std::min(out.size(), c.head.size()), c.head.begin())
                      ? 0
                      : 101);
        }
        int status = 0;
        rusage usage {};
        ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " " << status;
        EXPECT_LT(usage.ru_maxrss, 256 * 1024) << c.name;  // KiB
    }
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_EQ(::mkfifo((dir / "pipe.orx").c_str(), 0600), 0);
    EXPECT_FALSE(ReadScenarioFileBytes((dir / "pipe.orx").string(), out, &error));
    EXPECT_EQ(error, "not a readable file");
    EXPECT_FALSE(ReadScenarioFileBytes((dir / "missing.orx").string(), out, &error));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace orvix
