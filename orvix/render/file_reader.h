// A regular file opened for reads at given offsets (packages, movies),
// every read checked against the file's length.
#pragma once

#include "platform/file_io.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace orvix {

// Closed when it goes out of scope. Each reader opens its own stream, so
// readers on several threads never share a file position.
class FileReader {
public:
    // A pipe or device at the path is refused at once, never waited on.
    explicit FileReader(const std::string& path) : m_file(OpenRegularFileStream(path, &m_size)) {}
    ~FileReader() {
        if (m_file) std::fclose(m_file);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    uint64_t Size() const { return m_size; }
    // Reads exactly n bytes at offset; false when they are not all there.
    bool ReadAt(uint64_t offset, void* out, size_t n) {
        if (!m_file || offset > m_size || n > m_size - offset) return false;
        return fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, n, m_file) == n;
    }

private:
    uint64_t m_size = 0;
    std::FILE* m_file = nullptr;
};

} // namespace orvix
