#include "main_frame.h"

#include "frame_art.h"
#include "orvix/editor/editor_form.h"
#include "orvix/link/clock_send.h"
#include "orvix/model/editor_services.h"
#include "orvix/model/language_choice.h"
#include "orvix/model/menu_labels.h"
#include "orvix/model/temp_folder.h"
#include "orvix_app.h"
#include "platform/profile.h"
#include "platform/program_paths.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <algorithm>
#include <filesystem>
#include <gtk/gtk.h>
#include <wx/datetime.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/taskbar.h>
#include <wx/utils.h>

namespace orvix {

namespace {

wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

struct CommandMap {
    int commandId;
    int wxId;
};
const CommandMap kCommands[] = {
    {ID_FILE_NEW, wxID_NEW},       {ID_FILE_OPEN, wxID_OPEN},   {ID_FILE_SAVE, wxID_SAVE},
    {ID_FILE_SAVE_AS, wxID_SAVEAS}, {ID_APP_EXIT, wxID_EXIT},    {ID_APP_ABOUT, wxID_ABOUT},
    {ID_EDIT_COPY, wxID_COPY},     {ID_EDIT_CUT, wxID_CUT},     {ID_EDIT_PASTE, wxID_PASTE},
    {ID_FILE_MRU_FILE1, wxID_FILE1},
};

// Popup titles of menu 128 take the resource ids 1.. in menu order.
enum : unsigned {
    IDM_POPUP_FILE = 1,
    IDM_POPUP_EDIT,
    IDM_POPUP_VIEW,
    IDM_POPUP_INSERT,
    IDM_POPUP_SETTINGS,
    IDM_POPUP_BOARD,
    IDM_POPUP_HELP,
    IDM_POPUP_LANGUAGE,
    IDM_POPUP_TRANSMIT,
    IDM_POPUP_OBJECT,
    IDM_POPUP_SCHEDULE,
    IDM_POPUP_EVENT,
};
constexpr unsigned AFX_IDS_APP_TITLE = 57344;
constexpr unsigned ID_INDICATOR_CAPS = 0xE701;
constexpr unsigned ID_INDICATOR_NUM = 0xE702;
constexpr unsigned ID_INDICATOR_SCRL = 0xE703;
constexpr int kTrayHideMs = 2000;
constexpr int kExtInfoMs = 60000;
constexpr int kAirInfoMs = 120000;

// The buttons of toolbar 163, 0 for a separator.
constexpr int kToolbar163[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY,
                               ID_EDIT_PASTE, 0, ID_RUN, ID_STOP, 0, ID_CONNECT, ID_TRANSMIT_SCENARIO,
                               0, ID_APP_ABOUT};

// A menu label shows '&' as a mnemonic: a path must double it.
wxString MenuLabelOfPath(const std::string& path) {
    wxString s = Text(path);
    s.Replace("&", "&&");
    return s;
}

// The `index`th entry (from 0) of a list of paths, with an access key of its
// own: 1 to 9, then A to Z; the entries beyond those go without.
wxString NumberedMenuLabelOfPath(size_t index, const std::string& path) {
    static constexpr char kKeys[] = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const wxString label = MenuLabelOfPath(path);
    if (index >= sizeof kKeys - 1) return label;
    return wxString("&") + kKeys[index] + " " + label;
}

bool HasOrxExtension(const wxString& path) { return path.Lower().EndsWith(".orx"); }

// Each button of the bar as wide as its own text, with a narrow margin: the
// toolkit makes every button as wide as the widest and pads it generously,
// which pushed the last buttons into an overflow menu at the window's first
// size (900 wide) in Korean, Japanese and Turkish.
void FitButtonsToTheirTexts(wxToolBar& toolbar) {
    GtkWidget* widget = toolbar.GetHandle();
    // The toolkit's bar sits inside the window's own box.
    while (widget && !GTK_IS_TOOLBAR(widget) && GTK_IS_BIN(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    if (!widget || !GTK_IS_TOOLBAR(widget)) return;
    GtkToolbar* bar = GTK_TOOLBAR(widget);
    for (int i = 0, n = gtk_toolbar_get_n_items(bar); i < n; ++i)
        gtk_tool_item_set_homogeneous(gtk_toolbar_get_nth_item(bar, i), FALSE);
    gtk_widget_set_name(widget, "orvix-main-toolbar");
    // One style for the program's run, for this bar's buttons alone.
    static const bool styled = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "#orvix-main-toolbar button { padding-left: 4px; padding-right: 4px; }",
                                        -1, nullptr);
        if (GdkScreen* screen = gdk_screen_get_default())
            gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                                      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        return true;
    }();
    (void)styled;
}

// The tray icon with its popup menu 253 ("Show").
class COrvixTrayIcon : public wxTaskBarIcon {
public:
    explicit COrvixTrayIcon(CMainFrame* frame) : m_frame(frame) {
        Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { m_frame->OnTrayShow(); });
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_frame->OnTrayShow(); }, CMainFrame::WxCommandId(ID_TRAY_SHOW));
    }

