// Small helpers shared by the fuzz targets: taking typed values off the
// front of an input, and a private temporary folder for targets whose entry
// point reads or writes files.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>

namespace orvix::fuzz {

// Takes values off the front of the input; once it is used up every value
// is 0 and every byte run empty.
class InputTaker {
public:
    InputTaker(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    uint32_t U32() { return U16() | (uint32_t(U16()) << 16); }
    // A value in [0, count) (count > 0).
    uint32_t Below(uint32_t count) { return count <= 256 ? Byte() % count : U32() % count; }
    // Up to `max` bytes, the length taken from the input first.
    std::span<const uint8_t> Bytes(size_t max) {
        const size_t want = std::min<size_t>(U16(), max);
        const size_t n = std::min(want, Left());
        std::span<const uint8_t> out(m_data + m_pos, n);
        m_pos += n;
        return out;
    }
    std::span<const uint8_t> Rest() {
        std::span<const uint8_t> out(m_data + m_pos, Left());
        m_pos = m_size;
        return out;
    }
    size_t Left() const { return m_size - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A folder of this process below the system's temporary folder, removed at
// exit. Clear() empties it between inputs.
class ScratchFolder {
public:
    ScratchFolder() {
        m_path = std::filesystem::temp_directory_path() /
                 ("orvix-fuzz-" + std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::create_directories(m_path, ec);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }
    void Clear() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }
    // Writes `bytes` as the file `name` in the folder and returns its path.
    std::string Write(const std::string& name, std::span<const uint8_t> bytes) const {
        const std::filesystem::path p = m_path / name;
        std::ofstream(p, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

private:
    std::filesystem::path m_path;
};

// One folder for the whole run (libFuzzer calls the target many times).
inline const ScratchFolder& Scratch() {
    static const ScratchFolder folder;
    return folder;
}

}  // namespace orvix::fuzz
