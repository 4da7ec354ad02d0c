/*
 * Lists the picture and movie files of a folder, decodes a chosen one into a Picture and draws it
 * onto a thumbnail canvas. The folder scan and the loader both go by the lower-cased extension:
 * the scan uses it to filter names, the loader to pick a decoder. Movies are cut down to their
 * first frame before decoding, and compressed pictures are unpacked, decoded and then jittered.
 * The canvas step is separate: it takes an already decoded picture and lays it over an optional
 * placeholder. No function keeps changing state between calls, and a file that fails is reported
 * by a false result.
 */
#include "thumbnail_source.h"

#include "container.h"
#include "file_reader.h"
#include "orvix/model/editor_geometry.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>

namespace orvix {

namespace fs = std::filesystem;

namespace {

std::string LowerExtension(const std::string& name) {
    // The last dot counts, so "a.b.PNG" gives ".png". LoadThumbnailPicture passes a whole path; a
    // dot found only in a folder name gives text with a separator in it, which matches no known
    // kind.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string e = name.substr(dot);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// Reads four bytes, lowest first. The span does not check its index, so callers must have made
// sure that at + 3 lies inside it.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Copies `src` stretched (nearest pixel) into the rectangle of `dst`.
void StretchInto(const Picture& src, Picture& dst, int x, int y, int w, int h) {
    if (!src.IsValid() || w <= 0 || h <= 0) return;
    for (int dy = 0; dy < h; ++dy) {
        const int ty = y + dy;
        // Target rows and columns outside `dst` are skipped, so the rectangle may hang over its
        // edges.
        if (ty < 0 || ty >= static_cast<int>(dst.Height())) continue;
        // Rounds down, so the result stays below the source height for every dy < h: 3 source rows
        // drawn into h = 2 use rows 0 and 1. The 64-bit product cannot overflow before the
        // division.
        const uint32_t sy = static_cast<uint32_t>(uint64_t(dy) * src.Height() / h);
        const uint8_t* srow = src.RowFromTop(sy);
        uint8_t* drow = dst.RowFromTop(static_cast<uint32_t>(ty));
        for (int dx = 0; dx < w; ++dx) {
            const int tx = x + dx;
            if (tx < 0 || tx >= static_cast<int>(dst.Width())) continue;
            const uint32_t sx = static_cast<uint32_t>(uint64_t(dx) * src.Width() / w);
            std::copy_n(srow + sx * 3, 3, drow + tx * 3);
        }
    }
}

} // namespace

const std::vector<std::string>& PictureFileExtensions() {
    static const std::vector<std::string> kinds = {
        ".bmp", ".jpg", ".gif", ".kif", ".jpeg", ".png", ".tif", ".tiff", ".jp2", ".j2k", ".jpc", ".j2c",
        ".tga", ".pcx", ".ico", ".ppm", ".pgm", ".pbm", ".pnm", ".wbmp", ".ras",
    };
    return kinds;
}

bool PictureNameLess(const std::string& a, const std::string& b) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            // Two numbers: by value (leading zeros aside), then the one
            // with fewer leading zeros first.
            size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            // Leading zeros are skipped but the last digit is kept, so "000" is compared as "0"
            // and not as an empty run.
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // digit by digit. Nothing is converted to an integer, so a run of any length works: in
            // "p2" and "p10" the lengths 1 and 2 decide.
            if (ei - si != ej - sj) return ei - si < ej - sj;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0;
            if (ei - i != ej - j) return ei - i < ej - j;
            i = ei;
            j = ej;
            continue;
        }
        const auto ca = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(a[i])));
        const auto cb = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(b[j])));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // One name is used up and the other is not: the shorter goes first.
    if ((i < a.size()) != (j < b.size())) return j < b.size();
    // Names that differ only in case get here. Comparing bytes gives them a fixed order, so
    // sorting does not depend on the order the folder was read in.
    return a < b;
}

