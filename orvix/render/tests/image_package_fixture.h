// Image packages (".kep") built byte by byte for tests: header, name,
// index table, then per image its first and second version.
#pragma once

#include "orvix/render/image_package.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvix {

struct TestImage {
    uint16_t width, height;
    std::vector<uint16_t> pixels; // top row first
};

inline void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// Builds a package: header, name, index table, then per image its first and
// second version (the second here is the first one transposed in size).
inline std::vector<uint8_t> BuildPackage(uint16_t key, const std::string& name,
                                  const std::vector<std::pair<TestImage, TestImage>>& images) {
    std::vector<uint8_t> f(32, 0);
    Put16(f, 0, kImagePackageMagic);
    Put16(f, 2, key);
    Put16(f, 16, 32);
    for (char ch : name) f.push_back(static_cast<uint8_t>(ch));
    f.push_back(0);
    while (f.size() % 4) f.push_back(0);
    const size_t index = f.size();
    Put16(f, 18, static_cast<uint32_t>(index));
    Put16(f, 20, static_cast<uint32_t>(images.size()));
    f.resize(index + 8 * images.size(), 0);
    for (size_t i = 0; i < images.size(); ++i) {
        for (int version = 0; version < 2; ++version) {
            const TestImage& img = version == 0 ? images[i].first : images[i].second;
            const size_t at = f.size();
            Put32(f, index + 8 * i + 4 * version, static_cast<uint32_t>(at));
            f.resize(at + 16 + img.pixels.size() * 2, 0);
            Put16(f, at + 6, img.width);
            Put16(f, at + 8, img.height);
            Put32(f, at + 12, static_cast<uint32_t>(img.pixels.size() * 2));
            for (size_t k = 0; k < img.pixels.size(); ++k) Put16(f, at + 16 + 2 * k, img.pixels[k]);
        }
    }
    Put32(f, 4, static_cast<uint32_t>(f.size()));
    return f;
}

} // namespace orvix
