// Move and scroll effects: pictures travel across the region a whole pixel
// row or column at a time (0-8, 11-19, 22 and the internal pan 6001).
//
// Every step works in place on the region frame, which holds the previous
// frame. All state is kept in the context between frames; every index into
// the source, the target or the frame is checked, so any region and source
// size (one pixel wide, wider or higher than the region, or no source at
// all) plays to its end without reaching outside a buffer.
#include <algorithm>
#include <cstring>

#include "orvix/render/effect_dispatch.h"
#include "orvix/render/effect_steps.h"

namespace orvix {
namespace {

struct MoveView {
    EffectContext& ctx;
    EffectWork& w;
    uint8_t* frame;
    int W, H, P, rowBytes;
    int SW, SH;
    const uint8_t* src;
    int srcRowBytes;

    explicit MoveView(EffectContext& c)
        : ctx(c), w(c.work), frame(c.regionFrame.pixels.get()), W(c.regionFrame.width),
          H(c.regionFrame.height), P(c.work.bytesPerPixel), rowBytes(c.regionFrame.rowBytes),
          SW(0), SH(0), src(nullptr), srcRowBytes(0) {
        if (c.source.pixels && c.source.width > 0 && c.source.height > 0) {
            SW = c.source.width;
            SH = c.source.height;
            src = c.source.pixels.get();
            srcRowBytes = c.source.rowBytes;
        }
    }

    uint8_t* Row(uint8_t* buf, int y) const { return buf + size_t(y) * rowBytes; }
    const uint8_t* Target() const { return w.target.get(); }

    // Left column of a picture narrower than the region, top row of a
    // picture lower than it, and the picture rows drawn.
    int X0() const { return W >= SW ? (W - SW) / 2 : 0; }
    int Y0() const { return H >= SH ? (H - SH) / 2 : 0; }
    int Rows() const { return std::min(H, SH); }

    void KeepPlacement() {
        w.s0 = int16_t(X0());
        w.s1 = int16_t(Y0());
        w.s2 = int16_t(Rows());
    }

    // Source column c into frame column col, rows y0.., black elsewhere.
    void PutSourceColumn(uint8_t* buf, int col, int c, int y0, int rows) const {
        for (int y = 0; y < H; ++y) std::memset(Row(buf, y) + size_t(col) * P, 0, size_t(P));
        if (!src || c < 0 || c >= SW) return;
        rows = std::min({rows, SH, H - y0});
        for (int r = 0; r < rows; ++r)
            std::memcpy(Row(buf, y0 + r) + size_t(col) * P,
                        src + size_t(r) * srcRowBytes + size_t(c) * P, size_t(P));
    }

    void ShiftRowsLeft(uint8_t* buf, int y0, int y1, int n) const {
        n = std::min(n, W);
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = Row(buf, y);
            std::memmove(row, row + size_t(n) * P, size_t(W - n) * P);
            std::memset(row + size_t(W - n) * P, 0, size_t(n) * P);
        }
    }
    void ShiftRowsRight(uint8_t* buf, int y0, int y1, int n) const {
        n = std::min(n, W);
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = Row(buf, y);
            std::memmove(row + size_t(n) * P, row, size_t(W - n) * P);
            std::memset(row, 0, size_t(n) * P);
        }
    }
    void ShiftUp(int n) const {
        n = std::min(n, H);
        std::memmove(frame, Row(frame, n), size_t(H - n) * rowBytes);
        std::memset(Row(frame, H - n), 0, size_t(n) * rowBytes);
    }
    void ShiftDown(int n) const {
        n = std::min(n, H);
        std::memmove(Row(frame, n), frame, size_t(H - n) * rowBytes);
        std::memset(frame, 0, size_t(n) * rowBytes);
    }
    // Target columns t0.. (n of them) into frame columns col.. of rows y0..y1.
    void PutTargetColumns(int y0, int y1, int col, int t0, int n) const {
        if (n <= 0 || t0 < 0 || t0 + n > W || col < 0 || col + n > W) return;
        for (int y = y0; y < y1; ++y)
            std::memcpy(Row(frame, y) + size_t(col) * P,
                        Row(const_cast<uint8_t*>(Target()), y) + size_t(t0) * P, size_t(n) * P);
    }
    void PutTargetRows(int row, int t0, int n) const {
        if (n <= 0 || t0 < 0 || t0 + n > H || row < 0 || row + n > H) return;
        std::memcpy(Row(frame, row), Row(const_cast<uint8_t*>(Target()), t0), size_t(n) * rowBytes);
    }
};

