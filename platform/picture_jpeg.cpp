// JPEG through libjpeg-turbo, straight into BGR rows. CMYK/YCCK pictures
// are turned into RGB here, as the library's own tool turns them.
#include "platform/picture_codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <iterator>
#include <jpeglib.h>
#include <jerror.h>

namespace orvix::picture_codecs {

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];  // the library's words
    bool own;                       // refused by our own check, for `reason`
    Reason reason;
    // The first warning once the pixel data are decoded, formatted.
    bool decoding;
    int firstWarning;
    char warning[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}

// libjpeg warns where its data go wrong (cut short, a bad code, a marker
// in the middle of a scan) and goes on, padding what it lacks with grey.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    ++err->mgr.num_warnings;
    if (err->decoding && err->firstWarning < 0) {
        err->firstWarning = err->mgr.msg_code;
        (*cinfo->err->format_message)(cinfo, err->warning);
    }
}

[[noreturn]] void Refuse(j_common_ptr cinfo, Reason reason) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    err->own = true;
    err->reason = reason;
    longjmp(err->jump, 1);
}

// Every scan of a progressive picture goes over all its coefficients again,
// so a small file of many scans could keep the decoder busy for minutes.
// No encoder writes more than a few dozen; 500 is the limit the library's
// TurboJPEG interface sets with its scan limit. Below that, the blocks that
// all scans go over together are held to what any picture may cost (8 M,
// a fraction of a second) and beyond that to 1024 for every byte of the
// file: the usual ten scans of a real picture take a small part of it.
constexpr int kMaxScans = 500;
constexpr uint64_t kFreeScanBlocks = uint64_t(8) << 20;
constexpr uint64_t kScanBlocksPerByte = 1024;

struct ScanWork {
    jpeg_progress_mgr mgr;  // first: the library is handed this
    int scan = 0;
    uint64_t blocks = 0;
    uint64_t budget = 0;
};

void Progress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) Refuse(cinfo, Reason::PictureTooManyScans);
    auto* work = reinterpret_cast<ScanWork*>(d->progress);
    if (d->input_scan_number == work->scan) return;
    work->scan = d->input_scan_number;
    for (int c = 0; c < d->comps_in_scan; ++c)
        work->blocks += uint64_t(d->cur_comp_info[c]->width_in_blocks) * d->cur_comp_info[c]->height_in_blocks;
    if (work->blocks > work->budget) Refuse(cinfo, Reason::PictureLargerThanData);
}

} // namespace

bool DecodeJpeg(std::span<const uint8_t> data, Picture& out, std::string& error) {
    jpeg_decompress_struct cinfo {};
    JpegError err {};
    std::vector<uint8_t> cmykRow;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = ErrorExit;
    err.mgr.output_message = OutputMessage;
    err.mgr.emit_message = EmitMessage;
    err.firstWarning = -1;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out.Clear();
        error = err.own ? ReasonText(err.reason, {"JPEG"})
                        : LibraryRefusal(Reason::PictureUndecodable, "JPEG", err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Keep libjpeg's own working memory bounded for hostile progressive files.
    cinfo.mem->max_memory_to_use = 512L << 20;
    ScanWork progress {};
    progress.mgr.progress_monitor = Progress;
    progress.budget = std::max(kFreeScanBlocks, kScanBlocksPerByte * uint64_t(data.size()));
    cinfo.progress = &progress.mgr;
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!PictureSizeAllowed(cinfo.image_width, cinfo.image_height))
        Refuse(reinterpret_cast<j_common_ptr>(&cinfo), Reason::PictureSizeRefused);
    // With Huffman coding every 8 x 8 block of a component costs at least
    // one bit (its DC code in the first scan that holds it), so a header
    // that claims more blocks than the file has bits describes a picture
    // that is mostly missing; it is refused before the rows are made. (A
    // file cut short further on is refused once its rows are read.)
    // Arithmetic coding spends next to nothing on a block that repeats the
    // one before, and a scan may end early and leave the rest to zeros, so
    // a few bytes stand for a flat page of any size: the data bound nothing.
    // What the decoder itself holds is bounded instead: the coefficients of
    // the whole picture, which a picture of several scans keeps until all
    // are read, may take what any picture may whatever its data, and more
    // only with a byte for every 64 blocks. The rows are the picture's own,
    // within its limits.
    uint64_t blocks = 0, allBlocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const uint64_t n = uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
        blocks = std::max(blocks, n);
        allBlocks += n;
    }
    if (!cinfo.arith_code) {
        if (blocks > 8 * uint64_t(data.size()))
            Refuse(reinterpret_cast<j_common_ptr>(&cinfo), Reason::PictureLargerThanData);
    } else {
        const uint64_t coefficients = jpeg_has_multiple_scans(&cinfo) ? allBlocks * DCTSIZE2 * sizeof(JCOEF) : 0;
        if (coefficients > kMaxPictureBytesWithoutData && blocks > 64 * uint64_t(data.size()))
            Refuse(reinterpret_cast<j_common_ptr>(&cinfo), Reason::PictureLargerThanData);
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    // What is warned of from here on lies in the pixel data: the picture
    // is refused rather than shown with grey rows. (A warning in the
    // header, such as an unknown JFIF revision, is harmless; so is one past
    // the last row, such as bytes before the end marker.)
    err.decoding = true;
    jpeg_start_decompress(&cinfo);
    if (!out.Create(cinfo.output_width, cinfo.output_height))
        Refuse(reinterpret_cast<j_common_ptr>(&cinfo), Reason::OutOfMemory);
    if (cmyk) cmykRow.resize(size_t(cinfo.output_width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline;
        uint8_t* row = out.RowFromTop(y);
        JSAMPROW target = cmyk ? cmykRow.data() : row;
        jpeg_read_scanlines(&cinfo, &target, 1);
        if (cmyk) {
            // The stored values are taken as 255 - ink, the way Adobe
            // programs write them, with or without their marker, and
            // rounded: as the library's own tool shows every CMYK picture.
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                const uint32_t k = cmykRow[4 * x + 3];
                for (int i = 0; i < 3; ++i)
                    row[2 - i + 3 * x] = static_cast<uint8_t>((cmykRow[4 * x + i] * k + 127) / 255);
            }
        }
    }
    if (err.firstWarning == JWRN_JPEG_EOF) Refuse(reinterpret_cast<j_common_ptr>(&cinfo), Reason::PictureCutShort);
    if (err.firstWarning >= 0) {
        std::copy(std::begin(err.warning), std::end(err.warning), err.message);
        longjmp(err.jump, 1);
    }
    err.decoding = false;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace orvix::picture_codecs
