// The picture and catalogue types the effect engine shares with the image
// formats and the effect catalogue. While those land in their own files,
// the minimal forms below stand in for them; each block gives way as soon
// as the real header exists.
#pragma once

#include <cstdint>
#include <memory>

#if __has_include("orvix/render/pixel_buffer.h")
#include "orvix/render/pixel_buffer.h"
#else
namespace orvix {

// A picture in canvas form: rows top first, no padding, 1, 2 or 4 bytes per
// pixel. `pixels` owns its block and is null while none is allocated.
struct PixelBuffer {
    int32_t kind = 4;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    uint32_t size = 0;
    uint32_t words = 0;
    std::unique_ptr<uint8_t[]> pixels;
};

// The board format the editor edits; the effect engine's work area takes
// its pixel size from it.
extern uint16_t g_displayImageFormat;

// Canvas bytes per pixel of a format code: code / 8, at least 1.
inline int CanvasBytesPerPixel(uint16_t format) {
    int b = format / 8;
    return b < 1 ? 1 : b;
}

// Frees the buffer's pixels and nulls them.
void FreePixelBuffer(PixelBuffer& buffer);

// Re-creates a source picture of `frames` frames: fields set, pixels not
// cleared. Refuses (false, buffer empty) sizes that cannot be held.
bool InitSourceImage(PixelBuffer& buffer, int width, int height, int frames, uint16_t format);

}  // namespace orvix
#define ORVIX_EFFECT_PIXEL_BUFFER_STANDIN 1
#endif

#if __has_include("orvix/render/effect_catalogue.h")
#include "orvix/render/effect_catalogue.h"
#else
namespace orvix {

using EffectNumber = uint16_t;

// Effect number, frame count and delay in milliseconds of an item.
struct EffectSettings {
    uint16_t number = 0;
    uint16_t frames = 0;
    uint16_t delay = 0;
    uint16_t reserved = 0;
};

// Numbers only the engine sets; the catalogue holds the others.
enum : uint16_t {
    EFFECT_NO_ACTION = 0,
    EFFECT_PLAIN_WAIT = 5001,
    EFFECT_PAN_WIDE_SOURCE = 6001,
    EFFECT_CLOCK = 7001,
    EFFECT_PAN_ZOOM = 8001,
    EFFECT_ANIMATED_PICTURE = 10001,
    EFFECT_REPEATED_ITEM = 10002,
};

}  // namespace orvix
#define ORVIX_EFFECT_SETTINGS_STANDIN 1
#endif