protected:
    wxMenu* CreatePopupMenu() override {
        auto* menu = new wxMenu;
        const int id = CMainFrame::WxCommandId(ID_TRAY_SHOW);
        menu->Append(id, Text(LoadMenuText(ID_TRAY_SHOW)));
        menu->Enable(id, m_frame->IsTrayIconShown());
        return menu;
    }

private:
    CMainFrame* m_frame;
};

// Dropped files: the first scenario file opens like File > Open.
class COrxDropTarget : public wxFileDropTarget {
public:
    explicit COrxDropTarget(wxDocManager* docs) : m_docs(docs) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        return OpenDroppedScenario(m_docs, files);
    }

private:
    wxDocManager* m_docs;
};

} // namespace

bool OpenDroppedScenario(wxDocManager* docs, const wxArrayString& files) {
    for (const auto& f : files) {
        if (!HasOrxExtension(f)) continue;
        return docs && docs->CreateDocument(f, wxDOC_SILENT) != nullptr;
    }
    return false;
}

// wx takes menu ids below 0x7FFF: the program's ids above that move into
// two blocks of their own.
constexpr int kCommandBlock = 32768, kCommandBlockWx = 20000, kCommandBlockSize = 2000;
constexpr int kFrameworkBlock = 57344, kFrameworkBlockWx = 23000, kFrameworkBlockSize = 4096;

int CMainFrame::WxCommandId(int commandId) {
    for (const auto& c : kCommands)
        if (c.commandId == commandId) return c.wxId;
    if (commandId >= kCommandBlock && commandId < kCommandBlock + kCommandBlockSize)
        return commandId - kCommandBlock + kCommandBlockWx;
    if (commandId >= kFrameworkBlock && commandId < kFrameworkBlock + kFrameworkBlockSize)
        return commandId - kFrameworkBlock + kFrameworkBlockWx;
    return commandId;
}

int CMainFrame::CommandIdOf(int wxId) {
    for (const auto& c : kCommands)
        if (c.wxId == wxId) return c.commandId;
    if (wxId >= kCommandBlockWx && wxId < kCommandBlockWx + kCommandBlockSize)
        return wxId - kCommandBlockWx + kCommandBlock;
    if (wxId >= kFrameworkBlockWx && wxId < kFrameworkBlockWx + kFrameworkBlockSize)
        return wxId - kFrameworkBlockWx + kFrameworkBlock;
    return wxId;
}

// ---------------------------------------------------------------- toolbar

CMainToolBar::CMainToolBar(wxWindow* parent, wxWindowID id)
    : wxToolBar(parent, id, wxDefaultPosition, wxDefaultSize,
                wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT | wxTB_NODIVIDER) {}

wxBitmap CMainToolBar::ButtonImage(int commandId, int size, bool disabled) {
    wxBitmap bmp = DrawButtonImage(commandId, size);
    return disabled ? bmp.ConvertToDisabled() : bmp;
}

bool CMainToolBar::LoadToolBarWithText(unsigned id) {
    if (id != IDR_MAINTOOLBAR) return false;
    SetToolBitmapSize(wxSize(m_nImageWidth, m_nImageWidth));
    for (int command : kToolbar163) {
        if (command == 0) {
            AddSeparator();
            continue;
        }
        wxString text = Text(LoadToolbarText(static_cast<unsigned>(command)));
        // The disabled picture is the same drawing, greyed.
        const wxBitmap image = ButtonImage(command, m_nImageWidth);
        // The pointer on a button shows the command's prompt in the status
        // bar, as its menu entry does (the button's own text where there is
        // none).
        const std::string prompt = LoadResString(static_cast<unsigned>(command));
        AddTool(CMainFrame::WxCommandId(command), text, image, image.ConvertToDisabled(), wxITEM_NORMAL, text,
                prompt.empty() ? text : Text(prompt));
    }
    if (!Realize()) return false;
    FitButtonsToTheirTexts(*this);
    return true;
}

int CMainToolBar::WidthForEveryButton() const {
    GtkWidget* widget = GetHandle();
    if (!widget) return 0;
    int least = 0, natural = 0;
    gtk_widget_get_preferred_width(widget, &least, &natural);
    return std::max(natural, 0);
}

