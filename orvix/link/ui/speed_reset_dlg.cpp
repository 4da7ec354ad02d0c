#include "speed_reset_dlg.h"

#include "dialog_texts.h"
#include "orvix/link/link_constants.h"
#include "orvix/model/messages.h"
#include "platform/serial_ports.h"
#include "port_box.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace orvix {

namespace {
enum { IDC_LABEL_PORT = 2111, IDC_GROUP_STEPS = 2117, IDC_STEP_1 = 2118 };
} // namespace

CSpeedResetDlg::CSpeedResetDlg(wxWindow* parent, CLinkFrame& frame)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_listPorts(ListSerialPorts), m_frame(frame) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_port = MakePortBox(this, IDC_PORT);
    row->Add(new wxStaticText(this, wxID_ANY, DlgText(IDD, IDC_LABEL_PORT)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(m_port, 0, wxRIGHT, 12);
    m_start = new wxButton(this, IDC_START, DlgText(IDD, IDC_START));
    m_start->SetDefault();
    row->Add(m_start);
    top->Add(row, 0, wxALL, 10);
    auto* steps = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_STEPS));
    for (unsigned i = 0; i < 4; ++i)
        steps->Add(new wxStaticText(steps->GetStaticBox(), wxID_ANY, DlgText(IDD, IDC_STEP_1 + i)), 0, wxALL, 3);
    top->Add(steps, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    top->Add(new wxButton(this, wxID_CANCEL, DlgText(IDD, 2)), 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    m_port->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) { m_nPort = PortNumberOfName(e.GetString().utf8_string()); });
    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStartConnection(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_bClosing = true; e.Skip(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) { m_bClosing = true; e.Skip(); });
}

int CSpeedResetDlg::ReadSerialPorts() {
    m_ports = m_listPorts ? m_listPorts() : std::vector<std::string>{};
    return static_cast<int>(m_ports.size());
}

void CSpeedResetDlg::OnInitDialog() {
    if (m_nPort <= 0) m_nPort = 1;
    ReadSerialPorts();
    FillPortBox(m_port, m_ports, m_nPort);
}

bool CSpeedResetDlg::IsStartEnabled() const { return m_start->IsEnabled(); }

void CSpeedResetDlg::OnStartConnection() {
    if (!TakeTypedPort(m_port, m_nPort)) return;  // a typed device path gets its number
    // Close takes the keyboard before Start is greyed: a greyed control
    // takes no key, and Escape must stop the reset as Close does.
    wxWindow* before = FindFocus();
    if (wxWindow* close = FindWindow(wxID_CANCEL)) close->SetFocus();
    m_start->Disable();
    m_bClosing = false;
    m_lastResult = RunSpeedReset(m_frame, m_nPort, m_nTimeoutMs, [this] { return m_bClosing; });
    m_start->Enable();
    // The keyboard back where it was (on Start, Enter tries again), unless
    // the dialog is closing.
    if (!m_bClosing && before && wxGetTopLevelParent(before) == this && before->IsEnabled()) before->SetFocus();
    switch (m_lastResult) {
    case SpeedResetResult::PortFailed: ShowInfoMessageId(IDS_PORT_OPEN_FAILED); break;
    case SpeedResetResult::Acknowledged: ShowInfoMessage("Connected 115200bps\t"); break;
    // A board that never answered is said so, not left in silence.
    case SpeedResetResult::NoAnswer: ShowErrorMessageId(IDS_NO_BOARD_REPLY); break;
    // Bytes came, but no acknowledgement among them: the box says so.
    case SpeedResetResult::DamagedReply:
        ShowErrorMessage(NoValidReplyText(TARGET_DAMAGED_REPLY));
        break;
    case SpeedResetResult::Stopped: break;
    }
}

} // namespace orvix
