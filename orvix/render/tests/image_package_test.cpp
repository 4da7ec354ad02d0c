/*
 * Tests loading image packages, looking up their entries, decoding their RGB565 pictures and
 * writing new packages. Most tests build a package in memory with BuildPackage, change single
 * header bytes where a damaged file is wanted, write it to a directory of their own and hand the
 * path to CImagePackageList. AddPackage has to succeed before headers or pictures can be read
 * through the list. It checks the file header, the name and the index table, while faults in a
 * single image show up when that image is read.
 */
#include "orvix/render/image_package.h"
#include "orvix/render/tests/image_package_fixture.h"

#include "platform/picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace orvix {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory, named after the process and the test so that parallel runs do
// not meet, and removes it with its contents afterwards.
class ImagePackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("orvix_kep_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before its path is returned.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    // Two images with two versions each. All four differ in size, so a mixed-up image or version
    // index shows in the header.
    static std::vector<std::pair<TestImage, TestImage>> TwoImages() {
        return {{TestImage{2, 1, {0xF800, 0x001F}}, TestImage{1, 2, {0x07E0, 0xFFFF}}},
                {TestImage{3, 2, {1, 2, 3, 4, 5, 6}}, TestImage{1, 1, {0}}}};
    }
    fs::path m_dir;
};

TEST_F(ImagePackageTest, AddPackageChecksTheFile) {
    CImagePackageList list;
    const auto good = BuildPackage(7, "Arrows", TwoImages());
    EXPECT_TRUE(list.AddPackage(Write("a.kep", good)));
    EXPECT_EQ(list.GetPackageName(0), "Arrows");

    CImagePackageList other;
    // 31 bytes is one less than the 32-byte file header.
    EXPECT_FALSE(other.AddPackage(Write("short.kep", std::vector<uint8_t>(good.begin(), good.begin() + 31))));
    auto magic = good;
    Put16(magic, 0, 346);
    EXPECT_FALSE(other.AddPackage(Write("magic.kep", magic)));
    // The stored size must equal the file size exactly; one byte either way is refused.
    for (int delta : {-1, 1}) {
        auto off = good;
        Put32(off, 4, static_cast<uint32_t>(good.size() + delta));
        EXPECT_FALSE(other.AddPackage(Write("size.kep", off))) << delta;
    }
    auto hugeTable = good;
    // 60000 entries of 8 bytes need 480000 bytes, while the whole file has 142.
    Put16(hugeTable, 20, 60000); // index table beyond the end of the file
    EXPECT_FALSE(other.AddPackage(Write("table.kep", hugeTable)));
    auto farName = good;
    Put16(farName, 16, 0xFFF0);
    EXPECT_FALSE(other.AddPackage(Write("name.kep", farName)));
    EXPECT_FALSE(other.AddPackage((m_dir / "missing.kep").string()));
    // A path that exists but is a directory must fail like a missing file.
    EXPECT_FALSE(other.AddPackage(m_dir.string()));
    // All the refused files went through the same list, so a failed AddPackage must leave nothing
    // behind in it.
    EXPECT_EQ(other.GetPackageCount(), 0);
}

TEST_F(ImagePackageTest, DuplicateKeyIsRefusedAndLookUpsWork) {
    CImagePackageList list;
    const std::string a = Write("a.kep", BuildPackage(7, "A", TwoImages()));
    const std::string b = Write("b.kep", BuildPackage(7, "B", TwoImages()));
    const std::string c = Write("c.kep", BuildPackage(9, "C", TwoImages()));
    EXPECT_TRUE(list.AddPackage(a));
    EXPECT_FALSE(list.AddPackage(b));
    EXPECT_TRUE(list.AddPackage(c));
    EXPECT_EQ(list.GetPackageCount(), 2);
    // The refused package takes up no position, so the third file gets index 1.
    EXPECT_EQ(list.FindPackageByPath(c), 1);
    EXPECT_EQ(list.FindPackageByPath(b), -1);
    std::string upper = c;
    upper.back() = 'P'; // case counts
    EXPECT_EQ(list.FindPackageByPath(upper), -1);
    EXPECT_EQ(list.FindPackageByKey(9), 1);
    EXPECT_EQ(list.FindPackageByKey(8), -1);
    EXPECT_EQ(list.GetPackageKey(a), 7);
    // The file does hold key 7, but its path was not added; the lookup goes by the loaded paths.
    EXPECT_EQ(list.GetPackageKey(b), -1);
}

