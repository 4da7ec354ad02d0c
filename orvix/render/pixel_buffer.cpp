/*
 * Allocates and frees the zeroed pixel blocks of region frames and source images. Both Init
 * functions go through Allocate, which drops the old block first, then checks the sizes, and sets
 * the fields only once the new memory is there.
 */
#include "orvix/render/pixel_buffer.h"

#include "orvix/render/image_format.h"

#include <cstring>
#include <new>

namespace orvix {

namespace {

bool Allocate(PixelBuffer& b, int32_t width, int32_t height, int32_t frames, uint16_t format,
              bool sourceLayout) {
    FreePixelBuffer(b);
    if (width < 0 || height < 0 || frames < 1 || width > kMaxPixelBufferSide ||
        height > kMaxPixelBufferSide)
        return false;
    // Rows without pixels or pixels without rows: the only empty buffer is
    // 0 x 0, so no loop walks rows of nothing.
    if ((width == 0) != (height == 0)) return false;
    const size_t bpp = static_cast<size_t>(CanvasBytesPerPixel(format));
    const size_t rowBytes = static_cast<size_t>(width) * bpp;
    const size_t frameBytes = rowBytes * static_cast<size_t>(height);
    // size and rowBytes are 32-bit signed, so one frame has to fit in that range.
    if (frameBytes > 0x7FFFFFFF) return false;
    size_t total;
    if (sourceLayout) {
        const size_t rows = static_cast<size_t>(height) * static_cast<size_t>(frames) + 1;
        // Dividing the limit instead of multiplying the rows keeps the check itself from
        // overflowing. Two frames of 100 x 50 at 2 bytes a pixel give 200 bytes a row and 101
        // rows, so 20216 bytes.
        if (rowBytes != 0 && rows > (kMaxPixelBufferBytes - 16) / rowBytes) return false;
        total = rowBytes * rows + 16;
    } else {
        total = frameBytes + rowBytes + 16;
        if (total > kMaxPixelBufferBytes) return false;
    }
    uint8_t* p = new (std::nothrow) uint8_t[total];
    if (!p) return false;
    std::memset(p, 0, total);
    b.pixels.reset(p);
    b.kind = 4;
    b.width = width;
    b.height = height;
    b.rowBytes = static_cast<int32_t>(rowBytes);
    b.size = static_cast<int32_t>(frameBytes);
    b.words = static_cast<int32_t>(frameBytes / 4);
    b.frames = frames;
    b.capacity = total;
    return true;
}

} // namespace

bool InitRegionFrame(PixelBuffer& buffer, int32_t width, int32_t height, uint16_t format) {
    return Allocate(buffer, width, height, 1, format, false);
}

bool InitSourceImage(PixelBuffer& buffer, int32_t width, int32_t height, int32_t frames,
                     uint16_t format) {
    return Allocate(buffer, width, height, frames, format, true);
}

// Width, height and rowBytes keep their old values here, so null pixels, not the sides, tell that
// a buffer is unallocated.
void FreePixelBuffer(PixelBuffer& buffer) {
    buffer.pixels.reset();
    buffer.capacity = 0;
    buffer.frames = 0;
}

} // namespace orvix
