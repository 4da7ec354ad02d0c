// What the board information dialog shows of a board's settings, as plain
// values (positions in its lists, numbers in its edits), and the two
// conversions between that form and the settings record. The dialog only
// moves these values to and from its controls.
#pragma once

#include "board_records.h"
#include "controller_catalogue.h"
#include "orvix/model/typed_number.h"

#include <string>
#include <vector>

namespace orvix {

// The brightness list and the speed list of the dialog.
inline constexpr int kBrightnessSteps[] = {5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
inline constexpr uint32_t kBoardBaudRates[] = {4800, 9600, 19200, 38400, 57600, 115200, 230400, 432000, 864000};

// Run-mode list of a class: texts and the codes they stand for.
struct RunModeEntry {
    const char* name;
    int code;
};
std::vector<RunModeEntry> RunModeList(int runModeClass);
// A stored code's position in the class's list (-1: no entry selected).
int RunModeToIndex(int runModeClass, int code);
// The code of a position (a list without a selection sends 0).
int IndexToRunMode(int runModeClass, int index);

struct BoardInfoForm {
    int width = 1, height = 1;
    std::string pixelWidth, pixelHeight;
    int modulePosition = 0;
    int formatIndex = 0;
    int brightnessIndex = 0;
    std::string colourCount;
    int openHour = 4, openMinute = 0, closeHour = 3, closeMinute = 59;
    bool openClose = false, sound = false, remote = false, password = false, modem56k = false, norFlash = false;
    int bootDelay = 0;
    // The speed list: the table, plus the board's own speed at the end when
    // it is not in the table (kept as read unless the user picks another).
    std::vector<uint32_t> baudRates;
    int baudIndex = 5;
    int runModeIndex = 0;
    int blockWidth = 0, blockHeight = 0, blockCountX = 0, blockCountY = 0, blockLimit = 0;
};

// The settings as the dialog shows them; `listHeight` is the height the
// module list is filled for (the dialog's height before this step).
BoardInfoForm SettingsToForm(const BoardSettings& s, const DeviceInfo& device, ControllerRules& rules, int listHeight);
// The pixel texts of a size and module position.
void UpdatePixelTexts(BoardInfoForm& form, const DeviceInfo& device, ControllerRules& rules, int listHeight);

// The numbers the user types into the form, by control id, each with its
// range and unit: the size within the controller's spins (modules), the
// two times, the boot delay (one byte of seconds) and the block layout
// within what its record fields hold. A send refuses any other text.
enum BoardInfoControl {
    kBoardInfoDialog = 176,
    kBoardWidth = 1025, kBoardHeight = 1026, kBlockWidth = 1027, kBlockHeight = 1028,
    kOpenHour = 1029, kOpenMinute = 1030, kCloseHour = 1031, kCloseMinute = 1032,
    kBlockCountX = 1033, kBlockCountY = 1034, kBlockLimit = 1035, kBootDelay = 1232,
};
std::vector<NumberField> BoardInfoNumberFields(ControllerRules& rules);

enum class FormProblem { None, FormatNotForModule };
// Writes the form into `s` (size and block values always, the rest only
// when the image format fits the module type).
FormProblem FormToSettings(const BoardInfoForm& form, const DeviceInfo& device, ControllerRules& rules,
                           int listHeight, BoardSettings& s);

} // namespace orvix
