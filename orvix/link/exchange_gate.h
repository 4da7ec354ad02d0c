// One board exchange at a time. Every board exchange runs on the
// user-interface thread and pumps messages while it waits, so a menu
// command, a dialog's button or a timer can run inside another command's
// wait and put its bytes on the line in the middle of it. These two scopes
// are the one rule against that:
//
// - CBoardCommandScope is held by every board command from its start to its
//   end, dialogs included (the menu commands of the board menu, the clock
//   timer, the external-information pushes): it does not start while
//   another command or exchange runs.
// - CExchangeScope is held by a button of such a command's dialog for the
//   exchange it starts: it does not start while another exchange runs, so a
//   second click inside the first one's wait starts nothing.
//
// A refused scope leaves the link as it was and, unless silent, tells the
// user why (CLinkFrame::ShowLinkNotice); the update handlers grey the
// commands while CLinkFrame::CommandRunning.
#pragma once

#include "for_each_target.h"
#include "link_frame.h"

#include "platform/ui_services.h"

#include <memory>
#include <string>

namespace orvix {

enum class Refusal { Notice, Silent };

class CBoardCommandScope {
public:
    explicit CBoardCommandScope(CLinkFrame& frame, Refusal refusal = Refusal::Notice);
    ~CBoardCommandScope();
    CBoardCommandScope(const CBoardCommandScope&) = delete;
    CBoardCommandScope& operator=(const CBoardCommandScope&) = delete;
    // The command may run.
    explicit operator bool() const { return m_held; }

private:
    CLinkFrame& m_frame;
    bool m_held = false;
};

class CExchangeScope {
public:
    explicit CExchangeScope(CLinkFrame& frame, Refusal refusal = Refusal::Notice);
    ~CExchangeScope();
    CExchangeScope(const CExchangeScope&) = delete;
    CExchangeScope& operator=(const CExchangeScope&) = delete;
    explicit operator bool() const { return m_held; }

private:
    CLinkFrame& m_frame;
    bool m_held = false;
};

// What a wait window says the command waits for.
inline constexpr unsigned IDS_WAIT_READING_BOARD = 62290;  // a read of the board's records
inline constexpr unsigned IDS_WAIT_SENDING_BOARD = 62291;  // a record or data sent, the board's answer awaited
enum class BoardWait {
    Connecting,  // the link and the board's first answer
    Reading,
    Sending,
};

// The progress window of a board command while it waits for its boards
// before its own boxes or dialogs: up at once (the wait may last the whole
// reply time-out), it takes the input of the other windows, and its Cancel
// ends the wait under way and marks the command cancelled
// (CLinkFrame::m_bCommandCancelled), so the command ends quietly: no
// failure box, nothing more sent. Close it before the command's boxes,
// questions and dialogs; Open shows it again for the next wait.
class CBoardWaitWindow {
public:
    CBoardWaitWindow(CLinkFrame& frame, std::string title, BoardWait what = BoardWait::Connecting);
    ~CBoardWaitWindow();
    CBoardWaitWindow(const CBoardWaitWindow&) = delete;
    CBoardWaitWindow& operator=(const CBoardWaitWindow&) = delete;
    void Open();
    void Close();
    bool Cancelled() const { return m_frame.m_bCommandCancelled; }

private:
    CLinkFrame& m_frame;
    std::string m_title;
    BoardWait m_what;
    std::unique_ptr<IProgress> m_progress;
};

// A board exchange that a button of a board dialog starts (read the
// board, send it a record, a test step): one at a time (CExchangeScope),
// with the wait window of the board commands up while it waits. Its Cancel,
// or Cancel() (the dialog's own Cancel or close while the exchange runs),
// ends the wait under way: nothing more reaches the board and the answer
// is not shown (Cancelled()). When it ends the Cancel is forgotten, so the
// dialog's next button starts afresh. Close the wait window (CloseWait)
// before the exchange's own boxes.
class CDialogExchange {
public:
    // Without `wait` no window comes up (a dialog that shows its own
    // progress and has its own Cancel); `what` is what the window says the
    // exchange waits for.
    CDialogExchange(CLinkFrame& frame, const std::string& waitTitle, bool wait = true,
                    BoardWait what = BoardWait::Connecting);
    virtual ~CDialogExchange();
    CDialogExchange(const CDialogExchange&) = delete;
    CDialogExchange& operator=(const CDialogExchange&) = delete;
    explicit operator bool() const { return static_cast<bool>(m_scope); }
    bool Cancelled() const { return m_frame.m_bCommandCancelled; }
    void Cancel();
    void CloseWait();
    // A step of a read failed or was cancelled: the wait window closes and,
    // unless the user cancelled, the failure box of `step` comes
    // (ShowBoardFailure) with the note of `result` (NoValidReplyResult of
    // the wait that failed: a damaged reply says so).
    void Failed(int step, int result = TARGET_NO_REPLY);

protected:
    // The wait is over (CloseWait, Failed): the dialog's own answers and
    // follow-ups come next.
    virtual void OnWaitClosed() {}

private:
    CLinkFrame& m_frame;
    CExchangeScope m_scope;
    std::unique_ptr<CBoardWaitWindow> m_wait;
    bool m_commandCancelled = false;  // the flag as the command had it
};

} // namespace orvix
