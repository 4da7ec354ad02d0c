// Board pictures in memory and their conversion into the effect engine's
// source image.
#pragma once

#include "orvix/render/pixel_buffer.h"
#include "platform/record_fields.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace orvix {

// The 16-byte header in front of every picture of board data and of every
// file embedded in a scenario file.
struct BoardImageHeader {
    uint16_t kind = 0;
    uint16_t format = 0;
    uint16_t timing = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bytesPerRow = 0;
    uint32_t dataSize = 0;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.kind, v.format, v.timing, v.width, v.height, v.bytesPerRow, v.dataSize);
    }
};

constexpr size_t kBoardImageHeaderSize = 16;
static_assert(FieldBytes<BoardImageHeader>() == kBoardImageHeaderSize);

// Reads 16 bytes; false (and the reader failed) when fewer are left.
bool ReadBoardImageHeader(ByteReader& in, BoardImageHeader& header);
void WriteBoardImageHeader(ByteWriter& out, const BoardImageHeader& header);

// Frame count carried by a timing word: timing & 0x0FFF when above 4095 (a
// delay sits in bits 12-15), otherwise its low 8 bits; 0 counts as 1.
uint32_t BoardImageFrameCount(uint16_t timing);

// A picture in a board image format: header and pixel rows, top row first.
struct BoardImage {
    BoardImageHeader header;
    std::vector<uint8_t> pixels;
};

// Splits header + pixel bytes. The pixels taken are the data size when the
// bytes are there; a shorter tail is taken as it is (ConvertBoardImage copes).
bool ParseBoardImage(std::span<const uint8_t> bytes, BoardImage& image);
std::vector<uint8_t> SerializeBoardImage(const BoardImage& image);

// Builds a single-frame board picture (kind 1, timing 1) by packing a 24-bit
// BGR picture with rows `stride` bytes apart (bottom row first when
// `bottomUp`). False for an unknown format.
bool MakeBoardImage(uint16_t format, const uint8_t* bgr, uint16_t width, uint16_t height,
                    size_t stride, bool bottomUp, BoardImage& image);

// Format of the board being edited; the editor view keeps it equal to its
// IMAGEFORMAT setting, the effect engine and ConvertBoardImage read it.
extern std::atomic<uint16_t> g_displayImageFormat;

// Value of one source pixel (its stored value; for Mono/RGY/RGB8 the
// unpacked bits) in the canvas form of `displayFormat`. Returns 0 when either
// format is unknown.
uint32_t ConvertPixelValue(uint16_t sourceFormat, uint16_t displayFormat, uint32_t value);

// Re-creates `source` for the picture's width, height and frame count in the
// display format and fills it with the picture's pixels converted into that
// format. Never reads past `data` (nor past the header's data size) and never
// writes past the source image: when the data size, the bytes given and the
// width x height x frames disagree, the smaller is converted and the rest of
// the source image stays 0. Returns false only when the source image cannot
// be created.
bool ConvertBoardImage(PixelBuffer& source, const BoardImageHeader& header,
                       std::span<const uint8_t> data, uint16_t displayFormat);
bool ConvertBoardImage(PixelBuffer& source, const BoardImage& image);

} // namespace orvix
