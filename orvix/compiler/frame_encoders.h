// The frame encodings an item board file can name besides raw pixels (40):
// 41 temporal DPCM codes written over the channel bytes, 42 the same codes
// packed two to a byte, 43 the packed codes compressed with LZW. Boards are
// sent raw frames; these exist so that a writer choosing them and a reader
// of such files can be built and checked.
//
// Each channel is predicted by its own reconstruction in the previous frame
// of the part (zero before the first frame) and the difference quantised
// to a 4-bit index into a step table. Format 16 codes blue, green and red
// of the 5-6-5 value; format 32 the three channel bytes (byte 3 is not
// coded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvix {

inline constexpr uint8_t kEncodingDpcmInPlace = 41;
inline constexpr uint8_t kEncodingDpcmPacked = 42;
inline constexpr uint8_t kEncodingDpcmLzw = 43;

inline constexpr uint8_t kDpcmSteps5[16] = {0, 1, 2, 3, 5, 7, 9, 12, 16, 20, 23, 25, 27, 29, 30, 31};
inline constexpr uint8_t kDpcmSteps6[16] = {0, 1, 2, 4, 6, 11, 17, 24, 32, 40, 47, 53, 58, 60, 62, 63};

// The 4-bit code of a difference (source - prediction, as a signed 8-bit
// value) for a 5-bit and a 6-bit channel.
uint8_t QuantizeStep5(int8_t difference);
uint8_t QuantizeStep6(int8_t difference);

// The reconstruction a part's frames are predicted from: four bytes a pixel
// (the channels in coding order), zero at the start of every part.
using DpcmReconstruction = std::vector<uint8_t>;
inline DpcmReconstruction NewDpcmReconstruction(int width, int height) {
    return DpcmReconstruction(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 4, 0);
}

// Bytes of one row of packed codes: three codes a pixel, two codes a byte.
inline size_t DpcmPackedRowBytes(int width) { return (3 * size_t(width) + 1) / 2; }
// The largest LZW block `inputBytes` bytes of codes can give.
inline size_t LzwBlockBound(size_t inputBytes) { return 16 + (14 * (inputBytes + 2) + 7) / 8; }

// The frames are `height` rows `rowBytes` apart (0: width x bytes per
// pixel). Each encoder refuses (false, 0, nothing changed) a format other
// than 16 and 32, a zero or negative side, a reconstruction of the wrong
// size and pixels shorter than the frame.
//
// Mode 41: format 32 only; each channel byte is replaced by its code. A
// format 16 frame cannot hold codes in place and is refused rather than
// being passed on raw under the mode's name.
bool EncodeDpcmInPlace(uint8_t* pixels, size_t pixelBytes, DpcmReconstruction& recon, int width, int height,
                       int format, size_t rowBytes = 0);
// Mode 42: `out` becomes height x DpcmPackedRowBytes(width) bytes; each row
// starts at a fresh byte, the first code of a byte in its high nibble.
bool EncodeDpcmPacked(const uint8_t* pixels, size_t pixelBytes, std::vector<uint8_t>& out,
                      DpcmReconstruction& recon, int width, int height, int format, size_t rowBytes = 0);

// The LZW block's 16-byte head: "KL", version 1, code bits, total length,
// input length, payload length (total - 16).
struct LzwBlockHeader {
    uint8_t magic[2] = {'K', 'L'};
    uint8_t version = 1;
    uint8_t codeBits = 0;
    uint32_t totalLength = 0;
    uint32_t inputLength = 0;
    uint32_t payloadLength = 0;
};
inline constexpr size_t kLzwBlockHeaderBytes = 16;
inline constexpr int kLzwError = 254;

// LZW with a fixed code width and a dictionary that is never reset: codes
// 0-255 are bytes, 256 up to 2^b - 2 are strings, 2^b - 1 ends the block,
// a last code 0 pushes out the final bits. Codes are written most
// significant bit first. The tables survive between blocks of one width.
class LzwPacker {
public:
    void LzwInit();
    // Widths 9 to 14 only (narrower ones cannot hold the byte codes); any
    // other gives kLzwError.
    int LzwSetCodeBits(int bits);
    // Packs n > 0 bytes into `block` (head and codes). 0, or kLzwError for
    // a bad width or no input.
    int LzwPack(const uint8_t* input, size_t n, int bits, std::vector<uint8_t>& block);
    void LzwFree();

    bool Initialised() const { return m_initialised; }
    int CodeBits() const { return m_bits; }
    size_t TableSize() const { return m_tableSize; }

private:
    int LzwFindSlot(int prefix, uint8_t c) const;
    void LzwPutCode(uint32_t code);

    static constexpr uint16_t kEmpty = 0xFFFF;
    bool m_initialised = false;
    int m_bits = 0;
    int m_shift = 0;
    uint32_t m_endCode = 0;
    uint32_t m_lastCode = 0;
    size_t m_tableSize = 0;
    std::vector<uint16_t> m_code, m_prefix;
    std::vector<uint8_t> m_append;
    LzwBlockHeader m_header;
    std::vector<uint8_t> m_out;
    size_t m_outPos = 0;
    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
};

// Mode 43: mode 42 into a buffer, then its codes packed at 14 bits; `out`
// becomes the whole block. The block's length, 0 on failure.
size_t EncodeDpcmLzw(const uint8_t* pixels, size_t pixelBytes, std::vector<uint8_t>& out, DpcmReconstruction& recon,
                     int width, int height, int format, LzwPacker& lzw, size_t rowBytes = 0);

} // namespace orvix
