// Whole-file reading and atomic replacement of a file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvix {

// Reads the whole regular file at `path` into `out`; false (out empty) when
// it cannot be opened or read, or is larger than `maxBytes`. When `error` is
// given it receives a short English reason.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out,
                   uint64_t maxBytes = UINT64_MAX, std::string* error = nullptr);

// Writes `data` to a temporary file in the target's folder, flushes it to the
// disk and renames it over `path`. On any failure the temporary file is
// removed and the old file at `path` stays as it was.
bool WriteFileAtomic(const std::string& path, std::span<const uint8_t> data, std::string* error = nullptr);
bool WriteFileAtomic(const std::string& path, const std::string& data);
// The same for a file the program makes only to read again soon (a picture
// drawn for a compile): renamed over `path` whole, but not flushed, since
// nothing is lost when a crash takes it.
bool WriteTemporaryFile(const std::string& path, std::span<const uint8_t> data, std::string* error = nullptr);

} // namespace orvix
