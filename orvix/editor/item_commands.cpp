// The Insert menu, the effect-list and thumbnail double clicks and the item
// editor. The work of every command is headless (orvix/model/item_dialogs.h
// builds the records, orvix/render/picture_classify.h judges picture
// files); here the form asks, shows messages and puts rows and records in
// together through the item store.
#include "editor_form.h"

#include "orvix/controls/board_text_check.h"
#include "orvix/editor/ui/item_dialog_environment.h"
#include "orvix/model/file_path.h"
#include "orvix/model/messages.h"
#include "orvix/render/image_package.h"
#include "orvix/render/picture_classify.h"
#include "orvix/render/rtf_renderer.h"
#include "orvix/render/thumbnail_source.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "platform/ui_services.h"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <wx/filedlg.h>

namespace orvix {

namespace {

// An empty path answers false before the disk is asked, and a folder does not count. Through the
// error code a failed status query, such as an unreadable parent folder, ends as false instead of
// an exception.
bool FileExists(const std::string& pathUtf8) {
    std::error_code ec;
    return !pathUtf8.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(pathUtf8), ec);
}

} // namespace

namespace {
constexpr unsigned IDS_ALL_FILES = 61943;
constexpr unsigned IDS_FILTER_RTF = 62144;
constexpr unsigned IDS_TITLE_OPEN_RTF = 62148;
} // namespace

// The result is a wxWidgets wildcard: pairs of description and pattern list, all parted by "|".
// For RTF the pattern part is "*.rtf;*.RTF". The descriptions come from the string resources, so
// these must not hold a "|" of their own.
std::string CEditorForm::FileFilter(int commandId) {
    // GTK matches patterns with case: each extension both ways.
    auto patterns = [](const std::vector<std::string>& extensions) {
        // The first lower-case pattern has no ";" in front, while each upper-case one has, so the
        // two strings join without a further separator: ".bmp" and ".jpg" give "*.bmp;*.jpg" and
        // ";*.BMP;*.JPG".
        std::string lower, upper;
        for (const std::string& e : extensions) {
            std::string up(e);
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which a plain char can hold.
            for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            lower += std::string(lower.empty() ? "" : ";") + "*" + e;
            upper += ";*" + up;
        }
        return lower + upper;
    };
    switch (commandId) {
    case ID_INSERT_RTF: return LoadResString(IDS_FILTER_RTF) + "|" + patterns({".rtf"});
    default:
        // The program's four kinds first, then the others the picture
        // layer reads.
        return LoadResString(IDS_FILTER_IMAGES) + "|" + patterns(PictureFileExtensions()) + "|" +
               LoadResString(IDS_ALL_FILES) + "|*";
    }
}

// Built anew for each call from the settings and the local clock, so a dialog that offers a time
// starts at the moment it is opened. Callers may change their copy without touching the settings.
ItemDialogContext CEditorForm::DialogContext() const {
    const EditorSettings& s = m_settings;
    ItemDialogContext c;
    c.panelX = s.PANELX;
    c.panelY = s.PANELY;
    c.moduleX = s.MODULEX;
    c.moduleY = s.MODULEY;
    c.waitValue = s.WAITTIME;
    c.waitUnit = s.WAITUNIT;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    c.hour = local.tm_hour;
    c.minute = local.tm_min;
    c.tabPositions = s.TABPOS;
    return c;
}

// The hook runs last and gets the context by reference, so it can add to the module size and place
// or override them.
RowTextContext CEditorForm::RowContext(RowTextPlace place) const {
    RowTextContext ctx;
    ctx.moduleX = m_settings.MODULEX;
    ctx.moduleY = m_settings.MODULEY;
    ctx.place = place;
    if (m_hooks.fillRowTextContext) m_hooks.fillRowTextContext(ctx);
    return ctx;
}

// The common end of the insert paths here. The row text is derived from the finished item, then
// the store takes record and row in one call. The has-items flag and the selection change only
// when the store accepted them, so a refused insert leaves both as they were.
bool CEditorForm::InsertNew(const ScenarioItem& item, int index) {
    const ItemRowText row = BuildItemRowText(item, RowContext(RowTextPlace::Insert));
    const bool done = m_store.InsertWithRow(item, row.typeName, row.description, index);
    if (done) {
        m_bHasItems = 1;
        ShowNewRow(index);
    }
    return done;
}

