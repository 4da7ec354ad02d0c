/*
 * Runs the choice of link to a board, and a ping to try the address first. The caller fills the
 * public members before the dialog opens; OnInitDialog copies them into the controls. The method
 * and adapter handlers write a change back at once, while the address is parsed only when Ping or
 * OK asks for it. Cancel does not restore what was already written. The ping runs on the interface
 * thread and lets events through between its requests.
 */
#include "net_connect_dlg.h"

#include "dialog_texts.h"
#include "orvix/controls/message_text.h"
#include "orvix/model/messages.h"

#include <chrono>
#include <thread>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix {

namespace {
enum { IDC_LABEL_PROTOCOL = 2113, IDC_LABEL_ADAPTER, IDC_LABEL_ADDRESS, IDC_GROUP_MESSAGE };

// The steady clock keeps a change of the system time from stretching the wait. Handlers can run
// inside Yield, so the dialog may be called again before this returns; OnPing guards itself with
// m_bPinging. A wait of 0 handles no events at all.
void PumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (wxTheApp) wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
} // namespace

CNetConnectDlg::CNetConnectDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    auto* methods = new wxBoxSizer(wxHORIZONTAL);
    // wxRB_GROUP starts the group, and m_udp, created next, joins it, so selecting one clears the
    // other.
    m_tcp = new wxRadioButton(this, IDC_TCP, DlgText(IDD, IDC_TCP), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_udp = new wxRadioButton(this, IDC_UDP, DlgText(IDD, IDC_UDP));
    methods->Add(m_tcp, 0, wxRIGHT, 12);
    methods->Add(m_udp);
    m_adapter = new wxChoice(this, IDC_ADAPTER, wxDefaultPosition, wxSize(240, -1));
    m_address = new wxTextCtrl(this, IDC_ADDRESS, "", wxDefaultPosition, wxSize(140, -1));
    m_address->SetMaxLength(15);
    m_ping = new wxButton(this, IDC_PING, DlgText(IDD, IDC_PING));
    auto* addressRow = new wxBoxSizer(wxHORIZONTAL);
    addressRow->Add(m_address, 0, wxRIGHT, 8);
    addressRow->Add(m_ping);
    grid->Add(new wxStaticText(this, wxID_ANY, DlgText(IDD, IDC_LABEL_PROTOCOL)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(methods);
    grid->Add(new wxStaticText(this, wxID_ANY, DlgText(IDD, IDC_LABEL_ADAPTER)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_adapter);
    grid->Add(new wxStaticText(this, wxID_ANY, DlgText(IDD, IDC_LABEL_ADDRESS)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(addressRow);
    top->Add(grid, 0, wxALL, 10);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_MESSAGE));
    // The ping report: a long reason (a refused echo, in any language)
    // wraps, and the area grows so that the statistics stay whole.
    m_message = new CMessageText(group->GetStaticBox(), IDC_MESSAGE, wxSize(380, 190));
    group->Add(m_message, 1, wxEXPAND | wxALL, 4);
    top->Add(group, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The captions of OK and Cancel are stored under 1 and 2, not under the wx identifiers the
    // buttons carry.
    auto* ok = new wxButton(this, wxID_OK, DlgText(IDD, 1));
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, DlgText(IDD, 2)));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    m_tcp->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SelectMethod(0); });
    m_udp->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SelectMethod(1); });
    m_adapter->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { m_nAdapter = e.GetSelection(); });
    m_ping->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPing(); });
}

void CNetConnectDlg::OnInitDialog() {
    (m_nNetMethod == 1 ? m_udp : m_tcp)->SetValue(true);
    m_adapter->Clear();
    // The names go in unsorted, so a position in the list is also the index into m_adapterNames.
    for (const auto& name : m_adapterNames) m_adapter->Append(WxText(name));
    if (m_adapterNames.empty()) {
        m_nAdapter = 0;
        m_adapter->Disable();
    } else {
        // A kept index may not fit the present list: index 3 with two names becomes 0.
        if (m_nAdapter < 0 || m_nAdapter >= static_cast<int>(m_adapterNames.size())) m_nAdapter = 0;
        m_adapter->SetSelection(m_nAdapter);
    }
    m_address->ChangeValue(WxText(FormatIpv4(m_nBoardIp)));
    EnableByMethod(m_nNetMethod == 1);
}

void CNetConnectDlg::EnableByMethod(bool udp) {
    m_adapter->Enable(udp);
    m_ping->Enable(!udp);
}

// Only 1 means UDP; another value is stored as given and shown as TCP. SetValue sends no radio
// event, so this does not call itself.
void CNetConnectDlg::SelectMethod(int method) {
    m_nNetMethod = method;
    (method == 1 ? m_udp : m_tcp)->SetValue(true);
    EnableByMethod(method == 1);
}

void CNetConnectDlg::SetMessage(const std::string& text) {
    m_strMessage = text;
    m_message->SetMessage(WxText(text));
}

namespace {
// The message for an address that is not four numbers 0-255.
constexpr unsigned IDC_BAD_ADDRESS_TEXT = 21115;
} // namespace

// Blanks around the address are dropped before parsing. On a refusal m_nBoardIp keeps its earlier
// value.
bool CNetConnectDlg::ReadAddress() {
    std::optional<uint32_t> address = ParseIpv4(m_address->GetValue().Strip(wxString::both).utf8_string());
    if (!address) {
        ShowErrorMessage(LoadDialogText(IDD, IDC_BAD_ADDRESS_TEXT));
        m_address->SetFocus();
        return false;
    }
    m_nBoardIp = *address;
    return true;
}

// wxDialog calls this on OK, and false keeps the dialog open.
bool CNetConnectDlg::TransferDataFromWindow() { return ReadAddress(); }

void CNetConnectDlg::OnPing() {
    // PumpFor handles clicks during the gaps, so a second press of Ping arrives here while the
    // first is still running.
    if (m_bPinging || !ReadAddress()) return;
    m_bPinging = true;
    const std::string address = FormatIpv4(m_nBoardIp);
    SetMessage(PingHeader(address));
    PingReport report(address);
    for (int k = 1; k <= 5; ++k) {
        EchoReply reply;
        if (m_echo) {
            reply = m_echo(m_nBoardIp, 1000);
        } else {
            reply.status = EchoReply::Failed;
            reply.reason = "Ping is not available in this build.";
        }
        report.Add(reply);
        // The report is shown anew after each reply; its full text follows the fifth.
        SetMessage(report.Lines());
        // No gap follows the last request, so the default of 1000 ms adds four seconds in all.
        if (k < 5) PumpFor(m_nPingGapMs);
    }
    SetMessage(report.Text());
    m_bPinging = false;
}

} // namespace orvix
