// Wait actions that animate a standing picture: colour reversal and blink
// (1001, 1002, 1011), running neon borders (1003-1005), shaking (1008,
// 1009) and twinkling stars (1010).
//
// The picture is what the region frame holds at frame 0. The settings
// frame count is a duration in tenths of a second; every pass ends on the
// untouched picture.
#include <algorithm>
#include <cstring>

#include "orvix/render/effect_catalogue.h"
#include "orvix/render/effect_dispatch.h"
#include "orvix/render/effect_pixels.h"
#include "orvix/render/effect_steps.h"

namespace orvix {

namespace {

// The 16 colours per display format: black, dark red, dark green, dark
// yellow, dark blue, dark magenta, dark cyan, grey, light grey, red, green,
// yellow, blue, magenta, cyan, white.
constexpr uint8_t kPalette32[16][3] = {  // red, green, blue (6 bits)
    {0, 0, 0},   {32, 0, 0},  {0, 32, 0},  {32, 32, 0}, {0, 0, 32},  {32, 0, 32},
    {0, 32, 32}, {32, 32, 32}, {56, 56, 56}, {63, 0, 0}, {0, 63, 0},  {63, 63, 0},
    {0, 0, 63},  {63, 0, 63}, {0, 63, 63}, {63, 63, 63}};
constexpr uint16_t kPalette16[16] = {0x0000, 0x8000, 0x0400, 0x8400, 0x0010, 0x8010,
                                     0x0410, 0x8410, 0xE71C, 0xF800, 0x07E0, 0xFFE0,
                                     0x001F, 0xF81F, 0x07FF, 0xFFFF};
constexpr uint8_t kPalette8[16] = {0, 128, 16, 144, 2, 130, 18, 146, 109, 224, 28, 252, 3, 227, 31, 255};
constexpr uint8_t kPalette9[16] = {0, 112, 7, 119, 0, 112, 7, 119, 119, 240, 15, 255, 0, 240, 15, 255};
constexpr uint8_t kPalette10[16] = {0, 7, 0, 7, 0, 7, 0, 7, 7, 15, 0, 15, 0, 15, 0, 15};
constexpr uint8_t kPalette11[16] = {0, 7, 0, 7, 0, 7, 0, 7, 7, 15, 31, 63, 0, 15, 31, 63};
constexpr uint8_t kPalette4[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 1, 2, 3, 4, 5, 6, 7};
constexpr uint8_t kPaletteOther[16] = {0, 1, 2, 3, 0, 1, 2, 3, 3, 1, 2, 3, 0, 1, 2, 3};

// Percentages of the region height, where 100 means no shift, more moves the picture up and less
// moves it down. ShakeStripe masks its index with 15, so the table must keep 16 entries.
constexpr int kShakeTable[16] = {100, 110, 120, 110, 100, 90, 80, 90, 100, 110, 100, 90, 100, 100, 100, 100};

// The star shapes as pixel lists (column, row) inside a 16 x 16 cell.
struct StarPoint {
    int8_t x, y;
};
constexpr StarPoint kStarPlus[] = {{7, 7}, {8, 7}, {9, 7}, {8, 6}, {8, 8}};
constexpr StarPoint kStarDotted[] = {{8, 4}, {8, 6}, {8, 8}, {8, 10}, {5, 7}, {7, 7}, {9, 7}, {11, 7}};
constexpr StarPoint kStarOutline[] = {{8, 4}, {8, 5}, {8, 9}, {8, 10}, {7, 6}, {9, 6},
                                      {7, 8}, {9, 8}, {5, 7}, {6, 7}, {10, 7}, {11, 7}};

// Four 16 x 16 one-bit pictures, two bytes a row, bit 7 of the first byte
// the leftmost pixel; built from the pixel lists above.
struct StarShapeTable {
    uint8_t bits[4][32] = {};
    constexpr StarShapeTable() {
        // Sets one bit per point: (8, 7) lands in byte 7 * 2 + 8 / 8 = 15 with mask 0x80. The
        // counts passed below must match the list lengths.
        auto put = [&](int shape, const StarPoint* p, int n) {
            for (int i = 0; i < n; ++i)
                bits[shape][p[i].y * 2 + p[i].x / 8] |= uint8_t(0x80 >> (p[i].x % 8));
        };
        put(0, kStarPlus, 5);
        put(1, kStarDotted, 8);
        put(2, kStarOutline, 12);
        // The dotted shape comes twice, so a star ageing from 0 to 3 shows plus, dotted, outline,
        // dotted before it is placed anew.
        put(3, kStarDotted, 8);
    }
};
constexpr StarShapeTable kStarShapes;

// Works from the saved picture on each frame, so changes never add up: even frames show it as it
// is, odd frames show it blanked (1002) or with its colour bits flipped (1001 and 1011, where 1001
// skips zero pixels).
void ReversalStep(ActionFrameView& v, uint16_t number) {
    const bool odd = v.w.frameIndex & 1;
    v.RestorePrevious();
    if (!odd) return;
    if (number == 1002) {
        std::memset(v.frame, 0, v.size);
        return;
    }
    const bool twoBit = g_displayImageFormat == 1 || g_displayImageFormat == 2;
    const uint32_t mask = v.P == 1 && twoBit ? 3u : EffectChannelMask(v.P);
    for (uint32_t i = 0; i < v.Pixels(); ++i) {
        uint8_t* p = v.frame + size_t(i) * v.P;
        const uint32_t value = ReadEffectPixel(p, v.P);
        if (value == 0 && number == 1001) continue;
        WriteEffectPixel(p, v.P, value ^ mask);
    }
}

void NeonStep(ActionFrameView& v, uint16_t number) {
    v.RestorePrevious();
    const int W = v.W, H = v.H;
    const int64_t L = 2 * (int64_t(W) + H) - 4;
    const int rings = std::min(H / 32 + 1, 3);
    const int64_t f = v.w.frameIndex;
    for (int64_t i = 0; i < L; ++i) {
        // With f - i a colour seen at i moves on to i + 1 in the next frame; with f + i it moves
        // back to i - 1. For 1005 the split at L / 2 is the bottom right corner, so both halves
        // run towards it from the top left.
        int64_t k = number == 1003 ? f - i : number == 1004 ? f + i : (i < L / 2 ? f - i : f + (i - L / 2));
        // The mask makes a negative k positive and keeps the low bits that ColourIndex uses: -1
        // becomes 65535, which is 15 in a 16-colour format.
        const uint32_t colour = BasicPaletteValue(g_displayImageFormat, ColourIndex(g_displayImageFormat, int(k & 0xFFFF)));
        for (int r = 0; r < rings; ++r) {
            int x, y;
            if (!NeonRingPixel(W, H, int(i), r, x, y)) continue;
            WriteEffectPixel(v.At(v.frame, x, y), v.P, colour);
        }
    }
}

// Clears columns x.. (w of them) and draws that stripe of the picture
// moved up or down by the shake percentage of `index`.
void ShakeStripe(ActionFrameView& v, int index, int x, int w) {
    w = std::min(w, v.W - x);
    if (w <= 0) return;
    // ShakeStep does not restore the picture first, so rows the shifted stripe no longer covers
    // have to be cleared here.
    for (int y = 0; y < v.H; ++y) std::memset(v.At(v.frame, x, y), 0, size_t(w) * v.P);
    // With H = 64, entry 120 gives 64 - 76 = -12 (up) and entry 80 gives 64 - 51 = 13 (down).
    const int shift = v.H - kShakeTable[index & 15] * v.H / 100;
    for (int i = 0; i < v.H; ++i) {
        const int row = i + shift;
        if (row < 0 || row >= v.H) continue;
        std::memcpy(v.At(v.frame, x, row), v.At(v.Previous(), x, i), size_t(w) * v.P);
    }
}

void ShakeStep(ActionFrameView& v, uint16_t number) {
    const int f = int(v.w.frameIndex & 0xFFFF);
    if (number == 1008) {
        ShakeStripe(v, f % 16, 0, v.W);
        return;
    }
    // Neighbouring stripes are one table entry apart, so the wave moves left by one stripe per
    // frame. A width of 40 has stripes at 0, 16 and 32, the last cut to 8 columns.
    for (int s = 0; s * 16 < v.W; ++s) ShakeStripe(v, (s + f) % 16, 16 * s, 16);
}

// The remainders need a region more than 10 pixels each way. StarCount gives no stars below 32
// wide or 16 high, so StarsStep never calls this for a smaller one.
void PlaceStar(ActionFrameView& v, int i, bool withShape) {
    EffectWork& w = v.w;
    w.starX[i] = int16_t(v.ctx.random.Next() % (v.W - 10));
    w.starY[i] = int16_t(v.ctx.random.Next() % (v.H - 10));
    if (withShape) w.starShape[i] = int16_t(v.ctx.random.Next() & 3);
    w.starColour[i] = int16_t((v.ctx.random.Next() & 7) | 8);
}

// Draws the stars over the restored picture and ages them afterwards, so a newly placed star shows
// its starting shape for one frame before it changes.
void StarsStep(ActionFrameView& v) {
    EffectWork& w = v.w;
    const int count = StarCount(v.W, v.H);
    if (w.frameIndex == 0)
        for (int i = 0; i < count; ++i) PlaceStar(v, i, true);
    v.RestorePrevious();
    if (v.LastFrame()) return;
    for (int i = 0; i < count; ++i) {
        const uint8_t* bits = kStarShapes.bits[w.starShape[i] & 3];
        const uint32_t colour = BasicPaletteValue(g_displayImageFormat, w.starColour[i] & 15);
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 16; ++col) {
                if (!(bits[row * 2 + col / 8] & (0x80 >> (col % 8)))) continue;
                const int x = w.starX[i] + col, y = w.starY[i] + row;
                // A star can overhang the right edge: with W = 64 its cell may start at 53, and
                // column 11 then falls on 64.
                if (x < 0 || y < 0 || x >= v.W || y >= v.H) continue;
                WriteEffectPixel(v.At(v.frame, x, y), v.P, colour);
            }
    }
    for (int i = 0; i < count; ++i)
        if (++w.starShape[i] > 3) {
            w.starShape[i] = 0;
            PlaceStar(v, i, false);
        }
}

}  // namespace

