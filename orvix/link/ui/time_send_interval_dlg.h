// CTimeSendIntervalDlg (dialog 243): how often the board clock is sent.
#pragma once

#include <wx/dialog.h>

class wxChoice;

namespace orvix {

class CTimeSendIntervalDlg : public wxDialog {
public:
    enum { IDD = 243, IDC_INTERVAL = 1191 };
    explicit CTimeSendIntervalDlg(wxWindow* parent);
    void OnInitDialog();
    // Index into the clock-send periods (0: off).
    int m_nInterval = 0;

private:
    wxChoice* m_choice = nullptr;
};

} // namespace orvix
