/*
 * Lays out one row of buttons, each tied to an action code that SendTest wraps in a test command
 * and runs over the link, with the beep as its callback.
 */
#include "test_adjust_dlg.h"
#include "dialog_exchange.h"

#include "dialog_texts.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace orvix {

CTestAdjustDlg::CTestAdjustDlg(wxWindow* parent, CLinkFrame& frame)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_beep([](int, int) { wxBell(); }), m_frame(frame) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, uint8_t> buttons[] = {
        {IDC_AUTO, TEST_AUTO}, {IDC_MANUAL, TEST_MANUAL}, {IDC_POSITION, TEST_POSITION},
        {IDC_NEXT, TEST_NEXT}, {IDC_PREVIOUS, TEST_PREVIOUS}};
    for (const auto& [id, action] : buttons) {
        row->Add(new wxButton(this, id, DlgText(IDD, static_cast<unsigned>(id))), 0, wxALL, 4);
        // Clicks travel up from the button, so the dialog can catch them by id. The init-capture
        // copies the code, as the handler outlives the loop.
        Bind(wxEVT_BUTTON, [this, a = action](wxCommandEvent&) { SendTest(a); }, id);
    }
    // No OK or Cancel: the close box or Escape ends it.
    CloseOnEscape(*this);
    SetSizerAndFit(row);
}

void CTestAdjustDlg::SendTest(uint8_t action) {
    CDialogButtonExchange exchange(*this, m_frame);
    // An exchange that tests false ends the step before a command is built.
    if (!exchange) return;
    RunBoardCommand(
        m_frame, BoardCommandKind::Test, TestCommand(action),
        [this] {
            // The default bell ignores both numbers; a replacement gets 4000 and 200. Calling an
            // empty m_beep would throw.
            if (m_beep) m_beep(4000, 200);
        },
        &exchange);
}

} // namespace orvix
