// The two package dialogs: the automatic update (211) that Board Settings
// opens for an accepted package, and Transmit > Program (202), where the
// user reads the board's versions and sends any program file with a
// coloured log. The work is the link's (board_settings_command.h,
// program_send.h); these are the windows around it.
#pragma once

#include "orvix/link/board_settings_command.h"
#include "orvix/link/program_send.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/dialog.h>
#include <wx/timer.h>

class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace orvix {

class CColorProgressBar;
class CDialogExchange;
class CLogListBox;

class CAutoUpdateDlg : public wxDialog {
public:
    enum { IDD = 211, IDC_PROGRESS = 1066, IDC_INFO = 1112 };
    CAutoUpdateDlg(wxWindow* parent, CLinkFrame& frame);
    // Set by the opener.
    std::string m_strPackagePath;
    int m_nMode = UPDATE_SERIAL_PACKAGE;  // an UpdateMode
    int m_nPackageKind = PACKAGE_APP;     // which package the file must be
    std::string m_strInfo;
    std::string m_strFontFolder;          // where the network takes its ".kpk"
    // false: the opener answers the update (Board Settings, which answers
    // for every board of its run); the window shows no result box.
    bool m_bAnswer = true;
    // The running transfer's block count, and how the last one ended.
    int m_nBlocks = 0;
    PackageUpdateOutcome m_outcome;

    void OnInitDialog();
    // Sends the package once and closes: wxID_OK only when the board
    // confirmed it.
    void RunUpdate();

private:
    CLinkFrame& m_frame;
    wxTimer m_timer;
    CColorProgressBar* m_bar = nullptr;
    wxStaticText* m_info = nullptr;
};

class CProgramSendDlg : public wxDialog {
public:
    enum {
        IDD = 202,
        IDC_LOG = 1000, IDC_PROGRESS = 1066, IDC_VERSION = 1097, IDC_SELECT_FILE = 1098, IDC_SEND = 1099,
        IDC_CANCEL_SEND = 1100, IDC_FILE_PATH = 1101, IDC_TARGET = 1210,
        IDC_CLOSE = 2,  // its text; the button is the toolkit's Close
    };
    CProgramSendDlg(wxWindow* parent, CLinkFrame& frame);
    ~CProgramSendDlg() override;

    std::string m_strFilePath;
    int m_bSending = 0;
    int m_bFileChosen = 0;
    CLogListBox* m_wndLog = nullptr;
    // Tests choose the file here instead of the open-file dialog: the path,
    // or "" for Cancel.
    std::function<std::string()> m_chooseFile;
    // The system's port list (labels with their devices); tests give their own.
    std::function<std::vector<std::string>()> m_listPorts;

    void OnInitDialog();
    void UpdateButtons();
    void AddLog(int kind, const std::string& text);
    void OnVersionInfo();
    void OnSelectFile();
    void OnSend();
    void OnCancelSend();
    void OnTargetChanged();

private:
    CLinkFrame& m_frame;
    CDialogExchange* m_pSend = nullptr;  // the send under way
    CColorProgressBar* m_bar = nullptr;
    wxTextCtrl* m_path = nullptr;
    wxChoice* m_target = nullptr;
};

} // namespace orvix
