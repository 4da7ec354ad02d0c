// The effect families behind RunEffectStep. Each returns false when the
// number is not one of its own.
#pragma once

#include "orvix/render/effect_context.h"

namespace orvix {

bool RunMoveStep(EffectContext& context);
// 9, 10, 20, 21, 23.
bool RunWaveStep(EffectContext& context);
// 101-127, 201-220, 1017-1026.
bool RunMaskStep(EffectContext& context);
// 301-320.
bool RunZoomStep(EffectContext& context);
// 401-404, 411-420.
bool RunRotateStep(EffectContext& context);
// 501-506.
bool RunBurstStep(EffectContext& context);

}  // namespace orvix
