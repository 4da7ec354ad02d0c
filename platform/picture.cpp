/*
 * Holds a decoded picture, recognises and decodes picture files, and writes, crops and scales the
 * result. The colour bytes live in m_bits, rows from the bottom up and B, G, R within a row; a
 * palette picture keeps in addition one index byte per pixel, which ResolvePalette turns into
 * colours. Decode sends bytes through DetectType to the decoder of their type, which fills the
 * picture, and a failure leaves it empty. StreamPicture instead hands rows to a receiver, for some
 * types through a single row buffer and without a Picture here.
 */
#include "platform/picture.h"

#include "platform/file_io.h"
#include "platform/picture_codecs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace orvix {

using namespace picture_codecs;

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

void PutLe16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// Low byte first whatever the machine's own order: 54 goes out as 36 00 00 00.
void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

} // namespace

const char* PictureTypeName(PictureType type) {
    switch (type) {
    case PictureType::Bmp: return "BMP";
    case PictureType::Gif: return "GIF";
    case PictureType::Jpeg: return "JPEG";
    case PictureType::Png: return "PNG";
    case PictureType::Tiff: return "TIFF";
    case PictureType::Jpeg2000: return "JPEG 2000";
    case PictureType::Tga: return "TGA";
    case PictureType::Pcx: return "PCX";
    case PictureType::Ico: return "ICO";
    case PictureType::Pnm: return "PNM";
    case PictureType::Wbmp: return "WBMP";
    case PictureType::SunRaster: return "Sun raster";
    default: return "unknown";
    }
}

bool PictureSizeAllowed(uint64_t width, uint64_t height) {
    // The sides are tested before the product, so large 64-bit arguments fail before their
    // multiplication could wrap.
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

Picture::Block::Block(const Block& other) {
    if (other.m_size == 0) return;
    // malloc and not new, since the destructor releases with free and Adopt takes over blocks that
    // are released the same way.
    m_data = static_cast<uint8_t*>(std::malloc(other.m_size));
    if (!m_data) throw std::bad_alloc();
    std::memcpy(m_data, other.m_data, other.m_size);
    m_size = other.m_size;
}

Picture::Block::~Block() { std::free(m_data); }

bool Picture::Block::Zeroed(size_t size) {
    Reset();
    if (size == 0) return true;
    m_data = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!m_data) return false;
    m_size = size;
    return true;
}

void Picture::Block::Adopt(uint8_t* data, size_t size) {
    Reset();
    m_data = data;
    m_size = data ? size : 0;
}

void Picture::Block::Reset() {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

bool Picture::Allocate(uint32_t width, uint32_t height) {
    // Everything old goes first, so a refused size or a failed allocation leaves an empty picture
    // and not the former one.
    Clear();
    if (!PictureSizeAllowed(width, height)) return false;
    if (!m_bits.Zeroed(StrideFor(width) * height)) return false;
    m_width = width;
    m_height = height;
    m_stride = StrideFor(width);
    return true;
}

// The block belongs to this method from the call on, also when it fails: the caller must not free
// it. It has to come from malloc or its kin and hold StrideFor(width) * height bytes.
bool Picture::AdoptBits(uint32_t width, uint32_t height, uint8_t* block) {
    Clear();
    if (!block || !PictureSizeAllowed(width, height)) {
        std::free(block);
        return false;
    }
    m_bits.Adopt(block, StrideFor(width) * height);
    m_width = width;
    m_height = height;
    m_stride = StrideFor(width);
    return true;
}

bool Picture::Create(uint32_t width, uint32_t height) { return Allocate(width, height); }

bool Picture::CreateIndexed(uint32_t width, uint32_t height, int bitsPerPixel,
                            const std::vector<uint32_t>& paletteRgb) {
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) return false;
    // The palette may be shorter than the depth allows but not longer: at 4 bits up to 16 entries.
    // These two refusals leave the old picture in place, while a failed Allocate has cleared it.
    if (paletteRgb.empty() || paletteRgb.size() > (size_t(1) << bitsPerPixel)) return false;
    if (!Allocate(width, height)) return false;
    m_bpp = bitsPerPixel;
    m_palette = paletteRgb;
    // One byte per pixel at any depth; the packing to 1 or 4 bits happens in PackedDib. The colour
    // bytes are still black here and don't follow the indices until ResolvePalette runs.
    m_indices.assign(size_t(width) * height, 0);
    return true;
}

