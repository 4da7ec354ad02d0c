// GIF through giflib. Every frame is composited on the logical screen by
// the disposal method of the frame before it and keeps its delay, so each
// frame of the result is a full picture. Pixels that no frame has drawn
// show the screen's background colour, and so does a frame area disposed to
// the background. A still GIF covering its whole screen keeps its indices.
#include "platform/picture_codecs.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>

namespace orvix::picture_codecs {

namespace {

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int ReadFn(GifFileType* gif, GifByteType* out, int n) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    if (n <= 0) return 0;
    const size_t take = std::min(static_cast<size_t>(n), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, take);
    src->pos += take;
    return static_cast<int>(take);
}

struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

uint32_t MapColour(const ColorMapObject* map, int index) {
    if (!map || index < 0 || index >= map->ColorCount) return 0;
    const GifColorType& c = map->Colors[index];
    return (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
}

// Row by row: a screen may have tens of millions of pixels, and a header
// of a few bytes asks for all of them to be filled.
void FillRect(Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t rgb) {
    x1 = std::min(x1, p.Width());
    y1 = std::min(y1, p.Height());
    if (x0 >= x1 || y0 >= y1) return;
    std::vector<uint8_t> row(size_t(x1 - x0) * 3);
    for (size_t i = 0; i < row.size(); i += 3) {
        row[i] = static_cast<uint8_t>(rgb);
        row[i + 1] = static_cast<uint8_t>(rgb >> 8);
        row[i + 2] = static_cast<uint8_t>(rgb >> 16);
    }
    for (uint32_t y = y0; y < y1; ++y) std::memcpy(p.RowFromTop(y) + size_t(x0) * 3, row.data(), row.size());
}

// Every frame of the result is a whole screen, so a few bytes that claim a
// large screen and many small frames would make hundreds of megabytes. The
// frames are counted before anything is allocated, and what they will take
// is held against two bounds: the limit of all frames together, and, past
// what any picture may take whatever its data, what the data can fill: the
// frames together 16384 pixels a byte (a frame's LZW data gives at most
// 4096 pixels for a 12-bit code, so frames that fill their screen always
// fit, and an animation whose frames only touch a small part of its screen
// still spends a score of bytes on each). A single frame on a larger screen
// is an ordinary picture: the screen is filled by its background.
constexpr uint64_t kGifPixelsPerByte = 16384;

// giflib keeps a record of every image descriptor it has read, with a copy
// of its colour table, until the file is closed. Nothing here uses them,
// and a file of many small frames would make them large.
void ForgetSavedImages(GifFileType* gif) {
    GifFreeSavedImages(gif);
    gif->ImageCount = 0;
}

// How many frames the file holds, read without decoding their data; stops
// counting once `limit` frames are found. A damaged file counts the frames
// up to the damage.
uint64_t CountFrames(std::span<const uint8_t> data, uint64_t limit) {
    GifSource src{data.data(), data.size(), 0};
    int err = 0;
    GifCloser closer{DGifOpen(&src, ReadFn, &err)};
    GifFileType* gif = closer.gif;
    if (!gif) return 0;
    uint64_t count = 0;
    while (count < limit) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE) break;
        GifByteType* block = nullptr;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) break;
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return count;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) break;
        ForgetSavedImages(gif);
        ++count;
        int codeSize = 0;
        if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) break;
        while (block)
            if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return count;
    }
    return count;
}

// The rows of a rectangle of the screen, kept so that a frame disposed to
// the previous picture restores only the part it drew on.
struct SavedRect {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<uint8_t> rows;

    void Save(const Picture& p, uint32_t ax0, uint32_t ay0, uint32_t ax1, uint32_t ay1) {
        x0 = ax0; y0 = ay0; x1 = ax1; y1 = ay1;
        rows.clear();
        if (x0 >= x1 || y0 >= y1) return;
        const size_t width = size_t(x1 - x0) * 3;
        rows.reserve(width * (y1 - y0));
        for (uint32_t y = y0; y < y1; ++y) {
            const uint8_t* r = p.RowFromTop(y) + size_t(x0) * 3;
            rows.insert(rows.end(), r, r + width);
        }
    }
    void Restore(Picture& p) const {
        if (x0 >= x1 || y0 >= y1) return;
        const size_t width = size_t(x1 - x0) * 3;
        for (uint32_t y = y0; y < y1; ++y)
            std::memcpy(p.RowFromTop(y) + size_t(x0) * 3, rows.data() + width * (y - y0), width);
    }
};

} // namespace

