// The service dialogs the board information dialog opens: special size
// (behind the service password), colour and test adjustment.
#pragma once

#include "board_info_dlg.h"

namespace orvix {

void PlugServiceDialogs(CBoardInfoDlg& dlg, CLinkFrame& frame, bool korean);

} // namespace orvix
