// PNG through libpng, handed on row by row as the library gives them.
// Palette and gray pictures of up to 8 bits keep their indices; 16-bit
// samples keep their high byte. Transparency (an alpha channel, or a tRNS
// chunk's palette alphas or transparent colour) is shown over black, as
// every format's is.
#include "platform/picture_codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <png.h>

namespace orvix::picture_codecs {

namespace {

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
    char message[128];  // the library's words
    bool own;           // refused by our own check, for `reason`
    Reason reason;
};

// Ends the decode for one of our own reasons.
[[noreturn]] void Refuse(png_structp png, Reason reason) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    src->own = true;
    src->reason = reason;
    png_longjmp(png, 1);
}

void ReadFn(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->pos) Refuse(png, Reason::PictureCutShort);
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

void ErrorFn(png_structp png, png_const_charp msg) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->message, sizeof src->message, "%s", msg ? msg : "");
    png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

// How a row comes from the library: the smallest form that holds what is
// shown, so that the rows of an interlaced picture that wait for its last
// pass are held in it and nothing larger.
enum class Layout {
    Indices,    // palette or gray indices packed at the file's depth
    Gray,       // 16-bit gray, its high byte
    GrayAlpha,  // gray and alpha
    Bgr,
    Bgra,
};

size_t LayoutRowBytes(Layout layout, uint32_t width, int depth) {
    switch (layout) {
    case Layout::Indices: return (size_t(width) * depth + 7) / 8;
    case Layout::Gray: return width;
    case Layout::GrayAlpha: return size_t(width) * 2;
    case Layout::Bgr: return size_t(width) * 3;
    case Layout::Bgra: return size_t(width) * 4;
    }
    return 0;
}

// One row as the library gave it into the target's row: indices a byte a
// pixel, or blue, green and red over black.
void PutRow(Layout layout, int depth, uint32_t width, const uint8_t* from, uint8_t* to) {
    switch (layout) {
    case Layout::Indices:
        if (depth == 8) {
            std::memcpy(to, from, width);
        } else {
            const int perByte = 8 / depth;
            const uint8_t mask = static_cast<uint8_t>((1u << depth) - 1);
            for (uint32_t x = 0; x < width; ++x) {
                const int shift = 8 - depth * (1 + int(x % perByte));
                to[x] = static_cast<uint8_t>((from[x / perByte] >> shift) & mask);
            }
        }
        break;
    case Layout::Gray:
        for (uint32_t x = 0; x < width; ++x, to += 3) to[0] = to[1] = to[2] = from[x];
        break;
    case Layout::GrayAlpha:
        for (uint32_t x = 0; x < width; ++x, to += 3) to[0] = to[1] = to[2] = OverBlack(from[2 * x], from[2 * x + 1]);
        break;
    case Layout::Bgr:
        std::memcpy(to, from, size_t(width) * 3);
        break;
    case Layout::Bgra:
        for (uint32_t x = 0; x < width; ++x) std::memcpy(to + 3 * size_t(x), from + 4 * size_t(x), 3);
        RowOverBlack(to, from + 3, 4, width);
        break;
    }
}

// A block from calloc, given back when the read ends however it ends.
struct HeldRows {
    uint8_t* data = nullptr;
    ~HeldRows() { std::free(data); }
};

} // namespace

