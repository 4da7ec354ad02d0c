/*
 * Gives readers access by offset to a scenario file, whether its bytes sit in memory or behind an
 * open descriptor, and adds helpers for colours, padding and file names. Open picks the form by
 * size, Read serves both under one bounds check, and NextData finds where a hole ends in a file
 * kept open.
 */
#include "orvix/model/scenario_format.h"

#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/system_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orvix {

// Closes the descriptor when the last ScenarioBytes sharing it goes. Copying is deleted because
// two owners would close the same number twice.
struct ScenarioBytes::OpenFile {
    int fd = -1;
    explicit OpenFile(int f) : fd(f) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// Resets the source to an empty file of size 0; a defaulted move would leave its flag, view and
// size behind. The move constructor relies on this too.
ScenarioBytes& ScenarioBytes::operator=(ScenarioBytes&& other) noexcept {
    if (this == &other) return *this;
    m_own = std::move(other.m_own);  // the buffer moves with its bytes
    m_owned = other.m_owned;
    m_view = other.m_view;
    m_size = other.m_size;
    m_file = std::move(other.m_file);
    other.m_own.clear();
    other.m_owned = false;
    other.m_view = {};
    other.m_size = 0;
    return *this;
}

bool ScenarioBytes::Open(const std::string& path, ScenarioBytes& out, std::string* error, uint64_t holdWhole) {
    // Cleared first and filled only at the end, so a failed open leaves an empty object.
    out = ScenarioBytes();
    uint64_t size = 0;
    const int fd = OpenRegularFile(path, size, error);
    if (fd < 0) return false;
    auto file = std::make_shared<const OpenFile>(fd);
    ScenarioBytes opened;
    opened.m_size = size;
    opened.m_file = file;
    if (size <= holdWhole) {
        std::vector<uint8_t> whole(static_cast<size_t>(size));
        // Nothing is held yet, so this Read goes to the descriptor, which closes on return once
        // opened.m_file is reset.
        if (!opened.Read(0, whole, error)) return false;
        opened.m_own = std::move(whole);
        opened.m_owned = true;
        opened.m_file.reset();
    }
    out = std::move(opened);
    return true;
}

uint64_t ScenarioBytes::NextData(uint64_t offset) const {
    if (!m_file || offset >= m_size || offset < held().size()) return offset;
    // This moves the file position shared by all copies, which does no harm because Read uses
    // pread with its own offsets.
    const off_t data = ::lseek(m_file->fd, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return std::min<uint64_t>(static_cast<uint64_t>(data), m_size);
    // No data after `offset`: the rest is a hole. Any other failure (a file
    // system without holes) says nothing.
    return errno == ENXIO ? m_size : offset;
}

bool ScenarioBytes::Read(uint64_t offset, std::span<uint8_t> dst, std::string* error) const {
    // Subtracting avoids a sum that could wrap. With size 100 and offset 90, 10 bytes pass and 11
    // fail.
    if (offset > m_size || dst.size() > m_size - offset) {
        if (error) *error = ReasonText(Reason::FileShorterThanItSays);
        return false;
    }
    const std::span<const uint8_t> bytes = held();
    if (offset + dst.size() <= bytes.size()) {
        std::copy_n(bytes.data() + offset, dst.size(), dst.data());
        return true;
    }
    if (!m_file) {
        if (error) *error = ReasonText(Reason::FileShorterThanItSays);
        return false;
    }
    // pread may deliver less than asked, so the loop goes on from done; a result of 0 means the
    // file became shorter after it was opened.
    size_t done = 0;
    while (done < dst.size()) {
        const ssize_t got =
            ::pread(m_file->fd, dst.data() + done, dst.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (error) *error = got < 0 ? SystemErrorText(errno) : ReasonText(Reason::FileChangedWhileRead);
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// Example: 0xC08040 has blue 3, green 2 and red 1, giving 0x39.
uint8_t PackColour6(uint32_t c) {
    uint8_t red = static_cast<uint8_t>((c >> 6) & 3);
    uint8_t green = static_cast<uint8_t>((c >> 14) & 3);
    uint8_t blue = static_cast<uint8_t>((c >> 22) & 3);
    return static_cast<uint8_t>(blue << 4 | green << 2 | red);
}

// The lower six bits of each channel come back as zero: white packs to 0x3F and returns as
// 0xC0C0C0.
uint32_t UnpackColour6(uint8_t p) {
    uint32_t red = (p & 3u) << 6;
    uint32_t green = ((p >> 2) & 3u) << 14;
    uint32_t blue = ((p >> 4) & 3u) << 22;
    return blue | green | red;
}

// Example: length 20 with multiple 16 writes 12 bytes and returns 32.
size_t PadFile(ByteWriter& w, size_t length, size_t multiple, uint8_t fill) {
    size_t n = PadCount(length, multiple);
    for (size_t i = 0; i < n; ++i) w.u8(fill);
    return length + n;
}

std::string GetFileNameFromPath(const std::string& path) {
    size_t pos = path.find_last_of("\\/");
    if (pos == std::string::npos || pos == 0) return {};
    return path.substr(pos + 1);
}

}  // namespace orvix
