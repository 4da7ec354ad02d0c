// Chunked board data: the compiled container cut into 32 KB pieces
// "ksd%04d.ksd" in the chunk folder, each packed on its own to
// "ksd%04d.kzp", with one ChunkRecord per piece that the chunk transfer
// sends ahead of its data.
#pragma once

#include "orvix/model/compile_services.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orvix {

// Packs one data file (whose bytes are also given) into its ".kzp" beside
// it; true and the packed path when the packed file is there and complete.
using ChunkPacker =
    std::function<bool(const std::string& dataPath, std::span<const uint8_t> bytes, std::string& packedPath)>;

struct ChunkEnvironment {
    std::string chunkFolder;  // ends in a separator
    ChunkPacker pack;         // e.g. the compressor program through CBuildTools
    int blockSize = 512;      // the link's block size
    std::function<void()> clearBusy;  // a cancel ends every wait of the link
    bool showProgress = true;
};

// The chunk files' names: chunk 12 is "ksd0012.ksd" and "ksd0012.kzp".
std::string ChunkFileName(int n, const char* extension);

// Cuts and packs. Returns the sum of the records' blocks; 0 on failure,
// cancel and for an empty container. *totalSize gets the container's size
// as soon as it is open. Failures are shown; records appended so far stay.
int SplitScenarioChunks(std::vector<ChunkRecord>& records, const std::string& containerPath, int* totalSize,
                        const ChunkEnvironment& env);

// Packs a file with Zalp's writer in this process (the same bytes the
// compressor program writes, flushed before they take the packed file's
// name; a failed pack leaves an old packed file as it was).
bool PackInProcess(const std::string& dataPath, std::string& packedPath);
// A chunk packer that writes the compressor's container from the bytes in
// memory, byte for byte what Zalp's writer makes of the file, reusing one
// deflate engine for every chunk. Each packed file is written beside and
// renamed into place whole; `flushed` flushes it to the disk first, for a
// packed file that is kept (the transmit's). Without it the caller flushes
// the files itself in one pass (item files) or they are made again on every
// run (chunks).
ChunkPacker InProcessPacker(bool flushed = false);
// A chunk packer that runs the compressor program at `compressorPath`.
// With `flushed` (the default: every caller but the item-file compile
// keeps the packed file as the compressor leaves it) the compressor
// flushes each packed file; without it the caller flushes them in one pass.
ChunkPacker CompressorPacker(const std::string& compressorPath, bool flushed = true);

} // namespace orvix
