// CSpeedResetDlg (dialog 333): brings a board whose serial speed is unknown
// back to 115200: the board is switched on while the reset sequence is sent.
// The frame's speed becomes 115200 only after the board's ACK.
#pragma once

#include "orvix/link/connection.h"

#include <string>
#include <vector>
#include <wx/dialog.h>

class wxButton;
class wxChoice;
class wxComboBox;

namespace orvix {

class CSpeedResetDlg : public wxDialog {
public:
    enum { IDD = 333, IDC_PORT = 1109, IDC_START = 1240 };

    CSpeedResetDlg(wxWindow* parent, CLinkFrame& frame);
    int ReadSerialPorts();
    void OnInitDialog();
    void OnStartConnection();
    bool IsStartEnabled() const;

    int m_nPort = 1;
    int m_nBaud = 115200;
    std::vector<std::string> m_ports;
    std::function<std::vector<std::string>()> m_listPorts;
    // How long the board has to answer.
    int m_nTimeoutMs = 10000;
    SpeedResetResult m_lastResult = SpeedResetResult::Stopped;

private:
    CLinkFrame& m_frame;
    bool m_bClosing = false;
    wxComboBox* m_port = nullptr;
    wxButton* m_start = nullptr;
};

} // namespace orvix
