#include "mvr_exp.h"

#include <cstdint>
#include <cstring>

#include "dz/saturate.h"
#include "dz/simd.h"
#include "mvr_lane_ops.h"

#if defined(__AVX2__) && !DZ_NATIVE_NEON
#include <immintrin.h>

#include <limits>
#define MVR_PRELU_AVX2 1
#else
#define MVR_PRELU_AVX2 0
#endif

namespace {

constexpr float kExpHi = 88.3762589f;
constexpr float kExpLo = -88.3762589f;
constexpr float kLog2e = 1.44269502f;
constexpr float kLn2Hi = -0.693359375f;
constexpr float kLn2Lo = 0.000212194442f;

// 2^t for an integral t in [-127, 127], from the exponent bits; t = -127 gives 0.
float pow2_bits(float t) {
  const uint32_t bits = (static_cast<uint32_t>(dz::saturate_f32_to_i32(t)) << 23) + 0x3F800000u;
  float out;
  std::memcpy(&out, &bits, 4);
  return out;
}

float32x4_t exp4(float32x4_t x) {
  x = vminq_f32(x, vdupq_n_f32(kExpHi));
  x = vmaxq_f32(x, vdupq_n_f32(kExpLo));
  const float32x4_t one = vdupq_n_f32(1.0f);
  const float32x4_t f = vaddq_f32(vmulq_f32(x, vdupq_n_f32(kLog2e)), vdupq_n_f32(0.5f));
  // Rounding toward minus infinity equals truncating and stepping down where
  // the truncation lies above f, for every f the clamp lets through.
  const float32x4_t t = vrndmq_f32(f);
  x = vaddq_f32(x, vmulq_f32(t, vdupq_n_f32(kLn2Hi)));
  x = vaddq_f32(x, vmulq_f32(t, vdupq_n_f32(kLn2Lo)));
  const float32x4_t z = vmulq_f32(x, x);
  float32x4_t p = vaddq_f32(vmulq_f32(vdupq_n_f32(0.000198756912f), x), vdupq_n_f32(0.00139819994f));
  p = vaddq_f32(vmulq_f32(p, x), vdupq_n_f32(0.00833345205f));
  p = vaddq_f32(vmulq_f32(p, x), vdupq_n_f32(0.0416657962f));
  p = vaddq_f32(vmulq_f32(p, x), vdupq_n_f32(0.166666657f));
  p = vaddq_f32(vmulq_f32(p, x), vdupq_n_f32(0.5f));
  const float32x4_t y = vaddq_f32(vaddq_f32(x, vmulq_f32(z, p)), one);
  // 2^t from its exponent bits: t + 127 (0..254) is exact in the low mantissa
  // bits of 2^23 + t + 127, so no float-to-int conversion is needed.
  const int32x4_t biased = vsubq_s32(vreinterpretq_s32_f32(vaddq_f32(t, vdupq_n_f32(8388735.0f))),
                                     vdupq_n_s32(0x4B000000));
  const int32x4_t e = vshlq_n_s32(biased, 23);
  return vmulq_f32(y, vreinterpretq_f32_s32(e));
}

}  // namespace

extern "C" float mvr_exp_f32(float x) {
  // Comparisons keep a NaN input as it is (a library fmin would drop it).
  if (x > kExpHi) x = kExpHi;
  if (x < kExpLo) x = kExpLo;
  const float t = static_cast<float>(std::floor(static_cast<double>(x * kLog2e) + 0.5));
  x = x + t * kLn2Hi;
  x = t * kLn2Lo + x;
  const float zf = x * x;
  const double xd = x;
  const double z = zf;
  const double p =
      ((((0.000198756915 * xd + 0.0013981999507) * xd + 0.0083334519073) * xd + 0.041665795894) * xd +
       0.16666665459) * xd + 0.50000001201;
  const float y = static_cast<float>(p * z + xd + 1.0);
  return y * pow2_bits(t);
}

