// What the item dialogs exchange with the records: for every item type
// that has a property dialog, the dialog's template id, the values an
// Insert command gives it, the values of an existing record (the item
// editor) and the record built back from what the dialog returned. Insert
// and edit share one codec per type, so an unchanged OK gives back the
// record it started from. No wx here: the commands run the dialogs through
// IDialogRunner.
#pragma once

#include "dialog_runner.h"
#include "scenario_item.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvix {

// Template ids of the item dialogs besides those in dialog_runner.h.
enum ItemDialogId : int {
    IDD_ACTIVE_IMAGE = 217,
    IDD_MOVIE = 248,
    IDD_BUILTIN_IMAGE = 249,
};

// The Insert menu's command ids.
enum InsertCommandId : int {
    ID_INSERT_TEXT = 32803,
    ID_INSERT_WAIT_TIME = 32804,
    ID_INSERT_RTF = 32828,
    ID_INSERT_FILE_IMAGE = 32833,
    ID_INSERT_EFFECT = 32834,
    ID_INSERT_REGION_CMD = 32835,
    ID_INSERT_CLOCK = 32839,
    ID_INSERT_REGION_EFFECT = 32842,
    ID_INSERT_SCENARIO_CMD = 32843,
    ID_INSERT_TIME_SCHEDULE = 32847,
    ID_INSERT_TAB_ITEM = 32848,
    ID_INSERT_NO_ACCIDENT = 32850,
    ID_INSERT_BRIGHTNESS = 32851,
    ID_INSERT_DDAY = 32852,
    ID_INSERT_COLOR = 32853,
    ID_INSERT_KEY_ID = 32860,
    ID_INSERT_EXTERNAL_INFO = 32861,
    ID_INSERT_DATE_SCHEDULE = 32862,
    ID_INSERT_MOVIE = 32864,
    ID_INSERT_BUILTIN_IMAGE_CMD = 32865,
    ID_INSERT_DEPT_NO_ACCIDENT = 32870,
    ID_INSERT_ANNUAL_SCHEDULE = 32874,
    ID_INSERT_EXTERNAL_OUTPUT = 32875,
};

// One Insert command: its item type, the dialog it opens (0: a file
// dialog or none) and the string-table id of the row's type name.
struct InsertCommandInfo {
    int commandId;
    uint16_t itemType;
    int dialogId;
    int typeNameId;
};
// The 22 commands in menu order (Insert > Region included).
const std::vector<InsertCommandInfo>& InsertCommands();
const InsertCommandInfo* FindInsertCommand(int commandId);

// What the codecs need of the board and the settings.
struct ItemDialogContext {
    int panelX = 128, panelY = 32;
    int moduleX = 16, moduleY = 16;
    int waitValue = 0, waitUnit = 0;       // WAITTIME, WAITUNIT
    int hour = 0, minute = 0;              // the local time, for the hourly schedule
    std::vector<uint32_t> tabPositions;    // offered to a new tab item
};

// A fresh record of `type`: sub-count 1, everything else empty or 0.
ScenarioItem NewItem(uint16_t type);

// The values a new item's dialog starts with.
DialogValues InsertDialogValues(uint16_t type, const ItemDialogContext& context);
// The values of an existing record for its dialog.
DialogValues ItemToDialogValues(const ScenarioItem& item, const ItemDialogContext& context);
// Stores what the dialog returned into `item` (a fresh record or the
// editor's working copy). False when the values cannot make a record of
// the type (the record is then left as it was).
bool ApplyDialogValues(const DialogValues& values, const ItemDialogContext& context, ScenarioItem& item);

// The dialog id of a type's editor; 0 for types edited through a file
// dialog (pictures, rich text) or not at all (character lines).
int EditorDialogOf(uint16_t type);

// The tab positions a new tab item at `index` starts with: those of the
// nearest tab item above it, else `defaults`.
std::vector<uint32_t> InitTabItem(const std::vector<ScenarioItem>& items, int index,
                                  const std::vector<uint32_t>& defaults);

