/*
 * Turns picture frames into 4-bit difference codes and, if asked, squeezes those with LZW. Each
 * encoder has FramePitch check the sizes, then runs every pixel through CodePixel, CodeChannel and
 * Quantize. The reconstruction links the frames of a part: each call predicts from it and moves it
 * on, so frames must be encoded in playing order with the same buffer. EncodeDpcmLzw chains
 * EncodeDpcmPacked and LzwPacker, and moves the caller's reconstruction on only when both succeed.
 */
#include "orvix/compiler/frame_encoders.h"

#include <algorithm>
#include <cstring>

namespace orvix {
namespace {

// Picks the step nearest to the difference without passing it. A negative difference is coded as
// its wrapped positive value: with 5 bits, 10 takes step 9 (code 6), while -10 becomes 22 and
// takes step 23 (code 11), which modulo 32 is a move of -9.
uint8_t Quantize(int8_t difference, const uint8_t* steps, int bits) {
    int d = difference;
    if (d >= 0) {
        int i = 15;
        while (i > 0 && steps[i] > d) --i;
        return uint8_t(i);
    }
    d += 1 << bits;
    for (int i = 0; i < 16; ++i)
        if (steps[i] >= d) return uint8_t(i);
    // Not reached with the two step tables: a negative difference plus 2^bits is at most 2^bits -
    // 1, which is their last step.
    return 15;
}

// One channel: its code, the reconstruction moved on by the code's step.
uint8_t CodeChannel(uint8_t source, uint8_t& recon, int bits) {
    const uint8_t* steps = bits == 5 ? kDpcmSteps5 : kDpcmSteps6;
    const uint8_t code = Quantize(int8_t(uint8_t(source - recon)), steps, bits);
    // The prediction follows the quantised value, not the source, so a reader adding the same
    // steps stays level and the error is made up in later frames. A 5-bit source of 10 starting
    // from 0 gives code 6 and reconstruction 9, then code 1 and reconstruction 10.
    recon = uint8_t((recon + steps[code]) & ((1 << bits) - 1));
    return code;
}

// The checks every encoder makes before touching anything; the row pitch
// when they pass, 0 otherwise.
size_t FramePitch(size_t pixelBytes, const DpcmReconstruction& recon, int width, int height, int format,
                  size_t rowBytes) {
    if ((format != 16 && format != 32) || width <= 0 || height <= 0) return 0;
    const size_t bpp = format == 16 ? 2 : 4;
    const size_t minRow = size_t(width) * bpp;
    const size_t pitch = rowBytes ? rowBytes : minRow;
    if (pitch < minRow || recon.size() != size_t(width) * size_t(height) * 4) return 0;
    // The last row need not carry its padding: three rows of 20 bytes at a pitch of 24 need 24 * 2
    // + 20 = 68 bytes.
    if (pixelBytes < pitch * size_t(height - 1) + minRow) return 0;
    return pitch;
}

// The three codes of a pixel in coding order.
void CodePixel(const uint8_t* px, uint8_t* r, int format, uint8_t codes[3]) {
    if (format == 16) {
        // The 16-bit value is read low byte first, whatever the host's byte order.
        const uint16_t v = uint16_t(px[0] | px[1] << 8);
        codes[0] = CodeChannel(uint8_t(v & 31), r[0], 5);
        codes[1] = CodeChannel(uint8_t(v >> 5 & 63), r[1], 6);
        codes[2] = CodeChannel(uint8_t(v >> 11 & 31), r[2], 5);
    } else {
        for (int c = 0; c < 3; ++c) codes[c] = CodeChannel(px[c], r[c], 6);
    }
}

} // namespace

uint8_t QuantizeStep5(int8_t difference) { return Quantize(difference, kDpcmSteps5, 5); }
uint8_t QuantizeStep6(int8_t difference) { return Quantize(difference, kDpcmSteps6, 6); }

bool EncodeDpcmInPlace(uint8_t* pixels, size_t pixelBytes, DpcmReconstruction& recon, int width, int height,
                       int format, size_t rowBytes) {
    if (format != 32) return false;
    const size_t pitch = FramePitch(pixelBytes, recon, width, height, format, rowBytes);
    if (!pitch || !pixels) return false;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + pitch * size_t(y);
        for (int x = 0; x < width; ++x) {
            uint8_t* r = &recon[(size_t(y) * size_t(width) + size_t(x)) * 4];
            uint8_t codes[3];
            CodePixel(row + size_t(x) * 4, r, format, codes);
            // The source bytes are lost here, so the next frame can be predicted only from the
            // reconstruction. Byte 3 and any row padding keep their contents.
            std::memcpy(row + size_t(x) * 4, codes, 3);
        }
    }
    return true;
}

