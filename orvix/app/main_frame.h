// The main window. It owns, for its whole life, the state that the
// renderer, the compiler and the board link share, and it serves the link
// services to them. Today it carries the File menu over the document
// manager; the toolbar, status bar, settings, timers and tray follow.
#pragma once

#include "orvix/app/model/link_services.h"
#include "orvix/render/ui/simulation_bar.h"

#include <wx/docview.h>

namespace orvix {

class COrvixView;
class IItemListModel;

// Command ids of the program's menus and toolbar (the resource ids).
enum : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_APP_EXIT = 57665,
    ID_RUN = 32783,
    ID_STOP = 32784,
};

class CMainFrame : public wxDocParentFrame, public ILinkServices {
public:
    CMainFrame(wxDocManager* manager, const wxString& title);

    // ILinkServices. The link itself arrives with the board link; until then
    // the link stays closed and board exchanges fail.
    void SetDocumentTitle(const std::string& name) override;
    void InitLinkDefaults() override;
    bool EnsureLinkOpen() override { return m_bLinkOpen != 0; }
    bool IsLinkOpen() const override { return m_bLinkOpen != 0; }
    bool IsBusy() const override { return m_bBusy != 0; }
    void SetBusy(bool busy) override { m_bBusy = busy ? 1 : 0; }
    void ResetReceiveRing() override {}
    int FetchExternalInfo(const std::string&, const std::string&, int) override { return 0; }
    bool ReadStorageTable(StorageTableView&) override { return false; }
    bool FormatStorage() override { return false; }
    int MaxPartBytes() const override { return 500000; }

    // (Re)creates the simulation window from the view's settings.
    void ShowSimulationBar();

    COrvixView* m_pView = nullptr;
    // The editor's item list, whose selection Run starts from (none yet).
    IItemListModel* m_pItemList = nullptr;
    CSimulationBar m_wndSimBar;
    int m_bBusy = 0;
    int m_bLinkOpen = 0;

    // The wx id that a program command id runs as (the standard ones map to
    // the framework's), and back.
    static int WxCommandId(int commandId);

private:
    void BuildMenuBar();
    // Run and Stop: menu entries, handlers and update handlers.
    void BindSimulationCommands();
    void OnRun();
    void OnStop();
};

} // namespace orvix
