// Fire and background actions: flames inside the picture's shapes (1006,
// 1007) and the background actions (1012-1016) that colour the black
// background, light the outlines, sweep an inverting bar or roll the
// picture's colours. They follow the wait-action conventions: the picture
// at frame 0 is kept, the frame count is a duration, and the last frame
// shows the untouched picture.
#include <algorithm>
#include <array>
#include <cstring>

#include "orvix/render/effect_dispatch.h"
#include "orvix/render/effect_pixels.h"
#include "orvix/render/effect_steps.h"

namespace orvix {

namespace {

// Palette channels at full 8-bit range; FireColour cuts them down to what the display format
// holds.
struct Bgr {
    uint8_t b, g, r;
};

constexpr std::array<Bgr, 256> BuildFirePalette() {
    std::array<Bgr, 256> t{};
    for (int i = 0; i < 256; ++i) {
        // Green and red start at 255, so the later branches that set blue alone run from yellow to
        // white. Heat 80 gives blue 0, green 128, red 255.
        int b, g = 255, r = 255;
        if (i <= 32) b = 2 * i, g = 0, r = 0;
        else if (i <= 63) b = 64 - 2 * (i - 32), g = 0, r = 2 * (i - 32);
        else if (i <= 95) b = 0, g = 8 * (i - 64);
        else if (i <= 127) b = 4 * (i - 96);
        else if (i <= 143) b = 64 + 4 * (i - 128);
        else if (i <= 159) b = 128 + 4 * (i - 144);
        else if (i <= 175) b = 128 + 4 * (i - 160);
        else if (i <= 191) b = 192 + 4 * (i - 176);
        else b = 192 + (i - 192);
        t[size_t(i)] = {uint8_t(b), uint8_t(g), uint8_t(r)};
    }
    return t;
}
constexpr std::array<Bgr, 256> kFirePalette = BuildFirePalette();

struct Rgb6 {
    uint8_t r, g, b;
};

// Six runs of 96 around the hue circle, 6-bit channels.
std::array<Rgb6, 576> BuildRainbowTable() {
    std::array<Rgb6, 576> t{};
    for (int run = 0; run < 6; ++run)
        for (int j = 0; j < 96; ++j) {
            // The factor takes j = 95 to 63.75, cut to 63, so ramp and fall both stay within the
            // 6-bit range. Each run ends on the colour the next one starts with, and the last ends
            // on the first entry's (63, 0, 0), so an index may wrap at 576 without a visible jump.
            const uint8_t ramp = uint8_t(double(j) * 0.6711), fall = uint8_t(63 - ramp);
            Rgb6 c{};
            switch (run) {
            case 0: c = {63, 0, ramp}; break;
            case 1: c = {fall, 0, 63}; break;
            case 2: c = {0, ramp, 63}; break;
            case 3: c = {0, 63, fall}; break;
            case 4: c = {ramp, 63, 0}; break;
            default: c = {63, fall, 0}; break;
            }
            t[size_t(run * 96 + j)] = c;
        }
    return t;
}
const std::array<Rgb6, 576> kRainbowTable = BuildRainbowTable();

constexpr std::array<uint8_t, 48> BuildByteRamp() {
    std::array<uint8_t, 48> t{};
    // The three runs go F0 to FF, FF down to 0F, and 0F back up to F0. In the last run the high
    // nibble rises while the low one falls (0F, 1E, 2D), and the table closes on its first value,
    // so wrapping at 48 is smooth.
    for (int k = 0; k < 16; ++k) {
        t[size_t(k)] = uint8_t(0xF0 + k);
        t[size_t(16 + k)] = uint8_t(0xFF - 0x10 * k);
        t[size_t(32 + k)] = uint8_t(0x0F + 0x0F * k);
    }
    return t;
}
constexpr std::array<uint8_t, 48> kByteRampTable = BuildByteRamp();

uint32_t RainbowPixel(int index, int P) {
    const Rgb6 c = kRainbowTable[size_t(index % 576)];
    // Green already has the 6 bits its field needs, while red and blue are halved to 5. Entry (63,
    // 0, 0) becomes 0xF800 here and 0x3F0000 in a four-byte pixel, where the channels keep their
    // 0..63 range.
    if (P == 2) return uint32_t(c.r / 2) << 11 | uint32_t(c.g) << 5 | uint32_t(c.b / 2);
    return uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16;
}

// The fire palette entry of a heat value in the display format.
uint32_t FireColour(uint16_t format, uint8_t heat) {
    const Bgr e = kFirePalette[heat];
    const uint32_t b = e.b, g = e.g, r = e.r;
    // Heat 80 (blue 0, green 128, red 255) becomes 3 in format 4, 0xF8 in format 9, 38 in format
    // 11 and 0xFC00 in format 16. Format 32 divides the channels by 4, which gives the same 0..63
    // range as the rainbow pixels.
    switch (format) {
    case 4: return ((b & 128) ? 4 : 0) + 2 * (g >> 7) + (r >> 7);
    case 8: return (b >> 6) | ((g >> 3) & 0x1C) | (r & 0xE0);
    case 9: return (r & 0xF0) | (g >> 4);
    case 10: return r >> 4;
    case 11: return (b / 4 + 6 * (g / 4) + 3 * (r / 4)) / 10;
    case 16: return (b >> 3) | ((g / 4) << 5) | ((r >> 3) << 11);
    default: return (b / 4) | (g / 4) << 8 | (r / 4) << 16;  // 32
    }
}

// Half of picture and fire: per field of the two-part formats, per
// channel of four-byte pixels, as whole values for 4, 10 and 11.
uint32_t MixFire(uint16_t format, uint32_t picture, uint32_t fire) {
    // Both fields are masked out before they are added, so a carry cannot spill into the
    // neighbouring channel. In format 9, 0xF0 mixed with 0x0F gives 0x77.
    auto avg = [](uint32_t a, uint32_t b, int shift, uint32_t mask) {
        return ((((a >> shift) & mask) + ((b >> shift) & mask)) / 2) << shift;
    };
    switch (format) {
    case 8: return avg(picture, fire, 5, 7) | avg(picture, fire, 2, 7) | avg(picture, fire, 0, 3);
    case 9: return avg(picture, fire, 4, 15) | avg(picture, fire, 0, 15);
    case 16: return avg(picture, fire, 11, 31) | avg(picture, fire, 5, 63) | avg(picture, fire, 0, 31);
    case 32:
        return avg(picture, fire, 0, 255) | avg(picture, fire, 8, 255) | avg(picture, fire, 16, 255) |
               avg(picture, fire, 24, 255);
    default: return (picture + fire) / 2;
    }
}

// Yields 1..16. The remainder is at most 32766, and 16 times that divided by 32768 is 15.
// FireStep's test for more than 11 therefore lights 5 of the 16 values.
int FireRandom(EffectRandom& random) { return 1 + 16 * (random.Next() % 32767) / 32768; }

// Advances the heat field by one frame and then paints it through the picture kept in previous.
// The field lives in the work area and carries over between frames; it must hold W * H bytes, one
// per pixel whatever the pixel size.
void FireStep(ActionFrameView& v, uint16_t number) {
    uint8_t* heat = v.w.heat.get();
    const int W = v.W, H = v.H;
    uint8_t* bottom = heat + size_t(H - 1) * W;
    for (int x = 0; x < W; ++x) bottom[x] = FireRandom(v.ctx.random) > 11 ? 255 : 0;
    // Rows are updated in place from the bottom up: row[x] still holds the last frame's heat,
    // while the row below already has this frame's. Heat thus climbs through the whole height in
    // one frame, and reversing the loop would slow it to one row a frame.
    for (int y = H - 2; y >= 0; --y) {
        uint8_t* row = heat + size_t(y) * W;
        const uint8_t* below = row + W;
        for (int x = 0; x < W; ++x) {
            int sum;
            // The divisor matches the number of terms, so the mean stays within a byte. Border
            // columns drop the missing neighbour, and a single column counts the pixel below
            // twice. An inner pixel of 40 above 255, 0, 255 becomes 550 / 4 = 137.
            if (W == 1)
                sum = (row[x] + 2 * below[x]) / 3;
            else if (x == 0)
                sum = (row[x] + below[x] + below[x + 1]) / 3;
            else if (x == W - 1)
                sum = (row[x] + below[x] + below[x - 1]) / 3;
            else
                sum = (row[x] + below[x] + below[x - 1] + below[x + 1]) / 4;
            row[x] = uint8_t(sum);
        }
    }
    const uint16_t format = g_displayImageFormat;
    // The heat has already advanced at this point; the frame is left as it was. The pixel size
    // must match the display format because FireColour makes values for that format.
    if (format == 1 || format == 2 || v.P != CanvasBytesPerPixel(format)) return;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t fire = FireColour(format, heat[size_t(y) * W + x]);
            const uint32_t picture = ReadEffectPixel(v.At(v.Previous(), x, y), v.P);
            // Neighbours are read from previous, not from the frame being painted, so flames
            // already drawn cannot count as picture. Beyond the right border counts as black.
            const bool rightBlack = x == W - 1 || ReadEffectPixel(v.At(v.Previous(), x + 1, y), v.P) == 0;
            uint32_t out = fire;
            // A black pixel directly left of a lit one takes the plain fire colour, in 1006 as
            // well. Lit pixels are mixed with the fire in 1006 and replaced by it in 1007.
            if (picture == 0 && rightBlack) out = 0;
            else if (number == 1006 && picture != 0) out = MixFire(format, picture, fire);
            WriteEffectPixel(v.At(v.frame, x, y), v.P, out);
        }
}

// The colour a background pixel takes: rainbow for two- and four-byte
// pixels, the byte ramp for one-byte pixels.
uint32_t SweepColour(const ActionFrameView& v, int i, int rainbowStep, int rampStep) {
    if (v.P == 1) return kByteRampTable[size_t((v.w.phase + rampStep * i) % 48)];
    return RainbowPixel((v.w.phase + rainbowStep * i) % 576, v.P);
}

// 1012 and 1013: a colour gradient spreading from the middle column;
// `onlyMarked` paints the pixels marked in aux, else the black ones.
void SweepStep(ActionFrameView& v, bool onlyMarked) {
    const int rainbowStep = onlyMarked ? 8 : 4, rampStep = onlyMarked ? 2 : 1;
    // The black test below reads the frame itself, so the picture has to be put back first;
    // otherwise pixels coloured in the last frame would no longer count as black.
    v.RestorePrevious();
    for (int i = 0; i < v.W / 2; ++i) {
        const uint32_t colour = SweepColour(v, i, rainbowStep, rampStep);
        // The two columns at distance i from the middle share one colour: with a width of 8, i = 0
        // paints columns 3 and 4, and i = 3 paints 0 and 7.
        for (int x : {v.W / 2 - 1 - i, v.W / 2 + i})
            for (int y = 0; y < v.H; ++y) {
                uint8_t* p = v.At(v.frame, x, y);
                const bool paint = onlyMarked ? ReadEffectPixel(v.At(v.Aux(), x, y), v.P) != 0
                                              : ReadEffectPixel(p, v.P) == 0;
                if (paint) WriteEffectPixel(p, v.P, colour);
            }
    }
    // phase grows by exactly one column's step, so the colour now at distance i appears at
    // distance i - 1 in the next frame.
    v.w.phase = uint16_t(v.w.phase + (v.P == 1 ? rampStep : rainbowStep));
}

// Marks the unlit pixels that touch a lit one on any of four sides; diagonal contact does not
// count, and positions off the picture are unlit. It reads previous, so the picture must be saved
// first. The marks are made once, at frame 0, and SweepStep reads them for the rest of the pass.
void MarkOutline(ActionFrameView& v) {
    std::memset(v.Aux(), 0, v.size);
    const uint32_t mark = EffectChannelMask(v.P);
    auto lit = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < v.W && y < v.H && ReadEffectPixel(v.At(v.Previous(), x, y), v.P) != 0;
    };
    for (int y = 0; y < v.H; ++y)
        for (int x = 0; x < v.W; ++x)
            if (!lit(x, y) && (lit(x - 1, y) || lit(x + 1, y) || lit(x, y - 1) || lit(x, y + 1)))
                WriteEffectPixel(v.At(v.Aux(), x, y), v.P, mark);
}

