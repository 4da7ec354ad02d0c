// The one entry of the frame driver into the effect steps, and the small
// helpers several effect families share.
#pragma once

#include <cstdint>

#include "orvix/render/effect_context.h"

namespace orvix {

// Draws frame work.frameIndex of the context's effect into the region
// frame. A frame count of 0, an unknown number or a context without its
// buffers ends the pass (running cleared) without touching the frame.
void RunEffectStep(EffectContext& context);

// Distances below which a movement of n pixels a frame slows to n - 1,
// index 1..31, with the terminating 0 at index 32.
extern const int16_t EffectSpeedTable[33];

// The channel value at step `step` of `steps` between two values, rounded
// toward `from`.
uint8_t BlendChannel(uint8_t from, uint8_t to, uint16_t step, uint16_t steps);
// Starting speed of a decelerating movement over `distance` pixels.
int SpeedForDistance(int distance);
// Speed for the next frame when `remaining` pixels are left.
int NextSpeed(int remaining, int speed);

}  // namespace orvix
