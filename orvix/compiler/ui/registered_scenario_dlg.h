// CRegisteredScenarioDlg (dialog 234): the registered scenarios of a work
// folder. It shows the list, adds, changes and removes entries, changes the
// work folder (saving the list first) and sends the scenario whose
// shortcut number is typed or picked, without touching the open one. The
// list is saved whenever the dialog closes; while a send runs every
// control but the progress bar and Cancel is disabled, and Cancel, Escape
// or the close box stop the send.
#pragma once

#include "orvix/compiler/direct_scenario_list.h"
#include "orvix/compiler/registered_send.h"

#include <functional>
#include <string>
#include <wx/dialog.h>

class wxButton;
class wxImageList;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

namespace orvix {

class CColorProgressBar;
class CDialogExchange;
class CLinkFrame;
class CRegisteredScenarioItemDlg;

class CRegisteredScenarioDlg : public wxDialog {
public:
    enum {
        IDD = 234,
        IDC_SEND = 3,
        IDC_ADD = 4,
        IDC_MODIFY = 5,
        IDC_DELETE = 6,
        IDC_DELETE_ALL = 7,
        IDC_CHANGE_FOLDER = 8,
        IDC_LIST = 1000,
        IDC_PROGRESS = 1066,
        IDC_ID = 1162,
    };

    // `workFolder` is the frame's folder of registered scenarios: a folder
    // change writes it.
    CRegisteredScenarioDlg(wxWindow* parent, CLinkFrame& link, std::string& workFolder);
    ~CRegisteredScenarioDlg() override;

    CDirectScenarioList m_list;
    int m_nCurrentId = 0;
    std::string m_strCurrentId;

    // What a send needs besides the link (the work folder is filled in).
    std::function<RegisteredSendJob()> m_makeSendJob;
    // Runs the item dialog; tests replace it. Default: ShowModal.
    std::function<int(CRegisteredScenarioItemDlg&)> m_runItemDlg;
    // Asks for a work folder starting at the given one; false when the user
    // cancels. Tests replace it.
    std::function<bool(std::string&)> m_chooseFolder;
    // The outcome of the last send.
    RegisteredSendReport m_lastSend;

    void OnInitDialog();
    void OnSend();
    long OnProgress(int wParam, long lParam);
    void OnUpdateId();
    void OnSetFocusId();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnDeleteAll();
    void OnDblClkList(int row);
    void OnItemChangedList(int row);
    void OnChangeFolder();
    // Close, Esc and the close box: saves, then closes. False when the
    // list could not be saved (the user is told; the dialog closes anyway).
    // While a send runs they cancel the send instead (false).
    bool OnCancel();

    bool InsertRow(const DirectScenarioEntry& entry, int index);
    bool ReplaceRow(const DirectScenarioEntry& entry, int index);
    int GetInsertIndex() const;
    int SelectedRow() const;
    bool IsSending() const { return m_bSending; }

    wxListCtrl* List() const { return m_listCtrl; }
    wxTextCtrl* IdField() const { return m_idField; }
    CColorProgressBar* Progress() const { return m_progress; }

private:
    bool EditEntry(CRegisteredScenarioItemDlg& dlg, int exceptIndex, DirectScenarioEntry& entry);
    void FillRows();
    // Without a work folder nothing could be kept: only the folder change
    // and Close work.
    void EnableForFolder();
    void ShowCurrentId();
    CLinkFrame& m_link;
    std::string& m_strWorkFolder;
    bool m_bSending = false;
    CDialogExchange* m_pSend = nullptr;  // the send under way
    bool m_bShowingId = false;
    wxListCtrl* m_listCtrl = nullptr;
    wxTextCtrl* m_idField = nullptr;
    CColorProgressBar* m_progress = nullptr;
    wxImageList* m_images = nullptr;
};

// Runs the manager on the frame's work folder (an existing one: the frame
// settles it first); `workFolder` changes where the user picks another.
void RunRegisteredScenarioManager(wxWindow* parent, CLinkFrame& link, std::string& workFolder,
                                  std::function<RegisteredSendJob()> makeSendJob);

} // namespace orvix
