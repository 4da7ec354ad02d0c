/*
 * Converts settings to dialog values and back, and settles on a folder through callbacks. Both
 * apply functions validate before their first assignment, so a refusal leaves the settings
 * untouched.
 */
#include "settings_commands.h"

namespace orvix {

DialogValues ScreenSizeDialogValues(const EditorSettings& s) {
    // A stored module size of 0 or less counts as 1, which keeps the divisions below defined.
    const int mx = s.MODULEX > 0 ? s.MODULEX : 1;
    const int my = s.MODULEY > 0 ? s.MODULEY : 1;
    DialogValues v;
    // Integer division drops a partial module: PANELX 100 with MODULEX 32 gives 3, and applying
    // that stores 96.
    v.ints["m_nModulesAcross"] = s.PANELX / mx;
    v.ints["m_nModulesDown"] = s.PANELY / my;
    v.ints["m_nModuleWidth"] = mx;
    v.ints["m_nModuleHeight"] = my;
    return v;
}

bool ApplyScreenSize(EditorSettings& s, const DialogValues& v) {
    const long long across = v.Int("m_nModulesAcross", 0), down = v.Int("m_nModulesDown", 0);
    const long long width = v.Int("m_nModuleWidth", 0), height = v.Int("m_nModuleHeight", 0);
    if (across < 1 || down < 1 || width < 1 || height < 1) return false;
    // Multiplied as long long, so a huge product cannot overflow before the limit check.
    const long long panelX = width * across, panelY = height * down;
    if (panelX > kMaxPanelSide || panelY > kMaxPanelSide) return false;
    s.PANELX = static_cast<int>(panelX);
    s.PANELY = static_cast<int>(panelY);
    s.MODULEX = static_cast<int>(width);
    s.MODULEY = static_cast<int>(height);
    return true;
}

DialogValues PreviewDialogValues(const EditorSettings& s) {
    DialogValues v;
    v.ints["m_nZoomIndex"] = s.DOTX - 1;
    v.ints["m_bShowGrid"] = s.BOARDLINE;
    return v;
}

bool ApplyPreviewSetting(EditorSettings& s, const DialogValues& v) {
    const int zoom = v.Int("m_nZoomIndex", -1);
    if (zoom < 0) return false;
    // Inverse of the index shown: DOTX 3 appears as 2 and returns as 3.
    s.DOTX = zoom + 1;
    s.DOTY = s.DOTX;
    s.BOARDLINE = v.Int("m_bShowGrid", 0);
    return true;
}

std::string ResolveRegisteredFolder(std::string& current, const std::function<std::string()>& choose,
                                    const std::function<bool(const std::string&)>& exists,
                                    const std::function<void(const std::string&)>& announce) {
    if (current.empty() || !exists(current)) {
        std::string chosen = choose();
        if (!chosen.empty()) {
            current = chosen;
            announce(current);
        }
    }
    // Checked again because a cancel keeps the old name and a chosen folder may not exist;
    // `current` keeps that name even when the result is empty.
    if (current.empty() || !exists(current)) return {};
    return current;
}

} // namespace orvix
