/*
 * Edits the link's settings, serial or TCP, held in the dialog's fields. Prepare corrects the
 * values it is given, builds the controls from them and binds the handlers; Run calls it and then
 * waits for the user. The serial lists write to the fields at each change, while the port, host
 * and TCP port are checked by TakeFields when OK is pressed. As Cancel does not undo list changes,
 * a caller should use the fields only when Run returns wxID_OK.
 */
#include "serlok/ui/connection_dlg.h"

#include "platform/resources.h"
#include "platform/serial_ports.h"
#include "platform/ui_services.h"
#include "serlok/core/serlok_settings.h"
#include "serlok/serlok_ids.h"

#include <cstdio>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix::serlok {

namespace {
// Both the list entry and the text that marks a TCP choice: ShowTcpFields and TakeFields depend on
// the box's text being equal to it.
constexpr const char* kTcpEntry = "TCP/IP(WinSock)";
} // namespace

CConnectionDlg::CConnectionDlg(wxWindow* parent) : CSerlokDialog(parent, IDD_CONNECTION) {}

int CConnectionDlg::EnumSerialPorts() {
    // An entry's index in the port box is also its index in m_ports, with the TCP entry right
    // after the last port. Reading the ports again without refilling the box would break that
    // match.
    m_ports = ListSerialPorts();
    return static_cast<int>(m_ports.size());
}

void CConnectionDlg::Prepare() {
    // The controls are built once, so Prepare may be called before Run, for instance to reach the
    // controls without showing the dialog.
    if (m_prepared) return;
    m_prepared = true;
    // Values out of range are replaced before they are used as list positions below. Parity, stop
    // bits and flow control are positions from 0 to 2, so a stop bits value of 1 means the entry
    // "1.5", not one stop bit.
    if (m_nPort <= 0) m_nPort = 1;
    if (m_nBaudRate < 75) m_nBaudRate = 115200;
    if (m_nDataBits < 5 || m_nDataBits > 8) m_nDataBits = 8;
    if (m_nParity < 0 || m_nParity > 2) m_nParity = 0;
    if (m_nStopBits < 0 || m_nStopBits > 2) m_nStopBits = 0;
    if (m_nFlowCtrl < 0 || m_nFlowCtrl > 2) m_nFlowCtrl = 2;

    // The port box lists each port with its device and takes a typed
    // device path too.
    auto* portRow = new wxBoxSizer(wxHORIZONTAL);
    portRow->Add(new wxStaticText(this, 1000, Text(1000)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_pPortList = new wxComboBox(this, 1001, wxEmptyString, wxDefaultPosition, wxSize(FromDIP(340), -1), 0,
                                 nullptr, wxCB_DROPDOWN);
    portRow->Add(m_pPortList, 1, wxEXPAND);
    EnumSerialPorts();
    for (const std::string& p : m_ports) m_pPortList->Append(W(p));
    m_pPortList->Append(kTcpEntry);
    const int own = FindPortEntry(m_ports, m_nPort);
    // A port that is not in the list selects the TCP entry. With two ports, they have positions 0
    // and 1 and the TCP entry has 2, which is m_ports.size().
    m_pPortList->SetSelection(own >= 0 ? own : static_cast<int>(m_ports.size()));

    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1);
    auto label = [&](int id) {
        grid->Add(new wxStaticText(this, id, Text(static_cast<unsigned>(id))), 0, wxALIGN_CENTER_VERTICAL);
    };
    auto choice = [&](int id) {
        auto* c = new wxChoice(this, id);
        grid->Add(c, 0, wxEXPAND);
        return c;
    };
    label(1023);
    m_pBaudList = choice(1002);
    for (int rate : kSerlokBaudRates) m_pBaudList->Append(wxString::Format("%d", rate));
    int baud = BaudRateIndex(m_nBaudRate);
    // A rate that is not in the list leaves the box without a selection, and m_nBaudRate keeps its
    // value unless the user picks another.
    if (baud >= 0) m_pBaudList->SetSelection(baud);
    label(1024);
    wxChoice* data = choice(1004);
    for (int b = 5; b <= 8; ++b) data->Append(wxString::Format("%d", b));
    // The list starts at 5 bits, so 8 data bits is position 3; the handler below adds the 5 again.
    data->SetSelection(m_nDataBits - 5);
    label(1025);
    wxChoice* parity = choice(1005);
    for (unsigned id : {1100u, 1101u, 1102u}) parity->Append(Text(id));
    parity->SetSelection(m_nParity);
    label(1026);
    wxChoice* stop = choice(1006);
    for (const char* s : {"1", "1.5", "2"}) stop->Append(s);
    stop->SetSelection(m_nStopBits);
    label(1027);
    wxChoice* flow = choice(1007);
    for (unsigned id : {1110u, 1111u, 1112u}) flow->Append(Text(id));
    flow->SetSelection(m_nFlowCtrl);
    m_serialRows = grid;

    auto* tcp = new wxStaticBoxSizer(new wxStaticBox(this, 1022, Text(1022)), wxVERTICAL);
    auto* tcpGrid = new wxFlexGridSizer(2, 4, 8);
    tcpGrid->AddGrowableCol(1);
    tcpGrid->Add(new wxStaticText(this, 1028, Text(1028)), 0, wxALIGN_CENTER_VERTICAL);
    // Wide enough for the longest address, 255.255.255.255.
    m_pHost = new wxTextCtrl(this, 1029, W(FormatHost(m_nHost)));
    m_pHost->SetMinSize(wxSize(m_pHost->GetSizeFromTextSize(m_pHost->GetTextExtent("255.255.255.255  ")).x, -1));
    tcpGrid->Add(m_pHost, 1, wxEXPAND);
    tcpGrid->Add(new wxStaticText(this, 1030, Text(1030)), 0, wxALIGN_CENTER_VERTICAL);
    m_pTcpPort = new wxTextCtrl(this, 1031, wxString::Format("%d", m_nTcpPort));
    tcpGrid->Add(m_pTcpPort, 0, wxEXPAND);
    tcp->Add(tcpGrid, 1, wxEXPAND | wxALL, 4);
    m_tcpRows = tcp;

    // While connected, the port and the serial settings can be seen but not changed. The host and
    // TCP port boxes stay enabled.
    if (m_bConnected)
        for (int id : {1001, 1002, 1004, 1005, 1006, 1007}) FindWindow(id)->Disable();

    // Picking an entry sets the port number at once. TakeFields works it out again on OK, because
    // the text may have been edited since.
    m_pPortList->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        const int i = m_pPortList->GetSelection();
        const bool isTcp = i == static_cast<int>(m_ports.size());
        if (isTcp) m_nPort = SERLOK_TCP_PORT;
        else if (i >= 0) m_nPort = PortNumberOfName(m_ports[static_cast<size_t>(i)]);
        ShowTcpFields(isTcp);
    });
    // A typed path is a serial device: the serial rows show while typing.
    m_pPortList->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        ShowTcpFields(m_pPortList->GetValue() == kTcpEntry);
        e.Skip();
    });
    m_pBaudList->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        int i = m_pBaudList->GetSelection();
        if (i >= 0) m_nBaudRate = kSerlokBaudRates[static_cast<size_t>(i)];
    });
    data->Bind(wxEVT_CHOICE, [this, data](wxCommandEvent&) { m_nDataBits = 5 + data->GetSelection(); });
    parity->Bind(wxEVT_CHOICE, [this, parity](wxCommandEvent&) { m_nParity = parity->GetSelection(); });
    stop->Bind(wxEVT_CHOICE, [this, stop](wxCommandEvent&) { m_nStopBits = stop->GetSelection(); });
    flow->Bind(wxEVT_CHOICE, [this, flow](wxCommandEvent&) { m_nFlowCtrl = flow->GetSelection(); });

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(portRow, 0, wxEXPAND | wxALL, 10);
    top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(tcp, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->AddStretchSpacer();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, Text(1));
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, Text(2)), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
    SetSizer(top);
    // Room for the rows of either link kind: switching kinds never resizes
    // the window (a window manager may not follow a resize at once), and
    // the buttons stay under the rows.
    wxSize room;
    // Each pass shows one link kind and measures it, and IncTo keeps the larger width and height:
    // 400 x 300 and 380 x 340 give 400 x 340. The last pass leaves the TCP rows showing, so
    // ShowTcpFields has to run afterwards to show the right ones.
    for (bool tcpRows : {false, true}) {
        top->Show(m_serialRows, !tcpRows, true);
        top->Show(m_tcpRows, tcpRows, true);
        room.IncTo(top->GetMinSize());
    }
    SetMinClientSize(room);
    SetClientSize(room);
    ShowTcpFields(m_pPortList->GetSelection() == static_cast<int>(m_ports.size()));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        // Skip passes the click on to wxDialog, which then closes with wxID_OK. Without it the
        // dialog stays open, so the user can correct the refused field.
        if (TakeFields()) e.Skip();
    }, wxID_OK);
}

