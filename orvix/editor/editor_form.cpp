/*
 * Runs the scenario editor's main panel: folder tree, thumbnails, item list, region buttons and
 * the effect panel with its preview. The constructor builds the controls and binds their events;
 * SetUpControlsOnce must run before size events lay anything out. Item changes go through m_store,
 * which works on the shared g_scenarioItems, and m_bHasItems is refreshed from that list.
 * Simulation, menus and the modified mark are reached through optional hooks, tested before use.
 * Dialogs exchange named values through m_dialogs, and CWxDialogRunner at the end creates them
 * from a registry keyed by dialog id.
 */
#include "editor_form.h"

#include "orvix/controls/control_art.h"
#include "orvix/editor/property_dialogs.h"
#include "orvix/model/globals.h"
#include "orvix/model/messages.h"
#include "orvix/render/board_image.h"
#include "orvix/render/image_format.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <algorithm>
#include <map>
#include <wx/choicdlg.h>
#include <wx/colordlg.h>
#include <wx/menu.h>
#include <wx/numdlg.h>
#include <wx/textdlg.h>

namespace orvix {

namespace {

// Names the encoding outright: a wxString built straight from a std::string would be converted by
// the current locale instead of as UTF-8.
wxString Text(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
wxString DlgText(unsigned control) { return Text(LoadDialogText(101, control)); }

constexpr int kPreviewLedWidth = 96;
constexpr int kPreviewLedHeight = 32;
constexpr int kFramesMin = 1, kFramesMax = 256;
// The upper limits of both sliders fit the uint16_t fields that PlayEffectPreview casts to; the
// longest total is 256 * 300 = 76800 ms, which UpdateEffectLabels computes as an int.
constexpr int kDelayMin = 4, kDelayMax = 300;

void SetUpSlider(CImageSlider& s, int min, int max) {
    s.SetChannelBitmaps(SliderChannelBitmap(false), SliderChannelBitmap(true));
    s.SetThumbBitmaps(SliderThumbBitmap(false), SliderThumbBitmap(true));
    s.SetFocusRectShown(false);
    s.SetRange(min, max);
    s.SetMargins(2, 3, 2, 0);
}

} // namespace

// m_store starts with a null list because the item list does not exist until CreateControls;
// SetList hands it over afterwards. Its hooks capture this, so the store must not outlive the
// form.
CEditorForm::CEditorForm(wxWindow* parent, EditorHooks hooks)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxCLIP_CHILDREN),
      m_hooks(std::move(hooks)),
      m_store(g_scenarioItems, nullptr,
              ItemStore::Hooks{[this] { StopPlayback(); },
                               [this] {
                                   if (m_hooks.markModified) m_hooks.markModified();
                               }}) {
    // Read once for the program's run; a defaulted TABPOS is on disk at once.
    m_settings = ReadEditorSettings(Profile());
    Profile().Flush();
    // The form owns this default runner; m_dialogs is a plain pointer that SetDialogRunner can aim
    // elsewhere.
    m_ownDialogs = std::make_unique<CWxDialogRunner>(this);
    m_dialogs = m_ownDialogs.get();
    m_effectPerGroup.assign(1024, 0);
    // LayoutInput below measures the captions and buttons, so they have to exist by then.
    CreateControls();
    // Lower than this, its lists would shrink to nothing: the window's
    // other panes (the simulation strip) give way first. Narrower, its
    // controls would run under each other: the window goes no narrower.
    const EditorLayoutInput in = LayoutInput();
    SetMinSize(wxSize(EditorMinimumWidth(in), EditorMinimumHeight(in)));
    m_store.SetList(m_wndItemList);
    BindEvents();
}

// The wxWindow base destructor deletes the child windows, so the preview thread and the thumbnail
// worker are stopped here, while their windows still exist.
CEditorForm::~CEditorForm() {
    if (m_wndPreview) m_wndPreview->StopThread();
    if (m_wndThumbnails) m_wndThumbnails->StopWorker();
}

// OnImageType, OnDefaultTab and the folder tree change m_settings in memory without touching the
// profile; this hands the whole struct over and flushes it.
void CEditorForm::WriteSettings() {
    WriteEditorSettings(Profile(), m_settings);
    Profile().Flush();
}

// Null brings back the form's own runner. The form does not take ownership, so a runner passed in
// must live as long as it is set.
void CEditorForm::SetDialogRunner(IDialogRunner* runner) { m_dialogs = runner ? runner : m_ownDialogs.get(); }

void CEditorForm::CreateControls() {
    // The lists and the tree are placed by LayoutControls: made at a size
    // of their own, they skip measuring a best size nobody reads, the
    // dearest part of making them.
    const wxSize placed(kEditorListLeast, kEditorListLeast);
    m_wndFolderTree = new CFolderTreeCtrl(this, IDC_FOLDER_TREE, wxDefaultPosition, placed);
    m_wndThumbnails = new CThumbnailListCtrl(this, IDC_THUMBNAILS, wxDefaultPosition, placed);
    m_wndItemList = new CItemListCtrl(this, IDC_ITEM_LIST, wxDefaultPosition, placed);
    m_btnDelete = new CImagePushButton(this, IDC_DELETE);
    m_btnDelete->SetCaption(DlgText(IDC_DELETE));
    m_grpRegion = new wxStaticBox(this, IDC_REGION_GROUP, DlgText(IDC_REGION_GROUP));
    // LayoutInput takes the side of the region buttons from this one's width, so the four have to
    // keep the same square size.
    m_btnRegionWhole = new wxButton(this, IDC_REGION_WHOLE, DlgText(IDC_REGION_WHOLE), wxDefaultPosition, wxSize(50, 50));
    m_btnRegionUpper = new wxButton(this, IDC_REGION_UPPER, DlgText(IDC_REGION_UPPER), wxDefaultPosition, wxSize(50, 50));
    m_btnRegionLower = new wxButton(this, IDC_REGION_LOWER, DlgText(IDC_REGION_LOWER), wxDefaultPosition, wxSize(50, 50));
    m_btnRegionDetails =
        new wxButton(this, IDC_REGION_DETAILS, DlgText(IDC_REGION_DETAILS), wxDefaultPosition, wxSize(50, 50));
    m_wndEffectGroups = new CEffectGroupList(this, IDC_EFFECT_GROUPS, wxDefaultPosition, placed);
    m_wndEffects = new CEffectItemList(this, IDC_EFFECTS, wxDefaultPosition, placed);
    m_grpEffect = new wxStaticBox(this, IDC_EFFECT_GROUP_BOX, DlgText(IDC_EFFECT_GROUP_BOX));
    m_lblFramesCaption = new wxStaticText(this, IDC_FRAMES_CAPTION, DlgText(IDC_FRAMES_CAPTION));
    m_sliderFrames = new CImageSlider(this, IDC_FRAMES_SLIDER, wxDefaultPosition, wxSize(100, 20));
    m_lblFrames = new wxStaticText(this, IDC_FRAMES_VALUE, DlgText(IDC_FRAMES_VALUE));
    m_lblDelayCaption = new wxStaticText(this, IDC_DELAY_CAPTION, DlgText(IDC_DELAY_CAPTION));
    m_sliderDelay = new CImageSlider(this, IDC_DELAY_SLIDER, wxDefaultPosition, wxSize(100, 20));
    m_lblDelay = new wxStaticText(this, IDC_DELAY_VALUE, DlgText(IDC_DELAY_VALUE));
    m_lblTotalCaption = new wxStaticText(this, IDC_TOTAL_CAPTION, DlgText(IDC_TOTAL_CAPTION));
    m_lblTotal = new wxStaticText(this, IDC_TOTAL_VALUE, DlgText(IDC_TOTAL_VALUE));
    // The template's size of the two effect buttons, or what their texts
    // need; both the same.
    m_btnEffectDefault = new wxButton(this, IDC_EFFECT_DEFAULT, DlgText(IDC_EFFECT_DEFAULT), wxDefaultPosition,
                                      wxDefaultSize, wxBU_EXACTFIT);
    m_wndPreview = CreateEffectPreview(this, IDC_EFFECT_PREVIEW);
    m_btnEffectPlay =
        new wxButton(this, IDC_EFFECT_PLAY, DlgText(IDC_EFFECT_PLAY), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    // IncTo raises width and height separately: with texts needing 70 x 24 and 60 x 28, both
    // buttons become 70 x 28.
    wxSize effectButton(62, 26);
    effectButton.IncTo(m_btnEffectDefault->GetBestSize());
    effectButton.IncTo(m_btnEffectPlay->GetBestSize());
    m_btnEffectDefault->SetSize(effectButton);
    m_btnEffectPlay->SetSize(effectButton);
    // The group boxes stay behind the controls they frame.
    m_grpRegion->Lower();
    m_grpEffect->Lower();
}

void CEditorForm::BindEvents() {
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // Size events arrive while the window is still being built; before SetUpControlsOnce they
        // just repaint. Skip lets the base class handle the event as well.
        if (m_bControlsReady) LayoutControls();
        Refresh(false);
        e.Skip();
    });
    Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { OnSelChangedFolderTree(); }, IDC_FOLDER_TREE);
    Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnEffectGroupChanged(static_cast<int>(e.GetIndex())); },
         IDC_EFFECT_GROUPS);
    Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnEffectChanged(static_cast<int>(e.GetIndex())); },
         IDC_EFFECTS);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { OnDblClkItemList(static_cast<int>(e.GetIndex())); },
         IDC_ITEM_LIST);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { OnDblClkEffectList(static_cast<int>(e.GetIndex())); },
         IDC_EFFECTS);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { OnDblClkFileList(static_cast<int>(e.GetIndex())); },
         IDC_THUMBNAILS);
    // Dragging moves the thumb and rewrites the labels but does not restart the preview, which
    // keeps its old timing until PlayEffectPreview runs again.
    Bind(EVT_SLIDER_MOVING, [this](wxCommandEvent& e) {
        if (e.GetId() == IDC_FRAMES_SLIDER || e.GetId() == IDC_DELAY_SLIDER) {
            static_cast<CImageSlider*>(FindWindow(e.GetId()))->SetPos(e.GetInt());
            UpdateEffectLabels();
        }
    });
    Bind(EVT_SLIDER_MOVED, [this](wxCommandEvent& e) {
        if (e.GetId() == IDC_FRAMES_SLIDER || e.GetId() == IDC_DELAY_SLIDER) {
            static_cast<CImageSlider*>(FindWindow(e.GetId()))->SetPos(e.GetInt());
            UpdateEffectLabels();
        }
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEffectDefault(); }, IDC_EFFECT_DEFAULT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEffectPlay(); }, IDC_EFFECT_PLAY);
    // This binds the whole id range from IDC_REGION_WHOLE to IDC_REGION_DETAILS, so the region ids
    // must stay together and no other button may get an id between them.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnRegionButton(e.GetId()); }, IDC_REGION_WHOLE,
         IDC_REGION_DETAILS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteItems(); }, IDC_DELETE);
    // The hook sees a key before the focused control does. Keys that OnFormKey does not use are
    // skipped, so typing and navigation go on as usual.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (!OnFormKey(e.GetKeyCode(), e.GetModifiers(), wxWindow::FindFocus())) e.Skip();
    });
    m_wndItemList->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
        wxPoint p = e.GetPosition();
        // The keyboard's menu key sends no point inside the list: nothing.
        if (p == wxDefaultPosition) return;
        ShowContextMenu(p);
    });
}

