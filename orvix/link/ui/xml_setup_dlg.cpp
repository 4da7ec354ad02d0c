/*
 * Edits the receive mode and source site, tries the source and sends the mode, with the outside
 * work done by the callbacks in Services. The caller fills the public members, the init event
 * copies them into the controls, and the control handlers write changes back, so the button
 * actions work from the members and not from the controls. A connect test runs fetch, then reads
 * values, logs the lines and may store the site. A mode send can replace m_nAppType, which later
 * test logs use.
 */
#include "xml_setup_dlg.h"

#include "dialog_texts.h"
#include "orvix/controls/log_list_box.h"
#include "orvix/link/external_report.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include <algorithm>

namespace orvix {

CXmlSetupDlg::CXmlSetupDlg(wxWindow* parent, Services services)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_services(std::move(services)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, DlgText(IDD, 10000 + IDC_RECEIVE_MODE)), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_mode = new wxChoice(this, IDC_RECEIVE_MODE, wxDefaultPosition, wxSize(110, -1));
    // The mode names come as one text split at newlines; a name's position in it becomes the mode
    // number kept in m_nMode.
    wxStringTokenizer modes(DlgText(IDD, IDC_RECEIVE_MODE), "\n");
    while (modes.HasMoreTokens()) m_mode->Append(modes.GetNextToken());
    // As wide as the language's longest mode name.
    m_mode->InvalidateBestSize();
    // 110 pixels is the lower limit, and -1 leaves the height to the control.
    m_mode->SetMinSize(wxSize(std::max(110, m_mode->GetBestSize().GetWidth()), -1));
    row->Add(m_mode, 0, wxRIGHT, 12);
    m_sendMode = new wxButton(this, IDC_SEND_MODE, DlgText(IDD, IDC_SEND_MODE));
    row->Add(m_sendMode, 0);
    top->Add(row, 0, wxALL, 10);
    auto* site = new wxBoxSizer(wxHORIZONTAL);
    site->Add(new wxStaticText(this, wxID_ANY, DlgText(IDD, 10000 + IDC_XML_SITE)), 0,
              wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_site = new wxTextCtrl(this, IDC_XML_SITE, wxEmptyString, wxDefaultPosition, wxSize(420, -1));
    site->Add(m_site, 1, wxRIGHT, 6);
    m_test = new wxButton(this, IDC_CONNECT_TEST, DlgText(IDD, IDC_CONNECT_TEST));
    site->Add(m_test, 0);
    top->Add(site, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    m_log = new CLogListBox(this, IDC_LOG, wxDefaultPosition, wxSize(640, 300));
    top->Add(m_log, 1, wxALL | wxEXPAND, 10);
    // The buttons act at once; Close only ends the dialog.
    top->Add(new wxButton(this, wxID_CANCEL, DlgText(IDD, 2)), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    m_mode->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { OnModeChange(e.GetSelection()); });
    // Keeps m_strSite in step with the typing, as UTF-8, so OnConnectTest need not read the
    // control.
    m_site->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_strSite = m_site->GetValue().utf8_string(); });
    m_test->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnectTest(); });
    m_sendMode->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSendMode(); });
    // Esc closes like the close box and Close.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE) {
            // EndModal is valid only while the dialog runs modally; shown with Show, it is hidden
            // instead.
            if (IsModal()) EndModal(wxID_CANCEL);
            else Hide();
            return;
        }
        // Passes other keys on; without this the site field would receive no typing.
        e.Skip();
    });
}

void CXmlSetupDlg::OnInitDialog() {
    // Any non-zero mode shows as the second entry, while m_nMode itself keeps its value.
    m_mode->SetSelection(m_nMode != 0 ? 1 : 0);
    // ChangeValue raises no wxEVT_TEXT, so filling the field does not run the handler that writes
    // m_strSite.
    m_site->ChangeValue(wxString::FromUTF8(m_strSite));
    m_log->SetFont(wxFont(wxFontInfo(11.2).FaceName("Times New Roman")));
    m_log->EnableColor(true);
    // Type 0 enables the send button, and types 4 and 6 make it follow linkOpen; other types leave
    // its state as it was.
    if (m_nAppType == 0) m_sendMode->Enable(true);
    else if (m_nAppType == 4 || m_nAppType == 6) m_sendMode->Enable(m_services.linkOpen);
    EnableOnlineControls();
}

void CXmlSetupDlg::EnableOnlineControls() {
    m_site->Enable(m_nMode != 0);
    m_test->Enable(m_nMode != 0);
}

void CXmlSetupDlg::OnModeChange(int selection) {
    // wxChoice reports no selection as -1, which counts as mode 0 and so disables the site
    // controls.
    m_nMode = selection < 0 ? 0 : selection;
    EnableOnlineControls();
}

void CXmlSetupDlg::AddLog(int kind, const std::string& text) {
    m_log->AddLine(LogTextColourIndex(kind), kLogBackgroundIndex, text);
}

void CXmlSetupDlg::OnConnectTest() {
    wxBusyCursor busy;
    // Without a fetch callback the test still runs and logs the FETCH_NO_SOURCE outcome.
    const int result = m_services.fetch ? m_services.fetch(m_strSite) : FETCH_NO_SOURCE;
    static const ExternalValues none;
    // The values are read after the fetch because the fetch is what refreshes them. The static
    // empty set gives the reference something lasting to bind to when there is no callback.
    const ExternalValues& v = m_services.values ? m_services.values() : none;
    for (const ExtLogLine& line : ExternalTestLog(result, m_nAppType, m_strSite, v)) AddLog(line.kind, line.text);
    // Results of 0 or below leave the stored site untouched.
    if (result > 0 && m_services.storeSite) m_services.storeSite(m_strSite);
}

void CXmlSetupDlg::OnSendMode() {
    if (!m_services.sendMode) return;
    const int boardType = m_services.sendMode(m_nMode);
    // A negative answer means the type could not be read, so the previous one stays.
    if (boardType >= 0) m_nAppType = boardType;
}

} // namespace orvix
