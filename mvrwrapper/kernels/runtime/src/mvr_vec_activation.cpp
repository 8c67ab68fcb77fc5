// Scaled activations over arrays.
#include <cmath>
#include <cstdint>

#include "dz/simd.h"
#if defined(__AVX2__) && !defined(__aarch64__)
#include <immintrin.h>
#endif
#include "mvr_lane_ops.h"
#include "mvr_relu_avx2.h"
#include "mvr_vec_math.h"

extern "C" {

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
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + i), mvr_relu_avx2::rectify(v));
  }
  mvr_relu_f32_neon(x + i, n - i, y + i);
#else
  mvr_relu_f32_neon(x, n, y);
#endif
}

void mvr_vec_relu_f32(size_t n, const float* x, float* y, float alpha, float beta) {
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

void mvr_vec_sigmoid_f32(size_t n, const float* x, float* y, float alpha, float beta) {
  for (size_t i = 0; i < n; ++i) {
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
      const __m256 p = _mm256_div_ps(one, _mm256_sqrt_ps(_mm256_div_ps(one, _mm256_sqrt_ps(t))));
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
  if (std::fabs(static_cast<double>(alpha) - 1.0) < 1e-30 && std::fabs(static_cast<double>(beta)) < 1e-30) {
    mvr_prelu_f32(flags, inner, channels, outer, src, src_stride, slopes, dst_stride, dst);
    return;
  }
  const bool accumulate = beta != 0.0f;
  const float32x4_t zero = vdupq_n_f32(0.0f), va = vdupq_n_f32(alpha), vb = vdupq_n_f32(beta);
  for (int o = 0; o < outer; ++o) {
    for (int c = 0; c < channels; ++c) {
      const float slope = (flags & MVR_PRELU_SHARED_SLOPE) ? slopes[0] : slopes[c];
      const float* s = src + static_cast<int64_t>(o) * src_stride + static_cast<int64_t>(c) * inner;
      float* d = dst + static_cast<int64_t>(o) * dst_stride + static_cast<int64_t>(c) * inner;
      int i = 0;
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
