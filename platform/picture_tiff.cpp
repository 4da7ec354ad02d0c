// TIFF through libtiff (first page), read from memory with per-handle error
// handlers so no global state is touched.
#include "platform/picture_codecs.h"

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

} // namespace

bool DecodeTiff(std::span<const uint8_t> data, Picture& out, std::string& error) {
    TiffSource src{data.data(), data.size(), 0, {0}};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) { error = "out of memory"; return false; }
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxPicturePixels * 4 + 4096));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, ErrorHandler, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, WarningHandler, &src);
    TIFF* tif = TIFFClientOpenExt("memory", "rm", &src, ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, opts);
    TIFFOpenOptionsFree(opts);
    if (!tif) {
        error = std::string("TIFF: ") + (src.message[0] ? src.message : "cannot open");
        return false;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    char emsg[1024] = {0};
    bool ok = false;
    if (!PictureSizeAllowed(w, h)) {
        error = "TIFF size is zero or too large";
    } else if (!TIFFRGBAImageOK(tif, emsg)) {
        error = std::string("TIFF: ") + emsg;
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
            error = std::string("TIFF: ") + (src.message[0] ? src.message : "cannot read the pixels");
        }
    }
    TIFFClose(tif);
    return ok;
}

} // namespace orvix::picture_codecs