// Only the rows of the chosen link kind show, in the room the dialog keeps
// for either.
void CConnectionDlg::ShowTcpFields(bool tcp) {
    wxSizer* top = GetSizer();
    // The sizer is set near the end of Prepare, after the handlers are bound; until then there is
    // nothing to switch.
    if (!top) return;
    top->Show(m_serialRows, !tcp, true);
    top->Show(m_tcpRows, tcp, true);
    // Show only marks the rows; Layout is what moves them into place.
    Layout();
}

// Returns false after telling the user what is wrong. A serial choice returns early, so the host
// boxes are not checked for it.
bool CConnectionDlg::TakeFields() {
    const std::string typed = U(m_pPortList->GetValue());
    if (typed == kTcpEntry) m_nPort = SERLOK_TCP_PORT;
    else {
        // A listed entry keeps its number; a typed device path gets one.
        const int i = m_pPortList->GetSelection();
        // The selection alone is not enough, as the text can differ from the selected entry after
        // typing. Both must agree for the entry to count as listed.
        const bool listed = i >= 0 && static_cast<size_t>(i) < m_ports.size() && typed == m_ports[static_cast<size_t>(i)];
        const int n = listed ? PortNumberOfName(typed) : PortNumberOfChoice(typed);
        // SERLOK_TCP_PORT marks a TCP link, so a serial port's number has to stay below it.
        if (n < 1 || n >= SERLOK_TCP_PORT) {
            Ui().ShowMessage(LoadResString(IDS_PORT_NOT_DEVICE), kSerlokCaption, MsgIcon::Error);
            return false;
        }
        m_nPort = n;
        return true;
    }
    uint32_t host = 0;
    int port = 0;
    if (!ParseHost(U(m_pHost->GetValue()), host)) {
        Ui().ShowMessage("The host address must be four numbers 0 to 255 separated by dots.", kSerlokCaption,
                         MsgIcon::Error);
        return false;
    }
    if (!ParseTcpPort(U(m_pTcpPort->GetValue()), port)) {
        Ui().ShowMessage("The host port must be a number from 1 to 65535.", kSerlokCaption, MsgIcon::Error);
        return false;
    }
    // Stored only after both texts have parsed, so a bad TCP port does not leave a new host beside
    // the old port.
    m_nHost = host;
    m_nTcpPort = port;
    return true;
}

int CConnectionDlg::Run() {
    Prepare();
    return ShowModal();
}

} // namespace orvix::serlok