TEST_F(ImagePackageTest, HeadersOfBothVersionsAndOutOfRangeIndexes) {
    CImagePackageList list;
    ASSERT_TRUE(list.AddPackage(Write("a.kep", BuildPackage(1, "A", TwoImages()))));
    auto h0 = list.GetImageHeader(0, 0, 0);
    auto h1 = list.GetImageHeader(0, 0, 1);
    EXPECT_EQ(h0.width, 2);
    EXPECT_EQ(h0.height, 1);
    // Two pixels of 2 bytes each.
    EXPECT_EQ(h0.dataSize, 4u);
    EXPECT_EQ(h1.width, 1);
    EXPECT_EQ(h1.height, 2);
    EXPECT_EQ(list.GetImageHeader(0, 1, 0).width, 3);
    // An index out of range on either side yields a header of sixteen zero bytes instead of an
    // error, so callers see width and height 0.
    const std::array<uint8_t, 16> zeros{};
    EXPECT_EQ(list.GetImageHeader(0, 2, 0).raw, zeros);  // index = image count
    EXPECT_EQ(list.GetImageHeader(0, -1, 0).raw, zeros);
    EXPECT_EQ(list.GetImageHeader(1, 0, 0).raw, zeros);
    EXPECT_EQ(list.GetImageHeader(-1, 0, 0).raw, zeros);
    std::vector<uint8_t> px(64);
    EXPECT_FALSE(list.DecodeImage(0, 2, 24, 8, px, 0, 2, 1));
    EXPECT_FALSE(list.DecodeImage(3, 0, 24, 8, px, 0, 2, 1));
}

TEST_F(ImagePackageTest, DecodesRgb565BottomUp) {
    CImagePackageList list;
    ASSERT_TRUE(list.AddPackage(Write("a.kep", BuildPackage(1, "A", TwoImages()))));
    std::vector<uint8_t> px(8, 0xAA);
    ASSERT_TRUE(list.DecodeImage(0, 0, 24, 8, px, 0, 2, 1));
    // 0xF800 becomes B, G, R = 00 00 F8, because 31 << 3 is 0xF8 and the low bits stay zero. The
    // row is 6 bytes in a stride of 8, and the two padding bytes keep their 0xAA.
    EXPECT_EQ(px, (std::vector<uint8_t>{0x00, 0x00, 0xF8, 0xF8, 0x00, 0x00, 0xAA, 0xAA}));
    // Second version: 1 x 2, green on top, white below; destination bottom-up.
    Picture pic;
    ASSERT_TRUE(list.DecodeImage(0, 0, pic, 1));
    EXPECT_EQ(pic.Width(), 1u);
    EXPECT_EQ(pic.Height(), 2u);
    // Six green bits give 63 << 2 = 0xFC, while red and blue reach just 0xF8. That is why white
    // reads back as 0xF8FCF8 and not 0xFFFFFF.
    EXPECT_EQ(pic.GetPixel(0, 0), 0x00FC00u);
    EXPECT_EQ(pic.GetPixel(0, 1), 0xF8FCF8u);
}

