// libFuzzer target: a board's device and settings records, whatever they
// hold, shown in the board information dialog's form and sent back
// unedited (orvix/link/board_info_form.h). Input: 32 bytes of DeviceInfo,
// 116 of BoardSettings, then one byte of list height.
#include "orvix/link/board_info_form.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    if (size < DeviceInfo::kSize + BoardSettings::kSize) return 0;
    DeviceInfo d;
    BoardSettings s;
    if (!d.Decode({data, DeviceInfo::kSize})) std::abort();
    if (!s.Decode({data + DeviceInfo::kSize, BoardSettings::kSize})) std::abort();
    const int listHeight = size > DeviceInfo::kSize + BoardSettings::kSize ? data[DeviceInfo::kSize + BoardSettings::kSize] : 1;
    ControllerRules rules(d);
    BoardInfoForm f = SettingsToForm(s, d, rules, listHeight);
    if (f.brightnessIndex < 0 || f.brightnessIndex >= static_cast<int>(std::size(kBrightnessSteps))) std::abort();
    // A speed of 0 (none read) is shown as none, never as an entry "0".
    if (s.baudRate == 0) {
        if (f.baudIndex != -1 || std::count(f.baudRates.begin(), f.baudRates.end(), 0u)) std::abort();
    } else {
        if (f.baudIndex < 0 || f.baudIndex >= static_cast<int>(f.baudRates.size())) std::abort();
        if (f.baudRates[static_cast<size_t>(f.baudIndex)] != s.baudRate) std::abort();
    }
    const auto names = rules.ModuleNames(listHeight, false);
    if (f.modulePosition < 0 || (!names.empty() && f.modulePosition >= static_cast<int>(names.size()))) std::abort();
    BoardSettings back = s;
    FormToSettings(f, d, rules, listHeight, back);
    // The bytes the dialog does not edit go back as they came.
    const std::vector<uint8_t> a = s.Encode(), b = back.Encode();
    for (size_t i : {12u, 18u, 19u, 42u, 43u, 52u, 53u, 54u, 55u}) if (a[i] != b[i]) std::abort();
    if (back.baudRate != s.baudRate) std::abort();
    if (!std::equal(s.password.begin(), s.password.end(), back.password.begin())) std::abort();
    return 0;
}