// Rectangles as the region dialogs hold them: left, top, right, bottom.
struct EdgeRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const EdgeRect&) const = default;
};

// The region-effect dialog's starting context.
struct RegionEffectContext {
    std::string picturePath = "c:\\";  // no picture
    int areaWidth = 0, areaHeight = 0;
    EdgeRect reference, selection;
    bool continues = false;  // a region effect was found above
};

// What the look-back needs to know of an earlier picture: its size when
// it loads, nothing when it does not. `reference` is the path the dialog
// gets (a file path, or "package?t=key,c=code" for a built-in picture).
struct PictureProbe {
    int width = 0, height = 0;
    std::string reference;
};
using PictureProber = std::function<std::optional<PictureProbe>(const ScenarioItem& item)>;

// Looks back from `index` - 1 to 0 for the nearest picture (image or
// built-in image that loads), region and region effect. Items without a
// picture entry are passed over. A region effect found sets both
// rectangles to its selection; a picture sets them to its size only while
// no region effect was found. The insert starts the selection from that
// context too; the editor keeps its own selection (`forEditor`).
RegionEffectContext LookBackRegionEffect(const std::vector<ScenarioItem>& items, int index, int panelX,
                                         int panelY, const PictureProber& probe);

// The region effect block from the dialog's two rectangles and play time:
// reversed rectangles are put right, the play time held to 0..65535.
PanZoomPath MakeRegionEffectBlock(const EdgeRect& reference, const EdgeRect& selection, long playTimeMs);
EdgeRect SelectionOf(const PanZoomPath& block);
EdgeRect ReferenceOf(const PanZoomPath& block);

// The module span of the region dialog as a region, and back. False when
// the span is not 1 <= first <= last <= count in both directions (a zero
// module count gives one module).
bool RegionFromModules(int c1, int r1, int c2, int r2, const ItemDialogContext& context, ItemRegion& out);
void ModulesOfRegion(const ItemRegion& region, const ItemDialogContext& context, int& c1, int& r1, int& c2,
                     int& r2);

// A picture item (or animation) for the file at `path` (UTF-8) with
// `frames` frames: one entry of flag 1 (picture) or 0 (animation).
ScenarioItem MakePictureItem(const std::string& pathUtf8, size_t frames);
// The built-in picture `imageIndex` of the package at `packagePath` with
// key `packageKey`.
ScenarioItem MakeBuiltInImageItem(const std::string& packagePathUtf8, int packageKey, int imageIndex);
// A movie item.
ScenarioItem MakeMovieItem(const std::string& pathUtf8, int repeat);
// A rich-text item of an RTF file's content.
ScenarioItem MakeRtfItem(const std::string& pathUtf8, const std::string& rtf);

// The text item of the text dialog's values. `firstLine` is the plain
// text of the RTF's first line ("Null" when nothing parsed), `backExists`
// whether the background picture's file is there. Nothing (and `why` the
// string id of the message, 0 for none) when the text is not RTF or
// parses to nothing without a background picture. The text dialog's
// values of an existing record come from ItemToDialogValues.
std::optional<ScenarioItem> MakeTextItem(const DialogValues& values, const std::string& firstLine,
                                         bool backExists, int& why, const ScenarioItem* base = nullptr);

// Reads an RTF file for a rich-text item. False with `error` (UTF-8) when
// it cannot be opened or read, is larger than kMaxRtfFileBytes, holds a
// zero byte, or does not start with "{\rtf" (`notRtf` set then).
constexpr size_t kMaxRtfFileBytes = size_t(16) << 20;
bool ReadRtfFile(const std::string& pathUtf8, std::string& rtf, std::string& error, bool& notRtf);

// The file name part of a path (either separator).
std::string FileNameOf(const std::string& path);
// The lower-case extension with its dot ("" when none).
std::string LowerExtension(const std::string& path);
// A thumbnail's path: the folder, a separator unless the folder already
// ends in one, the file name.
std::string JoinFolder(const std::string& folder, const std::string& name);

} // namespace orvix
