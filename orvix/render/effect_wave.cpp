// The members of the move group that deform the picture while it moves:
// the sine wave 9, the folding wave 10, the bouncing rises 20 and 21 and
// the turning cylinder 23.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "orvix/render/effect_frame_view.h"
#include "orvix/render/effect_shape_tables.h"
#include "orvix/render/effect_steps.h"

namespace orvix {

const int16_t BounceTable[14] = {50, 100, 120, 140, 150, 100, 120, 140, 120, 100, 110, 120, 110, 100};

namespace {

void ShiftFrameLeft(EffectFrameView& v) {
    for (int y = 0; y < v.H; ++y) {
        uint8_t* row = v.At(v.frame, 0, y);
        std::memmove(row, row + v.P, v.rowBytes - size_t(v.P));
        std::memset(row + v.rowBytes - size_t(v.P), 0, size_t(v.P));
    }
}

// 9 "Left2": the picture enters as a travelling sine wave of column
// heights, then the wave is flattened from the left.
void SineWaveStep(EffectFrameView& v) {
    EffectWork& w = v.w;
    const int W = v.W, H = v.H, P = v.P;
    if (w.frameIndex == 0) {
        w.s1 = 0;                  // flat limit
        w.s0 = int16_t(W - 1);     // first wave column
        // Narrower than 3 columns the picture enters on the last frame of
        // the count; one more frame shows it flat.
        w.frameCount = uint32_t(W + W / 3 + (W < 3 ? 1 : 0));
    }
    const int drawnFlat = w.s1;
    ShiftFrameLeft(v);
    // The phase goes negative from frame 22 on; the table is one period,
    // so it is read modulo 128 as a whole number.
    int64_t phase = 64 - 3 * v.F();
    const uint8_t* target = v.Target();
    for (int x = w.s0; x < W; ++x) {
        const int a = x - w.s0;
        if (x < w.s1) phase = 32;
        const int amp = (H * int(w.sine[phase & 127]) + 127) >> 7;
        ++phase;
        const int d = std::min(std::abs(amp) & ~1, H);
        const int top = H / 2 - d / 2;
        for (int y = 0; y < H; ++y) std::memset(v.At(v.frame, x, y), 0, size_t(P));
        // Target column a squeezed into d rows: the pixels a row stands
        // for are OR-ed together. A negative height shows it upside down.
        int acc = -(H / 2), out = 0;
        uint8_t buf[4] = {0, 0, 0, 0};
        for (int k = 0; k < H && out < d; ++k) {
            const uint8_t* p = v.At(target, a, amp < 0 ? H - 1 - k : k);
            acc += d;
            for (int b = 0; b < P; ++b) buf[b] |= p[b];
            if (acc > 0) {
                acc -= H;
                std::memcpy(v.At(v.frame, x, top + out), buf, size_t(P));
                std::memset(buf, 0, sizeof buf);
                ++out;
            }
        }
    }
    if (--w.s0 < 0) {
        w.s0 = 0;
        w.s1 = int16_t(w.s1 + 3);
        if (w.s1 > W && (W >= 3 || drawnFlat > 0)) w.running = 0;
    }
}

// 10 "Left3": 16-column blocks swing up and down against each other while
// the picture slides in; every upward pass through 0 halves the swing.
void FoldingWaveStep(EffectFrameView& v) {
    EffectWork& w = v.w;
    const int W = v.W, H = v.H;
    // s0 first column, s1 amplitude, s2 offset, s3 rising flag.
    if (w.frameIndex == 0) {
        w.s3 = 0;
        // One row high the count would end the pass a column short of the
        // picture's place: it runs until the picture is in.
        w.frameCount = uint32_t(H / 2 + W - 1 + (H == 1 ? 1 : 0));
        w.s1 = int16_t(H);
        w.s0 = int16_t(W - 1);
        w.s2 = int16_t(H / 2);
    }
    ShiftFrameLeft(v);
    const uint8_t* target = v.Target();
    for (int x = w.s0; x < W; ++x) {
        const int a = x - w.s0;
        const int o = (a & 16) ? -w.s2 : w.s2;
        for (int y = 0; y < H; ++y) {
            const int ty = y + o;
            uint8_t* d = v.At(v.frame, x, y);
            if (ty >= 0 && ty < H)
                v.CopyPixel(d, v.At(target, a, ty));
            else
                std::memset(d, 0, size_t(v.P));
        }
    }
    if (--w.s0 < 0) {
        w.s0 = 0;
        ++w.frameCount;
        if (w.s2 == 0 && w.s3) {
            w.s1 = int16_t(w.s1 - std::max(w.s1 / 2, 1));
            if (w.s1 < 0) w.running = 0;
        }
        // One row high the offset swings between -1 and 0 and never meets
        // 0 while rising: the pass ends once the picture stands in place.
        if (H == 1 && w.s2 == 0) w.running = 0;
    }
    if (w.s3) {
        w.s2 = int16_t(w.s2 + 1);
        if (w.s2 >= w.s1 / 2) w.s3 = 0;
    } else {
        w.s2 = int16_t(w.s2 - 1);
        if (w.s2 <= -(w.s1 / 2)) w.s3 = 1;
    }
}

// One stripe of the bouncing rise at bounce index `index`.
void DropColumnStripe(EffectFrameView& v, int index, int x0, int width) {
    if (index > 13 || index < 0) return;
    const int H = v.H;
    width = std::min(width, v.W - x0);
    if (width <= 0) return;
    const int d = BounceTable[index] * H / 100;
    const size_t bytes = size_t(width) * v.P;
    if (index == 0) {
        for (int r = 0; r + d < H; ++r) std::memmove(v.At(v.frame, x0, r), v.At(v.frame, x0, r + d), bytes);
    } else {
        for (int r = 0; r < H; ++r) std::memset(v.At(v.frame, x0, r), 0, bytes);
    }
    for (int j = 0; j < d; ++j) {
        const int row = H + j - d;
        if (row < 0 || row >= H || j >= H) continue;
        std::memcpy(v.At(v.frame, x0, row), v.At(v.Target(), x0, j), bytes);
    }
}

// 20 "Top2" and 21 "Top3": the new picture rises from the bottom and
// bounces into place, whole (20) or in 16-column stripes one frame apart.
void BounceStep(EffectFrameView& v, bool stripes) {
    EffectWork& w = v.w;
    const int64_t f = v.F();
    if (!stripes) {
        if (w.frameIndex == 0) w.frameCount = 14;
        DropColumnStripe(v, int(f), 0, v.W);
        return;
    }
    const int S = (v.W + 15) / 16;
    if (w.frameIndex == 0) w.frameCount = uint32_t(S + 28);
    const int64_t first = std::max<int64_t>(0, f - 13), end = std::min<int64_t>(S, f + 2);
    for (int64_t i = first; i < end; ++i) DropColumnStripe(v, int((f - i) % 14), int(16 * i), 16);
}

// 23 "Cylinder": the picture travels from the right rim across the front
// of a turning drum, squeezed and darkened toward both rims.
bool BuildCylinder(EffectFrameView& v) {
    EffectWork& w = v.w;
    const int W = v.W, H = v.H, P = v.P;
    const int n = W / 2;
    const double b = n - 1;
    const double around = b * 6.283185307;
    w.halfTurn = int32_t(std::trunc(around * 0.5));
    const uint32_t mapCount = uint32_t(W) * 2 + 16;
    w.columnMap.reset(new (std::nothrow) int16_t[mapCount]());
    w.shade.reset(new (std::nothrow) uint8_t[size_t(W) + 16]());
    w.columnMapCount = w.columnMap ? mapCount : 0;
    w.shadeBytes = w.shade ? uint32_t(W) + 16 : 0;
    if (!w.columnMap || !w.shade) return false;
    auto arc = [&](double c) { return std::trunc(std::acos(c) * 57.29577951471995 * around * 0.002777777777777778); };
    for (int i = 0; i < n; ++i) {
        w.columnMap[size_t(i)] = int16_t(arc((b - i) / b));
        w.columnMap[size_t(n + i)] = int16_t(w.halfTurn - arc(i / b));
    }
    for (int i = 0; i < n; ++i) {
        const uint8_t s = uint8_t(20 + int(std::trunc(80.0 * std::sin(i * 1.57079632675 / b))));
        w.shade[size_t(i)] = s;
        w.shade[size_t(W - 1 - i)] = s;
    }
    // An odd width has a last column and a middle shade no formula sets:
    // they repeat their neighbours.
    if (W % 2) {
        w.columnMap[size_t(W - 1)] = w.columnMap[size_t(W - 2)];
        w.shade[size_t(n)] = w.shade[size_t(n - 1)];
    }
    const int SW = v.ctx.source.pixels ? v.ctx.source.width : 0;
    const int SH = v.ctx.source.pixels ? v.ctx.source.height : 0;
    const int64_t stripW = int64_t(std::max(SW, W)) + w.columnMap[size_t(W - 1)] + W + 16;
    const uint64_t stripBytes = uint64_t(stripW) * uint64_t(H + 1) * uint64_t(P);
    if (stripBytes > kEffectMaxBytes) return false;
    if (stripBytes > w.auxBytes) {
        w.aux.reset(new (std::nothrow) uint8_t[stripBytes]);
        w.auxBytes = w.aux ? uint32_t(stripBytes) : 0;
        if (!w.aux) return false;
    }
    std::memset(w.aux.get(), 0, size_t(stripBytes));
    const int x0 = SW >= W ? W : W + (W - SW) / 2;
    const int y0 = SH >= H ? 0 : (H - SH) / 2;
    const size_t stripRow = size_t(stripW) * P;
    for (int r = 0; r < SH && y0 + r < H; ++r)
        std::memcpy(w.aux.get() + size_t(y0 + r) * stripRow + size_t(x0) * P,
                    v.ctx.source.pixels.get() + size_t(r) * v.ctx.source.rowBytes, size_t(SW) * P);
    w.s0 = 0;
    w.frameCount = uint32_t(stripW - W);
    // The strip width, kept for the frames.
    w.s4 = int16_t(stripW & 0xFFFF);
    w.s5 = int16_t(stripW >> 16);
    return true;
}

void ShadePixel(uint8_t* d, const uint8_t* s, int P, int shade) {
    if (P == 4) {
        for (int k = 0; k < 3; ++k) d[k] = uint8_t(s[k] * shade / 100);
        d[3] = s[3];
    } else if (P == 2) {
        const int v = s[0] | s[1] << 8;
        const int r = ((v >> 11) & 31) * shade / 100, g = ((v >> 5) & 63) * shade / 100,
                  bl = (v & 31) * shade / 100;
        const int o = r << 11 | g << 5 | bl;
        d[0] = uint8_t(o);
        d[1] = uint8_t(o >> 8);
    } else {
        d[0] = s[0];
    }
}

void CylinderStep(EffectFrameView& v) {
    EffectWork& w = v.w;
    const int W = v.W, H = v.H;
    if (w.frameIndex == 0) {
        // Below 4 columns the drum has no radius: the picture is shown.
        if (W < 4 || !BuildCylinder(v)) {
            w.frameCount = 1;
            v.ShowTarget();
            w.running = 0;
            return;
        }
    }
    if (!w.columnMap || !w.shade || w.columnMapCount < uint32_t(W) || w.shadeBytes < uint32_t(W)) {
        w.running = 0;
        return;
    }
    const int64_t stripW = int64_t(uint16_t(w.s4)) | int64_t(w.s5) << 16;
    const size_t stripRow = size_t(stripW) * v.P;
    if (stripW <= 0 || uint64_t(stripRow) * uint64_t(H) > w.auxBytes) {
        w.running = 0;
        return;
    }
    const int64_t diff = int64_t(w.columnMap[size_t(W - 1)]) - W;
    for (int x = 0; x < W; ++x) {
        const int64_t p = (int64_t(w.columnMap[size_t(x)]) - diff + v.F()) % stripW;
        if (p < 0) continue;
        const int shade = w.shade[size_t(x)];
        for (int r = 0; r < H; ++r)
            ShadePixel(v.At(v.frame, x, r), w.aux.get() + size_t(r) * stripRow + size_t(p) * v.P, v.P,
                       shade);
    }
}

}  // namespace

bool RunWaveStep(EffectContext& context) {
    EffectFrameView v(context);
    switch (context.settings.number) {
    case 9: SineWaveStep(v); return true;
    case 10: FoldingWaveStep(v); return true;
    case 20: BounceStep(v, false); return true;
    case 21: BounceStep(v, true); return true;
    case 23: CylinderStep(v); return true;
    default: return false;
    }
}

}  // namespace orvix
