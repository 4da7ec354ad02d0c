// The main frame's board commands: Transmit > Time and Transmit >
// Initialise. The work and the answer for every board are the link's
// (orvix/link/board_commands.h); here are the menu bindings.
#include "main_frame.h"

#include "orvix/link/board_commands.h"

#include <ctime>

namespace orvix {

void CMainFrame::BindBoardCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSendTime(); }, WxCommandId(ID_TRANSMIT_TIME));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnInitBoard(); }, WxCommandId(ID_TRANSMIT_INIT));
}

void CMainFrame::OnSendTime() {
    SendClock(m_link, [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local;
    });
}

void CMainFrame::OnInitBoard() { InitBoards(m_link); }

} // namespace orvix
