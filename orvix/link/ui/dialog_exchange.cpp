/*
 * Keeps a dialog open while its button's exchange runs and turns the ways out of it into a cancel.
 * CDialogButtonExchange joins a hold that disables the controls, the exchange itself and a guard
 * on the dialog's events, built in that order. The controls are released when the wait closes, or
 * at the latest when the exchange object ends.
 */
#include "dialog_exchange.h"

#include "orvix/controls/modal_grab.h"
#include "platform/ui_services.h"

#include <wx/button.h>

namespace orvix {

namespace {
bool IsEscape(const wxKeyEvent& event) {
    return event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers();
}
} // namespace

CDialogCloseGuard::CDialogCloseGuard(wxDialog& dialog, std::function<void()> cancel)
    : m_dialog(dialog), m_cancel(std::move(cancel)) {
    // Bound last, so these come before the dialog's own handlers.
    m_dialog.Bind(wxEVT_BUTTON, &CDialogCloseGuard::OnButton, this);
    m_dialog.Bind(wxEVT_CLOSE_WINDOW, &CDialogCloseGuard::OnClose, this);
    m_dialog.Bind(wxEVT_CHAR_HOOK, &CDialogCloseGuard::OnCharHook, this);
}

// The guard is no wxEvtHandler, so the toolkit does not drop these bindings by itself; left in
// place, they would call a destroyed object. The dialog must therefore outlive the guard.
CDialogCloseGuard::~CDialogCloseGuard() {
    m_dialog.Unbind(wxEVT_BUTTON, &CDialogCloseGuard::OnButton, this);
    m_dialog.Unbind(wxEVT_CLOSE_WINDOW, &CDialogCloseGuard::OnClose, this);
    m_dialog.Unbind(wxEVT_CHAR_HOOK, &CDialogCloseGuard::OnCharHook, this);
}

// Other buttons are skipped on to the dialog's handlers. An ending button is not, which keeps the
// toolkit from closing the dialog.
void CDialogCloseGuard::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    const bool ends = id == wxID_OK || id == wxID_CANCEL || id == m_dialog.GetAffirmativeId() ||
                      id == m_dialog.GetEscapeId();
    if (!ends) {
        event.Skip();
        return;
    }
    // The user said stop: the exchange ends, the dialog stays for the
    // next step (a second Cancel closes it).
    if (m_cancel) m_cancel();
}

void CDialogCloseGuard::OnClose(wxCloseEvent& event) {
    if (m_cancel) m_cancel();
    // A close that cannot be vetoed still cancels first, then goes on to the normal handling.
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
}

void CDialogCloseGuard::OnCharHook(wxKeyEvent& event) {
    if (!IsEscape(event)) {
        event.Skip();
        return;
    }
    if (m_cancel) m_cancel();
}

namespace {
// The control of `dialog` that has the keyboard, if any.
wxWindow* FocusIn(wxDialog& dialog) {
    wxWindow* focus = wxWindow::FindFocus();
    return focus && wxGetTopLevelParent(focus) == &dialog ? focus : nullptr;
}
} // namespace

// The focus is noted before SetFocus below moves it, and also for an inactive hold, because the
// exchange's destructor uses it.
CDialogWaitHold::CDialogWaitHold(wxDialog& dialog, bool active) : m_dialog(dialog), m_focusBefore(FocusIn(dialog)) {
    if (!active) return;
    // The keyboard goes to the dialog's Cancel before the control that has
    // it is disabled, so Escape reaches the dialog; without one it goes to
    // the wait window.
    wxWindow* cancel = dialog.FindWindow(wxID_CANCEL);
    const bool keys = cancel && cancel->IsShownOnScreen() && cancel->IsEnabled();
    m_keep = std::make_unique<CProgressKeepEnabled>(&dialog, !keys);
    if (keys) cancel->SetFocus();
    Hold(&dialog);
}

void CDialogWaitHold::Hold(wxWindow* parent) {
    const int escapeId = m_dialog.GetEscapeId();
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel()) continue;
        const int id = child->GetId();
        const bool stop = id == wxID_CANCEL || (escapeId != wxID_ANY && escapeId != wxID_NONE && id == escapeId);
        if (stop) continue;
        // Disabling a parent disables its children, so a box around the Cancel is entered and its
        // other controls are disabled singly.
        if (!child->GetChildren().empty() && child->FindWindow(wxID_CANCEL)) {
            Hold(child);  // a box that holds the Cancel
            continue;
        }
        // Asks for the control's own state. One the dialog had already disabled is not recorded,
        // so Release leaves it disabled.
        if (!child->IsThisEnabled()) continue;
        child->Disable();
        m_disabled.emplace_back(child);
    }
}

// Can run repeatedly, as the list is emptied the first time. Weak references pass over controls
// destroyed during the wait.
void CDialogWaitHold::Release() {
    for (const wxWeakRef<wxWindow>& w : m_disabled)
        if (w) w->Enable();
    m_disabled.clear();
    m_keep.reset();
}

bool ReadRefusedOverOneWay(CLinkFrame& frame, const std::string& text) {
    if (!frame.m_protocol.OneWay()) return false;
    if (!frame.ExchangeRunning()) Ui().ShowMessage(text, kAppCaption, MsgIcon::Warning);
    return true;
}

void CloseOnEscape(wxDialog& dialog) {
    dialog.Bind(wxEVT_CHAR_HOOK, [&dialog](wxKeyEvent& event) {
        if (!IsEscape(event)) return event.Skip();
        dialog.Close();
    });
}

// ExchangeRunning is asked before this object's own exchange is constructed, so true means another
// one is under way and nothing is disabled.
CDialogButtonExchange::CDialogButtonExchange(wxDialog& dialog, CLinkFrame& frame, BoardWait what)
    : CDialogWaitHold(dialog, !frame.ExchangeRunning()),
      CDialogExchange(frame, dialog.GetTitle().utf8_string(), true, what),
      m_guard(dialog, [this] { Cancel(); }) {
    // A refused exchange holds nothing.
    if (!*this) Release();
}

CDialogButtonExchange::CDialogButtonExchange(wxDialog& dialog, CLinkFrame& frame, NoWaitWindow)
    : CDialogWaitHold(dialog, false), CDialogExchange(frame, dialog.GetTitle().utf8_string(), false),
      m_guard(dialog, [this] { Cancel(); }) {}

CDialogButtonExchange::~CDialogButtonExchange() {
    // Controls must be enabled again before the keyboard is handed back, since a disabled one
    // cannot take it.
    Release();
    wxDialog& dialog = Dialog();
    if (dialog.IsBeingDeleted() || !dialog.IsShown()) return;
    EnsureKeyboardHolder(&dialog, FocusBefore());
}

} // namespace orvix
