// The special size settings of a board without their dialog: the size in
// modules the controller itself records, the no-accident flag and the
// application type, with the spin ranges and the largest size each
// controller model accepts.
#pragma once

#include "board_records.h"
#include "orvix/model/typed_number.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

struct SpecialSizeLimits {
    int widthSpin = 63;    // spins run from 1 to these
    int heightSpin = 4;
    int widthLimit = 63;   // the largest value an edit accepts
    int heightLimit = 4;
};

// The limits of a controller model; a model not in the table gets 63 x 4.
SpecialSizeLimits SpecialSizeLimitsOf(uint32_t modelCode);

// The typed width and height (controls 1025 and 1026 of dialog 210): from 1
// to the largest the model accepts, in modules.
std::vector<NumberField> SpecialSizeNumberFields(const SpecialSizeLimits& limits);

// The application types the list offers, position 0 the standard edition.
inline constexpr int kAppTypeCount = 12;
std::vector<std::string> AppTypeNames(bool korean);

// The record the dialog opens with: the one read from the board, or (read
// failed) the controller's largest size with every other byte 0; the
// no-accident flag always from bit 0 of the board's capabilities.
SpecialInfo InitialSpecialInfo(bool readOk, const SpecialInfo& read, const DeviceInfo& device);

// What the dialog's controls hold.
struct SpecialSizeForm {
    int width = 1;
    int height = 1;
    int noAccident = 0;
    int appType = -1;  // list position, -1 when nothing is selected
};

enum class SpecialSizeProblem { None, TooManyCells };

// The form into the record: kind 5, the size (each at least 1), the cell
// count, the flag, and the application type when one is selected (an
// unselected list keeps the value read). A size of more than 65535 cells
// does not fit the record and is refused, the record left unchanged.
SpecialSizeProblem FormToSpecialInfo(const SpecialSizeForm& form, SpecialInfo& info);

// A typed width or height against the model's limit: the value kept (at
// least 1, at most the limit) and whether it was over the limit.
int ClampSpecialSize(int value, int limit, bool& overLimit);

} // namespace orvix
