// TIFF through libtiff (first page), read from memory with per-handle error
// handlers so no global state is touched.
#include "platform/picture_codecs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tiffio.h>

namespace orvix::picture_codecs {

namespace {

struct TiffSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
    char message[160];
    // While the pixels are decoded: set when a coding reports bad data or
    // says its data ended before the rows did, though it goes on (fax
    // fills a bad row and carries on with the next).
    bool decoding;
    bool damaged;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<TiffSource*>(h);
    if (n <= 0 || s->pos >= s->size) return 0;
    const uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(n), s->size - s->pos);
    std::memcpy(buf, s->data + s->pos, take);
    s->pos += take;
    return static_cast<tmsize_t>(take);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<TiffSource*>(h);
    uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
    const uint64_t target = base + off;
    if (target < base) return static_cast<toff_t>(-1);
    s->pos = target;
    return target;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<TiffSource*>(h)->size; }
// The file is already in memory, so it is handed to libtiff as mapped, the
// way its own tools read a file. Its other path, reading strips into
// buffers of its own, refuses valid pages: an uncompressed tile smaller
// than its read-ahead (a 16 x 16 tile of one bit, say) is taken for one
// whose byte count is wrong. Opened for reading only, the library never
// writes to a mapped file.
int MapProc(thandle_t h, void** base, toff_t* size) {
    auto* s = static_cast<TiffSource*>(h);
    *base = const_cast<uint8_t*>(s->data);
    *size = s->size;
    return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int ErrorHandler(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* s = static_cast<TiffSource*>(user);
    std::vsnprintf(s->message, sizeof s->message, fmt, ap);
    if (s->decoding) s->damaged = true;
    return 1;
}

// Whether `module` is a coding's set-up, which runs before a strip's data
// are decoded and speaks of the kind of file, not of its data: old-style
// JPEG always warns that it is deprecated, and LZW that its codes are of
// the old kind (a valid file from an early writer). Data that end early or
// go wrong are reported by their decoding itself, which still refuses.
bool IsCodingSetUp(const char* module) {
    static constexpr char kSetUp[] = "SetupDecode";
    const size_t n = module ? std::strlen(module) : 0, k = sizeof kSetUp - 1;
    return (n >= k && std::strcmp(module + n - k, kSetUp) == 0) || (module && std::strcmp(module, "LZWPreDecode") == 0);
}

// Codings warn where their data go wrong and carry on: fax fills a bad
// row and goes to the next, JPEG pads what its data lack with grey,
// PackBits drops what would overrun the row. Any warning while pixel data
// are decoded therefore damages the picture; those while the directory is
// read (an unknown tag, say) do not.
int WarningHandler(TIFF*, void* user, const char* module, const char*, va_list) {
    auto* s = static_cast<TiffSource*>(user);
    if (s->decoding && !IsCodingSetUp(module)) s->damaged = true;
    return 1;
}

// Whether every strip (or tile) lies wholly inside the file: one whose
// bytes run past its end is a file cut short, refused before any of it is
// decoded.
bool StripsInsideFile(TIFF* tif, uint64_t fileSize) {
    const uint32_t striles = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < striles; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tif, i), count = TIFFGetStrileByteCount(tif, i);
        if (count != 0 && (offset > fileSize || count > fileSize - offset)) return false;
    }
    return true;
}

