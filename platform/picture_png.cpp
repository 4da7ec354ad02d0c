// PNG through libpng. Palette and gray pictures of up to 8 bits keep their
// indices; 16-bit samples keep their high byte. Transparency (an alpha
// channel, or a tRNS chunk's palette alphas or transparent colour) is
// shown over black, as every format's is.
#include "platform/picture_codecs.h"

#include <algorithm>
#include <csetjmp>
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

} // namespace

bool DecodePng(std::span<const uint8_t> data, Picture& out, std::string& error) {
    // The size the header gives, which libpng would only call invalid past
    // the limit it is given: the limit is said instead.
    static constexpr uint8_t kIhdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (data.size() >= 24 && std::equal(std::begin(kIhdr), std::end(kIhdr), data.begin() + 8)) {
        const uint32_t width = Be32(data.data() + 16), height = Be32(data.data() + 20);
        if (width > kMaxPictureSide || height > kMaxPictureSide) {
            error = ReasonText(Reason::PictureSideOverLimit, {"PNG", width, height, kMaxPictureSide});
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
    std::vector<png_bytep> rows;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> withAlpha;  // rows of colour and alpha on their way
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        out.Clear();
        error = src.own ? ReasonText(src.reason, {"PNG"})
                        : LibraryRefusal(Reason::PictureUndecodable, "PNG", src.message);
        return false;
    }
    png_set_read_fn(png, &src, ReadFn);
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, 16u << 20);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!PictureSizeAllowed(w, h)) Refuse(png, Reason::PictureSizeRefused);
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
    bool indexed = false, alpha = false;
    int ownDepth = 24;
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
        indexed = true;
    } else if (colourType == PNG_COLOR_TYPE_GRAY && depth <= 8) {
        const uint32_t levels = 1u << depth;
        palette.resize(levels);
        for (uint32_t i = 0; i < levels; ++i) {
            const uint32_t v = i * 255 / (levels - 1);
            palette[i] = (v << 16) | (v << 8) | v;
        }
        if (transparency && transColour && transColour->gray < levels) palette[transColour->gray] = 0;
        indexed = true;
    }
    if (indexed) {
        ownDepth = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
        // Palette entries beyond the depth cannot be addressed.
        if (palette.size() > (size_t(1) << ownDepth)) palette.resize(size_t(1) << ownDepth);
        if (depth < 8) png_set_packing(png);
    } else {
        if (depth == 16) png_set_strip_16(png);
        alpha = (colourType & PNG_COLOR_MASK_ALPHA) || transparency;
        if (transparency) png_set_tRNS_to_alpha(png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        png_set_bgr(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    bool made = indexed ? out.CreateIndexed(w, h, ownDepth, palette) : out.Create(w, h);
    if (!made) Refuse(png, Reason::OutOfMemory);
    if (rowBytes > (indexed ? size_t(w) : alpha ? size_t(w) * 4 : out.Stride()))
        Refuse(png, Reason::PictureHeaderDamaged);
    if (alpha) {
        // Blue, green, red and alpha, laid over black into the picture: a
        // row at a time, or whole when the rows come in passes.
        const png_uint_32 held = interlace == PNG_INTERLACE_NONE ? 1 : h;
        withAlpha.resize(size_t(w) * 4 * held);
        auto lay = [&](png_uint_32 y, const uint8_t* from) {
            uint8_t* to = out.RowFromTop(y);
            for (png_uint_32 x = 0; x < w; ++x) std::memcpy(to + 3 * size_t(x), from + 4 * size_t(x), 3);
            RowOverBlack(to, from + 3, 4, w);
        };
        if (held == 1) {
            for (png_uint_32 y = 0; y < h; ++y) {
                png_read_row(png, withAlpha.data(), nullptr);
                lay(y, withAlpha.data());
            }
        } else {
            rows.resize(h);
            for (png_uint_32 y = 0; y < h; ++y) rows[y] = withAlpha.data() + size_t(w) * 4 * y;
            png_read_image(png, rows.data());
            for (png_uint_32 y = 0; y < h; ++y) lay(y, rows[y]);
        }
    } else {
        rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y) rows[y] = indexed ? out.IndexRow(y) : out.RowFromTop(y);
        png_read_image(png, rows.data());
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (indexed) {
        // Indices past a short palette show black, as in the file's viewers.
        out.ResolvePalette();
    }
    return true;
}

} // namespace orvix::picture_codecs
