// GIF through giflib. Every frame is composited on the logical screen by
// the disposal method of the frame before it and keeps its delay, so each
// frame of the result is a full picture. Pixels that no frame has drawn
// are transparent, and so is a frame area disposed to the background: like
// every other transparent pixel they show black, a board's unlit light (the
// background colour a screen names is usually a lit palette entry, and it
// would light what the picture leaves empty). A still GIF covering its
// whole screen keeps its indices.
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
// is an ordinary picture: the rest of the screen is left black.
constexpr uint64_t kGifPixelsPerByte = 16384;

// What a pixel no frame covers shows: black, as a transparent pixel of any
// format does.
constexpr uint32_t kTransparentShown = 0;

// giflib keeps a record of every image descriptor it has read, with a copy
// of its colour table, until the file is closed. Nothing here uses them,
// and a file of many small frames would make them large.
void ForgetSavedImages(GifFileType* gif) {
    GifFreeSavedImages(gif);
    gif->ImageCount = 0;
}

// How many frames the file holds, read without decoding their data; stops
// counting once `limit` frames are found. A damaged file counts the frames
// up to the damage (the damaged one included when its descriptor was read).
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

// The frames of a GIF composed one at a time on one screen, which is all
// that is held: the screen, the part of it a frame disposed to the previous
// picture restores, and the indices of the frame being read. A frame that
// is damaged or cut short refuses the whole animation, naming the frame: an
// animation shown without its second half, or with a frame of garbage, is
// not the one that was made. A file that ends without its trailer right
// after a whole frame (or the extensions after it, or bytes padding it)
// holds the frames it has, as the common readers take it: a GIF does not say how many frames
// it has, and the frames it holds are whole. The padding is any bytes to
// the end that begin no block: those readers pass over such a byte (a
// zero, or whatever a writer left there), so nothing in it is a frame.
// Bytes there that begin none but are followed by a block are refused
// (the block may be a frame of the animation), naming the place after the
// last frame when no image descriptor follows, never a frame not there.
class GifComposer {
public:
    // Reads the screen and counts the frames. `holdAll`: the caller keeps
    // every frame, so their memory together is bounded too.
    bool Open(std::span<const uint8_t> data, bool holdAll, std::string& error) {
        m_src = GifSource{data.data(), data.size(), 0};
        int err = 0;
        m_closer.gif = DGifOpen(&m_src, ReadFn, &err);
        m_gif = m_closer.gif;
        if (!m_gif) {
            error = LibraryRefusal(Reason::PictureUndecodable, "GIF", GifErrorString(err));
            return false;
        }
        m_width = static_cast<uint32_t>(std::max(m_gif->SWidth, 0));
        m_height = static_cast<uint32_t>(std::max(m_gif->SHeight, 0));
        if (!PictureSizeAllowed(m_width, m_height)) {
            error = PictureSizeRefusal("GIF", m_width, m_height);
            return false;
        }
        // What every frame of the result takes, its record included.
        const uint64_t frameCost = ((uint64_t(m_width) * 3 + 3) & ~uint64_t(3)) * m_height + sizeof(Picture) + 64;
        const uint64_t limit = holdAll ? kMaxPictureFramesBytes / frameCost + 1 : UINT64_MAX;
        m_count = CountFrames(data, limit);
        if (holdAll && m_count * frameCost > kMaxPictureFramesBytes)
            return Refused(error, Reason::PictureSizeRefused, "GIF");
        // The frames together, held or drawn one after the other, are held
        // to what their data can fill.
        if (m_count * frameCost > kMaxPictureBytesWithoutData &&
            m_count * m_width * m_height > kGifPixelsPerByte * uint64_t(data.size()))
            return Refused(error, Reason::PictureLargerThanData, "GIF");
        return true;
    }

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    // The frames the file holds, counted before any is decoded.
    uint64_t Count() const { return m_count; }

