// CRegisteredScenarioItemDlg (dialog 236): one registered scenario's
// shortcut number, scenario file and description. OK takes them only when
// the file exists and is an ".orx", the texts fit the list's file (no
// quotation mark, no control character) and the number is 0..2147483647
// and not used by another entry.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <wx/dialog.h>

class wxStaticText;
class wxTextCtrl;

namespace orvix {

class CRegisteredScenarioItemDlg : public wxDialog {
public:
    enum { IDD = 236, IDC_FILE = 3, IDC_ID = 1162, IDC_PATH = 1164, IDC_DESCRIPTION = 1165 };

    explicit CRegisteredScenarioItemDlg(wxWindow* parent);

    int m_bModify = 0;
    std::string m_strDescription;
    std::string m_strPath;
    uint32_t m_nId = 0;
    // The numbers of the other entries (set by the opener).
    std::set<int> m_usedIds;
    // The file choice; tests replace it. Empty: nothing chosen.
    std::function<std::string()> m_chooseFile;

    void OnInitDialog();
    void OnFile();
    // True when the fields were taken and the dialog ended with OK.
    bool OnOK();
    // The fields into the held values (every change of 1162 and 1165).
    void TakeFields();
    // What OK would refuse, "" when it accepts.
    std::string Refusal() const;
    // The failed-file text, as the system words it.
    static constexpr const char* kFileRefused = "File Not Found  or not Format. !!!!   ";

private:
    void ShowFields();
    wxTextCtrl* m_id = nullptr;
    wxStaticText* m_path = nullptr;
    wxTextCtrl* m_description = nullptr;
    std::string m_strIdText;
    bool m_bShowing = false;
};

} // namespace orvix
