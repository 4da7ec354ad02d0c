// A modal dialog keeps the program's other windows out through the
// toolkit's input grab. Disabling the dialog (a progress window's
// disabler while an exchange of the dialog runs) drops that grab, and
// enabling it again does not take it back: the main window would then
// take clicks under a dialog that is still modal. RestoreModalGrabs gives
// every shown modal dialog its grab again, oldest first, so the newest
// holds the input, also when only an older one lost its grab (a dialog
// opened from another keeps its own while its exchange runs); call it
// after a disabler has gone.
#pragma once

class wxWindow;

namespace orvix {

void RestoreModalGrabs();

// A control disabled while it has the keyboard leaves its window with no
// control that takes keys, and Escape typed there reaches nothing (the
// toolkit does not give the keyboard back when the control is enabled
// again). This gives it to `preferred` when that can take it, else to the
// first control of `topLevel` that can; nothing when a control has it.
void EnsureKeyboardHolder(wxWindow* topLevel, wxWindow* preferred);

} // namespace orvix
