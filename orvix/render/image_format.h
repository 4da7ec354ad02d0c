// Board picture formats: the nine ImageFormat codes, their names and list
// positions, row sizes, and the one packer that every encoder uses to turn a
// 24-bit colour into a board pixel.
//
// Stored forms (rows top first, each row starting on a byte boundary):
//   Mono            1 bit per pixel, leftmost pixel in bit 7, ceil(w/8) bytes;
//                   lit when any channel's top bit is set
//   RGY             2 bits (bit0 = R top bit, bit1 = G top bit), 4 per byte
//   RGB8            4 bits (bit0 R, bit1 G, bit2 B, bit3 0), 2 per byte
//   FullColor       RRRGGGBB
//   RG256Color      RRRRGGGG
//   Gray            R >> 4
//   Gray6           (3(R>>2) + 6(G>>2) + (B>>2)) / 10
//   HighFullColor   RGB 5-6-5, 16 bits little-endian
//   FullColor24Bit  6 bits per channel at bits 21-16, 13-8, 5-0, 32 bits LE
// The canvas form (what the effect engine holds) has one value per pixel in
// 1, 2 or 4 bytes: for Mono, RGY and RGB8 the unpacked value (0/1, 0-3, 0-7),
// for the others the stored value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvix {

enum ImageFormat : uint16_t {
    IMAGE_FORMAT_MONO = 1,
    IMAGE_FORMAT_RGY = 2,
    IMAGE_FORMAT_RGB8 = 4,
    IMAGE_FORMAT_FULL_COLOR = 8,
    IMAGE_FORMAT_RG256 = 9,
    IMAGE_FORMAT_GRAY = 10,
    IMAGE_FORMAT_GRAY6 = 11,
    IMAGE_FORMAT_HIGH_FULL_COLOR = 16,
    IMAGE_FORMAT_FULL_COLOR24 = 32,
};

constexpr int IMAGE_FORMAT_COUNT = 9;

// Codes in list order (the order of every image-format list of the UI).
extern const uint16_t kImageFormatsInListOrder[IMAGE_FORMAT_COUNT];

bool IsKnownImageFormat(uint16_t code);
// Display name, UTF-8; Korean when `korean` is set. Unknown codes give "".
const char* ImageFormatName(uint16_t code, bool korean);
// Display name of the format at a list position (the entries of every
// image-format list); "" for a position outside the list.
const char* GetImageFormatName(int position, bool korean);
// List position of a code; an unknown code selects position 2 ("RGB8").
int ImageFormatListPosition(uint16_t code);
// Code at a list position; an unknown position gives 2 (RGY).
uint16_t ImageFormatFromListPosition(int position);
// Bits per stored pixel (Mono 1); 0 for an unknown code.
int ImageFormatBitsPerPixel(uint16_t code);
// Bytes of one stored row of `width` pixels; 0 for an unknown code.
size_t ImageFormatBytesPerRow(uint16_t code, uint32_t width);
// Bytes per pixel of the canvas form: code / 8 when that is at least 1, else 1.
int CanvasBytesPerPixel(uint16_t code);

// The value one 24-bit colour takes in a format: the stored bits for Mono,
// RGY and RGB8 (0/1, 0-3, 0-15), the stored byte, 16-bit or 32-bit value for
// the others. This is also the canvas value. Unknown codes give 0.
uint32_t PackColour(uint16_t code, uint8_t r, uint8_t g, uint8_t b);

// Packs one row of `width` 24-bit pixels given in blue-green-red byte order
// into `dst` (ImageFormatBytesPerRow bytes; bits beyond the width are 0).
// No allocation. Returns false for an unknown code (dst untouched).
bool PackRowBgr(uint16_t code, const uint8_t* bgr, uint32_t width, uint8_t* dst);

// Packs one row of 16-bit 5-6-5 pixels (R in bits 15-11, G 10-5, B 4-0,
// little-endian) by the same rules: each channel is widened to 8 bits with
// its bits at the top (R5 << 3, G6 << 2, B5 << 3) and packed as a 24-bit
// colour, which keeps every format's top bits (HighFullColor gives the
// pixel unchanged). `scratch` holds 3 x width bytes.
bool PackRow565(uint16_t code, const uint8_t* rgb565, uint32_t width, uint8_t* scratch, uint8_t* dst);

// Packs a whole 24-bit picture (BGR, rows `srcStride` bytes apart, bottom row
// first when `bottomUp`) into top-first board rows. `dstSize` must hold
// height x bytes per row; returns false (nothing written) when it does not.
bool PackPictureBgr(uint16_t code, const uint8_t* bgr, uint32_t width, uint32_t height,
                    size_t srcStride, bool bottomUp, uint8_t* dst, size_t dstSize);

// Packs one row of 24-bit pixels into the canvas form: CanvasBytesPerPixel
// bytes per pixel, little-endian. Returns false for an unknown code.
bool PackRowBgrToCanvas(uint16_t code, const uint8_t* bgr, uint32_t width, uint8_t* dst);

} // namespace orvix
