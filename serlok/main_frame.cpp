/*
 * Builds Serlok's main window and turns menu, toolbar and key events into calls on the view. The
 * menu, the toolbar and the key table register their commands under wx ids from WxCommandId;
 * OnMenu turns the wx id back with CommandIdOf, and RunCommand dispatches it. OnUpdateUi
 * translates ids the same way to grey and tick entries, and swaps the key labels when the link
 * goes up or down. The recent-file list is read from the profile in BuildMenu and written back by
 * the destructor.
 */
#include "serlok/main_frame.h"

#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "serlok/serlok_ids.h"
#include "serlok/serlok_view.h"
#include "serlok/terminal_edit.h"
#include "serlok/ui/about_dlg.h"
#include "serlok/wx_text.h"

#include <algorithm>
#include <wx/accel.h>
#include <wx/utils.h>
#include <wx/dcclient.h>
#include <wx/artprov.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

namespace orvix::serlok {

namespace {

// The profile section that holds the recent files under the keys File1 to File4, File1 being the
// newest.
constexpr const char* kRecentSection = "Recent File List";
// The status bar's indicators: Caps Lock, Num Lock, Scroll Lock.
constexpr unsigned kIndicators[3] = {59137, 59138, 59139};

// The status-bar prompt of a command: the string's first line.
wxString Prompt(int commandId) {
    // A text without a line break is kept whole: find then returns npos, and substr takes
    // everything up to the end.
    std::string s = LoadResString(static_cast<unsigned>(commandId));
    return W(s.substr(0, s.find('\n')));
}

} // namespace

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, W(LoadResString(57344)), wxPoint(50, 50), wxSize(840, 700)) {
    BuildMenu();
    BuildToolBar();
    BuildStatusBar();
    BuildAccelerators();
    // Bound before the view exists, which is why OnUpdateUi tests m_pView before it uses it.
    Bind(wxEVT_MENU, &CMainFrame::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUi, this);
    // The view is a child window of the frame, so wx destroys it along with the frame and the
    // destructor does not delete it.
    m_pView = new CSerlokView(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pView, 1, wxEXPAND);
    SetSizer(sizer);
    // The window always opens here with this size.
    SetSize(50, 50, 840, 700);
}

// Stores the list newest first, so history index 0 becomes File1, the order BuildMenu expects when
// it reads them back. The frame owns m_pRecent, which is no window and needs its own delete.
CMainFrame::~CMainFrame() {
    if (m_pRecent) {
        for (size_t i = 0; i < m_pRecent->GetCount(); ++i)
            Profile().WriteString(kRecentSection, "File" + std::to_string(i + 1), U(m_pRecent->GetHistoryFile(i)));
        Profile().Flush();
        delete m_pRecent;
    }
}

void CMainFrame::BuildMenu() {
    // Appends one command with its label from the resources; the prompt becomes the entry's help
    // string, which wx shows in the status bar while the entry is highlighted.
    auto item = [](wxMenu* m, int id) {
        m->Append(WxCommandId(id), W(LoadMenuText(static_cast<unsigned>(id))), Prompt(id));
    };
    auto* bar = new wxMenuBar;
    auto* file = new wxMenu;
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS}) item(file, id);
    file->AppendSeparator();
    for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP}) item(file, id);
    file->AppendSeparator();
    auto* recent = new wxMenu;
    file->AppendSubMenu(recent, W(LoadMenuText(ID_FILE_MRU_FILE1)));
    file->AppendSeparator();
    item(file, ID_APP_EXIT);
    bar->Append(file, W(LoadMenuText(1)));
    auto* edit = new wxMenu;
    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}) item(edit, id);
    bar->Append(edit, W(LoadMenuText(2)));
    auto* view = new wxMenu;
    // These two entries carry no tick of their own; OnUpdateUi sets it from whether the bar is
    // shown. Their ids exceed what wx menus take: 59392 runs as 23000 + (59392 - 57344) = 25048,
    // and CommandIdOf turns 25048 back into 59392.
    view->AppendCheckItem(WxCommandId(ID_VIEW_TOOLBAR), W(LoadMenuText(ID_VIEW_TOOLBAR)));
    view->AppendCheckItem(WxCommandId(ID_VIEW_STATUS_BAR), W(LoadMenuText(ID_VIEW_STATUS_BAR)));
    bar->Append(view, W(LoadMenuText(3)));
    auto* help = new wxMenu;
    item(help, ID_APP_ABOUT);
    bar->Append(help, W(LoadMenuText(4)));
    auto* settings = new wxMenu;
    for (int id : {ID_PORT_SETTINGS, ID_ASCII_SETTINGS, ID_TRANSFER_LIMIT}) item(settings, id);
    bar->Append(settings, W(LoadMenuText(5)));
    auto* transfer = new wxMenu;
    item(transfer, ID_SEND_TEXT_FILE);
    auto* send = new wxMenu;
    item(send, ID_BLOCK_SEND);
    item(send, ID_XMODEM_SEND);
    transfer->AppendSubMenu(send, W(LoadMenuText(7)));
    auto* receive = new wxMenu;
    item(receive, ID_XMODEM_RECEIVE);
    transfer->AppendSubMenu(receive, W(LoadMenuText(8)));
    for (int id : {ID_SEND_TIME, ID_CAPTURE_START, ID_CAPTURE_STOP}) item(transfer, id);
    bar->Append(transfer, W(LoadMenuText(6)));
    SetMenuBar(bar);

    // Four entries with the wx ids from wxID_FILE1 on. The range test in OnMenu and the loop below
    // use the same count, so the three must change together.
    m_pRecent = new wxFileHistory(4, wxID_FILE1);
    // The submenu is attached before the files are added, because adding a file updates only the
    // menus already known to the history.
    m_pRecent->UseMenu(recent);
    // Runs from the oldest to the newest, since each added file goes to the top. With File1 = a
    // and File2 = b, b is added first and then a, which leaves a at index 0 as it was saved.
    for (int i = 4; i >= 1; --i) {
        std::string f = Profile().GetString(kRecentSection, "File" + std::to_string(i), "");
        if (!f.empty()) m_pRecent->AddFileToHistory(W(f));
    }
}