bool ScanPictureFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    const std::vector<std::string>& kinds = PictureFileExtensions();
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder.empty() ? std::string(".") : folder), ec);
    if (ec) return false;
    std::vector<std::string> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const std::string name = it->path().filename().native();
        if (name.empty() || name[0] == '.') continue;
        std::error_code sec;
        // Symbolic links are followed, so a link to a picture is listed. An entry whose type
        // cannot be read is skipped without failing the whole scan.
        if (!it->is_regular_file(sec) || sec) continue;
        const std::string ext = LowerExtension(name);
        // ".kmv" is not among PictureFileExtensions, so it is tested by itself.
        if (ext != ".kmv" && std::find(kinds.begin(), kinds.end(), ext) == kinds.end()) continue;
        found.push_back(name);
    }
    std::sort(found.begin(), found.end(), PictureNameLess);
    names = std::move(found);
    return true;
}

bool DecodeMovieFrame(std::span<const uint8_t> file, Picture& out) {
    // The offset field takes bytes 32 to 35, so 36 bytes are the least that can be read.
    if (file.size() < 36) return false;
    if (file[0] != 0x6B || file[1] != 0x6D || file[2] != 0x76 || file[3] != 0x01) return false;
    // Kept in 64 bits so that adding the header and the frame size to a value near the 32-bit
    // limit cannot wrap round and pass the range checks.
    const uint64_t offset = U32(file, 32);
    if (offset + 16 > file.size()) return false;
    const uint32_t width = U16(file, offset + 6), height = U16(file, offset + 8);
    const uint64_t size = U32(file, offset + 12);
    if (offset + 16 + size > file.size()) return false;
    // Together with the check above, this keeps each pixel read inside the file: a 4 x 2 frame
    // needs 16 bytes. A larger stored size is accepted and the surplus ignored.
    if (width == 0 || height == 0 || uint64_t(width) * height * 2 > size) return false;
    if (!out.Create(width, height)) return false;
    size_t at = offset + 16;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = out.RowFromTop(y);
        for (uint32_t x = 0; x < width; ++x, at += 2) {
            const uint16_t v = U16(file, at);
            // The lowest five bits go to the first byte of the pixel. Shifting leaves the low bits
            // zero, so 0xFFFF becomes 248, 252, 248 and not full white.
            row[x * 3 + 0] = static_cast<uint8_t>((v & 0x1F) << 3);
            row[x * 3 + 1] = static_cast<uint8_t>(((v >> 5) & 0x3F) << 2);
            row[x * 3 + 2] = static_cast<uint8_t>(((v >> 11) & 0x1F) << 3);
        }
    }
    return true;
}

void JitterPicture(Picture& picture, int radius) {
    if (!picture.IsValid() || radius <= 0) return;
    const int w = static_cast<int>(picture.Width()), h = static_cast<int>(picture.Height());
    // Pixels are taken from this copy; reading from `picture` itself would move pixels that had
    // already been moved.
    const Picture source = picture;
    std::minstd_rand rng(12345);
    std::uniform_int_distribution<int> d(-radius, radius);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = picture.RowFromTop(static_cast<uint32_t>(y));
        for (int x = 0; x < w; ++x) {
            // Clamping repeats the border pixels: at x = 0 a draw of -2 still takes column 0. Each
            // pixel uses two draws, across and then down, and changing that order changes the look
            // of each jittered picture.
            const int sx = std::clamp(x + d(rng), 0, w - 1);
            const int sy = std::clamp(y + d(rng), 0, h - 1);
            std::copy_n(source.RowFromTop(static_cast<uint32_t>(sy)) + sx * 3, 3, row + x * 3);
        }
    }
}

bool DecodeCompressedPicture(std::span<const uint8_t> file, Picture& out) {
    std::vector<uint8_t> bmp;
    if (InflateContainer(file, bmp) != CONTAINER_OK) return false;
    if (!out.DecodeBmp(bmp)) return false;
    JitterPicture(out, 2);
    return true;
}

