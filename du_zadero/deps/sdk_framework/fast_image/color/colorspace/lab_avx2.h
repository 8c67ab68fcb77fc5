// Native x86-64 Lab decoding, 8 pixels at a time: the per-pixel arithmetic
// of lab_kernels.cpp lane by lane, every product and sum in the same order
// and single-rounded (no fused multiply-adds), the branches as blends, the
// spline pieces gathered. Each row function returns how many pixels it
// converted; the caller finishes the row with the per-pixel code.
#pragma once

#include "cs_avx2.h"
#include "velrix_colorspace_kernels.h"

#if VELRIX_CS_AVX2
namespace velrix_lab_avx2 {

using namespace velrix_cs_avx2;

inline __m256 k(float v) { return _mm256_set1_ps(v); }

// Piece i of the spline at t: p.a + t * (p.b + t * (p.c + p.d * t)).
inline __m256 piece(const velrix_lab::SplinePiece* table, __m256i i, __m256 t) {
  const float* base = &table[0].a;
  const __m256i at = _mm256_slli_epi32(i, 2);
  const __m256 pa = _mm256_i32gather_ps(base, at, 4);
  const __m256 pb = _mm256_i32gather_ps(base + 1, at, 4);
  const __m256 pc = _mm256_i32gather_ps(base + 2, at, 4);
  const __m256 pd = _mm256_i32gather_ps(base + 3, at, 4);
  __m256 r = _mm256_add_ps(pc, _mm256_mul_ps(pd, t));
  r = _mm256_add_ps(pb, _mm256_mul_ps(t, r));
  return _mm256_add_ps(pa, _mm256_mul_ps(t, r));
}

// eval_cubic_spline with clip.
inline __m256 spline_clipped(const velrix_lab::SplinePiece* table, __m256 x) {
  // x < 0 ? 0 : min(x, 1) * 1024, where min(x, 1) keeps a NaN x as the
  // scalar std::min does (min_ps returns its second operand for a NaN).
  const __m256 m = _mm256_min_ps(k(1.0f), x);
  __m256 u = _mm256_mul_ps(m, k(1024.0f));
  u = _mm256_blendv_ps(u, _mm256_setzero_ps(), _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ));
  // u is NaN or within 0 ... 1024: truncation gives INT_MIN for NaN, which
  // the clamp turns into 0 as the saturating conversion does.
  __m256i i = _mm256_cvttps_epi32(u);
  i = _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(1023));
  const __m256 t = _mm256_sub_ps(u, _mm256_cvtepi32_ps(i));
  return piece(table, i, t);
}

// eval_cubic_spline without clip: u = x * 1024, k = the saturating
// conversion of u clamped to 0 ... 1023, t = u - k.
inline __m256 spline(const velrix_lab::SplinePiece* table, __m256 x) {
  const __m256 u = _mm256_mul_ps(x, k(1024.0f));
  // Clamping before the truncation gives the same piece for every u: NaN
  // (max_ps returns its second operand) and u below 0 give 0, u at or above
  // 1023 gives 1023.
  const __m256 c = _mm256_min_ps(_mm256_max_ps(u, _mm256_setzero_ps()), k(1023.0f));
  const __m256i i = _mm256_cvttps_epi32(c);
  const __m256 t = _mm256_sub_ps(u, _mm256_cvtepi32_ps(i));
  return piece(table, i, t);
}

// X, Y, Z of 8 packed B, G, R(, A) float pixels: the sRGB spline, then the
// matrix, into xyz[0], xyz[1], xyz[2].
template <int kSrcChannels>
void encode_xyz8(const velrix_lab::Tables& t, const float* src, float (*xyz)[8]) {
  __m256 ch[4];
  load_px<kSrcChannels>(src, 0, ch);
  const __m256 b = spline(t.srgb_gamma, ch[0]);
  const __m256 g = spline(t.srgb_gamma, ch[1]);
  const __m256 r = spline(t.srgb_gamma, ch[2]);
  auto row = [&](float cb, float cg, float cr) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b, k(cb)), _mm256_mul_ps(g, k(cg))),
                         _mm256_mul_ps(r, k(cr)));
  };
  _mm256_store_ps(xyz[0], row(0.18982783f, 0.37621942f, 0.43395275f));
  _mm256_store_ps(xyz[1], row(0.072169f, 0.71516f, 0.212671f));
  _mm256_store_ps(xyz[2], row(0.87276554f, 0.109476514f, 0.017757913f));
}

