// Pan and zoom of a region effect item (8001): a window of the source
// picture, scaled to fill the region, travels from the start rectangle to
// the end rectangle. The move eases in and out (longer first and last
// frames) and is fitted to the item's duration; the step writes each
// frame's delay into the canvas delay.
//
// The plan lives in the context (PanZoomState), so several contexts pan at
// once. Rectangles may have zero size or lie beyond the source: pixels
// that fall outside the source stay black.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "orvix/render/effect_dispatch.h"
#include "orvix/render/effect_pixels.h"
#include "orvix/render/effect_steps.h"

namespace orvix {

// Frame delays of the ease in ms, ended by 0.
const int32_t PanEaseTable[6] = {30, 28, 26, 24, 22, 0};

namespace {

constexpr int kEaseEntries = 5;
// The five non-zero entries of PanEaseTable added up: 30 + 28 + 26 + 24 + 22. The table,
// kEaseEntries and this sum have to change together.
constexpr int kEaseSum = 130;
constexpr int kCruiseDelay = 20;

struct Window {
    int32_t left, top, right, bottom;
};

// Moves each edge by frame + 1 steps, so frame 0 already shows movement. The last frame returns
// the end rectangle itself, which absorbs truncated fractions and a shorter last step. The 64-bit
// sum keeps frame + 1 from wrapping.
Window PanZoomWindow(const PanZoomPath& p, const PanZoomState& st, uint32_t frame, uint32_t frameCount) {
    if (uint64_t(frame) + 1 >= frameCount)
        return {p.endX, p.endY, int32_t(p.endX) + p.endWidth, int32_t(p.endY) + p.endHeight};
    const float t = float(frame + 1);
    return {int32_t(p.startX) + int32_t(t * st.incLeft), int32_t(p.startY) + int32_t(t * st.incTop),
            int32_t(p.startX) + p.startWidth + int32_t(t * st.incRight),
            int32_t(p.startY) + p.startHeight + int32_t(t * st.incBottom)};
}

// Source position of region position k along one axis, or -1 outside.
int32_t SourcePosition(int k, int regionSide, int32_t first, int32_t last, int sourceSide) {
    // A window side of zero length has no scale; every k then shows the source position first.
    int32_t pos = first;
    if (last != first) {
        float scale = float(regionSide) / float(last - first);
        if (std::fabs(scale) < 0.000002f) scale = 0.000001f;
        // With 100 region pixels over the window 10 to 60 the scale is 2, so k = 3 gives 10 +
        // int(1.5 + 0.5) = 12 and k = 99 gives 60.
        pos = first + int32_t(float(k) / scale + 0.5f);
    }
    // The rounding above can land exactly one past the source's end, as 60 does in a source 60
    // wide; that position repeats the last pixel instead of turning black.
    if (pos == sourceSide) pos = sourceSide - 1;
    return pos < 0 || pos >= sourceSide ? -1 : pos;
}

}  // namespace

// Splits the move into ease-in, cruise and ease-out frames, sized by the edge that travels
// farthest, and returns the frame count. A zero duration gives 0, which RunPanZoomStep takes as
// nothing to play.
uint32_t PlanPanZoom(const PanZoomPath& p, PanZoomState& st) {
    st = PanZoomState{};
    if (p.duration == 0) return 0;
    const int32_t sx = p.startX, sy = p.startY, sw = p.startWidth, sh = p.startHeight;
    const int32_t ex = p.endX, ey = p.endY, ew = p.endWidth, eh = p.endHeight;
    const int32_t change[4] = {ex - sx, ey - sy, (ex + ew) - (sx + sw), (ey + eh) - (sy + sh)};
    int dominant = 0;
    for (int e = 1; e < 4; ++e)
        if (std::abs(change[e]) > std::abs(change[dominant])) dominant = e;
    const int32_t D = std::abs(change[dominant]);
    const bool same = sx == ex && sy == ey && sw == ew && sh == eh;
    const int n = kEaseEntries;
    st.delayScale = 1.0f;
    st.cruiseDelay = float(kCruiseDelay);
    st.easeSkip = 0;
    // Up to 10 pixels the move has no cruise: it takes one pixel a frame, and the ease entries
    // alone supply the delays.
    if (D <= 2 * n) {
        st.stepPixels = 1;
        st.cruiseFrames = 0;
        st.moveFrames = D;
        st.easeCount = (D + 1) / 2;
        int sum = 0;
        for (int i = 0; i < st.easeCount; ++i) sum += PanEaseTable[i];
        st.delayScale = std::max(float(p.duration) / float(sum == 0 ? 1 : sum), 0.0001f);
    } else {
        // Time left for cruising after both eases. When there is none, the longest ease entries
        // are dropped first, a pair at a time: 200 ms gives -60, then 0, then 56 with two entries
        // skipped.
        int32_t r = int32_t(p.duration) - 2 * kEaseSum;
        while (r <= 0 && st.easeSkip < n) r += 2 * PanEaseTable[st.easeSkip++];
        const int32_t ends = 2 * (n - st.easeSkip);
        // The number of frames the duration can hold. For D = 100 and 1000 ms, r is 740 and the
        // budget 37 + 10 = 47, giving steps of 2 pixels, 50 frames and 40 of them cruising.
        const int32_t budget = std::max(r / 20 + ends, 1);
        st.stepPixels = D / budget;
        if (st.stepPixels > 0) {
            // Rounded up, so the count never falls below the budget and cruiseFrames cannot go
            // negative; the last step may be shorter.
            st.moveFrames = (D + st.stepPixels - 1) / st.stepPixels;
            st.cruiseFrames = st.moveFrames - ends;
        } else {
            // Fewer pixels than frames: one pixel a frame, with longer delays. D is above 10 and
            // ends at most 10, so at least one cruise frame remains and the divisor below is
            // positive.
            st.stepPixels = 1;
            st.moveFrames = D;
            st.cruiseFrames = D - ends;
            st.delayScale = std::max(float(p.duration) / float(20 * st.cruiseFrames + kEaseSum), 0.0001f);
        }
        st.easeCount = n;
    }
    if (same) st.delayScale = 1.0f;
    // Equal rectangles give D = 0. They still need one frame, both to avoid dividing by zero below
    // and because a count of 0 would end the effect undrawn.
    if (st.moveFrames == 0) st.moveFrames = 1;
    const float frames = float(st.moveFrames);
    st.incLeft = float(change[0]) / frames;
    st.incTop = float(change[1]) / frames;
    st.incRight = float(change[2]) / frames;
    st.incBottom = float(change[3]) / frames;
    // The farthest-moving edge advances by whole pixels, the others by fractions. For equal
    // rectangles this yields -1, which is unused because their single frame returns the end
    // rectangle.
    const float step = float(change[dominant] > 0 ? st.stepPixels : -st.stepPixels);
    float* inc[4] = {&st.incLeft, &st.incTop, &st.incRight, &st.incBottom};
    *inc[dominant] = step;
    return uint32_t(st.moveFrames);
}

// Picks the delay by phase. In the 50-frame plan with 40 cruise frames, frames 0-4 take 30 down to
// 22, frames 5-44 take 20, and frames 45-49 climb from 22 back to 30.
int32_t PanZoomFrameDelay(const PanZoomState& st, uint32_t frame) {
    const int64_t f = frame;
    const int64_t m = st.easeCount - st.easeSkip;
    float entry;
    auto ease = [](int64_t i) { return float(PanEaseTable[std::clamp<int64_t>(i, 0, kEaseEntries)]); };
    if (f < m)
        entry = ease(f + st.easeSkip);
    else if (f < st.cruiseFrames + m)
        entry = st.cruiseDelay;
    else if (f < st.moveFrames)
        entry = ease(st.moveFrames - f - 1);
    else
        entry = float(PanEaseTable[0] / 3);
    const float scaled = entry * st.delayScale;
    // Capped before the cast, since converting a float beyond the int32_t range is undefined.
    const int32_t delay = scaled >= 2.0e9f ? 2000000000 : int32_t(scaled);
    return delay < 1 ? kCruiseDelay : delay;
}

bool RunPanZoomStep(EffectContext& context) {
    if (context.settings.number != EFFECT_PAN_ZOOM) return false;
    ActionFrameView v(context);
    EffectWork& w = context.work;
    PanZoomState& st = w.panZoomState;
    if (w.frameIndex == 0) {
        // Planned on frame 0 only; later frames read the stored state, so it must survive between
        // calls.
        w.frameCount = PlanPanZoom(context.panZoom, st);
        if (w.frameCount == 0) {
            w.running = 0;
            return true;
        }
    }
    const Window win = PanZoomWindow(context.panZoom, st, w.frameIndex, w.frameCount);
    w.s2 = int16_t(win.left), w.s3 = int16_t(win.top), w.s0 = int16_t(win.right), w.s1 = int16_t(win.bottom);

    // Cleared first because positions outside the source are skipped below, not written.
    std::memset(v.frame, 0, v.size);
    const PixelBuffer& s = context.source;
    // The copy uses the region's pixel size, so a source row must hold width pixels of that size.
    // Otherwise the frame stays black, but its delay is still set.
    if (s.pixels && s.width > 0 && s.height > 0 && s.rowBytes >= s.width * v.P) {
        for (int j = 0; j < v.H; ++j) {
            const int32_t row = SourcePosition(j, v.H, win.top, win.bottom, s.height);
            if (row < 0) continue;
            const uint8_t* src = s.pixels.get() + size_t(row) * s.rowBytes;
            for (int k = 0; k < v.W; ++k) {
                const int32_t col = SourcePosition(k, v.W, win.left, win.right, s.width);
                if (col >= 0) std::memcpy(v.At(v.frame, k, j), src + size_t(col) * v.P, size_t(v.P));
            }
        }
    }
    context.canvas.delay = PanZoomFrameDelay(st, w.frameIndex);
    return true;
}

}  // namespace orvix
