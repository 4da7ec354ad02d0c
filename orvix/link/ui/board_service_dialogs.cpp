#include "board_service_dialogs.h"

#include "colour_adjust_dlg.h"
#include "special_size_dlg.h"
#include "test_adjust_dlg.h"

namespace orvix {

void PlugServiceDialogs(CBoardInfoDlg& dlg, CLinkFrame& frame, bool korean) {
    CBoardInfoDlg* info = &dlg;
    CLinkFrame* link = &frame;
    dlg.m_openSpecialSize = [info, link, korean] {
        CSpecialSizeDlg::Open(info, *link, info->m_deviceInfo, info->GetModuleType(), korean);
    };
    dlg.m_openColourAdjust = [info, link] {
        CColorAdjustDlg colour(info, *link, info->m_settings);
        colour.ShowModal();
    };
    dlg.m_openTestAdjust = [info, link] {
        CTestAdjustDlg test(info, *link);
        test.ShowModal();
    };
}

} // namespace orvix
