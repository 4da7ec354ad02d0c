/*
 * Routes one frame of an effect to the code that draws it, and holds arithmetic that effect steps
 * share. RunEffectStep first checks the context, then settles the few numbers it handles itself,
 * and otherwise asks the step functions in turn until one returns true. Clearing running is how it
 * ends a pass.
 */
#include "orvix/render/effect_dispatch.h"

#include "orvix/render/effect_steps.h"

namespace orvix {

const int16_t EffectSpeedTable[33] = {
    0,   3,   8,   16,  24,  32,  42,  54,  68,  86,  104, 124, 150, 176, 204, 234, 266,
    310, 346, 384, 424, 466, 504, 550, 598, 658, 710, 764, 820, 878, 938, 1000, 0};

uint8_t BlendChannel(uint8_t from, uint8_t to, uint16_t step, uint16_t steps) {
    // From 10 to 20, step 3 of 4 gives 17; from 20 to 10 it gives 13.
    if (step > steps || from == to || steps == 0) return to;
    if (from < to) return uint8_t(from + (uint32_t(to - from) * step) / steps);
    return uint8_t(from - (uint32_t(from - to) * step) / steps);
}

int SpeedForDistance(int distance) {
    // Distance 20 gives 4, the first index whose entry (24) reaches it.
    for (int n = 1; n <= 31; ++n)
        if (EffectSpeedTable[n] >= distance) return n;
    return 32;
}

int NextSpeed(int remaining, int speed) {
    if (speed < 0 || speed > 32) return speed;
    return remaining < EffectSpeedTable[speed] ? speed - 1 : speed;
}

void RunEffectStep(EffectContext& context) {
    EffectWork& w = context.work;
    if (w.frameCount == 0 || !EffectContextReady(context)) {
        w.running = 0;
        return;
    }
    const uint16_t number = context.settings.number;
    // running stays set, because the simulation driver ends this wait by its own counter.
    if (number == EFFECT_PLAIN_WAIT) return;
    if (number == EFFECT_ANIMATED_PICTURE || number == EFFECT_REPEATED_ITEM) {
        TileSourceStep(context);
        return;
    }
    if (RunMoveStep(context)) return;
    if (RunWaveStep(context)) return;
    if (RunMaskStep(context)) return;
    if (RunZoomStep(context)) return;
    if (RunRotateStep(context)) return;
    if (RunBurstStep(context)) return;
    if (RunWipeStep(context)) return;
    if (RunWaitActionStep(context)) return;
    if (RunFireStep(context)) return;
    if (RunPanZoomStep(context)) return;
    // No step for this number (7001 included: the driver draws clocks).
    w.running = 0;
}

}  // namespace orvix
