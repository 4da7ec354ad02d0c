// The values of the colour adjustment without its dialog: what the user
// typed, kept within what the board accepts, and the 32-byte calibration
// blocks the board takes.
#pragma once

#include "board_commands.h"
#include "orvix/model/typed_number.h"

#include <vector>

namespace orvix {

struct ModuleCalibration {
    int red = 0, green = 0, blue = 0;
    uint16_t extra = 0;  // passed through as read
    int zeroPoint = 0, contrast = 0, gamma = 0, intensity = 0;
    static ModuleCalibration Of(const BoardSettings& s);
    // Each value into its range (a value below becomes the lower bound,
    // above the upper bound).
    void Clamp();
    CalibrationBlock Block() const;
};

struct VideoCalibration {
    int brightness = 0, contrast = 0, saturation = 0, hue = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    int inputPosition = 0;  // drop list position: input - 1
    int scalePosition = 0;  // drop list position: scale - 1
    int signalDiff = 0;
    static VideoCalibration Of(const BoardSettings& s);
    // Ranges as the module's; the window at least 0 (and at most what the
    // record holds) with its sides exchanged when right is left of left or
    // bottom above top; the signal difference 0 to 255.
    void Clamp();
    CalibrationBlock Block() const;
};

// The typed values of each group (edits of dialog 241) with the ranges the
// board accepts, the window within its 16-bit words and the signal
// difference within its byte: a send refuses any other text.
std::vector<NumberField> ModuleCalibrationFields();
std::vector<NumberField> VideoCalibrationFields();

std::vector<uint8_t> ModuleCalibrationCommand(const ModuleCalibration& m);  // 34 bytes
std::vector<uint8_t> VideoCalibrationCommand(const VideoCalibration& v);    // 34 bytes
std::vector<uint8_t> SaveCalibrationCommand();                              // 2 bytes

// The test step actions of the test adjustment's five buttons.
enum TestAction : uint8_t { TEST_AUTO = 0, TEST_MANUAL = 3, TEST_POSITION = 4, TEST_NEXT = 11, TEST_PREVIOUS = 12 };

} // namespace orvix
