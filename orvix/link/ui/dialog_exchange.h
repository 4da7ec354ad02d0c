// The board exchanges of the board dialogs' buttons (see CDialogExchange):
// while one runs, the dialog's OK, Cancel, Escape and close box cancel it
// instead of taking the dialog away under it, and the dialog closes as
// asked once the exchange has ended.
#pragma once

#include "orvix/link/exchange_gate.h"

#include <functional>
#include <wx/dialog.h>

namespace orvix {

// Turns the ways out of `dialog` into `cancel` for as long as it lives;
// the way the user took is taken again after it.
class CDialogCloseGuard {
public:
    CDialogCloseGuard(wxDialog& dialog, std::function<void()> cancel);
    ~CDialogCloseGuard();
    CDialogCloseGuard(const CDialogCloseGuard&) = delete;
    CDialogCloseGuard& operator=(const CDialogCloseGuard&) = delete;

private:
    void OnButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    wxDialog& m_dialog;
    std::function<void()> m_cancel;
    int m_endButton = 0;  // the button that asked to end the dialog
    bool m_close = false; // the close box did
};

// A dialog button's exchange: the wait window (titled as the dialog), or
// none when the dialog shows its own progress and Cancel, and the guard.
class CDialogButtonExchange : public CDialogExchange {
public:
    CDialogButtonExchange(wxDialog& dialog, CLinkFrame& frame, bool wait = true);

private:
    CDialogCloseGuard m_guard;
};

} // namespace orvix
