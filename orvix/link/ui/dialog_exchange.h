// The board exchanges of the board dialogs' buttons (see CDialogExchange):
// while one runs, every way the user says "stop" ends it: the dialog's
// Cancel, Escape wherever the keyboard is, the dialog's close box (or a
// window manager's close) and the wait window's Cancel. Nothing more goes
// to the board, no answer is shown, and the dialog stays open and usable.
#pragma once

#include "orvix/controls/progress_window.h"
#include "orvix/link/exchange_gate.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <wx/dialog.h>
#include <wx/weakref.h>

namespace orvix {

// Turns the ways out of `dialog` (its Cancel and OK buttons, Escape, the
// close box) into `cancel` for as long as it lives; the dialog stays open.
class CDialogCloseGuard {
public:
    CDialogCloseGuard(wxDialog& dialog, std::function<void()> cancel);
    ~CDialogCloseGuard();
    CDialogCloseGuard(const CDialogCloseGuard&) = delete;
    CDialogCloseGuard& operator=(const CDialogCloseGuard&) = delete;

private:
    void OnButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    wxDialog& m_dialog;
    std::function<void()> m_cancel;
};

// A dialog while the wait window of its exchange is up: the wait window
// leaves it enabled, its Cancel keeps the keyboard, and every other control
// is disabled until the wait ends (the dialog's own follow-ups set them
// after it).
class CDialogWaitHold {
public:
    CDialogWaitHold(wxDialog& dialog, bool active);
    ~CDialogWaitHold() { Release(); }
    CDialogWaitHold(const CDialogWaitHold&) = delete;
    CDialogWaitHold& operator=(const CDialogWaitHold&) = delete;
    void Release();
    wxDialog& Dialog() const { return m_dialog; }
    // The control that had the keyboard when the exchange started.
    wxWindow* FocusBefore() const { return m_focusBefore.get(); }

private:
    void Hold(wxWindow* parent);
    wxDialog& m_dialog;
    wxWeakRef<wxWindow> m_focusBefore;
    std::unique_ptr<CProgressKeepEnabled> m_keep;
    std::vector<wxWeakRef<wxWindow>> m_disabled;
};

// Nothing comes back over a one-way link: a dialog's Read warns with
// `text` (unless an exchange runs, whose own end the user waits for) and
// keeps what the dialog shows. True when the link is one-way.
bool ReadRefusedOverOneWay(CLinkFrame& frame, const std::string& text);

// Escape closes `dialog` as its close box does, also when it has no Cancel
// button (the toolkit's Escape only presses one).
void CloseOnEscape(wxDialog& dialog);

// A dialog button's exchange: the wait window (titled as the dialog,
// saying what it waits for), or none when the dialog shows its own progress
// and Cancel, and the guard.
class CDialogButtonExchange : private CDialogWaitHold, public CDialogExchange {
public:
    CDialogButtonExchange(wxDialog& dialog, CLinkFrame& frame, BoardWait what = BoardWait::Sending);
    // The dialog's own progress and Cancel stand for the wait window.
    struct NoWaitWindow {};
    CDialogButtonExchange(wxDialog& dialog, CLinkFrame& frame, NoWaitWindow);
    // The keyboard back in the dialog: a control that was disabled while it
    // had the keyboard left the dialog without one, and Escape would do
    // nothing.
    ~CDialogButtonExchange() override;

private:
    void OnWaitClosed() override { Release(); }
    CDialogCloseGuard m_guard;
};

} // namespace orvix