// f > 0.20689271 ? f * (f * f) : (f - 0.13793103) * 0.12841916
inline __m256 expand(__m256 f) {
  const __m256 cube = _mm256_mul_ps(f, _mm256_mul_ps(f, f));
  const __m256 line = _mm256_mul_ps(_mm256_sub_ps(f, k(0.13793103f)), k(0.12841916f));
  return _mm256_blendv_ps(line, cube, _mm256_cmp_ps(f, k(0.20689271f), _CMP_GT_OQ));
}

// L*, a*, b* -> B, G, R in 0 ... 1.
inline void decode(const velrix_lab::Tables& t, __m256 l, __m256 a, __m256 b, __m256* bgr) {
  const __m256 fy_hi = _mm256_add_ps(_mm256_mul_ps(l, k(0.00862069f)), k(0.13793103f));
  const __m256 y_hi = _mm256_mul_ps(fy_hi, _mm256_mul_ps(fy_hi, fy_hi));
  const __m256 y_lo = _mm256_mul_ps(l, k(0.001107052f));
  const __m256 fy_lo = _mm256_add_ps(_mm256_mul_ps(y_lo, k(7.787f)), k(0.13793103f));
  const __m256 hi = _mm256_cmp_ps(l, k(7.999625f), _CMP_GT_OQ);
  const __m256 y = _mm256_blendv_ps(y_lo, y_hi, hi);
  const __m256 fy = _mm256_blendv_ps(fy_lo, fy_hi, hi);
  const __m256 x = expand(_mm256_add_ps(_mm256_mul_ps(a, k(0.002f)), fy));
  const __m256 z = expand(_mm256_sub_ps(fy, _mm256_mul_ps(b, k(0.005f))));
  const __m256 r = _mm256_add_ps(
      _mm256_add_ps(_mm256_mul_ps(x, k(3.0799327f)), _mm256_mul_ps(y, k(-1.53715f))),
      _mm256_mul_ps(z, k(-0.542782f)));
  const __m256 g = _mm256_add_ps(
      _mm256_add_ps(_mm256_mul_ps(y, k(1.875991f)), _mm256_mul_ps(x, k(-0.9212352f))),
      _mm256_mul_ps(z, k(0.045244265f)));
  const __m256 bl = _mm256_add_ps(
      _mm256_add_ps(_mm256_mul_ps(x, k(0.052890975f)), _mm256_mul_ps(y, k(-0.204043f))),
      _mm256_mul_ps(z, k(1.1511517f)));
  bgr[0] = spline_clipped(t.srgb_inv_gamma, bl);
  bgr[1] = spline_clipped(t.srgb_inv_gamma, g);
  bgr[2] = spline_clipped(t.srgb_inv_gamma, r);
}

// Packed 3-byte Lab to 3- or 4-byte BGR(A).
template <int kDstChannels>
int32_t decode_row_u8(const velrix_lab::Tables& t, int32_t cols, const uint8_t* src,
                      uint8_t* dst) {
  int32_t x = 0;
  // A 3-byte load reads 24 bytes from 16-byte halves: stay inside the row.
  for (; x + 8 <= cols; x += 8) {
    __m256 lab[3];
    load_px<3>(src, x, lab);
    const __m256 l = _mm256_mul_ps(lab[0], k(0.39215687f));
    const __m256 a = _mm256_sub_ps(lab[1], k(128.0f));
    const __m256 b = _mm256_sub_ps(lab[2], k(128.0f));
    __m256 bgr[3];
    decode(t, l, a, b, bgr);
    __m256i c[3];
    for (int i = 0; i < 3; ++i)
      c[i] = trunc_byte(_mm256_add_ps(_mm256_mul_ps(bgr[i], k(255.0f)), k(0.5f)));
    store_px<kDstChannels>(dst, x, c);
  }
  return x;
}

// Packed 3-float Lab to 3- or 4-float BGR(A) (alpha 1).
template <int kDstChannels>
int32_t decode_row_f32(const velrix_lab::Tables& t, int32_t cols, const float* src, float* dst) {
  int32_t x = 0;
  for (; x + 8 <= cols; x += 8) {
    __m256 lab[3];
    load_px<3>(src, x, lab);
    __m256 bgr[3];
    decode(t, lab[0], lab[1], lab[2], bgr);
    store_px<kDstChannels>(dst, x, bgr);
  }
  return x;
}

}  // namespace velrix_lab_avx2
#endif
