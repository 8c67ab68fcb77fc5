// Native x86-64 YCrCb conversions, 8 pixels at a time, with the per-pixel
// arithmetic of ycrcb_kernels.cpp in each lane: the same 32-bit products and
// arithmetic shifts for bytes, the same single-rounded products and sums in
// the same order for floats. Each row function returns how many pixels it
// converted; the caller finishes the row with the per-pixel code.
#pragma once

#include "cs_avx2.h"

#if VELRIX_CS_AVX2
namespace velrix_ycrcb_avx2 {

using namespace velrix_cs_avx2;

inline __m256i ki(int32_t v) { return _mm256_set1_epi32(v); }
inline __m256 kf(float v) { return _mm256_set1_ps(v); }
// The comparisons are signed, so negative lanes become 0 instead of wrapping.
inline __m256i clamp_byte(__m256i v) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), ki(255));
}
inline __m256i mul(__m256i a, int32_t c) { return _mm256_mullo_epi32(a, ki(c)); }

// The caller passes half = 8192 and centre = 2105344, the constants of the per-pixel code, so both
// paths round alike.
template <int kSrcChannels>
int32_t to_row_u8(int32_t cols, const uint8_t* src, uint8_t* dst, int32_t half, int32_t centre) {
  int32_t x = 0;
  // Stops before a partial block, so a row shorter than 8 pixels returns 0.
  for (; x + 8 <= cols; x += 8) {
    __m256i c[3];
    load_px<kSrcChannels>(src, x, c);
    __m256i y = _mm256_add_epi32(_mm256_add_epi32(mul(c[0], 1868), mul(c[1], 9617)),
                                 _mm256_add_epi32(mul(c[2], 4899), ki(half)));
    // The sum cannot be negative, so only the upper limit is needed. The colour differences below
    // use this rounded y, as to_ycrcb does; taking them from the unrounded sum would change
    // results.
    y = _mm256_min_epi32(_mm256_srai_epi32(y, 14), ki(255));
    // Pure red has y = 76, so cr is (179 * 11682 + 2105344) >> 14 = 256, and the clamp brings it
    // to 255.
    const __m256i cr = clamp_byte(
        _mm256_srai_epi32(_mm256_add_epi32(mul(_mm256_sub_epi32(c[2], y), 11682), ki(centre)), 14));
    const __m256i cb = clamp_byte(
        _mm256_srai_epi32(_mm256_add_epi32(mul(_mm256_sub_epi32(c[0], y), 9241), ki(centre)), 14));
    const __m256i out[3] = {y, cr, cb};
    store_px<3>(dst, x, out);
  }
  return x;
}

template <int kDstChannels>
int32_t from_row_u8(int32_t cols, const uint8_t* src, uint8_t* dst, int32_t half) {
  int32_t x = 0;
  for (; x + 8 <= cols; x += 8) {
    __m256i c[3];
    load_px<3>(src, x, c);
    const __m256i y = c[0];
    const __m256i cr = _mm256_sub_epi32(c[1], ki(128)), cb = _mm256_sub_epi32(c[2], ki(128));
    const __m256i b = clamp_byte(_mm256_add_epi32(
        y, _mm256_srai_epi32(_mm256_add_epi32(mul(cb, 29049), ki(half)), 14)));
    // Half is added before the negative products are shifted, and the arithmetic shift rounds
    // down: cr = 1, cb = 0 gives (8192 - 11698) >> 14 = -1. A logical shift would turn that into a
    // large positive number.
    const __m256i g = clamp_byte(_mm256_add_epi32(
        y, _mm256_srai_epi32(
               _mm256_sub_epi32(_mm256_sub_epi32(ki(half), mul(cr, 11698)), mul(cb, 5636)), 14)));
    const __m256i r = clamp_byte(_mm256_add_epi32(
        y, _mm256_srai_epi32(_mm256_add_epi32(mul(cr, 22987), ki(half)), 14)));
    const __m256i out[3] = {b, g, r};
    store_px<kDstChannels>(dst, x, out);
  }
  return x;
}

template <int kSrcChannels>
int32_t to_row_f32(int32_t cols, const float* src, float* dst) {
  int32_t x = 0;
  for (; x + 8 <= cols; x += 8) {
    __m256 c[4];
    load_px<kSrcChannels>(src, x, c);
    // Blue and green are added first, then red, with separate multiplies and adds. A fused
    // multiply-add or another order would round differently from to_ycrcb_f32.
    const __m256 y = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(c[0], kf(0.114f)), _mm256_mul_ps(c[1], kf(0.587f))),
        _mm256_mul_ps(c[2], kf(0.299f)));
    // Nothing is clamped in the float paths, so values outside 0..1 pass through.
    const __m256 out[3] = {
        y, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(c[2], y), kf(0.713f)), kf(0.5f)),
        _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(c[0], y), kf(0.564f)), kf(0.5f))};
    store_px<3>(dst, x, out);
  }
  return x;
}

template <int kDstChannels>
int32_t from_row_f32(int32_t cols, const float* src, float* dst) {
  int32_t x = 0;
  for (; x + 8 <= cols; x += 8) {
    __m256 c[3];
    load_px<3>(src, x, c);
    const __m256 y = c[0];
    const __m256 cr = _mm256_sub_ps(c[1], kf(0.5f)), cb = _mm256_sub_ps(c[2], kf(0.5f));
    // Green adds the cr term before the cb term, with negative coefficients, matching the order in
    // from_ycrcb_f32.
    const __m256 out[3] = {
        _mm256_add_ps(y, _mm256_mul_ps(cb, kf(1.773f))),
        _mm256_add_ps(_mm256_add_ps(y, _mm256_mul_ps(cr, kf(-0.714f))),
                      _mm256_mul_ps(cb, kf(-0.344f))),
        _mm256_add_ps(y, _mm256_mul_ps(cr, kf(1.403f)))};
    store_px<kDstChannels>(dst, x, out);
  }
  return x;
}

}  // namespace velrix_ycrcb_avx2
#endif
