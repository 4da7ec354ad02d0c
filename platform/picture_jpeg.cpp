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
    // The first warning that refuses the picture, formatted: any once the
    // pixel data are decoded, and a corrupt-data one wherever it comes.
    bool decoding;
    int firstWarning;
    char warning[JMSG_LENGTH_MAX];
    // Whether every warning so far said only that the file ended early
    // (before its end marker, when every row may still be there).
    bool onlyEndMissing;
    bool ended;  // the data ended before the end marker
    uint32_t sizeWidth, sizeHeight;  // a size refused, to be said
};

void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}

// libjpeg warns where its data go wrong (cut short, a bad code, a marker
// in the middle of a scan, bytes that belong to no marker) and goes on,
// padding what it lacks with grey or decoding garbage. Where it says so
// does not tell what is damaged: bytes left over before the end marker
// come after the last row of a one-scan picture, yet they are the rows'
// data shifted by damage further up. So every warning once the pixel data
// are decoded, and a corrupt-data warning wherever it comes, refuses the
// picture. Other warnings of the header (an unknown JFIF revision) are
// harmless.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    ++err->mgr.num_warnings;
    const int code = err->mgr.msg_code;
    if (code == JWRN_JPEG_EOF) err->ended = true;
    else err->onlyEndMissing = false;
    const bool corrupt = code == JWRN_EXTRANEOUS_DATA || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
                         code == JWRN_ARITH_BAD_CODE || code == JWRN_MUST_RESYNC;
    if ((err->decoding || corrupt) && err->firstWarning < 0) {
        err->firstWarning = code;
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
    uint32_t componentsScanned = 0;  // a bit for each component a scan held
};

void Progress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) Refuse(cinfo, Reason::PictureTooManyScans);
    auto* work = reinterpret_cast<ScanWork*>(d->progress);
    if (d->input_scan_number == work->scan) return;
    work->scan = d->input_scan_number;
    for (int c = 0; c < d->comps_in_scan; ++c) {
        work->blocks += uint64_t(d->cur_comp_info[c]->width_in_blocks) * d->cur_comp_info[c]->height_in_blocks;
        if (d->cur_comp_info[c]->component_index < 32) work->componentsScanned |= 1u << d->cur_comp_info[c]->component_index;
    }
    if (work->blocks > work->budget) Refuse(cinfo, Reason::PictureLargerThanData);
}

// One rule for every coding: a file that ends before its end marker is
// read when every row's data are there, as the library's own tool reads
// it, and refused as cut short when they may not be. libjpeg then warns
// only that the file ended. Whether the data are all there is known when
// the scans are Huffman-coded, single or several, sequential or
// progressive: a scan whose bits run out makes the decoder say so
// ("premature end of data segment"), and what the scans held must code the
// whole picture (every component, in a progressive file every coefficient
// of every component down to its last bit), else scans that would have
// added to every row are missing. An arithmetic decoder takes the end of
// its data for zeros without a word (its coder leaves out the zeros a scan
// ends with), so a scan cut short looks the same as a whole one: such a
// file is refused.
bool EndOnlyMissing(const jpeg_decompress_struct& cinfo, const JpegError& err) {
    return !cinfo.arith_code && err.firstWarning == JWRN_JPEG_EOF && err.onlyEndMissing;
}

bool ScansCodeThePicture(const jpeg_decompress_struct& cinfo, const ScanWork& work) {
    for (int c = 0; c < cinfo.num_components; ++c) {
        if (c < 32 && !(work.componentsScanned & (1u << c))) return false;
        if (cinfo.progressive_mode && cinfo.coef_bits)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (cinfo.coef_bits[c][k] != 0) return false;
    }
    return true;
}

} // namespace

bool ReadJpegRows(std::span<const uint8_t> data, const JpegRowTarget& target, std::string& error) {
    jpeg_decompress_struct cinfo {};
    JpegError err {};
    std::vector<uint8_t> cmykRow;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = ErrorExit;
    err.mgr.output_message = OutputMessage;
    err.mgr.emit_message = EmitMessage;
    err.firstWarning = -1;
    err.onlyEndMissing = true;
    volatile bool refusedByTarget = false;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (refusedByTarget) {
            error.clear();
            return false;
        }
        // A file cut in its header ends in the library's complaint about
        // the marker it found instead ("no image"): the true reason is the cut.
        error = err.own && err.reason == Reason::PictureSizeRefused
                    ? PictureSizeRefusal("JPEG", err.sizeWidth, err.sizeHeight)
                : err.own   ? ReasonText(err.reason, {"JPEG"})
                : err.ended ? ReasonText(Reason::PictureCutShort, {"JPEG"})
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
    if (!PictureSizeAllowed(cinfo.image_width, cinfo.image_height)) {
        err.sizeWidth = cinfo.image_width;
        err.sizeHeight = cinfo.image_height;
        Refuse(reinterpret_cast<j_common_ptr>(&cinfo), Reason::PictureSizeRefused);
    }
    if (err.firstWarning >= 0) {
        std::copy(std::begin(err.warning), std::end(err.warning), err.message);
        longjmp(err.jump, 1);
    }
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
    // is refused rather than shown with grey or shifted rows.
    err.decoding = true;
    jpeg_start_decompress(&cinfo);
    if (!target.begin(cinfo.output_width, cinfo.output_height)) {
        refusedByTarget = true;
        longjmp(err.jump, 1);
    }
    if (cmyk) cmykRow.resize(size_t(cinfo.output_width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline;
        uint8_t* row = target.row(y);
        JSAMPROW into = cmyk ? cmykRow.data() : row;
        jpeg_read_scanlines(&cinfo, &into, 1);
        // Damage is refused where it is found; only an early end may
        // still turn out to be a missing end marker.
        if (err.firstWarning >= 0 && !EndOnlyMissing(cinfo, err)) break;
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
        if (target.done && !target.done(y)) {
            refusedByTarget = true;
            longjmp(err.jump, 1);
        }
    }
    // Every scan is read by now (a file of several before its first row);
    // the record of what they coded goes with the finish.
    const bool coded = ScansCodeThePicture(cinfo, progress);
    // What follows the last row up to the end marker is read too: a
    // warning there is damage of the rows' data as much as one before.
    if (cinfo.output_scanline == cinfo.output_height) jpeg_finish_decompress(&cinfo);
    if (err.firstWarning >= 0 && !(EndOnlyMissing(cinfo, err) && coded)) {
        if (err.firstWarning == JWRN_JPEG_EOF) Refuse(reinterpret_cast<j_common_ptr>(&cinfo), Reason::PictureCutShort);
        std::copy(std::begin(err.warning), std::end(err.warning), err.message);
        longjmp(err.jump, 1);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool DecodeJpeg(std::span<const uint8_t> data, Picture& out, std::string& error) {
    JpegRowTarget target;
    target.begin = [&out](uint32_t width, uint32_t height) { return out.Create(width, height); };
    target.row = [&out](uint32_t y) { return out.RowFromTop(y); };
    if (ReadJpegRows(data, target, error)) return true;
    // The only refusal of the target is the memory of the picture.
    if (error.empty() && !out.IsValid()) error = ReasonText(Reason::OutOfMemory, {"JPEG"});
    out.Clear();
    return false;
}

} // namespace orvix::picture_codecs
