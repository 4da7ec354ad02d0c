// The board password dialogs: the check before a board's settings change
// (dialog 182) and the new password (dialog 183). Both have masked fields
// of at most 8 characters; the checks are the headless ones of
// orvix/link/board_password.h.
#pragma once

#include "orvix/link/board_password.h"

#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace orvix {

enum : int {
    IDD_PASSWORD_CHECK = 182,
    IDD_PASSWORD_CHANGE = 183,
    IDC_PASSWORD_ENTRY = 1084,
    IDC_NEW_PASSWORD = 1086,
    IDC_CONFIRM_PASSWORD = 1087,
};

class CPasswordCheckDlg : public wxDialog {
public:
    // The master passwords come from the installation's file.
    explicit CPasswordCheckDlg(wxWindow* parent, const MasterPasswords& masters = LoadMasterPasswords(MasterPasswordFile()));
    std::string m_strStored;  // the board's password, set by the caller
    // Cleared by the caller when the board's password was never read: only
    // the master passwords are accepted then, never an empty entry.
    bool m_bStoredKnown = true;
    int m_bMaster = 0;        // 1 when closed with the first master password
    std::string m_strEntry;
    wxTextCtrl* m_wndEntry = nullptr;
    // OK: closes with wxID_OK when the entry is accepted, else the error box.
    void OnOK();

private:
    MasterPasswords m_masters;
};

class CPasswordChangeDlg : public wxDialog {
public:
    explicit CPasswordChangeDlg(wxWindow* parent);
    std::string m_strNew;
    std::string m_strConfirm;
    wxTextCtrl* m_wndNew = nullptr;
    wxTextCtrl* m_wndConfirm = nullptr;
    void OnOK();
};

} // namespace orvix
