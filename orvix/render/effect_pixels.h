// Pixel access shared by the effect families: one, two or four bytes a
// pixel (the display layout of the board format), little-endian.
#pragma once

#include <cstdint>
#include <cstring>

#include "orvix/render/effect_context.h"

namespace orvix {

inline uint32_t ReadEffectPixel(const uint8_t* p, int bytes) {
    switch (bytes) {
    case 4: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    default: return p[0];
    }
}

inline void WriteEffectPixel(uint8_t* p, int bytes, uint32_t v) {
    p[0] = uint8_t(v);
    if (bytes >= 2) p[1] = uint8_t(v >> 8);
    if (bytes == 4) {
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
}

// The bits a pixel carries in the display layout: every bit of a one- or
// two-byte pixel, six bits a channel in the four-byte layout (byte 3 and
// the two top bits of each channel stay clear). Inverting a pixel is an
// XOR with this mask, so an inverted picture stays a valid board picture.
inline uint32_t EffectChannelMask(int bytes) {
    return bytes == 4 ? 0x3F3F3Fu : bytes == 2 ? 0xFFFFu : 0xFFu;
}

// The region frame, its size and the work buffers of one step call, as the
// transitions, wait actions, fire and pan and zoom address them.
struct ActionFrameView {
    EffectContext& ctx;
    EffectWork& w;
    uint8_t* frame;
    int W, H, P, rowBytes;
    uint32_t size;

    explicit ActionFrameView(EffectContext& c)
        : ctx(c), w(c.work), frame(c.regionFrame.pixels.get()), W(c.regionFrame.width),
          H(c.regionFrame.height), P(c.work.bytesPerPixel), rowBytes(c.regionFrame.rowBytes),
          size(uint32_t(c.regionFrame.size)) {}

    uint8_t* At(uint8_t* buf, int x, int y) const {
        return buf + size_t(y) * size_t(rowBytes) + size_t(x) * size_t(P);
    }
    uint8_t* Previous() const { return w.previous.get(); }
    uint8_t* Target() const { return w.target.get(); }
    uint8_t* Aux() const { return w.aux.get(); }
    uint32_t Pixels() const { return uint32_t(W) * uint32_t(H); }
    void SaveToPrevious() const { std::memcpy(Previous(), frame, size); }
    void RestorePrevious() const { std::memcpy(frame, Previous(), size); }
    bool LastFrame() const { return uint64_t(w.frameIndex) + 1 >= w.frameCount; }
};

}  // namespace orvix