void CMainFrame::BuildToolBar() {
    // wx window ids stop below 32767: the bars take ids of their own.
    wxToolBar* tb = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_DOCKABLE);
    // Adds one button; the same text serves as its label and its tooltip, and the command's prompt
    // as its long help. The id is translated as in the menu, so a button and its menu entry reach
    // OnMenu as the same command.
    auto add = [&](int id, const wxArtID& art) {
        std::string tip = LoadToolbarText(static_cast<unsigned>(id));
        tb->AddTool(WxCommandId(id), W(tip), wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(16, 16)),
                    wxNullBitmap, wxITEM_NORMAL, W(tip), Prompt(id));
    };
    add(ID_FILE_NEW, wxART_NEW);
    add(ID_FILE_OPEN, wxART_FILE_OPEN);
    add(ID_FILE_SAVE, wxART_FILE_SAVE);
    tb->AddSeparator();
    add(ID_EDIT_CUT, wxART_CUT);
    add(ID_EDIT_COPY, wxART_COPY);
    add(ID_EDIT_PASTE, wxART_PASTE);
    tb->AddSeparator();
    add(ID_FILE_PRINT, wxART_PRINT);
    tb->AddSeparator();
    add(ID_APP_ABOUT, wxART_HELP);
    add(ID_CONNECT, wxART_GO_FORWARD);
    add(ID_DISCONNECT, wxART_CROSS_MARK);
    add(ID_ASCII_SETTINGS, wxART_EXECUTABLE_FILE);
    // wx lays out the added tools only when Realize is called, so it has to follow the last of
    // them.
    tb->Realize();
}

// Makes pane 0 for messages and panes 1 to 3 for the lock indicators. The pane widths and the lock
// states are set once here and then kept up by the size and idle handlers.
void CMainFrame::BuildStatusBar() {
    wxStatusBar* sb = CreateStatusBar(4);
    SetStatusText(W(LoadResString(57345)), 0);
    FitIndicators();
    ShowLockStates();
    // A lock key pressed here, or elsewhere while the window was away,
    // shows once the events it brought are handled.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        // Skip lets wx go on with its own idle work, which includes sending the update events that
        // OnUpdateUi answers.
        ShowLockStates();
        e.Skip();
    });
    // The grip's room follows the bar's height.
    sb->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        FitIndicators();
        e.Skip();
    });
}

void CMainFrame::ShowLockStates() {
    wxStatusBar* sb = GetStatusBar();
    if (!sb) return;
    // Each indicator reads while its lock is on, and is blank while it is off.
    const wxKeyCode locks[3] = {WXK_CAPITAL, WXK_NUMLOCK, WXK_SCROLL};
    // Indicator i sits in pane i + 1, because pane 0 holds the messages.
    for (int i = 0; i < 3; ++i) {
        const wxString text = wxGetKeyState(locks[i]) ? W(LoadResString(kIndicators[i])) : wxString();
        // This runs on every idle event, so a pane is written only when its text differs;
        // otherwise the bar would be set again without end.
        if (sb->GetStatusText(i + 1) != text) sb->SetStatusText(text, i + 1);
    }
}

