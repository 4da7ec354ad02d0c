/*
 * Shows a list of item files with check boxes, lets the user choose which to send, and runs the
 * send from inside the dialog. The opener fills the public fields first; OnInitDialog then builds
 * the rows, and each check change goes through SetChecked into m_entries, from which UpdateUsage
 * recomputes the figures and the Send button. OnSend passes the same m_entries to SendItemFiles
 * with callbacks that move the bars and the clock. m_bSending locks the choice while that call
 * runs and turns a cancel into a request that OnSend completes.
 */
#include "transfer_dlg.h"

#include "orvix/controls/color_progress_bar.h"
#include "orvix/controls/sortable_list_ctrl.h"
#include "orvix/link/ui/dialog_texts.h"
#include "orvix/model/messages.h"
#include "platform/ui_services.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/renderer.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace orvix {

namespace {
// These numbers only look up texts through DlgText; the labels and group boxes they name are not
// created with them as window ids.
enum {
    IDC_GROUP_INFO = 2001,
    IDC_GROUP_FILES = 2002,
    IDC_GROUP_OPTIONS = 2003,
    IDC_LABEL_ELAPSED = 2004,
    IDC_LABEL_SENT = 2005,
    IDC_LABEL_CAPACITY = 2006,
    IDC_LABEL_AMOUNT = 2007,
    IDC_LABEL_SHARE = 2008,
    IDC_LABEL_USED = 2009,
    IDC_LABEL_FREE = 2010,
};
constexpr unsigned IDS_TRANSMIT_OK = 61499;
constexpr unsigned IDS_TRANSMIT_RESULT = 61500;
constexpr unsigned IDS_TRANSFER_COLUMNS = 61547;
constexpr unsigned IDS_OVERSIZE_FILES = 61574;
constexpr int kNoticeTimer = 2;
} // namespace

