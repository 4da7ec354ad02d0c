// CNetConnectDlg (dialog 329): TCP or UDP, the host's adapter for UDP and
// the board's address, with a ping of five echo requests.
#pragma once

#include "orvix/link/link_settings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <wx/dialog.h>

class wxButton;
class wxChoice;
class wxRadioButton;
class wxTextCtrl;

namespace orvix {

class CMessageText;

class CNetConnectDlg : public wxDialog {
public:
    enum { IDD = 329, IDC_MESSAGE = 1118, IDC_PING = 1230, IDC_ADDRESS = 1231, IDC_ADAPTER = 1242,
           IDC_TCP = 1243, IDC_UDP = 1244 };

    explicit CNetConnectDlg(wxWindow* parent);
    void OnInitDialog();
    void EnableByMethod(bool udp);
    void OnPing();
    // The address typed, refused with a message when it is none.
    bool ReadAddress();
    void SelectMethod(int method);
    void SetMessage(const std::string& text);

    int m_nNetMethod = 0;
    int m_nAdapter = 0;
    std::vector<std::string> m_adapterNames;
    uint32_t m_nBoardIp = 0xC0A80002;
    std::string m_strMessage;
    // One echo request (32 data bytes, TTL 128) to the address with the
    // time-out; without one every request reports that ping is unavailable.
    std::function<EchoReply(uint32_t address, int timeoutMs)> m_echo;
    int m_nPingGapMs = 1000;

    bool TransferDataFromWindow() override;

private:

    wxRadioButton* m_tcp = nullptr;
    wxRadioButton* m_udp = nullptr;
    wxChoice* m_adapter = nullptr;
    wxTextCtrl* m_address = nullptr;
    wxButton* m_ping = nullptr;
    CMessageText* m_message = nullptr;
    bool m_bPinging = false;
};

} // namespace orvix
