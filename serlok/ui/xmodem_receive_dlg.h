// CXmodemReceiveDlg (dialog 133): runs one XMODEM receive on the serial link
// (the core's XmodemReceiver), showing the packet number, the retry counts,
// the check mode, the last error and the elapsed time. Cancel, Esc and the
// close box all cancel (CAN CAN, the part file closed); a silent sender,
// too many damaged packets or a port that hung up end it with their reason.
#pragma once

#include "serlok/core/xmodem_receiver.h"
#include "serlok/ui/dialog_base.h"

#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <string>

class wxStaticText;
class wxTextCtrl;

namespace orvix::serlok {

class CSerlokView;

class CXmodemReceiveDlg final : public CSerlokDialog {
public:
    CXmodemReceiveDlg(CSerlokView* view, const std::string& target);
    ~CXmodemReceiveDlg() override;
    int Run() override;
    // WM_XMODEM_DATA: a received serial chunk.
    void OnXmodemData(const uint8_t* data, size_t count);
    void OnCancel();
    XmodemReceiver& Receiver() { return *m_rx; }

private:
    int64_t Now() const;
    void ShowState();
    void EndIfDone();

    CSerlokView* m_pView;
    std::unique_ptr<XmodemReceiver> m_rx;
    wxTimer m_tick;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    wxStaticText *m_pMode, *m_pError, *m_pTime;
    wxTextCtrl *m_pPacket, *m_pRetry, *m_pTotal;
    bool m_ended = false;
};

} // namespace orvix::serlok
