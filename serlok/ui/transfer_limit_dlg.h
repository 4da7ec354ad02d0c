// CTransferLimitDlg (dialog 136): kilobytes between two block-status
// queries of the block send, 1 to 20.
#pragma once

#include "serlok/ui/dialog_base.h"

namespace orvix::serlok {

class CTransferLimitDlg final : public CSerlokDialog {
public:
    explicit CTransferLimitDlg(wxWindow* parent);
    int Run() override;
    int m_nLimit = 8;
};

} // namespace orvix::serlok
