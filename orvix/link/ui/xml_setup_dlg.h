// CXmlSetupDlg (dialog 251): the external-information source and the
// boards' receive mode. Its two buttons do all the work before the dialog
// closes (close box or Esc; it has no OK or Cancel): "연결테스트" fetches
// the typed source without a push and logs what it found, storing the site
// after a successful fetch; "모드전송" sends the mode to the boards. What
// the dialog needs of the main frame comes through Services.
#pragma once

#include "orvix/link/external_info.h"

#include <functional>
#include <string>
#include <wx/dialog.h>

class wxChoice;
class wxTextCtrl;
class wxButton;

namespace orvix {

class CLogListBox;

class CXmlSetupDlg : public wxDialog {
public:
    enum {
        IDD = 251,
        IDC_LOG = 1000,
        IDC_RECEIVE_MODE = 1204,
        IDC_XML_SITE = 1205,
        IDC_SEND_MODE = 1206,
        IDC_CONNECT_TEST = 1207,
    };
    struct Services {
        // FetchExternalInfo(site, the local copy, push off).
        std::function<int(const std::string& site)> fetch;
        // The values the last fetch left in the frame.
        std::function<const ExternalValues&()> values;
        // APPXML into the settings and the profile at once.
        std::function<void(const std::string& site)> storeSite;
        // The receive-mode send (RunModeSend) with the dialog's mode: the
        // board's application type, -1 when it could not be read.
        std::function<int(int mode)> sendMode;
        bool linkOpen = false;
    };
    CXmlSetupDlg(wxWindow* parent, Services services);

    void OnInitDialog();
    void EnableOnlineControls();
    void OnModeChange(int selection);
    void OnConnectTest();
    void OnSendMode();
    void AddLog(int kind, const std::string& text);

    // In: APPMODE, APPXML and APPTYPE; the dialog's own copies.
    int m_nMode = 0;
    std::string m_strSite;
    int m_nAppType = 0;
    CLogListBox* m_log = nullptr;

private:
    Services m_services;
    wxChoice* m_mode = nullptr;
    wxTextCtrl* m_site = nullptr;
    wxButton* m_sendMode = nullptr;
    wxButton* m_test = nullptr;
};

} // namespace orvix