// Builds the controls and connects the events but reads none of the opener's fields; those are
// picked up in OnInitDialog, so they may be set between construction and showing.
CTransferDlg::CTransferDlg(wxWindow* parent, CLinkFrame& frame)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_frame(frame), m_noticeTimer(this, kNoticeTimer) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_list = new CSortableListCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(460, 220));
    top->Add(m_list, 1, wxEXPAND | wxALL, 8);

    auto* info = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_INFO));
    wxWindow* ib = info->GetStaticBox();
    auto* grid = new wxFlexGridSizer(4, 4, 12);
    // Adds a caption and its value label as two neighbouring cells and stores the label in the
    // member passed by reference. The grid has four columns, so the six calls below give three
    // rows of two pairs, and their order decides the layout.
    auto pair = [&](unsigned labelId, wxStaticText*& value, int valueId) {
        grid->Add(new wxStaticText(ib, wxID_ANY, DlgText(IDD, labelId)), 0, wxALIGN_CENTER_VERTICAL);
        value = new wxStaticText(ib, valueId, "", wxDefaultPosition, wxSize(90, -1));
        grid->Add(value, 0, wxALIGN_CENTER_VERTICAL);
    };
    pair(IDC_LABEL_CAPACITY, m_capacity, IDC_CAPACITY);
    pair(IDC_LABEL_AMOUNT, m_amount, IDC_AMOUNT);
    pair(IDC_LABEL_USED, m_used, IDC_USED);
    pair(IDC_LABEL_SHARE, m_share, IDC_SHARE);
    pair(IDC_LABEL_FREE, m_free, IDC_FREE);
    pair(IDC_LABEL_ELAPSED, m_elapsed, IDC_ELAPSED);
    info->Add(grid, 0, wxALL, 4);
    auto* files = new wxStaticBoxSizer(wxVERTICAL, ib, DlgText(IDD, IDC_GROUP_FILES));
    auto* sentRow = new wxBoxSizer(wxHORIZONTAL);
    sentRow->Add(new wxStaticText(files->GetStaticBox(), wxID_ANY, DlgText(IDD, IDC_LABEL_SENT)), 0, wxRIGHT, 8);
    m_counter = new wxStaticText(files->GetStaticBox(), IDC_COUNTER, "0 / 0", wxDefaultPosition, wxSize(80, -1));
    sentRow->Add(m_counter);
    files->Add(sentRow, 0, wxALL, 2);
    m_filesBar = new CColorProgressBar(files->GetStaticBox(), IDC_FILES_BAR, wxDefaultPosition, wxSize(420, 20));
    m_blocksBar = new CColorProgressBar(files->GetStaticBox(), IDC_BLOCKS_BAR, wxDefaultPosition, wxSize(420, 20));
    files->Add(m_filesBar, 0, wxEXPAND | wxALL, 2);
    files->Add(m_blocksBar, 0, wxEXPAND | wxALL, 2);
    info->Add(files, 0, wxEXPAND | wxALL, 4);
    top->Add(info, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* options = new wxStaticBoxSizer(wxHORIZONTAL, this, DlgText(IDD, IDC_GROUP_OPTIONS));
    m_deleteFirst = new wxCheckBox(options->GetStaticBox(), IDC_DELETE_FIRST, DlgText(IDD, IDC_DELETE_FIRST));
    options->Add(m_deleteFirst, 0, wxALL, 4);
    m_device = new wxStaticText(options->GetStaticBox(), IDC_DEVICE, "", wxDefaultPosition, wxSize(180, -1));
    options->Add(m_device, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    top->Add(options, 0, wxEXPAND | wxALL, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_selectAll = new wxButton(this, IDC_SELECT_ALL, DlgText(IDD, IDC_SELECT_ALL));
    buttons->Add(m_selectAll, 0, wxRIGHT, 24);
    m_send = new wxButton(this, IDC_SEND, DlgText(IDD, IDC_SEND));
    m_send->SetDefault();
    buttons->Add(m_send, 0, wxRIGHT, 6);
    // wxID_CANCEL instead of IDC_CANCEL lets wxWidgets treat this as the dialog's cancel button,
    // so Escape reaches OnCancel too. IDC_CANCEL only finds the text.
    buttons->Add(new wxButton(this, wxID_CANCEL, DlgText(IDD, IDC_CANCEL)), 0, wxRIGHT, 6);
    m_close = new wxButton(this, IDC_CLOSE, DlgText(IDD, IDC_CLOSE));
    buttons->Add(m_close);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);
    // The meter keeps these raw pointers, so it can be made only after both controls exist. It
    // gets no counter label because m_counter shows files, while the meter counts what
    // fileProgress reports.
    m_meter = std::make_unique<CTransferMeter>(m_blocksBar, m_elapsed, nullptr);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    m_send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); });
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(wxID_OK); });
    m_selectAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectAll(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    // The event is not skipped, so the window's close box never destroys the dialog by itself;
    // OnCancel decides whether to finish now or only stop a running send.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent& e) {
        if (e.GetId() != kNoticeTimer) return;
        std::string text = LoadResString(IDS_OVERSIZE_FILES);
        for (const std::string& n : m_oversizeNames) text += "      " + n + "\n";
        ShowErrorMessage(text);
    });
    m_deleteFirst->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_bDeleteFirst = e.IsChecked(); });
    m_list->Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& e) {
        // CheckItem calls made by the code itself can raise this event too; m_bFilling keeps them
        // from coming back into SetChecked.
        if (!m_bFilling) SetChecked(static_cast<int>(e.GetIndex()), true);
    });
    m_list->Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& e) {
        if (!m_bFilling) SetChecked(static_cast<int>(e.GetIndex()), false);
    });
}

CTransferDlg::~CTransferDlg() {
    m_meter->Stop();
    m_noticeTimer.Stop();
}