// Inverts the lit pixels under a bar 32 pixels wide whose left edge is s2, leaving black ones
// black. Both s2 and direction carry over between frames, so the steps must run in order from
// frame 0.
void BarStep(ActionFrameView& v) {
    EffectWork& w = v.w;
    if (w.frameIndex == 0) {
        w.s2 = 0;
        w.direction = 1;
    }
    v.RestorePrevious();
    // s2 may be negative or leave less than 32 pixels to the right border, so the painted span is
    // clipped.
    const int x0 = std::max<int>(w.s2, 0), x1 = std::min<int>(w.s2 + 32, v.W);
    for (int y = 0; y < v.H; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t* p = v.At(v.frame, x, y);
            const uint32_t value = ReadEffectPixel(p, v.P);
            if (value != 0) WriteEffectPixel(p, v.P, value ^ EffectChannelMask(v.P));
        }
    if (w.direction > 0) {
        w.s2 = int16_t(w.s2 + 8);
        // Turning back undoes the move, so the end position shows for two frames and part of the
        // bar stays visible. With a width of 64, s2 goes 48, 56, 56, 48 on the right and -16, -24,
        // -24, -16 on the left.
        if (w.s2 >= v.W) w.s2 = int16_t(w.s2 - 8), w.direction = -1;
    } else {
        w.s2 = int16_t(w.s2 - 8);
        if (w.s2 <= -32) w.s2 = int16_t(w.s2 + 8), w.direction = 1;
    }
}

