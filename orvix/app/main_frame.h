// The main window. It owns, for its whole life, the state that the
// renderer, the compiler and the board link share, and it serves the link
// services to them: the program paths, the link and window settings, the
// toolbar, the status bar, the Sample menu, the tray icon and the frame's
// timers.
//
// Start: the constructor builds the window's parts (what the creation of the
// window does); ActivateFrame, called once by the application, loads the
// settings, places the window, starts the timers and shows it. End: Destroy
// stops the simulation, empties the temporary folder and writes the
// settings before the window goes.
#pragma once

#include "orvix/model/compile_services.h"
#include "orvix/model/frame_paths.h"
#include "orvix/model/frame_settings.h"
#include "orvix/model/editor_services.h"
#include "orvix/model/link_services.h"
#include "orvix/render/ui/simulation_bar.h"
#include "orvix/model/sample_scenarios.h"
#include "orvix/link/board_settings_command.h"
#include "orvix/link/connection.h"
#include "orvix/link/external_info.h"
#include "orvix/link/link_frame.h"
#include "orvix/render/image_package.h"
#include "platform/outside_messages.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <wx/docview.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

class wxSplitterWindow;
class wxTaskBarIcon;

namespace orvix {

class COrvixView;
class CEditorForm;
class IItemListModel;
class CSerialConnectDlg;
class CNetConnectDlg;
class CCommSetupDlg;
class CTimeSendIntervalDlg;
class CXmlSetupDlg;
struct CompileEnvironment;
class CTransmitDlg;
class CTransferDlg;
class CDirectScenarioList;
class CNoAccidentDlg;
class CDeptNoAccidentDlg;

// Command ids of the program's menus and toolbar (the resource ids).
enum : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_MRU_FILE1 = 57616,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_SCREEN_SIZE = 32778,
    ID_CONNECT = 32779,
    ID_VIEW_SIMULATION = 32782,
    ID_RUN = 32783,
    ID_STOP = 32784,
    ID_TRANSMIT_SCENARIO = 32805,
    ID_BOARD_SETTINGS = 32806,
    ID_BOARD_INFO = 32807,
    ID_TRANSMIT_PROGRAM = 32825,
    ID_TRANSMIT_TIME = 32826,
    ID_DISCONNECT = 32832,
    ID_TRANSMIT_INIT = 32836,
    ID_COMM_SETUP = 32840,
    ID_INSERT_SCENARIO = 32843,
    ID_PREVIEW_SETTING = 32845,
    ID_NOACCIDENT_SETTING = 32849,
    ID_LANGUAGE_KOREAN = 32857,
    ID_LANGUAGE_ENGLISH = 32858,
    ID_REGISTERED_SCENARIOS = 32859,
    ID_TIME_SEND_METHOD = 32863,
    ID_XML_SETTING = 32866,
    ID_TRAY_SHOW = 32867,
    ID_REGISTER_STARTUP = 32868,
    ID_LANGUAGE_TURKISH = 32869,
    ID_DEPT_NOACCIDENT_SETTING = 32871,
    ID_SD_OUTPUT = 32876,
    ID_SD_FORMAT = 32877,
    ID_SPEED_RESET = 32879,
    ID_LANGUAGE_JAPANESE = 32880,
};

// Resource ids of the frame.
inline constexpr unsigned IDR_MAINFRAME = 128;
inline constexpr unsigned IDR_MAINTOOLBAR = 163;
inline constexpr unsigned IDR_TRAY_MENU = 253;
inline constexpr unsigned IDS_TEMP_FOLDER = 61452;
inline constexpr unsigned IDS_SAMPLE_SCENARIOS = 61471;
inline constexpr unsigned IDS_ASK_REGISTER_STARTUP = 61559;
inline constexpr unsigned IDS_REGISTER_STARTUP = 61560;
inline constexpr unsigned IDS_ASK_CLOSE_WHILE_SENDING = 61561;
inline constexpr unsigned IDS_CLOSE_PROGRAM = 61562;
inline constexpr unsigned IDS_REGISTER_STARTUP_FAILED = 61620;
inline constexpr unsigned IDS_LANGUAGE_RESTART = 61621;
inline constexpr unsigned AFX_IDS_IDLEMESSAGE = 57345;
inline constexpr unsigned IDS_TRANSMIT_TITLE = 61864;

