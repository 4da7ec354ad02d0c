// Pattern mask effects: Spray (101), the growing and shrinking masks
// scaled to the region (102-127, 201-206), the tiled masks (207-220) and
// the background patterns (1017-1026) that roll a standing picture's
// colours through a mask.
//
// A mask is a small grid of level numbers. A level that grows (or shrinks)
// frame by frame decides which pixels already show the new picture; the
// pixels on the current level are painted in a changing edge colour.
#include <algorithm>
#include <cmath>
#include <new>

#include "orvix/render/effect_catalogue.h"
#include "orvix/render/effect_frame_view.h"
#include "orvix/render/effect_shape_tables.h"
#include "orvix/render/effect_steps.h"
#include "orvix/render/image_format.h"

namespace orvix {

namespace {
#include "orvix/render/effect_masks.inc"
}  // namespace

const EffectMask& GetEffectMask(EffectMaskId id) {
    return kEffectMasks[id < kEffectMaskCount ? id : MASK_SPIRAL];
}

bool FindMaskMember(int number, MaskMember* member) {
    using K = MaskKind;
    static const EffectMaskId kGrowing113[15] = {
        MASK_SPIRAL,   MASK_BLOCK_SPIRAL, MASK_PINWHEEL,    MASK_RINGS,        MASK_CURTAIN,
        MASK_STAR,     MASK_WINDMILL,     MASK_FLOWER,      MASK_V_CURTAIN,    MASK_ROUND_SPIRAL,
        MASK_CHECK,    MASK_PATCH_SPIRAL, MASK_TRIANGLES,   MASK_BRICKS,       MASK_QUADRANTS};
    static const EffectMaskId kBackground[10] = {
        MASK_WATERDROP, MASK_STAR,         MASK_FLOWER,  MASK_V_CURTAIN, MASK_SPIRAL,
        MASK_CHECK,     MASK_ROUND_SPIRAL, MASK_CURTAIN, MASK_PINWHEEL,  MASK_RINGS};
    static const MaskMember kFirst[11] = {
        {MASK_WATERDROP, 5, K::Growing}, {MASK_WATERDROP, 0, K::Growing},  // 102, 103
        {MASK_CIRCLE, 5, K::Growing},    {MASK_CIRCLE, 0, K::Growing},     // 104, 105
        {MASK_CIRCLE, 52, K::Growing},                                     // 106
        {MASK_FAN, 2, K::Growing},       {MASK_FAN, 0, K::Growing},        // 107, 108
        {MASK_FAN, 23, K::Growing},                                        // 109
        {MASK_DIAMOND, 30, K::Growing},  {MASK_DIAMOND, 0, K::Growing},    // 110, 111
        {MASK_LASER, 1, K::Growing}};                                      // 112
    static const MaskMember kSecond[20] = {
        {MASK_WATERDROP, 5, K::Shrinking},     {MASK_CIRCLE, 5, K::Shrinking},       // 201, 202
        {MASK_FAN, 2, K::Shrinking},           {MASK_FAN, 0, K::Shrinking},          // 203, 204
        {MASK_FAN, 23, K::Shrinking},          {MASK_DIAMOND, 30, K::Shrinking},     // 205, 206
        {MASK_CURTAIN, 12, K::Tiled},          {MASK_PINWHEEL, 28, K::Tiled},        // 207, 208
        {MASK_BLOCK_SPIRAL, 8, K::Tiled},      {MASK_CURTAIN, 25, K::Tiled},         // 209, 210
        {MASK_PINWHEEL, 1, K::Tiled},          {MASK_BLOCK_SPIRAL, 1, K::Tiled},     // 211, 212
        {MASK_FLOWER, 5, K::Tiled},            {MASK_V_CURTAIN, 10, K::Tiled},       // 213, 214
        {MASK_PATCH_SPIRAL, 19, K::Tiled},     {MASK_TRIANGLES, 30, K::Tiled},       // 215, 216
        {MASK_BRICKS, 33, K::Tiled},           {MASK_CHECK, 5, K::Tiled},            // 217, 218
        {MASK_ROUND_SPIRAL, 3, K::Tiled},      {MASK_QUADRANTS, 0, K::Tiled}};       // 219, 220
    MaskMember m{};
    if (number >= 102 && number <= 112)
        m = kFirst[number - 102];
    else if (number >= 113 && number <= 127)
        m = {kGrowing113[number - 113], 5, K::Growing};
    else if (number >= 201 && number <= 220)
        m = kSecond[number - 201];
    else if (number >= 1017 && number <= 1026)
        m = {kBackground[number - 1017], 0, K::Background};
    else
        return false;
    if (member) *member = m;
    return true;
}

namespace {

// The cell form of the map: a head of four 32-bit values (W, H, L, 0) and
// one 32-bit cell per pixel, mask column in the upper and mask row in the
// lower 16 bits.
constexpr size_t kMapHead = 4;

uint32_t* MapCells(EffectWork& w) { return reinterpret_cast<uint32_t*>(w.map.get()) + kMapHead; }

int RoundHalfAway(double v) { return int(std::round(v)); }

// Builds the cell map of `mask` for the region: tiled when the region is
// more than twice the mask's area, else stretched about both centres.
bool BuildMaskMap(EffectFrameView& v, const EffectMask& mask) {
    EffectWork& w = v.w;
    const uint64_t bytes = (uint64_t(v.H) + 1) * uint64_t(v.W) * 4 + kMapHead * 4;
    if (bytes > uint64_t(kEffectMaxBytes) * 4) return false;
    w.map.reset(new (std::nothrow) uint8_t[bytes]);
    w.mapBytes = w.map ? uint32_t(bytes) : 0;
    if (!w.map) return false;
    uint32_t* head = reinterpret_cast<uint32_t*>(w.map.get());
    head[0] = uint32_t(v.W);
    head[1] = uint32_t(v.H);
    head[2] = mask.levels;
    head[3] = 0;
    uint32_t* cells = MapCells(w);
    const int mw = mask.width, mh = mask.height, W = v.W, H = v.H;
    if (uint64_t(W) * uint64_t(H) > 2ull * mw * mh) {
        const int y0 = H < mh ? (mh - H) / 2 : 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                cells[size_t(y) * W + x] = uint32_t(x % mw) << 16 | uint32_t((y0 + y) % mh);
        return true;
    }
    // Stretched: every pixel, the last column and row of an odd size
    // included, takes the nearest cell, kept inside the mask.
    const double sx = double(W) / mw, sy = double(H) / mh;
    for (int y = 0; y < H; ++y) {
        const int i = y - H / 2;
        int my = RoundHalfAway(i / sy);
        if (my == mh / 2) my = mh / 2 - 1;
        my = std::clamp(my + mh / 2, 0, mh - 1);
        for (int x = 0; x < W; ++x) {
            const int j = x - W / 2;
            int mx = RoundHalfAway(j / sx);
            if (mx == mw / 2) mx = mw / 2 - 1;
            mx = std::clamp(mx + mw / 2, 0, mw - 1);
            cells[size_t(y) * W + x] = uint32_t(mx) << 16 | uint32_t(my);
        }
    }
    return true;
}

bool MapReady(const EffectFrameView& v) {
    return v.w.map && uint64_t(v.w.mapBytes) >= (uint64_t(v.W) * v.H + kMapHead) * 4;
}

// A random value 1..mask from the context's generator.
uint8_t RandomNonZero(EffectContext& ctx, int mask) {
    int r = 0;
    while (r == 0) r = ctx.random.Next() & mask;
    return uint8_t(r);
}

void PickEdgeColour(EffectFrameView& v) {
    EffectWork& w = v.w;
    const int64_t f = v.F();
    const int b = int(f % 8);
    const int64_t k = f / 8;
    const uint16_t format = g_displayImageFormat;
    if (format == 16 || format == 32) {
        int r, g, bl;
        switch (std::min<int64_t>(k, 6)) {
        case 0: r = 4 * b + 3, g = format == 16 ? 8 * b : 4 * b, bl = 0; break;
        case 1: r = 4 * b, g = format == 16 ? 7 : 3, bl = 4 * b + 3; break;
        case 2: r = 4 * b + 3, g = 0, bl = 4 * b + 3; break;
        case 3: r = 4 * b + 3, g = 0, bl = 0; break;
        case 4: r = 0, g = format == 16 ? (4 * b) | 7 : 4 * b + 3, bl = 0; break;
        case 5: r = 0, g = 0, bl = 4 * b + 3; break;
        default:
            r = 4 * b + 3, g = format == 16 ? (4 * b) | 7 : 4 * b + 3, bl = 4 * b + 3;
            break;
        }
        if (format == 16) {
            const uint16_t c = uint16_t(r << 11 | g << 5 | bl);
            w.edgeColour[0] = uint8_t(c), w.edgeColour[1] = uint8_t(c >> 8);
            w.edgeColour[2] = w.edgeColour[3] = 0;
        } else {
            w.edgeColour[0] = uint8_t(bl), w.edgeColour[1] = uint8_t(g), w.edgeColour[2] = uint8_t(r);
            w.edgeColour[3] = 0;
        }
        return;
    }
    if (f % 4 != 0) return;
    int mask = 3;
    switch (format) {
    case 4: mask = 7; break;
    case 8: case 9: mask = 255; break;
    case 10: mask = 15; break;
    case 11: mask = 63; break;
    default: break;
    }
    w.edgeColour[0] = RandomNonZero(v.ctx, mask);
    w.edgeColour[1] = w.edgeColour[2] = w.edgeColour[3] = 0;
}

// Four-byte pixels only: each pixel with a right and a lower neighbour
// becomes the floor of the average of the 2 x 2 block it starts. Walking
// in row order reads every neighbour before it is changed.
void SmoothRegion(EffectFrameView& v) {
    if (v.P != 4) return;
    for (int y = 0; y + 1 < v.H; ++y) {
        uint8_t* row = v.At(v.frame, 0, y);
        const uint8_t* below = v.At(v.frame, 0, y + 1);
        for (int x = 0; x + 1 < v.W; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            const uint8_t* q = below + size_t(x) * 4;
            for (int c = 0; c < 4; ++c) p[c] = uint8_t((p[c] + p[c + 4] + q[c] + q[c + 4]) >> 2);
        }
    }
}

// Level of pixel i of the region under the mask: through the map, or
// tiled directly when `tiled`.
struct MaskLevels {
    const EffectMask& mask;
    const uint32_t* cells;  // null when tiled
    int W;
    uint8_t At(int x, int y) const {
        if (!cells) return mask.At(x % mask.width, y % mask.height);
        const uint32_t c = cells[size_t(y) * W + x];
        return mask.At(int(c >> 16), int(c & 0xFFFF));
    }
};

void MaskRevealStep(EffectFrameView& v, const MaskMember& m) {
    EffectWork& w = v.w;
    const EffectMask& mask = GetEffectMask(m.mask);
    const int L = mask.levels, o = m.offset;
    const bool tiled = m.kind == MaskKind::Tiled;
    if (w.frameIndex == 0) {
        const float span = float(m.kind == MaskKind::Shrinking ? L + o + 1 : L + o + 2);
        w.stepF = span / float(std::max<int64_t>(int64_t(w.frameCount) - 1, 1));
        w.s6 = int16_t(o);
        if (!tiled && !BuildMaskMap(v, mask)) {
            w.running = 0;
            return;
        }
    }
    if (!tiled && !MapReady(v)) {
        w.running = 0;
        return;
    }
    const MaskLevels levels{mask, tiled ? nullptr : MapCells(w), v.W};
    PickEdgeColour(v);
    const double f = double(v.F());
    int64_t level, edge;
    if (m.kind == MaskKind::Shrinking) {
        level = int64_t(std::trunc(L - f * double(w.stepF)));
        edge = level - o;
    } else {
        level = int64_t(std::trunc(f * double(w.stepF)));
        edge = level;
    }
    w.s2 = int16_t(std::clamp<int64_t>(level, -32768, 32767));
    const uint8_t* target = v.Target();
    for (int y = 0; y < v.H; ++y)
        for (int x = 0; x < v.W; ++x)
            if (levels.At(x, y) == edge) v.CopyPixel(v.At(v.frame, x, y), w.edgeColour);
    SmoothRegion(v);
    for (int y = 0; y < v.H; ++y) {
        for (int x = 0; x < v.W; ++x) {
            const int value = levels.At(x, y);
            const bool show = m.kind == MaskKind::Shrinking ? (level <= L && value >= level)
                                                            : (level >= o && value <= level - o);
            if (show) v.CopyPixel(v.At(v.frame, x, y), v.At(target, x, y));
        }
    }
}

// 101 "Spray": every pixel shows the new picture from a random frame on.
void SprayStep(EffectFrameView& v) {
    EffectWork& w = v.w;
    const size_t pixels = size_t(v.W) * v.H;
    // Threshold form: a head of four 16-bit values, one byte per pixel.
    constexpr size_t kHead = 8;
    if (w.mapBytes < pixels + kHead) {
        w.running = 0;
        return;
    }
    uint8_t* thresholds = w.map.get() + kHead;
    if (w.frameIndex == 0) {
        uint16_t* head = reinterpret_cast<uint16_t*>(w.map.get());
        head[0] = uint16_t(v.W), head[1] = uint16_t(v.H), head[2] = uint16_t(w.frameCount), head[3] = 0;
        // The pass's own generator, seeded by the driver, so every pass
        // scatters alike and no other thread's numbers move.
        for (size_t i = 0; i < pixels; ++i)
            thresholds[i] = uint8_t((uint32_t(v.ctx.random.Next()) * w.frameCount) >> 15);
    }
    const int64_t f = v.F();
    const uint8_t* target = v.Target();
    for (size_t i = 0; i < pixels; ++i)
        if (thresholds[i] <= f) std::memcpy(v.frame + i * v.P, target + i * v.P, size_t(v.P));
}

// The colours of a picture turned one step: four bytes red <- blue,
// green <- red, blue <- green; two bytes likewise within 5-6-5; one byte
// swaps its nibbles.
void RotateColours(EffectFrameView& v, uint8_t* buf) {
    const size_t pixels = size_t(v.W) * v.H;
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* p = buf + i * v.P;
        if (v.P == 4) {
            const uint8_t b = p[0], g = p[1], r = p[2];
            p[2] = b, p[1] = r, p[0] = g;
        } else if (v.P == 2) {
            const int c = p[0] | p[1] << 8;
            const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
            const int o = b << 11 | (r << 1) << 5 | (g >> 1);
            p[0] = uint8_t(o), p[1] = uint8_t(o >> 8);
        } else {
            p[0] = uint8_t(p[0] << 4 | p[0] >> 4);
        }
    }
}

// 1017-1026: the picture's colours roll through the pattern every L frames
// and the starting picture comes back at the end. Formats below 9 are left
// as they are.
void BackgroundPatternStep(EffectFrameView& v, const MaskMember& m) {
    if (g_displayImageFormat < 9) return;
    EffectWork& w = v.w;
    const EffectMask& mask = GetEffectMask(m.mask);
    const int L = mask.levels;
    if (w.frameIndex == 0) {
        int delay = v.ctx.settings.delay;
        // A stored delay of 0 counts as the catalogue's delay for the number.
        if (delay == 0) {
            const EffectCatalogueEntry* entry = FindEffectEntry(v.ctx.settings.number);
            delay = entry && entry->delay > 0 ? entry->delay : 20;
        }
        const int64_t n = int64_t(v.ctx.settings.frames) * 100 / delay;
        w.frameCount = uint32_t(L * (n / L + 1));
        v.SavePrevious();
        if (!BuildMaskMap(v, mask)) {
            w.running = 0;
            return;
        }
        w.s3 = 0;
    }
    if (!MapReady(v)) {
        w.running = 0;
        return;
    }
    const int64_t f = v.F();
    if (f % L == 0) {
        std::memcpy(v.Target(), v.frame, v.size);
        RotateColours(v, v.Target());
        w.s3 = 0;
    }
    const MaskLevels levels{mask, MapCells(w), v.W};
    const uint8_t* target = v.Target();
    for (int y = 0; y < v.H; ++y)
        for (int x = 0; x < v.W; ++x)
            if (levels.At(x, y) <= w.s3) v.CopyPixel(v.At(v.frame, x, y), v.At(target, x, y));
    w.s3 = int16_t(w.s3 + 1);
    if (f == int64_t(w.frameCount) - 1) v.RestorePrevious();
}

}  // namespace

bool RunMaskStep(EffectContext& context) {
    const int number = context.settings.number;
    EffectFrameView v(context);
    if (number == 101) {
        SprayStep(v);
        return true;
    }
    MaskMember m;
    if (!FindMaskMember(number, &m)) return false;
    if (m.kind == MaskKind::Background)
        BackgroundPatternStep(v, m);
    else
        MaskRevealStep(v, m);
    return true;
}

}  // namespace orvix
