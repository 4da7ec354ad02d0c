/*
 * Allocates and releases a picture's pixel block, and is compiled only when the minimal picture
 * type is in use.
 */
#include "orvix/render/effect_shared.h"

#ifdef ORVIX_EFFECT_PIXEL_BUFFER_STANDIN
#include <cstring>
#include <new>

namespace orvix {

uint16_t g_displayImageFormat = 32;

void FreePixelBuffer(PixelBuffer& buffer) { buffer.pixels.reset(); }

bool InitSourceImage(PixelBuffer& buffer, int width, int height, int frames, uint16_t format) {
    FreePixelBuffer(buffer);
    buffer.kind = 4;
    // Zeroed before the checks, so each refusal below leaves an empty picture.
    buffer.width = buffer.height = buffer.rowBytes = 0;
    buffer.size = buffer.words = 0;
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
    if (frames < 1) frames = 1;
    const uint64_t rowBytes = uint64_t(width) * CanvasBytesPerPixel(format);
    // One spare row and 16 bytes follow the frames: 64 x 32 at 4 bytes, one frame, takes 256 * 33
    // + 16 = 8464.
    const uint64_t total = rowBytes * (uint64_t(height) * frames + 1) + 16;
    if (total > (uint64_t(1) << 30)) return false;
    buffer.pixels.reset(new (std::nothrow) uint8_t[total]);
    if (!buffer.pixels) return false;
    buffer.width = width;
    buffer.height = height;
    buffer.rowBytes = int32_t(rowBytes);
    // Counts one frame only, however many the block holds.
    buffer.size = uint32_t(rowBytes * height);
    buffer.words = buffer.size / 4;
    return true;
}

}  // namespace orvix
#endif
