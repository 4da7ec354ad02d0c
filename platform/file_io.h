// Whole-file reading and atomic replacement of a file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvix {

// Reads the whole file at `path` into `out`; false (out empty) when it cannot
// be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// Writes `data` to a temporary file in the target's folder, flushes it to the
// disk and renames it over `path`. On any failure the temporary file is
// removed and the old file at `path` stays as it was.
bool WriteFileAtomic(const std::string& path, std::span<const uint8_t> data);
bool WriteFileAtomic(const std::string& path, const std::string& data);

} // namespace orvix