// ------------------------------------------------------------------ frame

CMainFrame::CMainFrame(wxDocManager* manager, const wxString& title)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(900, 800)),
      m_timeSendTimer(this, TIMER_TIME_SEND),
      m_infoTimer(this, TIMER_EXT_INFO),
      m_airInfoTimer(this, TIMER_AIR_INFO),
      m_trayHideTimer(this, TIMER_TRAY_HIDE) {
    SetIcon(AppIcon(32));
    WatchMapping();
    // The window keeps the theme's font and colours as its own: without
    // them every paint of its area (under the simulation strip, thirty
    // times a second) asks the theme and the X server for them again.
    SetOwnFont(GetFont());
    SetOwnForegroundColour(GetForegroundColour());
    SetOwnBackgroundColour(GetBackgroundColour());
    BuildMenuBar();
    CreateToolAndStatusBars();

    // Program paths; the folder of the packed SD-card data must exist.
    static_cast<FramePaths&>(*this) = MakeFramePaths(
        wxStandardPaths::Get().GetExecutablePath().utf8_string(), AssetFolder(), UserDataFolder());
    MakeFolders(m_strSdPackDir);
    // The scenario readers' copies go to a folder of this process alone:
    // another copy of the program closing never takes them away.
    if (std::string own = MakeOwnTempFolder(m_strTempDir); !own.empty()) {
        m_strTempDir = own;
        m_bOwnTempDir = true;
    }

    BindSimulationCommands();
    InitLinkDefaults();
    BuildSampleMenu();
    LoadImagePackages();
    CreateTrayIcon();
    CreateEditorForm();
    StartOutsideMessages();
    // Keys of the clipboard that no menu entry shows; the editor's own keys
    // come with their menu entries (BuildMenuBar).
    const struct {
        int flags, key, command;
    } keys[] = {
        {wxACCEL_SHIFT, WXK_DELETE, ID_EDIT_CUT}, {wxACCEL_CTRL, WXK_INSERT, ID_EDIT_COPY},
        {wxACCEL_SHIFT, WXK_INSERT, ID_EDIT_PASTE},
    };
    std::vector<wxAcceleratorEntry> accel;
    for (const auto& k : keys) accel.emplace_back(k.flags, k.key, WxCommandId(k.command));
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(accel.size()), accel.data()));

    SetDropTarget(new COrxDropTarget(manager));

    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_ICONIZE, &CMainFrame::OnIconize, this);
    Bind(wxEVT_MENU, &CMainFrame::OnSampleScenario, this, kFirstSampleId, kLastSampleId);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFilePrint(false); }, WxCommandId(57607));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnFilePrint(true); }, WxCommandId(57609));
    // The sample scenarios open only while the simulation is not playing.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(!m_wndSimBar.m_bPlaying); }, kFirstSampleId,
         kLastSampleId);
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        // File > Exit closes without the tray question of the close box.
        m_bCommandClose = true;
        e.Skip();
    }, wxID_EXIT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnLanguage(LANGUAGE_KOREAN); }, WxCommandId(ID_LANGUAGE_KOREAN));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnLanguage(LANGUAGE_ENGLISH); }, WxCommandId(ID_LANGUAGE_ENGLISH));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnLanguage(LANGUAGE_TURKISH); }, WxCommandId(ID_LANGUAGE_TURKISH));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnLanguage(LANGUAGE_JAPANESE); }, WxCommandId(ID_LANGUAGE_JAPANESE));
    for (int id : {ID_LANGUAGE_KOREAN, ID_LANGUAGE_ENGLISH, ID_LANGUAGE_TURKISH, ID_LANGUAGE_JAPANESE})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateLanguage, this, WxCommandId(id));
    for (int id : {ID_BOARD_SETTINGS, ID_BOARD_INFO, ID_TRANSMIT_PROGRAM, ID_TRANSMIT_TIME, ID_DISCONNECT,
                   ID_TRANSMIT_INIT})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateLinkOpen, this, WxCommandId(id));
    BindLinkCommands();
    BindExternalInfoCommands();
    BindTransmitCommands();
    BindSdCardCommands();
    BindRegisteredCommands();
    BindBoardCommands();
    BindSettingsCommands();
    BindPackageCommands();
    BindNoAccidentCommands();
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnRegisterStartup(); }, WxCommandId(ID_REGISTER_STARTUP));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnAppAbout(); }, wxID_ABOUT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnTrayShow(); }, WxCommandId(ID_TRAY_SHOW));
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        if (auto* tb = GetToolBar()) {
            tb->Show(e.IsChecked());
            SendSizeEvent();
        }
    }, WxCommandId(ID_VIEW_TOOLBAR));
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        if (auto* sb = GetStatusBar()) {
            sb->Show(e.IsChecked());
            SendSizeEvent();
        }
    }, WxCommandId(ID_VIEW_STATUS_BAR));
    // The marks follow the bars (the menu entries run under the framework's ids).
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(GetToolBar() && GetToolBar()->IsShown()); },
         WxCommandId(ID_VIEW_TOOLBAR));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(GetStatusBar() && GetStatusBar()->IsShown()); },
         WxCommandId(ID_VIEW_STATUS_BAR));
}