// Measures the live controls rather than fixed numbers, so the layout follows the font and the
// translated captions. The constructor uses the same measurements for the minimum size.
EditorLayoutInput CEditorForm::LayoutInput() const {
    EditorLayoutInput in;
    const wxSize client = GetClientSize();
    in.width = client.x;
    in.height = client.y;
    // The captions share one width: the widest of the three.
    wxSize caption = m_lblFramesCaption->GetBestSize();
    caption.IncTo(m_lblDelayCaption->GetBestSize());
    caption.IncTo(m_lblTotalCaption->GetBestSize());
    in.frameCaption = {caption.x, caption.y};
    // The widest value the frames and delay fields show.
    in.valueWidth = std::max(m_lblFrames->GetTextExtent("256").x, m_lblDelay->GetTextExtent("300 ms").x) + 4;
    in.regionButtonSide = m_btnRegionWhole->GetSize().x;
    const wxSize def = m_btnEffectDefault->GetSize();
    in.defaultButton = {def.x, def.y};
    return in;
}

void CEditorForm::LayoutControls() {
    // The qualified name picks the free function, which works out a rectangle for each control id;
    // unqualified, the name would find this method.
    for (const auto& [id, r] : orvix::LayoutControls(LayoutInput())) {
        // The preview is asked for its own window; the other controls are found by id, and an id
        // with no window is passed over.
        wxWindow* w = id == IDC_EFFECT_PREVIEW ? m_wndPreview->Window() : FindWindow(id);
        if (!w) continue;
        if (id == IDC_DELETE || id == IDC_FRAMES_SLIDER || id == IDC_DELAY_SLIDER) {
            // These keep the size of their pictures.
            w->Move(r.x, r.y);
        } else {
            // A cramped layout can yield negative sizes. wxWidgets reads -1 as a default rather
            // than a length, so they are raised to 0.
            w->SetSize(r.x, r.y, std::max(0, r.width), std::max(0, r.height));
        }
        w->Refresh();
    }
}

