// Thumbnails of a picture folder, from memory as the list decodes them: a
// movie's first frame (".kmv") and a compressed picture (".kif"), then the
// canvas each is drawn on. A movie frame that decodes lies inside the file.
#include "orvix/render/thumbnail_source.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    const std::span<const uint8_t> bytes(data, size);
    static const Picture placeholder = ThumbnailPlaceholder();
    Picture movie;
    if (DecodeMovieFrame(bytes, movie)) {
        if (!movie.IsValid() || uint64_t(movie.Width()) * movie.Height() * 2 + 16 > size) std::abort();
        const Picture canvas = MakeThumbnailCanvas(movie, &placeholder, 48, 36);
        if (canvas.Width() != 48 || canvas.Height() != 36) std::abort();
    }
    Picture picture;
    if (DecodeCompressedPicture(bytes, picture)) {
        if (!picture.IsValid()) std::abort();
        const Picture canvas = MakeThumbnailCanvas(picture, nullptr, 40, 40);
        if (canvas.Width() != 40 || canvas.Height() != 40) std::abort();
    }
    return 0;
}
