/*
 * Decides whether a path leads to a usable picture and reports its size and frame count, or an
 * error text that begins with the path. IsKif picks the route: a ".kif" is size-checked, read,
 * inflated and decoded as BMP, while other files go straight to Picture::Load. Both routes fill
 * the same Picture, from which the result is read at the end; a failure returns early with valid
 * still false.
 */
#include "picture_classify.h"

#include "container.h"
#include "platform/file_io.h"
#include "platform/picture.h"
#include "platform/reasons.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <system_error>
#include <vector>

namespace orvix {

namespace {

bool IsKif(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: in "a.kif/photo" the dot is at 1 and
    // the slash at 5, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".kif";
}

} // namespace

PictureClass LoadAndClassify(const std::string& path) {
    PictureClass out;
    Picture picture;
    std::string error;
    if (IsKif(path)) {
        std::vector<uint8_t> packed;
        uint64_t size = 0;
        std::string why;
        const int fd = OpenRegularFile(path, size, &why);
        if (fd < 0) {
            out.error = path + ": " + why;
            return out;
        }
        ::close(fd);
        // The 64 in the message is written out and has to follow kMaxKifFileBytes.
        if (size > kMaxKifFileBytes) {
            out.error = path + ": " + ReasonText(Reason::FileLargerThanMiB, {64});
            return out;
        }
        if (!ReadWholeFile(path, packed, kMaxKifFileBytes, &why)) {
            out.error = path + ": " + why;
            return out;
        }
        std::vector<uint8_t> bmp;
        const ContainerResult r = InflateContainer(packed, bmp);
        if (r < 0) {
            out.error = path + ": " + ContainerResultText(r);
            return out;
        }
        if (!picture.DecodeBmp(bmp, &error)) {
            out.error = path + ": " + (error.empty() ? ReasonText(Reason::NotAPicture) : error);
            return out;
        }
    } else if (!picture.Load(path, &error)) {
        out.error = path + ": " + (error.empty() ? ReasonText(Reason::NotAPicture) : error);
        return out;
    }
    out.valid = picture.IsValid();
    if (!out.valid) {
        out.error = path + ": " + ReasonText(Reason::NotAPicture);
        return out;
    }
    out.frames = picture.FrameCount();
    out.width = static_cast<int>(picture.Width());
    out.height = static_cast<int>(picture.Height());
    return out;
}

} // namespace orvix
