// Pictures: loading by content (BMP, GIF with all its frames, JPEG, PNG,
// TIFF, JPEG 2000, TGA, PCX, ICO, PNM, WBMP, Sun raster), 24-bit BMP saving,
// pixel access, resampling, cropping and packed DIBs.
//
// Pixels are held as the rest of the program wants them: 24-bit, blue-green-
// red byte order, bottom row first, rows padded with zeros to a multiple of
// 4 bytes. A picture that came from a file with 1, 4 or 8 bits per pixel and
// a palette also keeps its palette indices, so that its packed DIB can be
// written back at its own depth.
//
// Every size, offset and count read from a file is checked before use; a
// damaged file gives false and a message, never a crash, and no picture
// larger than the limits below is ever allocated. Nothing here has shared
// state: different Picture objects may be used on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvix {

enum class PictureType {
    Unknown,
    Bmp,
    Gif,
    Jpeg,
    Png,
    Tiff,
    Jpeg2000,
    Tga,
    Pcx,
    Ico,
    Pnm,
    Wbmp,
    SunRaster,
};

const char* PictureTypeName(PictureType type);

// Limits of what is decoded (anything larger is refused before allocating).
constexpr uint32_t kMaxPictureSide = 65535;
constexpr uint64_t kMaxPicturePixels = uint64_t(64) << 20;        // 64 Mpixel
constexpr uint64_t kMaxPictureFramesBytes = uint64_t(512) << 20;  // all frames together
constexpr uint64_t kMaxPictureFileBytes = uint64_t(512) << 20;
// What a picture may take whatever its data hold. Where a header can ask
// for far more than the data describe (a GIF screen with small frames, the
// coefficients an arithmetic-coded JPEG keeps), up to this is taken freely
// and more only when the data are in proportion.
constexpr uint64_t kMaxPictureBytesWithoutData = uint64_t(48) << 20;

enum class ResampleMode { Nearest, Bilinear };

class Picture {
public:
    Picture() = default;

    // ---- creating and loading ----
    // A black 24-bit picture; false for a zero or too large size, or when
    // the memory cannot be had.
    bool Create(uint32_t width, uint32_t height);
    // Bytes of one row of pixels of a picture `width` wide (Stride()).
    static size_t StrideFor(uint32_t width) { return (size_t(width) * 3 + 3) & ~size_t(3); }
    // Makes `block` the pixels of a 24-bit picture: StrideFor(width) x
    // height bytes from malloc, calloc or realloc, rows as Bits() has them.
    // The picture frees it; on false (a size not allowed) it is freed here.
    // A decoder that fills its own buffer hands it over this way instead of
    // copying it into a second one of the picture's size.
    bool AdoptBits(uint32_t width, uint32_t height, uint8_t* block);
    // A palette picture (bitsPerPixel 1, 4 or 8); indices start at 0.
    bool CreateIndexed(uint32_t width, uint32_t height, int bitsPerPixel,
                       const std::vector<uint32_t>& paletteRgb);
    void Clear();

    // Reads a file and decodes it by its content, whatever its name.
    bool Load(const std::string& path, std::string* error = nullptr);
    // Decodes bytes by their content.
    bool Decode(std::span<const uint8_t> data, std::string* error = nullptr);
    // Decodes a BMP file held in memory (e.g. the contents of a ".kif").
    bool DecodeBmp(std::span<const uint8_t> data, std::string* error = nullptr);
    // Decodes a packed DIB: info header, palette and bits without a file header.
    bool DecodeDib(std::span<const uint8_t> data, std::string* error = nullptr);

    static PictureType DetectType(std::span<const uint8_t> data);
    PictureType SourceType() const { return m_type; }

    // ---- saving ----
    // A 24-bit BMP file (written beside the target and renamed over it).
    bool SaveBmp(const std::string& path, std::string* error = nullptr) const;
    // A BMP written for the program's own use soon after (not flushed to
    // the disk; see WriteTemporaryFile).
    bool SaveTemporaryBmp(const std::string& path, std::string* error = nullptr) const;
    std::vector<uint8_t> EncodeBmp() const;
    // A packed DIB (40-byte info header, palette, bottom-up bits) at the
    // picture's own depth: 1, 4 or 8 bits with their full colour table
    // (2^bits entries, those past the palette zero), else 24.
    std::vector<uint8_t> PackedDib() const;

