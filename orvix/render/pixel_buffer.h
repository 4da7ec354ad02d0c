// Pixel buffers of the effect engine (canvas form of the display format:
// 1, 2 or 4 bytes per pixel, rows top first, no row padding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvix {

struct PixelBuffer {
    int32_t kind = 4;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;   // width x bytes per pixel
    int32_t size = 0;       // one frame: rowBytes x height
    int32_t words = 0;      // size / 4
    std::unique_ptr<uint8_t[]> pixels; // null while not allocated
    // Not in the engine's record but needed to stay inside the block: how
    // many frames it was made for and its allocated length in bytes.
    int32_t frames = 0;
    size_t capacity = 0;
};

// Largest side and frame count a buffer accepts; anything larger is refused
// rather than allocated.
constexpr int32_t kMaxPixelBufferSide = 65535;
constexpr size_t kMaxPixelBufferBytes = size_t(512) << 20;

// Frees the old pixels, sets the fields for a region frame of width x height
// in `format` and allocates rowBytes x height + rowBytes + 16 bytes, zeroed.
// Returns false (buffer left empty) for a bad size (negative, too large, or
// one side 0 and not the other: the empty buffer is 0 x 0) or a failed
// allocation.
bool InitRegionFrame(PixelBuffer& buffer, int32_t width, int32_t height, uint16_t format);

// Frees the old pixels and allocates the source image for `frames` frames:
// rowBytes x (height x frames + 1) + 16 bytes. The block is zeroed here so a
// picture that fills only part of it never shows stale memory.
bool InitSourceImage(PixelBuffer& buffer, int32_t width, int32_t height, int32_t frames,
                     uint16_t format);

void FreePixelBuffer(PixelBuffer& buffer);

} // namespace orvix
