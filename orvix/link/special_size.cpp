/*
 * Turns a controller model code into the size limits of the special size settings, and moves those
 * settings between the form and a SpecialInfo record. One table, searched by model, supplies the
 * limits, and the typed number fields take their upper bounds from them. The starting record comes
 * from the board, or from the device's own largest size when the read failed. The form is then
 * written into a record the caller already holds, so a value the form leaves open keeps what was
 * there.
 */
#include "special_size.h"

#include "platform/resources.h"

#include <algorithm>
#include <initializer_list>

namespace orvix {

namespace {

// The list only points at its codes. That works because the rows are initialised in place at
// namespace scope, where the codes live as long as the table; a row assigned later from a braced
// list would point at storage that is gone.
struct LimitRow {
    std::initializer_list<uint32_t> models;
    // Spin range and accepted size can differ either way: 0xA149 spins to 32 x 4 but accepts 12 x
    // 1, while 0xDB41 spins to height 2 but accepts 8.
    SpecialSizeLimits limits;
};

// Per controller model: width spin, height spin, width limit, height limit.
const LimitRow kLimitRows[] = {
    {{0xD206}, {2, 2, 2, 2}},
    {{0xDA02, 0xDA04}, {8, 2, 63, 2}},
    {{0xA24C}, {16, 2, 16, 2}},
    {{0xE229}, {16, 4, 16, 4}},
    {{0xA007}, {18, 2, 18, 2}},
    {{0xA00E, 0xA05E}, {20, 2, 20, 2}},
    {{0xDB34}, {24, 2, 24, 2}},
    {{0xDC60, 0xDF61}, {24, 4, 24, 4}},
    {{0xA201, 0xA249, 0xD205, 0xDC5D, 0xDCC1, 0xE205, 0xE208, 0xE269}, {32, 2, 32, 2}},
    {{0xDB41}, {32, 2, 32, 8}},
    {{0xA149, 0xA202}, {32, 4, 12, 1}},
    {{0xA038, 0xE289}, {32, 4, 12, 2}},
    {{0xE225, 0xE28A}, {32, 4, 16, 2}},
    {{0xA051}, {32, 4, 20, 2}},
    {{0xA00F, 0xA03B, 0xA04B, 0xA04E, 0xA04F, 0xA050}, {32, 4, 20, 4}},
    {{0xDC5E, 0xE220, 0xE22A, 0xE22F, 0xE231, 0xE232, 0xE236, 0xE285}, {32, 4, 32, 4}},
    {{0xA002, 0xA00C}, {48, 6, 48, 6}},
    {{0xA00A}, {48, 8, 48, 8}},
    {{0xA028}, {52, 8, 52, 8}},
    {{0xA040}, {60, 4, 60, 4}},
    {{0xA014}, {60, 4, 64, 4}},
    {{0xA02D}, {60, 8, 60, 8}},
    {{0xDB09, 0xDB0D}, {63, 2, 63, 2}},
    {{0xDC63}, {63, 4, 6, 1}},
    {{0xD10A, 0xD10C, 0xD11C, 0xDA11, 0xDB0F, 0xDB14, 0xDB15, 0xDB18, 0xDB1A, 0xDB1D, 0xDB23, 0xDB26, 0xDB29,
      0xDB2C, 0xDB31, 0xDB42, 0xDC53},
     {63, 4, 63, 4}},
    {{0xDA03, 0xDB08, 0xDB10}, {63, 8, 63, 8}},
    {{0xE23E, 0xE23F}, {64, 2, 64, 2}},
    {{0xA039, 0xA03E}, {64, 4, 64, 4}},
    {{0xA05F, 0xA063}, {64, 6, 64, 6}},
    {{0xA003, 0xA01A, 0xA060, 0xDB3E, 0xDB40}, {64, 8, 64, 8}},
    {{0xA022, 0xA026, 0xA02E, 0xA030}, {64, 16, 52, 16}},
    {{0xA018, 0xA034, 0xA144}, {64, 16, 64, 16}},
    {{0xA03D, 0xA03F, 0xA04A, 0xA14A, 0xA264}, {64, 32, 64, 32}},
    {{0xA059}, {109, 8, 64, 8}},
    {{0xDB01}, {128, 2, 128, 2}},
    {{0xDB03, 0xDB04}, {128, 4, 128, 4}},
    {{0xDB02, 0xDB0A, 0xDB11}, {128, 8, 128, 8}},
    {{0xDB3A, 0xDB3D, 0xDF02, 0xE22C, 0xE22D}, {256, 8, 256, 8}},
    {{0xDB0B, 0xDB0E, 0xDB12, 0xDB17, 0xDB25}, {256, 32, 256, 32}},
    {{0xDB2B}, {256, 160, 256, 160}},
    {{0xD114, 0xDB22, 0xDB2A, 0xDB35, 0xDB36, 0xDB37, 0xDB39, 0xDB3C, 0xDC02, 0xDC05, 0xDC10, 0xDC42, 0xDC5A,
      0xDC5C, 0xDC6C, 0xDC6D, 0xDF0B, 0xDF2C, 0xE218, 0xE21A, 0xE21B, 0xE21C},
     {1024, 480, 1024, 480}},
};

} // namespace

std::vector<NumberField> SpecialSizeNumberFields(const SpecialSizeLimits& limits) {
    constexpr unsigned kDialog = 210, IDS_UNIT_MODULES = 62874;
    const std::string modules = LoadResString(IDS_UNIT_MODULES);
    // The upper bound is the accepted limit, not the spin range. Each label's text id is the
    // control id plus 10000.
    return {{1025, LoadDialogText(kDialog, 11025), 1, limits.widthLimit, modules},
            {1026, LoadDialogText(kDialog, 11026), 1, limits.heightLimit, modules}};
}

SpecialSizeLimits SpecialSizeLimitsOf(uint32_t modelCode) {
    // The first matching row wins, so a code entered in two rows would silently use the earlier
    // one.
    for (const LimitRow& row : kLimitRows)
        if (std::find(row.models.begin(), row.models.end(), modelCode) != row.models.end()) return row.limits;
    // An empty initialiser takes the defaults of the struct's members, which is where 63 x 4 comes
    // from.
    return {};
}

std::vector<std::string> AppTypeNames(bool korean) {
    // The position in the list is the number stored as appType, so the order must stay fixed and
    // equal in both languages. A missing entry would be a null pointer, which cannot be made into
    // a string.
    static const char* const ko[kAppTypeCount] = {
        "표준형", "고객형 1", "고객형 2", "고객형 3", "무재해형", "고객형 5",
        "대기환경형", "고객형 7", "고객형 8", "고객형 9", "고객형 10", "고객형 11"};
    static const char* const en[kAppTypeCount] = {
        "Standard", "Customer 1", "Customer 2", "Customer 3", "Accident-free", "Customer 5",
        "Air quality", "Customer 7", "Customer 8", "Customer 9", "Customer 10", "Customer 11"};
    return std::vector<std::string>(korean ? ko : en, (korean ? ko : en) + kAppTypeCount);
}

SpecialInfo InitialSpecialInfo(bool readOk, const SpecialInfo& read, const DeviceInfo& device) {
    SpecialInfo info;
    if (readOk) {
        info = read;
    } else {
        // The same kind that FormToSpecialInfo writes, so an untouched form gives back the same
        // kind.
        info.kind = 5;
        info.width = static_cast<uint16_t>(device.maxColumns);
        info.height = static_cast<uint16_t>(device.maxRows);
        info.cellCount = static_cast<uint16_t>(info.width * info.height);
    }
    // Set after both branches on purpose: it replaces the flag even in a record that was read
    // successfully.
    info.noAccidentBoard = static_cast<uint8_t>(device.capabilities & 1);
    return info;
}

SpecialSizeProblem FormToSpecialInfo(const SpecialSizeForm& form, SpecialInfo& info) {
    const long width = std::max(form.width, 1), height = std::max(form.height, 1);
    // Checked before the first write to info, which is what keeps a refused record unchanged. The
    // cell count must fit 16 bits: 255 x 257 = 65535 passes, 256 x 256 = 65536 is refused.
    if (width > 0xFFFF || height > 0xFFFF || width * height > 0xFFFF) return SpecialSizeProblem::TooManyCells;
    info.kind = 5;
    info.width = static_cast<uint16_t>(width);
    info.height = static_cast<uint16_t>(height);
    info.cellCount = static_cast<uint16_t>(width * height);
    info.noAccidentBoard = form.noAccident ? 1 : 0;
    if (form.appType >= 0) info.appType = static_cast<int16_t>(form.appType);
    return SpecialSizeProblem::None;
}

// Only the upper side is reported: with limit 63, a value of 70 gives 63 and true, while 0 gives 1
// and false.
int ClampSpecialSize(int value, int limit, bool& overLimit) {
    overLimit = value > limit;
    // std::clamp needs its upper bound to be no less than its lower one, so a limit of 0 or less
    // is treated as 1.
    return std::clamp(value, 1, std::max(limit, 1));
}

} // namespace orvix
