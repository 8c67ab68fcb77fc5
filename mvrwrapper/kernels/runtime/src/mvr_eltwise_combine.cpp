// Element-wise combinations of k inputs over a range [first, end), so that
// callers can cut one output among workers. Groups of four lanes, then single
// elements, inputs always taken in order.
#include <cfloat>
#include <cstdint>
#include <limits>

#include "dz/simd.h"
#include "mvr_lane_ops.h"
#include "mvr_vec_math.h"

#if defined(__AVX2__) && !DZ_NATIVE_NEON
#include <immintrin.h>
#define DZ_COMBINE_AVX2 1
#else
#define DZ_COMBINE_AVX2 0
#endif

namespace {

enum class Kind { kMax, kSum, kProd };

template <Kind kind>
float32x4_t combine4(int k, int64_t i, const float* const* srcs, const float* coeff) {
  if (kind == Kind::kMax) {
    float32x4_t m = vdupq_n_f32(-FLT_MAX);
    for (int j = 0; j < k; ++j) m = vmaxq_f32(m, vld1q_f32(srcs[j] + i));
    return m;
  }
  if (kind == Kind::kSum) {
    float32x4_t s = vdupq_n_f32(0.0f);
    for (int j = 0; j < k; ++j) s = vaddq_f32(s, vmulq_f32(vld1q_f32(srcs[j] + i), vdupq_n_f32(coeff[j])));
    return s;
  }
  float32x4_t p = vdupq_n_f32(1.0f);
  for (int j = 0; j < k; ++j) p = vmulq_f32(p, vld1q_f32(srcs[j] + i));
  return p;
}

template <Kind kind>
float combine1(int k, int64_t i, const float* const* srcs, const float* coeff) {
  if (kind == Kind::kMax) {
    float m = -FLT_MAX;
    for (int j = 0; j < k; ++j) m = mvr_lane::fmax1(m, srcs[j][i]);
    return m;
  }
  if (kind == Kind::kSum) {
    float s = 0.0f;
    for (int j = 0; j < k; ++j) s = s + srcs[j][i] * coeff[j];
    return s;
  }
  float p = 1.0f;
  for (int j = 0; j < k; ++j) p = p * srcs[j][i];
  return p;
}

// The weighted sum eight lanes at a time: the same products and sums, in
// the same order from +0, as combine4 (whose NEON steps are these x86 ones
// through SIMDe), so the same bits.
#if DZ_COMBINE_AVX2
inline __m256 weighted_sum8(int k, int64_t i, const float* const* srcs, const float* coeff) {
  __m256 s = _mm256_setzero_ps();
  for (int j = 0; j < k; ++j)
    s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_loadu_ps(srcs[j] + i), _mm256_set1_ps(coeff[j])));
  return s;
}
#endif

// Returns the first element left.
int64_t sum8(int k, int64_t i, int64_t end, const float* const* srcs, float* dst,
             const float* coeff) {
#if DZ_COMBINE_AVX2
  for (; i + 8 <= end; i += 8) _mm256_storeu_ps(dst + i, weighted_sum8(k, i, srcs, coeff));
#else
  (void)k, (void)end, (void)srcs, (void)dst, (void)coeff;
#endif
  return i;
}

template <Kind kind>
void plain(int k, int64_t first, int64_t end, const float* const* srcs, float* dst,
           const float* coeff, bool wide = true) {
  int64_t i = first;
  if (kind == Kind::kSum && wide) i = sum8(k, i, end, srcs, dst, coeff);
  for (; i + 4 <= end; i += 4) vst1q_f32(dst + i, combine4<kind>(k, i, srcs, coeff));
  for (; i < end; ++i) dst[i] = combine1<kind>(k, i, srcs, coeff);
}

