// A modal dialog keeps the program's other windows out through the
// toolkit's input grab. Disabling the dialog (a progress window's
// disabler while an exchange of the dialog runs) drops that grab, and
// enabling it again does not take it back: the main window would then
// take clicks under a dialog that is still modal. RestoreModalGrabs gives
// every shown modal dialog its grab again, oldest first, so the newest
// holds the input; call it after a disabler has gone.
#pragma once

namespace orvix {

void RestoreModalGrabs();

} // namespace orvix
