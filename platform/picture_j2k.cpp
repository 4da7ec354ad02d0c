// JPEG 2000 (JP2 files and bare J2K code streams) through OpenJPEG, read
// from memory with per-codec message handlers.
#include "platform/picture_codecs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <openjpeg.h>

namespace orvix::picture_codecs {

namespace {

struct J2kSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
    char message[160];
};

OPJ_SIZE_T ReadFn(void* buf, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<J2kSource*>(user);
    if (s->pos >= s->size) return static_cast<OPJ_SIZE_T>(-1);
    const uint64_t take = std::min<uint64_t>(n, s->size - s->pos);
    std::memcpy(buf, s->data + s->pos, take);
    s->pos += take;
    return static_cast<OPJ_SIZE_T>(take);
}
OPJ_OFF_T SkipFn(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<J2kSource*>(user);
    if (n < 0) {
        const uint64_t back = std::min<uint64_t>(static_cast<uint64_t>(-n), s->pos);
        s->pos -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const uint64_t fwd = std::min<uint64_t>(static_cast<uint64_t>(n), s->size - s->pos);
    s->pos += fwd;
    return static_cast<OPJ_OFF_T>(fwd);
}
OPJ_BOOL SeekFn(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<J2kSource*>(user);
    if (n < 0 || static_cast<uint64_t>(n) > s->size) return OPJ_FALSE;
    s->pos = static_cast<uint64_t>(n);
    return OPJ_TRUE;
}
void ErrorCb(const char* msg, void* user) {
    auto* s = static_cast<J2kSource*>(user);
    if (!s->message[0]) std::snprintf(s->message, sizeof s->message, "%s", msg);
}
void QuietCb(const char*, void*) {}

uint8_t Sample(const opj_image_comp_t& c, uint32_t x, uint32_t y) {
    const uint32_t dx = c.dx ? c.dx : 1, dy = c.dy ? c.dy : 1;
    uint32_t cx = x / dx, cy = y / dy;
    if (cx >= c.w) cx = c.w - 1;
    if (cy >= c.h) cy = c.h - 1;
    int32_t v = c.data[size_t(cy) * c.w + cx];
    if (c.sgnd) v += 1 << (c.prec - 1);
    if (c.prec > 8) v >>= (c.prec - 8);
    else if (c.prec < 8) v = v * 255 / ((1 << c.prec) - 1);
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

bool DecodeJpeg2000(std::span<const uint8_t> data, Picture& out, std::string& error) {
    J2kSource src{data.data(), data.size(), 0, {0}};
    const bool codestream = data.size() >= 2 && data[0] == 0xFF && data[1] == 0x4F;
    opj_codec_t* codec = opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!codec) { error = "out of memory"; return false; }
    opj_set_error_handler(codec, ErrorCb, &src);
    opj_set_warning_handler(codec, QuietCb, &src);
    opj_set_info_handler(codec, QuietCb, &src);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_TRUE);
    opj_image_t* image = nullptr;
    bool ok = false;
    if (stream && opj_setup_decoder(codec, &params)) {
        opj_stream_set_user_data(stream, &src, nullptr);
        opj_stream_set_user_data_length(stream, src.size);
        opj_stream_set_read_function(stream, ReadFn);
        opj_stream_set_skip_function(stream, SkipFn);
        opj_stream_set_seek_function(stream, SeekFn);
        if (opj_read_header(stream, codec, &image) && image) {
            const uint64_t w = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
            const uint64_t h = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
            if (!PictureSizeAllowed(w, h) || image->numcomps == 0 || image->numcomps > 16) {
                error = "JPEG 2000 size is zero or too large";
            } else if (opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
                const uint32_t n = image->numcomps;
                bool compsOk = true;
                for (uint32_t i = 0; i < n && i < 3; ++i) {
                    const opj_image_comp_t& c = image->comps[i];
                    if (!c.data || c.w == 0 || c.h == 0 || c.prec < 1 || c.prec > 31) compsOk = false;
                }
                if (compsOk && out.Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) {
                    const bool colour = n >= 3;
                    for (uint32_t y = 0; y < h; ++y) {
                        uint8_t* row = out.RowFromTop(y);
                        for (uint32_t x = 0; x < w; ++x) {
                            const uint8_t r = Sample(image->comps[0], x, y);
                            const uint8_t g = colour ? Sample(image->comps[1], x, y) : r;
                            const uint8_t b = colour ? Sample(image->comps[2], x, y) : r;
                            row[3 * x] = b;
                            row[3 * x + 1] = g;
                            row[3 * x + 2] = r;
                        }
                    }
                    ok = true;
                } else {
                    error = "JPEG 2000 components are not usable";
                }
            }
        }
        if (!ok && error.empty())
            error = std::string("JPEG 2000: ") + (src.message[0] ? src.message : "cannot decode");
    } else if (error.empty()) {
        error = "out of memory";
    }
    if (image) opj_image_destroy(image);
    if (stream) opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    return ok;
}

} // namespace orvix::picture_codecs
