/*
 * Translates between the BoardSettings record and the BoardInfoForm that a dialog edits.
 * SettingsToForm fills the form, UpdatePixelTexts refreshes its derived pixel sizes, and
 * FormToSettings writes the entries back into a record. Module, image format and run mode travel
 * as list positions in the form and as codes in the record, with ControllerRules and the run mode
 * lists converting between them. A position has meaning only against the list it came from, so
 * both directions need the same rules and listHeight.
 */
#include "board_info_form.h"

#include "board_protocol.h"
#include "platform/resources.h"

#include <algorithm>
#include <iterator>

namespace orvix {

// The order of entries is what the form's index refers to, and each number is the code stored in
// the record. Codes are not shared between classes: 4 is Temperature in class 1, Screen Dump in
// class 2 and Video in the fallback list.
std::vector<RunModeEntry> RunModeList(int cls) {
    // "Temperature" of class 0 has no code of its own: it is left out.
    if (cls == 1) return {{"Scenario", 0}, {"Test", 1}, {"TMODE", 2}, {"Screen Dump", 3}, {"Temperature", 4}};
    if (cls == 2)
        return {{"Scenario", 0}, {"Test", 1}, {"TMODE", 2}, {"Screen Dump", 4}, {"Temperature", 5}, {"SD Frame Show", 6}};
    // Class 2 above and this list both skip code 3, so index 3 stands for code 4 and the two must
    // not be interchanged.
    return {{"Scenario", 0}, {"Test", 1}, {"TMODE", 2}, {"Video", 4}, {"Screen Dump", 5}};
}

int RunModeToIndex(int cls, int code) {
    // Without this line the code would fall through to index 0 and show as Scenario; -1 matches no
    // entry.
    if (cls == 1 && code == 5) return -1;
    const auto list = RunModeList(cls);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].code == code) return static_cast<int>(i);
    // A code the list lacks shows as its first entry, for example code 3 in class 2.
    return 0;
}

int IndexToRunMode(int cls, int index) {
    const auto list = RunModeList(cls);
    // Catches the -1 of RunModeToIndex too; 0 is Scenario in every list.
    if (index < 0 || index >= static_cast<int>(list.size())) return 0;
    return list[static_cast<size_t>(index)].code;
}

std::vector<NumberField> BoardInfoNumberFields(ControllerRules& rules) {
    constexpr unsigned IDS_UNIT_SECONDS = 62873, IDS_UNIT_MODULES = 62874;
    // A control's label text has the control's id plus 10000; the unit texts "h" and "min" sit
    // another 100 higher.
    const auto label = [](int id) { return LoadDialogText(kBoardInfoDialog, static_cast<unsigned>(id) + 10000); };
    const std::string modules = LoadResString(IDS_UNIT_MODULES);
    const SpinRange w = rules.WidthSpin(), h = rules.HeightSpin();
    // Each time's row has one label; its hour and minute carry the row's
    // "h" and "min".
    const std::string hour = label(kOpenHour + 100), minute = label(kOpenMinute + 100);
    // The std::max keeps a range from being inverted: if high is below low, the field allows just
    // the low value.
    std::vector<NumberField> fields = {
        {kBoardWidth, label(kBoardWidth), w.low, std::max(w.low, w.high), modules},
        {kBoardHeight, label(kBoardHeight), h.low, std::max(h.low, h.high), modules},
        {kOpenHour, label(kOpenHour), 0, 23, hour},
        {kOpenMinute, label(kOpenHour), 0, 59, minute},
        {kCloseHour, label(kCloseHour), 0, 23, hour},
        {kCloseMinute, label(kCloseHour), 0, 59, minute},
        {kBootDelay, label(kBootDelay), 0, 255, LoadResString(IDS_UNIT_SECONDS)},
    };
    // These limits match the int16_t and int8_t casts in FormToSettings, so an entry within them
    // is stored unchanged.
    for (int id : {kBlockWidth, kBlockHeight, kBlockCountX, kBlockCountY})
        fields.push_back({id, label(id), INT16_MIN, INT16_MAX, {}});
    fields.push_back({kBlockLimit, label(kBlockLimit), INT8_MIN, INT8_MAX, {}});
    return fields;
}

// Reads modulePosition, width and height from the form, so set those first. A module 32 pixels
// wide with a width of 4 gives "128".
void UpdatePixelTexts(BoardInfoForm& f, const DeviceInfo& d, ControllerRules& rules, int listHeight) {
    const int8_t module = static_cast<int8_t>(rules.PositionToModuleCode(f.modulePosition, listHeight));
    f.pixelWidth = std::to_string(GetModuleWidthPx(d, module) * f.width);
    f.pixelHeight = std::to_string(GetModuleHeightPx(d, module) * f.height);
}

