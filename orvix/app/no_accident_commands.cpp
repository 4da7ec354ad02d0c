// The main frame's no-accident commands: the site's accident-free record
// (32849) and the department table (32871). The dialogs edit copies of the
// link engine's records; "확인" hands them back, and the frame keeps them in
// the profile when it closes.
#include "main_frame.h"
#include "orvix_app.h"

#include "orvix/link/exchange_gate.h"
#include "orvix/link/link_constants.h"
#include "orvix/link/no_accident_values.h"
#include "orvix/link/ui/no_accident_dlg.h"
#include "orvix/model/frame_settings.h"
#include "platform/ui_services.h"

namespace orvix {

void CMainFrame::BindNoAccidentCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnNoAccidentSetting(); }, WxCommandId(ID_NOACCIDENT_SETTING));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDeptNoAccidentSetting(); }, WxCommandId(ID_DEPT_NOACCIDENT_SETTING));
    for (int id : {ID_NOACCIDENT_SETTING, ID_DEPT_NOACCIDENT_SETTING})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateNoCommandRunning, this, WxCommandId(id));
}

// The dialogs read from and send to the boards: the command holds the link
// while they are open.
void CMainFrame::OnNoAccidentSetting() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    CBoardProtocol& p = m_link.m_protocol;
    CNoAccidentDlg dlg(this, m_link, wxGetApp().m_nLanguage == 1);
    dlg.m_bLinkOpen = m_link.m_bLinkOpen;
    dlg.m_record = p.m_noAccident;
    if ((m_runNoAccidentDlg ? m_runNoAccidentDlg(dlg) : dlg.ShowModal()) != wxID_OK) return;
    TakeEditedNoAccident(p.m_noAccident, dlg.m_record, CurrentDateYymmdd());
}

void CMainFrame::OnDeptNoAccidentSetting() {
    CBoardCommandScope command(m_link);
    if (!command) return;
    CBoardProtocol& p = m_link.m_protocol;
    if (RefusedOverNetwork(ID_DEPT_NOACCIDENT_SETTING)) return;
    if (!p.m_pDepartments) return;
    CDeptNoAccidentDlg dlg(this, m_link, wxGetApp().m_nLanguage == 1);
    dlg.m_bLinkOpen = m_link.m_bLinkOpen;
    *dlg.m_pTable = *p.m_pDepartments;
    if ((m_runDeptNoAccidentDlg ? m_runDeptNoAccidentDlg(dlg) : dlg.ShowModal()) == wxID_OK)
        *p.m_pDepartments = *dlg.m_pTable;
}

} // namespace orvix
