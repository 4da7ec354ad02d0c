// Transitions and fades: the new picture is copied over the old one a line,
// a pair of lines or a 16-column block at a time (601-616, 621, 622), or
// every pixel is blended from the old picture to the new one (701-703).
//
// The wipes set their own frame count from the region size; the settings
// frame count only matters to the fades. Every rectangle is clipped to the
// region, so any region size plays to the end with the target shown.
#include <algorithm>
#include <cstring>

#include "orvix/render/effect_dispatch.h"
#include "orvix/render/effect_pixels.h"
#include "orvix/render/effect_steps.h"

namespace orvix {

void CopyTargetRect(EffectContext& context, int x, int y, int w, int h) {
    ActionFrameView v(context);
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (x + w > v.W) w = v.W - x;
    if (y + h > v.H) h = v.H - y;
    if (w <= 0 || h <= 0) return;
    for (int r = y; r < y + h; ++r)
        std::memcpy(v.At(v.frame, x, r), v.At(v.Target(), x, r), size_t(w) * size_t(v.P));
}

namespace {

struct Rect {
    int x, y, w, h;
};

// Frames of a wipe member over a W x H region.
uint32_t WipeFrames(uint16_t number, int W, int H) {
    switch (number) {
    case 601: case 602: return uint32_t(W);
    case 603: case 604: return uint32_t(H);
    // One frame at least: a one-pixel side still gets its line.
    case 605: case 606: return uint32_t(std::max(W / 2, 1));
    case 607: case 608: return uint32_t(std::max(H / 2, 1));
    case 609: case 610: case 611: case 612: return 16;
    default: return 8;  // 613-616
    }
}

// The rectangles of frame f (mosaic members: inside a 16 x 16 block).
int WipeRects(uint16_t number, int f, int W, int H, Rect out[2]) {
    switch (number) {
    case 601: out[0] = {f, 0, 1, H}; return 1;
    case 602: out[0] = {W - f - 1, 0, 1, H}; return 1;
    case 603: out[0] = {0, f, W, 1}; return 1;
    case 604: out[0] = {0, H - f - 1, W, 1}; return 1;
    case 605: out[0] = {W / 2 - f - 1, 0, 1, H}; out[1] = {W / 2 + f, 0, 1, H}; return 2;
    case 606: out[0] = {f, 0, 1, H}; out[1] = {W - f - 1, 0, 1, H}; return 2;
    case 607: out[0] = {0, H / 2 - f - 1, W, 1}; out[1] = {0, H / 2 + f, W, 1}; return 2;
    case 608: out[0] = {0, f, W, 1}; out[1] = {0, H - f - 1, W, 1}; return 2;
    case 609: out[0] = {f, 0, 1, 16}; return 1;
    case 610: out[0] = {15 - f, 0, 1, 16}; return 1;
    case 611: out[0] = {0, f, 16, 1}; return 1;
    case 612: out[0] = {0, 15 - f, 16, 1}; return 1;
    case 613: out[0] = {7 - f, 0, 1, 16}; out[1] = {8 + f, 0, 1, 16}; return 2;
    case 614: out[0] = {f, 0, 1, 16}; out[1] = {15 - f, 0, 1, 16}; return 2;
    case 615: out[0] = {0, 7 - f, 16, 1}; out[1] = {0, 8 + f, 16, 1}; return 2;
    default: out[0] = {0, f, 16, 1}; out[1] = {0, 15 - f, 16, 1}; return 2;  // 616
    }
}

void LineWipeStep(EffectContext& context, uint16_t number) {
    ActionFrameView v(context);
    EffectWork& w = context.work;
    if (w.frameIndex == 0) {
        v.SaveToPrevious();
        w.frameCount = WipeFrames(number, v.W, v.H);
    }
    const int f = int(w.frameIndex);
    Rect rects[2];
    const int n = WipeRects(number, f, v.W, v.H, rects);
    if (number <= 608) {
        for (int i = 0; i < n; ++i) CopyTargetRect(context, rects[i].x, rects[i].y, rects[i].w, rects[i].h);
        // With an odd side the pairs leave one line out (the last one for
        // the members that start in the middle, the middle one for the
        // others); it comes with the last frame.
        if (v.LastFrame()) {
            if ((number == 605 || number == 606) && (v.W & 1))
                CopyTargetRect(context, number == 605 ? v.W - 1 : v.W / 2, 0, 1, v.H);
            if ((number == 607 || number == 608) && (v.H & 1))
                CopyTargetRect(context, 0, number == 607 ? v.H - 1 : v.H / 2, v.W, 1);
        }
        return;
    }
    for (int by = 0; by < (v.H + 15) / 16; ++by)
        for (int bx = 0; bx < (v.W + 15) / 16; ++bx)
            for (int i = 0; i < n; ++i)
                CopyTargetRect(context, bx * 16 + rects[i].x, by * 16 + rects[i].y, rects[i].w,
                               rects[i].h);
}

void BlockWipeStep(EffectContext& context, uint16_t number) {
    ActionFrameView v(context);
    EffectWork& w = context.work;
    const int blocks = (v.W + 15) / 16;
    if (w.frameIndex == 0) {
        v.SaveToPrevious();
        w.frameCount = uint32_t(blocks);
    }
    const int f = int(w.frameIndex);
    const int b = number == 621 ? f : blocks - f - 1;
    CopyTargetRect(context, 16 * b, 0, 16, v.H);
}

// The pixel at step `step` of `steps` between the old and the new picture;
// four-byte pixels blend bytes 0-2 and, when `alpha`, byte 3 as well (else
// byte 3 keeps `keep`).
uint32_t BlendPixel(uint32_t from, uint32_t to, int P, uint16_t step, uint16_t steps, bool alpha,
                    uint32_t keep) {
    if (P == 2) {
        if (from == to) return to;
        const uint32_t r = BlendChannel(uint8_t(from >> 11), uint8_t(to >> 11), step, steps);
        const uint32_t g = BlendChannel(uint8_t((from >> 5) & 63), uint8_t((to >> 5) & 63), step, steps);
        const uint32_t b = BlendChannel(uint8_t(from & 31), uint8_t(to & 31), step, steps);
        return r << 11 | g << 5 | b;
    }
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k)
        out |= uint32_t(BlendChannel(uint8_t(from >> (8 * k)), uint8_t(to >> (8 * k)), step, steps)) << (8 * k);
    const uint32_t top = alpha ? BlendChannel(uint8_t(from >> 24), uint8_t(to >> 24), step, steps)
                               : (keep >> 24) & 0xFF;
    return out | top << 24;
}

void FadeStep(EffectContext& context, uint16_t number) {
    ActionFrameView v(context);
    EffectWork& w = context.work;
    // A stored frame count of 0 counts as 1.
    const uint16_t F = std::max<uint16_t>(context.settings.frames, 1);
    const int c = std::max(v.W / F, 1);
    if (w.frameIndex == 0) {
        v.SaveToPrevious();
        if (number == 701) {
            w.frameCount = F;
        } else {
            // Enough frames for the last block to finish as well: more
            // blocks than F + 2 need more than 2F + 1 frames.
            const uint32_t blocks = uint32_t((v.W + c - 1) / c);
            w.frameCount = std::max(2u * F + 1u, uint32_t(F) + blocks - 1u);
        }
    }
    if (v.P == 1) {
        std::memcpy(v.frame, v.Target(), v.size);
        return;
    }
    const int64_t f = w.frameIndex;
    for (int y = 0; y < v.H; ++y) {
        int64_t counter = f + 1;
        for (int k = 0; k < v.W; ++k) {
            const int x = number == 703 ? v.W - 1 - k : k;
            uint8_t* out = v.At(v.frame, x, y);
            const uint32_t from = ReadEffectPixel(v.At(v.Previous(), x, y), v.P);
            const uint32_t to = ReadEffectPixel(v.At(v.Target(), x, y), v.P);
            uint32_t value;
            if (number == 701) {
                value = BlendPixel(from, to, v.P, uint16_t(std::min<int64_t>(f + 1, 0xFFFF)), F, false,
                                   ReadEffectPixel(out, v.P));
            } else if (counter > 0) {
                value = BlendPixel(from, to, v.P, uint16_t(std::min<int64_t>(counter, F)), F, true, 0);
            } else {
                value = from;
            }
            WriteEffectPixel(out, v.P, value);
            if (number == 702 ? x % c == c - 1 : x % c == 0) --counter;
        }
    }
}

}  // namespace

bool RunWipeStep(EffectContext& context) {
    const uint16_t number = context.settings.number;
    if (number >= 601 && number <= 616)
        LineWipeStep(context, number);
    else if (number == 621 || number == 622)
        BlockWipeStep(context, number);
    else if (number >= 701 && number <= 703)
        FadeStep(context, number);
    else
        return false;
    return true;
}

}  // namespace orvix
