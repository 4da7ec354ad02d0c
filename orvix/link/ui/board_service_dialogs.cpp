/*
 * Gives the board information dialog three opener hooks, which build the service dialogs when
 * called and so read its settings and device record at that moment.
 */
#include "board_service_dialogs.h"

#include "colour_adjust_dlg.h"
#include "special_size_dlg.h"
#include "test_adjust_dlg.h"

namespace orvix {

void PlugServiceDialogs(CBoardInfoDlg& dlg, CLinkFrame& frame, bool korean, ServiceDialogRuns runs) {
    // The hooks outlive this call and keep these plain pointers, so both objects must still exist
    // when one runs.
    CBoardInfoDlg* info = &dlg;
    CLinkFrame* link = &frame;
    dlg.m_openSpecialSize = [info, link, korean, run = runs.specialSize] {
        CSpecialSizeDlg::Open(info, *link, info->m_deviceInfo, info->GetModuleType(), korean, run);
    };
    dlg.m_openColourAdjust = [info, link, run = runs.colour] {
        CColorAdjustDlg colour(info, *link, info->m_settings);
        if (run) run(colour);
        else colour.ShowModal();
    };
    dlg.m_openTestAdjust = [info, link, run = runs.test] {
        CTestAdjustDlg test(info, *link);
        if (run) run(test);
        else test.ShowModal();
    };
}

} // namespace orvix
