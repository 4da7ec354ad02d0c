// The main frame's part of the simulation: the window's (re)creation and
// the Run and Stop menu entries (the view runs them).
#include "main_frame.h"
#include "orvix_view.h"
#include "orvix/controls/sash_splitter.h"
#include "orvix/editor/editor_form.h"
#include "orvix/editor/item_dialogs.h"
#include "orvix/editor/ui/item_dialog_environment.h"

#include "orvix/model/globals.h"
#include "orvix/model/depart_columns.h"
#include "orvix/files/effect_names.h"
#include "orvix_app.h"
#include "orvix/render/board_image.h"
#include "orvix/render/image_format.h"
#include "orvix/render/item_rendering.h"
#include "platform/resources.h"

#include <algorithm>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

namespace orvix {

namespace {

wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

// Popup title id of the View menu (menu 128 titles count from 1).
constexpr unsigned IDM_POPUP_VIEW = 3;

} // namespace

void CMainFrame::ShowSimulationBar() {
    // The engine sizes its buffers by the format: one no board has (a
    // damaged profile) becomes the default.
    EditorSettings& block = EditorSettingsBlock();
    if (!IsKnownImageFormat(block.IMAGEFORMAT)) block.IMAGEFORMAT = IMAGE_FORMAT_RGY;
    const EditorSettings settings = block;
    // No item may play while the format and the engine change.
    m_wndSimBar.StopSimulation();
    // The engine's display format is the board's.
    g_displayImageFormat.store(settings.IMAGEFORMAT);
    m_wndSimBar.m_settingsSource = [this]() -> const EditorSettings* { return &EditorSettingsBlock(); };
    m_wndSimBar.m_strFontDir = m_strFontDir;
    // The counter dialogs draw their samples from the same digit glyphs.
    SetDigitFontFolder(m_strFontDir);
    m_wndSimBar.m_strImagePackageDir = m_strImagePackageDir;
    m_wndSimBar.m_pImagePackages = &m_imagePackages;
    m_wndSimBar.m_boardValuesSource = [this] { return BoardValuesSnapshot(); };
    if (!m_wndSimBar.Create(m_wndSplitter, settings, true)) Close(true);
    KeepLeastSize();
}

void CMainFrame::KeepLeastSize() {
    if (!m_wndSplitter || !m_wndEditor) return;
    int least = std::max(m_wndEditor->GetMinHeight(), 0);
    if (wxWindow* strip = m_wndSplitter->IsSplit() ? m_wndSplitter->GetWindow2() : nullptr)
        least += m_wndSplitter->GetSashSize() + std::max(strip->GetMinHeight(), m_wndSplitter->GetMinimumPaneSize());
    // The menu, tool and status bars and the frame around the client area.
    const int around = GetSize().y - GetClientSize().y;
    const int aside = GetSize().x - GetClientSize().x;
    if (around < 0 || aside < 0) return;
    // The editor's form and the tool bar span the client area: the wider of
    // their least widths is the window's.
    int width = std::max(m_wndEditor->GetMinWidth(), 0);
    if (m_wndToolBar && m_wndToolBar->IsShown()) width = std::max(width, m_wndToolBar->WidthForEveryButton());
    const wxSize want(width + aside, least + around);
    if (GetMinSize() != want) SetMinSize(want);
}

SimulationBoardValues CMainFrame::BoardValuesSnapshot() const {
    SimulationBoardValues values;
    const CBoardProtocol& protocol = m_link.m_protocol;
    const std::vector<uint8_t> record = protocol.m_noAccident.Encode();
    for (size_t i = 0; i < values.noAccident.size() && 4 * i + 3 < record.size(); ++i)
        values.noAccident[i] = int32_t(uint32_t(record[4 * i]) | uint32_t(record[4 * i + 1]) << 8 |
                                       uint32_t(record[4 * i + 2]) << 16 | uint32_t(record[4 * i + 3]) << 24);
    if (protocol.m_pDepartments)
        for (size_t d = 0; d < values.departments.size() && d < protocol.m_pDepartments->size(); ++d) {
            const std::vector<uint8_t> bytes = (*protocol.m_pDepartments)[d].Encode();
            std::copy_n(bytes.begin(), std::min(bytes.size(), values.departments[d].size()),
                        values.departments[d].begin());
        }
    values.externalBlock = m_externalInfoBlock;
    if (m_wndEditor) {
        values.appType = m_wndEditor->m_settings.APPTYPE;
        values.appMode = m_wndEditor->m_settings.APPMODE;
    }
    return values;
}

void CMainFrame::BindSimulationCommands() {
    if (wxMenuBar* bar = GetMenuBar()) {
        const wxString viewTitle = Text(LoadMenuText(IDM_POPUP_VIEW));
        int pos = bar->FindMenu(viewTitle);
        wxMenu* view = pos == wxNOT_FOUND ? nullptr : bar->GetMenu(size_t(pos));
        if (!view) {
            view = new wxMenu;
            bar->Append(view, viewTitle);
        } else {
            view->AppendSeparator();
        }
        view->Append(WxCommandId(ID_RUN), Text(LoadMenuText(ID_RUN)));
        view->Append(WxCommandId(ID_STOP), Text(LoadMenuText(ID_STOP)));
    }
    // View > Simulation window shows and hides the strip below the view.
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        m_wndSimBar.ShowStrip(e.IsChecked());
        KeepLeastSize();
    }, WxCommandId(ID_VIEW_SIMULATION));
    // The bars' heights are known once the window is shown and laid out.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        KeepLeastSize();
    });
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        e.Enable(m_wndSimBar.IsCreated());
        e.Check(m_wndSimBar.IsStripShown());
    }, WxCommandId(ID_VIEW_SIMULATION));
}