// alpha * combination + beta * dst; dst is not read when beta is 0, so a
// destination holding NaN or garbage does not leak into the result.
template <Kind kind>
void axpby(int k, int64_t first, int64_t end, const float* const* srcs, float* dst, const float* coeff,
           float alpha, float beta) {
  const float32x4_t va = vdupq_n_f32(alpha), vb = vdupq_n_f32(beta);
  const bool accumulate = beta != 0.0f;
  int64_t i = first;
  for (; i + 4 <= end; i += 4) {
    float32x4_t r = vmulq_f32(va, combine4<kind>(k, i, srcs, coeff));
    if (accumulate) r = vaddq_f32(r, vmulq_f32(vb, vld1q_f32(dst + i)));
    vst1q_f32(dst + i, r);
  }
  for (; i < end; ++i) {
    float r = alpha * combine1<kind>(k, i, srcs, coeff);
    if (accumulate) r = r + beta * dst[i];
    dst[i] = r;
  }
}

}  // namespace

extern "C" {

void mvr_eltwise_max_f32(int k, int64_t first, int64_t end, const float* const* srcs, float* dst) {
  plain<Kind::kMax>(k, first, end, srcs, dst, nullptr);
}

void mvr_eltwise_max_axpby_f32(int k, int64_t first, int64_t end, const float* const* srcs,
                               float* dst, float alpha, float beta) {
  axpby<Kind::kMax>(k, first, end, srcs, dst, nullptr, alpha, beta);
}

void mvr_eltwise_sum_f32(int k, int64_t first, int64_t end, const float* const* srcs, float* dst,
                         const float* coeff) {
  plain<Kind::kSum>(k, first, end, srcs, dst, coeff);
}

void mvr_eltwise_sum_f32_neon(int k, int64_t first, int64_t end, const float* const* srcs,
                              float* dst, const float* coeff) {
  plain<Kind::kSum>(k, first, end, srcs, dst, coeff, false);
}

int64_t mvr_eltwise_sum_rectify8_f32(int k, int64_t first, int64_t end, const float* const* srcs,
                                     float* dst, const float* coeff, const float* slope) {
  int64_t i = first;
#if DZ_COMBINE_AVX2
  // The rectifiers' eight-lane results in fewer steps. A sum is never a
  // signalling NaN. ReLU keeps s where s is a NaN or above 0, else +0: the
  // x86 maximum (0, s) is s where s is a NaN or not below 0, and adding +0
  // turns -0 into +0 and leaves everything else. PReLU is
  // slope * lo + hi with lo the default NaN where s is a NaN, else min(s, 0);
  // hi (s where s is a NaN or above 0, else +0) only counts where lo is not
  // a NaN, and there it is the x86 maximum (s, 0).
  const __m256 zero = _mm256_setzero_ps();
  if (slope == nullptr) {
    for (; i + 8 <= end; i += 8) {
      const __m256 s = weighted_sum8(k, i, srcs, coeff);
      _mm256_storeu_ps(dst + i, _mm256_add_ps(_mm256_max_ps(zero, s), zero));
    }
    return i;
  }
  const __m256 vs = _mm256_set1_ps(*slope);
  const __m256 nan = _mm256_set1_ps(std::numeric_limits<float>::quiet_NaN());
  for (; i + 8 <= end; i += 8) {
    const __m256 s = weighted_sum8(k, i, srcs, coeff);
    const __m256 lo =
        _mm256_blendv_ps(nan, _mm256_min_ps(s, zero), _mm256_cmp_ps(s, zero, _CMP_ORD_Q));
    _mm256_storeu_ps(dst + i, _mm256_add_ps(_mm256_mul_ps(vs, lo), _mm256_max_ps(s, zero)));
  }
#else
  (void)k, (void)end, (void)srcs, (void)dst, (void)coeff, (void)slope;
#endif
  return i;
}

void mvr_eltwise_sum_axpby_f32(int k, int64_t first, int64_t end, const float* const* srcs,
                               float* dst, const float* coeff, float alpha, float beta) {
  axpby<Kind::kSum>(k, first, end, srcs, dst, coeff, alpha, beta);
}

void mvr_eltwise_prod_f32(int k, int64_t first, int64_t end, const float* const* srcs, float* dst) {
  plain<Kind::kProd>(k, first, end, srcs, dst, nullptr);
}

void mvr_eltwise_prod_axpby_f32(int k, int64_t first, int64_t end, const float* const* srcs,
                                float* dst, float alpha, float beta) {
  axpby<Kind::kProd>(k, first, end, srcs, dst, nullptr, alpha, beta);
}

}  // extern "C"
