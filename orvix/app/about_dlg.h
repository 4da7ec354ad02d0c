// The About box (dialog 100): the program icon, the product and version
// text and the build date.
#pragma once

#include <wx/dialog.h>

namespace orvix {

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
};

} // namespace orvix
