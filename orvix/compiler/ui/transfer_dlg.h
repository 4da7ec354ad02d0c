// CTransferDlg (dialog 245): the item files and the container of a board
// that stores item files, with sizes and kinds, a choice of what to send,
// the storage the choice takes, and the send with the delete list. The
// work is SendItemFiles; the dialog shows, chooses and cancels.
#pragma once

#include "orvix/compiler/transmit_scenario.h"
#include "transfer_meter.h"

#include <memory>
#include <string>
#include <vector>
#include <wx/dialog.h>
#include <wx/timer.h>

class wxButton;
class wxCheckBox;
class wxStaticText;

namespace orvix {

class CColorProgressBar;
class CSortableListCtrl;

class CTransferDlg : public wxDialog {
public:
    enum {
        IDD = 245,
        IDC_SEND = 3,
        IDC_CLOSE = 1,
        IDC_CANCEL = 2,
        IDC_SELECT_ALL = 4,
        IDC_LIST = 1000,
        IDC_DELETE_FIRST = 1158,
        IDC_FILES_BAR = 1068,
        IDC_BLOCKS_BAR = 1066,
        IDC_ELAPSED = 1033,
        IDC_COUNTER = 1034,
        IDC_CAPACITY = 1192,
        IDC_AMOUNT = 1069,
        IDC_SHARE = 1070,
        IDC_USED = 1193,
        IDC_FREE = 1194,
        IDC_DEVICE = 1211,
    };

    CTransferDlg(wxWindow* parent, CLinkFrame& frame);
    ~CTransferDlg() override;

    // Set by the opener before the dialog shows.
    uint64_t m_nCapacity = 0x2000000;
    uint64_t m_nFreeBytes = 0;
    std::vector<TransferEntry> m_entries;
    std::string m_strIndexPath;
    std::vector<int>* m_sendList = nullptr;
    uint64_t m_nMaxFileBytes = 512000;
    bool m_bSizeIsPacked = false;
    bool m_bDeleteFirst = true;

    void OnInitDialog();
    void UpdateUsage();
    void OnSend();
    void OnCancel();
    void OnSelectAll();
    // A row's check changed (also what a click on the box does).
    void SetChecked(int row, bool checked);

    bool IsSendEnabled() const;
    bool IsSending() const { return m_bSending; }
    // Seconds counted while the last send ran.
    unsigned Elapsed() const { return m_meter ? m_meter->Elapsed() : 0; }
    SendOutcome m_lastOutcome = SendOutcome::Failed;
    std::vector<std::string> m_oversizeNames;
    CSortableListCtrl* List() const { return m_list; }
    std::function<void(int)> m_end;

private:
    void Finish(int code);
    void EnableChoice(bool enable);
    void FitNumberColumn();
    CLinkFrame& m_frame;
    bool m_bSending = false;
    bool m_bFilling = false;
    std::unique_ptr<CTransferMeter> m_meter;
    wxTimer m_noticeTimer;
    wxButton* m_send = nullptr;
    wxButton* m_close = nullptr;
    wxButton* m_selectAll = nullptr;
    wxCheckBox* m_deleteFirst = nullptr;
    CSortableListCtrl* m_list = nullptr;
    CColorProgressBar* m_filesBar = nullptr;
    CColorProgressBar* m_blocksBar = nullptr;
    wxStaticText* m_elapsed = nullptr;
    wxStaticText* m_counter = nullptr;
    wxStaticText* m_capacity = nullptr;
    wxStaticText* m_amount = nullptr;
    wxStaticText* m_share = nullptr;
    wxStaticText* m_used = nullptr;
    wxStaticText* m_free = nullptr;
    wxStaticText* m_device = nullptr;
};

} // namespace orvix