TEST_F(ImagePackageTest, DestinationMustMatchTheHeaderAndDataMustFit) {
    CImagePackageList list;
    auto bytes = BuildPackage(1, "A", TwoImages());
    ASSERT_TRUE(list.AddPackage(Write("a.kep", bytes)));
    std::vector<uint8_t> px(8);
    EXPECT_FALSE(list.DecodeImage(0, 0, 24, 8, px, 0, 3, 1));        // wrong width
    EXPECT_FALSE(list.DecodeImage(0, 0, 24, 8, px, 0, 2, 2));        // wrong height
    // Two pixels need 6 bytes, more than the stride of 4.
    EXPECT_FALSE(list.DecodeImage(0, 0, 24, 4, px, 0, 2, 1));        // stride too small
    // The 6 pixel bytes would fit in 7, but the destination must hold the full stride of 8.
    EXPECT_FALSE(list.DecodeImage(0, 0, 24, 8, std::span<uint8_t>(px).first(7), 0, 2, 1));

    // An image whose stored size runs past the end of the file, and one whose
    // data are shorter than width x height x 2: refused.
    CImagePackageList broken;
    auto big = bytes;
    // Bytes 18 and 19 of the file header hold the offset of the index table, whose first four
    // bytes are the offset of image 0 in its first version. The low two bytes of that are enough,
    // as the file is under 64 KiB.
    const size_t table = bytes[18] | (bytes[19] << 8);
    const uint32_t at = big[table] | (big[table + 1] << 8); // first image's offset
    // Confirms that the computed offset really points at the image header before bytes relative to
    // it are damaged.
    ASSERT_EQ(big[at + 6], 2);
    Put32(big, at + 12, 0x7FFFFFFF);
    // The package still loads with a bad image size in it; the refusal comes when the image is
    // decoded.
    ASSERT_TRUE(broken.AddPackage(Write("big.kep", big)));
    EXPECT_FALSE(broken.DecodeImage(0, 0, 24, 8, px, 0, 2, 1));
    auto small = bytes;
    // 2 x 1 pixels need 4 bytes, one more than stored.
    Put32(small, at + 12, 3);
    CImagePackageList broken2;
    ASSERT_TRUE(broken2.AddPackage(Write("small.kep", small)));
    EXPECT_FALSE(broken2.DecodeImage(0, 0, 24, 8, px, 0, 2, 1));
    // A zero width.
    auto zero = bytes;
    Put16(zero, at + 6, 0);
    CImagePackageList broken3;
    ASSERT_TRUE(broken3.AddPackage(Write("zero.kep", zero)));
    // The destination width is 0 as well, so the sizes agree and the refusal must come from the
    // zero itself.
    EXPECT_FALSE(broken3.DecodeImage(0, 0, 24, 8, px, 0, 0, 1));
    // An image offset beyond the file.
    auto far = bytes;
    Put32(far, table, 0xFFFFFF00);
    CImagePackageList broken4;
    ASSERT_TRUE(broken4.AddPackage(Write("far.kep", far)));
    EXPECT_EQ(broken4.GetImageHeader(0, 0, 0).width, 0);
    EXPECT_FALSE(broken4.DecodeImage(0, 0, 24, 8, px, 0, 2, 1));
}