// Whether the strips (or tiles) in the file could fill the picture: their
// bytes that lie inside the file, times the most a byte expands under the
// picture's compression, must reach the size of its samples, so that a
// header that claims far more than its strips hold is refused at once.
// Codings without a useful bound (JPEG, fax, ZSTD and the like, where a
// blank page takes a few bytes) are let through: their first strips are
// decoded before anything of the picture's size is made.
bool StripsCanFill(TIFF* tif, uint64_t fileSize, uint32_t w, uint32_t h) {
    uint16_t compression = COMPRESSION_NONE, samples = 1, bits = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    uint64_t expansion = 0;
    switch (compression) {
    // Uncompressed strips fill at most their own size (with room to spare).
    case COMPRESSION_NONE: expansion = 16; break;
    case COMPRESSION_PACKBITS: expansion = 128; break;    // two bytes give 128
    case COMPRESSION_LZW: expansion = 4096; break;        // a 9-12 bit code gives up to 4096
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: expansion = 1032; break;    // deflate's most
    default: return true;
    }
    const uint32_t striles = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t present = 0;
    for (uint32_t i = 0; i < striles; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tif, i), count = TIFFGetStrileByteCount(tif, i);
        if (offset < fileSize) present = std::min(present + std::min(count, fileSize - offset), uint64_t(1) << 40);
    }
    const uint64_t need = (uint64_t(w) * samples * bits + 7) / 8 * h;
    return need <= expansion * present;
}

// Turns the raster (rows of w pixels of four bytes, red first) into rows
// of blue-green-red bytes, Picture::StrideFor(w) apart, in the same memory:
// row y's output starts at or before its input, and a group of pixels is
// read whole before any of it is written, so nothing is overwritten before
// it is read. Eight pixels a step: a page of 64 Mpixel is one pass.
void RasterToBgrInPlace(uint8_t* raster, uint32_t w, uint32_t h) {
    const size_t stride = Picture::StrideFor(w);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* s = raster + size_t(y) * w * 4;
        uint8_t* d = raster + stride * y;
        uint32_t x = 0;
        for (; w - x >= 8; x += 8, s += 32, d += 24) {
            uint8_t in[32];
            std::memcpy(in, s, sizeof in);
            for (int k = 0; k < 8; ++k) {
                d[3 * k] = in[4 * k + 2];
                d[3 * k + 1] = in[4 * k + 1];
                d[3 * k + 2] = in[4 * k];
            }
        }
        for (; x < w; ++x, s += 4, d += 3) {
            const uint8_t r = s[0], g = s[1], b = s[2];
            d[0] = b;
            d[1] = g;
            d[2] = r;
        }
        // The row's padding (its input lies before this row's end).
        std::memset(d, 0, stride - size_t(w) * 3);
    }
}

// Puts the rows in the opposite order (bottom row first, as the picture
// keeps them), a few kilobytes at a time.
void ReverseRows(uint8_t* rows, size_t stride, uint32_t h) {
    uint8_t swap[4096];
    for (uint32_t top = 0, bottom = h - 1; h != 0 && top < bottom; ++top, --bottom) {
        uint8_t* a = rows + stride * top;
        uint8_t* b = rows + stride * bottom;
        for (size_t done = 0; done < stride; done += sizeof swap) {
            const size_t n = std::min(sizeof swap, stride - done);
            std::memcpy(swap, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, swap, n);
        }
    }
}

