// Bursts 501-506: the old picture breaks into 4 x 4 pieces that fly apart
// within their 16 x 16 tiles, and the new picture's pieces gather again.
#include <algorithm>
#include <cmath>

#include "orvix/render/effect_frame_view.h"
#include "orvix/render/effect_shape_tables.h"
#include "orvix/render/effect_steps.h"

namespace orvix {

namespace {

// Velocities of "Exp1", in piece order (column, row).
const float kExp1Velocity[16][2] = {
    {1.2f, 1.6f},   {-0.8f, 0.8f},  {0.8f, 0.8f},   {-1.6f, 1.2f},
    {1.6f, -0.4f},  {0.4f, 1.2f},   {-0.8f, 1.2f},  {-0.8f, 1.2f},
    {1.2f, -1.2f},  {1.2f, -0.4f},  {-0.8f, -1.2f}, {-1.6f, -0.8f},
    {0.8f, -1.6f},  {1.2f, 0.0f},   {-1.2f, 0.0f},  {-1.6f, -0.8f}};

// The point of the tile every piece of 502-506 flies to in ten steps.
const int8_t kGatherPoint[5][2] = {{6, 6}, {0, 0}, {12, 0}, {0, 12}, {12, 12}};

// Piece k starts at column k % 4 and row k / 4 of its tile, in steps of 4 pixels. Row 0 takes its
// speeds from kExp1Velocity; the others divide the way to their gather point by ten, so piece 5 of
// 502 goes from 4 to 6 at 0.2 a step.
std::array<std::array<BurstPiece, 16>, 6> MakeBurstTable() {
    std::array<std::array<BurstPiece, 16>, 6> table{};
    for (int e = 0; e < 6; ++e) {
        for (int k = 0; k < 16; ++k) {
            BurstPiece& p = table[size_t(e)][size_t(k)];
            p.startX = int8_t((k % 4) * 4);
            p.startY = int8_t((k / 4) * 4);
            if (e == 0) {
                p.vx = kExp1Velocity[k][0];
                p.vy = kExp1Velocity[k][1];
            } else {
                p.vx = float(kGatherPoint[e - 1][0] - p.startX) / 10.0f;
                p.vy = float(kGatherPoint[e - 1][1] - p.startY) / 10.0f;
            }
            // The position after ten steps, which may lie outside the tile: piece 0 of 501 ends at
            // (12, 16), where BurstStep's clipping hides it.
            p.endX = int8_t(p.startX + int(std::trunc(10.0f * p.vx)));
            p.endY = int8_t(p.startY + int(std::trunc(10.0f * p.vy)));
        }
    }
    return table;
}

void BurstStep(EffectFrameView& v, const std::array<BurstPiece, 16>& pieces) {
    EffectWork& w = v.w;
    if (w.frameIndex == 0) {
        v.SavePrevious();
        w.frameCount = 31;
        w.s2 = int16_t((v.W + 15) / 16);
        w.s3 = int16_t((v.H + 15) / 16);
    }
    const int64_t f = v.F();
    // Moved pieces leave gaps that must be black, and the OR of one-byte pixels below needs zeros
    // to start from.
    v.Clear();
    // The distance flown: it grows from 0 to 10 by frame 10, stays at 10 until frame 20, then
    // falls from 9 at frame 21 to 0 at frame 30. The source changes at frame 21, while the pieces
    // are still apart, and frame 30 shows the new picture whole.
    const int g = int(std::clamp<int64_t>(f <= 20 ? f : 30 - f, 0, 10));
    const uint8_t* from = f <= 20 ? v.Previous() : v.Target();
    const int tilesX = (v.W + 15) / 16, tilesY = (v.H + 15) / 16;
    for (const BurstPiece& p : pieces) {
        // Truncation is towards zero: 3 steps at -0.8 give -2, so a piece starting at 4 stands at
        // 2.
        const int dx = p.startX + int(std::trunc(float(g) * p.vx));
        const int dy = p.startY + int(std::trunc(float(g) * p.vy));
        for (int r = 0; r < 4; ++r) {
            // Pieces are cut at the tile border, so they never spill into a neighbouring tile.
            if (dy + r < 0 || dy + r > 15) continue;
            for (int c = 0; c < 4; ++c) {
                if (dx + c < 0 || dx + c > 15) continue;
                for (int ty = 0; ty < tilesY; ++ty) {
                    const int sy = 16 * ty + p.startY + r, ny = 16 * ty + dy + r;
                    // The last tiles may be only partly inside the region, so source and
                    // destination are tested separately.
                    if (sy >= v.H || ny >= v.H) continue;
                    for (int tx = 0; tx < tilesX; ++tx) {
                        const int sx = 16 * tx + p.startX + c, nx = 16 * tx + dx + c;
                        if (sx >= v.W || nx >= v.W) continue;
                        uint8_t* d = v.At(v.frame, nx, ny);
                        const uint8_t* s = v.At(from, sx, sy);
                        // One-byte pixels of overlapping pieces mix.
                        if (v.P == 1)
                            *d |= *s;
                        else
                            v.CopyPixel(d, s);
                    }
                }
            }
        }
    }
    if (f >= 30) w.running = 0;
}

}  // namespace

// Built once on the first call; the returned reference stays valid until the program ends.
const std::array<std::array<BurstPiece, 16>, 6>& BurstTable() {
    static const auto table = MakeBurstTable();
    return table;
}

bool RunBurstStep(EffectContext& context) {
    const int number = context.settings.number;
    if (number < 501 || number > 506) return false;
    EffectFrameView v(context);
    BurstStep(v, BurstTable()[size_t(number - 501)]);
    return true;
}

}  // namespace orvix
