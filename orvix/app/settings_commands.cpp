// The main frame's settings commands: Screen size (32778) and Preview
// (32845) change the board's size or the zoom and re-create the simulation
// window. The values are worked out headless (orvix/model/settings_commands.h).
// (The accident-free commands are in no_accident_commands.cpp, the
// registered scenarios in registered_commands.cpp.)
#include "main_frame.h"

#include "orvix/compiler/direct_scenario_list.h"
#include "orvix/editor/editor_form.h"
#include "orvix/model/file_path.h"
#include "orvix/model/frame_settings.h"
#include "orvix/model/settings_commands.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <filesystem>

#include <wx/dirdlg.h>

namespace orvix {

void CMainFrame::BindSettingsCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnScreenSize(); }, WxCommandId(ID_SCREEN_SIZE));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnPreviewSetting(); }, WxCommandId(ID_PREVIEW_SETTING));
    for (int id : {ID_SCREEN_SIZE, ID_PREVIEW_SETTING, ID_DEPT_NOACCIDENT_SETTING})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateWhenNotSimulating, this, WxCommandId(id));
}

void CMainFrame::OnUpdateWhenNotSimulating(wxUpdateUIEvent& event) { event.Enable(!m_wndSimBar.m_bPlaying); }

void CMainFrame::OnScreenSize() {
    if (!m_wndEditor || m_wndSimBar.m_bPlaying) return;
    EditorSettings& settings = EditorSettingsBlock();
    DialogValues values = ScreenSizeDialogValues(settings);
    if (!m_wndEditor->Dialogs().Run(IDD_SCREEN_SIZE, values)) return;
    if (ApplyScreenSize(settings, values)) ShowSimulationBar();
}

void CMainFrame::OnPreviewSetting() {
    if (!m_wndEditor || m_wndSimBar.m_bPlaying) return;
    EditorSettings& settings = EditorSettingsBlock();
    DialogValues values = PreviewDialogValues(settings);
    if (!m_wndEditor->Dialogs().Run(IDD_PREVIEW_SETTINGS, values)) return;
    if (ApplyPreviewSetting(settings, values)) ShowSimulationBar();
}

} // namespace orvix