void CMainFrame::FitIndicators() {
    wxStatusBar* sb = GetStatusBar();
    if (!sb) return;
    // Each indicator as wide as its text in the interface language, measured
    // with the font the bar draws in, plus the pane's borders and text
    // margins on both sides. The resize grip is drawn over the right end of
    // the last pane, so that pane has the grip's room besides (the bar's
    // height: the grip is square).
    wxClientDC dc(sb);
    dc.SetFont(sb->GetFont());
    // The client height can still be zero before the bar is laid out; the full height then stands
    // in for it.
    const int height = sb->GetClientSize().y > 0 ? sb->GetClientSize().y : sb->GetSize().y;
    // A negative width makes a pane stretch in wx: pane 0 takes the room the three fixed panes
    // leave.
    int widths[4] = {-1, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const int text = dc.GetTextExtent(W(LoadResString(kIndicators[i]))).x;
        // At a scale of 100%, a text 30 pixels wide gives a pane of 30 + 16 = 46, while one of 20
        // gives 36 and is raised to the minimum of 40.
        widths[i + 1] = std::max(40, text + sb->FromDIP(16));
    }
    // With a bar 24 pixels high at 100%, a last pane of 46 grows to 46 + 24 + 4 = 74.
    widths[3] += height + sb->FromDIP(4);
    // Pane 0 is filled in as -1 on both sides, so the comparison below turns on the three fixed
    // panes alone.
    int current[4] = {-1, 0, 0, 0};
    for (int i = 1; i < 4; ++i) current[i] = sb->GetStatusWidth(i);
    // The size handler comes here on every resize, so widths that have not changed are not set
    // again.
    if (std::equal(widths, widths + 4, current)) return;
    sb->SetStatusWidths(4, widths);
}

