// CCommSetupDlg (dialog 216): how Orvix talks to its boards — block size,
// transfer method, link kind, status period, reply time-out, the number the
// modems dial and the ports of the multi-port link. It edits its own copies;
// the caller copies them in before and back after OK.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <wx/dialog.h>

class wxChoice;
class wxListBox;
class wxTextCtrl;
class wxButton;

namespace orvix {

class CCommSetupDlg : public wxDialog {
public:
    enum {
        IDD = 216,
        IDC_LIST_FOUND = 1000,
        IDC_LIST_CHOSEN = 1001,
        IDC_BLOCK_SIZE = 1119,
        IDC_LINK_KIND = 1120,
        IDC_METHOD = 1121,
        IDC_PERIOD = 1122,
        IDC_TIMEOUT = 1123,
        IDC_PHONE = 1217,
        IDC_ADD_PORTS = 1225,
        IDC_REFRESH = 3,
        IDC_REMOVE = 4,
    };

    explicit CCommSetupDlg(wxWindow* parent, int language = 1);

    // The ports of the system into m_availablePorts; their count.
    int ReadSerialPorts();
    void OnInitDialog();
    void OnAddPorts();
    void OnRefreshPorts();
    void OnRemovePorts();
    // The chosen ports, each shown with its device when the system lists it.
    void ShowChosenPorts();
    void EnableByKind();

    int m_nBlockSize = 512;
    int m_nTransferMethod = 2;
    int m_nLinkKind = 0;
    int m_nStatusPeriod = 0;
    int m_nReplyTimeout = 0;
    std::string m_strPhoneNumber;
    std::vector<std::string> m_availablePorts;
    std::vector<std::string> m_chosenPorts;
    // Lists the system's ports (tests give their own).
    std::function<std::vector<std::string>()> m_listPorts;

    bool TransferDataFromWindow() override;

private:
    void OnTimeoutChanged();

    int m_nLanguage;
    int m_nKeptTimeout = 0;
    bool m_bSettingText = false;
    wxChoice* m_blockSize = nullptr;
    wxChoice* m_method = nullptr;
    wxChoice* m_linkKind = nullptr;
    wxTextCtrl* m_period = nullptr;
    wxTextCtrl* m_timeout = nullptr;
    wxTextCtrl* m_phone = nullptr;
    wxListBox* m_found = nullptr;
    wxListBox* m_chosen = nullptr;
    wxButton* m_add = nullptr;
    wxButton* m_refresh = nullptr;
    wxButton* m_remove = nullptr;
};

} // namespace orvix
