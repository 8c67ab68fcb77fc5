// Packing and interleaving helpers of the native x86-64 pixel kernels (AVX2,
// the build's x86-64-v3 level). Those kernels compute what their 128-bit NEON
// paths compute, lane for lane, and are chosen at compile time: DZ_AVX2 is 1
// where they are built.
#pragma once

#include <cstdint>

#if defined(__AVX2__) && !defined(__aarch64__)
#define DZ_AVX2 1
#include <immintrin.h>

namespace dz {
namespace avx2 {

// Two 16-bit values repeated over every 32-bit lane, for multiply-adds.
inline __m256i pair16(int first, int second) {
  const uint32_t lo = static_cast<uint16_t>(first), hi = static_cast<uint16_t>(second);
  return _mm256_set1_epi32(static_cast<int32_t>(lo | (hi << 16)));
}

// Four vectors of 8 32-bit results (pixels 0..7, .., 24..31) as 32 bytes in
// order, each clamped to 0..255.
inline __m256i pack32(const __m256i* n) {
  const __m256i packed =
      _mm256_packus_epi16(_mm256_packs_epi32(n[0], n[1]), _mm256_packs_epi32(n[2], n[3]));
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Stores 32 4-byte pixels from four channel vectors (pixels in order).
inline void store4x32(uint8_t* dst, __m256i c0, __m256i c1, __m256i c2, __m256i c3) {
  const __m256i lo01 = _mm256_unpacklo_epi8(c0, c1), hi01 = _mm256_unpackhi_epi8(c0, c1);
  const __m256i lo23 = _mm256_unpacklo_epi8(c2, c3), hi23 = _mm256_unpackhi_epi8(c2, c3);
  // Pixels 0..3 | 16..19, 4..7 | 20..23, 8..11 | 24..27, 12..15 | 28..31.
  const __m256i p0 = _mm256_unpacklo_epi16(lo01, lo23), p1 = _mm256_unpackhi_epi16(lo01, lo23);
  const __m256i p2 = _mm256_unpacklo_epi16(hi01, hi23), p3 = _mm256_unpackhi_epi16(hi01, hi23);
  __m256i* d = reinterpret_cast<__m256i*>(dst);
  _mm256_storeu_si256(d, _mm256_permute2x128_si256(p0, p1, 0x20));
  _mm256_storeu_si256(d + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
  _mm256_storeu_si256(d + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
  _mm256_storeu_si256(d + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
}

// Bilinear weights of 8 positions from their integer parts i (truncated) and
// the positions p: t = p - i, u = 1 - t, and w[0..3] = ux uy, tx uy, ux ty,
// tx ty, each a single product (the scalar samplers' order).
inline void bilinear_weights(__m256 px, __m256 py, __m256i ix, __m256i iy, float (*w)[8]) {
  const __m256 tx = _mm256_sub_ps(px, _mm256_cvtepi32_ps(ix));
  const __m256 ty = _mm256_sub_ps(py, _mm256_cvtepi32_ps(iy));
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 ux = _mm256_sub_ps(one, tx), uy = _mm256_sub_ps(one, ty);
  _mm256_store_ps(w[0], _mm256_mul_ps(ux, uy));
  _mm256_store_ps(w[1], _mm256_mul_ps(tx, uy));
  _mm256_store_ps(w[2], _mm256_mul_ps(ux, ty));
  _mm256_store_ps(w[3], _mm256_mul_ps(tx, ty));
}

}  // namespace avx2
}  // namespace dz

#endif