extern "C" void mvr_vec_exp_f32(int n, const float* src, float* dst) {
  int i = 0;
  for (; i + 4 <= n; i += 4) vst1q_f32(dst + i, exp4(vld1q_f32(src + i)));
  for (; i < n; ++i) dst[i] = mvr_exp_f32(src[i]);
}

namespace {

// One row of n values: the 4-float form, then the scalar twins.
void prelu_row_neon(const float* s, float* d, int n, float slope) {
  const float32x4_t zero = vdupq_n_f32(0.0f), vs = vdupq_n_f32(slope);
  int i = 0;
  for (; i + 8 <= n; i += 8) {  // two independent groups per step
    const float32x4_t a = vld1q_f32(s + i), b = vld1q_f32(s + i + 4);
    vst1q_f32(d + i, vaddq_f32(vmulq_f32(vs, vminq_f32(a, zero)), vmaxq_f32(a, zero)));
    vst1q_f32(d + i + 4, vaddq_f32(vmulq_f32(vs, vminq_f32(b, zero)), vmaxq_f32(b, zero)));
  }
  for (; i + 4 <= n; i += 4) {
    const float32x4_t x = vld1q_f32(s + i);
    vst1q_f32(d + i, vaddq_f32(vmulq_f32(vs, vminq_f32(x, zero)), vmaxq_f32(x, zero)));
  }
  for (; i < n; ++i) d[i] = slope * mvr_lane::fmin1(s[i], 0.0f) + mvr_lane::fmax1(s[i], 0.0f);
}

#if MVR_PRELU_AVX2
// The same row eight at a time, with the 4-float minimum and maximum as they
// run on x86: the minimum is the default NaN where x is a NaN, else the
// plain minimum; the maximum is x where x is a NaN or above 0, else +0. Where
// x is a NaN the minimum makes the result a NaN whatever the maximum is (of
// two NaNs the x86 sum keeps the first), so the maximum is taken as the
// plain x86 one, +0 there.
void prelu_row(const float* s, float* d, int n, float slope) {
  const __m256 zero = _mm256_setzero_ps(), vs = _mm256_set1_ps(slope);
  const __m256 nan = _mm256_set1_ps(std::numeric_limits<float>::quiet_NaN());
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 x = _mm256_loadu_ps(s + i);
    const __m256 lo = _mm256_blendv_ps(nan, _mm256_min_ps(x, zero), _mm256_cmp_ps(x, zero, _CMP_ORD_Q));
    _mm256_storeu_ps(d + i, _mm256_add_ps(_mm256_mul_ps(vs, lo), _mm256_max_ps(x, zero)));
  }
  prelu_row_neon(s + i, d + i, n - i, slope);
}
#else
void prelu_row(const float* s, float* d, int n, float slope) { prelu_row_neon(s, d, n, slope); }
#endif

template <typename Row>
void prelu(int flags, int inner, int channels, int outer, const float* src, int src_stride,
           const float* slopes, int dst_stride, float* dst, Row row) {
  if (outer < 1 || channels < 1) return;
  for (int o = 0; o < outer; ++o)
    for (int c = 0; c < channels; ++c) {
      const float slope = (flags & MVR_PRELU_SHARED_SLOPE) ? slopes[0] : slopes[c];
      const int64_t at = static_cast<int64_t>(c) * inner;
      row(src + static_cast<int64_t>(o) * src_stride + at, dst + static_cast<int64_t>(o) * dst_stride + at,
          inner, slope);
    }
}

}  // namespace

extern "C" void mvr_prelu_f32(int flags, int inner, int channels, int outer, const float* src,
                              int src_stride, const float* slopes, int dst_stride, float* dst) {
  prelu(flags, inner, channels, outer, src, src_stride, slopes, dst_stride, dst, prelu_row);
}

extern "C" void mvr_prelu_f32_neon(int flags, int inner, int channels, int outer, const float* src,
                                   int src_stride, const float* slopes, int dst_stride, float* dst) {
  prelu(flags, inner, channels, outer, src, src_stride, slopes, dst_stride, dst, prelu_row_neon);
}
