// Native x86-64 pieces shared by the warp kernels. VELRIX_WARP_AVX2 is 1
// where the native paths are built.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__AVX2__) && !defined(__aarch64__)
#define VELRIX_WARP_AVX2 1
#include <immintrin.h>

namespace velrix_warp_avx2 {

// The four values of a 4-channel pixel as floats.
inline __m128 four_values(const uint8_t* p) {
  int32_t word;
  std::memcpy(&word, p, 4);
  return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
}
inline __m128 four_values(const float* p) { return _mm_loadu_ps(p); }

// Four 32-bit lanes limited to 0 ... 255, stored as one 4-byte pixel.
inline void store_bytes(__m128i v, uint8_t* d) {
  const int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(v, v), v));
  std::memcpy(d, &word, 4);
}

// Source positions of the pixels x0 ... x0 + 7 of row fy under the
// perspective matrix m: X / W and Y / W with X = m2 + (m0 x + m1 y) and so
// on, and the lanes where W is non-zero and finite and both quotients are
// finite (the others lie outside the source).
inline void quotients8(const float* m, float fy, int32_t x0, __m256* px, __m256* py, __m256* ok) {
  const __m256 fx = _mm256_cvtepi32_ps(
      _mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  const __m256 vy = _mm256_set1_ps(fy);
  auto row_term = [&](int i) {
    return _mm256_add_ps(_mm256_set1_ps(m[i + 2]),
                         _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[i]), fx),
                                       _mm256_mul_ps(_mm256_set1_ps(m[i + 1]), vy)));
  };
  const __m256 X = row_term(0), Y = row_term(3), W = row_term(6);
  const __m256 inf = _mm256_set1_ps(INFINITY);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  auto finite = [&](__m256 v) {
    return _mm256_cmp_ps(_mm256_and_ps(v, magnitude), inf, _CMP_LT_OQ);
  };
  *px = _mm256_div_ps(X, W);
  *py = _mm256_div_ps(Y, W);
  *ok = _mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(W, _mm256_setzero_ps(), _CMP_NEQ_OQ), finite(W)),
      _mm256_and_ps(finite(*px), finite(*py)));
}

}  // namespace velrix_warp_avx2
#else
#define VELRIX_WARP_AVX2 0
#endif
