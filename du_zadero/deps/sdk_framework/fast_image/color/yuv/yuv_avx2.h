// Native x86-64 building blocks of the 4:2:0 kernels: 256-bit loads and
// stores of packed pixels. The kernels compute exactly what their 128-bit
// reference paths compute (integer lanes of the same width, the same
// saturations); only the (de)interleaving is done with x86 shuffles instead of
// emulated zips. VELRIX_YUV_AVX2 is 1 where such a path is built.
#pragma once

#include <cstdint>

#include "dz/avx2_pixels.h"

#if DZ_AVX2
#define VELRIX_YUV_AVX2 1

namespace velrix_yuv_avx2 {

// Shuffle masks that put channel k of 16 packed 3-byte pixels, spread over
// three 16-byte blocks, into 16 bytes (and back): mask[block][k].
struct Rgb24Masks {
  alignas(16) int8_t gather[3][3][16];   // [source block][channel][byte]
  alignas(16) int8_t scatter[3][3][16];  // [destination block][channel][byte]
  constexpr Rgb24Masks() : gather(), scatter() {
    for (int blk = 0; blk < 3; ++blk)
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 16; ++i) {
          const int src = 3 * i + k;  // byte of channel k of pixel i
          gather[blk][k][i] = static_cast<int8_t>(src / 16 == blk ? src % 16 : -1);
          const int dst = 16 * blk + i;  // destination byte
          scatter[blk][k][i] = static_cast<int8_t>(dst % 3 == k ? dst / 3 : -1);
        }
  }
};
inline constexpr Rgb24Masks kRgb24Masks{};

inline __m128i mask(const int8_t* m) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

// Stores 16 3-byte pixels (c0, c1, c2).
inline void store16_c3(uint8_t* dst, __m128i c0, __m128i c1, __m128i c2) {
  const __m128i c[3] = {c0, c1, c2};
  for (int blk = 0; blk < 3; ++blk) {
    __m128i out = _mm_shuffle_epi8(c[0], mask(kRgb24Masks.scatter[blk][0]));
    out = _mm_or_si128(out, _mm_shuffle_epi8(c[1], mask(kRgb24Masks.scatter[blk][1])));
    out = _mm_or_si128(out, _mm_shuffle_epi8(c[2], mask(kRgb24Masks.scatter[blk][2])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * blk), out);
  }
}

// Stores 32 pixels with bytes (c0, c1, c2) in pixel order and, for 4-byte
// pixels, 255 last.
template <int kBytes>
inline void store32(uint8_t* dst, __m256i c0, __m256i c1, __m256i c2) {
  if constexpr (kBytes == 4) {
    dz::avx2::store4x32(dst, c0, c1, c2, _mm256_set1_epi8(-1));
  } else {
    store16_c3(dst, _mm256_castsi256_si128(c0), _mm256_castsi256_si128(c1),
               _mm256_castsi256_si128(c2));
    store16_c3(dst + 48, _mm256_extracti128_si256(c0, 1), _mm256_extracti128_si256(c1, 1),
               _mm256_extracti128_si256(c2, 1));
  }
}

// Bytes 0, 1 and 2 of 16 packed pixels, in pixel order, as 16-bit lanes.
template <int kBytes>
inline void load16_wide(const uint8_t* src, __m256i& c0, __m256i& c1, __m256i& c2) {
  __m128i b0, b1, b2;
  if constexpr (kBytes == 4) {
    // Each 4-pixel block to channel-major order, then a 4x4 transpose of
    // 32-bit words.
    const __m128i m = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m128i* s = reinterpret_cast<const __m128i*>(src);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(s), m);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(s + 1), m);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(s + 2), m);
    const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(s + 3), m);
    const __m128i ab_lo = _mm_unpacklo_epi32(a, b), cd_lo = _mm_unpacklo_epi32(c, d);
    const __m128i ab_hi = _mm_unpackhi_epi32(a, b), cd_hi = _mm_unpackhi_epi32(c, d);
    b0 = _mm_unpacklo_epi64(ab_lo, cd_lo);
    b1 = _mm_unpackhi_epi64(ab_lo, cd_lo);
    b2 = _mm_unpacklo_epi64(ab_hi, cd_hi);
  } else {
    const __m128i* s = reinterpret_cast<const __m128i*>(src);
    const __m128i in[3] = {_mm_loadu_si128(s), _mm_loadu_si128(s + 1), _mm_loadu_si128(s + 2)};
    __m128i out[3];
    for (int k = 0; k < 3; ++k) {
      out[k] = _mm_shuffle_epi8(in[0], mask(kRgb24Masks.gather[0][k]));
      out[k] = _mm_or_si128(out[k], _mm_shuffle_epi8(in[1], mask(kRgb24Masks.gather[1][k])));
      out[k] = _mm_or_si128(out[k], _mm_shuffle_epi8(in[2], mask(kRgb24Masks.gather[2][k])));
    }
    b0 = out[0], b1 = out[1], b2 = out[2];
  }
  c0 = _mm256_cvtepu8_epi16(b0);
  c1 = _mm256_cvtepu8_epi16(b1);
  c2 = _mm256_cvtepu8_epi16(b2);
}

// 16 packed pixels as two vectors of 8 4-byte pixels (pixels 0..7, 8..15),
// 3-byte pixels widened with a zero fourth byte. Reads exactly 16 pixels.
template <int kBytes>
inline void load16_x4(const uint8_t* src, __m256i& p0, __m256i& p1) {
  const __m128i* s = reinterpret_cast<const __m128i*>(src);
  if constexpr (kBytes == 4) {
    p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
  } else {
    const __m128i m = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i b0 = _mm_loadu_si128(s), b1 = _mm_loadu_si128(s + 1);
    const __m128i b2 = _mm_loadu_si128(s + 2);
    const __m128i q0 = _mm_shuffle_epi8(b0, m);
    const __m128i q1 = _mm_shuffle_epi8(_mm_alignr_epi8(b1, b0, 12), m);
    const __m128i q2 = _mm_shuffle_epi8(_mm_alignr_epi8(b2, b1, 8), m);
    const __m128i q3 = _mm_shuffle_epi8(_mm_srli_si128(b2, 4), m);
    p0 = _mm256_set_m128i(q1, q0);
    p1 = _mm256_set_m128i(q3, q2);
  }
}

// Two vectors of 16-bit lanes (pixels 0..15 and 16..31) as 32 bytes in order,
// each lane saturated to 0..255.
inline __m256i pack_u8(__m256i a, __m256i b) {
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

// The even lanes of a then b (16-bit lanes), in order.
inline __m256i even_lanes(__m256i a, __m256i b) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  return _mm256_permute4x64_epi64(
      _mm256_packus_epi32(_mm256_and_si256(a, low), _mm256_and_si256(b, low)), 0xD8);
}

}  // namespace velrix_yuv_avx2

#endif