bool DecodeGif(std::span<const uint8_t> data, Picture& out, std::string& error) {
    GifSource src{data.data(), data.size(), 0};
    int err = 0;
    GifCloser closer{DGifOpen(&src, ReadFn, &err)};
    GifFileType* gif = closer.gif;
    if (!gif) {
        error = LibraryRefusal(Reason::PictureUndecodable, "GIF", GifErrorString(err));
        return false;
    }
    const uint32_t sw = static_cast<uint32_t>(std::max(gif->SWidth, 0));
    const uint32_t sh = static_cast<uint32_t>(std::max(gif->SHeight, 0));
    if (!PictureSizeAllowed(sw, sh)) {
        return Refused(error, Reason::PictureSizeRefused, "GIF");
    }
    const uint32_t background =
        gif->SColorMap ? MapColour(gif->SColorMap, gif->SBackGroundColor) : 0;

    // What every frame of the result takes, its record included.
    const uint64_t frameCost = ((uint64_t(sw) * 3 + 3) & ~uint64_t(3)) * sh + sizeof(Picture) + 64;
    const uint64_t frameCount = CountFrames(data, kMaxPictureFramesBytes / frameCost + 1);
    if (frameCount * frameCost > kMaxPictureFramesBytes) {
        return Refused(error, Reason::PictureSizeRefused, "GIF");
    }
    if (frameCount * frameCost > kMaxPictureBytesWithoutData &&
        frameCount * sw * sh > kGifPixelsPerByte * uint64_t(data.size())) {
        return Refused(error, Reason::PictureLargerThanData, "GIF");
    }

    // Frames are composed on one screen; each frame of the result is a copy
    // of it taken when the next frame comes, the last one the screen itself.
    // The result is gathered in `out`, whose room for the frames is made
    // once.
    Picture screen;
    size_t finished = 0;
    bool screenHoldsFrame = false;
    std::vector<uint8_t> line;
    std::vector<uint8_t> drawn;
    std::vector<uint8_t> firstIndices;
    // The first frame's colour table, copied while it is read: giflib frees
    // a frame's local table when it reads the next descriptor, so nothing of
    // it may be used after that.
    std::vector<uint32_t> firstPalette;
    int firstBitsPerPixel = 0;
    bool firstIsWholeScreen = false;
    bool usedTransparency = false;
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    // How the frame on the screen is to be disposed of before the next.
    int pendingDisposal = DISPOSAL_UNSPECIFIED;
    uint32_t px0 = 0, py0 = 0, px1 = 0, py1 = 0;
    SavedRect previous;
    bool broken = false;  // a record cut short

    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            broken = true;
            break;
        }
        if (record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) { broken = true; break; }
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) { broken = true; break; }
            }
            if (broken) break;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) { broken = true; break; }
        ForgetSavedImages(gif);
        if (finished + (screenHoldsFrame ? 1 : 0) >= frameCount) break;  // past what was counted
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        const int fw = desc.Width, fh = desc.Height, fx = desc.Left, fy = desc.Top;
        const bool first = !screenHoldsFrame;
        // The part of the screen this frame covers.
        const uint32_t x0 = static_cast<uint32_t>(std::clamp<int64_t>(fx, 0, sw));
        const uint32_t y0 = static_cast<uint32_t>(std::clamp<int64_t>(fy, 0, sh));
        const uint32_t x1 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t(fx) + fw, 0, sw));
        const uint32_t y1 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t(fy) + fh, 0, sh));
        const size_t visibleWidth = x1 - x0;

        // The frame's indices inside the screen, rows from y0, read whole
        // before anything is drawn; the rows are made as the data reach
        // them, so a frame cut short costs what its data gave.
        drawn.clear();
        bool frameOk = true;
        if (fw > 0 && fh > 0) {
            line.resize(static_cast<size_t>(fw));
            // Interlaced frames come in four passes.
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            const int passes = desc.Interlace ? 4 : 1;
            for (int pass = 0; pass < passes && frameOk; ++pass) {
                const int start = desc.Interlace ? kStart[pass] : 0;
                const int step = desc.Interlace ? kStep[pass] : 1;
                for (int row = start; row < fh; row += step) {
                    if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR) { frameOk = false; break; }
                    const int64_t sy = int64_t(fy) + row;
                    if (sy < y0 || sy >= y1 || visibleWidth == 0) continue;
                    const size_t r = size_t(sy - y0);
                    if (drawn.size() < (r + 1) * visibleWidth) drawn.resize((r + 1) * visibleWidth);
                    std::memcpy(drawn.data() + r * visibleWidth, line.data() + (int64_t(x0) - fx), visibleWidth);
                }
            }
        } else {
            // An empty frame: skip its image data.
            int codeSize = 0;
            GifByteType* block = nullptr;
            if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) frameOk = false;
            while (frameOk && block)
                if (DGifGetCodeNext(gif, &block) == GIF_ERROR) frameOk = false;
        }
        if (!frameOk) {
            broken = true;
            break;
        }

        if (first) {
            if (!screen.Create(sw, sh)) return Refused(error, Reason::OutOfMemory);
            FillRect(screen, 0, 0, sw, sh, background);
            if (map && map->ColorCount > 0 && map->ColorCount <= 256) {
                firstPalette.resize(static_cast<size_t>(map->ColorCount));
                for (size_t i = 0; i < firstPalette.size(); ++i)
                    firstPalette[i] = MapColour(map, static_cast<int>(i));
                firstBitsPerPixel = map->BitsPerPixel;
            }
            firstIsWholeScreen = fx == 0 && fy == 0 && uint32_t(fw) == sw && uint32_t(fh) == sh;
            if (firstIsWholeScreen) firstIndices.assign(size_t(sw) * sh, 0);
        } else {
            // The frame before becomes a picture of its own, then is
            // disposed of.
            if (finished == 0) {
                out = screen;
                out.ReserveFrames(static_cast<size_t>(frameCount - 1));
            } else {
                Picture frame = screen;
                out.AppendFrame(std::move(frame));
            }
            ++finished;
            if (pendingDisposal == DISPOSE_BACKGROUND) FillRect(screen, px0, py0, px1, py1, background);
            else if (pendingDisposal == DISPOSE_PREVIOUS) previous.Restore(screen);
        }
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) previous.Save(screen, x0, y0, x1, y1);
        const int transparent = gcb.TransparentColor;
        if (transparent != NO_TRANSPARENT_COLOR) usedTransparency = true;
        const size_t rows = visibleWidth ? drawn.size() / visibleWidth : 0;
        for (size_t r = 0; r < rows; ++r) {
            const uint32_t sy = y0 + static_cast<uint32_t>(r);
            for (size_t c = 0; c < visibleWidth; ++c) {
                const uint32_t sx = x0 + static_cast<uint32_t>(c);
                const int idx = drawn[r * visibleWidth + c];
                if (first && firstIsWholeScreen) firstIndices[size_t(sy) * sw + sx] = static_cast<uint8_t>(idx);
                if (idx == transparent) continue;
                screen.SetPixel(sx, sy, MapColour(map, idx));
            }
        }
        screen.SetDelayMs(static_cast<uint32_t>(std::max(gcb.DelayTime, 0)) * 10);
        screenHoldsFrame = true;
        pendingDisposal = gcb.DisposalMode;
        px0 = x0; py0 = y0; px1 = x1; py1 = y1;
        gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    // A damaged animation keeps the frames that were whole; a file without
    // one whole frame fails.
    if (!screenHoldsFrame) {
        error = ReasonText(broken ? Reason::PictureCutShort : Reason::PictureNoImage, {"GIF"});
        return false;
    }
    if (finished == 0 && firstIsWholeScreen && !usedTransparency && !firstPalette.empty()) {
        const std::vector<uint32_t>& palette = firstPalette;
        const int depth = firstBitsPerPixel <= 1 ? 1 : firstBitsPerPixel <= 4 ? 4 : 8;
        bool inRange = palette.size() <= (size_t(1) << depth);
        for (uint8_t v : firstIndices) inRange = inRange && v < palette.size();
        if (inRange) {
            const uint32_t delay = screen.FrameDelayMs(0);
            screen.Clear();
            if (out.CreateIndexed(sw, sh, depth, palette)) {
                for (uint32_t y = 0; y < sh; ++y)
                    std::memcpy(out.IndexRow(y), firstIndices.data() + size_t(y) * sw, sw);
                out.ResolvePalette();
                out.SetDelayMs(delay);
                return true;
            }
            error = ReasonText(Reason::OutOfMemory);
            return false;
        }
    }
    if (finished == 0) out = std::move(screen);
    else out.AppendFrame(std::move(screen));
    return true;
}

} // namespace orvix::picture_codecs
