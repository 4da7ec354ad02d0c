// Rotations: the flat turns 401-404 (the new picture turns once about its
// centre while it slides in) and the perspective turns 411-420 (it spins,
// tilts and turns in space while it grows to full size).
#include <algorithm>
#include <cmath>

#include "orvix/render/effect_frame_view.h"
#include "orvix/render/effect_shape_tables.h"
#include "orvix/render/effect_steps.h"

namespace orvix {

// One row for each of the effects 411-420: multipliers of the 9-degree frame step for spin, tilt
// and turn. Row 0 (411) spins 9 degrees a frame, row 7 (418) spins 18.
const int8_t TurnAxisTable[10][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 1},
                                     {1, 1, 0}, {1, 1, 1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};

// Sine and cosine in steps of 10 degrees, one entry for each turning frame. Built on the first
// call and shared afterwards.
const std::array<FlatTurn, 36>& FlatTurnTable() {
    static const std::array<FlatTurn, 36> table = [] {
        std::array<FlatTurn, 36> t{};
        for (int k = 0; k < 36; ++k) {
            const double a = 10.0 * k * M_PI / 180.0;
            t[size_t(k)] = {float(std::sin(a)), float(std::cos(a))};
        }
        return t;
    }();
    return table;
}

// Whole degrees 0 to 359, scaled with 3.14154 and not M_PI, so the values differ slightly from
// exact ones: sine[180] is about 0.00005. Another constant could shift rounded pixel positions.
const DegreeSines& DegreeSineTable() {
    static const DegreeSines table = [] {
        DegreeSines t{};
        for (int d = 0; d < 360; ++d) {
            const double a = d * 3.14154 / 180.0;
            t.sine[size_t(d)] = float(std::sin(a));
            t.cosine[size_t(d)] = float(std::cos(a));
        }
        return t;
    }();
    return table;
}

namespace {

// Rounding of the turned positions: down toward zero above 0, one further
// down otherwise.
double TurnRound(double v) { return v > 0 ? std::trunc(v) : std::trunc(v - 1.0); }

// Maps forward: each target pixel is turned by 10 degrees times the frame and then shifted by the
// slide offset. Screen positions that no pixel lands on keep what Clear() left there.
void FlatTurnStep(EffectFrameView& v, int number) {
    EffectWork& w = v.w;
    if (w.frameIndex == 0) {
        v.SavePrevious();
        w.frameCount = 37;
    }
    // Frames 0-35 turn the picture; frame 36, the last of the 37, shows the target directly, free
    // of rounding.
    const int64_t f = v.F();
    if (f >= 36) {
        v.ShowTarget();
        return;
    }
    v.Clear();
    const int64_t hw = v.W / 2, hh = v.H / 2, reach = hh + hw;
    int64_t dx = 0, dy = 0;
    switch (number) {
    // Multiplied before dividing, as f / 36 alone would be 0 in integers. With hw = 100 the offset
    // runs from -100 at frame 0 through -50 at frame 18 to -3 at frame 35.
    case 401: dx = hw * f / 36 - hw; break;
    case 402: dx = hw - hw * f / 36; break;
    case 403: dy = reach - reach * f / 36; break;
    default: dy = reach * f / 36 - reach; break;
    }
    w.s2 = int16_t(std::clamp<int64_t>(dx, -32768, 32767));
    w.s3 = int16_t(std::clamp<int64_t>(dy, -32768, 32767));
    const FlatTurn& t = FlatTurnTable()[size_t(f % 36)];
    const double s = t.sine, c = t.cosine;
    const uint8_t* target = v.Target();
    for (int64_t y = -hh; y < hh; ++y) {
        for (int64_t x = -hw; x < hw; ++x) {
            // TurnRound sends 2.7 to 2 but -10 to -11. At frame 9 (90 degrees) the target point
            // (10, 0) therefore lands at (dx, dy - 11).
            const int64_t X = dx + int64_t(TurnRound(double(x) * c + double(y) * s));
            const int64_t Y = dy + int64_t(TurnRound(double(y) * c - double(x) * s));
            // The slide and the turn both push pixels past the region's edges; without this test
            // the copy would write outside the frame.
            if (X < -hw || X >= hw || Y < -hh || Y >= hh) continue;
            v.CopyPixel(v.At(v.frame, int(X + hw), int(Y + hh)), v.At(target, int(x + hw), int(y + hh)));
        }
    }
}

// The 3 x 3 projective matrix of frame f: centre coordinates of the target
// to homogeneous screen coordinates.
struct Matrix3 {
    double m[3][3];
};

// Scale and angle both follow A = f + 20. At f = 10 the scale is 0.7425 and a multiplier of 1
// gives 270 degrees. At f = 20 they would reach 0.99 and a full 360, where PerspectiveStep
// switches to the plain target.
Matrix3 PerspectiveMatrix(int number, int64_t f) {
    const int64_t A = f + 20;
    const float scale = float(A) * 0.02475f;
    const double k = 0.02083 * double(scale);
    const int8_t* axis = TurnAxisTable[number - 411];
    const DegreeSines& t = DegreeSineTable();
    auto angle = [&](int mult, double* s, double* c) {
        // A runs from 21 to 39 and the multipliers go up to 2, so the product is never negative
        // and the remainder is a valid index.
        const size_t d = size_t((A * 9 * mult) % 360);
        *s = t.sine[d];
        *c = t.cosine[d];
    };
    // u, v, z as linear forms of the centre coordinates (x, y).
    double ux = k, uy = 0, vx = 0, vy = -k, zx = 0, zy = 0;
    double s, c;
    angle(axis[0], &s, &c);  // spin: (u, v)
    // Both results need both old values, hence the temporaries. The three rotations build on each
    // other, so changing their order changes the picture.
    double nu = ux * c - vx * s, nv = ux * s + vx * c;
    ux = nu, vx = nv;
    nu = uy * c - vy * s, nv = uy * s + vy * c;
    uy = nu, vy = nv;
    angle(axis[1], &s, &c);  // tilt: (v, z)
    nv = vx * c - zx * s;
    double nz = vx * s + zx * c;
    vx = nv, zx = nz;
    nv = vy * c - zy * s, nz = vy * s + zy * c;
    vy = nv, zy = nz;
    angle(axis[2], &s, &c);  // turn: (u, z)
    nu = ux * c - zx * s, nz = ux * s + zx * c;
    ux = nu, zx = nz;
    nu = uy * c - zy * s, nz = uy * s + zy * c;
    uy = nu, zy = nz;
    // Projection: column 48 u / (1 - z), row -48 v / (1 - z).
    return Matrix3{{{48.0 * ux, 48.0 * uy, 0.0}, {-48.0 * vx, -48.0 * vy, 0.0}, {-zx, -zy, 1.0}}};
}

// The inverse without its division by the determinant. That common factor cancels when the caller
// divides by the third coordinate: diag(2, 2, 1) becomes diag(2, 2, 4), and x = 6 gives 12 / 4 =
// 3.
Matrix3 Adjugate(const Matrix3& a) {
    const auto& m = a.m;
    Matrix3 r;
    r.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    r.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    r.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    r.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    r.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    r.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    r.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    r.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    r.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return r;
}

// Works backwards from FlatTurnStep: it visits screen positions and looks up the target pixel
// behind each through the inverse matrix, so enlarging or tilting leaves no gaps.
void PerspectiveStep(EffectFrameView& v, int number) {
    EffectWork& w = v.w;
    if (w.frameIndex == 0) {
        v.SavePrevious();
        w.frameCount = 21;
        // Frame 0 is skipped: drawing starts at 1 and runs to 19, then frame 20 shows the target
        // and stops the effect.
        w.frameIndex = 1;
    }
    const int64_t f = v.F();
    if (f >= 20) {
        v.ShowTarget();
        w.running = 0;
        return;
    }
    const Matrix3 inv = Adjugate(PerspectiveMatrix(number, f));
    const auto& g = inv.m;
    const int64_t hw = v.W / 2, hh = v.H / 2;
    const uint8_t* target = v.Target();
    for (int64_t Y = -hh; Y < hh; ++Y) {
        for (int64_t X = -hw; X < hw; ++X) {
            const double x = double(X), y = double(Y);
            const double gx = g[0][0] * x + g[0][1] * y + g[0][2];
            const double gy = g[1][0] * x + g[1][1] * y + g[1][2];
            double d = g[2][0] * x + g[2][1] * y + g[2][2];
            // A picture turned edge-on: the division is kept finite.
            if (std::fabs(d) < 0.00001) d = d < 0 ? -0.00001 : 0.00001;
            const double col = TurnRound(gx / d), row = TurnRound(gy / d);
            uint8_t* dst = v.At(v.frame, int(X + hw), int(Y + hh));
            // Compared as doubles before any cast, because a tiny divisor can produce values too
            // large for an integer. Positions that miss the picture are written as zero,
            // overwriting the previous frame.
            if (col > double(-hw) && col < double(hw) && row > double(-hh) && row < double(hh))
                v.CopyPixel(dst, v.At(target, int(int64_t(col) + hw), int(int64_t(row) + hh)));
            else
                std::memset(dst, 0, size_t(v.P));
        }
    }
}

}  // namespace

// The range checks also guard the table lookup by number - 411. Numbers outside both ranges, such
// as 405-410, return false without drawing.
bool RunRotateStep(EffectContext& context) {
    const int number = context.settings.number;
    EffectFrameView v(context);
    if (number >= 401 && number <= 404)
        FlatTurnStep(v, number);
    else if (number >= 411 && number <= 420)
        PerspectiveStep(v, number);
    else
        return false;
    return true;
}

}  // namespace orvix