int64_t Frame(const EffectWork& w) { return int64_t(w.frameIndex); }

// 0 "No Action": the new picture at once.
void NoActionStep(MoveView& v) {
    if (v.w.frameIndex == 0) v.w.frameCount = 1;
    std::memcpy(v.frame, v.Target(), v.ctx.regionFrame.size);
}

// One pixel of the move of effect 1 at (whole-pixel) frame f.
void LeftOnePixel(MoveView& v, int64_t f) {
    v.ShiftRowsLeft(v.frame, 0, v.H, 1);
    const int64_t c = f - v.w.s0;
    if (c >= 0 && c < v.SW) v.PutSourceColumn(v.frame, v.W - 1, int(c), v.w.s1, v.w.s2);
}

// 1 "Left": the picture comes in from the right and stops centred. With
// 4-byte pixels and a slow delay each one-pixel move is spread over several
// blended frames.
void LeftStep(MoveView& v) {
    EffectWork& w = v.w;
    EffectCanvas& canvas = v.ctx.canvas;
    const int64_t F = std::max(v.W, v.SW);
    if (w.frameIndex == 0) {
        v.KeepPlacement();
        w.s3 = 0;
        w.frameCount = uint32_t(F);
        if (v.P == 4 && canvas.delay >= 100) {
            const int sub = std::max(canvas.delay / 10, 1);
            w.s3 = int16_t(std::min(sub, 32767));
            w.frameCount = uint32_t(int64_t(w.s3) * F);
            canvas.delay = std::max(canvas.delay / w.s3, 1);
        }
    }
    const int sub = w.s3;
    if (sub <= 0) {
        LeftOnePixel(v, Frame(w));
        return;
    }
    const int64_t f = Frame(w);
    const size_t size = v.ctx.regionFrame.size;
    if (f % sub == 0) {
        std::memcpy(w.previous.get(), v.frame, size);
        LeftOnePixel(v, f / sub);
        std::memcpy(w.target.get(), v.frame, size);
    }
    const uint16_t step = uint16_t(f % sub + 1);
    const uint8_t* from = w.previous.get();
    const uint8_t* to = w.target.get();
    for (size_t i = 0; i + 3 < size; i += 4)
        for (int k = 0; k < 3; ++k)
            v.frame[i + k] = BlendChannel(from[i + k], to[i + k], step, uint16_t(sub));
}

// 2 "Right": the mirror of effect 1.
void RightStep(MoveView& v) {
    EffectWork& w = v.w;
    if (w.frameIndex == 0) {
        v.KeepPlacement();
        w.frameCount = uint32_t(std::max(v.W, v.SW));
    }
    v.ShiftRowsRight(v.frame, 0, v.H, 1);
    const int64_t d = int64_t(w.frameCount) - w.s0 - Frame(w) - 1;
    if (d >= 0 && d < v.SW) v.PutSourceColumn(v.frame, 0, int(d), w.s1, w.s2);
}

// 3 "Top" and 4 "Bottom": the target rolls in one row a frame.
void TopBottomStep(MoveView& v, bool fromBottom) {
    EffectWork& w = v.w;
    if (w.frameIndex == 0) w.frameCount = uint32_t(v.H);
    const int64_t f = Frame(w);
    if (fromBottom) {
        v.ShiftUp(1);
        if (f < v.H) v.PutTargetRows(v.H - 1, int(f), 1);
    } else {
        v.ShiftDown(1);
        if (f < v.H) v.PutTargetRows(0, int(v.H - f - 1), 1);
    }
}

// The column scroll of 8 and 22 on a buffer of the region's size: the
// picture follows what was there in from the right and passes out again.
void ColumnScroll(MoveView& v, uint8_t* buf) {
    EffectWork& w = v.w;
    v.ShiftRowsLeft(buf, 0, v.H, 1);
    const int64_t f = Frame(w);
    const int64_t c = f - w.s0;
    if (f < int64_t(w.frameCount) - v.W && c >= 0 && c < v.SW)
        v.PutSourceColumn(buf, v.W - 1, int(c), w.s1, w.s2);
}

