// Scaled activations over arrays.
#include <cmath>
#include <cstdint>
#include <limits>

#include "dz/simd.h"
#if defined(__AVX2__) && !defined(__aarch64__)
#include <immintrin.h>
#endif
#include "mvr_lane_ops.h"
#include "mvr_relu_avx2.h"
#include "mvr_vec_math.h"

extern "C" {

// Works in blocks of sixteen, then four, then single elements, so n = 23 becomes one block of
// sixteen, one of four and three singles. Each block is loaded in full before its first store, so
// y may equal x. A y that starts a few elements after x would overwrite inputs that have not been
// read yet.
void mvr_relu_f32_neon(const float* x, size_t n, float* y) {
  const float32x4_t zero = vdupq_n_f32(0.0f);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const float32x4_t a = vld1q_f32(x + i), b = vld1q_f32(x + i + 4);
    const float32x4_t c = vld1q_f32(x + i + 8), d = vld1q_f32(x + i + 12);
    vst1q_f32(y + i, vmaxq_f32(a, zero));
    vst1q_f32(y + i + 4, vmaxq_f32(b, zero));
    vst1q_f32(y + i + 8, vmaxq_f32(c, zero));
    vst1q_f32(y + i + 12, vmaxq_f32(d, zero));
  }
  for (; i + 4 <= n; i += 4) vst1q_f32(y + i, vmaxq_f32(vld1q_f32(x + i), zero));
  for (; i < n; ++i) y[i] = mvr_lane::fmax1(x[i], 0.0f);
}

void mvr_relu_f32(const float* x, size_t n, float* y) {
#if DZ_RELU_AVX2
  // The eight-wide loop leaves at most seven elements, and the four-lane function finishes them
  // from the same index. With n = 23, sixteen go through here and the other seven as one group of
  // four and three singles.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // The cast only relabels the bits: rectify receives the raw float patterns as integers, with
    // no numeric conversion. The unaligned load and store put no alignment demand on x or y.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + i), mvr_relu_avx2::rectify(v));
  }
  mvr_relu_f32_neon(x + i, n - i, y + i);
#else
  mvr_relu_f32_neon(x, n, y);
#endif
}

// Computes y = alpha * max(x, 0) + beta * y, four lanes at a time and then singly.
void mvr_vec_relu_f32(size_t n, const float* x, float* y, float alpha, float beta) {
  // A beta this close to zero counts as zero, and y is then written without being read. That
  // matters when y is uninitialised or holds a NaN, since 0 * NaN would still be NaN.
  const bool plain = std::fabs(static_cast<double>(beta)) < 1e-30;
  const float32x4_t zero = vdupq_n_f32(0.0f), va = vdupq_n_f32(alpha), vb = vdupq_n_f32(beta);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const float32x4_t r = vmaxq_f32(vld1q_f32(x + i), zero);
    vst1q_f32(y + i, plain ? vmulq_f32(va, r) : vaddq_f32(vmulq_f32(vld1q_f32(y + i), vb), vmulq_f32(r, va)));
  }
  for (; i < n; ++i) {
    const float r = mvr_lane::fmax1(x[i], 0.0f);
    y[i] = plain ? alpha * r : y[i] * beta + r * alpha;
  }
}

}  // extern "C"