void CMainFrame::CallWhenOnScreen(std::function<void()> work) {
    if (m_bMappedByServer || !IsShown()) {
        CallAfter(std::move(work));
        return;
    }
    m_whenOnScreen.push_back(std::move(work));
}

void CMainFrame::WatchMapping() {
    // The X server maps the window once the window manager has placed it;
    // the toolkit calls it mapped (and shown) as soon as it asks for that.
    m_nMapHandler = g_signal_connect(GetHandle(), "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer frame) {
        static_cast<CMainFrame*>(frame)->OnMapped();
        return gboolean(FALSE);
    }), this);
}

void CMainFrame::OnMapped() {
    m_bMappedByServer = true;
    for (std::function<void()>& work : m_whenOnScreen) CallAfter(std::move(work));
    m_whenOnScreen.clear();
}

CMainFrame::~CMainFrame() {
    if (m_nMapHandler && GetHandle()) g_signal_handler_disconnect(GetHandle(), m_nMapHandler);
    StopTimer(m_timeSendTimer, m_nTimeSendTimer);
    StopTimer(m_infoTimer, m_nInfoTimer);
    StopTimer(m_airInfoTimer, m_nAirInfoTimer);
    StopTimer(m_trayHideTimer, m_nTrayHideTimer);
    if (m_tray) {
        m_tray->RemoveIcon();
        delete m_tray;
        m_tray = nullptr;
    }
}

