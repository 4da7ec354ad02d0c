// The editor's working surface inside the main window, made once with the
// main frame and kept across New and Open (the framework's per-document view
// only binds to it): the folder tree and thumbnails on the left, the item
// list with the delete and region buttons in the middle, the effect
// catalogue with its two sliders and the preview on the right. It owns the
// editor settings: read when it is made, written at shut-down.
#pragma once

#include "effect_preview_slot.h"
#include "orvix/controls/folder_tree_ctrl.h"
#include "orvix/controls/image_push_button.h"
#include "orvix/controls/image_slider.h"
#include "orvix/controls/item_list_ctrl.h"
#include "orvix/controls/thumbnail_list_ctrl.h"
#include "orvix/model/dialog_runner.h"
#include "orvix/model/editor_geometry.h"
#include "orvix/model/editor_services.h"
#include "orvix/model/globals.h"
#include "orvix/model/item_dialogs.h"
#include "orvix/model/item_store.h"
#include "orvix/files/item_row_text.h"
#include "orvix/render/ui/effect_lists.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace orvix {

class CImagePackageList;

// What the form needs of the main window; the frame fills it in.
struct EditorHooks {
    // The simulation window: whether it exists and plays, start (run-all
    // from a row) and stop it, make it again for new settings.
    std::function<bool()> simulationExists;
    std::function<bool()> simulationPlaying;
    std::function<void(int row)> startSimulation;
    std::function<void()> stopSimulation;
    std::function<void()> recreateSimulation;
    // The open document's modified flag.
    std::function<void()> markModified;
    // The number of built-in image packages.
    std::function<int()> packageCount;
    // The program command id as the framework's menu id.
    std::function<int(int commandId)> menuIdOf;
    // The item editor for a row (comes with the item dialogs).
    std::function<void(int row)> editItem;
    // What the rows of pasted items need besides the module size (language,
    // effect names, packages); unset: the module size only.
    std::function<void(RowTextContext&)> fillRowTextContext;
    // The loaded built-in image packages (none when unset).
    std::function<const CImagePackageList*()> imagePackages;
    // This copy's own temporary folder: files of pasted items that another
    // running copy of the program holds in its own get copies here before
    // the items go in (unset or empty: pasted as they are).
    std::function<std::string()> ownTempFolder;
};

// Command ids the form's commands answer.
enum : int {
    ID_IMAGE_TYPE = 32829,
    ID_DEFAULT_TAB = 32846,
    ID_LED_COLORS = 32881,
    ID_INSERT_REGION = 32835,
    ID_INSERT_BUILTIN_IMAGE = 32865,
    IDR_ITEM_POPUP = 256,
};

class CEditorForm : public wxPanel {
public:
    CEditorForm(wxWindow* parent, EditorHooks hooks);
    ~CEditorForm() override;

    // The settings block (profile section "GLOBAL").
    EditorSettings m_settings;
    // Writes the settings back (the main window's shut-down).
    void WriteSettings();

    // The first initial update sets the controls up; later calls do nothing.
    void SetUpControlsOnce();
    bool ControlsReady() const { return m_bControlsReady != 0; }
    // The end of every initial update: the display format follows the
    // settings, the simulation window is made again (only when a file was
    // read: it may have brought another board size or format; the window
    // made at the start of the update has the settings otherwise), the
    // preview is rebuilt, the has-items flag recomputed, and the keyboard
    // goes to the item list.
    void FinishInitialUpdate(bool fileRead = true);

    void LayoutControls();
    // What the layout takes from the form and its controls as they are now.
    EditorLayoutInput LayoutInput() const;

    // Effect panel.
    void OnEffectGroupChanged(int row);
    void OnEffectChanged(int row);
    void OnEffectDefault();
    void OnEffectPlay();
    void SetEffectTiming(int frames, int delay);
    void UpdateEffectLabels();
    void PlayEffectPreview(int frames, int delay);
    // Makes the preview again for the current board format and plays the
    // chosen effect on it, so it never stands blank after a change.
    void RemakeEffectPreview();

    // Run (32783) from the selected row; Stop (32784).
    void OnRun();
    void OnStop();
    bool CanRun() const;   // enabled while stopped
    bool CanStop();        // recomputes the has-items flag
    bool CanInsertBuiltInImage() const;

    // Settings commands.
    void OnImageType();
    void OnLedColors();
    void OnDefaultTab();

    // Region buttons 1042-1045 (1045 is also Insert > Region).
    void OnRegionButton(int buttonId);
    // The delete button: the selected rows and their items; a message
    // when nothing is selected.
    void OnDeleteItems();
    // Edit > Copy (57634), Cut (57635) and Paste (57637) through the
    // system clipboard in the "CBF_ORVIX" format. Copy and Cut while a row
    // is selected; Paste while the clipboard holds such a block.
    // Cut removes only the items that reached the clipboard; Cut and Paste
    // stop the simulation first. Paste puts the items in front of the first
    // selected row (the end when none is selected).
    bool CanCopy() const;
    static bool CanPaste();
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    // The rows copied (Copy, Cut); empty when nothing reached the clipboard.
    std::vector<int> CopySelection();
    // Inserts decoded items from `row` on; the number inserted.
    int PasteItems(std::vector<ScenarioItem> items, int row);

    // A key pressed anywhere in the form, before the focused control sees
    // it; true when the form took it. Ctrl+I inserts a picture file (the
    // lists and the tree would read it as Tab); in the item list Delete
    // acts as the delete button and Ctrl+A selects every row.
    bool OnFormKey(int keyCode, int modifiers, const wxWindow* focus);

