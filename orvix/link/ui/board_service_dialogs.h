// The service dialogs the board information dialog opens: special size
// (behind the service password), colour and test adjustment.
#pragma once

#include "board_info_dlg.h"

#include <functional>

namespace orvix {

class CSpecialSizeDlg;
class CColorAdjustDlg;
class CTestAdjustDlg;

// Stand-ins for the dialogs' modal loops (tests); empty: ShowModal.
struct ServiceDialogRuns {
    std::function<int(CSpecialSizeDlg&)> specialSize;
    std::function<int(CColorAdjustDlg&)> colour;
    std::function<int(CTestAdjustDlg&)> test;
};

void PlugServiceDialogs(CBoardInfoDlg& dlg, CLinkFrame& frame, bool korean, ServiceDialogRuns runs = {});

} // namespace orvix