bool EncodeDpcmPacked(const uint8_t* pixels, size_t pixelBytes, std::vector<uint8_t>& out,
                      DpcmReconstruction& recon, int width, int height, int format, size_t rowBytes) {
    const size_t pitch = FramePitch(pixelBytes, recon, width, height, format, rowBytes);
    if (!pitch || !pixels) return false;
    const size_t bpp = format == 16 ? 2 : 4;
    const size_t outRow = DpcmPackedRowBytes(width);
    // The zero fill is needed because the codes are ORed in below; with an odd width it also
    // leaves the last low nibble of each row at 0. As this may move the buffer, `pixels` must not
    // point into `out`.
    out.assign(outRow * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + pitch * size_t(y);
        uint8_t* dst = out.data() + outRow * size_t(y);
        size_t nibble = 0;
        for (int x = 0; x < width; ++x) {
            uint8_t* r = &recon[(size_t(y) * size_t(width) + size_t(x)) * 4];
            uint8_t codes[3];
            CodePixel(row + size_t(x) * bpp, r, format, codes);
            for (uint8_t code : codes) {
                // Codes 1, 2, 3 of a one-pixel row become the bytes 0x12 0x30.
                dst[nibble / 2] |= (nibble % 2 == 0) ? uint8_t(code << 4) : code;
                ++nibble;
            }
        }
    }
    return true;
}

void LzwPacker::LzwInit() {
    LzwFree();
    m_header = LzwBlockHeader{};
    m_initialised = true;
}

int LzwPacker::LzwSetCodeBits(int bits) {
    if (bits < 9 || bits > 14) return kLzwError;
    if (!m_initialised) LzwInit();
    // LzwFree sets m_bits to 0, so after it this shortcut cannot be taken and the tables are built
    // again.
    if (bits == m_bits) return 0;
    m_bits = bits;
    m_shift = bits - 8;
    m_endCode = (1u << bits) - 1;
    m_lastCode = (1u << bits) - 2;
    // Each size is a prime above 2^bits, so a starting index fits, some slot stays empty and a
    // probe by any step reaches it. Both are needed for LzwFindSlot to end.
    m_tableSize = bits <= 12 ? 5021 : bits == 13 ? 9029 : 18041;
    m_code.assign(m_tableSize, kEmpty);
    m_prefix.assign(m_tableSize, 0);
    m_append.assign(m_tableSize, 0);
    return 0;
}

// Returns the slot that holds the string `prefix` + `c`, or the empty slot where it belongs. Index
// 0 needs its own step, as size - 0 would lead back to the same slot. At 14 bits, prefix 65 with
// byte 66 starts at 4224 ^ 65 = 4289 and, if that is taken, goes on to 8578.
int LzwPacker::LzwFindSlot(int prefix, uint8_t c) const {
    const int size = int(m_tableSize);
    int index = (int(c) << m_shift) ^ prefix;
    const int step = index == 0 ? 1 : size - index;
    while (m_code[size_t(index)] != kEmpty &&
           !(m_prefix[size_t(index)] == uint16_t(prefix) && m_append[size_t(index)] == c)) {
        index -= step;
        if (index < 0) index += size;
    }
    return index;
}

void LzwPacker::LzwPutCode(uint32_t code) {
    m_bitCount += m_bits;
    // Fewer than 8 bits are pending on entry, so with at most 14 more the shift stays positive.
    // The new code lands just below the pending bits; it must fit in m_bits, or it would spill
    // into them.
    m_bitBuffer |= code << (32 - m_bitCount);
    while (m_bitCount >= 8) {
        if (m_outPos == m_out.size()) m_out.resize(m_out.size() + 65536);
        m_out[m_outPos++] = uint8_t(m_bitBuffer >> 24);
        m_bitBuffer <<= 8;
        m_bitCount -= 8;
    }
}

