// CMainFrame: Serlok's main window, 840 x 700 at (50, 50) whatever it was
// at the last close, with menu 128, toolbar 128, the status bar (message,
// CAP, NUM, SCRL) and the accelerators. A switchboard: every terminal
// command goes to the view (m_pView), the shell's own to the application.
#pragma once

#include <wx/frame.h>

class wxFileHistory;

namespace orvix::serlok {

class CSerlokView;

class CMainFrame final : public wxFrame {
public:
    CMainFrame();
    ~CMainFrame() override;

    CSerlokView* m_pView = nullptr;
    wxFileHistory* m_pRecent = nullptr;

    // Runs a command by its program id (menus, toolbar, accelerators, tests).
    void RunCommand(int commandId);
    // The menus show the keys as they act: while a link listens, Ctrl+letter
    // goes to the board, so those entries show the other key of their
    // command (Ctrl+Ins copies) or none. Follows the link on every update.
    void ShowKeysFor(bool connected);

private:
    void BuildMenu();
    void BuildToolBar();
    void BuildStatusBar();
    // Widens the indicator panes so each reads whole, the grip included.
    void FitIndicators();
    // The Caps Lock, Num Lock and Scroll Lock indicators as the locks are.
    void ShowLockStates();
    void BuildAccelerators();
    void OnMenu(wxCommandEvent& event);
    void OnUpdateUi(wxUpdateUIEvent& event);
    void OnFileOpen();
    void OnFileSave(bool askName);

    bool m_bConnectedKeys = false;
};

} // namespace orvix::serlok
