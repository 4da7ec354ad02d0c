// CSdFormatDlg (dialog 331): formats a card and writes its three 0xFF
// files, starting by itself 100 ms after it is shown (timer 1001); a status
// line (1235) and a progress bar (1236) of 0 .. 2 x blocks + 9 show how far
// it is. It has no buttons and closes itself with the outcome shown.
#pragma once

#include "orvix/compiler/sd_format.h"

#include <memory>
#include <string>
#include <wx/dialog.h>
#include <wx/timer.h>

class wxGauge;
class wxStaticText;

namespace orvix {

class CSdFormatDlg : public wxDialog {
public:
    enum { IDD = 331, IDC_STATUS = 1235, IDC_PROGRESS = 1236, IDT_START = 1001 };

    CSdFormatDlg(wxWindow* parent, std::string drive, std::unique_ptr<ICardMedium> card);
    void OnInitDialog();
    void OnTimer(wxTimerEvent& event);
    void FormatAndPrepare();

    std::string m_strDrive;
    std::string m_strStatus;
    uint32_t m_nBlocks = kSdSmallCardBlocks;
    bool m_bQuickFormat = true;
    SdFormatResult m_result;
    int m_nLastPosition = 0;

private:
    void SetStatus(const std::string& text);
    bool m_bStarted = false;  // the format runs once, however often the dialog is shown
    std::unique_ptr<ICardMedium> m_card;
    wxStaticText* m_status = nullptr;
    wxGauge* m_gauge = nullptr;
    wxTimer m_timer;
};

} // namespace orvix