bool ReadPngRows(std::span<const uint8_t> data, const PngRowTarget& target, std::string& error) {
    // The size the header gives, which libpng would only call invalid past
    // the limit it is given: the limit is said instead.
    static constexpr uint8_t kIhdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (data.size() >= 24 && std::equal(std::begin(kIhdr), std::end(kIhdr), data.begin() + 8)) {
        const uint32_t width = Be32(data.data() + 16), height = Be32(data.data() + 20);
        if (width > kMaxPictureSide || height > kMaxPictureSide) {
            error = PictureSizeRefusal("PNG", width, height);
            return false;
        }
    }
    PngSource src{data.data(), data.size(), 0, {0}, false, Reason::OutOfMemory};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, ErrorFn, WarningFn);
    if (!png) return Refused(error, Reason::OutOfMemory);
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = ReasonText(Reason::OutOfMemory);
        return false;
    }
    // Everything with a destructor lives before the jump point.
    std::vector<uint32_t> palette;
    std::vector<uint8_t> line;  // one row as the library gives it
    HeldRows held;              // an interlaced picture's even rows, at their own size
    volatile bool refusedByTarget = false;
    volatile uint32_t refusedWidth = 0, refusedHeight = 0;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (refusedByTarget) {
            error.clear();
            return false;
        }
        error = !src.own ? LibraryRefusal(Reason::PictureUndecodable, "PNG", src.message)
                : src.reason == Reason::PictureSizeRefused ? PictureSizeRefusal("PNG", refusedWidth, refusedHeight)
                                                           : ReasonText(src.reason, {"PNG"});
        return false;
    }
    png_set_read_fn(png, &src, ReadFn);
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, 16u << 20);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!PictureSizeAllowed(w, h)) {
        refusedWidth = w;
        refusedHeight = h;
        Refuse(png, Reason::PictureSizeRefused);
    }
    // The rows are inflated from the file's IDAT chunks, and deflate gives
    // at most 1032 bytes for one (258 for a match coded in two bits): a
    // picture whose rows need more than that cannot be whole, so it is
    // refused before its rows are made.
    const uint64_t rowBits = uint64_t(w) * png_get_channels(png, info) * png_get_bit_depth(png, info);
    if (rowBits / 8 * h > 1032 * uint64_t(data.size())) Refuse(png, Reason::PictureLargerThanData);

    png_bytep trans = nullptr;
    int transCount = 0;
    png_color_16p transColour = nullptr;
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) &&
                              png_get_tRNS(png, info, &trans, &transCount, &transColour);
    Layout layout = Layout::Bgr;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp pal = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &pal, &count) || count <= 0) Refuse(png, Reason::PictureHeaderDamaged);
        palette.resize(static_cast<size_t>(std::min(count, 256)));
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = (uint32_t(pal[i].red) << 16) | (uint32_t(pal[i].green) << 8) | pal[i].blue;
        if (transparency && trans)
            for (size_t i = 0; i < std::min(palette.size(), size_t(std::max(transCount, 0))); ++i)
                palette[i] = OverBlackRgb(palette[i], trans[i]);
        layout = Layout::Indices;
    } else if (colourType == PNG_COLOR_TYPE_GRAY && depth <= 8) {
        const uint32_t levels = 1u << depth;
        palette.resize(levels);
        for (uint32_t i = 0; i < levels; ++i) {
            const uint32_t v = i * 255 / (levels - 1);
            palette[i] = (v << 16) | (v << 8) | v;
        }
        if (transparency && transColour && transColour->gray < levels) palette[transColour->gray] = 0;
        layout = Layout::Indices;
    } else {
        if (depth == 16) png_set_strip_16(png);
        if (transparency) png_set_tRNS_to_alpha(png);
        const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || transparency;
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
            layout = alpha ? Layout::GrayAlpha : Layout::Gray;
        } else {
            layout = alpha ? Layout::Bgra : Layout::Bgr;
            png_set_bgr(png);
        }
    }
    const int ownDepth = layout != Layout::Indices ? 24 : depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    // Palette entries beyond the depth cannot be addressed.
    if (layout == Layout::Indices && palette.size() > (size_t(1) << ownDepth)) palette.resize(size_t(1) << ownDepth);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != LayoutRowBytes(layout, w, depth)) Refuse(png, Reason::PictureHeaderDamaged);
    if (!target.begin(w, h, ownDepth, layout == Layout::Indices ? palette : std::vector<uint32_t>())) {
        refusedByTarget = true;
        png_longjmp(png, 1);
    }
    auto handOn = [&](png_uint_32 y, const uint8_t* from) {
        PutRow(layout, depth, w, from, target.row(y));
        if (target.done && !target.done(y)) {
            refusedByTarget = true;
            png_longjmp(png, 1);
        }
    };
    if (passes == 1) {
        line.resize(rowBytes);
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(png, line.data(), nullptr);
            handOn(y, line.data());
        }
    } else {
        // Adam7's first six passes fill the even rows bit by bit, its
        // seventh brings each odd row whole: the even rows are held, as
        // the file lays them out, until the last pass, which hands on each
        // odd row as it comes between the even rows around it.
        if (passes != 7) Refuse(png, Reason::PictureHeaderDamaged);
        held.data = static_cast<uint8_t*>(std::calloc((h + 1) / 2, rowBytes));
        if (!held.data) Refuse(png, Reason::OutOfMemory);
        line.resize(rowBytes);
        for (int pass = 0; pass < passes - 1; ++pass)
            for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, y % 2 ? nullptr : held.data + rowBytes * (y / 2), nullptr);
        for (png_uint_32 y = 0; y < h; ++y) {
            const bool odd = y % 2;
            png_read_row(png, odd ? line.data() : nullptr, nullptr);
            handOn(y, odd ? line.data() : held.data + rowBytes * (y / 2));
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool DecodePng(std::span<const uint8_t> data, Picture& out, std::string& error) {
    bool indexed = false;
    PngRowTarget target;
    target.begin = [&](uint32_t width, uint32_t height, int depth, const std::vector<uint32_t>& palette) {
        indexed = !palette.empty();
        return indexed ? out.CreateIndexed(width, height, depth, palette) : out.Create(width, height);
    };
    target.row = [&](uint32_t y) { return indexed ? out.IndexRow(y) : out.RowFromTop(y); };
    if (!ReadPngRows(data, target, error)) {
        // The only refusal of the target is the memory of the picture.
        if (error.empty()) error = ReasonText(Reason::OutOfMemory);
        out.Clear();
        return false;
    }
    // Indices past a short palette show black, as in the file's viewers.
    if (indexed) out.ResolvePalette();
    return true;
}

} // namespace orvix::picture_codecs
