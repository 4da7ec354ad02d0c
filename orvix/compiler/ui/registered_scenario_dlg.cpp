/*
 * Shows the scenario files registered in a work folder, lets the user edit that list, and sends
 * one of them to the board by its shortcut number. Row i of the list control stands for entry i of
 * m_list, so an edit changes both at the same index. A number typed in the field or taken from a
 * selected row ends up in m_nCurrentId, which the send looks up. A send runs inside its button
 * handler while events are still handled; m_bSending keeps the editing handlers out meanwhile, and
 * m_pSend is how Cancel reaches it. Edits stay in memory until the dialog closes or the folder
 * changes, when the list is saved.
 */
#include "registered_scenario_dlg.h"

#include "registered_scenario_item_dlg.h"

#include "orvix/compiler/compile_strings.h"
#include "orvix/controls/board_text_check.h"
#include "orvix/controls/color_progress_bar.h"
#include "orvix/controls/digits_validator.h"
#include "orvix/link/exchange_gate.h"
#include "orvix/link/for_each_target.h"
#include "orvix/link/link_frame.h"
#include "orvix/model/typed_number.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <climits>
#include <ctime>
#include <filesystem>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

namespace orvix {
namespace {

namespace fs = std::filesystem;

wxString W(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }
wxString Dlg(unsigned control) { return W(LoadDialogText(CRegisteredScenarioDlg::IDD, control)); }

// The row images: a round mark (usable), a cross (bad), a second round mark.
wxBitmap StatusImage(int which) {
    wxBitmap bmp(16, 16, 24);
    {
        // The inner block ends the DC's life, and so deselects the bitmap, before the mask is
        // built from it and the bitmap is returned.
        wxMemoryDC dc(bmp);
        const wxColour transparent(0x00, 0x80, 0x80);
        dc.SetBackground(wxBrush(transparent));
        dc.Clear();
        if (which == 1) {
            dc.SetPen(wxPen(wxColour(200, 0, 0), 3));
            dc.DrawLine(3, 3, 13, 13);
            dc.DrawLine(13, 3, 3, 13);
        } else {
            dc.SetPen(wxPen(wxColour(0, 80, 0)));
            dc.SetBrush(wxBrush(which == 0 ? wxColour(0, 170, 0) : wxColour(0, 90, 200)));
            dc.DrawEllipse(2, 2, 12, 12);
        }
    }
    // Must be the colour the background was cleared with: those pixels become transparent, the
    // mark stays.
    bmp.SetMask(new wxMask(bmp, wxColour(0x00, 0x80, 0x80)));
    return bmp;
}

// The title of a path: no folder, no extension.
std::string TitleOf(const std::string& path) { return fs::path(path).stem().string(); }

// The entry the manager makes from the item dialog: a file that cannot be
// read is marked bad with the time of the epoch.
DirectScenarioEntry EntryFrom(const CRegisteredScenarioItemDlg& dlg) {
    DirectScenarioEntry e;
    e.id = static_cast<int32_t>(dlg.m_nId);
    // An empty description is stored as one space, so the entry's text is never empty.
    e.description = dlg.m_strDescription.empty() ? " " : dlg.m_strDescription;
    e.path = dlg.m_strPath;
    // An empty time text is the sign that the file could not be read; the branch below then fills
    // in a time of the same kind.
    e.modified = FileModifiedText(dlg.m_strPath);
    if (e.modified.empty()) {
        e.status = 1;  // bad: shown with the cross, never sent
        const std::time_t zero = 0;
        std::tm t{};
        // Local time, so the text depends on the zone: 19700101000000 in UTC, 19700101090000 nine
        // hours east of it. tm_year counts from 1900 and tm_mon from 0, hence the additions below.
        localtime_r(&zero, &t);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        e.modified = buf;
    }
    return e;
}

} // namespace

// `workFolder` is kept as a reference: a folder change writes through to the caller's string,
// which must therefore outlive the dialog. The list is not read here; the caller sets its folder
// and loads it before showing the dialog.
CRegisteredScenarioDlg::CRegisteredScenarioDlg(wxWindow* parent, CLinkFrame& link, std::string& workFolder)
    : wxDialog(parent, wxID_ANY, Dlg(0), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_link(link), m_strWorkFolder(workFolder) {
    // Single selection is what lets SelectedRow take the first selected row as the only one.
    m_listCtrl = new wxListCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(400, 420),
                                wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN | wxLC_HRULES | wxLC_VRULES);
    // wxTE_PROCESS_ENTER is needed for the field to raise wxEVT_TEXT_ENTER, which starts a send.
    m_idField = new wxTextCtrl(this, IDC_ID, "", wxDefaultPosition, wxDefaultSize, wxTE_RIGHT | wxTE_PROCESS_ENTER,
                               CDigitsValidator());
    m_progress = new CColorProgressBar(this, IDC_PROGRESS, wxDefaultPosition, wxSize(-1, 18));
    auto* send = new wxButton(this, IDC_SEND, Dlg(IDC_SEND));
    send->SetDefault();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_listCtrl, 1, wxEXPAND | wxALL, 10);
    auto* row1 = new wxFlexGridSizer(2, 6, 8);
    row1->AddGrowableCol(0);
    row1->Add(m_idField, 1, wxEXPAND);
    row1->Add(send, 0, wxEXPAND);
    row1->Add(m_progress, 1, wxEXPAND);
    row1->AddSpacer(0);
    top->Add(row1, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* grid = new wxFlexGridSizer(4, 4, 8);
    grid->AddGrowableCol(2);
    grid->Add(new wxButton(this, IDC_MODIFY, Dlg(IDC_MODIFY)), 0, wxEXPAND);
    grid->Add(new wxButton(this, IDC_ADD, Dlg(IDC_ADD)), 0, wxEXPAND);
    grid->AddSpacer(0);
    grid->AddSpacer(0);
    grid->Add(new wxButton(this, IDC_DELETE, Dlg(IDC_DELETE)), 0, wxEXPAND);
    grid->Add(new wxButton(this, IDC_DELETE_ALL, Dlg(IDC_DELETE_ALL)), 0, wxEXPAND);
    grid->Add(new wxButton(this, IDC_CHANGE_FOLDER, Dlg(IDC_CHANGE_FOLDER)), 0, wxALIGN_RIGHT);
    grid->Add(new wxButton(this, wxID_CANCEL, Dlg(2)), 0, wxEXPAND);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // Turns off the toolkit's own Escape handling, which would close the dialog without saving;
    // the key hook below sends Escape to OnCancel instead.
    SetEscapeId(wxID_NONE);

    // Raised when the dialog is shown, not when it is built, so a list loaded in between is there
    // for FillRows.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); }, IDC_SEND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnModify(); }, IDC_MODIFY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); }, IDC_DELETE_ALL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChangeFolder(); }, IDC_CHANGE_FOLDER);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // A close while a send runs stops the send; the manager stays.
        if (m_bSending && e.CanVeto()) {
            OnCancel();
            return e.Veto();
        }
        OnCancel();
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // Other keys are passed on; without the Skip, typing would not reach the controls.
        if (e.GetKeyCode() == WXK_ESCAPE) OnCancel();
        else e.Skip();
    });
    m_idField->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnUpdateId(); });
    m_idField->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnSend(); });
    m_idField->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        OnSetFocusId();
        e.Skip();
    });
    m_listCtrl->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnItemChangedList(int(e.GetIndex())); });
    m_listCtrl->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { OnDblClkList(int(e.GetIndex())); });
}