void CEditorForm::ShowNewRow(int index) {
    if (!m_wndItemList || index < 0 || index >= m_wndItemList->GetItemCount()) return;
    // The new row alone is selected, has the list's focus mark and is
    // scrolled into view (also at the end of a long list): what the user
    // sees highlighted is what Delete, Cut and Copy act on; the next insert
    // goes behind it.
    m_wndItemList->SelectNewRow(index);
    m_wndItemList->EnsureVisible(index);
}

std::string CEditorForm::ChooseFile(int commandId, const std::string& initial) {
    // A new picture is looked for where the pictures are: the picture
    // folder (IMAGEDIR), given as a folder ending in a separator.
    std::string start = initial;
    // An edit passes the item's present path and so keeps its own starting point; the picture
    // folder is a substitute for an empty start in the picture command alone. RTF files with no
    // start leave the choice of folder to the dialog.
    if (start.empty() && commandId == ID_INSERT_FILE_IMAGE) {
        start = PictureFolderToOpen(m_settings.IMAGEDIR);
        // The ending "/" is what tells the dialog code below that this is a folder. Without it,
        // "/data/pics" would be offered as a file named "pics".
        if (!start.empty() && start.back() != '/') start += '/';
    }
    // The item keeps the path in the Korean code page: a path it cannot
    // hold is refused, the box naming the path.
    auto storable = [](std::string path) { return AcceptBoardPath(path) ? path : std::string(); };
    // With a chooser installed no dialog is shown and there is no second try: a path that cannot
    // be stored becomes "", which callers treat like Cancel.
    if (m_chooseFile) return storable(m_chooseFile(commandId, start));
    const unsigned title = commandId == ID_INSERT_RTF ? IDS_TITLE_OPEN_RTF : IDS_TITLE_OPEN_PICTURE;
    // A refused path opens the chooser again at it: the user picks again
    // from where they were.
    return ChooseStorablePath(
        [&](const std::string& at) -> std::optional<std::string> {
            // A start of "/data/pics/" goes in as the default folder with no file name;
            // "/data/pics/a.bmp" goes in as the default file with no folder.
            const bool folderOnly = !at.empty() && at.back() == '/';
            wxFileDialog dlg(this, wxString::FromUTF8(LoadResString(title)),
                             folderOnly ? wxString::FromUTF8(at) : wxString(),
                             folderOnly ? wxString() : wxString::FromUTF8(at),
                             wxString::FromUTF8(FileFilter(commandId)), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            // Cancel is reported as no value, which keeps it apart from a chosen path that is then
            // refused.
            if (dlg.ShowModal() != wxID_OK) return std::nullopt;
            return dlg.GetPath().utf8_string();
        },
        start);
}

// An unknown id returns before the preview is touched. Commands that need their own questions or
// checks leave through the switch; the remaining item types share the path below it: starting
// values, dialog, new item filled from the answers, insert.
bool CEditorForm::OnInsertCommand(int commandId) {
    const InsertCommandInfo* info = FindInsertCommand(commandId);
    if (!info) return false;
    // The dialogs must not race a running effect preview; the simulation
    // plays on, whether the dialog ends with OK or Cancel.
    StopPreview();
    switch (commandId) {
    case ID_INSERT_REGION_CMD: {
        // The region button handler returns nothing, so the item count before and after tells
        // whether it inserted something.
        const size_t before = g_scenarioItems.size();
        OnRegionButton(ID_INSERT_REGION);
        return g_scenarioItems.size() != before;
    }
    case ID_INSERT_FILE_IMAGE: {
        const std::string path = ChooseFile(commandId, {});
        return !path.empty() && InsertPictureFile(path);
    }
    case ID_INSERT_RTF: {
        const std::string path = ChooseFile(commandId, {});
        return !path.empty() && InsertRtfFile(path);
    }
    case ID_INSERT_TEXT: return InsertText();
    case ID_INSERT_REGION_EFFECT: return InsertRegionEffect();
    case ID_INSERT_MOVIE: return InsertMovie({});
    case ID_INSERT_BUILTIN_IMAGE_CMD: return InsertBuiltInImage();
    case ID_INSERT_SCENARIO_CMD: return false;  // the view's own command
    default: break;
    }
    const ItemDialogContext context = DialogContext();
    // This row serves to work out the starting values of a tab item. The insert further down asks
    // the list again, so the place is the one that holds once the dialog has closed.
    const int index = m_wndItemList->GetInsertIndex();
    // The tab start positions go into a copy, because the answers are later applied against the
    // unchanged context.
    ItemDialogContext offered = context;
    if (info->itemType == ITEM_TAB) offered.tabPositions = InitTabItem(g_scenarioItems, index, context.tabPositions);
    DialogValues values = InsertDialogValues(info->itemType, offered);
    if (!m_dialogs->Run(info->dialogId, values)) return false;
    ScenarioItem item = NewItem(info->itemType);
    // The item is still a local here, so answers that cannot be applied drop it and leave list and
    // store untouched.
    if (!ApplyDialogValues(values, context, item)) return false;
    if (!InsertNew(item, m_wndItemList->GetInsertIndex())) return false;
    // Reached after a successful insert: a cancelled or refused wait does not change what the next
    // dialog offers.
    if (info->itemType == ITEM_WAIT) {
        // The next wait dialog starts with these.
        m_settings.WAITTIME = item.waitAmount;
        m_settings.WAITUNIT = item.waitUnit;
    }
    return true;
}

// Inserts without asking: number, frames and delay come straight from the catalogue and the
// sliders, the other fields from the fresh item.
bool CEditorForm::OnDblClkEffectList(int row) {
    if (row < 0 || row >= m_wndEffects->GetItemCount()) return false;
    StopPreview();
    ScenarioItem item = NewItem(ITEM_EFFECT);
    // A row counts within the group on show, so the lookup needs the current group as well; the
    // same row in another group is another effect.
    item.effect.settings.number = static_cast<uint16_t>(m_wndEffects->GetEffectNumber(m_nEffectGroup, row));
    // The cast keeps 16 bits, so the slider ranges must stay within 0 to 65535; 65536 would become
    // 0.
    item.effect.settings.frames = static_cast<uint16_t>(m_sliderFrames->GetPos());
    item.effect.settings.delay = static_cast<uint16_t>(m_sliderDelay->GetPos());
    return InsertNew(item, m_wndItemList->GetInsertIndex());
}

bool CEditorForm::OnDblClkFileList(int row) {
    if (row < 0 || row >= m_wndThumbnails->GetItemCount()) return false;
    // The list gives a bare file name, so the thumbnails must show the folder in IMAGEDIR for the
    // joined path to be right.
    const std::string path = JoinFolder(m_settings.IMAGEDIR, m_wndThumbnails->GetItemFileName(row));
    StopPreview();
    // The extension is lowered first, so "CLIP.KMV" also goes to the movie dialog. Other files go
    // in without a dialog.
    if (LowerExtension(path) == ".kmv") return InsertMovie(path);
    return InsertPictureFile(path);
}

// The file is loaded before anything is inserted, both to refuse unreadable ones with the loader's
// reason and to get the frame count from which the item is made.
bool CEditorForm::InsertPictureFile(const std::string& path) {
    StopPreview();
    const PictureClass picture = LoadAndClassify(path);
    if (!picture.valid) {
        Ui().ShowMessage(LoadResString(61475) + "\n" + picture.error, "Orvix", MsgIcon::None);
        return false;
    }
    return InsertNew(MakePictureItem(path, picture.frames), m_wndItemList->GetInsertIndex());
}

bool CEditorForm::InsertRtfFile(const std::string& path) {
    StopPreview();
    std::string rtf, error;
    bool notRtf = false;
    // Two failures are told apart: a file that was read but is not RTF gets a fixed text, any
    // other failure the reader's own error.
    if (!ReadRtfFile(path, rtf, error, notRtf)) {
        Ui().ShowMessage(notRtf ? LoadResString(61476) : error, "Orvix", MsgIcon::None);
        return false;
    }
    return InsertNew(MakeRtfItem(path, rtf), m_wndItemList->GetInsertIndex());
}

bool CEditorForm::InsertText() {
    DialogValues values = InsertDialogValues(ITEM_TEXT, DialogContext());
    // The board format and the two LED colours are not part of the dialog context, so they are
    // added by key here; EditText must pass the same three.
    values.ints["m_nImageFormat"] = m_settings.IMAGEFORMAT;
    values.ints["m_crFirstLed"] = static_cast<int>(m_settings.FIRSTLED);
    values.ints["m_crSecondLed"] = static_cast<int>(m_settings.SECONDLED);
    if (!m_dialogs->Run(IDD_TEXT_ADD, values)) return false;
    // The renderer is used here just to get the first line as plain text, which the item is built
    // with; nothing is drawn.
    CRtfRenderer renderer;
    const std::string rtf = values.String("m_strRtf");
    renderer.Load(rtf);
    int why = 0;
    // A background path that is empty or names no regular file is passed as not existing. On
    // refusal `why` holds the string id of the message, or 0 when there is nothing to tell the
    // user.
    std::optional<ScenarioItem> item =
        MakeTextItem(values, renderer.GetFirstLineText(), FileExists(values.String("m_strBackImage")), why);
    if (!item) {
        if (why) Ui().ShowMessage(LoadResString(static_cast<unsigned>(why)), LoadResString(61497), MsgIcon::None);
        return false;
    }
    return InsertNew(*item, m_wndItemList->GetInsertIndex());
}

// With a preset the dialog opens on that file; otherwise the key stays absent. The path is checked
// again after the dialog, since it may differ from the preset, and a file that is not there ends
// the command without a message.
bool CEditorForm::InsertMovie(const std::string& preset) {
    DialogValues values;
    if (!preset.empty()) values.strings["m_strMovieFile"] = preset;
    if (!m_dialogs->Run(IDD_MOVIE, values)) return false;
    const std::string path = values.String("m_strMovieFile");
    if (!FileExists(path)) return false;
    return InsertNew(MakeMovieItem(path, values.Int("m_nRepeat")), m_wndItemList->GetInsertIndex());
}

bool CEditorForm::InsertBuiltInImage() {
    // An unset hook, a null list and an empty list are all treated as having no packages.
    const CImagePackageList* packages = m_hooks.imagePackages ? m_hooks.imagePackages() : nullptr;
    if (!packages || packages->GetPackageCount() == 0) {
        Ui().ShowMessage(LoadResString(61556) + ": 0", "Orvix", MsgIcon::None);
        return false;
    }
    DialogValues values;
    if (!m_dialogs->Run(IDD_BUILTIN_IMAGE, values)) return false;
    // The default of -1 makes an answer without a chosen row or image fail the range test. The row
    // is tested first because it indexes the package header that holds the image count: with 3
    // packages, rows 0 to 2 pass.
    const int row = values.Int("m_nPackageRow", -1), image = values.Int("m_nImageIndex", -1);
    if (row < 0 || row >= packages->GetPackageCount() || image < 0 ||
        image >= packages->GetPackageHeader(row).imageCount)
        return false;
    return InsertNew(MakeBuiltInImageItem(packages->GetPackagePath(row), values.Int("m_nPackageKey"), image),
                     m_wndItemList->GetInsertIndex());
}

// Gives size and reference text of the first picture of an item; the look-back for region effects
// calls it. No value means the picture cannot be measured: no entry, package not loaded, image
// index out of range or unreadable file.
std::optional<PictureProbe> CEditorForm::ProbePicture(const ScenarioItem& item) const {
    if (item.images.empty()) return std::nullopt;
    const ImageFileEntry& e = item.images[0];
    if (item.type == ITEM_BUILTIN_IMAGE) {
        const CImagePackageList* packages = m_hooks.imagePackages ? m_hooks.imagePackages() : nullptr;
        if (!packages) return std::nullopt;
        // Item records keep their names in code page 949, while the package list is searched by
        // UTF-8 path, so the name is converted before it is joined to the package folder.
        const std::string path = JoinFolder(RowContext(RowTextPlace::Edit).imagePackageDir, Cp949ToUtf8(e.name));
        const int p = packages->FindPackageByPath(path);
        if (p < 0 || e.code >= packages->GetPackageHeader(p).imageCount) return std::nullopt;
        const ImagePackageImageHeader h = packages->GetImageHeader(p, e.code, 0);
        // For a name "a.pkg" with value 7 and code 2 the text is "a.pkg?t=7,c=2". snprintf cuts it
        // at 599 bytes, so a long name cannot overrun the buffer.
        char ref[600];
        std::snprintf(ref, sizeof ref, "%s?t=%d,c=%d", Cp949ToUtf8(e.name).c_str(), static_cast<int>(e.value),
                      static_cast<int>(e.code));
        return PictureProbe{h.width, h.height, ref};
    }
    const std::string path = Cp949ToUtf8(e.path);
    const PictureClass picture = LoadAndClassify(path);
    if (!picture.valid) return std::nullopt;
    return PictureProbe{picture.width, picture.height, path};
}

bool CEditorForm::InsertRegionEffect() {
    const int index = m_wndItemList->GetInsertIndex();
    // The look-back works from the items and the insert row and supplies the picture, area and
    // rectangles the dialog starts from, measuring pictures through the probe.
    const RegionEffectContext ctx =
        LookBackRegionEffect(g_scenarioItems, index, m_settings.PANELX, m_settings.PANELY,
                             [this](const ScenarioItem& item) { return ProbePicture(item); });
    DialogValues values;
    values.strings["m_strImagePath"] = ctx.picturePath;
    values.ints = {{"m_nAreaWidth", ctx.areaWidth}, {"m_nAreaHeight", ctx.areaHeight}, {"m_nPlayTime", 1000}};
    // Rectangles travel as four unsigned numbers in the order left, top, right, bottom. A negative
    // coordinate wraps, -8 becoming 4294967288, and has to be read back as signed.
    values.arrays["m_rcReference"] = {uint32_t(ctx.reference.left), uint32_t(ctx.reference.top),
                                      uint32_t(ctx.reference.right), uint32_t(ctx.reference.bottom)};
    values.arrays["m_rcSelection"] = {uint32_t(ctx.selection.left), uint32_t(ctx.selection.top),
                                      uint32_t(ctx.selection.right), uint32_t(ctx.selection.bottom)};
    if (!m_dialogs->Run(IDD_ACTIVE_IMAGE, values)) return false;
    ScenarioItem item = NewItem(ITEM_REGION_EFFECT);
    if (!ApplyDialogValues(values, DialogContext(), item)) return false;
    int at = m_wndItemList->GetInsertIndex();
    const std::string chosen = values.String("m_strImagePath");
    // A picture other than the one found by the look-back goes in front of the effect: with `at` 4
    // it takes row 4 and the effect row 5. The picture already found is not inserted twice. A file
    // that fails to load brings a message, one with several frames is passed over, and in both
    // cases the effect still goes in.
    if (!chosen.empty() && chosen != ctx.picturePath) {
        const PictureClass picture = LoadAndClassify(chosen);
        if (!picture.valid)
            Ui().ShowMessage(picture.error, "Orvix", MsgIcon::None);
        else if (picture.frames <= 1 && InsertNew(MakePictureItem(chosen, 1), at))
            ++at;
    }
    return InsertNew(item, at);
}

// ------------------------------------------------------------ the editor

bool CEditorForm::EditPicture(ScenarioItem& item) {
    // An item without a picture entry gives an empty start, so the chooser falls back to the
    // picture folder.
    const std::string initial = item.images.empty() ? std::string() : Cp949ToUtf8(item.images[0].path);
    const std::string path = ChooseFile(ID_INSERT_FILE_IMAGE, initial);
    if (path.empty()) return false;
    const PictureClass picture = LoadAndClassify(path);
    if (!picture.valid) {
        Ui().ShowMessage(LoadResString(61475) + "\n" + picture.error, "Orvix", MsgIcon::None);
        return false;
    }
    // Classified by frame count, as the insert does.
    const ScenarioItem fresh = MakePictureItem(path, picture.frames);
    // Starting from the old entry keeps its other fields; attribute, path and name come from the
    // new file. The type follows too, so changing a still picture for an animated file changes the
    // kind of item. The list is cut to this one entry.
    ImageFileEntry entry = item.images.empty() ? ImageFileEntry{} : item.images[0];
    entry.attribute = fresh.images[0].attribute;
    entry.path = fresh.images[0].path;
    entry.name = fresh.images[0].name;
    item.images = {entry};
    item.type = fresh.type;
    return true;
}

bool CEditorForm::EditRtf(ScenarioItem& item) {
    // For an RTF item the text field of the block holds the file path, in code page 949.
    const std::string path = ChooseFile(ID_INSERT_RTF, Cp949ToUtf8(item.textBlock.text));
    if (path.empty()) return false;
    std::string rtf, error;
    bool notRtf = false;
    if (!ReadRtfFile(path, rtf, error, notRtf)) {
        Ui().ShowMessage(notRtf ? LoadResString(61476) : error, "Orvix", MsgIcon::None);
        return false;
    }
    const ScenarioItem fresh = MakeRtfItem(path, rtf);
    // The block is replaced as a whole, path and content together; the rest of the item, such as
    // its effects, stays.
    item.textBlock = fresh.textBlock;
    return true;
}

bool CEditorForm::EditText(ScenarioItem& item) {
    DialogValues values = ItemToDialogValues(item, DialogContext());
    values.ints["m_nImageFormat"] = m_settings.IMAGEFORMAT;
    values.ints["m_crFirstLed"] = static_cast<int>(m_settings.FIRSTLED);
    values.ints["m_crSecondLed"] = static_cast<int>(m_settings.SECONDLED);
    if (!m_dialogs->Run(IDD_TEXT_ADD, values)) return false;
    CRtfRenderer renderer;
    renderer.Load(values.String("m_strRtf"));
    int why = 0;
    // The old item is handed in as well, and the result comes back as a separate item. `item` is
    // overwritten only on success, so a refused edit leaves it whole.
    std::optional<ScenarioItem> edited = MakeTextItem(values, renderer.GetFirstLineText(),
                                                      FileExists(values.String("m_strBackImage")), why, &item);
    if (!edited) {
        if (why) Ui().ShowMessage(LoadResString(static_cast<unsigned>(why)), LoadResString(61495), MsgIcon::None);
        return false;
    }
    item = std::move(*edited);
    return true;
}

// The row is taken by reference because a picture inserted in front moves the edited item down,
// and EditItem afterwards replaces the record at that row.
bool CEditorForm::EditRegionEffect(ScenarioItem& item, int& row) {
    const RegionEffectContext ctx =
        LookBackRegionEffect(g_scenarioItems, row, m_settings.PANELX, m_settings.PANELY,
                             [this](const ScenarioItem& it) { return ProbePicture(it); });
    DialogValues values = ItemToDialogValues(item, DialogContext());
    // Picture, area and reference come from the look-back, as for a new effect. The selection and
    // the times are left as the item itself gave them.
    values.strings["m_strImagePath"] = ctx.picturePath;
    values.ints["m_nAreaWidth"] = ctx.areaWidth;
    values.ints["m_nAreaHeight"] = ctx.areaHeight;
    values.arrays["m_rcReference"] = {uint32_t(ctx.reference.left), uint32_t(ctx.reference.top),
                                      uint32_t(ctx.reference.right), uint32_t(ctx.reference.bottom)};
    if (!m_dialogs->Run(IDD_ACTIVE_IMAGE, values)) return false;
    // The answers go into a copy first, so a failed apply returns with the item unchanged and
    // before any picture is inserted.
    ScenarioItem edited = item;
    if (!ApplyDialogValues(values, DialogContext(), edited)) return false;
    const std::string chosen = values.String("m_strImagePath");
    // With the effect at row 5, a new picture takes row 5 and the effect moves to 6, so the row is
    // counted up. Without that step the replace in EditItem would overwrite the new picture.
    if (!chosen.empty() && chosen != ctx.picturePath) {
        const PictureClass picture = LoadAndClassify(chosen);
        if (!picture.valid)
            Ui().ShowMessage(picture.error, "Orvix", MsgIcon::None);
        else if (picture.frames <= 1 && InsertNew(MakePictureItem(chosen, 1), row))
            ++row;
    }
    item = std::move(edited);
    return true;
}

// Stops the simulation too, unlike the inserts, because an existing record is about to be
// replaced. Each case edits a local item and reports whether it changed; record and row text are
// then replaced together at the end.
bool CEditorForm::EditItem(int row) {
    if (row < 0 || static_cast<size_t>(row) >= g_scenarioItems.size()) return false;
    StopPlayback();
    // A copy, not a reference: Cancel then needs no undoing, and the picture insert of
    // EditRegionEffect may move the stored items while the edit is under way.
    ScenarioItem item = g_scenarioItems[static_cast<size_t>(row)];
    bool changed = false;
    switch (item.type) {
    case ITEM_CHAR_LINE: return false;
    case ITEM_IMAGE:
    case ITEM_ANIMATION: changed = EditPicture(item); break;
    case ITEM_RTF: changed = EditRtf(item); break;
    case ITEM_TEXT: changed = EditText(item); break;
    case ITEM_REGION_EFFECT: changed = EditRegionEffect(item, row); break;
    case ITEM_BUILTIN_IMAGE: {
        const CImagePackageList* packages = m_hooks.imagePackages ? m_hooks.imagePackages() : nullptr;
        if (!packages || packages->GetPackageCount() == 0 || item.images.empty()) {
            Ui().ShowMessage(LoadResString(61556) + ": 0", "Orvix", MsgIcon::None);
            return false;
        }
        DialogValues values = ItemToDialogValues(item, DialogContext());
        if (!m_dialogs->Run(IDD_BUILTIN_IMAGE, values)) return false;
        // If the dialog names no package row, the package the item already uses is looked up by
        // path. The image index has no such fallback: the dialog must supply it.
        const int p = values.Int("m_nPackageRow", packages->FindPackageByPath(Cp949ToUtf8(item.images[0].path)));
        const int image = values.Int("m_nImageIndex", -1);
        if (p < 0 || p >= packages->GetPackageCount() || image < 0 ||
            image >= packages->GetPackageHeader(p).imageCount) {
            Ui().ShowMessage(LoadResString(61556) + ": ?", "Orvix", MsgIcon::None);
            return false;
        }
        // The dialog answers with a row, but the item is stored by path, so the path must be in
        // the values before they are applied.
        values.strings["m_strPackagePath"] = packages->GetPackagePath(p);
        changed = ApplyDialogValues(values, DialogContext(), item);
        break;
    }
    case ITEM_MOVIE: {
        DialogValues values = ItemToDialogValues(item, DialogContext());
        if (!m_dialogs->Run(IDD_MOVIE, values)) return false;
        // The file test comes first, so a path that is not there leaves the item as it was and
        // counts as unchanged.
        changed = FileExists(values.String("m_strMovieFile")) && ApplyDialogValues(values, DialogContext(), item);
        break;
    }
    default: {
        // An id of 0 means this type has no dialog to edit it.
        const int dialog = EditorDialogOf(item.type);
        if (dialog == 0) return false;
        DialogValues values = ItemToDialogValues(item, DialogContext());
        if (!m_dialogs->Run(dialog, values)) return false;
        changed = ApplyDialogValues(values, DialogContext(), item);
        if (changed && item.type == ITEM_WAIT) {
            m_settings.WAITTIME = item.waitAmount;
            m_settings.WAITUNIT = item.waitUnit;
        }
        break;
    }
    }
    // After a cancelled or refused edit the store is not called, so record and row stay as they
    // are.
    if (!changed) return false;
    // The text is built from the edited item, and `row` may by now be one further down than the
    // caller's.
    const ItemRowText text = BuildItemRowText(item, RowContext(RowTextPlace::Edit));
    return m_store.ReplaceWithRow(item, text.typeName, text.description, row);
}

} // namespace orvix