#if defined(__AVX2__) && defined(__FMA__) && !defined(__aarch64__)
namespace {

// expf of eight floats with the library's own bits: its algorithm (x N / ln 2
// split into an integer k and a remainder r, 2^(k/N) from a 32-entry table,
// a cubic in r, all in double precision, then its overflow, underflow and
// NaN edges) as its fused-multiply-add build computes it, which gave the
// bits of expf for every one of the 2^32 floats. The sigmoid of a 256 x 256
// map took 0.5-0.8 ms one value at a time.
constexpr uint64_t kExp2Table[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540};

// Four lanes, as doubles.
__m128 exp_half(__m128 x) {
  // The remainder r is measured in steps of 1/32, so each coefficient is divided by N once per
  // power of r it multiplies. For x = 1, x * 32 / ln 2 is about 46.17, giving k = 46 and r near
  // 0.17. The low five bits of k choose table entry 14, and the rest contributes one doubling.
  const double N = 32;
  const __m256d inv_ln2_n = _mm256_set1_pd(0x1.71547652b82fep+0 * N);
  const __m256d shift = _mm256_set1_pd(0x1.8p+52);
  const __m256d c0 = _mm256_set1_pd(0x1.c6af84b912394p-5 / N / N / N);
  const __m256d c1 = _mm256_set1_pd(0x1.ebfce50fac4f3p-3 / N / N);
  const __m256d c2 = _mm256_set1_pd(0x1.62e42ff0c52d6p-1 / N);
  const __m256d xd = _mm256_cvtps_pd(x);
  // Adding 1.5 * 2^52 pushes the fraction out of the double, so the sum is rounded to an integer
  // and its lowest mantissa bits hold k, negative values included. The bits must be copied to ki
  // before the shift is subtracted again to get k as a double.
  __m256d kd = _mm256_fmadd_pd(inv_ln2_n, xd, shift);
  const __m256i ki = _mm256_castpd_si256(kd);
  kd = _mm256_sub_pd(kd, shift);
  const __m256d r = _mm256_fmsub_pd(inv_ln2_n, xd, kd);
  const __m256i index = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
  __m256i t = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(kExp2Table), index, 8);
  // Shifting by 47 places bit 5 of k at bit 52, the start of the exponent, so every 32 steps
  // double the result. The low five bits of k are added too, into the top of the mantissa, so the
  // table entries must already be reduced by index << 47. Plain bit patterns of 2^(i/32) would not
  // work here.
  t = _mm256_add_epi64(t, _mm256_slli_epi64(ki, 47));
  const __m256d s = _mm256_castsi256_pd(t);
  const __m256d z = _mm256_fmadd_pd(c0, r, c1);
  const __m256d r2 = _mm256_mul_pd(r, r);
  __m256d y = _mm256_fmadd_pd(c2, r, _mm256_set1_pd(1.0));
  y = _mm256_fmadd_pd(z, r2, y);
  return _mm256_cvtpd_ps(_mm256_mul_pd(y, s));
}

__m256 exp8(__m256 x) {
  // The upper half is the first argument of the combine, so the lanes keep their order.
  __m256 e = _mm256_set_m128(exp_half(_mm256_extractf128_ps(x, 1)), exp_half(_mm256_castps256_ps128(x)));
  // The library's edges: past log(2^128) +inf, below log(2^-150) +0 (so for
  // -inf), a NaN as x + x.
  e = _mm256_blendv_ps(e, _mm256_set1_ps(std::numeric_limits<float>::infinity()),
                       _mm256_cmp_ps(x, _mm256_set1_ps(0x1.62e42ep6f), _CMP_GT_OQ));
  // Both range comparisons are ordered and therefore false for a NaN, which leaves it to the last
  // blend. The limits are about 88.72 and -103.97.
  e = _mm256_blendv_ps(e, _mm256_setzero_ps(), _mm256_cmp_ps(x, _mm256_set1_ps(-0x1.9fe368p6f), _CMP_LT_OQ));
  return _mm256_blendv_ps(e, _mm256_add_ps(x, x), _mm256_cmp_ps(x, x, _CMP_UNORD_Q));
}

}  // namespace
#endif