namespace {

// The first frame of a movie file read by itself: the head, the frame's
// header and its pixels, never the rest of the file. A frame above
// kMaxThumbnailFileBytes of pixels gets no thumbnail.
bool LoadMovieThumbnail(const std::string& path, Picture& out) {
    FileReader file(path);
    if (!file.IsOpen()) return false;
    // The same layout DecodeMovieFrame reads, with the frame moved to
    // offset 36.
    std::vector<uint8_t> part(36 + 16);
    if (!file.ReadAt(0, part.data(), 36)) return false;
    const uint64_t offset = U32(part, 32);
    if (!file.ReadAt(offset, part.data() + 36, 16)) return false;
    const uint64_t pixels = uint64_t(U16(part, 36 + 6)) * U16(part, 36 + 8) * 2;
    const uint64_t stored = U32(part, 36 + 12);
    // The cap is checked before the buffer grows, so the sizes in the file cannot force a huge
    // allocation. A frame of 8192 x 4096 needs exactly 64 MiB and still passes.
    if (pixels > kMaxThumbnailFileBytes || pixels > stored || offset + 16 + stored > file.Size()) return false;
    // The offset field is rewritten to 36, lowest byte first, because in this buffer the frame
    // follows the head with no gap.
    part[32] = 36;
    part[33] = part[34] = part[35] = 0;
    part.resize(part.size() + pixels);
    if (!file.ReadAt(offset + 16, part.data() + 52, pixels)) return false;
    // The stored size may be more than the pixels; only they were read.
    for (int i = 0; i < 4; ++i) part[36 + 12 + i] = uint8_t(pixels >> (8 * i));
    return DecodeMovieFrame(part, out);
}

} // namespace

bool LoadThumbnailPicture(const std::string& path, Picture& out) {
    const std::string ext = LowerExtension(path);
    if (ext == ".kmv") return LoadMovieThumbnail(path, out);
    if (ext == ".kif") {
        // Capped as the picture reader caps the program's compressed pictures.
        std::vector<uint8_t> data;
        if (!ReadWholeFile(path, data, kMaxThumbnailFileBytes)) return false;
        return DecodeCompressedPicture(data, out);
    }
    // Any other extension, listed or not, is left to the picture layer.
    return out.Load(path);
}

Picture ThumbnailPlaceholder() {
    Picture p;
    if (!p.Create(48, 48)) return p;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 48; ++x) {
            // The frame is two pixels wide: columns and rows 0, 1, 46 and 47.
            const bool edge = x < 2 || y < 2 || x >= 46 || y >= 46;
            p.SetPixel(x, y, edge ? 0xC8C8C8 : 0xFFFFFF);
        }
    return p;
}

Picture MakeThumbnailCanvas(const Picture& picture, const Picture* placeholder, int innerW, int innerH) {
    Picture canvas;
    if (innerW <= 0 || innerH <= 0 || !canvas.Create(static_cast<uint32_t>(innerW), static_cast<uint32_t>(innerH)))
        return canvas;
    // Starts at (1, 1), so the placeholder does not touch the first row and column: on a 100 x 80
    // canvas it covers 99 x 79 pixels. For a canvas one pixel wide or high the size becomes 0 and
    // nothing is drawn.
    if (placeholder && placeholder->IsValid()) StretchInto(*placeholder, canvas, 1, 1, innerW - 1, innerH - 1);
    const FitResult fit = ThumbnailPlacement(static_cast<int>(picture.Width()), static_cast<int>(picture.Height()),
                                             innerW, innerH);
    // Drawn last, so it covers the placeholder. An invalid picture draws nothing and leaves the
    // placeholder showing.
    StretchInto(picture, canvas, fit.x, fit.y, fit.width, fit.height);
    return canvas;
}

} // namespace orvix