int LzwPacker::LzwPack(const uint8_t* input, size_t n, int bits, std::vector<uint8_t>& block) {
    block.clear();
    if (bits != m_bits || !m_initialised) {
        const int error = LzwSetCodeBits(bits);
        if (error) return error;
    }
    // The block's lengths are 32-bit; the caller never passes an empty frame.
    if (!input || n == 0 || n > 0x7FFFFFF0u / 2) return kLzwError;
    m_header = LzwBlockHeader{};
    m_header.codeBits = uint8_t(bits);
    m_header.inputLength = uint32_t(n);
    m_out.assign(65536, 0);
    // Room for the head is left now and filled at the end, when the lengths are known.
    m_outPos = kLzwBlockHeaderBytes;
    m_bitBuffer = 0;
    m_bitCount = 0;
    // Clearing the codes is enough to empty the dictionary, as prefix and byte are looked at only
    // in slots in use.
    std::fill(m_code.begin(), m_code.end(), kEmpty);
    uint32_t next = 256;
    int prefix = input[0];
    // `prefix` is the code of the longest known string ending here. For the bytes 65 65 65 the
    // first pair is new: it becomes string 256 and 65 is written; the next byte completes 256,
    // which the call after the loop writes.
    for (size_t i = 1; i < n; ++i) {
        const uint8_t c = input[i];
        const int slot = LzwFindSlot(prefix, c);
        if (m_code[size_t(slot)] == kEmpty) {
            // Once the dictionary is full, packing goes on with the strings it has, and the end
            // code stays reserved.
            if (next <= m_lastCode) {
                m_code[size_t(slot)] = uint16_t(next++);
                m_prefix[size_t(slot)] = uint16_t(prefix);
                m_append[size_t(slot)] = c;
            }
            LzwPutCode(uint32_t(prefix));
            prefix = c;
        } else {
            prefix = m_code[size_t(slot)];
        }
    }
    LzwPutCode(uint32_t(prefix));
    LzwPutCode(m_endCode);
    LzwPutCode(0);
    m_header.totalLength = uint32_t(m_outPos);
    m_header.payloadLength = uint32_t(m_outPos - kLzwBlockHeaderBytes);
    // Taken only after the last LzwPutCode, which may move the buffer when it grows.
    uint8_t* h = m_out.data();
    h[0] = m_header.magic[0];
    h[1] = m_header.magic[1];
    h[2] = m_header.version;
    h[3] = m_header.codeBits;
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) h[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    put32(4, m_header.totalLength);
    put32(8, m_header.inputLength);
    put32(12, m_header.payloadLength);
    block.assign(m_out.begin(), m_out.begin() + ptrdiff_t(m_outPos));
    return 0;
}

void LzwPacker::LzwFree() {
    m_bits = 0;
    m_initialised = false;
    m_tableSize = 0;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint16_t>().swap(m_code);
    std::vector<uint16_t>().swap(m_prefix);
    std::vector<uint8_t>().swap(m_append);
    std::vector<uint8_t>().swap(m_out);
    m_outPos = 0;
}

size_t EncodeDpcmLzw(const uint8_t* pixels, size_t pixelBytes, std::vector<uint8_t>& out, DpcmReconstruction& recon,
                     int width, int height, int format, LzwPacker& lzw, size_t rowBytes) {
    out.clear();
    // Encode into a copy of the reconstruction so a failed pack leaves it
    // as it was.
    DpcmReconstruction next = recon;
    std::vector<uint8_t> codes;
    if (!EncodeDpcmPacked(pixels, pixelBytes, codes, next, width, height, format, rowBytes)) return 0;
    std::vector<uint8_t> block;
    if (lzw.LzwPack(codes.data(), codes.size(), 14, block) != 0) {
        lzw.LzwFree();
        return 0;
    }
    lzw.LzwFree();
    // The new reconstruction is handed over only once the block exists, so after a failure the
    // caller can still encode this frame another way from the same prediction.
    recon.swap(next);
    out.swap(block);
    return out.size();
}

} // namespace orvix
