// The effect families behind RunEffectStep. Each returns false when the
// number is not one of its own.
#pragma once

#include "orvix/render/effect_context.h"

namespace orvix {

bool RunMoveStep(EffectContext& context);

}  // namespace orvix
