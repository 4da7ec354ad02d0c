// Item rendering without a window: turns one scenario item into the picture
// the simulation plays (and the board data compile stores). Pictures,
// character lines, built-in pictures, colours, texts, rich texts, GIF
// animations, movies, external-information samples and the counters
// (accident-free, D-DAY, departments) drawn in the program's digit glyphs;
// clocks have RenderClock.
//
// Everything the rendering reads besides the item comes in an
// ItemRenderEnvironment: the region size, folders, the package list, tab
// positions, the board values (a snapshot the main frame takes from the
// board link) and the wall clock. Nothing here holds state between calls,
// so renderings run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "orvix/model/scenario_item.h"
#include "orvix/render/board_image.h"
#include "platform/picture.h"

namespace orvix {

class CImagePackageList;

// The board's values that counters and department items show.
struct SimulationBoardValues {
    // The accident-free record: twelve 32-bit numbers, number 1 first
    // (target units and billions, achieved units and billions, increment
    // per day, -, expected date, start date, unit flag, reference date, -, -).
    std::array<int32_t, 12> noAccident{};
    // The 32 department records as the board stores them (64 bytes each:
    // name 32, target, achieved, increment, expected date, start date,
    // unit flag, reference date, 4 kept).
    static constexpr size_t kDepartmentCount = 32;
    static constexpr size_t kDepartmentBytes = 64;
    std::array<std::array<uint8_t, kDepartmentBytes>, kDepartmentCount> departments{};
    // The external-information block of application type 4.
    static constexpr size_t kExternalBlockBytes = 1560;
    std::array<uint8_t, kExternalBlockBytes> externalBlock{};
    int appType = 0;  // the editor's APPTYPE
    int appMode = 0;  // the editor's APPMODE
};

// Local wall time with milliseconds; tests and benchmarks inject their own.
struct WallTime {
    std::time_t seconds = 0;  // since the epoch
    int milliseconds = 0;
};
using WallClock = std::function<WallTime()>;
WallTime SystemWallTime();

struct ItemRenderEnvironment {
    int regionWidth = 0;   // the region the item plays in
    int regionHeight = 0;
    std::string fontDir;           // the digit glyph folder ("font/"), with its separator
    std::string imagePackageDir;   // the package folder ("ipack/"), with its separator
    const CImagePackageList* imagePackages = nullptr;
    std::vector<uint32_t> tabPositions;  // text tab stops
    SimulationBoardValues boardValues;
    WallClock clock;  // null: the system clock
};

struct ItemRenderResult {
    bool fileOk = true;  // false only for a movie whose file cannot be read
    bool made = false;   // false: nothing was made, the shown picture stays
    bool jitter = false; // ".kif" and built-in pictures shake on the simulated board
};

// The item's 24-bit picture (bottom-up BGR, Picture's layout). For
// animations and movies `frameIndex` picks the frame, and the item's effect
// words are rewritten (10001 with the GIF's frames and delay, 10002 with the
// movie's; a movie's frame count above 65535 keeps its high word in
// effect.reserved).
ItemRenderResult RenderItemPicture(ScenarioItem& item, int frameIndex, const ItemRenderEnvironment& env,
                                   Picture& picture);

// RenderItemPicture packed into a single-frame board picture in `format`
// (kind 256 for an animation with more than one frame, 3 for a built-in
// picture, 1 otherwise), packed as the board data pack it (Mono at one bit
// a dot). An unknown format gives a zeroed block of the right size.
ItemRenderResult RenderItem(ScenarioItem& item, uint16_t format, int frameIndex, const ItemRenderEnvironment& env,
                            BoardImage& out);

// Inserts "," into a number text for kinds 0 and 1: numberFormat bits 0-1
// equal to 1 before every group of three digits from the right, 2 before
// every group of four. Returns the count of commas inserted.
uint8_t InsertThousandsSeparators(std::string& text, int8_t kind, uint8_t numberFormat);

// The value texts of the counters at a moment (CP949).
std::string NoAccidentValueText(const NoAccidentBlock& block, const SimulationBoardValues& values, std::time_t now);
std::string DDayValueText(const DDayBlock& block, std::time_t now);
std::string DepartmentValueText(const DepartmentBlock& block, const SimulationBoardValues& values, std::time_t now);

// The counter dialogs' digit sample: a black canvas `width` wide and as high
// as the size index's glyphs (an index out of table reads as 0), with the
// CP949 text drawn right-aligned from the glyph files of `fontDir` in
// `colorRef`, as the board data draw counters. A missing glyph leaves a gap
// of nothing (the next character takes its place).
bool DrawDigitSample(const std::string& fontDir, int sizeIndex, const std::string& cp949Text, int width,
                     uint32_t colorRef, Picture& out);

// ---- clocks ---------------------------------------------------------------

// The clock text of a display format at a moment (UTF-8); `blinkOn`
// chooses ":" or a space for the blinking separator.
std::string ClockText(uint8_t displayFormat, const std::tm& local, int tenths, bool blinkOn);

// The clock picture of a style word at a moment: the text in "굴림"
// (string 61526) at 11 x (size index + 1) points, a trailing "AM"/"PM" at
// half size (top for AM, bottom for PM), doubled in width with bit 7.
bool RenderClockPicture(uint16_t clockStyle, const std::tm& local, int tenths, bool blinkOn, Picture& picture);

struct EffectContext;
// One frame of the clock item being played on `context` (its clockStyle,
// clockSeconds, settings and frameIndex): the picture packed into
// `rendered` in `format`, converted into the source and copied centred into
// the zeroed region frame. The separator blinks by the frame index, for the
// endless clock (999 seconds) by the time's tenths; the endless clock sets
// frameIndex to 1 so its pass never ends. False when nothing could be drawn:
// the region frame keeps the previous clock.
bool RenderClock(EffectContext& context, uint16_t format, const WallClock& clock, BoardImage& rendered);

}  // namespace orvix