void CMainFrame::BuildMenuBar() {
    // A command's string is its prompt in the status bar (the framework's
    // commands have one in every language; the toolkit's own would read in
    // English where it has no catalogue for the language).
    auto item = [](wxMenu* menu, int commandId, wxItemKind kind = wxITEM_NORMAL) {
        menu->Append(WxCommandId(commandId), Text(MenuLabelWithKey(LoadMenuText(static_cast<unsigned>(commandId)),
                                                                   commandId)),
                     Text(LoadResString(static_cast<unsigned>(commandId))), kind);
    };
    auto popupTitle = [](unsigned id) { return Text(LoadMenuText(id)); };

    auto* file = new wxMenu;
    item(file, ID_FILE_NEW);
    item(file, ID_FILE_OPEN);
    item(file, ID_FILE_SAVE);
    item(file, ID_FILE_SAVE_AS);
    file->AppendSeparator();
    item(file, 57607);  // Print
    item(file, 57609);  // Print Preview
    file->AppendSeparator();
    // The Sample popup goes in at position 5 (BuildSampleMenu), the recent
    // files after it.
    file->AppendSeparator();
    item(file, ID_APP_EXIT);
    m_pFileMenu = file;

    auto* edit = new wxMenu;
    item(edit, ID_EDIT_CUT);
    item(edit, ID_EDIT_COPY);
    item(edit, ID_EDIT_PASTE);

    auto* view = new wxMenu;
    item(view, ID_VIEW_TOOLBAR, wxITEM_CHECK);
    item(view, ID_VIEW_STATUS_BAR, wxITEM_CHECK);
    item(view, ID_VIEW_SIMULATION, wxITEM_CHECK);

    auto* insert = new wxMenu;  // the editor's item commands (Scenario is the view's)
    for (int id : {32803, 32833, 32853, 32834, 32835, 32804, 32839}) item(insert, id);
    auto* object = new wxMenu;
    item(object, 32828);
    insert->AppendSubMenu(object, popupTitle(IDM_POPUP_OBJECT));
    item(insert, 32842);
    item(insert, ID_INSERT_SCENARIO);
    auto* schedule = new wxMenu;
    for (int id : {32847, 32862, 32874}) item(schedule, id);
    insert->AppendSubMenu(schedule, popupTitle(IDM_POPUP_SCHEDULE));
    for (int id : {32848, 32850, 32870}) item(insert, id);
    auto* event = new wxMenu;
    for (int id : {32851, 32860, 32875}) item(event, id);
    insert->AppendSubMenu(event, popupTitle(IDM_POPUP_EVENT));
    for (int id : {32852, 32861, 32864, 32865}) item(insert, id);

    auto* language = new wxMenu;
    item(language, ID_LANGUAGE_KOREAN, wxITEM_CHECK);
    item(language, ID_LANGUAGE_ENGLISH, wxITEM_CHECK);
    item(language, ID_LANGUAGE_JAPANESE, wxITEM_CHECK);
    item(language, ID_LANGUAGE_TURKISH, wxITEM_CHECK);
    auto* settings = new wxMenu;
    item(settings, ID_SCREEN_SIZE);
    item(settings, ID_PREVIEW_SETTING);
    item(settings, ID_IMAGE_TYPE);
    item(settings, ID_DEFAULT_TAB);
    item(settings, ID_LED_COLORS);
    settings->AppendSeparator();
    item(settings, ID_NOACCIDENT_SETTING);
    item(settings, ID_DEPT_NOACCIDENT_SETTING);
    item(settings, ID_XML_SETTING);
    settings->AppendSeparator();
    item(settings, ID_REGISTER_STARTUP);
    settings->AppendSubMenu(language, popupTitle(IDM_POPUP_LANGUAGE));

    auto* transmit = new wxMenu;
    item(transmit, ID_TRANSMIT_SCENARIO);
    item(transmit, ID_REGISTERED_SCENARIOS);
    item(transmit, ID_TRANSMIT_PROGRAM);
    item(transmit, ID_TRANSMIT_TIME);
    item(transmit, ID_TRANSMIT_INIT);
    transmit->AppendSeparator();
    item(transmit, ID_SD_OUTPUT);
    item(transmit, ID_SD_FORMAT);
    auto* board = new wxMenu;
    item(board, ID_CONNECT);
    item(board, ID_DISCONNECT);
    item(board, ID_COMM_SETUP);
    item(board, ID_SPEED_RESET);
    board->AppendSeparator();
    board->AppendSubMenu(transmit, popupTitle(IDM_POPUP_TRANSMIT));
    item(board, ID_TIME_SEND_METHOD);
    board->AppendSeparator();
    item(board, ID_BOARD_SETTINGS);
    item(board, ID_BOARD_INFO);

    auto* help = new wxMenu;
    item(help, ID_APP_ABOUT);

    auto* bar = new wxMenuBar;
    bar->Append(file, popupTitle(IDM_POPUP_FILE));
    bar->Append(edit, popupTitle(IDM_POPUP_EDIT));
    bar->Append(view, popupTitle(IDM_POPUP_VIEW));
    bar->Append(insert, popupTitle(IDM_POPUP_INSERT));
    bar->Append(settings, popupTitle(IDM_POPUP_SETTINGS));
    bar->Append(board, popupTitle(IDM_POPUP_BOARD));
    bar->Append(help, popupTitle(IDM_POPUP_HELP));
    SetMenuBar(bar);
}

bool CMainFrame::CreateToolAndStatusBars() {
    m_wndToolBar = new CMainToolBar(this, wxID_ANY);
    if (!m_wndToolBar->LoadToolBarWithText(IDR_MAINTOOLBAR)) return false;
    SetToolBar(m_wndToolBar);

    wxStatusBar* status = CreateStatusBar(4, wxSTB_DEFAULT_STYLE);
    if (!status) return false;
    const int widths[] = {-1, 48, 48, 48};
    status->SetStatusWidths(4, widths);
    SetStatusText(Text(LoadResString(AFX_IDS_IDLEMESSAGE)), 0);
    // The lock keys are read with the other command states: after an event
    // that may have changed them (a key, the window activated), not after
    // every frame of the simulation (each read asks the X server).
    status->Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateIndicators, this, status->GetId());
    return true;
}

void CMainFrame::OnUpdateIndicators(wxUpdateUIEvent& event) {
    event.Skip();
    wxStatusBar* status = GetStatusBar();
    if (!status) return;
    const std::pair<int, unsigned> panes[] = {
        {WXK_CAPITAL, ID_INDICATOR_CAPS}, {WXK_NUMLOCK, ID_INDICATOR_NUM}, {WXK_SCROLL, ID_INDICATOR_SCRL}};
    for (int i = 0; i < 3; ++i) {
        wxString text = wxGetKeyState(static_cast<wxKeyCode>(panes[i].first)) ? Text(LoadResString(panes[i].second))
                                                                              : wxString();
        if (status->GetStatusText(i + 1) != text) status->SetStatusText(text, i + 1);
    }
}