void ColumnScrollSetup(MoveView& v) {
    v.KeepPlacement();
    v.w.frameCount = uint32_t(int64_t(v.W) + std::max(v.W, v.SW));
}

// 8 "Left1".
void Left1Step(MoveView& v) {
    if (v.w.frameIndex == 0) ColumnScrollSetup(v);
    ColumnScroll(v, v.frame);
}

// 22 "Left5": the column scroll, blinking every 200 ms of frame delay.
void Left5Step(MoveView& v) {
    EffectWork& w = v.w;
    const size_t size = v.ctx.regionFrame.size;
    if (w.frameIndex == 0) {
        ColumnScrollSetup(v);
        std::memcpy(w.target.get(), v.frame, size);
        w.s3 = 0;  // milliseconds toward the next flip
        w.s4 = 0;  // blink flag
    }
    ColumnScroll(v, w.target.get());
    int counter = w.s3 + v.ctx.settings.delay;
    while (counter > 200) {
        counter -= 200;
        w.s4 = int16_t(!w.s4);
    }
    w.s3 = int16_t(counter);
    if (w.s4)
        std::memset(v.frame, 0, size);
    else
        std::memcpy(v.frame, w.target.get(), size);
}

// 11 "Left" of the scroll group: a source wider than the region scrolls
// until its last columns show. The pass starts from the picture's first
// columns, so it ends showing exactly its last W columns.
void ScrollWideStep(MoveView& v) {
    EffectWork& w = v.w;
    if (w.frameIndex == 0) {
        v.KeepPlacement();
        if (v.SW <= v.W) {
            w.frameCount = 0;
            return;
        }
        w.frameCount = uint32_t(v.SW - v.W);
        std::memcpy(v.frame, v.Target(), v.ctx.regionFrame.size);
    }
    if (w.frameCount == 0) return;
    v.ShiftRowsLeft(v.frame, 0, v.H, 1);
    const int64_t c = Frame(w) + v.W;
    if (c < v.SW) v.PutSourceColumn(v.frame, v.W - 1, int(c), w.s1, w.s2);
}

// 5 "Up-Down", 6 "Up", 7 "Down": a source higher than the region scrolls
// through it.
void TallScrollStep(MoveView& v, int number) {
    EffectWork& w = v.w;
    if (w.frameIndex == 0) {
        std::memset(v.frame, 0, v.ctx.regionFrame.size);
        const int D = v.SH - v.H;
        if (D < 0)
            w.frameCount = 0;
        else
            w.frameCount = uint32_t(number == 5 ? 2 * D : D);
        w.s0 = int16_t(v.W >= v.SW ? (v.W - v.SW) / 2 : 0);
        w.s1 = int16_t(std::min(v.W, v.SW));
        w.s2 = int16_t(std::min(v.H, v.SH));
        w.s3 = int16_t(number == 7 ? (D > 0 ? D : 1) : 0);
        w.s4 = int16_t(std::max(D, 0));
    }
    if (w.frameCount != 0) {
        if (number == 5)
            w.s3 = int16_t(w.s3 + (Frame(w) < w.s4 ? 1 : -1));
        else
            w.s3 = int16_t(w.s3 + (number == 6 ? 1 : -1));
    }
    const int x0 = w.s0, copy = w.s1, rows = w.s2, offset = w.s3;
    for (int i = 0; i < rows; ++i) {
        uint8_t* dst = v.Row(v.frame, v.H - rows + i) + size_t(x0) * v.P;
        const int r = offset + i;
        // With no rows to scroll effect 7 starts one row down; the row
        // past the source's end shows black.
        if (v.src && r >= 0 && r < v.SH)
            std::memcpy(dst, v.src + size_t(r) * v.srcRowBytes, size_t(copy) * v.P);
        else
            std::memset(dst, 0, size_t(copy) * v.P);
    }
}