// SetImageList leaves ownership with the caller, so the dialog deletes the images itself.
CRegisteredScenarioDlg::~CRegisteredScenarioDlg() { delete m_images; }

void CRegisteredScenarioDlg::OnInitDialog() {
    // Images, font and columns are set up once, with m_images as the mark; showing the dialog
    // again only refills the rows and resets the bar and the number.
    if (!m_images) {
        m_images = new wxImageList(16, 16, true, 5);
        for (int i = 0; i < 3; ++i) m_images->Add(StatusImage(i));
        m_listCtrl->SetImageList(m_images, wxIMAGE_LIST_SMALL);
        m_listCtrl->SetFont(wxFont(wxFontInfo(11.2).FaceName("MS Sans Serif")));
        m_listCtrl->AppendColumn("S", wxLIST_FORMAT_LEFT, 25);
        m_listCtrl->AppendColumn("ID", wxLIST_FORMAT_RIGHT, 45);
        m_listCtrl->AppendColumn("Files", wxLIST_FORMAT_LEFT, 120);
        // 190 is the sum of the three fixed columns (25 + 45 + 120). The description takes the
        // rest, for example 208 of a client width of 398, and never less than 60.
        m_listCtrl->AppendColumn("Description", wxLIST_FORMAT_LEFT,
                                 std::max(60, m_listCtrl->GetClientSize().GetWidth() - 190));
        m_progress->UseTransferColours();
    }
    FillRows();
    EnableForFolder();
    m_progress->SetRange32(0, 100);
    m_progress->SetStep(1);
    m_progress->SetPos(0);
    // -1 stands for "no number" and would otherwise appear in the field as text.
    if (m_nCurrentId < 0) m_nCurrentId = 0;
    ShowCurrentId();
}

