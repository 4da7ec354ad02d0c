#include "orvix/model/scenario_format.h"

#include "platform/file_io.h"

namespace orvix {

bool ScenarioHeadIsEnough(std::vector<uint8_t>& head, uint64_t size) {
    // Seventeen bytes: the header, and one more so that a head handed on in
    // place of a longer file never equals a length word of 16.
    if (size <= head.size() || (head[0] | head[1] << 8) != SCENARIO_MAGIC) return true;
    const uint32_t total = head[4] | head[5] << 8 | head[6] << 16 | uint32_t(head[7]) << 24;
    if (total != size) {
        head.resize(total == kScenarioFileHeaderSize ? kScenarioFileHeaderSize + 1 : kScenarioFileHeaderSize);
        return true;
    }
    return false;
}

bool ReadScenarioFileBytes(const std::string& path, std::vector<uint8_t>& out, std::string* error) {
    uint64_t size = 0;
    if (!ReadFileHead(path, out, kScenarioHeadBytes, size, error)) return false;
    if (ScenarioHeadIsEnough(out, size)) return true;
    return ReadWholeFile(path, out, size, error);
}

uint8_t PackColour6(uint32_t c) {
    uint8_t red = static_cast<uint8_t>((c >> 6) & 3);
    uint8_t green = static_cast<uint8_t>((c >> 14) & 3);
    uint8_t blue = static_cast<uint8_t>((c >> 22) & 3);
    return static_cast<uint8_t>(blue << 4 | green << 2 | red);
}

uint32_t UnpackColour6(uint8_t p) {
    uint32_t red = (p & 3u) << 6;
    uint32_t green = ((p >> 2) & 3u) << 14;
    uint32_t blue = ((p >> 4) & 3u) << 22;
    return blue | green | red;
}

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