    // The Edit popup inside the item list; false (nothing shown) elsewhere.
    bool ShowContextMenu(const wxPoint& screenPoint);
    void OnDblClkItemList(int row);
    void OnSelChangedFolderTree();

    // The Insert menu (item_commands.cpp). Every command stops the
    // simulation and the preview first, asks through the dialog runner (or
    // the file chooser), then inserts row and record at the insert row.
    // True when something was inserted.
    bool OnInsertCommand(int commandId);
    // A double click in the effect catalogue: that effect with the
    // sliders' timing.
    bool OnDblClkEffectList(int row);
    // A double click on a thumbnail: the picture, or for ".kmv" the movie
    // dialog with that file.
    bool OnDblClkFileList(int row);
    bool InsertPictureFile(const std::string& pathUtf8);
    bool InsertRtfFile(const std::string& pathUtf8);
    // The item editor of a row; true when row and record were replaced.
    bool EditItem(int row);
    // File dialogs of the Insert commands and the editor: the chosen path
    // (UTF-8), "" on Cancel. Tests put their own chooser here.
    std::function<std::string(int commandId, const std::string& initial)> m_chooseFile;
    // The wildcard of a command's file dialog.
    static std::string FileFilter(int commandId);

    // Every editing path changes the items through this.
    ItemStore& Store() { return m_store; }
    // Stops the simulation and the effect preview.
    void StopPlayback();
    // Stops the effect preview only: an Insert command leaves the
    // simulation playing (it plays copies of its items and finds its place
    // again by index, so a new item does not disturb it).
    void StopPreview();

    void SetDialogRunner(IDialogRunner* runner);
    IDialogRunner& Dialogs() { return *m_dialogs; }

    CFolderTreeCtrl* m_wndFolderTree = nullptr;
    CThumbnailListCtrl* m_wndThumbnails = nullptr;
    CItemListCtrl* m_wndItemList = nullptr;
    CImagePushButton* m_btnDelete = nullptr;
    wxStaticBox* m_grpRegion = nullptr;
    wxButton* m_btnRegionWhole = nullptr;
    wxButton* m_btnRegionUpper = nullptr;
    wxButton* m_btnRegionLower = nullptr;
    wxButton* m_btnRegionDetails = nullptr;
    CEffectGroupList* m_wndEffectGroups = nullptr;
    CEffectItemList* m_wndEffects = nullptr;
    wxStaticBox* m_grpEffect = nullptr;
    wxStaticText* m_lblFramesCaption = nullptr;
    CImageSlider* m_sliderFrames = nullptr;
    wxStaticText* m_lblFrames = nullptr;
    wxStaticText* m_lblDelayCaption = nullptr;
    CImageSlider* m_sliderDelay = nullptr;
    wxStaticText* m_lblDelay = nullptr;
    wxStaticText* m_lblTotalCaption = nullptr;
    wxStaticText* m_lblTotal = nullptr;
    wxButton* m_btnEffectDefault = nullptr;
    IEffectPreview* m_wndPreview = nullptr;
    wxButton* m_btnEffectPlay = nullptr;

    int m_nEffectGroup = 0;
    std::vector<unsigned> m_effectPerGroup;
    int m_bHasItems = 0;
    ScenarioItem m_previewItem;
    // The open movie dialog, which receives the movie tool's file names.
    wxWindow* m_hMovieDlg = nullptr;

private:
    void CreateControls();
    void BindEvents();
    void InsertRegion(const RegionChoice& region);
    ItemDialogContext DialogContext() const;
    RowTextContext RowContext(RowTextPlace place) const;
    bool InsertNew(const ScenarioItem& item, int index);
    // A row just inserted by the user, scrolled into view and marked.
    void ShowNewRow(int index);
    // The file dialog of a command (tests answer through m_chooseFile);
    // `initial` is a file to preselect, or a folder ending in '/'.
    std::string ChooseFile(int commandId, const std::string& initial);
    bool InsertRegionEffect();
    bool InsertText();
    bool InsertMovie(const std::string& presetUtf8);
    bool InsertBuiltInImage();
    bool EditRegionEffect(ScenarioItem& item, int& row);
    bool EditPicture(ScenarioItem& item);
    bool EditRtf(ScenarioItem& item);
    bool EditText(ScenarioItem& item);
    std::optional<PictureProbe> ProbePicture(const ScenarioItem& item) const;
    bool SimulationExists() const { return m_hooks.simulationExists && m_hooks.simulationExists(); }
    bool SimulationPlaying() const { return m_hooks.simulationPlaying && m_hooks.simulationPlaying(); }

    EditorHooks m_hooks;
    ItemStore m_store;
    std::unique_ptr<IDialogRunner> m_ownDialogs;
    IDialogRunner* m_dialogs = nullptr;
    int m_bControlsReady = 0;
};

// The program's dialog runner: shows the registered dialog of an id (an
// id nobody registered answers Cancel).
class CWxDialogRunner : public IDialogRunner {
public:
    using Factory = std::function<bool(wxWindow* parent, DialogValues& values)>;
    explicit CWxDialogRunner(wxWindow* parent) : m_parent(parent) {}
    bool Run(int dialogId, DialogValues& values) override;
    // Later dialogs plug in here by their template id.
    static void Register(int dialogId, Factory factory);

private:
    wxWindow* m_parent;
};

} // namespace orvix
