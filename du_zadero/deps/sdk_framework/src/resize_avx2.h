// Native x86-64 blocks of the 8-bit resizes. Every pass is an integer sum of
// products that fit their lanes (or the same single-precision operations in
// the same order), so the blocks compute exactly the per-pixel code's bytes.
// Bilinear:
//   horizontal  H = p0 * c0 + p1 * c1  (bytes times coefficients <= 2048:
//                one 16-bit multiply-add per channel pair),
//   vertical    ((H0 >> 4) * b0 >> 16) + ((H1 >> 4) * b1 >> 16) + 2 >> 2,
//                truncated to a byte as the per-pixel code's cast does
//                (H >> 4 <= 32640 and b <= 2048 are 16-bit values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dz/avx2_pixels.h"

#if DZ_AVX2
namespace imgbase {
namespace resize_detail {
namespace native {

// Horizontal pass over destination columns [0, xmax): returns the first
// column left to the per-pixel code. `row_bytes` bounds every load; `alpha`
// holds (c0, c1) per element and 16 readable coefficients past its last one.
inline int horizontal(const uint8_t* S, int row_bytes, int cn, const int* xofs,
                      const int16_t* alpha, int32_t* H, int xmax) {
  int dx = 0;
  if (cn == 4) {
    // Two pixels: (p0, p1) of each channel side by side for the multiply-add.
    const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    for (; dx + 2 <= xmax; dx += 2) {
      const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + xofs[4 * dx]));
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + xofs[4 * dx + 4]));
      const __m256i w = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm_unpacklo_epi64(a, b), order));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + 8 * dx));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(H + 4 * dx), _mm256_madd_epi16(w, c));
    }
  } else if (cn == 3) {
    const __m128i order =
        _mm_setr_epi8(0, 3, 1, 4, 2, 5, 8, 11, 9, 12, 10, 13, -1, -1, -1, -1);
    // 8-byte loads: the second pixel's source must leave 8 bytes in the row.
    for (; dx + 2 <= xmax && xofs[3 * dx + 3] + 8 <= row_bytes; dx += 2) {
      const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + xofs[3 * dx]));
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + xofs[3 * dx + 3]));
      const __m256i w = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm_unpacklo_epi64(a, b), order));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + 6 * dx));
      const __m256i h = _mm256_madd_epi16(w, c);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(H + 3 * dx), _mm256_castsi256_si128(h));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(H + 3 * dx + 4), _mm256_extracti128_si256(h, 1));
    }
  } else if (cn == 1) {
    for (; dx + 8 <= xmax; dx += 8) {
      // Eight (p0, p1) byte pairs, each read as its own two bytes.
      alignas(16) uint16_t pairs[8];
      for (int i = 0; i < 8; ++i) std::memcpy(&pairs[i], S + xofs[dx + i], 2);
      const __m256i w =
          _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(pairs)));
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + 2 * dx));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(H + dx), _mm256_madd_epi16(w, c));
    }
  }
  return dx;
}

// Stores 16 bytes: the 32-bit lanes of a then b, each already 0..255.
inline void store16_bytes(uint8_t* D, __m256i a, __m256i b) {
  const __m256i words = _mm256_packus_epi32(a, b);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  // Dwords 0, 4, 1, 5 hold elements 0..3, 4..7, 8..11, 12..15.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(D),
                   _mm256_castsi256_si128(
                       _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0))));
}

// Vertical pass over n elements: returns the first element left to the
// per-pixel code.
inline int vertical(const int32_t* H0, const int32_t* H1, int16_t b0, int16_t b1, uint8_t* D,
                    int n) {
  // (b, 0) pairs: the multiply-add of (H >> 4, 0) with them is (H >> 4) * b.
  const __m256i w0 = dz::avx2::pair16(b0, 0), w1 = dz::avx2::pair16(b1, 0);
  const __m256i two = _mm256_set1_epi32(2), byte = _mm256_set1_epi32(0xFF);
  auto eight = [&](int x) {
    const __m256i h0 = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(H0 + x)), 4);
    const __m256i h1 = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(H1 + x)), 4);
    const __m256i p0 = _mm256_srli_epi32(_mm256_madd_epi16(h0, w0), 16);
    const __m256i p1 = _mm256_srli_epi32(_mm256_madd_epi16(h1, w1), 16);
    const __m256i s = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(p0, p1), two), 2);
    return _mm256_and_si256(s, byte);
  };
  int x = 0;
  for (; x + 16 <= n; x += 16) store16_bytes(D + x, eight(x), eight(x + 8));
  return x;
}

// Area reduction by whole factors: adds source row S into the row of column
// sums (or sets it, for the first row of a block). Returns the first element
// left to the caller.
inline int accumulate_row(const uint8_t* S, int32_t* sums, int n, bool first) {
  int e = 0;
  for (; e + 8 <= n; e += 8) {
    const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(S + e)));
    __m256i* out = reinterpret_cast<__m256i*>(sums + e);
    _mm256_storeu_si256(out, first ? v : _mm256_add_epi32(v, _mm256_loadu_si256(out)));
  }
  return e;
}

// Block sums of 3- and 4-channel pixels: block bx adds the column sums of its
// ix pixels, one 128-bit vector per pixel. Reads one element past the last
// pixel and writes one past the last block for 3 channels (the caller pads
// both rows). Returns the first block left to the caller.
inline int block_sums(const int32_t* sums, int32_t* blocks, int full, int ix, int cn) {
  if (cn != 3 && cn != 4) return 0;
  for (int bx = 0; bx < full; ++bx) {
    const int32_t* p = sums + static_cast<ptrdiff_t>(bx) * ix * cn;
    __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    for (int k = 1; k < ix; ++k)
      acc = _mm_add_epi32(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * cn)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks + bx * cn), acc);
  }
  return full;
}

// Bytes of block sums: (s + 2) >> 2 for 2x2 blocks, else
// saturate(trunc(float(s) * scale + 0.5)). Returns the first element left.
inline int store_blocks(const int32_t* blocks, int n, bool quarter, float scale, uint8_t* D) {
  const __m256 vs = _mm256_set1_ps(scale), half = _mm256_set1_ps(0.5f);
  auto eight = [&](int e) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks + e));
    if (quarter) return _mm256_srli_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(2)), 2);
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(s), vs), half));
  };
  int e = 0;
  for (; e + 16 <= n; e += 16) store16_bytes(D + e, eight(e), eight(e + 8));
  return e;
}

}  // namespace native
}  // namespace resize_detail
}  // namespace imgbase
#endif
