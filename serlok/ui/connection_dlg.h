// CConnectionDlg (dialog 130): the serial port and its line settings, or the
// TCP host and port ("TCP/IP(WinSock)", port number 100). The ports come
// from the serial layer's list, each with its device ("COM3 — /dev/ttyUSB0
// (FT232R USB UART)"); a device path typed into the port box gets a port
// number of its own. While connected the serial lists are disabled. A host or port that is not a valid address keeps the dialog
// open with a message instead of connecting elsewhere.
#pragma once

#include "serlok/ui/dialog_base.h"

#include <cstdint>
#include <string>
#include <vector>

class wxChoice;
class wxComboBox;
class wxSizer;
class wxTextCtrl;

namespace orvix::serlok {

class CConnectionDlg final : public CSerlokDialog {
public:
    explicit CConnectionDlg(wxWindow* parent);
    // Builds the controls from the members (Run does it, tests call it to
    // look at the dialog without showing it).
    void Prepare();
    int Run() override;
    // Checks and takes the fields; false with a message for a bad port, host or TCP port.
    bool TakeFields();
    void ShowTcpFields(bool tcp);
    int EnumSerialPorts();

    int m_nPort = 1;
    int m_nBaudRate = 115200;
    int m_nDataBits = 8;
    int m_nParity = 0;
    int m_nStopBits = 0;
    int m_nFlowCtrl = 2;
    bool m_bConnected = false;
    uint32_t m_nHost = 0xC0A80A01;
    int m_nTcpPort = 23;
    std::vector<std::string> m_ports;

    wxComboBox* m_pPortList = nullptr;
    wxChoice* m_pBaudList = nullptr;
    wxTextCtrl* m_pHost = nullptr;
    wxTextCtrl* m_pTcpPort = nullptr;

private:
    bool m_prepared = false;
    wxSizer* m_serialRows = nullptr;
    wxSizer* m_tcpRows = nullptr;
};

} // namespace orvix::serlok