    // Reads the next frame and draws it on the screen: 1 when one was
    // drawn, 0 at the end of the file, -1 (with `error`) when it is damaged.
    int Next(std::string& error) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        for (;;) {
            if (m_src.pos >= m_src.size && m_drawn > 0) return 0;
            // Bytes padding the file after its last whole frame, in place of
            // the trailer, end it as the end of the file does.
            if (m_drawn > 0 && OnlyPaddingLeft()) return 0;
            GifRecordType record;
            if (DGifGetRecordType(m_gif, &record) == GIF_ERROR) return DamagedBetweenFrames(error);
            if (record == TERMINATE_RECORD_TYPE) {
                if (m_drawn == 0) {
                    error = ReasonText(Reason::PictureNoImage, {"GIF"});
                    return -1;
                }
                return 0;
            }
            if (record == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(m_gif, &code, &ext) == GIF_ERROR) return Damaged(error);
                if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
                while (ext)
                    if (DGifGetExtensionNext(m_gif, &ext) == GIF_ERROR) return Damaged(error);
                continue;
            }
            if (record != IMAGE_DESC_RECORD_TYPE) continue;
            if (DGifGetImageDesc(m_gif) == GIF_ERROR) return Damaged(error);
            ForgetSavedImages(m_gif);
            // Never more frames than were counted (and the header told).
            if (m_drawn >= m_count) return Damaged(error);
            if (!Draw(gcb, error)) return -1;
            ++m_drawn;
            return 1;
        }
    }

    const Picture& Screen() const { return m_screen; }
    uint32_t DelayMs() const { return m_delayMs; }
    // How many frames have been drawn (the last of them is on the screen).
    uint64_t Drawn() const { return m_drawn; }

    // The first frame, when it covers the whole screen without a
    // transparent colour: its indices and its colour table, so that a still
    // picture keeps them.
    bool FirstIsIndexed() const { return m_firstIsWholeScreen && !m_usedTransparency && !m_firstPalette.empty(); }
    const std::vector<uint8_t>& FirstIndices() const { return m_firstIndices; }
    const std::vector<uint32_t>& FirstPalette() const { return m_firstPalette; }
    int FirstBitsPerPixel() const { return m_firstBitsPerPixel; }
    // The screen itself, for the last frame (nothing is drawn after it).
    Picture TakeScreen() { return std::move(m_screen); }

