// C++ helpers for kernels with vector paths: scalar twins of the vector lane
// operations, so that every scalar tail gives the bits its vector path gives
// (NaN in either operand propagates, as the vector minimum and maximum do).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__AVX2__) && !defined(__aarch64__)
#include <immintrin.h>
#define MVR_LANE_AVX2 1
#else
#define MVR_LANE_AVX2 0
#endif

namespace mvr_lane {

inline float fmax1(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<float>::quiet_NaN();
  return a > b ? a : b;
}

inline float fmin1(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<float>::quiet_NaN();
  return a < b ? a : b;
}

#if MVR_LANE_AVX2
// Eight lanes of the 4-float ReLU6 min(max(v, 0), 6) as it runs on x86:
// each bound kept where the value is not beyond it, a NaN value kept
// through both.
inline __m256 relu6_8(__m256 v) {
  const __m256 zero = _mm256_setzero_ps(), six = _mm256_set1_ps(6.f);
  const __m256 lo = _mm256_blendv_ps(
      zero, v, _mm256_or_ps(_mm256_cmp_ps(v, v, _CMP_UNORD_Q), _mm256_cmp_ps(v, zero, _CMP_GT_OQ)));
  return _mm256_blendv_ps(
      six, lo, _mm256_or_ps(_mm256_cmp_ps(lo, lo, _CMP_UNORD_Q), _mm256_cmp_ps(lo, six, _CMP_LT_OQ)));
}
#endif

// True when the byte ranges [a, a + an) and [b, b + bn) share no byte.
inline bool disjoint(const void* a, size_t an, const void* b, size_t bn) {
  const uintptr_t pa = reinterpret_cast<uintptr_t>(a);
  const uintptr_t pb = reinterpret_cast<uintptr_t>(b);
  return pa + an <= pb || pb + bn <= pa;
}

}  // namespace mvr_lane