// 1015: each pixel at step `step` of 10 between aux and target.
void MeltStep(ActionFrameView& v) {
    // Steps run 1..10, and step 10 gives exactly the target colour. Blending from the fixed aux
    // copy, not from the last frame, keeps rounding from adding up: a field going from 0 to 31 is
    // 15 at step 5.
    const uint16_t step = uint16_t(v.w.frameIndex % 10 + 1);
    for (uint32_t i = 0; i < v.Pixels(); ++i) {
        const uint32_t a = ReadEffectPixel(v.Aux() + size_t(i) * v.P, v.P);
        const uint32_t t = ReadEffectPixel(v.Target() + size_t(i) * v.P, v.P);
        uint8_t* p = v.frame + size_t(i) * v.P;
        uint32_t out;
        if (v.P == 2) {
            out = uint32_t(BlendChannel(uint8_t(a >> 11), uint8_t(t >> 11), step, 10)) << 11 |
                  uint32_t(BlendChannel(uint8_t((a >> 5) & 63), uint8_t((t >> 5) & 63), step, 10)) << 5 |
                  BlendChannel(uint8_t(a & 31), uint8_t(t & 31), step, 10);
        } else if (v.P == 4) {
            // The top byte is kept from the frame; the loop blends the lower three.
            out = ReadEffectPixel(p, 4) & 0xFF000000u;
            for (int k = 0; k < 3; ++k)
                out |= uint32_t(BlendChannel(uint8_t(a >> (8 * k)), uint8_t(t >> (8 * k)), step, 10)) << (8 * k);
        } else {
            out = uint32_t(BlendChannel(uint8_t(a >> 4), uint8_t(t >> 4), step, 10)) << 4 |
                  BlendChannel(uint8_t(a & 15), uint8_t(t & 15), step, 10);
        }
        WriteEffectPixel(p, v.P, out);
    }
}

