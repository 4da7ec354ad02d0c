#include "exchange_gate.h"

#include "connection.h"
#include "platform/resources.h"

namespace orvix {

CBoardCommandScope::CBoardCommandScope(CLinkFrame& frame, Refusal refusal) : m_frame(frame) {
    if (frame.CommandRunning()) {
        if (refusal == Refusal::Notice) frame.ShowLinkNotice(LoadResString(IDS_EXCHANGE_RUNNING));
        return;
    }
    frame.m_bBusy = 1;
    // A Cancel of an earlier command does not reach into this one.
    frame.m_protocol.m_bCancelRequested = false;
    frame.m_bCommandCancelled = false;
    m_held = true;
}

CBoardCommandScope::~CBoardCommandScope() {
    if (!m_held) return;
    m_frame.m_bBusy = 0;
    // A Cancel belongs to its command: nothing after it reads it.
    m_frame.m_bCommandCancelled = false;
    // A line that went away while the command ran is closed now.
    m_frame.CheckLinkLost();
}

CExchangeScope::CExchangeScope(CLinkFrame& frame, Refusal refusal) : m_frame(frame) {
    if (frame.ExchangeRunning()) {
        if (refusal == Refusal::Notice) frame.ShowLinkNotice(LoadResString(IDS_EXCHANGE_RUNNING));
        return;
    }
    ++frame.m_nExchanges;
    m_held = true;
}

CExchangeScope::~CExchangeScope() {
    if (!m_held) return;
    --m_frame.m_nExchanges;
    m_frame.CheckLinkLost();
}

CBoardWaitWindow::CBoardWaitWindow(CLinkFrame& frame, std::string title, BoardWait what)
    : m_frame(frame), m_title(std::move(title)), m_what(what) {
    m_frame.m_bCommandCancelled = false;
    Open();
}

CBoardWaitWindow::~CBoardWaitWindow() { Close(); }

void CBoardWaitWindow::Open() {
    if (m_progress || Cancelled()) return;
    m_progress = Ui().BeginProgress(m_title);
    const unsigned text = m_what == BoardWait::Reading   ? IDS_WAIT_READING_BOARD
                          : m_what == BoardWait::Sending ? IDS_WAIT_SENDING_BOARD
                                                         : IDS_CONNECTING_BOARD;
    m_progress->SetText(LoadResString(text));
    m_progress->SetCancelHandler([this] {
        m_frame.m_bCommandCancelled = true;
        m_frame.m_protocol.SetBusy(false);
    });
    m_progress->PeekAndPump();
}

void CBoardWaitWindow::Close() { m_progress.reset(); }

CDialogExchange::CDialogExchange(CLinkFrame& frame, const std::string& waitTitle, bool wait, BoardWait what)
    : m_frame(frame), m_scope(frame), m_commandCancelled(frame.m_bCommandCancelled) {
    if (!m_scope) return;
    // A Cancel of the dialog's earlier exchange does not reach into this one.
    m_frame.m_bCommandCancelled = false;
    m_frame.m_protocol.m_bCancelRequested = false;
    if (wait) m_wait = std::make_unique<CBoardWaitWindow>(frame, waitTitle, what);
}

CDialogExchange::~CDialogExchange() {
    if (!m_scope) return;
    m_wait.reset();
    // Nothing waits any more, and the Cancel stays with this exchange.
    m_frame.m_protocol.EndExchange();
    m_frame.m_bCommandCancelled = m_commandCancelled;
}

void CDialogExchange::Cancel() {
    if (!m_scope) return;
    m_frame.m_bCommandCancelled = true;
    m_frame.m_protocol.SetBusy(false);
}

void CDialogExchange::CloseWait() {
    m_wait.reset();
    OnWaitClosed();
}

void CDialogExchange::Failed(int step, int result) {
    CloseWait();
    if (!Cancelled()) ShowBoardFailure(step, ResultNote(result), result == TARGET_DAMAGED_REPLY);
}

} // namespace orvix
