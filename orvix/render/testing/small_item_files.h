// Small files the item tests insert: a built-in image package and a movie,
// written from their layouts.
#pragma once

#include "orvix/render/image_package.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvix::test {

inline void PutLe16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
inline void PutLe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A built-in image package of key 7 named "signs" with three 4 x 2
// pictures.
inline std::vector<uint8_t> SmallImagePackage() {
    std::vector<uint8_t> f(32, 0);
    PutLe16(f, 0, kImagePackageMagic);
    PutLe16(f, 2, 7);
    PutLe16(f, 16, 32);
    for (char ch : std::string("signs")) f.push_back(static_cast<uint8_t>(ch));
    f.push_back(0);
    while (f.size() % 4) f.push_back(0);
    const size_t index = f.size();
    PutLe16(f, 18, static_cast<uint32_t>(index));
    PutLe16(f, 20, 3);
    f.resize(index + 8 * 3, 0);
    for (size_t i = 0; i < 3; ++i)
        for (int version = 0; version < 2; ++version) {
            const size_t at = f.size();
            PutLe32(f, index + 8 * i + 4 * version, static_cast<uint32_t>(at));
            f.resize(at + 16 + 4 * 2 * 2, 0x11);
            PutLe16(f, at + 6, 4);
            PutLe16(f, at + 8, 2);
            PutLe32(f, at + 12, 16);
        }
    PutLe32(f, 4, static_cast<uint32_t>(f.size()));
    return f;
}

// A movie of one 2 x 2 frame: magic, its own length, the frame's offset at
// 32, there a 16-byte header and 5-6-5 pixels.
inline std::vector<uint8_t> SmallMovie() {
    std::vector<uint8_t> movie(60, 0);
    movie[0] = 'k', movie[1] = 'm', movie[2] = 'v', movie[3] = 1;
    PutLe32(movie, 4, 60);
    PutLe32(movie, 32, 36);
    PutLe16(movie, 36 + 6, 2);
    PutLe16(movie, 36 + 8, 2);
    PutLe32(movie, 36 + 12, 8);
    return movie;
}

} // namespace orvix::test