void CMainFrame::SetDocumentTitle(const std::string& name) {
    std::string title = LoadResString(AFX_IDS_APP_TITLE);
    if (title.empty()) title = "Orvix";
    if (!name.empty()) title += " - " + name;
    SetTitle(Text(title));
}

void CMainFrame::InitLinkDefaults() {
    m_link.InitLinkDefaults();
    m_bBusy = 0;
    m_bTimerOpen = 0;
    m_nTimeSendTimer = m_nInfoTimer = m_nAirInfoTimer = 0;
}

void CFrameLink::OnChunkQueued() {
    // Reader thread: the chunks go to the ring on the user-interface thread.
    // Events still queued for the frame go with it when it is destroyed.
    m_frame->CallAfter([this] { DispatchCommChunks(); });
}

// ------------------------------------------------------------ Sample menu

bool CMainFrame::BuildSampleMenu() {
    if (!m_pFileMenu) return false;
    m_sampleTree = BuildSampleMenuTree(m_strSampleDir);
    m_nSampleCount = m_sampleTree.count;
    auto* sample = new wxMenu;
    for (const auto& folder : m_sampleTree.folders) {
        auto* sub = new wxMenu;
        for (size_t i = 0; i < folder.entries.size(); ++i)
            sub->Append(folder.entries[i].id, NumberedMenuLabelOfPath(i, folder.entries[i].label));
        sample->AppendSubMenu(sub, NumberedMenuLabelOfPath(sample->GetMenuItemCount(), folder.title));
    }
    m_pFileMenu->Insert(5, wxID_ANY, Text(LoadResString(IDS_SAMPLE_SCENARIOS)), sample);
    m_pFileMenu->InsertSeparator(6);
    RefreshRecentFiles();
    return true;
}

void CMainFrame::OnSampleScenario(wxCommandEvent& event) {
    std::string path = m_sampleTree.PathOf(event.GetId());
    if (path.empty() || !GetDocumentManager()) return;
    GetDocumentManager()->CreateDocument(Text(path), wxDOC_SILENT);
}

void CMainFrame::RefreshRecentFiles() {
    if (!m_pFileMenu) return;
    for (int id : m_recentIds) {
        if (wxMenuItem* it = m_pFileMenu->FindItem(id)) m_pFileMenu->Destroy(it);
    }
    m_recentIds.clear();
    wxDocManager* docs = GetDocumentManager();
    if (!docs) return;
    const size_t count = std::min<size_t>(docs->GetHistoryFilesCount(), 4);
    // After the separator that follows the Sample popup.
    size_t pos = 7;
    for (size_t i = 0; i < count; ++i) {
        wxString label = NumberedMenuLabelOfPath(i, docs->GetHistoryFile(i).utf8_string());
        int id = wxID_FILE1 + static_cast<int>(i);
        m_pFileMenu->Insert(pos++, id, label);
        m_recentIds.push_back(id);
    }
    if (count > 0) {
        wxMenuItem* sep = m_pFileMenu->InsertSeparator(pos);
        int sepId = sep->GetId();
        m_recentIds.push_back(sepId);
    }
}

bool CMainFrame::LoadImagePackages() {
    // The package list checks and keeps or refuses each file; here the
    // candidates are found, in a stable order.
    m_imagePackageFiles.clear();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_strImagePackageDir, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::string lower = name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::error_code fec;
        if (lower.size() > 4 && lower.ends_with(".kep") && it->is_regular_file(fec))
            m_imagePackageFiles.push_back(it->path().string());
    }
    std::sort(m_imagePackageFiles.begin(), m_imagePackageFiles.end());
    for (const auto& path : m_imagePackageFiles) m_imagePackages.AddPackage(path);
    return true;
}

// --------------------------------------------------------------- the tray

void CMainFrame::CreateTrayIcon() {
    // A desktop without a notification area is no error: the window then
    // minimises where it would hide into the tray.
    if (!wxTaskBarIcon::IsAvailable()) return;
    m_tray = new COrvixTrayIcon(this);
}

void CMainFrame::HideToTray() {
    if (m_tray && m_tray->SetIcon(AppIcon(22), "Orvix")) {
        m_bTrayIconShown = true;
        Hide();
        return;
    }
    if (!IsIconized()) Iconize(true);
}

void CMainFrame::OnTrayShow() {
    if (m_tray) m_tray->RemoveIcon();
    m_bTrayIconShown = false;
    Show(true);
    Iconize(false);
    Raise();
}