uint32_t BasicPaletteValue(uint16_t format, int index) {
    index &= 15;
    switch (format) {
    case 32:
        // Blue goes in the low byte, then green, then red, so red (63, 0, 0) becomes 0x3F0000.
        return uint32_t(kPalette32[index][2]) | uint32_t(kPalette32[index][1]) << 8 |
               uint32_t(kPalette32[index][0]) << 16;
    case 16: return kPalette16[index];
    case 8: return kPalette8[index];
    case 9: return kPalette9[index];
    case 10: return kPalette10[index];
    case 11: return kPalette11[index];
    case 4: return kPalette4[index];
    default: return kPaletteOther[index];
    }
}

int ColourIndex(uint16_t format, int n) {
    if (format == 4) return n & 7;
    if ((format >= 8 && format <= 11) || format == 16 || format == 32) return n & 15;
    return n & 3;
}

// Maps step i of a clockwise walk from the top left corner to a pixel, moved r pixels inwards.
// Each side leaves its end corner to the next: in a 64 x 32 region i = 63 is (63, 0), i = 94 is
// (63, 31) and i = 157 is (0, 31).
bool NeonRingPixel(int W, int H, int i, int r, int& x, int& y) {
    const int top = W - 1, side = H - 1;
    int j;
    if (i < top) {
        j = i;
        // Inner rings are shorter, so steps near the corners have no pixel there: with W = 64 and
        // r = 1 just j = 1 to 61 count.
        if (r > 0 && (r > j || r > W - 2 - j)) return false;
        x = j, y = r;
    } else if ((j = i - top) < side) {
        if (r > 0 && (r > j || r > H - 2 - j)) return false;
        x = W - 1 - r, y = j;
    } else if ((j = i - top - side) < top) {
        if (r > 0 && (r > W - 1 - j || r > j)) return false;
        x = W - 1 - j, y = H - 1 - r;
    } else {
        j = i - 2 * top - side;
        if (j >= side) return false;
        if (r > 0 && (r > H - 1 - j || r > j)) return false;
        x = r, y = H - 1 - j;
    }
    // Catches regions too narrow for the ring: with W = 1 and r = 1 the right side would give x =
    // -1.
    return x >= 0 && y >= 0 && x < W && y < H;
}