// The toolbar with a text under every button (the command's toolbar text
// in the active resource module) and pictures drawn by the program itself,
// whatever the language.
class CMainToolBar : public wxToolBar {
public:
    CMainToolBar(wxWindow* parent, wxWindowID id);
    // Adds the buttons of toolbar `id` (163); false for another id.
    bool LoadToolBarWithText(unsigned id);
    // The button picture of a command, `size` pixels square.
    static wxBitmap ButtonImage(int commandId, int size, bool disabled = false);
    // The width the bar needs to show every button, none in its overflow
    // menu. The toolkit's natural width: it does not depend on the width
    // the bar has now, so it holds while the window is being sized (the
    // bar's best size does not: the toolkit reports it by hiding the
    // overflow arrow for a moment, which lays the bar out again).
    int WidthForEveryButton() const;
    int m_nImageWidth = 24;
};

// Opens the first ".orx" file of dropped files like File > Open; false when
// there is none or it does not open.
bool OpenDroppedScenario(wxDocManager* docs, const wxArrayString& files);

class CMainFrame;

// The frame's board link: serial bytes that the port's reader thread queues
// are handed to the receive ring on the user-interface thread.
class CFrameLink : public CLinkFrame {
public:
    explicit CFrameLink(CMainFrame* frame) : m_frame(frame) {}
    // The reader thread calls OnChunkQueued: it is stopped and joined before
    // this part of the object goes (wx deletes a frame left over at exit
    // without Destroy, which would otherwise close the link).
    ~CFrameLink() override { CloseLink(); }
    void OnChunkQueued() override;
    // A closed serial port is opened by the Connect command, which asks
    // for the port (inside the command that needs the link).
    void OnConnect() override;
    // The notices go to the status bar.
    void ShowLinkNotice(const std::string& text) override;
    // The loss is handled on the user-interface thread.
    void OnLinkLostNoticed() override;

private:
    CMainFrame* m_frame;
};

// The link settings of FrameSettings into the link and back.

