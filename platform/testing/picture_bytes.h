// Bytes the picture tests compare: a file whole, and a frame's pixels in
// the order an independent decoder (Pillow) gives them.
#pragma once

#include "platform/picture.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace orvix::test {

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Top-first RGB bytes of one frame, as Pillow gives them.
inline std::vector<uint8_t> Rgb(const Picture& p) {
    std::vector<uint8_t> v;
    v.reserve(size_t(p.Width()) * p.Height() * 3);
    for (uint32_t y = 0; y < p.Height(); ++y) {
        const uint8_t* row = p.RowFromTop(y);
        for (uint32_t x = 0; x < p.Width(); ++x) {
            v.push_back(row[3 * x + 2]);
            v.push_back(row[3 * x + 1]);
            v.push_back(row[3 * x]);
        }
    }
    return v;
}

} // namespace orvix::test
