#include "dialog_exchange.h"

namespace orvix {

CDialogCloseGuard::CDialogCloseGuard(wxDialog& dialog, std::function<void()> cancel)
    : m_dialog(dialog), m_cancel(std::move(cancel)) {
    // Bound last, so these come before the dialog's own handlers.
    m_dialog.Bind(wxEVT_BUTTON, &CDialogCloseGuard::OnButton, this);
    m_dialog.Bind(wxEVT_CLOSE_WINDOW, &CDialogCloseGuard::OnClose, this);
}

CDialogCloseGuard::~CDialogCloseGuard() {
    m_dialog.Unbind(wxEVT_BUTTON, &CDialogCloseGuard::OnButton, this);
    m_dialog.Unbind(wxEVT_CLOSE_WINDOW, &CDialogCloseGuard::OnClose, this);
    // The way out the user asked for, now that nothing runs under it: the
    // dialog's own handler ends it (a modal loop ends once the handler
    // under way returns).
    if (m_close) {
        m_dialog.Close();
    } else if (m_endButton != 0) {
        wxCommandEvent again(wxEVT_BUTTON, m_endButton);
        again.SetEventObject(&m_dialog);
        m_dialog.ProcessWindowEvent(again);
    }
}

void CDialogCloseGuard::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    const bool ends = id == wxID_OK || id == wxID_CANCEL || id == m_dialog.GetAffirmativeId() ||
                      id == m_dialog.GetEscapeId();
    if (!ends) {
        event.Skip();
        return;
    }
    if (m_endButton == 0 && !m_close) m_endButton = id;
    if (m_cancel) m_cancel();
}

void CDialogCloseGuard::OnClose(wxCloseEvent& event) {
    if (m_cancel) m_cancel();
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    m_close = true;
}

CDialogButtonExchange::CDialogButtonExchange(wxDialog& dialog, CLinkFrame& frame, bool wait)
    : CDialogExchange(frame, dialog.GetTitle().utf8_string(), wait), m_guard(dialog, [this] { Cancel(); }) {}

} // namespace orvix