// aux and target take the frame; target turns its colours one step.
void TakeFrameAndRotate(ActionFrameView& v) {
    // The frame must still show the end of the previous cycle, since it becomes the start of the
    // next one. The turn is applied to target alone, which leaves aux as the colours to blend
    // from.
    std::memcpy(v.Aux(), v.frame, v.size);
    std::memcpy(v.Target(), v.frame, v.size);
    RotateColours(v.Target(), v.Pixels(), v.P);
}

}  // namespace

// Turns the colours in place. Three turns bring a four-byte pixel back, and two turns a one-byte
// pixel, whose nibbles are swapped.
void RotateColours(uint8_t* pixels, uint32_t count, int bytesPerPixel) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + size_t(i) * bytesPerPixel;
        if (bytesPerPixel == 4) {
            const uint8_t b = p[0], g = p[1], r = p[2];
            p[2] = b, p[1] = r, p[0] = g;
        } else if (bytesPerPixel == 2) {
            const uint32_t v = ReadEffectPixel(p, 2);
            const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
            // Red is widened to green's 6 bits and green narrowed to blue's 5, so green's lowest
            // bit is lost. Pure red 0xF800 becomes 0x07C0, then 0x001F, then 0xF800 again.
            WriteEffectPixel(p, 2, b << 11 | ((r << 1) & 63) << 5 | (g >> 1));
        } else {
            p[0] = uint8_t(p[0] << 4 | p[0] >> 4);
        }
    }
}

