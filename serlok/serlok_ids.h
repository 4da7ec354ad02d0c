// Serlok's command ids (the program's own numbers) and their wx ids: wx
// menus take ids below 0x7FFF, so 32768-34767 run as 20000-21999 and
// 57344-61439 as 23000-27095; the Edit commands, About and the recent files
// use wx's stock ids.
#pragma once

namespace orvix::serlok {

enum CommandId : int {
    ID_CONNECT = 32774,
    ID_PORT_SETTINGS = 32775,
    ID_DISCONNECT = 32777,
    ID_ASCII_SETTINGS = 32778,
    ID_SEND_TEXT_FILE = 32779,
    ID_XMODEM_SEND = 32780,
    ID_XMODEM_RECEIVE = 32782,
    ID_BLOCK_SEND = 32783,
    ID_TRANSFER_LIMIT = 32784,
    ID_SEND_TIME = 32785,
    ID_CAPTURE_START = 32786,
    ID_CAPTURE_STOP = 32787,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

// Resource ids.
enum ResourceId : unsigned {
    IDR_MAINFRAME = 128,
    IDD_ABOUTBOX = 100,
    IDD_CONNECTION = 130,
    IDD_ASCII = 132,
    IDD_XMODEM_RECEIVE = 133,
    IDD_XMODEM_SAVE = 134,
    IDD_BLOCK_SEND = 135,
    IDD_TRANSFER_LIMIT = 136,
    IDD_CAPTURE = 138,
    IDS_SOCKETS_INIT_FAILED = 61446,
    IDS_XMODEM_OVERWRITE = 61700,
    IDS_PORT_NOT_DEVICE = 61701,
    // File dialog titles.
    IDS_TITLE_OPEN = 61740,
    IDS_TITLE_SAVE_AS = 61741,
    IDS_TITLE_CAPTURE_FILE = 61742,
    IDS_TITLE_BLOCK_SEND_FILE = 61743,
    IDS_TITLE_SEND_TEXT_FILE = 61744,
};

int WxCommandId(int commandId);
int CommandIdOf(int wxId);

// The language module every start needs.
inline constexpr const char* kSerlokLanguageModule = "Lang\\SerlokEng.dll";
inline constexpr const char* kSerlokCaption = "Serlok";

} // namespace orvix::serlok