int StarCount(int W, int H) {
    const int count = (W / 32) * (H / 16);
    return count > 32 ? 3 : count;
}

// Tenths of a second times 100 are milliseconds, divided by the delay of one frame: 30 tenths at a
// delay of 200 give 15 frames.
uint32_t WaitActionFrames(const EffectSettings& settings) {
    uint32_t delay = settings.delay;
    // A stored delay of 0 counts with the catalogue's default delay.
    if (delay == 0) {
        // An unknown number or a catalogue delay of 0 or less falls back to 20, so the division
        // below never meets a zero.
        const EffectCatalogueEntry* entry = FindEffectEntry(settings.number);
        delay = entry && entry->delay > 0 ? uint32_t(entry->delay) : 20u;
    }
    // At least one frame, so the pass still ends on the untouched picture.
    return std::max<uint32_t>(uint32_t(settings.frames) * 100u / delay, 1u);
}

// Saves the picture at frame 0, before any step has drawn on it, since the steps rebuild their
// frames from that copy. Returns false once the last frame has been restored and nothing more may
// be drawn.
bool BeginWaitAction(EffectContext& context) {
    ActionFrameView v(context);
    if (context.work.frameIndex == 0) {
        v.SaveToPrevious();
        context.work.frameCount = WaitActionFrames(context.settings);
    }
    if (v.LastFrame()) {
        v.RestorePrevious();
        return false;
    }
    return true;
}

// True means the number belongs here, even when the pass has just ended; false leaves the context
// untouched.
bool RunWaitActionStep(EffectContext& context) {
    const uint16_t number = context.settings.number;
    const bool mine = (number >= 1001 && number <= 1005) || (number >= 1008 && number <= 1011);
    if (!mine) return false;
    ActionFrameView v(context);
    // Stars skip BeginWaitAction because StarsStep restores the last frame itself, so the frame 0
    // setup is repeated here.
    if (number == 1010) {
        // The stars draw their own last frame.
        if (context.work.frameIndex == 0) {
            v.SaveToPrevious();
            context.work.frameCount = WaitActionFrames(context.settings);
        }
        StarsStep(v);
        return true;
    }
    if (!BeginWaitAction(context)) return true;
    switch (number) {
    case 1001: case 1002: case 1011: ReversalStep(v, number); break;
    case 1003: case 1004: case 1005: NeonStep(v, number); break;
    default: ShakeStep(v, number); break;  // 1008, 1009
    }
    return true;
}

}  // namespace orvix
