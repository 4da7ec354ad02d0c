// CSerialConnectDlg (dialog 206): the serial port and speed of the link,
// with a test that tries every speed in turn until a board answers. The
// test leaves the frame's port, speed and link as it found them.
#pragma once

#include "orvix/link/connection.h"

#include <string>
#include <vector>
#include <wx/dialog.h>

class wxButton;
class wxChoice;
class wxComboBox;
namespace orvix {

class CMessageText;

class CSerialConnectDlg : public wxDialog {
public:
    enum { IDD = 206, IDC_TEST = 3, IDC_PORT = 1109, IDC_BAUD = 1110, IDC_MESSAGE = 1118 };

    CSerialConnectDlg(wxWindow* parent, CLinkFrame& frame, ILinkDialogues* dialogues);
    int ReadSerialPorts();
    void OnInitDialog();
    void OnConnectTest();
    void SetMessage(const std::string& text);
    bool IsTesting() const { return m_bTesting; }

    int m_nPort = 1;
    int m_nBaud = 115200;
    bool m_bPortEnabled = true;
    bool m_bBaudEnabled = true;
    std::string m_strMessage;
    std::vector<std::string> m_ports;
    std::function<std::vector<std::string>()> m_listPorts;
    // The speed search (its engine has the reply time-out of its own).
    CSerialSpeedTest m_test;

private:
    void StopTest();
    // The port the box holds (a typed device path gets its number); false
    // after telling the user when it holds none.
    bool TakePort();

    bool m_bTesting = false;
    wxComboBox* m_port = nullptr;
    wxChoice* m_baud = nullptr;
    wxButton* m_testButton = nullptr;
    CMessageText* m_message = nullptr;
};

} // namespace orvix
