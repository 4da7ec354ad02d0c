// The embedded files of a scenario as the writer stores them, read from the
// disk: pictures as packed DIBs at their own bit depth, ".kif" pictures as
// they are, animations and movies byte for byte.
//
// A path in a scenario file or on the clipboard is outside input, so a raw
// file is embedded only when its content fits its kind: a GIF signature for
// an animation, the movie header for a movie. Anything else counts as
// missing, so a received scenario cannot make the next save embed an
// arbitrary local file.
#pragma once

#include "orvix/files/scenario_file.h"

namespace orvix {

class FileResourceSource : public IResourceSource {
public:
    bool Load(const ResourceKey& key, EmbeddedResource& out) override;
    // Raw files are judged by their first bytes and length, without
    // reading them whole; pictures are decoded.
    bool Embeds(const ResourceKey& key) override;
};

// Content checks of the raw kinds: a GIF signature; the movie header
// ("kmv" 0x01, then the file's own length as a u32).
bool LooksLikeGif(std::span<const uint8_t> data);
bool LooksLikeMovie(std::span<const uint8_t> data);

}  // namespace orvix