// Can run again for a dialog shown a second time: rows and oversize names are rebuilt from
// m_entries, while the columns are set up only once.
void CTransferDlg::OnInitDialog() {
    m_filesBar->UseTransferColours();
    m_blocksBar->UseTransferColours();
    // A placeholder range, so the bar is valid and empty until OnSend knows how many files are
    // chosen.
    m_filesBar->SetRange32(0, 1);
    m_filesBar->SetStep(1);
    m_filesBar->SetPos(0);
    m_blocksBar->SetRange32(0, 100);
    m_blocksBar->SetStep(1);
    m_elapsed->SetLabel(ElapsedText(0));
    m_deleteFirst->SetValue(m_bDeleteFirst);
    m_bFilling = true;
    m_list->DeleteAllItems();
    if (m_list->GetColumnCount() == 0) {
        m_list->SetHeadings(LoadResString(IDS_TRANSFER_COLUMNS));
        m_list->ShowGridLines(true);
        m_list->ShowCheckBoxes(true);
    }
    m_oversizeNames.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const TransferEntry& e = m_entries[i];
        TransferRowText t = TransferRow(e, m_bSizeIsPacked);
        // The entry's index goes in with the row, so that EntryOf can lead back to m_entries when
        // sorting has moved the rows.
        int row = m_list->AddItem(static_cast<int>(i), {t.number, t.size, t.kind, t.name});
        if (row >= 0) m_list->CheckItem(row, e.send);
        // A negative packedSize counts as 0; cast directly to uint64_t, -1 would become a huge
        // number and be listed as oversize. The limit itself is allowed: with 512000, a file of
        // 512000 bytes passes and one of 512001 is named.
        const uint64_t s = m_bSizeIsPacked ? static_cast<uint64_t>(std::max(e.packedSize, 0)) : e.fileSize;
        if (s > m_nMaxFileBytes) m_oversizeNames.push_back(e.displayName);
    }
    m_bFilling = false;
    FitNumberColumn();
    m_device->Show(m_frame.m_protocol.m_nLinkKind == LINK_MULTIPLEXER);
    UpdateUsage();
    // The notice waits for a timer event, so the message box does not hold up the initialisation
    // of the dialog.
    if (!m_oversizeNames.empty()) m_noticeTimer.StartOnce(100);
}

// The row's check box sits in the number column: the column's 60 pixels
// leave a four-digit number cut to its first digit here, so the column is
// widened to hold the box and the widest number whole.
void CTransferDlg::FitNumberColumn() {
    if (m_list->GetColumnCount() == 0) return;
    int widest = m_list->GetTextExtent("0000").GetWidth();
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        widest = std::max(widest, m_list->GetTextExtent(m_list->GetItemText(row, 0)).GetWidth());
    // Only ever widens the column. With a box 16 pixels wide and a widest text of 28, need is 16 +
    // 28 + 24 = 68, so a column of 60 grows to 68 and one of 80 stays.
    const int need = wxRendererNative::Get().GetCheckBoxSize(m_list).GetWidth() + widest + 24;
    if (m_list->GetColumnWidth(0) < need) m_list->SetColumnWidth(0, need);
}

// Must follow every change to m_entries or m_bSending, since the labels and the Send button are
// not refreshed anywhere else once a send is over.
void CTransferDlg::UpdateUsage() {
    TransferUsage u = ComputeTransferUsage(m_entries, m_nCapacity, m_nFreeBytes, m_nMaxFileBytes, m_bSizeIsPacked);
    m_capacity->SetLabel(WxText(u.capacity));
    m_free->SetLabel(WxText(u.freeSpace));
    m_used->SetLabel(WxText(u.used));
    m_amount->SetLabel(WxText(u.toSend));
    m_share->SetLabel(WxText(u.share));
    m_counter->SetLabel(WxText(u.counter));
    m_send->Enable(u.sendEnabled && !m_bSending);
}

bool CTransferDlg::IsSendEnabled() const { return m_send->IsEnabled(); }

// Takes a list row, not an index into m_entries. Does nothing during a send, because SendItemFiles
// is working on the same entries.
void CTransferDlg::SetChecked(int row, bool checked) {
    if (m_bSending) return;
    const int entry = m_list->EntryOf(row);
    if (entry < 0 || static_cast<size_t>(entry) >= m_entries.size()) return;
    m_entries[static_cast<size_t>(entry)].send = checked;
    // When a click brought us here the box already matches; only calls from code, such as
    // OnSelectAll, need to set it.
    if (m_list->IsItemChecked(row) != checked) {
        m_bFilling = true;
        m_list->CheckItem(row, checked);
        m_bFilling = false;
    }
    UpdateUsage();
}

void CTransferDlg::OnSelectAll() {
    for (int row = 0; row < m_list->GetItemCount(); ++row) SetChecked(row, true);
    m_list->SetFocus();
}

