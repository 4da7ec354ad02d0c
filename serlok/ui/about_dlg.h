// CSerlokAboutDlg: the About box (dialog 100): icon, version text, OK.
#pragma once

#include "serlok/ui/dialog_base.h"

namespace orvix::serlok {

class CSerlokAboutDlg final : public CSerlokDialog {
public:
    explicit CSerlokAboutDlg(wxWindow* parent);
};

} // namespace orvix::serlok
