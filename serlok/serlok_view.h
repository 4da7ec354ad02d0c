// CSerlokView: Serlok's one view and the heart of the terminal. It owns the
// link (serial port or TCP, SerlokLink in the core), keeps the settings of
// profile section "Settings", shows what the board sends in its
// CTerminalEdit, sends typed keys while connected, and runs the terminal
// commands (transfer_commands.cpp). The dialogs reach it through the main
// frame's m_pView.
#pragma once

#include "serlok/core/serlok_link.h"
#include "serlok/core/serlok_settings.h"
#include "serlok/core/terminal_commands.h"
#include "serlok/core/terminal_model.h"

#include <wx/panel.h>

#include <memory>
#include <string>

namespace orvix::serlok {

class CTerminalEdit;
class CXmodemReceiveDlg;

class CSerlokView final : public wxPanel {
public:
    explicit CSerlokView(wxWindow* parent);
    ~CSerlokView() override;

    // Start-up, File > New and File > Open: output control (once), settings,
    // the serial port opened at once unless the saved port is TCP, focus.
    void OnInitialUpdate();
    void LoadSettings();
    void SaveSettings();
    // (Re)opens the link of the current mode, with its message.
    bool OpenConnection();

    // Commands (the frame routes them here).
    void OnConnect();
    void OnDisconnect();
    void OnSendTextFile();
    void OnCaptureStart();
    void OnCaptureStop();
    void OnSendTime();
    void OnAsciiSettings();
    void OnTransferLimit();
    void OnXmodemReceive();
    void OnBlockSend();
    // Whether a command is enabled now.
    bool IsCommandEnabled(int commandId) const;

    // A received chunk in TERM_SHOW: capture, then the terminal.
    void ShowReceived(const uint8_t* data, size_t count);
    // Sends over the current transport; a failure is reported to the user.
    bool SendBytes(const uint8_t* data, size_t count);

    // Pieces of the commands that tests drive without the file dialogs.
    bool SendTextFile(const std::string& path);
    bool StartCapture(const std::string& path);

    bool Connected() const { return m_link.Connected(); }
    bool Capturing() const { return m_capture.IsOpen(); }
    SerlokLink& Link() { return m_link; }
    SerlokSettings& Settings() { return m_settings; }
    CTerminalEdit* Terminal() { return m_pEdit; }

    std::string m_xmodemFolder;
    std::string m_xmodemName = "xmtemp001.xmd";
    CXmodemReceiveDlg* m_pXmodemDlg = nullptr;

private:
    void OnPeerClosed(const std::string& reason);

    CTerminalEdit* m_pEdit = nullptr;
    SerlokLink m_link;
    SerlokSettings m_settings;
    TerminalColumns m_columns;
    CaptureFile m_capture;
    std::string m_capturePath;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orvix::serlok