void CMainFrame::OnIconize(wxIconizeEvent& event) {
    event.Skip();
    if (event.IsIconized() && m_tray && InTrayMode()) HideToTray();
}

void CMainFrame::GetAppTypeAndMode(int& appType, int& appMode, std::string& appXml) const {
    // The editor keeps these in its "GLOBAL" settings; they are read where
    // the editor stores them.
    IProfile& p = Profile();
    appType = p.GetInt(kEditorSection, "APPTYPE", 0);
    appMode = p.GetInt(kEditorSection, "APPMODE", 0);
    appXml = p.GetString(kEditorSection, "APPXML", "http://");
}

bool CMainFrame::InTrayMode() const {
    int type = 0, mode = 0;
    std::string xml;
    GetAppTypeAndMode(type, mode, xml);
    return IsTrayMode(type, mode, m_nTimeSendTimer != 0);
}

// ------------------------------------------------------- start and end

void CMainFrame::StartTimer(wxTimer& timer, unsigned& handle, unsigned id, int periodMs, bool oneShot) {
    m_timerStarts[id] = std::chrono::steady_clock::now();
    timer.Start(periodMs, oneShot ? wxTIMER_ONE_SHOT : wxTIMER_CONTINUOUS);
    handle = id;
}

std::chrono::steady_clock::time_point CMainFrame::TimerStartedAt(unsigned id) const {
    const auto it = m_timerStarts.find(id);
    return it == m_timerStarts.end() ? std::chrono::steady_clock::time_point() : it->second;
}

void CMainFrame::StopTimer(wxTimer& timer, unsigned& handle) {
    timer.Stop();
    handle = 0;
}

void CMainFrame::ActivateFrame() {
    if (!m_bFirstActivation) return;
    m_bFirstActivation = false;

    m_settings.Load(Profile(), CurrentDateYymmdd());
    m_link.ApplySettings(m_settings);
    m_strRegisteredDir = m_settings.registeredDir;

    // The saved place, kept on the screen.
    int display = wxDisplay::GetFromPoint(wxPoint(m_settings.window.x, m_settings.window.y));
    wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    WindowRect r = FitWindowToArea(m_settings.window, {area.x, area.y, area.width, area.height});
    SetSize(r.x, r.y, r.w, r.h);

    int type = 0, mode = 0;
    std::string xml;
    GetAppTypeAndMode(type, mode, xml);
    ActivationPlan plan = PlanFirstActivation(m_settings, type, mode);
    if (plan.timeSendPeriodMs) StartTimer(m_timeSendTimer, m_nTimeSendTimer, TIMER_TIME_SEND, plan.timeSendPeriodMs, false);
    if (m_nInfoTimer == 0) {
        // A failed opening is not reported here.
        if (plan.openLinkFirst && !m_link.m_bLinkOpen) m_link.OpenLink(m_link.m_nComPort, m_link.m_nBaudRate);
        if (plan.fetchNow) FetchExternalInfo(xml, m_strExtInfoFile, 1);
        if (plan.trayHide) StartTimer(m_trayHideTimer, m_nTrayHideTimer, TIMER_TRAY_HIDE, kTrayHideMs, true);
        if (plan.extInfoTimer) StartTimer(m_infoTimer, m_nInfoTimer, TIMER_EXT_INFO, kExtInfoMs, false);
        if (plan.airInfoTimer) StartTimer(m_airInfoTimer, m_nAirInfoTimer, TIMER_AIR_INFO, kAirInfoMs, false);
    }
    Show(true);
    Raise();
}

void CMainFrame::OnTimer(wxTimerEvent& event) {
    int type = 0, mode = 0;
    std::string xml;
    GetAppTypeAndMode(type, mode, xml);
    switch (static_cast<unsigned>(event.GetId())) {
    case TIMER_TIME_SEND:
        OnTimeSendTick();
        break;
    case TIMER_EXT_INFO:
        if ((type == 0 || type == 4) && mode != 0) FetchExternalInfo(xml, m_strExtInfoFile, 1);
        break;
    case TIMER_AIR_INFO:
        if (type == 6 && mode != 0) FetchExternalInfo(xml, m_strExtInfoFile, 1);
        break;
    case TIMER_TRAY_HIDE:
        if (ShouldHideOnTrayTimer(type, mode, m_nTimeSendTimer != 0)) HideToTray();
        StopTimer(m_trayHideTimer, m_nTrayHideTimer);
        break;
    default: event.Skip(); break;
    }
}

