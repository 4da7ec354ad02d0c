/*
 * Converts the colour adjustment's values between the board's settings record, the numbers being
 * edited and the command packets. Of copies a group out of BoardSettings, Clamp forces it into
 * range, and Block writes it into a fresh record from which the calibration block is built. The
 * field lists give the typed edits the same limits as Clamp, so the two must change together.
 * Block does no range check of its own, so values should be clamped or checked before a command is
 * made.
 */
#include "calibration_values.h"

#include "platform/resources.h"

#include <algorithm>
#include <utility>

namespace orvix {

// The initializers follow the declaration order of the struct's fields; reordering those fields
// would silently move values.
ModuleCalibration ModuleCalibration::Of(const BoardSettings& s) {
    return {s.moduleRed, s.moduleGreen, s.moduleBlue, s.moduleExtra, s.moduleZeroPoint,
            s.moduleContrast, s.moduleGamma, s.moduleIntensity};
}

namespace {
// The caption's id lies 10000 above the edit's: edit 1171 takes text 11171 of dialog 241.
NumberField CalibrationField(int id, int64_t low, int64_t high) {
    return {id, LoadDialogText(241, static_cast<unsigned>(id) + 10000), low, high, {}};
}
} // namespace

// The limits stand in the order of Clamp's lines. The extra word has no edit, as it is passed
// through as read.
std::vector<NumberField> ModuleCalibrationFields() {
    return {CalibrationField(1171, 10, 100), CalibrationField(1172, 10, 100), CalibrationField(1173, 10, 100),
            CalibrationField(1174, 10, 199), CalibrationField(1175, 10, 150), CalibrationField(1176, 10, 150),
            CalibrationField(1187, 1, 150)};
}

// Edit 1180 stands before 1179, so the limits follow the struct: saturation up to 150, then hue up
// to 200. The two drop list positions are not typed and have no entry.
std::vector<NumberField> VideoCalibrationFields() {
    return {CalibrationField(1177, 10, 199), CalibrationField(1178, 10, 150), CalibrationField(1180, 10, 150),
            CalibrationField(1179, 10, 200), CalibrationField(1181, 0, 0xFFFF), CalibrationField(1182, 0, 0xFFFF),
            CalibrationField(1183, 0, 0xFFFF), CalibrationField(1184, 0, 0xFFFF), CalibrationField(1186, 0, 255)};
}

void ModuleCalibration::Clamp() {
    red = std::clamp(red, 10, 100);
    green = std::clamp(green, 10, 100);
    blue = std::clamp(blue, 10, 100);
    zeroPoint = std::clamp(zeroPoint, 10, 199);
    contrast = std::clamp(contrast, 10, 150);
    gamma = std::clamp(gamma, 10, 150);
    intensity = std::clamp(intensity, 1, 150);
}

// The casts keep the low 16 bits, so an unclamped -1 would go out as 65535.
CalibrationBlock ModuleCalibration::Block() const {
    BoardSettings s;
    s.moduleRed = static_cast<uint16_t>(red);
    s.moduleGreen = static_cast<uint16_t>(green);
    s.moduleBlue = static_cast<uint16_t>(blue);
    s.moduleExtra = extra;
    s.moduleZeroPoint = static_cast<uint16_t>(zeroPoint);
    s.moduleContrast = static_cast<uint16_t>(contrast);
    s.moduleGamma = static_cast<uint16_t>(gamma);
    s.moduleIntensity = static_cast<uint16_t>(intensity);
    return ModuleCalibrationBlock(s);
}

// Input and scale count from 1 in the record and from 0 in the lists. A stored 0 becomes -1, which
// Block turns back into 0.
VideoCalibration VideoCalibration::Of(const BoardSettings& s) {
    return {s.videoBrightness, s.videoContrast, s.videoSaturation, s.videoHue, s.videoLeft, s.videoTop,
            s.videoRight, s.videoBottom, s.videoInput - 1, s.videoScale - 1, s.videoSignalDiff};
}

void VideoCalibration::Clamp() {
    brightness = std::clamp(brightness, 10, 199);
    contrast = std::clamp(contrast, 10, 150);
    hue = std::clamp(hue, 10, 200);
    saturation = std::clamp(saturation, 10, 150);
    for (int* v : {&left, &top, &right, &bottom}) *v = std::clamp(*v, 0, 0xFFFF);
    // Swapped after clamping, so both sides are already in range: left 500 and right 200 become
    // 200 and 500. The drop list positions are not touched here.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    signalDiff = std::clamp(signalDiff, 0, 255);
}

CalibrationBlock VideoCalibration::Block() const {
    BoardSettings s;
    s.videoBrightness = static_cast<uint16_t>(brightness);
    s.videoContrast = static_cast<uint16_t>(contrast);
    s.videoSaturation = static_cast<uint16_t>(saturation);
    s.videoHue = static_cast<uint16_t>(hue);
    s.videoLeft = static_cast<uint16_t>(left);
    s.videoTop = static_cast<uint16_t>(top);
    s.videoRight = static_cast<uint16_t>(right);
    s.videoBottom = static_cast<uint16_t>(bottom);
    s.videoInput = static_cast<uint8_t>(inputPosition + 1);
    s.videoScale = static_cast<uint8_t>(scalePosition + 1);
    s.videoSignalDiff = static_cast<uint8_t>(signalDiff & 0xFF);
    return VideoCalibrationBlock(s);
}

std::vector<uint8_t> ModuleCalibrationCommand(const ModuleCalibration& m) {
    return CommandPacket(BOARD_CMD_MODULE_CALIBRATION, m.Block());
}
std::vector<uint8_t> VideoCalibrationCommand(const VideoCalibration& v) {
    return CommandPacket(BOARD_CMD_VIDEO_CALIBRATION, v.Block());
}
std::vector<uint8_t> SaveCalibrationCommand() { return CommandPacket(BOARD_CMD_SAVE_CALIBRATION); }

} // namespace orvix