private:
    // Whether the rest of the file holds no byte that begins a block (an
    // image descriptor or an extension) anywhere: after a damaged frame
    // the frames that follow it always do, so only bytes after the last
    // frame can be taken for padding. Where the next such byte lies is kept
    // until the reading passes it, so each byte is looked at once however
    // many blocks come before it.
    bool OnlyPaddingLeft() {
        if (!m_blockByteKnown || m_blockByteAt < m_src.pos) {
            const uint8_t* from = m_src.data + m_src.pos;
            const uint8_t* end = m_src.data + m_src.size;
            m_blockByteAt = size_t(std::find_if(from, end, [](uint8_t b) { return b == ',' || b == '!'; }) - m_src.data);
            m_blockByteKnown = true;
        }
        return m_blockByteAt >= m_src.size;
    }

    // Whether an image descriptor follows, looked for as the common readers
    // look for the next block: passing over bytes that begin none and over
    // the sub-blocks of an extension. A ';' is passed over too: after damage
    // in the middle it may be a byte of a frame's data, with frames after it.
    bool FrameFollows() const {
        size_t at = m_src.pos;
        while (at < m_src.size) {
            const uint8_t b = m_src.data[at];
            if (b == ',') return true;
            if (b != '!') {
                ++at;
                continue;
            }
            at += 2;  // the introducer and the label
            while (at < m_src.size && m_src.data[at] != 0) at += 1 + size_t(m_src.data[at]);
            ++at;
        }
        return false;
    }

    // A byte that begins no block where one should begin. When no image
    // descriptor follows it, no frame is there to name: the reason names
    // the place after the last one drawn.
    int DamagedBetweenFrames(std::string& error) const {
        if (m_count <= 1 || m_drawn < m_count || FrameFollows()) return Damaged(error);
        error = ReasonText(Reason::PictureDamagedAfterFrame, {"GIF", m_drawn});
        return -1;
    }

    // The frame being read (or the trailer where the next would begin) is
    // damaged: the reason names it when the file holds more than one.
    int Damaged(std::string& error) const {
        const bool cut = m_src.pos >= m_src.size;
        if (m_count <= 1) {
            error = cut ? ReasonText(Reason::PictureCutShort, {"GIF"})
                        : LibraryRefusal(Reason::PictureUndecodable, "GIF", GifErrorString(m_gif->Error));
        } else {
            error = ReasonText(cut ? Reason::PictureFrameCutShort : Reason::PictureFrameDamaged, {"GIF", m_drawn + 1});
        }
        return -1;
    }

    bool Draw(const GraphicsControlBlock& gcb, std::string& error) {
        const GifImageDesc& desc = m_gif->Image;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : m_gif->SColorMap;
        const int fw = desc.Width, fh = desc.Height, fx = desc.Left, fy = desc.Top;
        const bool first = m_drawn == 0;
        const uint32_t sw = m_width, sh = m_height;
        // The part of the screen this frame covers.
        const uint32_t x0 = static_cast<uint32_t>(std::clamp<int64_t>(fx, 0, sw));
        const uint32_t y0 = static_cast<uint32_t>(std::clamp<int64_t>(fy, 0, sh));
        const uint32_t x1 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t(fx) + fw, 0, sw));
        const uint32_t y1 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t(fy) + fh, 0, sh));
        const size_t visibleWidth = x1 - x0;

        // The frame's indices inside the screen, rows from y0, read whole
        // before anything is drawn; the rows are made as the data reach
        // them, so a frame cut short costs what its data gave.
        m_drawnIndices.clear();
        if (fw > 0 && fh > 0) {
            m_line.resize(static_cast<size_t>(fw));
            // Interlaced frames come in four passes.
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            const int passes = desc.Interlace ? 4 : 1;
            for (int pass = 0; pass < passes; ++pass) {
                const int start = desc.Interlace ? kStart[pass] : 0;
                const int step = desc.Interlace ? kStep[pass] : 1;
                for (int row = start; row < fh; row += step) {
                    if (DGifGetLine(m_gif, m_line.data(), fw) == GIF_ERROR) return Damaged(error) == 0;
                    const int64_t sy = int64_t(fy) + row;
                    if (sy < y0 || sy >= y1 || visibleWidth == 0) continue;
                    const size_t r = size_t(sy - y0);
                    if (m_drawnIndices.size() < (r + 1) * visibleWidth) m_drawnIndices.resize((r + 1) * visibleWidth);
                    std::memcpy(m_drawnIndices.data() + r * visibleWidth, m_line.data() + (int64_t(x0) - fx),
                                visibleWidth);
                }
            }
        } else {
            // An empty frame: skip its image data.
            int codeSize = 0;
            GifByteType* block = nullptr;
            if (DGifGetCode(m_gif, &codeSize, &block) == GIF_ERROR) return Damaged(error) == 0;
            while (block)
                if (DGifGetCodeNext(m_gif, &block) == GIF_ERROR) return Damaged(error) == 0;
        }

        if (first) {
            // A fresh picture is black (zero), what nothing drawn shows.
            if (!m_screen.Create(sw, sh)) return Refused(error, Reason::OutOfMemory);
            if (map && map->ColorCount > 0 && map->ColorCount <= 256) {
                m_firstPalette.resize(static_cast<size_t>(map->ColorCount));
                for (size_t i = 0; i < m_firstPalette.size(); ++i)
                    m_firstPalette[i] = MapColour(map, static_cast<int>(i));
                m_firstBitsPerPixel = map->BitsPerPixel;
            }
            m_firstIsWholeScreen = fx == 0 && fy == 0 && uint32_t(fw) == sw && uint32_t(fh) == sh;
            if (m_firstIsWholeScreen) m_firstIndices.assign(size_t(sw) * sh, 0);
        } else {
            // The frame before is disposed of.
            if (m_pendingDisposal == DISPOSE_BACKGROUND) FillRect(m_screen, m_px0, m_py0, m_px1, m_py1, kTransparentShown);
            else if (m_pendingDisposal == DISPOSE_PREVIOUS) m_previous.Restore(m_screen);
            if (!m_firstIndices.empty()) {
                m_firstIndices.clear();
                m_firstIndices.shrink_to_fit();
            }
        }
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) m_previous.Save(m_screen, x0, y0, x1, y1);
        const int transparent = gcb.TransparentColor;
        if (transparent != NO_TRANSPARENT_COLOR) m_usedTransparency = true;
        const size_t rows = visibleWidth ? m_drawnIndices.size() / visibleWidth : 0;
        for (size_t r = 0; r < rows; ++r) {
            const uint32_t sy = y0 + static_cast<uint32_t>(r);
            for (size_t c = 0; c < visibleWidth; ++c) {
                const uint32_t sx = x0 + static_cast<uint32_t>(c);
                const int idx = m_drawnIndices[r * visibleWidth + c];
                if (first && m_firstIsWholeScreen) m_firstIndices[size_t(sy) * sw + sx] = static_cast<uint8_t>(idx);
                if (idx == transparent) continue;
                m_screen.SetPixel(sx, sy, MapColour(map, idx));
            }
        }
        m_delayMs = static_cast<uint32_t>(std::max(gcb.DelayTime, 0)) * 10;
        m_pendingDisposal = gcb.DisposalMode;
        m_px0 = x0; m_py0 = y0; m_px1 = x1; m_py1 = y1;
        return true;
    }

    GifSource m_src{};
    GifCloser m_closer{nullptr};
    GifFileType* m_gif = nullptr;
    uint32_t m_width = 0, m_height = 0;
    uint64_t m_count = 0, m_drawn = 0;
    Picture m_screen;
    uint32_t m_delayMs = 0;
    std::vector<uint8_t> m_line, m_drawnIndices, m_firstIndices;
    // The first frame's colour table, copied while it is read: giflib frees
    // a frame's local table when it reads the next descriptor.
    std::vector<uint32_t> m_firstPalette;
    int m_firstBitsPerPixel = 0;
    bool m_firstIsWholeScreen = false, m_usedTransparency = false;
    // How the frame on the screen is to be disposed of before the next.
    int m_pendingDisposal = DISPOSAL_UNSPECIFIED;
    uint32_t m_px0 = 0, m_py0 = 0, m_px1 = 0, m_py1 = 0;
    SavedRect m_previous;
    // Where the next byte that may begin a block lies (OnlyPaddingLeft).
    size_t m_blockByteAt = 0;
    bool m_blockByteKnown = false;
};

} // namespace

