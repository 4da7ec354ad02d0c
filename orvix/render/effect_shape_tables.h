// The constant tables of the wave, mask, enlarge, rotation and burst
// effects, open to the tests.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace orvix {

// Height of the bouncing picture per frame, percent of the region height.
extern const int16_t BounceTable[14];

// Scale per frame of the enlarge (entry f) and reduce (entry 19 - f) steps.
extern const float ZoomScaleTable[20];

// Sine and cosine of 10 x k degrees.
struct FlatTurn {
    float sine, cosine;
};
const std::array<FlatTurn, 36>& FlatTurnTable();

// Sines and cosines of whole degrees with 3.14154 standing for pi.
struct DegreeSines {
    std::array<float, 360> sine, cosine;
};
const DegreeSines& DegreeSineTable();

// Multipliers of the angle step (spin, tilt, turn) of 411-420.
extern const int8_t TurnAxisTable[10][3];

// One 4 x 4 piece of a burst tile: start, end (start + 10 steps), velocity.
struct BurstPiece {
    int8_t startX, startY, endX, endY;
    float vx, vy;
};
const std::array<std::array<BurstPiece, 16>, 6>& BurstTable();

// A pattern mask: mw x mh level values, each below the level count.
struct EffectMask {
    const char* name;
    uint8_t width, height, levels;
    const uint8_t* values;  // width * height, row after row
    uint8_t At(int x, int y) const { return values[y * width + x]; }
};
enum EffectMaskId : uint8_t {
    MASK_WATERDROP, MASK_CIRCLE, MASK_DIAMOND, MASK_LASER, MASK_FAN,
    MASK_SPIRAL, MASK_BLOCK_SPIRAL, MASK_PINWHEEL, MASK_ROUND_SPIRAL, MASK_CHECK,
    MASK_RINGS, MASK_CURTAIN, MASK_STAR, MASK_WINDMILL, MASK_FLOWER,
    MASK_V_CURTAIN, MASK_PATCH_SPIRAL, MASK_TRIANGLES, MASK_BRICKS, MASK_QUADRANTS,
    kEffectMaskCount
};
const EffectMask& GetEffectMask(EffectMaskId id);

// What a mask member of the pattern groups plays: its mask, level offset
// and kind.
enum class MaskKind : uint8_t { Growing, Shrinking, Tiled, Background };
struct MaskMember {
    EffectMaskId mask;
    int16_t offset;
    MaskKind kind;
};
// False for a number that is not a mask member (101 included).
bool FindMaskMember(int number, MaskMember* member);

}  // namespace orvix
