// Private temporary places for fuzz bodies whose entry point reads a path:
// made once per process under names nobody can guess (0600 / 0700) in the
// system's temporary folder, rewritten for each input, removed at exit.
#pragma once

#include "platform/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace orvix::fuzz {

inline std::string SystemTempFolder() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : p.string();
}

// One file that holds the current input.
class PrivateInputFile {
public:
    explicit PrivateInputFile(const std::string& stem) {
        m_fd = CreatePrivateFile(stem, m_path, nullptr, SystemTempFolder());
        if (m_fd < 0) std::abort();
    }
    ~PrivateInputFile() {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    PrivateInputFile(const PrivateInputFile&) = delete;
    PrivateInputFile& operator=(const PrivateInputFile&) = delete;
    // The file now holds exactly `bytes`; returns its path.
    const std::string& Hold(std::span<const uint8_t> bytes) {
        if (::ftruncate(m_fd, 0) != 0) std::abort();
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
        return m_path;
    }
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// One folder for what an entry point writes beside its work (ends in '/').
class PrivateWorkFolder {
public:
    explicit PrivateWorkFolder(const std::string& stem) {
        m_path = CreatePrivateFolder(stem, nullptr, SystemTempFolder());
        if (m_path.empty()) std::abort();
    }
    ~PrivateWorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    PrivateWorkFolder(const PrivateWorkFolder&) = delete;
    PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;
    // Empties the folder between inputs.
    void Clear() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace orvix::fuzz
