// A picture rendered for the board gives the same bytes however its sink
// takes them: whole into one buffer, whole frames, or pieces of whole rows
// of about a megabyte; and those bytes are the plain packing of the decoded
// picture row by row. A table of every board format and of sizes whose
// rows fill one piece, several, or leave a short last piece. And a large
// picture's compile holds its page once: neither the decoder's raster
// beside the picture nor the packed picture beside both.
#include "orvix/compiler/board_resource.h"
#include "orvix/compiler/scenario_compile.h"
#include "orvix/render/image_format.h"
#include "platform/picture.h"
#include "platform/process.h"
#include "platform/reasons.h"
#include "platform/testing/child_peak.h"
#include "platform/testing/gif_animation.h"
#include "platform/testing/tool_wait.h"

#include "board_test_util.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace orvix {
namespace {

struct Received {
    BoardImageHeader header;
    std::vector<uint8_t> bytes;
    std::vector<size_t> pieces;
};

bool RenderInto(const BoardResource& res, uint16_t format, bool takesRows, Received& got, std::string& why) {
    PixelSink sink;
    sink.takesRows = takesRows;
    sink.header = [&](const BoardImageHeader& h) {
        got.header = h;
        return true;
    };
    sink.pixels = [&](std::span<const uint8_t> piece) {
        got.pieces.push_back(piece.size());
        got.bytes.insert(got.bytes.end(), piece.begin(), piece.end());
        return true;
    };
    return RenderBoardResourceTo(res, format, PictureSources{}, sink, [] { return true; }, why);
}

// The plain packing: every row of every frame on its own, one after another.
std::vector<uint8_t> PlainPacking(const Picture& picture, uint16_t dataFormat) {
    const size_t rowBytes = ImageFormatBytesPerRow(dataFormat, picture.Width());
    std::vector<uint8_t> out;
    for (size_t f = 0; f < picture.FrameCount(); ++f) {
        const Picture& frame = picture.Frame(f);
        std::vector<uint8_t> packed(rowBytes * frame.Height());
        EXPECT_TRUE(PackPictureBgr(dataFormat, frame.Bits(), frame.Width(), frame.Height(), frame.Stride(), true,
                                   packed.data(), packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

void ExpectSameEverySink(const BoardResource& res, uint16_t format, const std::string& name) {
    Picture picture;
    ASSERT_TRUE(picture.Load(res.key)) << name;
    BoardImageHeader wholeHeader;
    std::vector<uint8_t> whole;
    std::string why;
    ASSERT_TRUE(RenderBoardResource(res, format, PictureSources{}, wholeHeader, whole, [] { return true; }, why))
        << name << ": " << why;
    const size_t frames = res.kind == RES_ANIMATION ? picture.FrameCount() : 1;
    ASSERT_EQ(whole.size(), wholeHeader.dataSize) << name;
    const size_t rowBytes = wholeHeader.bytesPerRow;
    const size_t frameBytes = rowBytes * wholeHeader.height;
    ASSERT_EQ(whole.size(), frameBytes * frames) << name;
    EXPECT_TRUE(whole == PlainPacking(picture, wholeHeader.format)) << name;

    for (const bool takesRows : {false, true}) {
        Received got;
        ASSERT_TRUE(RenderInto(res, format, takesRows, got, why)) << name << ": " << why;
        EXPECT_TRUE(std::memcmp(&got.header, &wholeHeader, sizeof wholeHeader) == 0) << name;
        EXPECT_TRUE(got.bytes == whole) << name << (takesRows ? " in rows" : " in frames");
        for (const size_t piece : got.pieces) {
            if (takesRows) {
                EXPECT_EQ(piece % rowBytes, 0u) << name;
                EXPECT_LE(piece, std::max(kMoviePieceBytes, rowBytes)) << name;
            } else {
                EXPECT_EQ(piece, frameBytes) << name;
            }
        }
    }
}

TEST(PicturePiecesTest, EverySinkGetsThePlainPackingOfThePicture) {
    test::BoardTempFolder folder;
    // Rows of 1 byte to 12 kB: one piece, many pieces with a short last
    // one, and rows that do not divide a megabyte.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {37, 23}, {3001, 400}, {700, 1700}};
    for (const auto& [w, h] : sizes) {
        Picture picture;
        ASSERT_TRUE(picture.Create(w, h));
        uint32_t seed = w * 7919 + h;
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* row = picture.RowFromTop(y);
            for (uint32_t x = 0; x < 3 * w; ++x) {
                seed = seed * 1103515245u + 12345u;
                row[x] = static_cast<uint8_t>(seed >> 23);
            }
        }
        const std::string path = folder / ("p" + std::to_string(w) + "x" + std::to_string(h) + ".bmp");
        ASSERT_TRUE(picture.SaveBmp(path));
        BoardResource res;
        res.kind = RES_PICTURE;
        res.key = path;
        for (const uint16_t format : kImageFormatsInListOrder)
            ExpectSameEverySink(res, format, path + " for format " + std::to_string(format));
    }
}

TEST(PicturePiecesTest, AnAnimationGivesEveryFrameInOrder) {
    ASSERT_FALSE(test::Fixtures().empty());
    BoardResource res;
    res.kind = RES_ANIMATION;
    res.key = test::Fixtures() + "anim.gif";
    for (const uint16_t format : {IMAGE_FORMAT_RGY, IMAGE_FORMAT_FULL_COLOR, IMAGE_FORMAT_HIGH_FULL_COLOR})
        ExpectSameEverySink(res, format, "anim.gif for format " + std::to_string(format));
}

// A flat RGB TIFF of a few kilobytes (LZW, strips of 64 rows).
bool WriteFlatTiff(const std::string& path, uint32_t w, uint32_t h) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i % 3 == 0 ? 200 : 90);
    bool ok = true;
    for (uint32_t y = 0; y < h && ok; ++y) ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    TIFFClose(tif);
    return ok;
}

TEST(PicturePiecesTest, ALargePicturesCompileHoldsItsPageOnce) {
    test::BoardTempFolder folder;
    const uint32_t w = 4000, h = 4000;
    const std::string picture = folder / "flat.tif";
    ASSERT_TRUE(WriteFlatTiff(picture, w, h));
    const std::vector<ScenarioItem> items = {test::PictureItem(ITEM_IMAGE, picture)};
    CompileEnvironment env;
    env.showProgress = false;
    env.tempFolder = folder.path();
    // The raster of four bytes a pixel is the most a decode holds; the
    // 24-bit picture made of it, and beside that the packed rows of a
    // 16-bit board (32 MB whole), must fit in it with a few MB to spare.
    const long rasterKb = long(uint64_t(w) * h * 4 / 1024);
    const test::ChildPeak peak = test::ChildPeakGrowth(
        [&] { return CompileScenario(items, folder / "out.rs1", IMAGE_FORMAT_HIGH_FULL_COLOR, env) ? 0 : 1; });
    EXPECT_TRUE(peak.Succeeded());
    EXPECT_LT(peak.growthKb, rasterKb + 8 * 1024 + test::kFreedMemoryHeldKb) << "KiB";
    EXPECT_GT(std::filesystem::file_size(folder / "out.rs1"), uint64_t(w) * h * 2);
}

// A JPEG of w x h (gradients and blocks, so that every row has data), of
// one scan or progressive.
bool WriteJpeg(const std::string& path, uint32_t w, uint32_t h, bool progressive) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    while (c.next_scanline < h) {
        const uint32_t y = c.next_scanline;
        for (uint32_t x = 0; x < w; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 255 / w);
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / h);
            row[3 * x + 2] = static_cast<uint8_t>(((x / 32 + y / 32) % 2) * 200);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void PutBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// JPEG rows and GIF frames are packed as they are decoded: the bytes are the
// plain packing of the decoded picture, and a compile holds neither the
// whole 24-bit picture nor every frame of an animation; damage the decoder
// finds after rows went out (a JPEG's after its last row, a GIF's in a
// later frame) still fails the compile, naming it.
TEST(PicturePiecesTest, JpegsAndAnimationsArePackedAsTheyAreDecoded) {
    test::BoardTempFolder folder;
    const std::string small = folder / "small.jpg", progressive = folder / "progressive.jpg",
                      animation = folder / "frames.gif";
    ASSERT_TRUE(WriteJpeg(small, 333, 250, false));
    ASSERT_TRUE(WriteJpeg(progressive, 333, 250, true));
    ASSERT_TRUE(test::WriteGifAnimation(animation, 40, 30, 12));
    for (const std::string& path : {small, progressive}) {
        BoardResource res;
        res.kind = RES_PICTURE;
        res.key = path;
        for (const uint16_t format : {IMAGE_FORMAT_RGY, IMAGE_FORMAT_HIGH_FULL_COLOR})
            ExpectSameEverySink(res, format, path);
    }
    {
        BoardResource res;
        res.kind = RES_ANIMATION;
        res.key = animation;
        ExpectSameEverySink(res, IMAGE_FORMAT_FULL_COLOR, animation);
    }

    // Damage found late: 100 bytes before the JPEG's end marker, and the
    // animation cut in its last frame.
    std::vector<uint8_t> bytes = FileBytes(small);
    bytes.insert(bytes.end() - 2, 100, 0x37);
    PutBytes(folder / "junk.jpg", bytes);
    bytes = FileBytes(animation);
    bytes.resize(bytes.size() - 40);
    PutBytes(folder / "cut.gif", bytes);
    struct Case {
        const char* name;
        ScenarioItem item;
        std::string says;  // in the interface language
    };
    const Case damaged[] = {
        {"junk before the end marker", test::PictureItem(ITEM_IMAGE, folder / "junk.jpg"),
         ReasonText(Reason::PictureUndecodable, {"JPEG"})},
        {"animation cut in its last frame", test::PictureItem(ITEM_ANIMATION, folder / "cut.gif"),
         ReasonText(Reason::PictureFrameCutShort, {"GIF", 12})},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        BoardResource res;
        res.kind = c.item.type == ITEM_ANIMATION ? RES_ANIMATION : RES_PICTURE;
        res.key = c.item.images[0].path;
        Received got;
        std::string why;
        EXPECT_FALSE(RenderInto(res, IMAGE_FORMAT_FULL_COLOR, true, got, why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        CompileEnvironment env;
        env.showProgress = false;
        env.tempFolder = folder.path();
        EXPECT_FALSE(CompileScenario(std::vector<ScenarioItem>{c.item}, folder / "damaged.rs1", IMAGE_FORMAT_FULL_COLOR, env));
    }

    // The peaks: a 4000 x 3000 JPEG (36 MB as a 24-bit picture) and 300
    // frames of 320 x 240 (69 MB together) each compile in far less.
    const std::string large = folder / "large.jpg", long_ = folder / "long.gif";
    ASSERT_TRUE(WriteJpeg(large, 4000, 3000, false));
    ASSERT_TRUE(test::WriteGifAnimation(long_, 320, 240, 300));
    struct Peak {
        const char* name;
        ScenarioItem item;
        long mostKb;
    };
    const Peak peaks[] = {
        {"JPEG", test::PictureItem(ITEM_IMAGE, large), 12 * 1024},
        {"animation", test::PictureItem(ITEM_ANIMATION, long_), 12 * 1024},
    };
    for (const Peak& p : peaks) {
        SCOPED_TRACE(p.name);
        CompileEnvironment env;
        env.showProgress = false;
        env.tempFolder = folder.path();
        const std::vector<ScenarioItem> items{p.item};
        const test::ChildPeak peak = test::ChildPeakGrowth(
            [&] { return CompileScenario(items, folder / "out.rs1", IMAGE_FORMAT_HIGH_FULL_COLOR, env) ? 0 : 1; });
        EXPECT_TRUE(peak.Succeeded());
        EXPECT_LT(peak.growthKb, p.mostKb + test::kFreedMemoryHeldKb) << "KiB";
    }
}

// A tiled JPEG 2000 picture is packed a band of tile rows at a time, read
// from its file held open; written over in place while it is packed (here
// once its first rows went out), the render fails naming the file, the
// rows it handed on to be dropped.
TEST(PicturePiecesTest, AJpeg2000FileWrittenOverWhileItIsPackedFailsTheRender) {
    test::BoardTempFolder folder;
    const std::string ppm = folder / "source.ppm", picture = folder / "tiled.j2k";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n600 600\n255\n";
        for (uint32_t i = 0; i < 600u * 600u; ++i) out << char(i % 600) << char(i / 600) << char(i % 251);
    }
    ProcessOptions run;
    run.program = "/usr/bin/opj_compress";
    run.args = {"-i", ppm, "-o", picture, "-t", "128,128", "-r", "20"};
    Process tool;
    ASSERT_TRUE(tool.Start(run)) << "opj_compress is needed";
    ASSERT_EQ(tool.Wait(test::kToolRunsToItsEnd), ProcessWait::Exited);
    ASSERT_TRUE(tool.Exit().Succeeded());
    BoardResource res;
    res.kind = RES_PICTURE;
    res.key = picture;
    ExpectSameEverySink(res, IMAGE_FORMAT_FULL_COLOR, picture);

    const std::vector<uint8_t> bytes = FileBytes(picture);
    PixelSink sink;
    sink.takesRows = true;
    size_t pieces = 0;
    sink.pixels = [&](std::span<const uint8_t>) {
        if (pieces++ == 0) {
            std::fstream f(picture, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(std::streamoff(bytes.size() - 100));
            f.put(static_cast<char>(bytes[bytes.size() - 100] ^ 0x55));
        }
        return true;
    };
    std::string why;
    EXPECT_FALSE(RenderBoardResourceTo(res, IMAGE_FORMAT_FULL_COLOR, PictureSources{}, sink, [] { return true; }, why));
    EXPECT_EQ(why, picture + ": " + ReasonText(Reason::FileChangedWhilePacked));
    EXPECT_GT(pieces, 0u);
}

} // namespace
} // namespace orvix