// Leaves out Send, whose state belongs to UpdateUsage, and Cancel, which has to stay usable during
// a send.
void CTransferDlg::EnableChoice(bool enable) {
    m_list->Enable(enable);
    m_selectAll->Enable(enable);
    m_deleteFirst->Enable(enable);
    m_close->Enable(enable);
}

// Every way out ends here. A set m_end takes over the closing completely; otherwise a modal dialog
// returns the code to its caller and a modeless one is only hidden, not destroyed.
void CTransferDlg::Finish(int code) {
    m_meter->Stop();
    if (m_end) m_end(code);
    else if (IsModal()) EndModal(code);
    else Hide();
}

void CTransferDlg::OnSend() {
    if (m_bSending) return;
    m_bSending = true;
    m_send->Disable();
    EnableChoice(false);
    m_meter->Start();
    int chosen = 0;
    for (const TransferEntry& e : m_entries) chosen += e.send ? 1 : 0;
    // At least 1, so the range is not empty when nothing is chosen.
    m_filesBar->SetRange32(0, std::max(chosen, 1));
    m_filesBar->SetPos(0);
    ItemTransferOptions o;
    o.indexPath = m_strIndexPath;
    o.deleteFirst = m_bDeleteFirst;
    o.sendList = m_sendList;
    o.fileCounter = [&](int k, int n) {
        m_counter->SetLabel(wxString::Format("%d / %d", k, n));
        // File k has only begun, so the bar shows the files before it: at 3 of 5 it stands at 2.
        // The last step to 5 is made on success below.
        m_filesBar->SetPos(k - 1);
        m_blocksBar->SetPos(0);
    };
    o.fileProgress = m_meter->Progress();
    o.onTarget = [&](const Target& t) {
        // Resume keeps the seconds already counted, so after onResult has stopped the clock for
        // one target, the next continues the same total.
        m_meter->Resume();
        CTransferMeter::ShowDevice(m_device, m_frame.m_protocol, t);
    };
    // The clock stops before a board's answer.
    o.onResult = [&](const Target&, int) { m_meter->Stop(); };
    SendReport r = SendItemFiles(m_frame, m_entries, o);
    m_meter->Stop();
    m_bSending = false;
    // Stored before Finish, so that m_end or the modal caller can already read it.
    m_lastOutcome = r.outcome;
    EnableChoice(true);
    switch (r.outcome) {
    case SendOutcome::Cancelled: Finish(wxID_CANCEL); return;
    // The one outcome that keeps the dialog open. m_bSending is already false here, so UpdateUsage
    // can enable Send again for another try.
    case SendOutcome::InitFailed: UpdateUsage(); return;
    case SendOutcome::Success:
        m_filesBar->SetPos(chosen);
        // An index that could not be written has had its own warning.
        if (r.indexWritten)
            Ui().ShowMessage(r.targets.AllConfirmed() ? LoadResString(IDS_TRANSMIT_OK) : SentUnconfirmedText(),
                             LoadResString(IDS_TRANSMIT_RESULT),
                             r.targets.AllConfirmed() ? MsgIcon::Information : MsgIcon::Warning);
        Finish(wxID_OK);
        return;
    default:
        Ui().ShowMessage(TransmitFailureText(r), LoadResString(IDS_TRANSMIT_RESULT), MsgIcon::Error);
        Finish(wxID_CANCEL);
        return;
    }
}

void CTransferDlg::OnCancel() {
    if (m_bSending) {
        // What the board holds goes to "index.dat" at once; the running send
        // then ends quietly and closes the dialog.
        m_meter->Stop();
        // An empty path means no index is wanted. A failed write is reported but does not hold
        // back the cancel.
        if (!m_strIndexPath.empty() && !WriteTransferIndex(m_strIndexPath, m_entries))
            Ui().ShowMessage(" Couldn't Open index.dat    ", "Orvix", MsgIcon::Error);
        m_frame.m_protocol.SetBusy(false);
        // No Finish here: OnSend is still on the call stack and acts on the outcome when
        // SendItemFiles returns.
        return;
    }
    Finish(wxID_CANCEL);
}

} // namespace orvix