// 12-19: slides that slow down as they arrive.
void SlideStep(MoveView& v, int number) {
    EffectWork& w = v.w;
    const bool vertical = number == 14 || number == 15;
    const int distance = vertical ? v.H : v.W;
    if (w.frameIndex == 0) {
        w.s0 = int16_t(SpeedForDistance(distance));
        w.s1 = int16_t(distance);
        int split = v.ctx.settings.frames;
        if (split >= v.H || split == 0) split = v.H / 2;
        w.s2 = int16_t(split);
        if (number == 13 || number == 14 || number == 15)
            w.frameCount = 10000;
        else
            w.frameCount = uint32_t(int64_t(v.W) + std::max(v.W, v.SW));
    }
    int remaining = w.s1;
    if (remaining <= 0) {
        w.running = 0;
        return;
    }
    int speed = std::max(NextSpeed(remaining, w.s0), 1);
    if (number == 16 || number == 18) speed = 1;
    w.s0 = int16_t(speed);
    // Beyond the table's distances the speed can outrun what is left; the
    // last frame then moves only the rest.
    const int n = std::min(speed, remaining);
    const int split = w.s2;
    auto left = [&](int y0, int y1) {
        v.ShiftRowsLeft(v.frame, y0, y1, n);
        v.PutTargetColumns(y0, y1, v.W - n, v.W - remaining, n);
    };
    auto right = [&](int y0, int y1) {
        v.ShiftRowsRight(v.frame, y0, y1, n);
        v.PutTargetColumns(y0, y1, 0, remaining - n, n);
    };
    switch (number) {
    case 12: left(0, v.H); break;
    case 13: right(0, v.H); break;
    case 14:
        v.ShiftUp(n);
        v.PutTargetRows(v.H - n, v.H - remaining, n);
        break;
    case 15:
        v.ShiftDown(n);
        v.PutTargetRows(0, remaining - n, n);
        break;
    case 16:
    case 17:
        left(0, split);
        right(split, v.H);
        break;
    default:
        right(0, split);
        left(split, v.H);
        break;
    }
    remaining -= n;
    w.s1 = int16_t(remaining);
    if (remaining <= 0) w.running = 0;
}

// 6001: pans a source wider than the region across it at an even pace over
// the settings' frame count.
void PanWideStep(MoveView& v) {
    EffectWork& w = v.w;
    const EffectRegion& region = v.ctx.region;
    if (w.frameIndex == 0)
        w.stepF = float(v.SW - region.width) / float(std::max<uint32_t>(w.frameCount, 1));
    const float f = float(w.frameIndex);
    const int64_t e = int64_t(f * w.stepF);
    const int64_t d = std::max<int64_t>(int64_t((f + 1) * w.stepF) - e, 0);
    if (d <= 0) return;
    v.ShiftRowsLeft(v.frame, 0, v.H, int(std::min<int64_t>(d, v.W)));
    int y0 = 0, rows = v.H;
    if (v.SH <= v.H) {
        y0 = std::max((region.height - v.SH) / 2, 0);
        rows = std::min(v.SH, v.H - y0);
    }
    if (!v.src) return;
    // A step wider than the region shows only the last W of its columns.
    for (int64_t k = std::max<int64_t>(d - v.W, 0); k < d; ++k) {
        const int64_t c = e + v.W + k;
        if (c < 0 || c >= v.SW) continue;
        const size_t col = size_t(v.W - d + k);
        for (int r = 0; r < rows && r < v.SH; ++r)
            std::memcpy(v.Row(v.frame, y0 + r) + col * v.P,
                        v.src + size_t(r) * v.srcRowBytes + size_t(c) * v.P, size_t(v.P));
    }
}

}  // namespace

bool RunMoveStep(EffectContext& context) {
    const int number = context.settings.number;
    MoveView v(context);
    switch (number) {
    case 0: NoActionStep(v); return true;
    case 1: LeftStep(v); return true;
    case 2: RightStep(v); return true;
    case 3: TopBottomStep(v, true); return true;
    case 4: TopBottomStep(v, false); return true;
    case 5:
    case 6:
    case 7: TallScrollStep(v, number); return true;
    case 8: Left1Step(v); return true;
    case 11: ScrollWideStep(v); return true;
    case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
        SlideStep(v, number);
        return true;
    case 22: Left5Step(v); return true;
    case EFFECT_PAN_WIDE_SOURCE: PanWideStep(v); return true;
    default: return false;
    }
}

}  // namespace orvix