// Truncated and bit-flipped packages: whatever AddPackage accepts, reading
// every image must stay inside the buffers (checked under ASan).
TEST_F(ImagePackageTest, DamagedPackagesNeverReadOrWriteOutOfBounds) {
    const auto good = BuildPackage(1, "A", TwoImages());
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 rng(4242);
    for (int round = 0; round < 300; ++round) {
        auto bytes = good;
        if (round % 3 == 0) {
            // The new length may be 0, which also covers an empty file.
            bytes.resize(rng() % bytes.size());
        } else {
            // Flips one to four bits, depending on the round.
            for (int k = 0; k < 1 + round % 4; ++k) bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        // Keep the stored size right half of the time so the package loads.
        if (round % 2 == 0 && bytes.size() >= 8) Put32(bytes, 4, static_cast<uint32_t>(bytes.size()));
        CImagePackageList list;
        if (!list.AddPackage(Write("f.kep", bytes))) continue;
        // The undamaged package has images 0 and 1, so -1, 2 and 3 also test the index checks.
        for (int image = -1; image < 4; ++image) {
            for (int version = 0; version < 2; ++version) {
                const auto h = list.GetImageHeader(0, image, version);
                Picture pic;
                list.DecodeImage(0, image, pic, version);
                // Sized from the header as read, with rows rounded up to a multiple of 4: width 3
                // gives 9 bytes, stored as 12. The results of decoding are ignored, since both
                // success and refusal are valid for damaged data.
                std::vector<uint8_t> px(size_t(h.height) * ((size_t(h.width) * 3 + 3) & ~size_t(3)));
                list.DecodeImage(0, image, 24, (size_t(h.width) * 3 + 3) & ~size_t(3), px, version, h.width, h.height);
            }
        }
    }
}

TEST_F(ImagePackageTest, ConcurrentReadersSeeTheSamePixels) {
    CImagePackageList list;
    ASSERT_TRUE(list.AddPackage(Write("a.kep", BuildPackage(1, "A", TwoImages()))));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                Picture pic;
                // The last pixel of the 3 x 2 image has the value 6, which lies wholly in the blue
                // bits: 6 << 3 = 0x30. Failures are counted atomically and checked once the
                // threads have been joined.
                if (!list.DecodeImage(0, 1, pic, 0) || pic.GetPixel(2, 1) != ((6u & 0x1F) << 3)) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

// The package writer lays a package out as the byte-by-byte fixture does,
// the reader takes it back picture for picture, and what the format cannot
// hold is refused, never written half.
TEST_F(ImagePackageTest, WrittenPackagesReadBackAndBadOnesAreRefused) {
    auto picture = [](const TestImage& t) { return ImagePackagePicture{t.width, t.height, t.pixels}; };
    std::vector<std::pair<ImagePackagePicture, ImagePackagePicture>> images;
    for (const auto& [first, second] : TwoImages()) images.emplace_back(picture(first), picture(second));
    const std::vector<uint8_t> written = EncodeImagePackage(7, "Arrows", images);
    // Byte equality ties the writer to the fixture's layout, including padding and offsets; a
    // change to one needs the same change in the other.
    EXPECT_EQ(written, BuildPackage(7, "Arrows", TwoImages()));
    CImagePackageList list;
    ASSERT_TRUE(list.AddPackage(Write("w.kep", written)));
    for (int image = 0; image < 2; ++image)
        for (int version : {0, 1}) {
            const ImagePackagePicture& want = version ? images[size_t(image)].second : images[size_t(image)].first;
            Picture p;
            ASSERT_TRUE(list.DecodeImage(0, image, p, version));
            ASSERT_EQ(p.Width(), want.width);
            ASSERT_EQ(p.Height(), want.height);
        }

    const ImagePackagePicture ok{1, 1, {0xFFFF}};
    const struct {
        const char* what;
        std::string name;
        std::vector<std::pair<ImagePackagePicture, ImagePackagePicture>> images;
    } refused[] = {
        {"a name of 33 bytes", std::string(33, 'n'), {{ok, ok}}},
        {"a 0 byte in the name", std::string("a\0b", 3), {{ok, ok}}},
        {"no picture", "n", {}},
        {"fewer pixels than the size", "n", {{ok, ImagePackagePicture{2, 1, {1}}}}},
        {"a width of 0", "n", {{ImagePackagePicture{0, 0, {}}, ok}}},
    };
    for (const auto& c : refused) EXPECT_TRUE(EncodeImagePackage(1, c.name, c.images).empty()) << c.what;
    // 32 bytes is the longest name accepted, next to the 33 refused above.
    EXPECT_FALSE(EncodeImagePackage(1, std::string(32, 'n'), {{ok, ok}}).empty());
}

} // namespace
} // namespace orvix