// Goes by the folder held in m_list, not by m_strWorkFolder, so it has to run after SetFolder.
void CRegisteredScenarioDlg::EnableForFolder() {
    const bool folder = !m_list.m_strFolder.empty();
    for (int id : {int(IDC_SEND), int(IDC_ADD), int(IDC_MODIFY), int(IDC_DELETE), int(IDC_DELETE_ALL), int(IDC_ID)})
        if (wxWindow* w = FindWindow(id)) w->Enable(folder);
}

void CRegisteredScenarioDlg::FillRows() {
    // Holds back repainting until the function returns, so the list does not flicker while it is
    // emptied and refilled.
    wxWindowUpdateLocker lock(m_listCtrl);
    m_listCtrl->DeleteAllItems();
    for (size_t i = 0; i < m_list.m_entries.size(); ++i) InsertRow(m_list.m_entries[i], int(i));
}

// ChangeValue raises no text event, and m_bShowingId makes OnUpdateId ignore one in any case, so
// the number just shown is not parsed back.
void CRegisteredScenarioDlg::ShowCurrentId() {
    m_strCurrentId = std::to_string(m_nCurrentId);
    m_bShowingId = true;
    m_idField->ChangeValue(W(m_strCurrentId));
    m_bShowingId = false;
}

bool CRegisteredScenarioDlg::InsertRow(const DirectScenarioEntry& e, int index) {
    // Image 0, the round mark, is for status 0; any other status gets the cross.
    const long row = m_listCtrl->InsertItem(index, "", e.status == 0 ? 0 : 1);
    if (row < 0) return false;
    m_listCtrl->SetItem(row, 1, std::to_string(e.id));
    m_listCtrl->SetItem(row, 2, W(TitleOf(e.path)));
    m_listCtrl->SetItem(row, 3, W(e.description));
    return true;
}

// The row is deleted and made anew, which loses its selection; OnModify selects it again.
bool CRegisteredScenarioDlg::ReplaceRow(const DirectScenarioEntry& e, int index) {
    if (!m_listCtrl->DeleteItem(index)) return false;
    return InsertRow(e, index);
}

