// Thumbnail pictures: the folder scan, movie frames and their bounds,
// compressed pictures, the canvas geometry.
#include "orvix/render/thumbnail_source.h"
#include "orvix/model/item_store.h"
#include "platform/testing/child_peak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("orvix-thumb-" + std::to_string(getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path / "locked", fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

void Put(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}

// A movie file whose first frame is w x h of one 5-6-5 colour.
std::vector<uint8_t> Movie(uint32_t offset, uint16_t w, uint16_t h, uint32_t size, uint16_t colour, size_t pixels) {
    std::vector<uint8_t> b(offset + 16 + pixels * 2, 0);
    b[0] = 'k';
    b[1] = 'm';
    b[2] = 'v';
    b[3] = 1;
    PutU32(b, 32, offset);
    PutU16(b, offset + 6, w);
    PutU16(b, offset + 8, h);
    PutU32(b, offset + 12, size);
    for (size_t i = 0; i < pixels; ++i) PutU16(b, offset + 16 + i * 2, colour);
    return b;
}

TEST(ThumbnailSource, MovieFramesAreReadOnlyInsideTheFile) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool ok;
    };
    std::vector<uint8_t> badMagic = Movie(64, 2, 2, 8, 0xF800, 4);
    badMagic[3] = 2;
    std::vector<uint8_t> pastEnd = Movie(64, 2, 2, 8, 0xF800, 4);
    PutU32(pastEnd, 32, 1u << 30);
    const Case cases[] = {
        {"good", Movie(64, 2, 2, 8, 0xF800, 4), true},
        {"another magic", badMagic, false},
        {"offset past the end", pastEnd, false},
        {"size past the end", Movie(64, 2, 2, 9, 0xF800, 4), false},
        {"frame smaller than its sides", Movie(64, 2, 2, 6, 0xF800, 3), false},
        {"60000 x 60000", Movie(64, 60000, 60000, 8, 0xF800, 4), false},
        {"zero width", Movie(64, 0, 2, 8, 0xF800, 4), false},
        {"header only", std::vector<uint8_t>{'k', 'm', 'v', 1}, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Picture p;
        EXPECT_EQ(DecodeMovieFrame(c.file, p), c.ok) << c.what;
        // The thumbnail reads only the head and the first frame of the
        // file, with the same verdict.
        Put(dir.path / "m.kmv", c.file);
        EXPECT_EQ(LoadThumbnailPicture((dir.path / "m.kmv").string(), p), c.ok) << c.what;
    }
    Picture p;
    ASSERT_TRUE(DecodeMovieFrame(Movie(40, 2, 1, 4, 0xF800, 2), p));
    EXPECT_EQ(p.Width(), 2u);
    EXPECT_EQ(p.GetPixel(1, 0), 0xF80000u);  // red in the top 5 bits
}

// A JPEG 2000 codestream of 104 bytes whose header claims an 8000 x 8000
// colour picture of one tile, with two bytes of it.
std::vector<uint8_t> EmptyLargeJpeg2000() {
    std::vector<uint8_t> b = {0xFF, 0x4F, 0xFF, 0x51, 0, 47, 0, 0};  // SOC, SIZ
    for (uint32_t v : {8000u, 8000u, 0u, 0u, 8000u, 8000u, 0u, 0u})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
    b.insert(b.end(), {0, 3, 7, 1, 1, 7, 1, 1, 7, 1, 1});
    b.insert(b.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 1, 5, 4, 4, 0, 1});  // COD
    b.insert(b.end(), {0xFF, 0x5C, 0, 19});                                 // QCD
    b.insert(b.end(), 17, 0x40);
    b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 16, 0, 1, 0xFF, 0x93, 0, 0, 0xFF, 0xD9});
    return b;
}

// A 1 GB movie or compressed picture (sparse: it costs no disk) is never
// read whole: the movie's first frame is read by itself, the compressed
// picture is refused by its size. A picture whose header claims far more
// than its bytes ("holiday.jpg", really JPEG 2000) is refused by the same
// reader as everywhere. Measured in a child by its peak memory.
TEST(ThumbnailSource, LargeFilesAreNotReadWhole) {
    TempDir dir;
    const std::vector<uint8_t> movie = Movie(64, 2, 2, 8, 0xF800, 4);
    Put(dir.path / "big.kmv", movie);
    fs::resize_file(dir.path / "big.kmv", 1ull << 30);
    Put(dir.path / "big.kif", {'Z', 'L', 8, 0});
    fs::resize_file(dir.path / "big.kif", 1ull << 30);
    const std::vector<uint8_t> claim = EmptyLargeJpeg2000();
    ASSERT_EQ(claim.size(), 104u);
    Put(dir.path / "holiday.jpg", claim);
    for (const char* name : {"big.kmv", "big.kif", "holiday.jpg"}) {
        const std::string path = (dir.path / name).string();
        const orvix::test::ChildPeak peak = orvix::test::ChildPeakGrowth([&] {
            Picture p;
            const bool loaded = LoadThumbnailPicture(path, p);
            return loaded == (std::string(name) == "big.kmv") ? 0 : 1;
        });
        EXPECT_TRUE(peak.Succeeded()) << name;
        EXPECT_LT(peak.growthKb, 128 * 1024) << name;  // KiB
    }
}

