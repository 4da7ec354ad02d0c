// The effect engine's state record and the buffer operations around it.
//
// One EffectContext holds everything an effect pass needs: the board-sized
// canvas the window shows, the region of the canvas the current item plays
// in, the frame the steps draw into, the item's picture and a work area
// with the per-step buffers and counters. Nothing is shared between
// contexts, so the simulation and any number of previews run at once.
//
// The owner creates and frees the buffers on its user-interface thread
// while no worker runs on the context. Sizes are checked before anything is
// allocated: an empty or oversized board or region is refused, and a
// context whose buffers are missing or disagree in size never runs a pass.
#pragma once

#include <cstdint>
#include <memory>

#include "orvix/model/scenario_item.h"
#include "orvix/render/board_image.h"
#include "orvix/render/effect_catalogue.h"
#include "orvix/render/image_format.h"
#include "orvix/render/pixel_buffer.h"

namespace orvix {

// Largest board or region side the engine takes: the board formats keep
// sizes in signed 16-bit fields. In memory every size is 32-bit.
inline constexpr int kEffectMaxSide = 32767;
// Largest canvas or frame in bytes.
inline constexpr uint64_t kEffectMaxBytes = uint64_t(1) << 28;

// The picture of the whole board.
struct EffectCanvas {
    uint16_t valid = 0;
    int32_t delay = 30;         // ms the driver waits per frame
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t widthBlocks = 0;    // width / 16
    int32_t heightBlocks = 0;   // height / 16
    uint32_t size = 0;          // rowBytes * height
    uint32_t words = 0;         // size / 4
    std::unique_ptr<uint8_t[]> pixels;  // size + rowBytes + 16 bytes
    uint8_t jitter = 0;         // the painter shakes the picture when set
};

// Where the region frame sits on the canvas.
struct EffectRegion {
    uint16_t valid = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int16_t reserved[2] = {0, 0};
};

// Per-context random numbers for the effects that scatter pixels: a linear
// congruential generator with a 15-bit output (0..32767), seeded with a
// fixed value by the frame drivers at the start of every pass, so every pass
// is reproducible frame by frame.
class EffectRandom {
public:
    static constexpr uint32_t kDefaultSeed = 1;
    explicit EffectRandom(uint32_t seed = kDefaultSeed) : m_state(seed) {}
    void Seed(uint32_t seed) { m_state = seed; }
    int Next() {
        m_state = m_state * 1103515245u + 12345u;
        return int((m_state >> 16) & 0x7FFF);
    }

private:
    uint32_t m_state;
};

// The pan and zoom plan of effect 8001 (one per context, so the simulation
// and a preview may pan at the same time).
struct PanZoomState {
    int32_t easeCount = 0;     // ease entries used at each end
    int32_t easeSkip = 0;      // ease entries skipped at the start of the table
    int32_t cruiseFrames = 0;  // frames at the cruise delay
    int32_t moveFrames = 0;    // frames of the move
    int32_t stepPixels = 0;    // pixels per frame along the dominant edge
    float incLeft = 0, incTop = 0, incRight = 0, incBottom = 0;  // per frame
    float delayScale = 1.0f;   // applied to every frame delay
    float cruiseDelay = 20.0f;
};

// The work area of the effect steps.
struct EffectWork {
    std::unique_ptr<uint8_t[]> previous;  // the old picture under the region
    std::unique_ptr<uint8_t[]> target;    // the source centred into the region
    std::unique_ptr<uint8_t[]> aux;
    std::unique_ptr<uint8_t[]> map;
    int8_t sine[128] = {};
    float stepF = 0;
    float stepF2 = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    uint32_t size = 0;
    uint32_t words = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    uint32_t frameCount = 0;
    uint32_t frameIndex = 0;
    int16_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    int16_t starX[32] = {};
    int16_t starY[32] = {};
    int16_t starShape[32] = {};
    int16_t starColour[32] = {};
    uint16_t phase = 0;
    int16_t direction = 0;
    uint8_t running = 0;
    uint8_t bytesPerPixel = 1;
    int8_t repeatCount = 0;
    uint8_t edgeColour[4] = {};
    std::unique_ptr<uint8_t[]> heat;
    std::unique_ptr<uint8_t[]> shade;
    std::unique_ptr<int16_t[]> columnMap;
    int32_t halfTurn = 0;
    PanZoomState panZoomState;

    // Sizes of the blocks above as allocated, so every access can be
    // checked against them.
    uint32_t bufferBytes = 0;  // previous, target, aux
    uint32_t mapBytes = 0;
    uint32_t heatBytes = 0;
    uint32_t auxBytes = 0;        // aux (the cylinder strip makes it larger)
    uint32_t columnMapCount = 0;  // entries of columnMap
    uint32_t shadeBytes = 0;
};

struct EffectContext {
    EffectCanvas canvas;
    PixelBuffer regionFrame;
    EffectRegion region;
    PixelBuffer source;
    EffectSettings settings;
    uint16_t clockStyle = 0;
    uint16_t clockSeconds = 0;
    PanZoomPath panZoom;
    EffectWork work;
    EffectRandom random;
};

// The simulation window's context.
extern EffectContext g_simEffectContext;

// Creation and release. InitEffectCanvas returns false, leaving the canvas
// empty, for sizes outside 1..kEffectMaxSide or beyond kEffectMaxBytes, or
// when memory runs out. The region frame and the source are made by
// InitRegionFrame and InitSourceImage of the pixel buffers.
bool InitEffectCanvas(EffectContext& context, int width, int height, uint16_t format);
void FreeEffectCanvas(EffectCanvas& canvas);
void SetEffectRegion(EffectRegion& region, int x, int y, int width, int height);
// Clips the region to the canvas; false when nothing of it is left.
bool FitEffectRegion(const EffectCanvas& canvas, EffectRegion& region);
// Sets up the work area for the region (pixel size from
// g_displayImageFormat): buffers, sine table, scratch, the old picture.
// False, with the work area freed, for an empty or oversized region.
bool InitEffectWorkArea(const EffectCanvas& canvas, const EffectRegion& region, EffectWork& work);
void FreeEffectWorkArea(EffectWork& work);
// Frees every buffer of the context.
void FreeEffectContext(EffectContext& context);

// Note the argument order: delay before frames.
void SetEffect(EffectSettings& settings, uint16_t number, uint16_t delay, uint16_t frames);
void InitPanZoomFromRegion(PanZoomPath& path, const EffectRegion& region);
void ResetPanZoom(EffectContext& context);

// The one-period sine table of the work area, 3.14 standing for pi.
void FillEffectSineTable(int8_t (&sine)[128]);

// True when the region frame and work area exist and agree in size, so a
// pass may run.
bool EffectContextReady(const EffectContext& context);

void CentreSourceInTarget(EffectContext& context);
int16_t EffectMaxWidth(const EffectContext& context);
int16_t EffectMaxHeight(const EffectContext& context);
void BlitRegionToCanvas(EffectContext& context);
// Step of 10001 and 10002: repeats the source across the region frame.
void TileSourceStep(EffectContext& context);

}  // namespace orvix
