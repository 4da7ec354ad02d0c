// The Zalp program: packs exactly one file into a Zalp container.
//
//   zalp source [target]
//
// Without a target the target is the source with the last three characters
// of its file name replaced by "kzp" (12.knt -> 12.kzp); a file name shorter
// than three characters gets ".kzp" appended. Any other argument count, and
// "--help" alone, prints the usage text and ends with status 0. The
// container is written beside the target, flushed to the disk and renamed
// over it when whole (a new target gets 0666 less the umask, as every
// other output; a replaced one keeps its mode):
// every failure ends with a non-zero status, leaves no partial container
// behind and an existing target as it was. A target that exists and is not
// a regular file (a pipe, a device, a folder) is refused.
//
//   zalp source target --caller-flushes
//
// leaves the flush to the program that started it, which flushes many
// outputs in one pass (the board data compile): the container still takes
// the target's name only when whole, but neither its bytes nor the name are
// flushed. Only that exact third argument, after both paths, says so;
// nothing in the environment does, so a setting a user's shell happens to
// hold never drops a flush. Any other third argument prints the usage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zalp {

inline constexpr const char* kZalpProgramName = "zalp";
inline constexpr const char* kZalpBanner = "Zalp Compress ver 1.0  2004.7.8";
inline constexpr const char* kZalpUsage =
    "Usage : -option src_file [target_file]\n \t\t\t -c : Zip\n \t\t\t -d : Uncompress\n";

// The third argument that leaves the flush to the caller.
inline constexpr const char* kZalpCallerFlushesArgument = "--caller-flushes";

// Exit statuses.
inline constexpr int kZalpExitOk = 0;
inline constexpr int kZalpExitFailed = 1;

std::string DefaultTargetName(const std::string& source);

void PrintUsage(std::FILE* out);

// The length of an open file, -1 when it has none (not a regular file).
int64_t GetFileLength(int fd);

// Packs source into target; returns the exit status. The banner and the
// source line go to `out`, failures to `err`. `flush` as for PackOpenSource.
int CompressFile(const std::string& source, const std::string& target, uint32_t zalpTime,
                 std::FILE* out, std::FILE* err, bool flush = true);

// The part of CompressFile after the source is open: packs into a new file
// beside the target (refusing the source itself and a target that is no
// regular file) and renames it over the target; on any failure the new file
// is removed and the target left as it was. `sourceName` is the path
// whose base name is stored. With `flush` the container is on the disk
// before it takes the target's name, and the name is flushed too; without
// it the caller flushes both.
int PackOpenSource(int sourceFd, uint64_t measuredLength, const std::string& sourceName,
                   const std::string& target, uint32_t zalpTime, std::FILE* err, bool flush = true);

// Removes the files this process is writing beside their targets and has
// not yet renamed into place; for a program ended by a signal (the zalp
// program's own handler, or an end-signal watcher where the writer runs in
// process). Safe in a signal handler. A pack still running afterwards fails.
void RemovePendingFiles();

// The whole program after start-up.
int RunZalp(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

} // namespace zalp
