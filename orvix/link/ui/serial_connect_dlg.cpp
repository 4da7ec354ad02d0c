/*
 * Lets the user pick a serial port and speed, and runs a speed test from within the dialog.
 * Picking a list entry updates m_nPort or m_nBaud at once, while a typed port is taken over only
 * by TakePort, at OK or before a test. The test runs inside the Test button's handler with
 * m_bTesting set, and each way out of the dialog calls StopTest first. Callers set the public
 * members before the dialog opens, because OnInitDialog fills the controls from them.
 */
#include "serial_connect_dlg.h"

#include "dialog_texts.h"
#include "orvix/controls/message_text.h"
#include "platform/serial_ports.h"
#include "port_box.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace orvix {

namespace {
// These only look up texts: both labels are created with wxID_ANY.
enum { IDC_LABEL_PORT = 2111, IDC_LABEL_BAUD = 2112 };
} // namespace

CSerialConnectDlg::CSerialConnectDlg(wxWindow* parent, CLinkFrame& frame, ILinkDialogues* dialogues)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_listPorts(ListSerialPorts), m_test(frame, dialogues) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    m_port = MakePortBox(this, IDC_PORT);
    m_baud = new wxChoice(this, IDC_BAUD, wxDefaultPosition, wxSize(140, -1));
    grid->Add(new wxStaticText(this, wxID_ANY, DlgText(IDD, IDC_LABEL_PORT)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_port);
    grid->Add(new wxStaticText(this, wxID_ANY, DlgText(IDD, IDC_LABEL_BAUD)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_baud);
    top->Add(grid, 0, wxALL, 10);
    // The test's messages wrap; a long one grows the area and the dialog.
    m_message = new CMessageText(this, IDC_MESSAGE, wxSize(330, 70), wxBORDER_SUNKEN);
    top->Add(m_message, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_testButton = new wxButton(this, IDC_TEST, DlgText(IDD, IDC_TEST));
    auto* ok = new wxButton(this, wxID_OK, DlgText(IDD, 1));
    ok->SetDefault();
    buttons->Add(m_testButton, 0, wxRIGHT, 18);
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, DlgText(IDD, 2)));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);

    // The speed test reports its progress through this callback, which ends up in the message
    // area.
    m_test.m_show = [this](const std::string& text) { SetMessage(text); };
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    m_port->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) { m_nPort = PortNumberOfName(e.GetString().utf8_string()); });
    m_baud->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        long v = 0;
        // Text that is no number leaves the speed as it was.
        if (e.GetString().ToLong(&v)) m_nBaud = static_cast<int>(v);
    });
    m_testButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnectTest(); });
    // Leaving the dialog ends a running test after the speed being tried.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        StopTest();
        // Skip passes the click on to the toolkit, which closes the dialog. Without it the dialog
        // stays open, so the user can correct a refused port.
        if (TakePort()) e.Skip();
    }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { StopTest(); e.Skip(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) { StopTest(); e.Skip(); });
}

int CSerialConnectDlg::ReadSerialPorts() {
    // An unset m_listPorts counts as a system without ports.
    m_ports = m_listPorts ? m_listPorts() : std::vector<std::string>{};
    return static_cast<int>(m_ports.size());
}

void CSerialConnectDlg::OnInitDialog() {
    // The default must be in place before FillPortBox, which selects by this number.
    if (m_nPort <= 0) m_nPort = 1;
    ReadSerialPorts();
    FillPortBox(m_port, m_ports, m_nPort);
    // Only a negative speed gets the default.
    if (m_nBaud < 0) m_nBaud = 115200;
    m_baud->Clear();
    for (int b : SERIAL_BAUD_RATES) m_baud->Append(wxString::Format("%d", b));
    // A speed missing from SERIAL_BAUD_RATES selects nothing, but m_nBaud keeps it.
    m_baud->SetStringSelection(wxString::Format("%d", m_nBaud));
    m_port->Enable(m_bPortEnabled);
    m_baud->Enable(m_bBaudEnabled);
    // The test takes its port from the one control and writes the speed found into the other, so
    // both must be open to change.
    m_testButton->Enable(m_bPortEnabled && m_bBaudEnabled);
}

void CSerialConnectDlg::SetMessage(const std::string& text) {
    m_strMessage = text;
    m_message->SetMessage(WxText(text));
}

void CSerialConnectDlg::OnConnectTest() {
    // The dialog stays live during the test; a second click waits for it.
    if (m_bTesting || !TakePort()) return;
    m_bTesting = true;
    const int found = m_test.Run(m_nPort);
    m_bTesting = false;
    // Only a positive result is a speed that was found; otherwise the earlier choice stands.
    if (found > 0) {
        m_baud->SetStringSelection(wxString::Format("%d", found));
        m_nBaud = found;
    }
}

bool CSerialConnectDlg::TakePort() {
    // A disabled box is not read: m_nPort stays as the opener set it, and that counts as success.
    return !m_bPortEnabled || TakeTypedPort(m_port, m_nPort);
}

void CSerialConnectDlg::StopTest() {
    if (!m_bTesting) return;
    // This only asks the test to stop and does not wait for it; m_bTesting falls once Run has
    // returned to OnConnectTest.
    m_test.m_bStop = true;
    m_test.m_testProtocol.SetBusy(false);
}

} // namespace orvix