extern "C" {

void mvr_vec_sigmoid_f32(size_t n, const float* x, float* y, float alpha, float beta) {
  size_t i = 0;
#if defined(__AVX2__) && defined(__FMA__) && !defined(__aarch64__)
  // The scalar loop's operations lane by lane: expf(-x), + 1, alpha / that,
  // then + y beta when beta is not 0.
  const __m256 sign = _mm256_set1_ps(-0.0f), one = _mm256_set1_ps(1.0f), a = _mm256_set1_ps(alpha);
  const __m256 b = _mm256_set1_ps(beta);
  for (; i + 8 <= n; i += 8) {
    // Flipping the sign bit is exact negation, for zeros too, and so matches -x[i] in the scalar
    // loop that handles the tail.
    const __m256 nx = _mm256_xor_ps(_mm256_loadu_ps(x + i), sign);
    const __m256 v = _mm256_div_ps(a, _mm256_add_ps(exp8(nx), one));
    _mm256_storeu_ps(y + i, beta != 0.0f ? _mm256_add_ps(v, _mm256_mul_ps(_mm256_loadu_ps(y + i), b)) : v);
  }
#endif
  for (; i < n; ++i) {
    const float v = alpha / (expf(-x[i]) + 1.0f);
    y[i] = beta != 0.0f ? v + y[i] * beta : v;
  }
}

void mvr_vec_tanh_f32(size_t n, const float* x, float* y, float alpha, float beta) {
  for (size_t i = 0; i < n; ++i) {
    const float v = tanhf(x[i]) * alpha;
    y[i] = beta != 0.0f ? v + y[i] * beta : v;
  }
}

void mvr_vec_pow_f32(size_t n, const float* x, float* y, float power) {
  // The floats next to -0.75 are about 6e-8 away, so this tolerance admits only -0.75 itself.
  if (std::fabs(power + 0.75f) < 1e-30f) {
    // x^(-3/4) without powf: 1 / sqrt(1 / sqrt(x^-3)). Divisions and square
    // roots round alike in every lane width, so vector lanes equal the
    // scalar loop bit for bit.
    size_t i = 0;
#if defined(__AVX2__) && !defined(__aarch64__)
    const __m256 one = _mm256_set1_ps(1.0f), tiny = _mm256_set1_ps(1e-30f);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    for (; i + 8 <= n; i += 8) {
      const __m256 v = _mm256_loadu_ps(x + i);
      const __m256 r = _mm256_div_ps(one, v);
      const __m256 t = _mm256_mul_ps(r, _mm256_mul_ps(r, r));
      // Traced for x = 16: r = 1/16, t = 1/4096, its root is 1/64, the inverse is 64, the root of
      // that is 8, and the result is 0.125.
      const __m256 p = _mm256_div_ps(one, _mm256_sqrt_ps(_mm256_div_ps(one, _mm256_sqrt_ps(t))));
      // Inputs below 1e-30 in magnitude yield 1 instead of the infinity that the chain gives for
      // zero. The chain runs in every lane and the blend discards those results.
      const __m256 zero_ish = _mm256_cmp_ps(_mm256_and_ps(v, magnitude), tiny, _CMP_LT_OQ);
      _mm256_storeu_ps(y + i, _mm256_blendv_ps(p, one, zero_ish));
    }
#endif
    for (; i < n; ++i) {
      if (std::fabs(x[i]) < 1e-30f) {
        y[i] = 1.0f;
        continue;
      }
      const float r = 1.0f / x[i];
      const float t = r * (r * r);
      y[i] = 1.0f / std::sqrt(1.0f / std::sqrt(t));
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) y[i] = powf(x[i], power);
}

void mvr_prelu_axpby_f32(int flags, int /*ignored*/, int inner, int channels, int outer,
                         const float* src, int src_stride, const float* slopes, float alpha,
                         float beta, int dst_stride, float* dst) {
  // With alpha 1 and beta 0 the scaling does nothing, so the plain kernel does the work.
  if (std::fabs(static_cast<double>(alpha) - 1.0) < 1e-30 && std::fabs(static_cast<double>(beta)) < 1e-30) {
    mvr_prelu_f32(flags, inner, channels, outer, src, src_stride, slopes, dst_stride, dst);
    return;
  }
  const bool accumulate = beta != 0.0f;
  const float32x4_t zero = vdupq_n_f32(0.0f), va = vdupq_n_f32(alpha), vb = vdupq_n_f32(beta);
  for (int o = 0; o < outer; ++o) {
    for (int c = 0; c < channels; ++c) {
      const float slope = (flags & MVR_PRELU_SHARED_SLOPE) ? slopes[0] : slopes[c];
      // The strides separate outer blocks, while channels lie inner floats apart. With inner = 6
      // and src_stride = 24, block 1 channel 2 starts at 24 + 12 = 36. The products are widened
      // first so that large maps do not overflow int.
      const float* s = src + static_cast<int64_t>(o) * src_stride + static_cast<int64_t>(c) * inner;
      float* d = dst + static_cast<int64_t>(o) * dst_stride + static_cast<int64_t>(c) * inner;
      int i = 0;
      // Overlapping ranges, in-place calls among them, skip the vector loop and go through the
      // scalar one from i = 0.
      if (mvr_lane::disjoint(s, inner * sizeof(float), d, inner * sizeof(float))) {
        const float32x4_t vs = vdupq_n_f32(slope);
        for (; i + 4 <= inner; i += 4) {
          const float32x4_t x = vld1q_f32(s + i);
          float32x4_t r = vmulq_f32(vaddq_f32(vmaxq_f32(x, zero), vmulq_f32(vs, vminq_f32(x, zero))), va);
          if (accumulate) r = vaddq_f32(r, vmulq_f32(vld1q_f32(d + i), vb));
          vst1q_f32(d + i, r);
        }
      }
      for (; i < inner; ++i) {
        float r = (mvr_lane::fmax1(s[i], 0.0f) + slope * mvr_lane::fmin1(s[i], 0.0f)) * alpha;
        if (accumulate) r = r + d[i] * beta;
        d[i] = r;
      }
    }
  }
}

}  // extern "C"
