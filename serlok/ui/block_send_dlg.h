// CBlockSendDlg (dialog 135): sends one file to the board by the block
// download (the core's CBlockSender over the view's link), with the file
// size, block counter, resend counter, elapsed time and a progress bar.
// Cancel stops a running send; it closes the dialog only when idle.
#pragma once

#include "serlok/core/block_send.h"
#include "serlok/ui/dialog_base.h"

#include <wx/timer.h>

#include <memory>
#include <string>

class wxButton;
class wxGauge;
class wxStaticText;

namespace orvix::serlok {

class CSerlokView;

class CBlockSendDlg final : public CSerlokDialog {
public:
    explicit CBlockSendDlg(CSerlokView* view);
    void SelectPath(const std::string& path);
    // The send (button 4); the error code, 0 on success.
    int OnSend();
    void OnCancel();
    bool Sending() const { return m_sender.Running(); }

    std::string m_strPath;
    int m_nElapsed = 0;

    static std::string SizeText(uint64_t size);

private:
    void ShowCounters();
    void OnProgress(int kind, int value);

    CSerlokView* m_pView;
    CBlockSender m_sender;
    wxTimer m_timer;
    wxButton* m_pSend;
    wxButton* m_pFile;
    wxButton* m_pCancel;
    wxGauge* m_pProgress;
    wxStaticText *m_pPath, *m_pSize, *m_pBlocks, *m_pRetries, *m_pTime;
    int m_nTotal = 0, m_nCurrent = 0;
};

} // namespace orvix::serlok