TEST(ThumbnailSource, FolderScanKeepsThePictureKindsInNameOrder) {
    TempDir dir;
    // Made in an order unlike the names' (the file system's own order is
    // no order at all).
    for (const char* n : {"p00984.bmp", "g.txt", "B.JPG", "p00314.gif", "e.kif", "f.png", "c.gif", "p00420.bmp",
                          "d.kmv", "a.bmp", ".hidden.bmp", "h.jpeg", "p10.tga", "p9.pcx", "i.ico", "j.ppm", "k.rtf"})
        Put(dir.path / n, {1, 2, 3});
    fs::create_directories(dir.path / "folder.bmp");
    // A name that is not UTF-8 is listed by its bytes.
    Put(dir.path / std::string("\xB0\xA1.bmp"), {1});
    std::vector<std::string> names;
    ASSERT_TRUE(ScanPictureFolder(dir.path.string() + "/", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a.bmp", "B.JPG", "c.gif", "d.kmv", "e.kif", "f.png", "h.jpeg",
                                               "i.ico", "j.ppm", "p9.pcx", "p10.tga", "p00314.gif", "p00420.bmp",
                                               "p00984.bmp", "\xB0\xA1.bmp"}));
    // Every picture kind the picture dialog offers is listed.
    for (const std::string& ext : PictureFileExtensions()) {
        const fs::path one = dir.path / ("only" + ext + "-folder");
        fs::create_directories(one);
        Put(one / ("x" + ext), {1});
        ASSERT_TRUE(ScanPictureFolder(one.string(), names));
        EXPECT_EQ(names, std::vector<std::string>{"x" + ext});
    }
    // Every kind the extension table of picture types names is offered,
    // but the metafiles (.wmf, .emf) and PGX, which no decoder reads.
    for (const char* ext : {".bmp", ".gif", ".jpg", ".jpeg", ".png", ".ico", ".tif", ".tiff", ".tga", ".pcx", ".wbmp",
                            ".jp2", ".j2k", ".jpc", ".j2c", ".pnm", ".pgm", ".ppm", ".ras"}) {
        EXPECT_NE(GetImageTypeFromExt(ext), 0) << ext;
        EXPECT_NE(std::find(PictureFileExtensions().begin(), PictureFileExtensions().end(), ext),
                  PictureFileExtensions().end()) << ext;
    }
    EXPECT_FALSE(ScanPictureFolder((dir.path / "missing").string(), names));
    EXPECT_TRUE(names.empty());
    // Damaged pictures decode to nothing.
    Picture pic;
    EXPECT_FALSE(LoadThumbnailPicture((dir.path / "a.bmp").string(), pic));
    EXPECT_FALSE(LoadThumbnailPicture((dir.path / "e.kif").string(), pic));
    EXPECT_FALSE(LoadThumbnailPicture((dir.path / "d.kmv").string(), pic));
}

TEST(ThumbnailSource, CanvasCentresWithoutEnlarging) {
    Picture small;
    ASSERT_TRUE(small.Create(40, 20));
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 40; ++x) small.SetPixel(x, y, 0xFFFFFF);
    Picture holder;
    ASSERT_TRUE(holder.Create(48, 48));
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 48; ++x) holder.SetPixel(x, y, 0x0000FF);
    Picture c = MakeThumbnailCanvas(small, &holder, 78, 78);
    ASSERT_EQ(c.Width(), 78u);
    EXPECT_EQ(c.GetPixel(20, 30), 0xFFFFFFu);
    EXPECT_EQ(c.GetPixel(59, 49), 0xFFFFFFu);
    EXPECT_EQ(c.GetPixel(60, 30), 0x0000FFu);
    EXPECT_EQ(c.GetPixel(20, 29), 0x0000FFu);
    EXPECT_EQ(c.GetPixel(0, 0), 0u);  // the placeholder starts at (1, 1)
}

} // namespace
