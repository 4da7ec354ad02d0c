// JPEG through libjpeg-turbo, straight into BGR rows. CMYK/YCCK pictures
// (as written by Adobe programs, inverted) are turned into RGB here.
#include "platform/picture_codecs.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace orvix::picture_codecs {

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}

} // namespace

bool DecodeJpeg(std::span<const uint8_t> data, Picture& out, std::string& error) {
    jpeg_decompress_struct cinfo {};
    JpegError err {};
    std::vector<uint8_t> cmykRow;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = ErrorExit;
    err.mgr.output_message = OutputMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out.Clear();
        error = std::string("JPEG: ") + err.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Keep libjpeg's own working memory bounded for hostile progressive files.
    cinfo.mem->max_memory_to_use = 512L << 20;
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!PictureSizeAllowed(cinfo.image_width, cinfo.image_height)) {
        std::snprintf(err.message, sizeof err.message, "picture too large");
        longjmp(err.jump, 1);
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    if (!out.Create(cinfo.output_width, cinfo.output_height)) {
        std::snprintf(err.message, sizeof err.message, "out of memory");
        longjmp(err.jump, 1);
    }
    if (cmyk) cmykRow.resize(size_t(cinfo.output_width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline;
        uint8_t* row = out.RowFromTop(y);
        JSAMPROW target = cmyk ? cmykRow.data() : row;
        jpeg_read_scanlines(&cinfo, &target, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted: the stored values are 255 - ink.
            const bool adobe = cinfo.saw_Adobe_marker;
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                uint32_t c = cmykRow[4 * x], m = cmykRow[4 * x + 1], yy = cmykRow[4 * x + 2],
                         k = cmykRow[4 * x + 3];
                if (!adobe) { c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k; }
                row[3 * x + 2] = static_cast<uint8_t>(c * k / 255);
                row[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
                row[3 * x + 0] = static_cast<uint8_t>(yy * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace orvix::picture_codecs
