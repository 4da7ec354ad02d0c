// CCaptureFileDlg (dialog 138): the capture file's path, with a browser.
#pragma once

#include "serlok/ui/dialog_base.h"

#include <string>

namespace orvix::serlok {

class CCaptureFileDlg final : public CSerlokDialog {
public:
    explicit CCaptureFileDlg(wxWindow* parent);
    int Run() override;
    std::string m_strPath;
};

} // namespace orvix::serlok
