// A picture rendered for the board gives the same bytes however its sink
// takes them: whole into one buffer, whole frames, or pieces of whole rows
// of about a megabyte; and those bytes are the plain packing of the decoded
// picture row by row. A table of every board format and of sizes whose
// rows fill one piece, several, or leave a short last piece.
#include "orvix/compiler/board_resource.h"
#include "orvix/render/image_format.h"
#include "platform/picture.h"

#include "board_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

} // namespace
} // namespace orvix
