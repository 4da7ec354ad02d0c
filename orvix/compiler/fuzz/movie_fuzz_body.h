// What the fuzzer and the corpus replay do with one input: take it as a
// movie file and render it for the board as the compile does (16-bit and
// 2-bit boards). Returns 1 when the movie rendered, 0 when it was refused.
#pragma once

#include "orvix/compiler/board_resource.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace orvix {

// The input goes to a file in a private folder of this process (an
// unguessable name, mode 0700), removed when the process ends.
inline const std::string& FuzzMovieFolder() {
    // Never destroyed, so the removal at exit still knows the name.
    static const std::string* const folder = [] {
        std::string made = (std::filesystem::temp_directory_path() / "orvix-movie-fuzz-XXXXXX").string();
        if (!::mkdtemp(made.data())) made.clear();
        return new std::string(made);
    }();
    static const bool removedAtExit = !folder->empty() && std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(*folder, ec);
    }) == 0;
    (void)removedAtExit;
    return *folder;
}

inline int FuzzMovieInput(const uint8_t* data, size_t size) {
    if (FuzzMovieFolder().empty()) return 0;
    const std::string path = FuzzMovieFolder() + "/input.kmv";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written) return 0;
    BoardResource res;
    res.kind = RES_MOVIE;
    res.key = path;
    int rendered = 1;
    for (uint16_t format : {uint16_t(16), uint16_t(2)}) {
        BoardImageHeader header;
        std::vector<uint8_t> pixels;
        std::string why;
        if (!RenderBoardResource(res, format, PictureSources{}, header, pixels, nullptr, why) ||
            pixels.size() != header.dataSize)
            rendered = 0;
    }
    std::remove(path.c_str());
    return rendered;
}

} // namespace orvix
