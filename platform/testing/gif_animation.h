// A GIF animation the picture tests and benches write for themselves: bands
// of 16 colours with a square block that moves from frame to frame, every
// frame whole (no transparency, no disposal).
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvix::test {

struct AnimationLook {
    uint32_t block = 16;  // side of the moving square, below both w and h
    uint32_t band = 8;    // rows in one colour band
    int delay = 5;        // hundredths of a second a frame stays
};

// `frames` frames of w x h; false when the file could not be written.
inline bool WriteGifAnimation(const std::string& path, uint32_t w, uint32_t h, uint32_t frames,
                              const AnimationLook& look = {}) {
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    if (!gif) return false;
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = {static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i * 16),
                      static_cast<GifByteType>((i * 80) & 255)};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    bool ok = EGifPutScreenDesc(gif, static_cast<int>(w), static_cast<int>(h), 4, 0, map) == GIF_OK;
    std::vector<GifPixelType> row(w);
    const uint32_t b = look.block;
    for (uint32_t f = 0; f < frames && ok; ++f) {
        const GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, look.delay, NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, static_cast<int>(w), static_cast<int>(h), false, nullptr) == GIF_OK;
        const uint32_t bx = (f * 7) % (w - b), by = (f * 3) % (h - b);
        for (uint32_t y = 0; y < h && ok; ++y) {
            for (uint32_t x = 0; x < w; ++x)
                row[x] = static_cast<GifPixelType>(x >= bx && x < bx + b && y >= by && y < by + b ? 15
                                                                                                   : (y / look.band) % 15);
            ok = EGifPutLine(gif, row.data(), static_cast<int>(w)) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &err) == GIF_OK && ok;
}

} // namespace orvix::test