EditorSettings& CMainFrame::EditorSettingsBlock() { return m_wndEditor->m_settings; }

void CMainFrame::CreateEditorForm() {
    EditorHooks hooks;
    hooks.simulationExists = [this] { return m_wndSimBar.IsCreated(); };
    hooks.simulationPlaying = [this] { return m_wndSimBar.m_bPlaying != 0; };
    hooks.startSimulation = [this](int row) { m_wndSimBar.Run(g_scenarioItems, row); };
    hooks.stopSimulation = [this] { m_wndSimBar.StopSimulation(); };
    hooks.recreateSimulation = [this] { ShowSimulationBar(); };
    hooks.markModified = [this] {
        if (wxDocument* doc = GetDocumentManager() ? GetDocumentManager()->GetCurrentDocument() : nullptr)
            doc->Modify(true);
    };
    hooks.packageCount = [this] { return m_imagePackages.GetPackageCount(); };
    hooks.menuIdOf = [](int command) { return WxCommandId(command); };
    hooks.imagePackages = [this]() -> const CImagePackageList* { return &m_imagePackages; };
    hooks.ownTempFolder = [this] { return m_bOwnTempDir ? m_strTempDir : std::string(); };
    hooks.fillRowTextContext = [this](RowTextContext& ctx) {
        const int language = wxGetApp().m_nLanguage;
        ctx.korean = language == 1;
        ctx.effectName = [language](int number) { return CatalogueEffectName(number, language); };
        ctx.packageExists = [this](const std::string& p) { return m_imagePackages.FindPackageByPath(p) >= 0; };
        ctx.imagePackageDir = m_strImagePackageDir;
        ctx.departColumnNames = g_departColumnNames;
    };
    // The form takes what the simulation strip, docked below it, leaves; a
    // sash between them gives the list or the picture more room (a tall
    // board at a large zoom would leave the list a row or two).
    m_wndSplitter = new CSashSplitter(this, wxID_ANY, wxSP_LIVE_UPDATE | wxSP_3DSASH | wxSP_NOBORDER);
    m_wndSplitter->SetSashGravity(1.0);
    m_wndSplitter->SetMinimumPaneSize(FromDIP(40));
    m_wndEditor = new CEditorForm(m_wndSplitter, std::move(hooks));
    m_wndSplitter->Initialize(m_wndEditor);
    m_pItemList = m_wndEditor->m_wndItemList;
    auto* docked = new wxBoxSizer(wxVERTICAL);
    docked->Add(m_wndSplitter, 1, wxEXPAND);
    SetSizer(docked);
    // The region-effect, movie and built-in image dialogs reach the
    // packages and the movie tool through this; the movie dialog registers
    // in the view's slot, which the outside messages are forwarded to.
    SetItemDialogEnvironment({&m_imagePackages, m_strImagePackageDir, m_strMovieDir, &m_wndEditor->m_hMovieDlg, {}});
}

} // namespace orvix