int CRegisteredScenarioDlg::SelectedRow() const {
    // -1 starts the search at the top; the result is -1 when no row is selected.
    return int(m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

// A new entry goes before the selected row, else at the end: with three rows, 1 when row 1 is
// selected and 3 when none is. As rows and entries match, the result is also a valid place in
// m_entries.
int CRegisteredScenarioDlg::GetInsertIndex() const {
    const int row = SelectedRow();
    return row >= 0 ? row : m_listCtrl->GetItemCount();
}

void CRegisteredScenarioDlg::OnUpdateId() {
    if (m_bShowingId) return;
    m_strCurrentId = U(m_idField->GetValue());
    // The number Send's check takes the text for; any other text (an empty
    // field among them) is no entry's number, never the 0 of no digits.
    m_nCurrentId = int(TypedNumber(m_strCurrentId, 0, INT_MAX).value_or(-1));
}

// Empties the field when it gets the focus, so typing starts a new number. The text event is
// suppressed, so text and number are reset by hand; otherwise Send would still use the number
// shown before.
void CRegisteredScenarioDlg::OnSetFocusId() {
    if (m_bSending) return;
    m_bShowingId = true;
    m_idField->ChangeValue("");
    m_bShowingId = false;
    m_strCurrentId.clear();
    m_nCurrentId = -1;
}

void CRegisteredScenarioDlg::OnItemChangedList(int row) {
    // The index comes from a control event, so it is checked against the entries before use.
    if (row < 0 || size_t(row) >= m_list.m_entries.size()) return;
    m_nCurrentId = m_list.m_entries[size_t(row)].id;
    ShowCurrentId();
}

void CRegisteredScenarioDlg::OnDblClkList(int row) {
    if (m_bSending || row < 0 || size_t(row) >= m_list.m_entries.size()) return;
    // The number is set first because OnSend reads m_strCurrentId and m_nCurrentId, not the row.
    OnItemChangedList(row);
    OnSend();
}

// A first argument of 0 starts the bar with a new range, any other value moves it one step. A
// total of 10 gives the range 0 to 7; totals of 3 or less give 0 to 0, never a negative end.
long CRegisteredScenarioDlg::OnProgress(int wParam, long lParam) {
    if (wParam == 0) {
        m_progress->SetRange32(0, int(std::max(0L, lParam - 3)));
        m_progress->SetStep(1);
        m_progress->SetPos(0);
    } else {
        m_progress->StepIt();
    }
    // Paints the bar at once instead of leaving it to a later paint event.
    m_progress->Update();
    return 1;
}

void CRegisteredScenarioDlg::OnSend() {
    if (m_bSending) return;
    // A text put into the field (a paste passes its digits-only filter)
    // that is no shortcut number is never taken for the number it starts
    // with: that would send another scenario.
    if (!m_strCurrentId.empty() && !TypedNumber(m_strCurrentId, 0, INT_MAX)) {
        Ui().ShowMessage(LoadResString(IDS_REGISTERED_BAD_ID), kAppCaption, MsgIcon::Error);
        return;
    }
    const int index = m_list.FindById(m_nCurrentId);
    // An unknown number or an entry marked bad ends here without a message.
    if (index < 0 || m_list.m_entries[size_t(index)].status != 0) return;
    // The factory is optional, and the folder and progress set below replace whatever it put
    // there.
    RegisteredSendJob job = m_makeSendJob ? m_makeSendJob() : RegisteredSendJob{};
    job.workFolder = m_list.m_strFolder;
    job.progress = [this](int w, long l) { OnProgress(w, l); };
    // One exchange at a time; its Cancel ends the send quietly.
    CDialogExchange exchange(m_link, {}, false);
    // Nothing has been disabled or flagged yet, so this return has nothing to undo.
    if (!exchange) return;
    // The send pumps events: nothing may change the list or start another
    // send until it ends. Cancel (and Escape, and the close box) stays: it
    // stops the send.
    m_bSending = true;
    m_pSend = &exchange;
    wxWindow* cancel = FindWindow(wxID_CANCEL);
    // Moves the focus to the one button that stays usable, before the control that had it is
    // disabled.
    if (cancel) cancel->SetFocus();
    // Only children that were enabled are noted, so the ones already disabled stay that way after
    // the send.
    std::vector<wxWindow*> disabled;
    for (wxWindow* child : GetChildren())
        if (child != m_progress && child != cancel && child->IsEnabled()) {
            child->Disable();
            disabled.push_back(child);
        }
    // A copy, so the send and the text about its result use the same number whatever happens to
    // m_nCurrentId meanwhile.
    const int id = m_nCurrentId;
    m_lastSend = SendRegisteredScenario(m_link, m_list, id, job);
    for (wxWindow* child : disabled) child->Enable();
    // `exchange` is a local, so the pointer to it is cleared before it goes out of scope.
    m_pSend = nullptr;
    m_bSending = false;
    if (m_lastSend.step == RegisteredSendStep::Cancelled) {
        // A cancelled send shows no box; only the bar goes back to its start.
        m_progress->SetPos(0);
    } else if (m_lastSend.step == RegisteredSendStep::Link) {
        ShowBoardFailure(m_lastSend.code, ResultNote(m_lastSend.result), m_lastSend.result == TARGET_DAMAGED_REPLY);
    } else if (const std::string text = RegisteredSendText(id, m_lastSend); !text.empty()) {
        // Sent without a confirmation (a one-way link) warns, as every
        // unconfirmed send does.
        const MsgIcon icon = m_lastSend.step != RegisteredSendStep::Sent ? MsgIcon::Error
                             : m_lastSend.result == TARGET_UNCONFIRMED   ? MsgIcon::Warning
                                                                         : MsgIcon::Information;
        Ui().ShowMessage(text, kAppCaption, icon);
    }
}

// Gives the item dialog the numbers already taken. OnModify passes its own row as `exceptIndex`,
// so an entry may keep its number; OnAdd passes -1, which leaves none out. `entry` is written only
// on OK.
bool CRegisteredScenarioDlg::EditEntry(CRegisteredScenarioItemDlg& dlg, int exceptIndex, DirectScenarioEntry& entry) {
    for (size_t i = 0; i < m_list.m_entries.size(); ++i)
        if (int(i) != exceptIndex) dlg.m_usedIds.insert(m_list.m_entries[i].id);
    const int result = m_runItemDlg ? m_runItemDlg(dlg) : dlg.ShowModal();
    if (result != wxID_OK) return false;
    entry = EntryFrom(dlg);
    return true;
}

void CRegisteredScenarioDlg::OnAdd() {
    if (m_bSending) return;
    CRegisteredScenarioItemDlg dlg(this);
    dlg.m_bModify = 0;
    dlg.m_nId = static_cast<uint32_t>(m_list.FindFreeId());
    DirectScenarioEntry entry;
    if (!EditEntry(dlg, -1, entry)) return;
    // Asked before the entry goes in, because without a selection the place is the row count; the
    // same index then serves the list and the control.
    const int at = GetInsertIndex();
    m_list.m_entries.insert(m_list.m_entries.begin() + at, entry);
    InsertRow(entry, at);
}

void CRegisteredScenarioDlg::OnModify() {
    const int row = SelectedRow();
    if (m_bSending || row < 0 || size_t(row) >= m_list.m_entries.size()) return;
    const DirectScenarioEntry& old = m_list.m_entries[size_t(row)];
    CRegisteredScenarioItemDlg dlg(this);
    dlg.m_bModify = 1;
    // The dialog's number is unsigned: a stored -1 would turn into 4294967295, so negative numbers
    // start at 0.
    dlg.m_nId = static_cast<uint32_t>(std::max(old.id, 0));
    dlg.m_strPath = old.path;
    dlg.m_strDescription = old.description;
    DirectScenarioEntry entry;
    if (!EditEntry(dlg, row, entry)) return;
    // The entry is replaced before the row, because selecting the new row can raise the selection
    // event, and OnItemChangedList then reads the number from m_entries.
    m_list.m_entries[size_t(row)] = entry;
    if (ReplaceRow(entry, row))
        m_listCtrl->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // Puts the new number in the field, so a Send that follows goes to the entry just changed.
    m_nCurrentId = entry.id;
    ShowCurrentId();
}

// Takes the row and its entry out at the same index, without asking. The number field is left as
// it was.
void CRegisteredScenarioDlg::OnDelete() {
    const int row = SelectedRow();
    if (m_bSending || row < 0 || size_t(row) >= m_list.m_entries.size()) return;
    m_listCtrl->DeleteItem(row);
    m_list.m_entries.erase(m_list.m_entries.begin() + row);
}

void CRegisteredScenarioDlg::OnDeleteAll() {
    if (m_bSending || m_list.m_entries.empty()) return;
    if (!Ui().AskYesNo(LoadResString(IDS_REGISTERED_ASK_DELETE_ALL), kAppCaption)) return;
    m_listCtrl->DeleteAllItems();
    m_list.m_entries.clear();
}

void CRegisteredScenarioDlg::OnChangeFolder() {
    if (m_bSending) return;
    // What was changed in this folder is kept before another is read.
    if (!m_list.m_strFolder.empty() && !m_list.Save())
        Ui().ShowMessage(LoadResString(IDS_REGISTERED_SAVE_FAILED), kAppCaption, MsgIcon::Error);
    std::string folder = m_strWorkFolder;
    bool picked = false;
    // The entries keep their paths, which begin with the folder, in the
    // Korean code page: a folder it cannot hold is refused as the path and
    // description fields refuse it, and the chooser opens again there.
    if (m_chooseFolder) {
        // A replaced chooser gets the same check on the folder, but is not opened again after a
        // refusal.
        picked = m_chooseFolder(folder) && AcceptBoardPath(folder);
    } else {
        folder = ChooseStorablePath(
            [&](const std::string& at) -> std::optional<std::string> {
                wxDirDialog dlg(this, W(LoadResString(IDS_SELECT_REGISTERED_FOLDER)), W(at),
                                wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
                if (dlg.ShowModal() != wxID_OK) return std::nullopt;
                return U(dlg.GetPath());
            },
            m_strWorkFolder);
        picked = !folder.empty();
    }
    if (picked && !folder.empty()) {
        // The folder is kept with a closing slash: "/data/reg" becomes "/data/reg/", and one that
        // has it is left alone. The test for an empty text above is what makes back() valid.
        if (folder.back() != '/') folder += '/';
        m_strWorkFolder = folder;
    }
    // Runs after a cancelled choice too, reading the same folder again. The entries are cleared
    // first, so none of the former folder remain when SetFolder fails and Load is skipped.
    m_list.m_entries.clear();
    if (m_list.SetFolder(m_strWorkFolder)) m_list.Load();
    FillRows();
    EnableForFolder();
}

bool CRegisteredScenarioDlg::OnCancel() {
    if (m_bSending) {
        // The send sees the Cancel at its next wait and ends without a word;
        // a second Cancel closes the manager.
        if (m_pSend) m_pSend->Cancel();
        return false;
    }
    // Without a folder there is nothing to save, which counts as saved.
    const bool saved = m_list.m_strFolder.empty() || m_list.Save();
    if (!saved) Ui().ShowMessage(LoadResString(IDS_REGISTERED_SAVE_FAILED), kAppCaption, MsgIcon::Error);
    // EndModal is valid only for a dialog run with ShowModal; one shown otherwise is just hidden.
    if (IsModal()) EndModal(wxID_CANCEL);
    else Hide();
    return saved;
}

void RunRegisteredScenarioManager(wxWindow* parent, CLinkFrame& link, std::string& workFolder,
                                  std::function<RegisteredSendJob()> makeSendJob) {
    CRegisteredScenarioDlg dlg(parent, link, workFolder);
    dlg.m_makeSendJob = std::move(makeSendJob);
    // SetFolder comes before Load, and both before ShowModal, whose init event fills the rows from
    // the list.
    dlg.m_list.SetFolder(workFolder);
    dlg.m_list.Load();
    dlg.ShowModal();
}

} // namespace orvix