class CMainFrame : public wxDocParentFrame, public ILinkServices, public ICompileServices, public CompileMembers,
                   public FramePaths {
public:
    CMainFrame(wxDocManager* manager, const wxString& title);
    ~CMainFrame() override;

    // ILinkServices, served by the board link the frame owns.
    void SetDocumentTitle(const std::string& name) override;
    void InitLinkDefaults() override;
    bool EnsureLinkOpen() override { return m_link.EnsureLinkOpen(); }
    bool IsLinkOpen() const override { return m_link.m_bLinkOpen != 0; }
    bool IsBusy() const override { return m_bBusy != 0; }
    void SetBusy(bool busy) override { m_bBusy = busy ? 1 : 0; }
    void ResetReceiveRing() override { m_link.ResetReceiveRing(); }
    // Fetches and parses the source by APPTYPE; with `push` the values go
    // to the boards (external_info_commands.cpp). 0, -1, -2 or kind + 1.
    int FetchExternalInfo(const std::string& source, const std::string& localFile, int push) override;
    // The item-file compile's board exchanges (compile_commands.cpp).
    bool ReadStorageTable(StorageTableView& table) override;
    bool FormatStorage() override;
    int MaxPartBytes() const override;

    // ICompileServices (compile_commands.cpp): thin wrappers over the
    // headless compile and chunking of orvix/compiler.
    bool CompileScenario(std::string path, int imageFormat) override;
    int SplitScenarioChunks(std::vector<ChunkRecord>& records, const std::string& path, int* totalSize) override;
    CompileMembers& CompileData() override { return *this; }
    int ScenarioImageFormat() override;

    // Runs `work` from the event loop once the window is on the screen (the
    // window manager has placed and mapped it), at once when it already is
    // or is not shown at all.
    void CallWhenOnScreen(std::function<void()> work);
    // (Re)creates the simulation window from the view's settings.
    void ShowSimulationBar();
    // Keeps the window at least as high as its panes' least heights (the
    // editor's and the shown simulation strip's) and its bars, and at least
    // as wide as the editor's form needs for every control to be whole and
    // the shown tool bar for every button.
    void KeepLeastSize();
    // File > Print (57607) and Print Preview (57609): the item table
    // (print_commands.cpp).
    void OnFilePrint(bool preview);
    // The board values the simulation's counters show: the link's
    // accident-free record and department table, the external-information
    // block and the view's APPTYPE and APPMODE, as they are now.
    SimulationBoardValues BoardValuesSnapshot() const;
    // The first call loads the settings, places the window, starts the
    // timers, fetches external information once and shows the window; later
    // calls do nothing.
    void ActivateFrame();
    // The shut-down, then the window goes.
    bool Destroy() override;

    // Builds the Sample popup from m_strSampleDir into the File menu.
    bool BuildSampleMenu();
    // The built-in image packages of m_strImagePackageDir, in a stable order.
    bool LoadImagePackages();
    // The recent files of the document manager, between the Sample menu and
    // Exit. Run whenever the list changes, never while a menu opens: GTK
    // sizes a menu before it shows, so entries added then would be cut off.
    void RefreshRecentFiles();

    // The tray: shown only while the window is hidden into it. Without a
    // system tray the window is minimised instead.
    void HideToTray();
    void OnTrayShow();
    // The Registered Scenarios command: the manager on the work folder
    // (registered_commands.cpp).
    void ShowRegisteredScenarios();
    bool IsTrayIconShown() const { return m_bTrayIconShown; }
    bool HasTray() const { return m_tray != nullptr; }
    // Minimise hides into the tray and the close box asks first.
    bool InTrayMode() const;

    // Application type and mode of the editor settings.
    void GetAppTypeAndMode(int& appType, int& appMode, std::string& appXml) const;

    COrvixView* m_pView = nullptr;
    // The editor's form, made with the frame and kept for its whole life;
    // it owns the editor settings.
    CEditorForm* m_wndEditor = nullptr;
    // The frame's client: the form above, the docked simulation strip
    // below, the sash between them.
    wxSplitterWindow* m_wndSplitter = nullptr;
    // The rows the scenario readers fill: the editor's item list.
    IItemListModel* m_pItemList = nullptr;
    // The editor settings (the form's).
    EditorSettings& EditorSettingsBlock();
    CSimulationBar m_wndSimBar;
    int m_bTimerOpen = 0;
    // The serial port, the protocol engine, the receive rings and the link
    // settings in force.
    CFrameLink m_link{this};
    // Set while a board command runs: the link's flag of the one-exchange
    // rule (orvix/link/exchange_gate.h).
    int& m_bBusy = m_link.m_bBusy;
    CImagePackageList m_imagePackages;
    // The external-information block of application type 4, as fetched.
    std::array<uint8_t, SimulationBoardValues::kExternalBlockBytes> m_externalInfoBlock{};
    // The external information: the values of the last fetch
    // (m_extInfo.m_values: m_nTempC, m_extBlock, m_airQuality, ...).
    CExternalInfo m_extInfo;

    // Timer handles: the timer id while it runs, else 0.
    unsigned m_nTimeSendTimer = 0;
    unsigned m_nInfoTimer = 0;
    unsigned m_nAirInfoTimer = 0;
    unsigned m_nTrayHideTimer = 0;
    // When the timer of `id` was last started (its period counts from
    // there); the clock's epoch when it never was.
    std::chrono::steady_clock::time_point TimerStartedAt(unsigned id) const;

    // The settings as loaded at the first activation and saved at
    // shut-down; between the two the link's members hold the link values.
    FrameSettings m_settings;
    int m_nSampleCount = 0;
    SampleMenuTree m_sampleTree;
    std::vector<std::string> m_imagePackageFiles;

    // The board menu's link commands (link_commands.cpp). The board
    // commands run under CBoardCommandScope: refused, with a notice, while
    // another command or exchange runs.
    void OnConnect();
    // Connect's dialog and checks inside a command that already holds the
    // link (a command that needs a closed serial port open).
    void ConnectNow();
    void OnDisconnect();
    void OnCommSetup();
    void OnTimeSendMethod();
    // (Re)starts TIMER_TIME_SEND at `periodMs`; 0 stops it.
    void RestartTimeSendTimer(int periodMs);
    void OnSpeedReset();
    // A command that speaks to boards over a serial port or a modem, chosen
    // on a network link: says so, naming the command (its menu text), and
    // true; false on any other link.
    bool RefusedOverNetwork(int command);
    // The board commands (board_commands.cpp).
    void OnBoardSettings();
    // Board Information, Transmit > Program and Board Settings' update
    // window (board_commands.cpp).
    void BindPackageCommands();
    void OnBoardInfo();
    void OnProgramTransfer();
    PackageUpdateRunner AutoUpdateRunner();
    void OnSendTime();
    void OnInitBoard();
    // The link part of the shut-down: port or socket closed, a modem call
    // hung up.
    void CloseLinkForExit();
    // The multiplexer and modem dialogues of the link: the engine's own on
    // its port (tests may put others in).
    CEngineDialogues m_engineDialogues{m_link.m_protocol};
    ILinkDialogues* m_pDialogues = &m_engineDialogues;
    // External information (external_info_commands.cpp): the settings
    // dialog (32866) and APPTYPE, APPMODE, APPXML (each when given) into
    // the editor's settings and the profile at once.
    void OnXmlSetting();
    void StoreAppSettings(const int* appType, const int* appMode, const std::string* appXml);
    // Runs the settings dialog (tests drive it without a modal loop).
    std::function<void(CXmlSetupDlg&)> m_runXmlSetup;
    // Run the connection dialogs (tests answer them without a modal loop).
    std::function<bool(CSerialConnectDlg&)> m_runSerialConnect;
    std::function<bool(CNetConnectDlg&)> m_runNetConnect;
    // Runs the clock-sending dialog; true on OK (tests answer it).
    std::function<bool(CTimeSendIntervalDlg&)> m_runTimeSendDlg;
    // Runs the communication settings dialog; true on OK (tests answer it).
    std::function<bool(CCommSetupDlg&)> m_runCommSetup;
    // The last Connect's outcome.
    ConnectOutcome m_lastConnect;

    // The settings commands (settings_commands.cpp): screen size and
    // preview re-create the simulation window; the accident-free settings,
    // the departmental ones and the registered-scenario manager run their
    // dialogs through the seams below (nothing runs while a seam is empty).
    void OnScreenSize();
    void OnPreviewSetting();
    void OnRegisteredScenarios();
    void OnUpdateWhenNotSimulating(wxUpdateUIEvent& event);
    // The manager gets the list of the work folder, loaded.
    std::function<void(CDirectScenarioList&)> m_runRegisteredScenarioDlg;
    // The folder choice: the chosen folder, "" when cancelled (tests answer
    // it without a dialog).
    std::function<std::string(const std::string& title)> m_chooseFolder;

    // Messages of other programs (outside_message_commands.cpp): the movie
    // tool's file names, forwarded to the open movie dialog.
    void StartOutsideMessages();
    void StopOutsideMessages();
    // True when the bytes went to a movie dialog.
    bool OnCopyData(const std::vector<uint8_t>& bytes);
    COutsideMessageListener m_outsideMessages;
    // Transmit > Scenario (transmit_commands.cpp).
    void OnTransmitScenario();
    // Enabled when no board command runs, the scenario has an item and the
    // link is open.
    void OnUpdateTransmitScenario(wxUpdateUIEvent& event);
    // Run the transmit dialogs (tests drive them without a modal loop).
    std::function<int(CTransmitDlg&)> m_runTransmitDlg;
    std::function<int(CTransferDlg&)> m_runTransferDlg;
    // The no-accident record (32849) and the department table (32871)
    // (no_accident_commands.cpp); the dialogs' runs are test seams.
    void OnNoAccidentSetting();
    void OnDeptNoAccidentSetting();
    std::function<int(CNoAccidentDlg&)> m_runNoAccidentDlg;
    std::function<int(CDeptNoAccidentDlg&)> m_runDeptNoAccidentDlg;

    // The wx id that a program command id runs as (the standard ones map to
    // the framework's), and back.
    static int WxCommandId(int commandId);
    static int CommandIdOf(int wxId);

private:
    void BuildMenuBar();
    // Run and Stop: menu entries (the view handles them).
    void BindSimulationCommands();
    void CreateEditorForm();
    // Connect, Disconnect, communication settings, clock sending, speed
    // reset: menu handlers and update handlers.
    void BindLinkCommands();
    void BindExternalInfoCommands();
    void BindTransmitCommands();
    // SD card output and format (sd_card_commands.cpp).
    void BindSdCardCommands();
    void OnSdOutput();
    void OnUpdateSdOutput(wxUpdateUIEvent& event);
    void OnSdFormat();
    // The compile's environment from the frame's settings, packages and
    // folders (the card output and the registered send).
    CompileEnvironment CompileEnvironmentOfFrame();
    // Registered scenarios (registered_commands.cpp).
    void BindRegisteredCommands();
    void BindBoardCommands();
    void BindSettingsCommands();
    void BindNoAccidentCommands();
    bool CreateToolAndStatusBars();
    void CreateTrayIcon();
    void StartTimer(wxTimer& timer, unsigned& handle, unsigned id, int periodMs, bool oneShot);
    void StopTimer(wxTimer& timer, unsigned& handle);

    void OnTimer(wxTimerEvent& event);
    // The automatic clock sending: opens a closed link for the packet and
    // closes it again; a running board command makes the event pass.
    void OnTimeSendTick();
    void OnClose(wxCloseEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);
    void OnSampleScenario(wxCommandEvent& event);
    void OnLanguage(int language);
    void OnRegisterStartup();
    void OnAppAbout();
    void OnUpdateLanguage(wxUpdateUIEvent& event);
    // The board commands: enabled while no board command or exchange runs
    // (and, for OnUpdateLinkOpen, the link is open).
    void OnUpdateLinkOpen(wxUpdateUIEvent& event);
    void OnUpdateNoCommandRunning(wxUpdateUIEvent& event);
    // The Caps, Num and Scroll Lock panes of the status bar.
    void OnUpdateIndicators(wxUpdateUIEvent& event);

    wxTimer m_timeSendTimer;
    wxTimer m_infoTimer;
    wxTimer m_airInfoTimer;
    wxTimer m_trayHideTimer;
    std::map<unsigned, std::chrono::steady_clock::time_point> m_timerStarts;
    wxTaskBarIcon* m_tray = nullptr;
    bool m_bTrayIconShown = false;
    bool m_bFirstActivation = true;
    bool m_bShutDownDone = false;
    // m_strTempDir is this process's own folder, removed at shut-down.
    bool m_bOwnTempDir = false;
    bool m_bCommandClose = false;
    wxMenu* m_pFileMenu = nullptr;
    std::vector<int> m_recentIds;  // menu items of the recent files
    CMainToolBar* m_wndToolBar = nullptr;
    // What waits for the window to be on the screen, and the toolkit's
    // handler that tells (0 when none is connected).
    std::vector<std::function<void()>> m_whenOnScreen;
    unsigned long m_nMapHandler = 0;
    bool m_bMappedByServer = false;
    void WatchMapping();
    void OnMapped();
};

} // namespace orvix