// The largest strip or tile that is decoded whole, as libtiff's own limit.
constexpr uint64_t kMaxStripBytes = kMaxPicturePixels * 4 + 4096;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Decodes the first strip (or tile) of every sample plane into a buffer of
// its own, which takes memory only as far as its rows are written. A damaged
// page (a strip of a few bytes that claims thousands of rows) fails here
// before a raster of the picture's size is made. Most codings stop where
// their data do; fax and JPEG only warn and fill the rows their data lack
// (fax also goes on past a bad row), and NeXT whitens every row it is asked
// for before it decodes, so those strips are asked for in runs of rows that
// double, each decoded from the strip's start: at most about twice what the
// data hold is written before the failure is seen, and a whole strip costs
// at most twice its decoding.
bool FirstStripsDecode(TIFF* tif, TiffSource& src, uint32_t height, std::string& error) {
    const bool tiled = TIFFIsTiled(tif);
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    uint32_t rowsInStrip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (tiled) TIFFGetField(tif, TIFFTAG_TILELENGTH, &rowsInStrip);
    else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsInStrip);
    rowsInStrip = std::clamp<uint32_t>(rowsInStrip, 1, height);
    const uint16_t planes = planar == PLANARCONFIG_SEPARATE ? std::min<uint16_t>(samples, 4) : 1;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const bool fillsRows = compression == COMPRESSION_JPEG || compression == COMPRESSION_CCITTRLE ||
                           compression == COMPRESSION_CCITTRLEW ||
                           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4 ||
                           compression == COMPRESSION_NEXT;
    const uint64_t size = tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    if (size == 0 || size > kMaxStripBytes) {
        return Refused(error, Reason::PictureStripTooLarge, "TIFF");
    }
    // calloc: large blocks come straight from the system, zero and untouched.
    std::unique_ptr<void, FreeDeleter> buffer(std::calloc(1, static_cast<size_t>(size)));
    if (!buffer) return Refused(error, Reason::OutOfMemory);
    // About 1 MiB at first, in whole groups of subsampled rows.
    const uint64_t rowBytes = std::max<uint64_t>(1, size / rowsInStrip);
    const uint32_t firstRows =
        fillsRows ? static_cast<uint32_t>(std::min<uint64_t>((uint64_t(1) << 20) / rowBytes + 1, rowsInStrip))
                  : rowsInStrip;
    for (uint16_t plane = 0; plane < planes; ++plane) {
        const uint32_t index = tiled ? TIFFComputeTile(tif, 0, 0, 0, plane) : TIFFComputeStrip(tif, 0, plane);
        for (uint32_t rows = firstRows;; rows = rows > rowsInStrip / 2 ? rowsInStrip : rows * 2) {
            rows = std::min((rows + 15) / 16 * 16, rowsInStrip);
            const uint64_t want =
                std::min<uint64_t>(size, tiled ? TIFFVTileSize64(tif, rows) : TIFFVStripSize64(tif, rows));
            src.damaged = false;
            const tmsize_t got = tiled ? TIFFReadEncodedTile(tif, index, buffer.get(), static_cast<tmsize_t>(want))
                                       : TIFFReadEncodedStrip(tif, index, buffer.get(), static_cast<tmsize_t>(want));
            if (got < 0 || src.damaged) return Refused(error, Reason::PictureStripUndecodable, "TIFF");
            if (rows == rowsInStrip) break;
        }
    }
    return true;
}

TIFF* OpenFromMemory(TiffSource& src) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxStripBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, ErrorHandler, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, WarningHandler, &src);
    TIFF* tif = TIFFClientOpenExt("memory", "r", &src, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                  MapProc, UnmapProc, opts);
    TIFFOpenOptionsFree(opts);
    return tif;
}

// The first strips decoded before the raster is made. Old-style JPEG keeps
// where it stands in a strip between reads, so that a strip read once in
// part goes on from there when the picture is read: its first strips are
// read through a handle of their own.
bool FirstStripsDecodeBeforehand(TIFF* tif, TiffSource& src, uint16_t compression, uint32_t height,
                                 std::string& error) {
    if (compression != COMPRESSION_OJPEG) {
        src.decoding = true;
        const bool decoded = FirstStripsDecode(tif, src, height, error);
        src.decoding = false;
        return decoded;
    }
    TiffSource own{src.data, src.size, 0, {0}, false, false};
    TIFF* probe = OpenFromMemory(own);
    if (!probe) return Refused(error, Reason::OutOfMemory);
    own.decoding = true;
    const bool decoded = FirstStripsDecode(probe, own, height, error);
    own.decoding = false;
    TIFFClose(probe);
    return decoded;
}

