// Native x86-64 pieces shared by the warp kernels. VELRIX_WARP_AVX2 is 1
// where the native paths are built.
#pragma once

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

}  // namespace velrix_warp_avx2
#else
#define VELRIX_WARP_AVX2 0
#endif
