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

namespace {

// One of the commands that change how the board is shown: its dialog gets
// the values of the settings, OK applies them and re-creates the window.
void ChangeBoardView(CMainFrame& frame, int dialogId, DialogValues (*valuesOf)(const EditorSettings&),
                     bool (*apply)(EditorSettings&, const DialogValues&)) {
    if (!frame.m_wndEditor || frame.m_wndSimBar.m_bPlaying) return;
    EditorSettings& settings = frame.EditorSettingsBlock();
    DialogValues values = valuesOf(settings);
    if (!frame.m_wndEditor->Dialogs().Run(dialogId, values)) return;
    if (apply(settings, values)) frame.ShowSimulationBar();
}

} // namespace

void CMainFrame::OnScreenSize() { ChangeBoardView(*this, IDD_SCREEN_SIZE, ScreenSizeDialogValues, ApplyScreenSize); }

void CMainFrame::OnPreviewSetting() {
    ChangeBoardView(*this, IDD_PREVIEW_SETTINGS, PreviewDialogValues, ApplyPreviewSetting);
}

} // namespace orvix