// Ties the keys to the same wx ids as the menu entries, so a key arrives in OnMenu like a menu
// choice. Ctrl+N, for example, sends 23000 + (57600 - 57344) = 23256. The two F6 keys have no menu
// entry and exist only here.
void CMainFrame::BuildAccelerators() {
    struct Key {
        int flags, key, id;
    } keys[] = {
        {wxACCEL_CTRL, 'N', ID_FILE_NEW},        {wxACCEL_CTRL, 'O', ID_FILE_OPEN},
        {wxACCEL_CTRL, 'S', ID_FILE_SAVE},       {wxACCEL_CTRL, 'P', ID_FILE_PRINT},
        {wxACCEL_CTRL, 'Z', ID_EDIT_UNDO},       {wxACCEL_ALT, WXK_BACK, ID_EDIT_UNDO},
        {wxACCEL_CTRL, 'X', ID_EDIT_CUT},        {wxACCEL_SHIFT, WXK_DELETE, ID_EDIT_CUT},
        {wxACCEL_CTRL, 'C', ID_EDIT_COPY},       {wxACCEL_CTRL, WXK_INSERT, ID_EDIT_COPY},
        {wxACCEL_CTRL, 'V', ID_EDIT_PASTE},      {wxACCEL_SHIFT, WXK_INSERT, ID_EDIT_PASTE},
        {wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE},  {wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE},
    };
    std::vector<wxAcceleratorEntry> entries;
    for (const Key& k : keys) entries.emplace_back(k.flags, k.key, WxCommandId(k.id));
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

// Starts from the resource label each time, so going back to unconnected restores the original
// key. While connected, a label such as "Copy\tCtrl+C" is cut at the tab and becomes
// "Copy\tCtrl+Ins"; one without another key, such as "New\tCtrl+N", becomes plain "New".
void CMainFrame::ShowKeysFor(bool connected) {
    // Recorded before the menu bar is looked up, so OnUpdateUi calls again only when the link's
    // state changes.
    m_bConnectedKeys = connected;
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    // The commands whose menu key is Ctrl+letter, and their other key from
    // the accelerators (none for the rest).
    const struct {
        int id;
        const char* other;
    } entries[] = {
        {ID_FILE_NEW, ""},  {ID_FILE_OPEN, ""},          {ID_FILE_SAVE, ""},         {ID_FILE_PRINT, ""},
        {ID_EDIT_UNDO, "Alt+Back"}, {ID_EDIT_CUT, "Shift+Del"}, {ID_EDIT_COPY, "Ctrl+Ins"}, {ID_EDIT_PASTE, "Shift+Ins"},
    };
    for (const auto& e : entries) {
        wxMenuItem* item = bar->FindItem(WxCommandId(e.id));
        if (!item) continue;
        wxString label = W(LoadMenuText(static_cast<unsigned>(e.id)));
        if (connected) {
            label = label.BeforeFirst('\t');
            if (*e.other) label += "\t" + wxString(e.other);
        }
        if (item->GetItemLabel() != label) item->SetItemLabel(label);
    }
}

void CMainFrame::OnMenu(wxCommandEvent& event) {
    int wxId = event.GetId();
    // The recent files are handled before the id is translated: CommandIdOf would turn wxID_FILE1
    // into a command that RunCommand does not know. Adding the chosen path again moves it to the
    // top of the list.
    if (wxId >= wxID_FILE1 && wxId < wxID_FILE1 + 4) {
        // A recent file: opening reads nothing, it starts the terminal anew.
        m_pRecent->AddFileToHistory(m_pRecent->GetHistoryFile(static_cast<size_t>(wxId - wxID_FILE1)));
        m_pView->OnInitialUpdate();
        return;
    }
    RunCommand(CommandIdOf(wxId));
}

// Takes the program's own ids, not wx ids; an id without a case here does nothing.
void CMainFrame::RunCommand(int id) {
    switch (id) {
    case ID_CONNECT:
    case ID_PORT_SETTINGS: m_pView->OnConnect(); return;
    case ID_DISCONNECT: m_pView->OnDisconnect(); return;
    case ID_ASCII_SETTINGS: m_pView->OnAsciiSettings(); return;
    case ID_SEND_TEXT_FILE: m_pView->OnSendTextFile(); return;
    case ID_XMODEM_RECEIVE: m_pView->OnXmodemReceive(); return;
    case ID_BLOCK_SEND: m_pView->OnBlockSend(); return;
    case ID_TRANSFER_LIMIT: m_pView->OnTransferLimit(); return;
    case ID_SEND_TIME: m_pView->OnSendTime(); return;
    case ID_CAPTURE_START: m_pView->OnCaptureStart(); return;
    case ID_CAPTURE_STOP: m_pView->OnCaptureStop(); return;
    case ID_FILE_NEW: m_pView->OnInitialUpdate(); return;
    case ID_FILE_OPEN: OnFileOpen(); return;
    case ID_FILE_SAVE: OnFileSave(false); return;
    case ID_FILE_SAVE_AS: OnFileSave(true); return;
    case ID_EDIT_COPY:
        // The terminal is created by the view's first OnInitialUpdate, so until then Terminal()
        // may be null.
        if (m_pView->Terminal()) m_pView->Terminal()->Copy();
        return;
    case ID_APP_ABOUT: {
        CSerlokAboutDlg dlg(this);
        dlg.ShowModal();
        return;
    }
    case ID_APP_EXIT: Close(); return;
    // The terminal is the only pane, so both directions lead to it.
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        if (m_pView->Terminal()) m_pView->Terminal()->SetFocus();
        return;
    case ID_VIEW_TOOLBAR:
        GetToolBar()->Show(!GetToolBar()->IsShown());
        // Showing or hiding a bar does not move the other windows; Layout gives the view the freed
        // room or takes it back.
        Layout();
        return;
    case ID_VIEW_STATUS_BAR:
        GetStatusBar()->Show(!GetStatusBar()->IsShown());
        Layout();
        return;
    default: return;
    }
}

void CMainFrame::OnUpdateUi(wxUpdateUIEvent& event) {
    int id = CommandIdOf(event.GetId());
    // The link sends the frame no notice of its own; the change is found here by comparing its
    // state with the one the labels were last built for.
    if (m_pView && m_pView->Connected() != m_bConnectedKeys) ShowKeysFor(m_pView->Connected());
    switch (id) {
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_FILE_PRINT_SETUP:
    case ID_EDIT_UNDO:
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE:
        event.Enable(false);  // the terminal prints and edits nothing
        return;
    case ID_VIEW_TOOLBAR: event.Check(GetToolBar() && GetToolBar()->IsShown()); return;
    case ID_VIEW_STATUS_BAR: event.Check(GetStatusBar() && GetStatusBar()->IsShown()); return;
    default:
        // The view decides for the terminal's commands, the block from 32768 to 34767. Other ids
        // are skipped and keep their present state.
        if (m_pView && id >= 32768 && id < 34768) event.Enable(m_pView->IsCommandEnabled(id));
        else event.Skip();
    }
}

// Only the path is used: it enters the recent list and the view starts anew. Cancelling leaves
// both as they were.
void CMainFrame::OnFileOpen() {
    wxFileDialog dlg(this, W(LoadResString(IDS_TITLE_OPEN)), wxEmptyString, wxEmptyString, "*.*",
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return;
    m_pRecent->AddFileToHistory(dlg.GetPath());
    m_pView->OnInitialUpdate();
}

// Save and Save As take the same way, so both ask for a name; cancelling writes nothing and leaves
// the recent list alone.
void CMainFrame::OnFileSave(bool) {
    // The document holds nothing: a save writes an empty file.
    wxFileDialog dlg(this, W(LoadResString(IDS_TITLE_SAVE_AS)), wxEmptyString, wxEmptyString, "*.*",
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK) return;
    WriteFileAtomic(U(dlg.GetPath()), std::string());
    m_pRecent->AddFileToHistory(dlg.GetPath());
}

} // namespace orvix::serlok