void CMainFrame::OnTimeSendTick() {
    const wxDateTime now = wxDateTime::Now();
    std::tm clock{};
    clock.tm_year = now.GetYear() - 1900;
    clock.tm_mon = now.GetMonth();
    clock.tm_mday = now.GetDay();
    clock.tm_hour = now.GetHour();
    clock.tm_min = now.GetMinute();
    clock.tm_sec = now.GetSecond();
    m_bTimerOpen = 1;
    SendClockTick(m_link, m_bBusy != 0, ClockPacket(clock));
    m_bTimerOpen = 0;
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    const bool byCommand = m_bCommandClose;
    m_bCommandClose = false;
    if (event.CanVeto() && !byCommand && InTrayMode() &&
        !Ui().AskYesNo(LoadResString(IDS_ASK_CLOSE_WHILE_SENDING), LoadResString(IDS_CLOSE_PROGRAM))) {
        event.Veto();
        return;
    }
    // The document manager asks to save a modified scenario, then the
    // window is destroyed (Destroy).
    event.Skip();
}

bool CMainFrame::Destroy() {
    if (!m_bShutDownDone) {
        m_bShutDownDone = true;
        StopOutsideMessages();
        m_wndSimBar.StopSimulation();
        m_wndSimBar.DestroyWindow();
        // The editor settings, read when the form was made.
        if (m_wndEditor) m_wndEditor->WriteSettings();
        // Files taken out of scenarios: this process's folder. The shared
        // folder (used only when no own one could be made) may hold other
        // copies' files and is left as it is.
        if (m_bOwnTempDir) RemoveOwnTempFolder(m_strTempDir);

        // Settings that were never loaded are not written over the stored
        // ones.
        if (!m_bFirstActivation) {
            wxRect rc = GetRect();
            m_settings.window = {rc.x, rc.y, rc.width, rc.height};
            m_settings.registeredDir = m_strRegisteredDir;
            m_link.CaptureSettings(m_settings);
            m_settings.Save(Profile());
            Profile().Flush();
        }
        CloseLinkForExit();

        StopTimer(m_timeSendTimer, m_nTimeSendTimer);
        StopTimer(m_infoTimer, m_nInfoTimer);
        StopTimer(m_airInfoTimer, m_nAirInfoTimer);
        StopTimer(m_trayHideTimer, m_nTrayHideTimer);
        if (m_tray) m_tray->RemoveIcon();
        m_bTrayIconShown = false;
    }
    return wxDocParentFrame::Destroy();
}

// --------------------------------------------------------------- commands

void CMainFrame::OnLanguage(int language) {
    wxGetApp().m_nLanguage = language;
    Profile().WriteInt("Language", "language", language);
    Profile().Flush();
    // The choice applies at the next start; the program ends the normal
    // way, so a modified scenario is offered for saving and the settings
    // are kept. The user is told first, in the language still showing.
    Ui().ShowMessage(LoadResString(IDS_LANGUAGE_RESTART), kAppCaption, MsgIcon::Information);
    m_bCommandClose = true;
    Close(false);
}

void CMainFrame::OnUpdateLanguage(wxUpdateUIEvent& event) {
    int language = -1;
    switch (CommandIdOf(event.GetId())) {
    case ID_LANGUAGE_KOREAN: language = LANGUAGE_KOREAN; break;
    case ID_LANGUAGE_ENGLISH: language = LANGUAGE_ENGLISH; break;
    case ID_LANGUAGE_TURKISH: language = LANGUAGE_TURKISH; break;
    case ID_LANGUAGE_JAPANESE: language = LANGUAGE_JAPANESE; break;
    }
    event.Check(wxGetApp().m_nLanguage == language);
}

void CMainFrame::OnUpdateLinkOpen(wxUpdateUIEvent& event) {
    event.Enable(m_link.m_bLinkOpen != 0 && !m_link.CommandRunning());
}

void CMainFrame::OnUpdateNoCommandRunning(wxUpdateUIEvent& event) { event.Enable(!m_link.CommandRunning()); }

void CMainFrame::OnRegisterStartup() {
    if (!Ui().AskYesNo(LoadResString(IDS_ASK_REGISTER_STARTUP), LoadResString(IDS_REGISTER_STARTUP))) return;
    std::string command = wxStandardPaths::Get().GetExecutablePath().utf8_string();
    std::string error;
    if (!wxGetApp().RegisterStartup("Orvix", command.c_str(), &error))
        Ui().ShowMessage(LoadResString(IDS_REGISTER_STARTUP_FAILED) + "\n" + error,
                         LoadResString(IDS_REGISTER_STARTUP), MsgIcon::Error);
}

void CMainFrame::OnAppAbout() { wxGetApp().OnAppAbout(); }

} // namespace orvix
