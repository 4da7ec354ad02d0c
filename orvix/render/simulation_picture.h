// What the simulation window shows, without any window: its layout (zoom,
// picture and default size, title), the colour each LED takes in each board
// format, and the magnified LED picture with its module grid. The window in
// ui/ only puts the result on screen, so all of this is tested headless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

// An 8-bit-per-channel colour.
struct LedRgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const LedRgb&) const = default;
};

// Board geometry and display options as the editor settings give them.
struct SimulationGeometry {
    int boardWidth = 256;   // PANELX
    int boardHeight = 64;   // PANELY
    int moduleWidth = 16;   // MODULEX
    int moduleHeight = 16;  // MODULEY
    int zoomX = 1;          // DOTX
    int zoomY = 1;          // DOTY
    bool grid = false;      // BOARDLINE
    bool operator==(const SimulationGeometry&) const = default;
};

// Largest zoom the window takes, and the largest side of the magnified
// picture (a zoom that would make it larger is lowered).
inline constexpr int kSimulationMaxZoom = 32;
inline constexpr int kSimulationMaxPictureSide = 32767;
// Largest magnified picture in pixels; a larger board is shown at a lower
// zoom, and one that is still too large is not painted (its LEDs stay dark).
inline constexpr int64_t kSimulationMaxPicturePixels = int64_t(32) << 20;

struct SimulationLayout {
    SimulationGeometry geometry;  // after clamping
    int pictureWidth = 0;         // LED pixels plus grid lines
    int pictureHeight = 0;
    int defaultWidth = 0;         // the window's default client size
    int defaultHeight = 0;
    std::string title;            // "192 x 64(6, 4)-300%"
};

// Brings the settings into range before anything is made: board sides to
// 1..32767, module sides to 1..the board side, zooms to 1..kSimulationMaxZoom
// (and lower when the magnified picture would pass kSimulationMaxPictureSide).
// A board wider than the screen is shown at zoom 1 in a window of half the
// board plus 10 pixels.
SimulationLayout ComputeSimulationLayout(SimulationGeometry geometry, int screenWidth);

// Colour of one LED of canvas value `p` in board format `format`;
// `firstLed`, `secondLed` are the COLORREF (0x00BBGGRR) LED colours of
// one- and two-colour boards. An unknown format gives black.
LedRgb LedColour(uint16_t format, uint32_t p, uint32_t firstLed, uint32_t secondLed);

// Colour of the module grid lines in a format.
LedRgb GridColour(uint16_t format);

struct LedPictureInput {
    const uint8_t* canvas = nullptr;  // canvas form, rows top first, no padding
    int canvasWidth = 0;
    int canvasHeight = 0;
    uint16_t format = 0;
    uint32_t firstLed = 0x0000FF;
    uint32_t secondLed = 0x00FF00;
    bool jitter = false;       // shake the picture by up to 2 pixels
    uint32_t jitterSeed = 1;
};

// Builds the magnified picture: layout.pictureWidth x zoomX by
// layout.pictureHeight x zoomY pixels of 3 bytes (red, green, blue), rows
// top first, no padding; every LED a zoomX x zoomY block, grid lines one
// LED wide. `out` is resized and reused. A canvas smaller than the board
// leaves the missing LEDs black. Returns false (out empty) when the layout
// has no picture or a larger one than kSimulationMaxPicturePixels.
bool BuildLedPicture(const SimulationLayout& layout, const LedPictureInput& input, std::vector<uint8_t>& out);

// Converts only canvas rows firstRow..lastRow of a picture BuildLedPicture
// made from the same layout (the rest of `out` stays as it is). `top` and
// `height` give the picture's pixel rows that were written. False, with
// nothing written, when `out` is not such a picture or the input shakes
// (a shaken picture is made whole).
bool UpdateLedPictureRows(const SimulationLayout& layout, const LedPictureInput& input, int firstRow, int lastRow,
                          std::vector<uint8_t>& out, int& top, int& height);

// Picture column of canvas column `x` (grid lines follow every module
// width, counted from the left), or -1 when it falls outside the picture.
int LedPictureColumn(const SimulationLayout& layout, int x);
// Picture row of canvas row `y` (grid lines follow every module height,
// counted from the bottom), or -1 when it falls outside the picture.
int LedPictureRow(const SimulationLayout& layout, int y);

}  // namespace orvix
