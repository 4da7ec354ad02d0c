// The effect families behind RunEffectStep. Each returns false when the
// number is not one of its own.
#pragma once

#include <cstdint>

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

// Transitions, fades, wait actions, fire and backgrounds, pan and zoom.
bool RunWipeStep(EffectContext& context);        // 601-616, 621, 622, 701-703
bool RunWaitActionStep(EffectContext& context);  // 1001-1005, 1008-1011
bool RunFireStep(EffectContext& context);        // 1006, 1007, 1012-1016
bool RunPanZoomStep(EffectContext& context);     // 8001

// Copies the rectangle from the target into the region frame, clipped to
// the region.
void CopyTargetRect(EffectContext& context, int x, int y, int w, int h);
// The 16 basic colours of a display format and the entry a colour counter
// selects.
uint32_t BasicPaletteValue(uint16_t format, int index);
int ColourIndex(uint16_t format, int n);
// Position i of the clockwise border walk from the top left corner, ring r
// pixels inside the edge; false where the ring has no pixel there.
bool NeonRingPixel(int W, int H, int i, int r, int& x, int& y);
// Stars of the twinkling action over a W x H region.
int StarCount(int W, int H);
// Frames of a wait action: the settings frame count as tenths of a second
// at the settings delay (the catalogue's when the delay is 0), at least 1.
uint32_t WaitActionFrames(const EffectSettings& settings);
// Frame 0 keeps the picture and sets the frame count; the last frame puts
// the picture back and returns false (nothing more to draw).
bool BeginWaitAction(EffectContext& context);
// Turns the colours of `count` pixels one step (red from blue, green from
// red, blue from green; one-byte pixels swap their nibbles).
void RotateColours(uint8_t* pixels, uint32_t count, int bytesPerPixel);
// The ease delays of pan and zoom (ms, ended by 0), the planner (returns
// the frame count, 0 for a duration of 0) and the delay of a frame.
extern const int32_t PanEaseTable[6];
uint32_t PlanPanZoom(const PanZoomPath& path, PanZoomState& state);
int32_t PanZoomFrameDelay(const PanZoomState& state, uint32_t frame);

}  // namespace orvix