void CEditorForm::SetUpControlsOnce() {
    if (m_bControlsReady) return;
    // Set before the work starts, so a size event or a second call during the setup finds the
    // controls marked ready and does not begin it again.
    m_bControlsReady = 1;
    m_wndThumbnails->SetImageSize(80, 80);
    m_wndFolderTree->Initialize(true);
    // Selecting a folder can lead to OnSelChangedFolderTree, which fills the thumbnails; their
    // image size is therefore set beforehand.
    m_wndFolderTree->SelectPath(PictureFolderToOpen(m_settings.IMAGEDIR));
    SetUpSlider(*m_sliderFrames, kFramesMin, kFramesMax);
    m_btnDelete->SetImages(PushButtonFace(0), PushButtonFace(1), PushButtonFace(2));
    m_btnDelete->SetCaption(Text(LoadResString(61474)));
    m_btnDelete->SetCaptionFont("Courier New", 16);
    m_btnDelete->SetTextColours(wxColour(0xFF, 0xFF, 0xFF), wxColour(0x81, 0x81, 0x81));
    SetUpSlider(*m_sliderDelay, kDelayMin, kDelayMax);
    m_wndPreview->Setup(kPreviewLedWidth, kPreviewLedHeight);
    LayoutControls();
    m_nEffectGroup = 0;
    // The remembered choices go back to row 0 before the first group is selected, because
    // OnEffectGroupChanged reads them.
    m_effectPerGroup.assign(1024, 0);
    if (m_wndEffectGroups->GetItemCount() > 0) {
        m_wndEffectGroups->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        // Selecting the row may already have run this handler through the list event. The second
        // call then ends at ShowGroup, which reports that nothing changed.
        OnEffectGroupChanged(0);
    }
}

