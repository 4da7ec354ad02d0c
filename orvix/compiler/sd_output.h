// The SD-card output: the open scenario written onto a card for boards that
// play from it. Every picture (texts and character lines included) becomes
// an unpacked item file "eRes/<n>.knt" numbered from 24 with a counter of
// its own; the scenario container (trailer "RESM" = next number - 23) is
// written in the program folder, packed, and copied to "<card>orvix.kzp"
// through a file beside it that is synced, size-checked and renamed over
// the old one only when complete. Headless; the frame's OnSdOutput asks for
// the card and shows the result.
#pragma once

#include "orvix/compiler/chunks.h"
#include "orvix/compiler/scenario_compile.h"

#include <span>
#include <string>

namespace orvix {

inline constexpr int kFirstSdFileNumber = 24;
inline constexpr const char* kSdFolderName = "eRes";
inline constexpr const char* kSdPackedName = "orvix.kzp";
// The outcome of a card output as the person reads it, in the interface
// language; CouldNotCreateText names the folder or file.
std::string SdOutputSuccessText();
std::string SdOutputFailureText();
std::string CouldNotCreateText(const std::string& path);

struct SdOutputJob {
    std::span<const ScenarioItem> items;
    std::string cardRoot;       // the card's mount point, ending in a separator
    std::string containerPath;  // the unpacked container (program folder + its name)
    ChunkPacker pack;           // the compressor program, or Zalp in process
    CompileEnvironment env;
};

enum class SdOutputCode {
    Ok,
    CannotCreateFolder,     // "<card>eRes/": CouldNotCreateText
    CannotCreateContainer,  // the container: CouldNotCreateText
    Failed,                 // an item, the pack or the copy failed
    Cancelled,
};

struct SdOutputResult {
    SdOutputCode code = SdOutputCode::Ok;
    std::string path;     // the folder or file that could not be created
    std::string message;  // what failed and why, in the interface language
    int files = 0;        // item files written, 24 .. 23 + files
    uint64_t packedBytes = 0;
};

SdOutputResult WriteSdCard(const SdOutputJob& job);

// Shows the result: the success text, CouldNotCreateText with the path and
// the system's reason, the failure text with what failed and why; nothing
// for a cancel.
void ShowSdOutputResult(const SdOutputResult& result);

// Copies `from` to `to` through a file beside `to`: every write checked,
// synced, the size compared, then renamed over `to`. On failure the old
// `to` stays and nothing else is left. Refuses (false) when the target's
// file system has not room for the copy.
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& why);

} // namespace orvix
