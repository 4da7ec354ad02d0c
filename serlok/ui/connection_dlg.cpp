#include "serlok/ui/connection_dlg.h"

#include "platform/serial_ports.h"
#include "platform/ui_services.h"
#include "serlok/core/serlok_settings.h"
#include "serlok/serlok_ids.h"

#include <cstdio>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix::serlok {

namespace {
constexpr int kSerialIds[] = {1023, 1024, 1025, 1026, 1027, 1002, 1004, 1005, 1006, 1007};
constexpr int kTcpIds[] = {1028, 1030, 1029, 1031, 1022};
constexpr const char* kTcpEntry = "TCP/IP(WinSock)";
} // namespace

CConnectionDlg::CConnectionDlg(wxWindow* parent) : CSerlokDialog(parent, IDD_CONNECTION) {}

int CConnectionDlg::EnumSerialPorts() {
    m_ports = ListSerialPorts();
    return static_cast<int>(m_ports.size());
}

void CConnectionDlg::Prepare() {
    if (m_prepared) return;
    m_prepared = true;
    if (m_nPort <= 0) m_nPort = 1;
    if (m_nBaudRate < 75) m_nBaudRate = 115200;
    if (m_nDataBits < 5 || m_nDataBits > 8) m_nDataBits = 8;
    if (m_nParity < 0 || m_nParity > 2) m_nParity = 0;
    if (m_nStopBits < 0 || m_nStopBits > 2) m_nStopBits = 0;
    if (m_nFlowCtrl < 0 || m_nFlowCtrl > 2) m_nFlowCtrl = 2;

    auto* grid = new wxFlexGridSizer(2, 4, 8);
    auto label = [&](int id) {
        grid->Add(new wxStaticText(this, id, Text(static_cast<unsigned>(id))), 0, wxALIGN_CENTER_VERTICAL);
    };
    auto choice = [&](int id) {
        auto* c = new wxChoice(this, id);
        grid->Add(c, 0, wxEXPAND);
        return c;
    };
    label(1000);
    m_pPortList = choice(1001);
    EnumSerialPorts();
    int selected = -1;
    char own[16];
    std::snprintf(own, sizeof own, "COM%d", m_nPort);
    for (size_t i = 0; i < m_ports.size(); ++i) {
        m_pPortList->Append(W(m_ports[i]));
        if (m_ports[i] == own) selected = static_cast<int>(i);
    }
    m_pPortList->Append(kTcpEntry);
    m_pPortList->SetSelection(selected >= 0 ? selected : static_cast<int>(m_ports.size()));

    label(1023);
    m_pBaudList = choice(1002);
    for (int rate : kSerlokBaudRates) m_pBaudList->Append(wxString::Format("%d", rate));
    int baud = BaudRateIndex(m_nBaudRate);
    if (baud >= 0) m_pBaudList->SetSelection(baud);
    label(1024);
    wxChoice* data = choice(1004);
    for (int b = 5; b <= 8; ++b) data->Append(wxString::Format("%d", b));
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

    auto* tcp = new wxStaticBoxSizer(new wxStaticBox(this, 1022, Text(1022)), wxVERTICAL);
    auto* tcpGrid = new wxFlexGridSizer(2, 4, 8);
    tcpGrid->Add(new wxStaticText(this, 1028, Text(1028)), 0, wxALIGN_CENTER_VERTICAL);
    m_pHost = new wxTextCtrl(this, 1029, W(FormatHost(m_nHost)));
    tcpGrid->Add(m_pHost, 0, wxEXPAND);
    tcpGrid->Add(new wxStaticText(this, 1030, Text(1030)), 0, wxALIGN_CENTER_VERTICAL);
    m_pTcpPort = new wxTextCtrl(this, 1031, wxString::Format("%d", m_nTcpPort));
    tcpGrid->Add(m_pTcpPort, 0, wxEXPAND);
    tcp->Add(tcpGrid, 0, wxALL, 4);

    if (m_bConnected)
        for (int id : {1001, 1002, 1004, 1005, 1006, 1007}) FindWindow(id)->Disable();

    m_pPortList->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        int i = m_pPortList->GetSelection();
        bool isTcp = i == static_cast<int>(m_ports.size());
        m_nPort = isTcp ? SERLOK_TCP_PORT : PortNumberOfName(m_ports[static_cast<size_t>(i)]);
        ShowTcpFields(isTcp);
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
    top->Add(grid, 0, wxALL, 10);
    top->Add(tcp, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, Text(1)), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, Text(2)), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
    SetSizer(top);
    ShowTcpFields(m_pPortList->GetSelection() == static_cast<int>(m_ports.size()));
    Fit();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        if (TakeFields()) e.Skip();
    }, wxID_OK);
}

void CConnectionDlg::ShowTcpFields(bool tcp) {
    for (int id : kSerialIds)
        if (wxWindow* w = FindWindow(id)) w->Show(!tcp);
    for (int id : kTcpIds)
        if (wxWindow* w = FindWindow(id)) w->Show(tcp);
    Layout();
}

bool CConnectionDlg::TakeFields() {
    if (m_nPort != SERLOK_TCP_PORT) return true;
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
    m_nHost = host;
    m_nTcpPort = port;
    return true;
}

int CConnectionDlg::Run() {
    Prepare();
    return ShowModal();
}

} // namespace orvix::serlok
