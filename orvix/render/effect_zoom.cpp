// Enlarge (301-310) and reduce (311-320): the new picture grows from a
// small copy, or shrinks from a magnified one, to full size over the old
// picture, anchored at the centre, a corner or an edge. Ten frames each.
#include <algorithm>
#include <cmath>

#include "orvix/render/effect_frame_view.h"
#include "orvix/render/effect_shape_tables.h"
#include "orvix/render/effect_steps.h"

namespace orvix {

const float ZoomScaleTable[20] = {0.075085f, 0.100113f, 0.133484f, 0.177979f, 0.237305f,
                                  0.316406f, 0.421875f, 0.5625f,   0.75f,     1.0f,
                                  1.0f,      1.25f,     1.5625f,   1.953125f, 2.441406f,
                                  3.051758f, 3.814697f, 4.768372f, 5.960464f, 7.450581f};

namespace {

enum class Anchor { Centre, TopLeft, TopRight, BottomLeft, BottomRight };

struct ZoomMember {
    Anchor anchor;
    bool scaleX, scaleY;
};

// Members in number order from 301 (and 311).
const ZoomMember kZoomMembers[10] = {
    {Anchor::Centre, true, true},       {Anchor::Centre, true, false},
    {Anchor::TopLeft, true, true},      {Anchor::TopRight, true, true},
    {Anchor::BottomLeft, true, true},   {Anchor::BottomRight, true, true},
    {Anchor::TopLeft, true, false},     {Anchor::TopRight, true, false},
    {Anchor::TopLeft, false, true},     {Anchor::BottomRight, false, true},
};

int RoundHalfAway(double v) { return int(std::round(v)); }

void ZoomStep(EffectFrameView& v, bool enlarge, const ZoomMember& m) {
    if (v.w.frameIndex == 0) {
        v.SavePrevious();
        v.w.frameCount = 10;
    }
    const int64_t f = std::min<int64_t>(v.F(), 9);
    v.RestorePrevious();
    const double s = double(ZoomScaleTable[enlarge ? f : 19 - f]);
    const double sx = m.scaleX ? s : 1.0, sy = m.scaleY ? s : 1.0;
    const uint8_t* target = v.Target();
    const int W = v.W, H = v.H;
    if (m.anchor == Anchor::Centre) {
        // Both halves are walked to the far edge, so an odd width or
        // height has its last column or row drawn too.
        const int hw = W / 2, hh = H / 2;
        for (int i = -hh; i <= H - hh - 1; ++i) {
            const int my = RoundHalfAway(i / sy);
            if (my < -hh || my > H - hh - 1) continue;
            for (int j = -hw; j <= W - hw - 1; ++j) {
                const int mx = RoundHalfAway(j / sx);
                if (mx < -hw || mx > W - hw - 1) continue;
                v.CopyPixel(v.At(v.frame, j + hw, i + hh), v.At(target, mx + hw, my + hh));
            }
        }
        return;
    }
    const bool fromRight = m.anchor == Anchor::TopRight || m.anchor == Anchor::BottomRight;
    const bool fromBottom = m.anchor == Anchor::BottomLeft || m.anchor == Anchor::BottomRight;
    for (int i = 0; i < H; ++i) {
        const double ry = std::trunc(i / sy + 0.5);
        if (ry >= H) continue;
        const int my = int(ry);
        const int dy = fromBottom ? H - 1 - i : i, ty = fromBottom ? H - 1 - my : my;
        for (int j = 0; j < W; ++j) {
            const double rx = std::trunc(j / sx + 0.5);
            if (rx >= W) continue;
            const int mx = int(rx);
            const int dx = fromRight ? W - 1 - j : j, tx = fromRight ? W - 1 - mx : mx;
            v.CopyPixel(v.At(v.frame, dx, dy), v.At(target, tx, ty));
        }
    }
}

}  // namespace

bool RunZoomStep(EffectContext& context) {
    const int number = context.settings.number;
    if (number < 301 || number > 320) return false;
    EffectFrameView v(context);
    const bool enlarge = number <= 310;
    ZoomStep(v, enlarge, kZoomMembers[(number - 301) % 10]);
    return true;
}

}  // namespace orvix
