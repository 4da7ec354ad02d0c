// CXmodemSaveDlg (dialog 134): the folder and the name of the file an
// XMODEM receive writes (XMODEM carries no file name).
#pragma once

#include "serlok/ui/dialog_base.h"

#include <string>

namespace orvix::serlok {

class CXmodemSaveDlg final : public CSerlokDialog {
public:
    explicit CXmodemSaveDlg(wxWindow* parent);
    int Run() override;
    std::string m_strFolder, m_strName;
};

} // namespace orvix::serlok
