// Headless runs of any effect: a board, a region, a generated source
// picture and a format in; every frame the driver hands out comes back to a
// callback. Used by the effect harness program, the regression tables of
// the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvix/render/board_image.h"
#include "orvix/render/effect_context.h"
#include "orvix/render/effect_driver.h"

namespace orvix {

struct EffectHarnessSpec {
    uint16_t format = 32;
    int boardWidth = 64;
    int boardHeight = 32;
    int regionX = 0;
    int regionY = 0;
    int regionWidth = 64;
    int regionHeight = 32;
    int sourceWidth = 64;
    int sourceHeight = 32;
    uint32_t sourceSeed = 1;  // pattern of the new picture
    uint32_t boardSeed = 2;   // pattern already on the board (0: black)
    uint16_t number = 0;
    uint16_t frames = 30;
    uint16_t delay = 30;
    uint8_t repeatLowByte = 0;
    uint32_t maxFrames = 100000;  // the run stops after this many frames
    // When set, the source is this picture converted into the format (as
    // an item's picture is); the source size and seed are then not used.
    const BoardImage* picture = nullptr;
    // 10001 and 10002: the frames of an animated picture, rendered again
    // for every frame of the pass (frame i shows picture i modulo their
    // count; 10002 plays their count per pass). Empty: the source stands.
    std::vector<BoardImage> animation;
    // 10001 and 10002: renders the item's frame i into the context's
    // source, as the player's worker does for animations and movies
    // (takes the place of `animation`).
    std::function<EffectItemFrame(EffectContext&, uint32_t)> renderItem;
    // 8001: the path of the pan and zoom (null: the whole region, 30 ms).
    std::optional<PanZoomPath> panZoom;
    // 7001: the clock words and the drawing of each clock frame (null:
    // the region keeps its picture).
    uint16_t clockStyle = 0;
    uint16_t clockSeconds = 0;
    std::function<void(EffectContext&)> drawClock;
    // Plays the pass with the effect preview's driver, as a preview's Play
    // does: the old picture is black.
    bool preview = false;
};

// Fills a canvas-form picture with a deterministic pattern of values valid
// in the format (a seed of 0 gives black).
void FillEffectTestPattern(uint8_t* pixels, int width, int height, uint16_t format, uint32_t seed);

// Runs one pass; onFrame sees the context after each frame (the canvas
// holds the frame). False with a message when the geometry is refused.
// onStart sees the context once it is set up, before the first frame (the
// region frame holds the starting picture, target the new picture).
bool RunEffectHarness(const EffectHarnessSpec& spec,
                      const std::function<void(const EffectContext&, uint32_t frame)>& onFrame,
                      std::string* error = nullptr,
                      const std::function<void(const EffectContext&)>& onStart = {});

// Per-frame CRC-32 (the zlib polynomial) of the canvas.
std::vector<uint32_t> EffectFrameHashes(const EffectHarnessSpec& spec, std::string* error = nullptr);

uint32_t EffectCrc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// The regression geometries of the move and scroll effects: a 1-byte
// board with a small source, a 2-byte board with a wide and high source,
// and a 3 x 2 region on a 4-byte board (slow delay: effect 1 glides).
inline constexpr int kMoveGoldenGeometries = 3;
extern const uint16_t kMoveGoldenEffects[20];
EffectHarnessSpec MoveGoldenSpec(int geometry, uint16_t number);
// The wave, bounce, cylinder, mask, enlarge and reduce, rotation and burst
// effects, played at the same geometries.
std::vector<uint16_t> PictureGoldenEffects();

// The regression geometries of the transitions, fades, wait actions, fire
// and background actions and pan and zoom: a one-byte colour board (RG256)
// with a smaller source, a two-byte board with a larger source, and a
// 3 x 2 region on a four-byte board. Each number's path, frame count and
// delay are part of the pass description, so a test and the harness run the same pass.
inline constexpr int kTransitionGoldenGeometries = 3;
extern const uint16_t kTransitionGoldenEffects[38];
EffectHarnessSpec TransitionGoldenSpec(int geometry, uint16_t number);

// The canvas as 8-bit RGB triples, the way the board lights each pixel.
std::vector<uint8_t> CanvasToRgb(const EffectCanvas& canvas, uint16_t format);

}  // namespace orvix
