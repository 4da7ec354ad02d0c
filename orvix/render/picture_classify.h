// Loading a picture file the way the editor's Insert commands and the
// item editor do: the program's own compressed ".kif" pictures are read
// whole, unpacked and decoded as BMP; everything else is decoded by its
// content, whatever its name. The result says whether it is a picture and
// how many frames it has (more than one makes an animation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvix {

// A ".kif" larger than this is refused before it is read.
inline constexpr uint64_t kMaxKifFileBytes = uint64_t(64) << 20;

struct PictureClass {
    bool valid = false;
    size_t frames = 0;
    int width = 0, height = 0;
    std::string error;  // why it is not a picture (UTF-8, names the file)
};

// `pathUtf8` is read from disk; the decision uses the lower-case
// extension only to recognise ".kif".
PictureClass LoadAndClassify(const std::string& pathUtf8);

} // namespace orvix