void CEditorForm::FinishInitialUpdate(bool fileRead) {
    // The format is published before the simulation and the preview are remade, the same order as
    // in OnImageType.
    g_displayImageFormat.store(m_settings.IMAGEFORMAT);
    if (fileRead && m_hooks.recreateSimulation) m_hooks.recreateSimulation();
    RemakeEffectPreview();
    m_bHasItems = g_scenarioItems.empty() ? 0 : 1;
    // A new or opened scenario starts with the keys on its item list: the
    // button clicked last (a region button, the delete button) must not
    // take the next Enter or Space and change the scenario just opened.
    m_wndItemList->SetFocus();
}

// ------------------------------------------------------------- effect panel

void CEditorForm::OnEffectGroupChanged(int row) {
    if (row < 0 || row >= m_wndEffectGroups->GetItemCount()) return;
    // The group already shown changes nothing.
    if (!m_wndEffects->ShowGroup(row)) return;
    m_nEffectGroup = row;
    // Groups remember their last chosen effect: pick row 5 in group 2, visit group 0 and come
    // back, and row 5 is selected again. A remembered row past the end of the list selects
    // nothing.
    const int effect = static_cast<int>(m_effectPerGroup[static_cast<size_t>(row)]);
    if (effect < m_wndEffects->GetItemCount()) {
        m_wndEffects->SetItemState(effect, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        // Called directly so the effect takes hold whether or not the selection sends an event. If
        // both happen, the same row is stored twice and the preview restarts.
        OnEffectChanged(effect);
    }
}

// Records the row as its group's choice, puts the effect's number into m_previewItem and loads the
// effect's own frames and delay, replacing what the user had set on the sliders.
void CEditorForm::OnEffectChanged(int row) {
    if (row < 0 || row >= m_wndEffects->GetItemCount()) return;
    if (m_nEffectGroup < 0 || static_cast<size_t>(m_nEffectGroup) >= m_effectPerGroup.size()) return;
    m_effectPerGroup[static_cast<size_t>(m_nEffectGroup)] = static_cast<unsigned>(row);
    m_previewItem.effect.settings.number = static_cast<uint16_t>(m_wndEffects->GetEffectNumber(m_nEffectGroup, row));
    SetEffectTiming(m_wndEffects->GetEffectFrames(m_nEffectGroup, row), m_wndEffects->GetEffectDelay(m_nEffectGroup, row));
}

void CEditorForm::OnEffectDefault() {
    const long row = m_wndEffects->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // With no effect selected the search gives -1, and the sliders stay as they are.
    if (row < 0) return;
    const int r = static_cast<int>(row);
    SetEffectTiming(m_wndEffects->GetEffectFrames(m_nEffectGroup, r), m_wndEffects->GetEffectDelay(m_nEffectGroup, r));
}

void CEditorForm::OnEffectPlay() { PlayEffectPreview(m_sliderFrames->GetPos(), m_sliderDelay->GetPos()); }

// The sliders are set first because UpdateEffectLabels reads the numbers back from them.
void CEditorForm::SetEffectTiming(int frames, int delay) {
    m_sliderFrames->SetPos(frames);
    m_sliderDelay->SetPos(delay);
    UpdateEffectLabels();
    PlayEffectPreview(frames, delay);
}

void CEditorForm::UpdateEffectLabels() {
    const int frames = m_sliderFrames->GetPos(), delay = m_sliderDelay->GetPos();
    m_lblFrames->SetLabel(wxString::Format("%d", frames));
    m_lblDelay->SetLabel(wxString::Format("%d ms", delay));
    // 32 frames at 20 ms show as 640 ms.
    m_lblTotal->SetLabel(wxString::Format("%d ms", frames * delay));
}

// Changes just the timing of m_previewItem; the effect number is the one OnEffectChanged last put
// there.
void CEditorForm::PlayEffectPreview(int frames, int delay) {
    m_previewItem.effect.settings.frames = static_cast<uint16_t>(frames);
    m_previewItem.effect.settings.delay = static_cast<uint16_t>(delay);
    m_previewItem.effect.reserved = 0;
    m_wndPreview->Play(m_previewItem);
}

void CEditorForm::RemakeEffectPreview() {
    m_wndPreview->Resize(kPreviewLedWidth, kPreviewLedHeight);
    // A fresh preview has no frame to paint: play the chosen effect again
    // rather than leave it blank until the user picks one.
    PlayEffectPreview(m_sliderFrames->GetPos(), m_sliderDelay->GetPos());
}

// ------------------------------------------------------------- Run and Stop

void CEditorForm::OnRun() {
    // The flag follows the items here too, so Run right after an insert plays.
    m_bHasItems = g_scenarioItems.empty() ? 0 : 1;
    if (!m_bHasItems || g_scenarioItems.empty() || SimulationPlaying() || !SimulationExists()) return;
    // Playing starts at the first highlighted row, or at the top when nothing is highlighted or
    // that row has no record behind it.
    int row = 0;
    const std::vector<int> rows = m_wndItemList->SelectedRows();
    if (!rows.empty() && static_cast<size_t>(rows.front()) < g_scenarioItems.size()) row = rows.front();
    if (m_hooks.startSimulation) m_hooks.startSimulation(row);
}

void CEditorForm::OnStop() {
    m_bHasItems = g_scenarioItems.empty() ? 0 : 1;
    if (m_bHasItems && SimulationExists() && m_hooks.stopSimulation) m_hooks.stopSimulation();
}

bool CEditorForm::CanRun() const { return !SimulationPlaying(); }

bool CEditorForm::CanStop() {
    // Refreshing the flag here keeps the Stop command right after items come or go by another
    // route; it is also why this method is not const.
    m_bHasItems = g_scenarioItems.empty() ? 0 : 1;
    return SimulationPlaying() && m_bHasItems;
}

bool CEditorForm::CanInsertBuiltInImage() const { return m_hooks.packageCount && m_hooks.packageCount() > 0; }

// Stops both the simulation and the effect preview, and also serves as m_store's hook. The null
// test in StopPreview lets it run before the preview exists.
void CEditorForm::StopPlayback() {
    if (m_hooks.stopSimulation) m_hooks.stopSimulation();
    StopPreview();
}

void CEditorForm::StopPreview() {
    if (m_wndPreview) m_wndPreview->StopThread();
}

// ------------------------------------------------------------- settings commands

void CEditorForm::OnImageType() {
    DialogValues v;
    v.ints["m_nImageFormat"] = m_settings.IMAGEFORMAT;
    // A cancelled dialog returns here with nothing stopped or changed.
    if (!m_dialogs->Run(IDD_IMAGE_TYPE, v)) return;
    const int format = v.Int("m_nImageFormat", m_settings.IMAGEFORMAT);
    // A code no board has would size the engine's buffers wrongly.
    if (!IsBoardImageFormatCode(format)) return;
    // Nothing may play while the format changes.
    StopPlayback();
    m_settings.IMAGEFORMAT = static_cast<uint16_t>(format);
    g_displayImageFormat.store(m_settings.IMAGEFORMAT);
    if (m_hooks.recreateSimulation) m_hooks.recreateSimulation();
    RemakeEffectPreview();
}

void CEditorForm::OnLedColors() {
    DialogValues v;
    v.ints["m_crFirstLed"] = m_settings.FIRSTLED;
    v.ints["m_crSecondLed"] = m_settings.SECONDLED;
    if (!m_dialogs->Run(IDD_LED_COLOR, v)) return;
    m_settings.FIRSTLED = v.Int("m_crFirstLed", m_settings.FIRSTLED);
    m_settings.SECONDLED = v.Int("m_crSecondLed", m_settings.SECONDLED);
    // Kept at once, so an abnormal end does not lose them.
    Profile().WriteInt(kEditorSection, "FIRSTLED", m_settings.FIRSTLED);
    Profile().WriteInt(kEditorSection, "SECONDLED", m_settings.SECONDLED);
    Profile().Flush();
}

void CEditorForm::OnDefaultTab() {
    DialogValues v;
    v.arrays["m_tabPositions"] = m_settings.TABPOS;
    if (!m_dialogs->Run(IDD_TAB_POSITION, v)) return;
    std::vector<uint32_t> tabs = v.Array("m_tabPositions");
    // The block always holds 256 positions.
    if (tabs.size() != 256) return;
    // A list of any other length was refused whole above, so the old positions stay rather than
    // being partly replaced.
    m_settings.TABPOS = std::move(tabs);
}

// ------------------------------------------------------------- items

void CEditorForm::InsertRegion(const RegionChoice& region) {
    ScenarioItem item;
    item.type = ITEM_REGION;
    item.subCount = 1;  // as every item the editor makes
    item.region = region.area;
    const int index = m_wndItemList->GetInsertIndex();
    // The new row is shown only if the store accepted the item; a refused insert leaves the view
    // where it was.
    if (m_store.InsertWithRow(item, LoadResString(61462), region.description, index)) ShowNewRow(index);
}

void CEditorForm::OnRegionButton(int id) {
    const EditorSettings& s = m_settings;
    if (id == IDC_REGION_DETAILS || id == ID_INSERT_REGION) {
        // A module size below 1 counts as 16 here, which keeps the divisions below from dividing
        // by zero.
        const int mx = s.MODULEX >= 1 ? s.MODULEX : 16, my = s.MODULEY >= 1 ? s.MODULEY : 16;
        // Whole modules only: a 200 x 64 panel with 16 x 16 modules gives 12 across and 4 down. A
        // panel smaller than a module gives 0, and the range check below still accepts module 1.
        const int cx = s.PANELX / mx, cy = s.PANELY / my;
        DialogValues v;
        v.ints = {{"m_nModulesAcross", cx}, {"m_nModulesDown", cy}, {"m_nStartX", 1},
                  {"m_nStartY", 1},           {"m_nEndX", cx},         {"m_nEndY", cy}};
        if (!m_dialogs->Run(IDD_AREA_SELECT, v)) return;
        ModuleSpan span{v.Int("m_nStartX", 1), v.Int("m_nStartY", 1), v.Int("m_nEndX", cx), v.Int("m_nEndY", cy)};
        // Corners may come in any order: columns 5 to 2 become 2 to 5, so the range check can test
        // the low end against 1 and the high end against the board.
        if (span.c1 > span.c2) std::swap(span.c1, span.c2);
        if (span.r1 > span.r2) std::swap(span.r1, span.r2);
        // The dialog returns modules of the board; anything else is refused.
        if (span.c1 < 1 || span.r1 < 1 || span.c2 > std::max(1, cx) || span.r2 > std::max(1, cy)) return;
        // The menu's ID_INSERT_REGION takes this path too, so the details id is passed whichever
        // command came in.
        InsertRegion(RegionForButton(IDC_REGION_DETAILS, s.PANELX, s.PANELY, s.MODULEX, s.MODULEY, span));
        return;
    }
    InsertRegion(RegionForButton(id, s.PANELX, s.PANELY, s.MODULEX, s.MODULEY));
}

void CEditorForm::OnDeleteItems() {
    if (m_wndItemList->SelectedRows().empty()) {
        Ui().ShowMessage(LoadResString(61477), "Orvix", MsgIcon::None);
        return;
    }
    m_store.DeleteSelected();
    m_bHasItems = g_scenarioItems.empty() ? 0 : 1;
}

bool CEditorForm::OnFormKey(int keyCode, int modifiers, const wxWindow* focus) {
    // Insert > Image File's key is Ctrl+I, which is also the Tab character:
    // the list and tree controls move the focus on it before the menu sees it.
    if (modifiers == wxMOD_CONTROL && keyCode == 'I') {
        OnInsertCommand(ID_INSERT_FILE_IMAGE);
        return true;
    }
    // The list's own window is a child of the control.
    const bool inItemList = focus && (focus == m_wndItemList || focus->GetParent() == m_wndItemList);
    // Without this, Delete pressed in the folder tree or the thumbnails would remove scenario
    // items.
    if (!inItemList) return false;
    // The modifiers must match exactly, so Shift+Delete and Ctrl+Delete are left to others.
    if (modifiers == wxMOD_NONE && (keyCode == WXK_DELETE || keyCode == WXK_NUMPAD_DELETE)) {
        OnDeleteItems();
        return true;
    }
    if (modifiers == wxMOD_CONTROL && keyCode == 'A') {
        for (long row = 0; row < m_wndItemList->GetItemCount(); ++row)
            m_wndItemList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        return true;
    }
    return false;
}

bool CEditorForm::ShowContextMenu(const wxPoint& screenPoint) {
    // The edge pixels do not count: for a list at x = 100 that is 400 wide, GetRight is 499 and x
    // from 101 to 498 opens the menu.
    const wxRect list = m_wndItemList->GetScreenRect();
    // Strictly inside the list's window.
    if (!(screenPoint.x > list.GetLeft() && screenPoint.x < list.GetRight() && screenPoint.y > list.GetTop() &&
          screenPoint.y < list.GetBottom()))
        return false;
    wxMenu menu;
    for (int command : {57635, 57634, 57637}) {
        // The hook may give the entry a different id from the command number, while its text is
        // still looked up by the command number.
        const int id = m_hooks.menuIdOf ? m_hooks.menuIdOf(command) : command;
        menu.Append(id, Text(LoadMenuText(static_cast<unsigned>(command))));
    }
    // PopupMenu expects client coordinates and returns once the menu has closed, so a menu on the
    // stack lives long enough.
    PopupMenu(&menu, ScreenToClient(screenPoint));
    return true;
}

void CEditorForm::OnDblClkItemList(int row) {
    if (row < 0 || static_cast<size_t>(row) >= g_scenarioItems.size()) return;
    // The simulation stops before the item is opened for editing; the effect preview plays on,
    // unlike with StopPlayback.
    if (m_bHasItems && SimulationExists() && m_hooks.stopSimulation) m_hooks.stopSimulation();
    if (m_hooks.editItem)
        m_hooks.editItem(row);
    else
        EditItem(row);
}

void CEditorForm::OnSelChangedFolderTree() {
    const std::string path = m_wndFolderTree->GetSelectedPath();
    // A tree node without a path keeps the last folder in both the settings and the thumbnails.
    if (path.empty()) return;
    m_settings.IMAGEDIR = path;
    m_wndThumbnails->SetFolder(path);
}

// ------------------------------------------------------------- dialogs

namespace {
// A static inside the function is built on first use, so Register also works from another source
// file's static initialisers, whatever order they run in.
std::map<int, CWxDialogRunner::Factory>& Registry() {
    static std::map<int, CWxDialogRunner::Factory> registry;
    return registry;
}
} // namespace

// Registering an id again replaces its earlier factory.
void CWxDialogRunner::Register(int dialogId, Factory factory) { Registry()[dialogId] = std::move(factory); }

bool CWxDialogRunner::Run(int dialogId, DialogValues& values) {
    // The static's initialiser runs once, at the first Run, and registers the property dialogs
    // before the lookup below.
    static const bool registered = (RegisterPropertyDialogs(), true);
    (void)registered;
    // The dialog works on a copy, which replaces the caller's values only on success; after a
    // cancel they are untouched. An id with no factory ends the same way as a cancel.
    DialogValues work = values;
    bool ok = false;
    if (auto it = Registry().find(dialogId); it != Registry().end()) ok = it->second(m_parent, work);
    if (ok) values = std::move(work);
    return ok;
}

} // namespace orvix
