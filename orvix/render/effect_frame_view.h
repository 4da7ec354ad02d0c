// The region frame and the work pictures of one effect step, with the
// pixel addressing the picture-shaping families share. Every picture of
// the view has the region frame's size; pixel (x, y) of each lies at byte
// (y * W + x) * P.
#pragma once

#include <cstdint>
#include <cstring>

#include "orvix/render/effect_context.h"

namespace orvix {

// Numeric rule of the picture-shaping effects: tables are held as 32-bit
// floats; divisions, products of positions with those tables and the
// inverse mappings are formed in double; the mask levels (frame index
// times the float step) are formed in double; the burst velocities are
// multiplied in 32-bit float. orvix/render is built with -ffp-contract=off
// so no multiply-add is fused and every run gives the same frames.

struct EffectFrameView {
    EffectContext& ctx;
    EffectWork& w;
    uint8_t* frame;
    int W, H, P;
    size_t rowBytes;
    size_t size;

    explicit EffectFrameView(EffectContext& c)
        : ctx(c), w(c.work), frame(c.regionFrame.pixels.get()), W(c.regionFrame.width),
          H(c.regionFrame.height), P(c.work.bytesPerPixel), rowBytes(size_t(c.regionFrame.rowBytes)),
          size(size_t(c.regionFrame.size)) {}

    uint8_t* At(uint8_t* buf, int x, int y) const { return buf + size_t(y) * rowBytes + size_t(x) * P; }
    const uint8_t* At(const uint8_t* buf, int x, int y) const {
        return buf + size_t(y) * rowBytes + size_t(x) * P;
    }
    void CopyPixel(uint8_t* dst, const uint8_t* src) const { std::memcpy(dst, src, size_t(P)); }

    uint8_t* Previous() const { return w.previous.get(); }
    uint8_t* Target() const { return w.target.get(); }
    int64_t F() const { return int64_t(w.frameIndex); }

    // Keeps the picture on the board before the effect.
    void SavePrevious() const { std::memcpy(w.previous.get(), frame, size); }
    void RestorePrevious() const { std::memcpy(frame, w.previous.get(), size); }
    void ShowTarget() const { std::memcpy(frame, w.target.get(), size); }
    void Clear() const { std::memset(frame, 0, size); }
};

}  // namespace orvix
