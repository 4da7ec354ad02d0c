// The values of the frame's settings commands, without a window: what the
// screen-size and preview dialogs are given and what their OK changes, and
// the work folder of the registered scenarios.
#pragma once

#include "orvix/model/dialog_runner.h"
#include "orvix/model/editor_services.h"

#include <functional>
#include <string>

namespace orvix {

// Modules across and down (whole modules), module width and height.
DialogValues ScreenSizeDialogValues(const EditorSettings& settings);
// PANELX = width x across, PANELY = height x down, MODULEX/Y from the
// dialog. A board that the settings cannot hold (a module below 1 pixel,
// no module, a side over kMaxPanelSide) changes nothing: false.
bool ApplyScreenSize(EditorSettings& settings, const DialogValues& values);

// The zoom index DOTX - 1 and the grid flag.
DialogValues PreviewDialogValues(const EditorSettings& settings);
// DOTX = DOTY = zoom index + 1, BOARDLINE = the grid flag; an index below 0
// changes nothing: false.
bool ApplyPreviewSetting(EditorSettings& settings, const DialogValues& values);

// The work folder of the registered scenarios. An empty `current`, or one
// that no longer exists, asks `choose` once; a chosen folder is kept and
// `announce`d, a cancel is the answer (nothing is asked again). The result
// is the folder to work in, or "" when none exists: the manager then opens
// without a folder (no index file is made in whatever folder happens to be
// current) and offers its own folder change. `current` holds the last
// choice.
std::string ResolveRegisteredFolder(std::string& current, const std::function<std::string()>& choose,
                                    const std::function<bool(const std::string&)>& exists,
                                    const std::function<void(const std::string&)>& announce);

} // namespace orvix
