// The one writer of board data containers. The single-container compile,
// item-file mode, the SD-card output and the registered-scenario conversion
// all write through WriteBoardContainer; they differ only in its job:
// the items, the target, the trailer, how references are numbered, and
// whether a progress window shows.
//
// Layout: ScenarioFileHeader (16) | BoardInfoBlock (8) | per item its board
// header and payload | zero padding to 16 | trailer. The trailers:
//   Resources  "RESH" header, u32 offset per resource (from the RESH header),
//              padding to 16, per resource a BoardImageHeader, the packed
//              frames and padding to 16; the length counts everything.
//   ItemFiles  one "RESN" record (count = numbering's TrailerCount), padding
//              to 16, then the same record three more times beyond the length.
//   SdCard     one "RESM" record (count = numbering's TrailerCount); the
//              length counts it.
//
// The file is written beside the target and renamed over it only when it is
// complete: a failed or cancelled write leaves the target empty (it is
// created at the start, so an unwritable target fails before any work).
#pragma once

#include "platform/content_digest.h"

#include "orvix/compiler/board_data.h"
#include "orvix/compiler/board_resource.h"
#include "orvix/model/scenario_item.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvix {

enum class ContainerTrailer { Resources, ItemFiles, SdCard };

// How the references of pixel items are numbered. Without one, the
// resource index is the number (single container).
class IContainerNumbering {
public:
    virtual ~IContainerNumbering() = default;
    // Called once for each new resource in the item pass, in order. Sets
    // ref.resourceNumber; may clear ref.refKind and the number when its
    // item file could not be made. False ends the compile (with `why`, or
    // an empty `why` for a cancel).
    virtual bool Number(BoardResource& res, size_t resourceIndex, BoardResourceRef& ref, std::string& why) = 0;
    // The count of the trailing record.
    virtual uint32_t TrailerCount() = 0;
};

enum class ContainerResultCode {
    Ok,
    CannotCreate,   // the target cannot be created: the caller shows 61480
    UnknownItem,    // an item type board data have no payload for
    Failed,         // a picture, movie or text failed; `message` names it
    Cancelled,
    WriteFailed,    // the disk refused bytes while writing
};

struct ContainerJob {
    std::span<const ScenarioItem> items;  // a snapshot the caller keeps alive
    std::string targetPath;
    uint16_t imageFormat = 2;  // the board's
    uint32_t widthWord = 0;    // PANELX | MODULEX << 16
    uint32_t heightWord = 0;   // PANELY | MODULEY << 16
    std::vector<uint32_t> tabs;  // the editor's tab positions (256)
    ContainerTrailer trailer = ContainerTrailer::Resources;
    IContainerNumbering* numbering = nullptr;
    bool showProgress = true;
    PictureSources sources;
    std::string tempFolder;  // character-line pictures go here (ends in a separator)
    int screenDpiY = 96;     // for the character lines' font height
    // Not null: the container is neither flushed nor renamed to its target
    // but added here as (written file, target), for a caller that flushes
    // it with other files in one pass and then renames it (the item-file
    // compile and its item board files).
    std::vector<std::pair<std::string, std::string>>* renameLater = nullptr;
};

struct ContainerResult {
    ContainerResultCode code = ContainerResultCode::Ok;
    std::string message;  // English, naming the item or file
    std::vector<BoardResource> resources;
    std::vector<BoardResourceRef> refs;  // one per pixel item, in item order
    uint64_t length = 0;                 // bytes of the container written
    // The container's bytes as they went out of this writer (known on
    // success): what a send proves it is handing on, whatever became of
    // the file on disk since.
    ContentDigest digest;
};

// The item pass alone: the resource list and every item's reference, with
// reuse and tab rules applied. Character lines are drawn here (their
// picture is saved into job.tempFolder). Used by WriteBoardContainer.
ContainerResult PlanBoardContainer(const ContainerJob& job, std::vector<uint8_t>& itemBytes);

ContainerResult WriteBoardContainer(const ContainerJob& job);

} // namespace orvix
