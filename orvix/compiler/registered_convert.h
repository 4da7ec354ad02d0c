// Turning a registered scenario into board data without touching the open
// one: the file is read into an item array of its own (embedded pictures
// that are missing at their paths go to "temp/" below the work folder, or
// below a folder of the run in the system's temporary folder when the code
// page of item paths cannot hold the work folder's path;
// movies and ".kif" pictures are read and converted as the compile does),
// compiled as a single container and packed. Each entry has its own pack
// files, "reg<id>.rs1" and "reg<id>.kzp", and a side record "reg<id>.inf"
// of what they were built from (the scenario's path and time, the board's
// format, the panel and module sizes); any difference rebuilds, so two
// scenarios of one title never share data and a board of another format
// gets its own pixels.
#pragma once

#include "orvix/compiler/chunks.h"
#include "orvix/compiler/direct_scenario_list.h"
#include "orvix/compiler/scenario_compile.h"
#include "orvix/model/scenario_item.h"

#include <string>
#include <vector>

namespace orvix {

// Reads the scenario at `path` into `items` (emptied first). The result is
// the reader's ScenarioReadResult (0 = read); `why` says what failed.
// `imageFormat`, when given, receives the format the scenario was made for.
int ReadStoredScenario(const std::string& path, const std::string& workFolder, std::vector<ScenarioItem>& items,
                       std::string& why, int* imageFormat = nullptr);

// The single container of `items` at `target` for a board of
// `imageFormat`, with the editor's sizes; no progress window.
bool WriteRegisteredBoardFile(const std::vector<ScenarioItem>& items, const std::string& target, int imageFormat,
                              const CompileEnvironment& env, std::string& why);

// What a pack was built from; one field list for its reader and writer.
struct RegisteredBuild {
    std::string source;
    std::string sourceTime;  // FileModifiedText of the source
    int imageFormat = 0;
    int panelX = 0, panelY = 0, moduleX = 0, moduleY = 0;
    bool operator==(const RegisteredBuild&) const = default;
};
std::string FormatRegisteredBuild(const RegisteredBuild& build);
bool ParseRegisteredBuild(const std::string& text, RegisteredBuild& build);

struct RegisteredPackPaths {
    std::string container, packed, record;
};
RegisteredPackPaths PackPathsOf(const std::string& workFolder, int id);

inline constexpr int kScenarioOwnFormat = 0;

enum class RegisteredPackResult { Reused, Rebuilt, ReadFailed, ConvertFailed, PackFailed };

// Makes sure the entry's pack is current for this board: rebuilds (read,
// convert, pack, record) when the entry's time differs from the file's,
// the pack or its record is missing, or the record differs; otherwise
// leaves it. *packed receives the packed file's path on Reused/Rebuilt.
// A `boardFormat` of 0 (kScenarioOwnFormat: a board whose settings could
// not be read) builds for the format the scenario itself was made for.
RegisteredPackResult PrepareRegisteredPack(const DirectScenarioEntry& entry, const std::string& workFolder,
                                           int boardFormat, const CompileEnvironment& env, const ChunkPacker& pack,
                                           std::string& packed, std::string& why);

} // namespace orvix