bool DecodeGif(std::span<const uint8_t> data, Picture& out, std::string& error) {
    GifComposer gif;
    if (!gif.Open(data, true, error)) return false;
    // Each frame of the result is a copy of the screen once the frame is
    // drawn; the last one takes the screen itself.
    size_t frames = 0;
    int got;
    while ((got = gif.Next(error)) == 1) {
        Picture frame = gif.Drawn() == gif.Count() ? gif.TakeScreen() : gif.Screen();
        frame.SetDelayMs(gif.DelayMs());
        if (frames++ == 0) {
            out = std::move(frame);
            out.ReserveFrames(static_cast<size_t>(gif.Count() - 1));
        } else {
            out.AppendFrame(std::move(frame));
        }
    }
    if (got < 0) {
        out.Clear();
        return false;
    }
    if (frames == 1 && gif.FirstIsIndexed()) {
        const std::vector<uint32_t>& palette = gif.FirstPalette();
        const std::vector<uint8_t>& indices = gif.FirstIndices();
        const int bits = gif.FirstBitsPerPixel();
        const int depth = bits <= 1 ? 1 : bits <= 4 ? 4 : 8;
        bool inRange = palette.size() <= (size_t(1) << depth);
        for (uint8_t v : indices) inRange = inRange && v < palette.size();
        if (inRange) {
            const uint32_t delay = out.FrameDelayMs(0);
            const uint32_t sw = gif.Width(), sh = gif.Height();
            out.Clear();
            if (out.CreateIndexed(sw, sh, depth, palette)) {
                for (uint32_t y = 0; y < sh; ++y) std::memcpy(out.IndexRow(y), indices.data() + size_t(y) * sw, sw);
                out.ResolvePalette();
                out.SetDelayMs(delay);
                return true;
            }
            error = ReasonText(Reason::OutOfMemory);
            return false;
        }
    }
    return true;
}

bool ReadGifFrames(std::span<const uint8_t> data, const GifFrameTarget& target, std::string& error) {
    GifComposer gif;
    if (!gif.Open(data, false, error)) return false;
    int got;
    while ((got = gif.Next(error)) == 1) {
        if (gif.Drawn() == 1 && !target.begin(gif.Width(), gif.Height(), gif.Count(), gif.DelayMs())) {
            error.clear();
            return false;
        }
        if (!target.frame(gif.Screen())) {
            error.clear();
            return false;
        }
    }
    return got == 0;
}

} // namespace orvix::picture_codecs