// Reads the picture into `raster` (its own width, top row first) a band of
// whole strips or tiles at a time, about 4 MiB of the raster or one strip
// if that is more, and stops at the first band whose decoding failed or
// warned.
bool ReadInBands(TIFF* tif, TIFFRGBAImage& image, TiffSource& src, uint32_t* raster) {
    const uint32_t w = image.width, h = image.height;
    uint32_t unit = h;
    if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<uint32_t>(unit, 1, h);
    const uint64_t wanted = (uint64_t(4) << 20) / (uint64_t(w) * 4) / unit;
    const uint32_t band = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(wanted, 1) * unit, h));
    // A page stored bottom row first is turned over within each band by
    // the library; the bands themselves go from the bottom of the raster.
    const bool upward = image.orientation == ORIENTATION_BOTLEFT || image.orientation == ORIENTATION_BOTRIGHT ||
                        image.orientation == ORIENTATION_LEFTBOT || image.orientation == ORIENTATION_RIGHTBOT;
    src.decoding = true;
    src.damaged = false;
    bool ok = true;
    for (uint32_t y = 0; ok && y < h; y += band) {
        const uint32_t rows = std::min(band, h - y);
        image.row_offset = static_cast<int>(y);
        image.col_offset = 0;
        uint32_t* target = raster + size_t(upward ? h - y - rows : y) * w;
        ok = TIFFRGBAImageGet(&image, target, w, rows) && !src.damaged;
    }
    src.decoding = false;
    return ok;
}

} // namespace

bool DecodeTiff(std::span<const uint8_t> data, Picture& out, std::string& error) {
    TiffSource src{data.data(), data.size(), 0, {0}, false, false};
    TIFF* tif = OpenFromMemory(src);
    if (!tif) {
        error = LibraryRefusal(Reason::PictureUndecodable, "TIFF", src.message);
        return false;
    }
    uint32_t w = 0, h = 0;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    char emsg[1024] = {0};
    bool ok = false;
    TIFFRGBAImage image {};
    bool begun = false;
    if (!PictureSizeAllowed(w, h)) {
        error = PictureSizeRefusal("TIFF", w, h);
    } else if (!TIFFRGBAImageOK(tif, emsg)) {
        error = LibraryRefusal(Reason::PictureKindUnsupported, "TIFF", emsg);
    } else if (!StripsCanFill(tif, src.size, w, h)) {
        error = ReasonText(Reason::PictureLargerThanData, {"TIFF"});
    } else if (!StripsInsideFile(tif, src.size)) {
        error = ReasonText(Reason::PictureCutShort, {"TIFF"});
    } else if (!(begun = TIFFRGBAImageBegin(&image, tif, 1, emsg))) {
        // (Begin also sets how JPEG strips are decoded, which the first
        // strips are read with too.)
        error = LibraryRefusal(Reason::PictureKindUnsupported, "TIFF", emsg);
    } else if (FirstStripsDecodeBeforehand(tif, src, compression, h, error)) {
        // Every strip or tile must decode: one that fails or warns refuses
        // the picture rather than leaving part of it blank. The raster
        // takes memory as its rows are filled, and it is filled a band of
        // whole strips (or tiles) at a time, so that a damaged strip stops
        // the reading where it lies. The raster then becomes the picture's
        // pixels where it lies (its rows turned over after), so the page is
        // held once.
        std::unique_ptr<uint32_t, FreeDeleter> raster(
            static_cast<uint32_t*>(std::calloc(size_t(w) * h, sizeof(uint32_t))));
        image.req_orientation = ORIENTATION_TOPLEFT;
        if (!raster) {
            error = ReasonText(Reason::OutOfMemory);
        } else if (!ReadInBands(tif, image, src, raster.get())) {
            error = ReasonText(Reason::PictureStripUndecodable, {"TIFF"});
        } else {
            auto* bytes = reinterpret_cast<uint8_t*>(raster.get());
            RasterToBgrInPlace(bytes, w, h);
            ReverseRows(bytes, Picture::StrideFor(w), h);
            // The tail past the picture's rows is given back.
            void* fitted = std::realloc(bytes, Picture::StrideFor(w) * h);
            raster.release();
            ok = out.AdoptBits(w, h, static_cast<uint8_t*>(fitted ? fitted : bytes));
            if (!ok) error = ReasonText(Reason::OutOfMemory);
        }
    }
    if (begun) TIFFRGBAImageEnd(&image);
    TIFFClose(tif);
    return ok;
}

} // namespace orvix::picture_codecs
