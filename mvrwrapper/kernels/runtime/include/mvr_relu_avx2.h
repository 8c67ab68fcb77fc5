// The plain rectifier on eight floats held as 32-bit integers, for the
// kernels that rectify what they compute before storing it.
#pragma once

#include "dz/simd.h"

#if defined(__AVX2__) && !DZ_NATIVE_NEON
#include <immintrin.h>
#define DZ_RELU_AVX2 1

namespace mvr_relu_avx2 {

// vmaxq_f32(v, 0) as the 4-float form computes it on x86: v where v is a NaN
// or above 0, else +0 (-0 included). Read as signed 32-bit integers, exactly
// the values kept lie above the bits of -inf (0xFF800000): positive values
// and NaNs are positive, negative NaNs lie between -inf and -1, every other
// negative value (-0 the lowest) below -inf; +0 is kept as itself. One
// compare and one mask, every bit of what is kept kept.
inline __m256i rectify(__m256i v) {
  const __m256i minus_inf = _mm256_set1_epi32(static_cast<int32_t>(0xFF800000u));
  return _mm256_and_si256(v, _mm256_cmpgt_epi32(v, minus_inf));
}

}  // namespace mvr_relu_avx2

#else
#define DZ_RELU_AVX2 0
#endif
