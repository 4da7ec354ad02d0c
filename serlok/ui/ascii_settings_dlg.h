// CAsciiSettingsDlg (dialog 132): the three ASCII options, stored and shown
// only (the terminal adds no echo or line feed).
#pragma once

#include "serlok/ui/dialog_base.h"

namespace orvix::serlok {

class CAsciiSettingsDlg final : public CSerlokDialog {
public:
    explicit CAsciiSettingsDlg(wxWindow* parent);
    int Run() override;
    int m_bSendLF = 0, m_bSendEcho = 0, m_bRecvLF = 0;
};

} // namespace orvix::serlok