BoardInfoForm SettingsToForm(const BoardSettings& s, const DeviceInfo& d, ControllerRules& rules, int listHeight) {
    BoardInfoForm f;
    f.modulePosition = rules.ModuleCodeToPosition(s.moduleType, listHeight);
    f.width = s.width;
    f.height = s.height;
    UpdatePixelTexts(f, d, rules, listHeight);
    f.blockWidth = s.blockWidth;
    f.blockHeight = s.blockHeight;
    f.blockCountX = s.blockCountX;
    f.blockCountY = s.blockCountY;
    f.blockLimit = s.blockLimit;
    f.formatIndex = rules.ImageFormatToIndex(s.imageFormat);
    // The mask keeps the shift below 32, where it is defined; 4 bits give "16".
    f.colourCount = std::to_string(1u << (s.colourBits & 31));
    // Above 100 shows (and goes back) as 100; 5 shows "5".
    const int brightness = std::min<int>(s.brightness, 100);
    // Integer division rounds down to a step: 75 gives index 7, 100 gives 10, and anything below
    // 10 shares index 0.
    f.brightnessIndex = brightness < 10 ? 0 : brightness / 10;
    UnpackBcdTime(s.openTime, f.openHour, f.openMinute);
    UnpackBcdTime(s.closeTime, f.closeHour, f.closeMinute);
    // Only the lowest bit of each switch counts.
    f.openClose = s.openCloseOn & 1;
    f.sound = s.soundOn & 1;
    f.remote = s.remoteOn & 1;
    f.password = s.passwordOn & 1;
    f.modem56k = s.modem56k & 1;
    f.norFlash = s.norFlash & 1;
    f.bootDelay = s.bootDelay;
    f.baudRates.assign(std::begin(kBoardBaudRates), std::end(kBoardBaudRates));
    auto it = std::find(f.baudRates.begin(), f.baudRates.end(), s.baudRate);
    if (s.baudRate == 0) {
        // No speed at all (a record never read): none is shown, rather than
        // a "0" no board runs at; the record keeps its 0.
        f.baudIndex = -1;
    } else {
        if (it == f.baudRates.end()) {
            // A speed outside the standard list is added to this form's own copy, so it can be
            // shown and saved back. push_back may move the storage, hence the fresh iterator.
            f.baudRates.push_back(s.baudRate);
            it = f.baudRates.end() - 1;
        }
        f.baudIndex = static_cast<int>(it - f.baudRates.begin());
    }
    f.runModeIndex = RunModeToIndex(rules.GetRunModeClass(), s.runMode);
    return f;
}

FormProblem FormToSettings(const BoardInfoForm& f, const DeviceInfo&, ControllerRules& rules, int listHeight,
                           BoardSettings& s) {
    s.width = static_cast<int16_t>(f.width);
    s.height = static_cast<int16_t>(f.height);
    s.blockWidth = static_cast<int16_t>(f.blockWidth);
    s.blockHeight = static_cast<int16_t>(f.blockHeight);
    s.blockCountX = static_cast<int16_t>(f.blockCountX);
    s.blockCountY = static_cast<int16_t>(f.blockCountY);
    s.blockLimit = static_cast<int8_t>(f.blockLimit);
    const int module = rules.PositionToModuleCode(f.modulePosition, listHeight);
    const int run = IndexToRunMode(rules.GetRunModeClass(), f.runModeIndex);
    const int format = rules.IndexToImageFormat(f.formatIndex);
    // The module and format codes, and all the fields after them, are stored only once this pair
    // is accepted.
    if (!rules.IsFormatValidForModule(module, format)) return FormProblem::FormatNotForModule;
    s.moduleType = static_cast<uint8_t>(module);
    s.imageFormat = static_cast<uint16_t>(format);
    // The colour depth comes from the rules, not from the form, whose colourCount is display text.
    s.colourBits = static_cast<uint8_t>(rules.IndexToColourBits(0));
    // Clamping keeps the table lookup in bounds; an index of -1 takes the first step.
    const int bi = std::clamp(f.brightnessIndex, 0, static_cast<int>(std::size(kBrightnessSteps)) - 1);
    s.brightness = static_cast<uint8_t>(kBrightnessSteps[bi]);
    s.openTime = PackBcdTime(f.openHour, f.openMinute);
    s.closeTime = PackBcdTime(f.closeHour, f.closeMinute);
    s.openCloseOn = f.openClose;
    s.soundOn = f.sound;
    s.remoteOn = f.remote;
    s.passwordOn = f.password;
    s.modem56k = f.modem56k;
    s.norFlash = f.norFlash;
    s.bootDelay = static_cast<uint8_t>(f.bootDelay & 0xFF);
    // With no speed selected (-1) the record's own baudRate stays as it was.
    if (f.baudIndex >= 0 && f.baudIndex < static_cast<int>(f.baudRates.size()))
        s.baudRate = f.baudRates[static_cast<size_t>(f.baudIndex)];
    s.runMode = static_cast<uint8_t>(run);
    return FormProblem::None;
}

} // namespace orvix