    // ---- pixels ----
    bool IsValid() const { return m_width != 0 && m_height != 0; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    size_t Stride() const { return m_stride; }
    // 24-bit BGR, bottom row first, Stride() bytes per row.
    const uint8_t* Bits() const { return m_bits.data(); }
    uint8_t* Bits() { DropIndices(); return m_bits.data(); }
    size_t BitsSize() const { return m_bits.size(); }
    // Row y counted from the top.
    const uint8_t* RowFromTop(uint32_t y) const { return m_bits.data() + m_stride * (m_height - 1 - y); }
    // Writing through it makes a palette picture a 24-bit one.
    uint8_t* RowFromTop(uint32_t y) { DropIndices(); return m_bits.data() + m_stride * (m_height - 1 - y); }

    // Own depth: 1, 4 or 8 while palette indices are kept, else 24.
    int BitsPerPixel() const { return m_bpp; }
    const std::vector<uint32_t>& Palette() const { return m_palette; }
    // Palette indices, one byte per pixel, rows top first (palette pictures only).
    uint8_t* IndexRow(uint32_t y) { return m_indices.data() + size_t(m_width) * y; }
    const uint8_t* IndexRow(uint32_t y) const { return m_indices.data() + size_t(m_width) * y; }
    // Fills the 24-bit pixels from the indices and the palette.
    void ResolvePalette();

    // 0x00RRGGBB of the pixel at column x, row y from the top; 0 outside.
    uint32_t GetPixel(uint32_t x, uint32_t y) const;
    // Sets a pixel (the picture becomes 24-bit); ignored outside.
    void SetPixel(uint32_t x, uint32_t y, uint32_t rgb);

    bool Resample(uint32_t width, uint32_t height, ResampleMode mode = ResampleMode::Bilinear);
    // Keeps the rectangle (x, y from the top-left) clipped to the picture.
    bool Crop(uint32_t x, uint32_t y, uint32_t width, uint32_t height);

    // ---- frames (animated GIF) ----
    // Frame 0 is the picture itself; further frames are full pictures of the
    // same size, already composited.
    size_t FrameCount() const { return IsValid() ? 1 + m_frames.size() : 0; }
    const Picture& Frame(size_t index) const { return index == 0 ? *this : m_frames.at(index - 1); }
    // Delay of a frame in milliseconds (0 for a still picture).
    uint32_t FrameDelayMs(size_t index) const { return Frame(index).m_delayMs; }
    void SetDelayMs(uint32_t ms) { m_delayMs = ms; }
    void AppendFrame(Picture&& frame);
    // Makes room for `count` further frames at once.
    void ReserveFrames(size_t count) { m_frames.reserve(count); }
    void SetSourceType(PictureType type) { m_type = type; }

private:
    // A block from the C allocator (so that a decoder's buffer can be taken
    // over and a fresh one comes zeroed from calloc, untouched until it is
    // written); copies are deep.
    class Block {
    public:
        Block() = default;
        Block(const Block& other);
        Block(Block&& other) noexcept { Swap(other); }
        Block& operator=(Block other) noexcept {
            Swap(other);
            return *this;
        }
        ~Block();
        // Zeroed; false (and empty) when the memory cannot be had.
        bool Zeroed(size_t size);
        void Adopt(uint8_t* data, size_t size);
        void Reset();
        uint8_t* data() { return m_data; }
        const uint8_t* data() const { return m_data; }
        size_t size() const { return m_size; }
        const uint8_t* begin() const { return m_data; }
        const uint8_t* end() const { return m_data + m_size; }

    private:
        void Swap(Block& other) noexcept {
            std::swap(m_data, other.m_data);
            std::swap(m_size, other.m_size);
        }
        uint8_t* m_data = nullptr;
        size_t m_size = 0;
    };

    bool WriteBmp(const std::string& path, std::string* error, bool durable) const;
    void DropIndices();
    bool Allocate(uint32_t width, uint32_t height);

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    size_t m_stride = 0;
    Block m_bits;
    int m_bpp = 24;
    std::vector<uint32_t> m_palette;
    std::vector<uint8_t> m_indices;
    uint32_t m_delayMs = 0;
    std::vector<Picture> m_frames;
    PictureType m_type = PictureType::Unknown;
};

// Checks a picture size against the limits.
bool PictureSizeAllowed(uint64_t width, uint64_t height);

// A picture handed on row by row as it is decoded, for a caller that packs
// each row as it comes instead of holding the picture whole: a JPEG's and
// a PNG's rows straight from the decoder (of an interlaced PNG the even
// rows wait for its last pass, held as the file lays them out), a GIF's
// frames one at a time from the one screen they are composed on (so the
// frames of an animation are never held together), a tiled JPEG 2000
// picture's rows a band of tile rows at a time. Other formats are decoded
// whole and then handed on.
struct PictureRows {
    // Once, before any row: the size, the frames and the first frame's
    // delay in milliseconds (0 for a still).
    std::function<bool(uint32_t width, uint32_t height, uint64_t frames, uint32_t firstDelayMs)> begin;
    // Every row of every frame in order, top row first: width x 3 bytes,
    // blue-green-red.
    std::function<bool(const uint8_t* row)> row;
};
// Decodes `data` by its content into `rows`. False with `error` when the
// picture cannot be read, which may be found after rows were handed on (a
// JPEG's damage after its last row, a PNG's in a later row, a GIF's
// damaged frame): the rows
// handed on are then to be dropped. False with `error` empty when `rows`
// refused.
bool StreamPicture(std::span<const uint8_t> data, const PictureRows& rows, std::string& error);
// The same for the regular file at `path`, read whole (within
// kMaxPictureFileBytes) through one descriptor held open to the end. A
// JPEG 2000 picture's bytes are held only while its headers are walked and
// its cost weighed: its bands are decoded from the open file, which must
// still hold those bytes after the last band, else it fails, rows handed
// on or not ("the file changed while it was being packed"); a file put in
// its place under its name meanwhile changes nothing.
bool StreamPictureFile(const std::string& path, const PictureRows& rows, std::string& error);

} // namespace orvix
