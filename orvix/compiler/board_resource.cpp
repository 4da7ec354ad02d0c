#include "orvix/compiler/board_resource.h"

#include "orvix/compiler/board_data.h"
#include "orvix/render/container.h"
#include "orvix/render/image_format.h"
#include "orvix/render/image_package.h"
#include "orvix/model/file_path.h"
#include "platform/file_io.h"
#include "platform/reasons.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace orvix {
namespace {

uint32_t U32At(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::string LowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t sep = path.find_last_of("/\\");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

std::string ItemSourceFile(const std::string& itemPath) { return CFilePath::ToNative(Cp949ToUtf8(itemPath)); }

std::string WithShownSource(const std::string& path, const PictureSources& sources, std::string text) {
    if (!sources.shownName || path.empty()) return text;
    const std::string shown = sources.shownName(path);
    if (shown.empty()) return text;
    for (size_t at = 0; (at = text.find(path, at)) != std::string::npos; at += shown.size())
        text.replace(at, path.size(), shown);
    return text;
}

namespace {

bool LoadPictureFile(const std::string& path, Picture& out, std::string& why) {
    std::string error;
    if (LowerExtension(path) == "kif") {
        std::vector<uint8_t> packed, bmp;
        if (!ReadWholeFile(path, packed, kMaxPictureFileBytes, &error)) {
            why = path + ": " + error;
            return false;
        }
        const ContainerResult r = InflateContainer(packed, bmp);
        if (r < 0) {
            why = path + ": " + ContainerResultText(r);
            return false;
        }
        if (!out.DecodeBmp(bmp, &error) || !out.IsValid()) {
            why = path + ": " + (error.empty() ? ReasonText(Reason::NotAPicture) : error);
            return false;
        }
        return true;
    }
    if (!out.Load(path, &error) || !out.IsValid()) {
        why = path + ": " + (error.empty() ? ReasonText(Reason::NotAPicture) : error);
        return false;
    }
    return true;
}

bool LoadBuiltin(const BoardResource& res, const PictureSources& sources, Picture& out) {
    if (sources.imagePackages) {
        const CImagePackageList& list = *sources.imagePackages;
        const int package = list.FindPackageByPath(sources.imagePackageDir + res.key);
        if (package >= 0 && res.minHeight >= 0 && res.minHeight < list.GetPackageHeader(package).imageCount &&
            list.DecodeImage(package, res.minHeight, out, 0) && out.IsValid())
            return true;
    }
    // A missing package or picture shows as a small black square.
    return out.Create(16, 16);
}

bool RenderTextPicture(const BoardResource& res, const PictureSources& sources, Picture& out, std::string& why) {
    TextRenderJob job;
    job.rtf = res.text;
    job.topOffset = res.topOffset;
    job.lineSpacing = res.lineSpacing;
    job.charWidthPercent = res.charWidthPercent;
    job.minWidth = res.minWidth;
    job.minHeight = res.minHeight;
    job.tabs = &res.tabs;
    job.backColor = res.backColor;
    job.shadowColor = res.shadowColor;
    job.smoothing = static_cast<int8_t>(res.textBytes[3]);
    Picture text;
    if (!sources.textRenderer || !sources.textRenderer->RenderText(job, text) || !text.IsValid()) {
        why = ReasonText(Reason::TextRendersNothing);
        return false;
    }
    Picture back;
    std::string ignored;
    if (res.key.empty() || !back.Load(res.key, &ignored) || !back.IsValid()) {
        out = std::move(text);
        return true;
    }
    // Background at the top-left, the text over it from the top-left; black
    // text pixels let the background show.
    const uint32_t w = std::max(back.Width(), text.Width());
    const uint32_t h = std::max(back.Height(), text.Height());
    if (!out.Create(w, h)) {
        why = ReasonText(Reason::TextPictureTooLarge);
        return false;
    }
    for (uint32_t y = 0; y < back.Height(); ++y)
        std::copy_n(back.RowFromTop(y), size_t(back.Width()) * 3, out.RowFromTop(y));
    for (uint32_t y = 0; y < text.Height(); ++y) {
        const uint8_t* src = text.RowFromTop(y);
        uint8_t* dst = out.RowFromTop(y);
        for (uint32_t x = 0; x < text.Width(); ++x, src += 3, dst += 3)
            if (src[0] | src[1] | src[2]) std::copy_n(src, 3, dst);
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadAt(std::FILE* f, uint64_t offset, void* buf, size_t n) {
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

// Movie files come from outside: every size and offset is checked against
// the file before anything is read or allocated.
// The packed frames go to `sink` in pieces of about kMoviePieceBytes (whole
// frames, at least one), so a movie of any length is never held whole.
bool RenderMovie(const BoardResource& res, uint16_t format, BoardImageHeader& header, const PixelSink& sink,
                 const std::function<bool()>& afterFrame, std::string& why, RenderDetail* detail) {
    // A pipe or device named as the movie is refused at once, never waited on.
    uint64_t fileSize = 0;
    std::string error;
    File f(OpenRegularFileStream(res.key, &fileSize, &error));
    if (!f) {
        why = res.key + ": " + ReasonText(Reason::MovieCannotOpen) + ": " + error;
        return false;
    }
    std::array<uint8_t, kMovieHeadBytes> headBytes{};
    if (fileSize < kMovieHeadBytes || !ReadAt(f.get(), 0, headBytes.data(), headBytes.size())) {
        why = res.key + ": " + ReasonText(Reason::MovieTooShort);
        return false;
    }
    const MovieHead head = ParseMovieHead(headBytes);
    if (head.frameCount == 0 || head.width == 0 || head.height == 0 || head.width > 0xFFFF ||
        head.height > 0xFFFF || uint64_t(head.tableOffset) + 4ull * head.frameCount > fileSize ||
        head.tableOffset < kMovieHeadBytes) {
        why = res.key + ": " + ReasonText(Reason::MovieHeadDamaged);
        return false;
    }
    const uint32_t frames = MovieBoardFrames(head);
    if (detail) {
        detail->frames = frames;
        detail->delayHundredths = std::max<uint32_t>(head.frameTime / 10u, 1);
    }
    // Every frame lies in the file on its own, so all of them together
    // cannot be larger than the file: this bounds what is allocated below.
    const uint64_t framePixelBytes = uint64_t(head.width) * head.height * 2;
    if ((kMovieFrameHeadBytes + framePixelBytes) * frames > fileSize) {
        why = res.key + ": " + ReasonText(Reason::MovieFramesDontFit);
        return false;
    }
    if (!MakeBoardPictureHeader(format, head.width, head.height, frames, MovieBoardDelay(head), true, header, why)) {
        why = res.key + ": " + why;
        return false;
    }
    std::vector<uint8_t> table(size_t(frames) * 4);
    if (!ReadAt(f.get(), head.tableOffset, table.data(), table.size())) {
        why = res.key + ": " + ReasonText(Reason::MovieTableUnreadable);
        return false;
    }
    if (sink.header && !sink.header(header)) {
        why.clear();
        return false;
    }
    const size_t rowBytes = header.bytesPerRow;
    const size_t frameBytes = rowBytes * header.height;
    const size_t framesPerPiece = std::max<size_t>(1, kMoviePieceBytes / std::max<size_t>(frameBytes, 1));
    std::vector<uint8_t> piece(frameBytes * std::min<size_t>(framesPerPiece, frames), 0);
    size_t inPiece = 0;
    auto handOn = [&] {
        const bool taken = inPiece == 0 || sink.pixels(std::span<const uint8_t>(piece.data(), frameBytes * inPiece));
        inPiece = 0;
        return taken;
    };
    std::vector<uint8_t> raw(static_cast<size_t>(framePixelBytes));
    std::vector<uint8_t> scratch(size_t(head.width) * 3);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint64_t offset = U32At(&table[size_t(i) * 4]);
        uint8_t fh[kMovieFrameHeadBytes];
        if (offset + kMovieFrameHeadBytes + framePixelBytes > fileSize ||
            !ReadAt(f.get(), offset, fh, sizeof fh) || U16At(fh + 6) != head.width ||
            U16At(fh + 8) != head.height || U32At(fh + 12) != framePixelBytes ||
            std::fread(raw.data(), 1, raw.size(), f.get()) != raw.size()) {
            why = res.key + ": " + ReasonText(Reason::MovieFrameDamaged, {i});
            return false;
        }
        uint8_t* dst = piece.data() + frameBytes * inPiece;
        for (uint32_t y = 0; y < head.height; ++y)
            PackRow565(header.format, raw.data() + size_t(y) * head.width * 2, head.width, scratch.data(),
                       dst + rowBytes * y);
        ++inPiece;
        if ((inPiece == framesPerPiece && !handOn()) || (afterFrame && !afterFrame())) {
            why.clear();
            return false;
        }
    }
    if (!handOn()) {
        why.clear();
        return false;
    }
    return true;
}

} // namespace

MovieHead ParseMovieHead(const std::array<uint8_t, kMovieHeadBytes>& h) {
    MovieHead m;
    m.width = U32At(&h[8]);
    m.height = U32At(&h[12]);
    m.tableOffset = U32At(&h[16]);
    m.frameCount = U32At(&h[20]);
    m.frameTime = U16At(&h[24]);
    return m;
}

uint32_t MovieBoardFrames(const MovieHead& head) { return std::min(head.frameCount, kMaxBoardFrames); }

uint32_t MovieBoardDelay(const MovieHead& head) {
    const uint32_t d = head.frameTime / 10u;
    return d == 0 ? 1 : std::min(d, kMaxBoardDelay);
}

uint32_t AnimationBoardFrames(size_t frames) {
    return static_cast<uint32_t>(std::min<size_t>(std::max<size_t>(frames, 1), kMaxBoardFrames));
}

uint32_t AnimationBoardDelay(long delay) {
    if (delay <= 0) return 1;
    return delay > long(kMaxBoardDelay) ? kMaxBoardDelay : static_cast<uint32_t>(delay);
}

bool LoadStillPicture(const BoardResource& res, const PictureSources& sources, Picture& out, std::string& why) {
    switch (res.kind) {
    case RES_PICTURE: return LoadPictureFile(res.key, out, why);
    case RES_BUILTIN: return LoadBuiltin(res, sources, out);
    case RES_TEXT:
    case RES_RTF: return RenderTextPicture(res, sources, out, why);
    default: why = ReasonText(Reason::NotStillPicture); return false;
    }
}

namespace {

// Pieces of whole rows of one frame each: the rows packed into a piece are
// handed on when it is full or its frame ends, and `afterFrame` runs after
// every frame.
class RowPacker {
public:
    RowPacker(const PixelSink& sink, const std::function<bool()>& afterFrame) : m_sink(sink), m_afterFrame(afterFrame) {}

    void Begin(const BoardImageHeader& header, uint32_t frames) {
        m_header = header;
        m_rowBytes = header.bytesPerRow;
        m_total = uint64_t(frames) * header.height;
        m_pieceRows = m_sink.takesRows ? static_cast<uint32_t>(std::clamp<size_t>(
                                             kMoviePieceBytes / std::max<size_t>(m_rowBytes, 1), 1, header.height))
                                       : header.height;
        m_piece.assign(m_rowBytes * m_pieceRows, 0);
    }
    // The next row of 24-bit pixels; false ends the work: `why` says why,
    // or is empty when the sink refused or the work was cancelled.
    bool Row(const uint8_t* bgr, const std::string& key, std::string& why) {
        const uint64_t frame = m_done / m_header.height;
        if (!PackRowBgr(m_header.format, bgr, m_header.width, m_piece.data() + m_rowBytes * m_inPiece)) {
            why = key + ": " + ReasonText(Reason::FrameCannotPack, {frame});
            return false;
        }
        ++m_inPiece;
        ++m_done;
        const bool frameEnds = m_done % m_header.height == 0;
        if (m_inPiece == m_pieceRows || frameEnds) {
            const bool taken = m_sink.pixels(std::span<const uint8_t>(m_piece.data(), m_rowBytes * m_inPiece));
            m_inPiece = 0;
            if (!taken) return false;
        }
        return !frameEnds || !m_afterFrame || m_afterFrame();
    }
    bool Done() const { return m_done >= m_total; }

private:
    const PixelSink& m_sink;
    const std::function<bool()>& m_afterFrame;
    BoardImageHeader m_header;
    size_t m_rowBytes = 0;
    uint64_t m_total = 0, m_done = 0;
    uint32_t m_pieceRows = 1, m_inPiece = 0;
    std::vector<uint8_t> m_piece;
};

// A picture or animation file packed as it is decoded: a JPEG row by row,
// a GIF frame by frame, a JPEG 2000 picture a band of tile rows at a time,
// so that neither the decoded picture nor the frames
// of an animation are held whole (see StreamPicture). Damage found after
// rows went to the sink (a JPEG's after its last row, a GIF's in a later
// frame, a JPEG 2000 file written over while it was decoded) fails the
// render all the same: the sink's work is dropped.
bool StreamPictureFileTo(const BoardResource& res, uint16_t boardFormat, const PixelSink& sink,
                         const std::function<bool()>& afterFrame, std::string& why, RenderDetail* detail) {
    std::string error;
    const bool animation = res.kind == RES_ANIMATION;
    RowPacker packer(sink, afterFrame);
    std::string packWhy;
    PictureRows rows;
    rows.begin = [&](uint32_t width, uint32_t height, uint64_t count, uint32_t firstDelayMs) {
        // The kit counts frame delays in hundredths of a second.
        const long hundredths = static_cast<long>(firstDelayMs / 10);
        const uint32_t frames = animation ? AnimationBoardFrames(static_cast<size_t>(count)) : 1;
        const uint32_t delay = animation ? AnimationBoardDelay(hundredths) : 0;
        if (detail) {
            detail->frames = frames;
            if (animation)
                detail->delayHundredths = hundredths < 1 ? 2 : static_cast<uint32_t>(std::min<long>(hundredths, 0xFFFF));
        }
        BoardImageHeader header;
        if (!MakeBoardPictureHeader(boardFormat, width, height, frames, delay, false, header, packWhy)) {
            if (packWhy.empty()) packWhy = ReasonText(Reason::PictureCannotPack);
            return false;
        }
        if (sink.header && !sink.header(header)) return false;
        packer.Begin(header, frames);
        return true;
    };
    // Frames past those the board takes (and a still's later frames) are
    // decoded, so that damage in them is found, but not packed.
    rows.row = [&](const uint8_t* bgr) { return packer.Done() || packer.Row(bgr, res.key, packWhy); };
    if (!StreamPictureFile(res.key, rows, error)) {
        why = !packWhy.empty() ? packWhy
              : error.empty()  ? std::string()
                               : res.key + ": " + error;
        return false;
    }
    if (!packer.Done()) {
        why = res.key + ": " + ReasonText(Reason::PictureNoFrames);
        return false;
    }
    return true;
}

// A still, an animation or a text: the picture decoded, then packed into
// the sink frame by frame, and into pieces of whole rows where the sink
// takes them, so the packed picture is never held whole beside the decoded
// one. Picture and animation files are packed as they are decoded.
bool RenderPictureTo(const BoardResource& res, uint16_t boardFormat, const PictureSources& sources,
                     const PixelSink& sink, const std::function<bool()>& afterFrame, std::string& why,
                     RenderDetail* detail) {
    if ((res.kind == RES_PICTURE || res.kind == RES_ANIMATION) && LowerExtension(res.key) != "kif")
        return StreamPictureFileTo(res, boardFormat, sink, afterFrame, why, detail);
    Picture picture;
    uint32_t frames = 1, delay = 0;
    if (res.kind == RES_ANIMATION) {
        if (!LoadPictureFile(res.key, picture, why)) return false;
        frames = AnimationBoardFrames(picture.FrameCount());
        // The kit counts frame delays in hundredths of a second.
        delay = AnimationBoardDelay(static_cast<long>(picture.FrameDelayMs(0) / 10));
        if (detail) {
            const long hundredths = static_cast<long>(picture.FrameDelayMs(0) / 10);
            detail->delayHundredths = hundredths < 1 ? 2 : static_cast<uint32_t>(std::min<long>(hundredths, 0xFFFF));
        }
    } else if (!LoadStillPicture(res, sources, picture, why)) {
        return false;
    }
    BoardImageHeader header;
    if (!MakeBoardPictureHeader(boardFormat, picture.Width(), picture.Height(), frames, delay, false, header, why))
        return false;
    if (detail) detail->frames = frames;
    // Frames are the picture's size (the decoders make them so); one that
    // is not is refused before anything is handed on.
    for (uint32_t i = 0; i < frames; ++i) {
        const Picture& frame = picture.Frame(i);
        if (frame.Width() != picture.Width() || frame.Height() != picture.Height()) {
            why = res.key + ": " + ReasonText(Reason::FrameCannotPack, {i});
            return false;
        }
    }
    if (sink.header && !sink.header(header)) {
        why.clear();
        return false;
    }
    const size_t rowBytes = header.bytesPerRow;
    const uint32_t height = header.height;
    const uint32_t pieceRows = sink.takesRows
                                   ? static_cast<uint32_t>(std::clamp<size_t>(kMoviePieceBytes / std::max<size_t>(rowBytes, 1), 1, height))
                                   : height;
    std::vector<uint8_t> piece(rowBytes * pieceRows);
    for (uint32_t i = 0; i < frames; ++i) {
        const Picture& frame = picture.Frame(i);
        for (uint32_t y = 0; y < height;) {
            const uint32_t rows = std::min(pieceRows, height - y);
            for (uint32_t r = 0; r < rows; ++r)
                if (!PackRowBgr(header.format, frame.RowFromTop(y + r), frame.Width(), piece.data() + rowBytes * r)) {
                    why = res.key + ": " + ReasonText(Reason::FrameCannotPack, {i});
                    return false;
                }
            if (!sink.pixels(std::span<const uint8_t>(piece.data(), rowBytes * rows))) {
                why.clear();
                return false;
            }
            y += rows;
        }
        if (afterFrame && !afterFrame()) {
            why.clear();
            return false;
        }
    }
    return true;
}

} // namespace

bool RenderBoardResource(const BoardResource& res, uint16_t boardFormat, const PictureSources& sources,
                         BoardImageHeader& header, std::vector<uint8_t>& pixels,
                         const std::function<bool()>& afterFrame, std::string& why, RenderDetail* detail) {
    pixels.clear();
    why.clear();
    PixelSink into;
    into.header = [&](const BoardImageHeader& h) {
        header = h;
        pixels.reserve(h.dataSize);
        return true;
    };
    into.pixels = [&pixels](std::span<const uint8_t> piece) {
        pixels.insert(pixels.end(), piece.begin(), piece.end());
        return true;
    };
    if (res.kind == RES_MOVIE) return RenderMovie(res, BoardDataFormat(boardFormat), header, into, afterFrame, why, detail);
    return RenderPictureTo(res, boardFormat, sources, into, afterFrame, why, detail);
}

bool RenderBoardResourceTo(const BoardResource& res, uint16_t boardFormat, const PictureSources& sources,
                           const PixelSink& sink, const std::function<bool()>& afterFrame, std::string& why,
                           RenderDetail* detail) {
    why.clear();
    BoardImageHeader header;
    if (res.kind == RES_MOVIE) return RenderMovie(res, BoardDataFormat(boardFormat), header, sink, afterFrame, why, detail);
    return RenderPictureTo(res, boardFormat, sources, sink, afterFrame, why, detail);
}

} // namespace orvix
