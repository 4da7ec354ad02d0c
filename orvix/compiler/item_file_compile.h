// The compile in item-file mode: the board keeps each picture as a numbered
// item board file, and the container only names the numbers. The compile
// reads the board folder's "index.dat", asks the board which numbers it
// holds, reuses the files whose source is unchanged, writes new ones for the
// rest and lists the numbers the scenario no longer uses for deletion.
#pragma once

#include "orvix/compiler/item_board_file.h"
#include "orvix/compiler/scenario_compile.h"
#include "orvix/link/board_protocol.h"
#include "orvix/link/link_constants.h"
#include "orvix/model/compile_services.h"
#include "orvix/model/link_services.h"

#include <functional>
#include <span>
#include <string>

namespace orvix {

inline constexpr unsigned IDS_ASK_FORMAT_STORAGE = 61554;   // the storage is not formatted: format now?

struct ItemFileEnvironment {
    std::string machDir;  // the program's "Mach" folder, ending in a separator
    int machineNumber = 0;
    std::function<bool(StorageTableView&)> readStorageTable;  // the caller sets its busy flag around it
    std::function<bool()> formatStorage;
    // Packs each item board file; the compile flushes the packed files
    // itself, together with the rest, so the packer need not (an unflushed
    // InProcessPacker, or CompressorPacker with `flushed` false).
    ChunkPacker pack;
    int maxPartBytes = kDefaultMaxPartBytes;
    // Where the numbers being replaced are kept outside the board folder
    // (CBuildTools::WriteReplacingRecord); the data folder's when empty.
    std::string recordFolder;
};

// The storage table the protocol read last, as the compile reads it (the
// count bounded by the table).
StorageTableView StorageTableOf(const StorageTable& table);

// The board link's side of the compile: the board folder of the board's
// machine number, the storage table read and the format through
// `protocol`, the link's part size. `busy` (the frame's busy flag, when
// given) is 1 while the table is read and gets its earlier value back
// afterwards: 0 for a compile of its own, still 1 inside a transmit.
ItemFileEnvironment LinkItemFileEnvironment(CBoardProtocol& protocol, std::string machDir, ChunkPacker pack,
                                            int* busy);

// The board's folder: machDir followed by the machine number.
std::string BoardFolder(const ItemFileEnvironment& env);

// Writes the container at `path` and the item board files; fills `members`
// (working index, used numbers, delete list, highest number, the
// container's digest) for the transfer. False on every failure (shown as
// the compile shows them) and when the user declines to format the board.
// The board folder is this run's alone from here on
// (`members.m_boardFolderUse`, until the caller lets it go after the
// transfer): a compile or transmit of another run on the same folder is
// refused meanwhile, saying so.
bool CompileScenarioItemFiles(std::span<const ScenarioItem> items, const std::string& path, int imageFormat,
                              const CompileEnvironment& env, const ItemFileEnvironment& boardEnv,
                              CompileMembers& members, ContainerResult* result = nullptr);

} // namespace orvix
