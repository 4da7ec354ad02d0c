// The simulation's movie reader: the input is a movie file (held in a
// private temporary file, as the reader takes a path) drawn as a movie item
// at its first frames, and its head as the compile parses it. A frame that
// draws has the movie's size.
#include "orvix/compiler/board_resource.h"
#include "orvix/render/item_rendering.h"
#include "tests/fuzz/support/private_input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    static fuzz::PrivateInputFile file("orvix-fuzz-movie");
    const std::string& path = file.Hold({data, size});

    std::array<uint8_t, kMovieHeadBytes> head{};
    std::memcpy(head.data(), data, std::min(size, head.size()));
    const MovieHead parsed = ParseMovieHead(head);
    (void)MovieBoardFrames(parsed);
    (void)MovieBoardDelay(parsed);

    ScenarioItem item;
    item.type = ITEM_MOVIE;
    item.tail.moviePath = path;
    ItemRenderEnvironment env;
    env.regionWidth = 64;
    env.regionHeight = 32;
    for (int frame : {0, 1, 2}) {
        Picture picture;
        const ItemRenderResult r = RenderItemPicture(item, frame, env, picture);
        if (!r.made) continue;
        if (!r.fileOk || !picture.IsValid() || size < 32) std::abort();
        if (picture.Width() != Le32(data + 8) || picture.Height() != Le32(data + 12)) std::abort();
    }
    return 0;
}
