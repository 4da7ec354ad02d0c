#include "orvix/render/image_format.h"
#include "orvix/render/pixel_buffer.h"

#include <gtest/gtest.h>

namespace orvix {
namespace {

TEST(PixelBufferTest, SizesFollowTheCanvasBytesPerPixel) {
    PixelBuffer b;
    ASSERT_TRUE(InitRegionFrame(b, 192, 64, IMAGE_FORMAT_FULL_COLOR24));
    EXPECT_EQ(b.kind, 4);
    EXPECT_EQ(b.rowBytes, 768);
    EXPECT_EQ(b.size, 49152);
    EXPECT_EQ(b.words, 12288);
    EXPECT_EQ(b.capacity, 49152u + 768 + 16);
    for (size_t i = 0; i < b.capacity; ++i) ASSERT_EQ(b.pixels[i], 0);
    ASSERT_TRUE(InitRegionFrame(b, 192, 64, IMAGE_FORMAT_GRAY6));
    EXPECT_EQ(b.rowBytes, 192);
    ASSERT_TRUE(InitRegionFrame(b, 10, 3, IMAGE_FORMAT_HIGH_FULL_COLOR));
    EXPECT_EQ(b.rowBytes, 20);
    ASSERT_TRUE(InitRegionFrame(b, 10, 3, IMAGE_FORMAT_MONO));
    EXPECT_EQ(b.rowBytes, 10);

    // The source image has room for every frame plus one row and 16 bytes.
    ASSERT_TRUE(InitSourceImage(b, 10, 4, 3, IMAGE_FORMAT_HIGH_FULL_COLOR));
    EXPECT_EQ(b.size, 80);
    EXPECT_EQ(b.frames, 3);
    EXPECT_EQ(b.capacity, 20u * (4 * 3 + 1) + 16);

    FreePixelBuffer(b);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.capacity, 0u);
}

TEST(PixelBufferTest, BadOrHugeSizesAreRefused) {
    PixelBuffer b;
    EXPECT_FALSE(InitRegionFrame(b, -1, 5, IMAGE_FORMAT_RGY));
    EXPECT_FALSE(InitSourceImage(b, 5, 5, 0, IMAGE_FORMAT_RGY));
    EXPECT_FALSE(InitSourceImage(b, 65535, 65535, 4095, IMAGE_FORMAT_FULL_COLOR24));
    // Rows of nothing or nothing in rows: width 0 is refused like height 0.
    EXPECT_FALSE(InitSourceImage(b, 0, 65535, 4095, IMAGE_FORMAT_RGY));
    EXPECT_FALSE(InitSourceImage(b, 7, 0, 1, IMAGE_FORMAT_RGY));
    EXPECT_FALSE(InitRegionFrame(b, 0, 5, IMAGE_FORMAT_RGY));
    EXPECT_FALSE(InitRegionFrame(b, 5, 0, IMAGE_FORMAT_RGY));
    EXPECT_EQ(b.pixels, nullptr);
    // An empty picture still gives a valid (tiny) block.
    EXPECT_TRUE(InitSourceImage(b, 0, 0, 1, IMAGE_FORMAT_RGY));
    EXPECT_NE(b.pixels, nullptr);
}

} // namespace
} // namespace orvix
