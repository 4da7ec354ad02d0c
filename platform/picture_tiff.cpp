// TIFF through libtiff (first page), read from memory with per-handle error
// handlers so no global state is touched.
#include "platform/picture_codecs.h"
#include "platform/reasons.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tiffio.h>

namespace orvix::picture_codecs {

namespace {

struct TiffSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
    char message[160];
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
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int ErrorHandler(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* s = static_cast<TiffSource*>(user);
    std::vsnprintf(s->message, sizeof s->message, fmt, ap);
    return 1;
}
int WarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Whether the strips (or tiles) in the file could fill the picture: their
// bytes that lie inside the file, times the most a byte expands under the
// picture's compression, must reach the size of its samples. Bad strips are
// left blank, so a file that lost a few still shows the rest; one whose
// header claims far more than its strips hold is refused before its raster
// is made. Codings without a useful bound (JPEG, fax and the like, where a
// blank page takes a few bytes) are let through.
bool StripsCanFill(TIFF* tif, uint64_t fileSize, uint32_t w, uint32_t h) {
    uint16_t compression = COMPRESSION_NONE, samples = 1, bits = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    uint64_t expansion = 0;
    switch (compression) {
    // Uncompressed strips fill at most their own size; a generous share of
    // a damaged file still decodes.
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

} // namespace

bool DecodeTiff(std::span<const uint8_t> data, Picture& out, std::string& error) {
    TiffSource src{data.data(), data.size(), 0, {0}};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return Refused(error, Reason::OutOfMemory);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxPicturePixels * 4 + 4096));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, ErrorHandler, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, WarningHandler, &src);
    TIFF* tif = TIFFClientOpenExt("memory", "rm", &src, ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, opts);
    TIFFOpenOptionsFree(opts);
    if (!tif) {
        error = ReasonText(Reason::PictureUndecodable, {"TIFF"}) + EnglishDetail(src.message);
        return false;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    char emsg[1024] = {0};
    bool ok = false;
    if (!PictureSizeAllowed(w, h)) {
        error = ReasonText(Reason::PictureSizeRefused, {"TIFF"});
    } else if (!TIFFRGBAImageOK(tif, emsg)) {
        error = ReasonText(Reason::PictureKindUnsupported, {"TIFF"}) + EnglishDetail(emsg);
    } else if (!StripsCanFill(tif, src.size, w, h)) {
        error = ReasonText(Reason::PictureLargerThanData, {"TIFF"});
    } else {
        std::vector<uint32_t> raster;
        raster.resize(size_t(w) * h);
        if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) &&
            out.Create(w, h)) {
            for (uint32_t y = 0; y < h; ++y) {
                uint8_t* row = out.RowFromTop(y);
                const uint32_t* s = raster.data() + size_t(y) * w;
                for (uint32_t x = 0; x < w; ++x) {
                    row[3 * x] = static_cast<uint8_t>(TIFFGetB(s[x]));
                    row[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(s[x]));
                    row[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(s[x]));
                }
            }
            ok = true;
        } else {
            error = ReasonText(Reason::PictureUndecodable, {"TIFF"}) + EnglishDetail(src.message);
        }
    }
    TIFFClose(tif);
    return ok;
}

} // namespace orvix::picture_codecs