// Returns false for numbers of other families, so that the dispatcher goes on searching, and true
// for its own even when nothing is drawn.
bool RunFireStep(EffectContext& context) {
    const uint16_t number = context.settings.number;
    const bool mine = number == 1006 || number == 1007 || (number >= 1012 && number <= 1016);
    if (!mine) return false;
    ActionFrameView v(context);
    EffectWork& w = context.work;
    // The colour actions need a colour board; below RG256Color the picture
    // stands unchanged for the settings frame count.
    if (number != 1014 && number >= 1012 && g_displayImageFormat < 9) return true;
    // The driver compares its index with w.frameCount after the step, so the count set here
    // governs the whole pass.
    if (w.frameIndex == 0) {
        v.SaveToPrevious();
        const uint32_t n = WaitActionFrames(context.settings);
        w.frameCount = n;
        // Rounds up to whole blends of ten frames, always adding at least one frame: 25 becomes
        // 30, and 30 becomes 40.
        if (number == 1015) w.frameCount = (n / 10 + 1) * 10;
        if (number == 1016) {
            // One wipe takes c frames: two of width 0, then 8 more columns a frame. A width of 64
            // gives c = 10, and n = 25 becomes 30 frames.
            const uint32_t c = uint32_t(v.W / 8 + 2);
            w.frameCount = c * (n / c + 1);
        }
        // Starting at one full period gives the same first colour as starting at 0.
        if (number == 1012 || number == 1013) w.phase = v.P == 1 ? 48 : 576;
        if (number == 1013) MarkOutline(v);
    }
    // Tested after the frame 0 setup, which sets the count and saves the picture restored here.
    if (v.LastFrame()) {
        v.RestorePrevious();
        return true;
    }
    switch (number) {
    case 1006: case 1007: FireStep(v, number); break;
    case 1012: SweepStep(v, false); break;
    case 1013: SweepStep(v, true); break;
    case 1014: BarStep(v); break;
    case 1015:
        if (w.frameIndex % 10 == 0) TakeFrameAndRotate(v);
        MeltStep(v);
        break;
    default: {  // 1016
        const uint32_t c = uint32_t(v.W / 8 + 2);
        if (w.frameIndex % c == 0) {
            TakeFrameAndRotate(v);
            w.s3 = -8;
        }
        const int wipe = std::min<int>(std::max<int>(w.s3, 0), v.W);
        for (int y = 0; y < v.H; ++y)
            std::memcpy(v.At(v.frame, 0, y), v.At(v.Target(), 0, y), size_t(wipe) * v.P);
        // The cap keeps s3 within 16 bits on the widest regions, where another 8 would pass 32767.
        w.s3 = int16_t(std::min<int>(w.s3 + 8, 32760));
        break;
    }
    }
    return true;
}

}  // namespace orvix