void Picture::Clear() {
    m_width = m_height = 0;
    m_stride = 0;
    m_bits.Reset();
    m_bpp = 24;
    m_palette.clear();
    m_indices.clear();
    m_delayMs = 0;
    m_frames.clear();
    m_type = PictureType::Unknown;
}

// Makes this a plain 24-bit picture. The colours in m_bits are left as they are, so indices that
// were changed need ResolvePalette first.
void Picture::DropIndices() {
    if (m_indices.empty()) return;
    m_indices.clear();
    m_indices.shrink_to_fit();
    m_palette.clear();
    m_bpp = 24;
}

void Picture::ResolvePalette() {
    if (m_indices.empty()) return;
    const size_t n = m_palette.size();
    for (uint32_t y = 0; y < m_height; ++y) {
        const uint8_t* idx = IndexRow(y);
        uint8_t* row = m_bits.data() + m_stride * (m_height - 1 - y);
        for (uint32_t x = 0; x < m_width; ++x) {
            // An index past the palette becomes black instead of reading beyond the table. A
            // palette entry 0xFF8000 is stored as 00 80 FF.
            const uint32_t c = idx[x] < n ? m_palette[idx[x]] : 0;
            row[3 * x] = static_cast<uint8_t>(c);
            row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
}

void Picture::AppendFrame(Picture&& frame) {
    // A frame keeps no frames of its own, so the list is one level deep.
    frame.m_frames.clear();
    m_frames.push_back(std::move(frame));
}

// The order matters: clear signatures come first and looser header checks after them, down to the
// two LooksLike tests, so that a weak match can't claim a file with a clear signature. The checks
// here test the length before the bytes, so short data isn't read past its end.
PictureType Picture::DetectType(std::span<const uint8_t> d) {
    const size_t n = d.size();
    auto starts = [&](const char* sig, size_t len) {
        // memcmp with a given length, because several signatures contain zero bytes.
        return n >= len && std::memcmp(d.data(), sig, len) == 0;
    };
    if (starts("BM", 2) && n >= 14) return PictureType::Bmp;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return PictureType::Gif;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return PictureType::Jpeg;
    if (starts("\x89PNG\r\n\x1a\n", 8)) return PictureType::Png;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return PictureType::Tiff;
    if (starts("\xFF\x4F\xFF\x51", 4) || starts("\x00\x00\x00\x0CjP  \r\n\x87\n", 12))
        return PictureType::Jpeg2000;
    if (n >= 4 && Be32(d.data()) == 0x59A66A95u) return PictureType::SunRaster;
    if (n >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6' &&
        (d[2] == ' ' || d[2] == '\t' || d[2] == '\r' || d[2] == '\n' || d[2] == '#'))
        return PictureType::Pnm;
    // One leading byte says little, so the whole 128-byte header must be there and the next three
    // bytes must hold values possible for the type.
    if (n >= 128 && d[0] == 0x0A && d[1] <= 5 && d[2] <= 1 &&
        (d[3] == 1 || d[3] == 2 || d[3] == 4 || d[3] == 8))
        return PictureType::Pcx;
    // Has to come before the WBMP test, since a WBMP starts with two zero bytes as well.
    if (n >= 6 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == 2) && d[3] == 0 &&
        Le16(d.data() + 4) > 0)
        return PictureType::Ico;
    if (LooksLikeWbmp(d)) return PictureType::Wbmp;
    if (LooksLikeTga(d)) return PictureType::Tga;
    return PictureType::Unknown;
}

bool Picture::Decode(std::span<const uint8_t> data, std::string* error) {
    Clear();
    std::string err;
    bool ok = false;
    const PictureType type = DetectType(data);
    switch (type) {
    case PictureType::Bmp: ok = DecodeBmpFile(data, *this, err); break;
    case PictureType::Gif: ok = DecodeGif(data, *this, err); break;
    case PictureType::Jpeg: ok = DecodeJpeg(data, *this, err); break;
    case PictureType::Png: ok = DecodePng(data, *this, err); break;
    case PictureType::Tiff: ok = DecodeTiff(data, *this, err); break;
    case PictureType::Jpeg2000: ok = DecodeJpeg2000(data, *this, err); break;
    case PictureType::Tga: ok = DecodeTga(data, *this, err); break;
    case PictureType::Pcx: ok = DecodePcx(data, *this, err); break;
    case PictureType::Ico: ok = DecodeIco(data, *this, err); break;
    case PictureType::Pnm: ok = DecodePnm(data, *this, err); break;
    case PictureType::Wbmp: ok = DecodeWbmp(data, *this, err); break;
    case PictureType::SunRaster: ok = DecodeSunRaster(data, *this, err); break;
    default: err = ReasonText(Reason::PictureFormatUnknown); break;
    }
    // A decoder may fail after filling part of the picture, so what it left is cleared. The type
    // is set after success because Clear resets it.
    if (!ok || !IsValid()) {
        Clear();
        SetError(error, err.empty() ? ReasonText(Reason::PictureCannotDecode) : err);
        return false;
    }
    m_type = type;
    return true;
}

bool Picture::Load(const std::string& path, std::string* error) {
    std::vector<uint8_t> data;
    std::string err;
    if (!ReadWholeFile(path, data, kMaxPictureFileBytes, &err)) {
        Clear();
        SetError(error, err);
        return false;
    }
    return Decode(data, error);
}

bool Picture::DecodeBmp(std::span<const uint8_t> data, std::string* error) {
    Clear();
    std::string err;
    if (!DecodeBmpFile(data, *this, err) || !IsValid()) {
        Clear();
        SetError(error, err);
        return false;
    }
    m_type = PictureType::Bmp;
    return true;
}

bool Picture::DecodeDib(std::span<const uint8_t> data, std::string* error) {
    Clear();
    std::string err;
    if (!DecodeDibData(data, 0, false, *this, err) || !IsValid()) {
        Clear();
        SetError(error, err);
        return false;
    }
    m_type = PictureType::Bmp;
    return true;
}

namespace {

// A JPEG 2000 picture's rows handed on through one row, as `read` decodes
// them into the target it is given.
template <typename Read>
bool Jpeg2000RowsTo(const PictureRows& rows, const Read& read) {
    std::vector<uint8_t> row;
    Jpeg2000RowTarget target;
    // One row buffer serves the whole picture: target.row hands it out to be filled and
    // target.done passes it on. The receiver must use or copy a row before it returns, since the
    // next one overwrites it. The 1 and 0 mean one frame and no delay.
    target.begin = [&](uint32_t width, uint32_t height) {
        row.resize(size_t(width) * 3);
        return rows.begin(width, height, 1, 0);
    };
    target.row = [&](uint32_t) { return row.data(); };
    target.done = [&](uint32_t) { return rows.row(row.data()); };
    return read(target);
}

} // namespace

// A false from the receiver is passed on to end the work. In the fallback at the end, error then
// stays empty.
bool StreamPicture(std::span<const uint8_t> data, const PictureRows& rows, std::string& error) {
    error.clear();
    switch (Picture::DetectType(data)) {
    case PictureType::Jpeg: {
        std::vector<uint8_t> row;
        JpegRowTarget target;
        target.begin = [&](uint32_t width, uint32_t height) {
            row.resize(size_t(width) * 3);
            return rows.begin(width, height, 1, 0);
        };
        target.row = [&](uint32_t) { return row.data(); };
        target.done = [&](uint32_t) { return rows.row(row.data()); };
        return ReadJpegRows(data, target, error);
    }
    case PictureType::Png: {
        // Rows come as BGR, or as indices put through the palette here
        // (past a short palette, black).
        std::vector<uint8_t> row, indices;
        std::vector<uint32_t> colours;
        PngRowTarget target;
        // An empty palette announces B, G, R rows, a filled one index rows, and that decides which
        // buffer target.row hands out.
        target.begin = [&](uint32_t width, uint32_t height, int, const std::vector<uint32_t>& palette) {
            row.resize(size_t(width) * 3);
            colours = palette;
            if (!colours.empty()) indices.resize(width);
            return rows.begin(width, height, 1, 0);
        };
        target.row = [&](uint32_t) { return colours.empty() ? row.data() : indices.data(); };
        target.done = [&](uint32_t) {
            // indices stays empty for B, G, R rows, so the loop does nothing and the row goes on
            // as it was decoded.
            for (size_t x = 0; x < indices.size(); ++x) {
                const uint32_t c = indices[x] < colours.size() ? colours[indices[x]] : 0;
                row[3 * x] = static_cast<uint8_t>(c);
                row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
            }
            return rows.row(row.data());
        };
        return ReadPngRows(data, target, error);
    }
    case PictureType::Jpeg2000:
        return Jpeg2000RowsTo(rows, [&](const Jpeg2000RowTarget& target) { return ReadJpeg2000Rows(data, target, error); });
    case PictureType::Gif: {
        GifFrameTarget target;
        target.begin = rows.begin;
        target.frame = [&](const Picture& screen) {
            for (uint32_t y = 0; y < screen.Height(); ++y)
                if (!rows.row(screen.RowFromTop(y))) return false;
            return true;
        };
        return ReadGifFrames(data, target, error);
    }
    default: {
        Picture picture;
        if (!picture.Decode(data, &error)) return false;
        if (!rows.begin(picture.Width(), picture.Height(), picture.FrameCount(), picture.FrameDelayMs(0))) return false;
        // Frames follow one another without a mark between them, so the receiver counts rows: at
        // height 100, the 101st row is the first of the second frame.
        for (size_t i = 0; i < picture.FrameCount(); ++i)
            for (uint32_t y = 0; y < picture.Height(); ++y)
                if (!rows.row(picture.Frame(i).RowFromTop(y))) return false;
        return true;
    }
    }
}

bool StreamPictureFile(const std::string& path, const PictureRows& rows, std::string& error) {
    error.clear();
    uint64_t size = 0;
    const int fd = OpenRegularFile(path, size, &error);
    if (fd < 0) return false;
    std::vector<uint8_t> data;
    bool ok = ReadWholeOpenFile(fd, data, kMaxPictureFileBytes, &error);
    // JPEG 2000 is read with the open descriptor as well as the bytes, so the file stays open
    // until the decoding is over; other types use the bytes alone. Both ways meet at the one
    // CloseFile.
    if (ok && Picture::DetectType(data) == PictureType::Jpeg2000) {
        ok = Jpeg2000RowsTo(rows, [&](const Jpeg2000RowTarget& target) {
            return ReadJpeg2000FileRows(fd, data, target, error);
        });
    } else if (ok) {
        ok = StreamPicture(data, rows, error);
    }
    CloseFile(fd);
    return ok;
}

std::vector<uint8_t> Picture::PackedDib() const {
    std::vector<uint8_t> out;
    if (!IsValid()) return out;
    const bool indexed = !m_indices.empty();
    const int bpp = indexed ? m_bpp : 24;
    // Rows are padded to whole 32-bit words: 10 pixels take 4 bytes at 1 bit, 8 at 4 bits and 32
    // at 24 bits.
    const size_t stride = ((size_t(m_width) * bpp + 31) / 32) * 4;
    // A palette picture carries its whole table (2, 16 or 256 entries), the
    // entries past its own palette black, as readers of the scenario file
    // expect at that depth.
    const size_t paletteCount = indexed ? size_t(1) << bpp : 0;
    const size_t imageSize = stride * m_height;
    out.reserve(40 + 4 * paletteCount + imageSize);
    PutLe32(out, 40);
    PutLe32(out, m_width);
    PutLe32(out, m_height);
    PutLe16(out, 1);
    PutLe16(out, static_cast<uint32_t>(bpp));
    PutLe32(out, 0); // BI_RGB
    PutLe32(out, static_cast<uint32_t>(imageSize));
    PutLe32(out, 3780); // 96 dots per inch
    PutLe32(out, 3780);
    PutLe32(out, static_cast<uint32_t>(paletteCount));
    PutLe32(out, 0);
    for (size_t i = 0; i < paletteCount; ++i) {
        const uint32_t c = i < m_palette.size() ? m_palette[i] : 0;
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(0);
    }
    // m_bits is already in bottom-up B, G, R order and goes out whole; its rows must be padded
    // just as stride says, or the size in the header is wrong.
    if (!indexed) {
        out.insert(out.end(), m_bits.begin(), m_bits.end());
        return out;
    }
    const size_t base = out.size();
    out.resize(base + imageSize, 0);
    for (uint32_t y = 0; y < m_height; ++y) {
        const uint8_t* idx = IndexRow(y);
        uint8_t* row = out.data() + base + stride * (m_height - 1 - y);
        for (uint32_t x = 0; x < m_width; ++x) {
            const uint8_t v = idx[x];
            if (bpp == 8) {
                row[x] = v;
            } else if (bpp == 4) {
                // The left pixel of a pair sits in the high half: indices 3 and 10 give the byte
                // 3A.
                row[x / 2] |= static_cast<uint8_t>((v & 15) << (x % 2 ? 0 : 4));
            } else {
                // The leftmost pixel is the highest bit: x = 10 lands in bit 5 of byte 1. The OR
                // works because the rows start at zero.
                row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
            }
        }
    }
    return out;
}

std::vector<uint8_t> Picture::EncodeBmp() const {
    std::vector<uint8_t> out;
    if (!IsValid()) return out;
    out.reserve(54 + m_bits.size());
    out.push_back('B');
    out.push_back('M');
    // The two headers take 14 and 40 bytes, so the pixels start at 54, the offset given two fields
    // on. A palette picture is written in full colour too, from m_bits.
    PutLe32(out, static_cast<uint32_t>(54 + m_bits.size()));
    PutLe32(out, 0);
    PutLe32(out, 54);
    PutLe32(out, 40);
    PutLe32(out, m_width);
    PutLe32(out, m_height);
    PutLe16(out, 1);
    PutLe16(out, 24);
    PutLe32(out, 0);
    PutLe32(out, static_cast<uint32_t>(m_bits.size()));
    PutLe32(out, 3780);
    PutLe32(out, 3780);
    PutLe32(out, 0);
    PutLe32(out, 0);
    out.insert(out.end(), m_bits.begin(), m_bits.end());
    return out;
}

bool Picture::SaveBmp(const std::string& path, std::string* error) const {
    return WriteBmp(path, error, true);
}

bool Picture::SaveTemporaryBmp(const std::string& path, std::string* error) const {
    return WriteBmp(path, error, false);
}

bool Picture::WriteBmp(const std::string& path, std::string* error, bool durable) const {
    if (!IsValid()) {
        SetError(error, ReasonText(Reason::PictureNoneToSave));
        return false;
    }
    std::string err;
    const std::vector<uint8_t> bytes = EncodeBmp();
    if (!(durable ? WriteFileAtomic(path, bytes, &err) : WriteTemporaryFile(path, bytes, &err))) {
        SetError(error, err);
        return false;
    }
    return true;
}

uint32_t Picture::GetPixel(uint32_t x, uint32_t y) const {
    if (x >= m_width || y >= m_height) return 0;
    const uint8_t* p = RowFromTop(y) + 3 * size_t(x);
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

void Picture::SetPixel(uint32_t x, uint32_t y, uint32_t rgb) {
    // Only m_bits changes. While a picture has indices PackedDib writes those, so DropIndices has
    // to come first for the change to show there.
    if (x >= m_width || y >= m_height) return;
    uint8_t* p = RowFromTop(y) + 3 * size_t(x);
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
}

bool Picture::Crop(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (!IsValid() || x >= m_width || y >= m_height) return false;
    // The box is cut to the picture; subtracting x from the width can't wrap after the test above,
    // where x + width could. At width 100 with x = 90, a wish for 50 gives 10.
    width = std::min(width, m_width - x);
    height = std::min(height, m_height - y);
    if (width == 0 || height == 0) return false;
    // Built apart and moved in at the end, so a failure leaves the picture unchanged.
    Picture out;
    if (!m_indices.empty()) {
        if (!out.CreateIndexed(width, height, m_bpp, m_palette)) return false;
        for (uint32_t r = 0; r < height; ++r)
            std::memcpy(out.IndexRow(r), IndexRow(y + r) + x, width);
    } else if (!out.Create(width, height)) {
        return false;
    }
    for (uint32_t r = 0; r < height; ++r)
        std::memcpy(out.m_bits.data() + out.m_stride * (height - 1 - r),
                    m_bits.data() + m_stride * (m_height - 1 - (y + r)) + 3 * size_t(x),
                    3 * size_t(width));
    out.m_type = m_type;
    out.m_delayMs = m_delayMs;
    *this = std::move(out);
    return true;
}

bool Picture::Resample(uint32_t width, uint32_t height, ResampleMode mode) {
    if (!IsValid() || !PictureSizeAllowed(width, height)) return false;
    // The same size changes nothing, indices included. Any other size gives a 24-bit picture
    // without indices, since mixed colours need not be in the palette.
    if (width == m_width && height == m_height) return true;
    Picture out;
    if (!out.Create(width, height)) return false;
    const uint32_t sw = m_width, sh = m_height;
    if (mode == ResampleMode::Nearest) {
        for (uint32_t y = 0; y < height; ++y) {
            // Rounds down: from 4 rows to 2, target rows 0 and 1 take source rows 0 and 2. The
            // product is made in 64 bits so that it can't overflow.
            const uint8_t* src = RowFromTop(static_cast<uint32_t>(uint64_t(y) * sh / height));
            uint8_t* dst = out.RowFromTop(y);
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = src + 3 * (uint64_t(x) * sw / width);
                dst[3 * x] = p[0];
                dst[3 * x + 1] = p[1];
                dst[3 * x + 2] = p[2];
            }
        }
    } else if (width <= sw && height <= sh) {
        // Shrinking: every target pixel is the mean of the source box it covers.
        for (uint32_t y = 0; y < height; ++y) {
            const uint32_t y0 = static_cast<uint32_t>(uint64_t(y) * sh / height);
            const uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(uint64_t(y + 1) * sh / height));
            uint8_t* dst = out.RowFromTop(y);
            for (uint32_t x = 0; x < width; ++x) {
                // Neighbouring boxes share their edges, so no source pixel is missed or counted
                // twice: 10 columns to 4 gives 0-1, 2-4, 5-6 and 7-9. The max keeps a box at least
                // one pixel wide, so n is never 0.
                const uint32_t x0 = static_cast<uint32_t>(uint64_t(x) * sw / width);
                const uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(uint64_t(x + 1) * sw / width));
                uint64_t sum[3] = {0, 0, 0};
                for (uint32_t yy = y0; yy < y1; ++yy) {
                    const uint8_t* p = RowFromTop(yy) + 3 * size_t(x0);
                    for (uint32_t xx = x0; xx < x1; ++xx, p += 3) {
                        sum[0] += p[0];
                        sum[1] += p[1];
                        sum[2] += p[2];
                    }
                }
                const uint64_t n = uint64_t(y1 - y0) * (x1 - x0);
                // Adding half of n rounds to the nearest: a sum of 5 over 2 pixels gives 3.
                for (int c = 0; c < 3; ++c) dst[3 * x + c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
            }
        }
    } else {
        // Bilinear, sampling at pixel centres, 16.16 fixed point.
        std::vector<uint32_t> xs(width), xf(width);
        for (uint32_t x = 0; x < width; ++x) {
            // From 2 columns to 4, the positions come out as -0.25, 0.25, 0.75 and 1.25. The first
            // is raised to 0; the last keeps source column 1 with weight 0, as there is no column
            // to its right to mix in.
            int64_t pos = ((int64_t(2 * x + 1) * sw << 16) / (2 * int64_t(width))) - (1 << 15);
            if (pos < 0) pos = 0;
            xs[x] = static_cast<uint32_t>(std::min<int64_t>(pos >> 16, sw - 1));
            xf[x] = xs[x] + 1 < sw ? static_cast<uint32_t>(pos & 0xFFFF) : 0;
        }
        for (uint32_t y = 0; y < height; ++y) {
            int64_t pos = ((int64_t(2 * y + 1) * sh << 16) / (2 * int64_t(height))) - (1 << 15);
            if (pos < 0) pos = 0;
            const uint32_t y0 = static_cast<uint32_t>(std::min<int64_t>(pos >> 16, sh - 1));
            const uint32_t fy = y0 + 1 < sh ? static_cast<uint32_t>(pos & 0xFFFF) : 0;
            const uint8_t* r0 = RowFromTop(y0);
            const uint8_t* r1 = RowFromTop(std::min(y0 + 1, sh - 1));
            uint8_t* dst = out.RowFromTop(y);
            for (uint32_t x = 0; x < width; ++x) {
                const size_t a = 3 * size_t(xs[x]);
                const size_t b = xs[x] + 1 < sw ? a + 3 : a;
                const uint64_t fx = xf[x];
                for (int c = 0; c < 3; ++c) {
                    const uint64_t top = r0[a + c] * (65536 - fx) + r0[b + c] * fx;
                    const uint64_t bot = r1[a + c] * (65536 - fx) + r1[b + c] * fx;
                    // The weights of both axes multiply to a scale of 2^32, so 2^31 is the half
                    // that rounds. Halfway between 0 and 255 on one row gives 127.5, stored as
                    // 128.
                    const uint64_t v = (top * (65536 - fy) + bot * fy + (uint64_t(1) << 31)) >> 32;
                    dst[3 * x + c] = static_cast<uint8_t>(std::min<uint64_t>(v, 255));
                }
            }
        }
    }
    out.m_type = m_type;
    out.m_delayMs = m_delayMs;
    *this = std::move(out);
    return true;
}

} // namespace orvix
