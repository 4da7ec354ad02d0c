// CRC-32 (reflected polynomial 0xEDB88320, initial value and final XOR
// 0xFFFFFFFF: the value zlib's crc32 gives) at memory speed. Zalp's writer
// and the container reader run it over every byte they pack or unpack, so
// on processors with carry-less multiply it folds 64 bytes per step; the
// rest, and other processors, go through zlib's crc32.
//
// Header-only so the container reader shares it without linking the
// compressor's library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZALP_CRC32_CLMUL 1
#endif

namespace zalp {
namespace crc_detail {

inline uint32_t ZlibUpdate(uint32_t crc, const uint8_t* p, size_t n) {
    while (n > 0) {
        uInt slice = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
        crc = static_cast<uint32_t>(crc32(crc, p, slice));
        p += slice;
        n -= slice;
    }
    return crc;
}

#ifdef ZALP_CRC32_CLMUL
// Folding by carry-less multiplication. `state` is the running register
// (not inverted at the end); n is a multiple of 16 and at least 64.
// Constants: x^(4*128+32), x^(4*128-32), x^(128+32), x^(128-32), x^64
// modulo the polynomial (bit-reflected), then the Barrett constant and the
// polynomial itself.
#define ZALP_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

ZALP_CLMUL_TARGET inline __m128i Load16(const uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x times x^(k.lo) and x^(k.hi) folded onto the next 16 bytes.
ZALP_CLMUL_TARGET inline __m128i Fold16(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

ZALP_CLMUL_TARGET inline uint32_t ClmulFold(uint32_t state, const uint8_t* p, size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x1F7011641LL, 0x1DB710641LL);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x1 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = Load16(p + 16);
    __m128i x3 = Load16(p + 32);
    __m128i x4 = Load16(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        x1 = Fold16(x1, k1k2, Load16(p));
        x2 = Fold16(x2, k1k2, Load16(p + 16));
        x3 = Fold16(x3, k1k2, Load16(p + 32));
        x4 = Fold16(x4, k1k2, Load16(p + 48));
        p += 64;
        n -= 64;
    }
    x1 = Fold16(x1, k3k4, x2);
    x1 = Fold16(x1, k3k4, x3);
    x1 = Fold16(x1, k3k4, x4);
    while (n >= 16) {
        x1 = Fold16(x1, k3k4, Load16(p));
        p += 16;
        n -= 16;
    }
    // 128 -> 64 bits.
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    // 64 -> 32 bits.
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), t);
    // Barrett reduction.
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

inline bool HaveClmul() {
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return have;
}
#undef ZALP_CLMUL_TARGET
#endif

} // namespace crc_detail

// Continues a CRC-32: Crc32Update(0, data, n) is the CRC of data, and
// Crc32Update(Crc32Update(0, a, n), b, m) that of a followed by b.
inline uint32_t Crc32Update(uint32_t crc, const uint8_t* p, size_t n) {
#ifdef ZALP_CRC32_CLMUL
    if (n >= 64 && crc_detail::HaveClmul()) {
        size_t bulk = n & ~static_cast<size_t>(15);
        crc = ~crc_detail::ClmulFold(~crc, p, bulk);
        p += bulk;
        n -= bulk;
    }
#endif
    return crc_detail::ZlibUpdate(crc, p, n);
}

} // namespace zalp
