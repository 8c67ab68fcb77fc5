// Register-tiled kernels and stores of the direct convolution, written once
// for every kernel size, stride and channel width.
//
// A kernel walks the L x M outputs of a block in tiles of TR x TC pixels and
// keeps a tile's B channels per pixel in vector registers for a whole run of
// input channels. Per input channel and tap (row-major) it loads the B
// weights and, for every pixel of the tile, adds weight x input with one
// fused multiply-add per channel. So every accumulator element receives its
// products in (input channel, kernel row, kernel column) order, whatever the
// vector width: the NEON path (through SIMDe on x86) and the AVX2 path give
// the same bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "dz/simd.h"
#include "mvr_lane_ops.h"

#if defined(__AVX2__) && defined(__FMA__) && !defined(__aarch64__) && \
    !defined(MVR_DIRECT_FORCE_NEON)
#include <immintrin.h>
#define MVR_DIRECT_AVX2 1
#else
#define MVR_DIRECT_AVX2 0
#endif

namespace conv2d {
namespace direct {

// One float at a time: the tails of the planar walks.
struct Scalar1 {
  using T = float;
  static constexpr int W = 1;
  static T load(const float* p) { return *p; }
  static void store(float* p, T v) { *p = v; }
  static T dup(float x) { return x; }
  static T fma(T acc, T w, T x) { return std::fma(w, x, acc); }
  static T add(T a, T b) { return a + b; }
  // As a ReLU layer writes: v where v is a NaN or above 0, else +0.
  static T rectify(T v) { return v > 0.f || v != v ? v : 0.f; }
  static T rectify_signed(T v) { return rectify(v); }
  // As a PReLU layer writes: slope min(v, 0) + max(v, 0), with the 4-float
  // minimum and maximum's NaN rule.
  static T prelu(T v, T slope) { return slope * mvr_lane::fmin1(v, 0.f) + mvr_lane::fmax1(v, 0.f); }
  // As the ReLU6 layer writes it: clamped to [0, 6], -0 as +0, a NaN of
  // either sign as the default +NaN (its 4-float minimum's NaN rule, and
  // its scalar tail's).
  static T rectify6(T v) {
    if (v != v) return std::numeric_limits<float>::quiet_NaN();
    return v > 0.f ? (v < 6.f ? v : 6.f) : 0.f;
  }
};

struct Neon4 {
  using T = float32x4_t;
  static constexpr int W = 4;
  static T load(const float* p) { return vld1q_f32(p); }
  static void store(float* p, T v) { vst1q_f32(p, v); }
  static T dup(float x) { return vdupq_n_f32(x); }
  static T fma(T acc, T w, T x) { return vfmaq_f32(acc, w, x); }
  static T add(T a, T b) { return vaddq_f32(a, b); }
  static T rectify(T v) {
    const uint32x4_t keep = vorrq_u32(vcgtq_f32(v, vdupq_n_f32(0.f)), vmvnq_u32(vceqq_f32(v, v)));
    return vbslq_f32(keep, v, vdupq_n_f32(0.f));
  }
  static T rectify_signed(T v) { return rectify(v); }
  static T prelu(T v, T slope) {
    const float32x4_t zero = vdupq_n_f32(0.f);
    return vaddq_f32(vmulq_f32(slope, vminq_f32(v, zero)), vmaxq_f32(v, zero));
  }
  // As the ReLU6 layer's vectors write it.
  static T rectify6(T v) { return vminq_f32(vmaxq_f32(v, vdupq_n_f32(0.f)), vdupq_n_f32(6.f)); }
};

#if MVR_DIRECT_AVX2
struct Avx8 {
  using T = __m256;
  static constexpr int W = 8;
  static T load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, T v) { _mm256_storeu_ps(p, v); }
  static T dup(float x) { return _mm256_set1_ps(x); }
  static T fma(T acc, T w, T x) { return _mm256_fmadd_ps(w, x, acc); }
  static T add(T a, T b) { return _mm256_add_ps(a, b); }
  // max(0, v) is v where v is a NaN or not below 0; adding +0 turns -0
  // into +0 and leaves everything else.
  static T rectify(T v) {
    const __m256 zero = _mm256_setzero_ps();
    return _mm256_add_ps(_mm256_max_ps(zero, v), zero);
  }
  // The same for a v that is not -0: the maximum alone.
  static T rectify_signed(T v) { return _mm256_max_ps(_mm256_setzero_ps(), v); }
  // The 4-float PReLU as it runs on x86: the minimum is the default NaN
  // where v is a NaN, and that NaN then wins over the maximum's +0.
  static T prelu(T v, T slope) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 lo = _mm256_blendv_ps(_mm256_set1_ps(std::numeric_limits<float>::quiet_NaN()),
                                       _mm256_min_ps(v, zero), _mm256_cmp_ps(v, zero, _CMP_ORD_Q));
    return _mm256_add_ps(_mm256_mul_ps(slope, lo), _mm256_max_ps(v, zero));
  }
  // The 4-float ReLU6 as it runs on x86 (a NaN of either sign as the
  // default +NaN).
  static T rectify6(T v) { return mvr_lane::relu6_8(v); }
};
#endif

// What a layer writes in place of each output: the value, or the value as a
// ReLU or a ReLU6 after the layer would write it.
enum Activation : int { kNoActivation = 0, kRectify = 1, kRectify6 = 2 };

template <class V>
inline typename V::T activate(typename V::T v, int activation) {
  if (activation == kRectify) return V::rectify(v);
  if (activation == kRectify6) return V::rectify6(v);
  return v;
}

// L a multiple of TR, M a multiple of TC, n >= 1. Block planes are
// (S (L - 1) + K) x (S (M - 1) + K) floats, one after another; the weights
// of input channel c start at c K K B.
template <class V, int K, int S, int B, int TR, int TC>
void tile_kernel(const float* plane, int L, int M, int n, const float* weights,
                 float* accumulator) {
  static_assert(B % V::W == 0, "channel width must be whole vectors");
  constexpr int NV = B / V::W;
  const int cols = S * (M - 1) + K;
  const int64_t plane_floats = int64_t{S * (L - 1) + K} * cols;
  for (int r = 0; r < L; r += TR) {
    for (int x = 0; x < M; x += TC) {
      typename V::T acc[TR][TC][NV];
      for (int i = 0; i < TR; ++i)
        for (int j = 0; j < TC; ++j)
          for (int v = 0; v < NV; ++v)
            acc[i][j][v] = V::load(accumulator + (int64_t{r + i} * M + x + j) * B + v * V::W);
      const float* p = plane + int64_t{S * r} * cols + S * x;
      const float* w = weights;
      for (int c = 0; c < n; ++c, p += plane_floats, w += K * K * B) {
        for (int kh = 0; kh < K; ++kh) {
          for (int kw = 0; kw < K; ++kw) {
            typename V::T wv[NV];
            for (int v = 0; v < NV; ++v) wv[v] = V::load(w + (kh * K + kw) * B + v * V::W);
            for (int i = 0; i < TR; ++i) {
              const float* row = p + (S * i + kh) * cols + kw;
              for (int j = 0; j < TC; ++j) {
                const typename V::T xv = V::dup(row[S * j]);
                for (int v = 0; v < NV; ++v) acc[i][j][v] = V::fma(acc[i][j][v], wv[v], xv);
              }
            }
          }
        }
      }
      for (int i = 0; i < TR; ++i)
        for (int j = 0; j < TC; ++j)
          for (int v = 0; v < NV; ++v)
            V::store(accumulator + (int64_t{r + i} * M + x + j) * B + v * V::W, acc[i][j][v]);
    }
  }
}

// The build's path: AVX2 for widths of whole 8-float vectors where the build
// has it, NEON otherwise.
template <int K, int S, int B, int TR, int TC>
void kernel(const float* plane, int L, int M, int n, const float* weights, float* accumulator) {
#if MVR_DIRECT_AVX2
  if constexpr (B % 8 == 0) {
    tile_kernel<Avx8, K, S, B, TR, TC>(plane, L, M, n, weights, accumulator);
    return;
  }
#endif
  tile_kernel<Neon4, K, S, B, TR, TC>(plane, L, M, n, weights, accumulator);
}

// rows x cols pixels of nch planes: accumulator (pixel-major, rows of M
// pixels of B channels) plus the bias. Only nch planes are written.
template <int B>
void store(const float* accumulator, const float* bias, int rows, int cols, float* output,
           int H_out, int W_out, int nch, int M) {
  float b[B] = {};
  for (int ch = 0; ch < nch; ++ch) b[ch] = bias[ch];
  const int64_t plane = int64_t{H_out} * W_out;
  for (int ch = 0; ch < nch; ++ch) {
    for (int i = 0; i < rows; ++i) {
      const float* a = accumulator + int64_t{i} * M * B + ch;
      float* o = output + ch * plane + int64_t{i} * W_out;
      for (int j = 0; j < cols; ++j) o[j] = a[j * B] + b[ch];
    }
  }
}

// Depthwise K x K over a padded block of 4-channel pixels: OH x OW outputs
// (OH a multiple of TR, OW of 4), each the bias plus taps 0 to K K - 1 in
// order, fused. Tiles of TR rows x 4 columns; NEON holds one pixel per vector.
template <int S, int TR, int K = 3>
void depthwise_kernel_neon(const float* padded, int OH, int OW, const float* weights, const float* bias,
                 float* output) {
  const int RW = S * (OW - 1) + K;
  float32x4_t w[K * K];
  for (int t = 0; t < K * K; ++t) w[t] = vld1q_f32(weights + 4 * t);
  const float32x4_t b = vld1q_f32(bias);
  for (int y = 0; y < OH; y += TR) {
    for (int x = 0; x < OW; x += 4) {
      float32x4_t acc[TR][4];
      for (int i = 0; i < TR; ++i)
        for (int j = 0; j < 4; ++j) acc[i][j] = b;
      for (int t = 0; t < K * K; ++t) {
        const int kh = t / K, kw = t % K;
        for (int i = 0; i < TR; ++i) {
          const float* row = padded + (int64_t{S * (y + i) + kh} * RW + S * x + kw) * 4;
          for (int j = 0; j < 4; ++j) acc[i][j] = vfmaq_f32(acc[i][j], w[t], vld1q_f32(row + S * j * 4));
        }
      }
      for (int i = 0; i < TR; ++i)
        for (int j = 0; j < 4; ++j) vst1q_f32(output + (int64_t{y + i} * OW + x + j) * 4, acc[i][j]);
    }
  }
}

#if MVR_DIRECT_AVX2
// The same sums with two pixels per 8-float vector.
template <int S, int TR, int K = 3>
void depthwise_kernel_avx2(const float* padded, int OH, int OW, const float* weights, const float* bias,
                 float* output) {
  const int RW = S * (OW - 1) + K;
  __m256 w[K * K];
  for (int t = 0; t < K * K; ++t)
    w[t] = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(weights + 4 * t));
  const __m256 b = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(bias));
  for (int y = 0; y < OH; y += TR) {
    for (int x = 0; x < OW; x += 4) {
      __m256 acc[TR][2];
      for (int i = 0; i < TR; ++i) acc[i][0] = acc[i][1] = b;
      for (int t = 0; t < K * K; ++t) {
        const int kh = t / K, kw = t % K;
        for (int i = 0; i < TR; ++i) {
          const float* row = padded + (int64_t{S * (y + i) + kh} * RW + S * x + kw) * 4;
          for (int q = 0; q < 2; ++q) {
            const float* p = row + S * 2 * q * 4;
            const __m256 v = S == 1 ? _mm256_loadu_ps(p) : _mm256_loadu2_m128(p + 8, p);
            acc[i][q] = _mm256_fmadd_ps(w[t], v, acc[i][q]);
          }
        }
      }
      for (int i = 0; i < TR; ++i)
        for (int q = 0; q < 2; ++q)
          _mm256_storeu_ps(output + (int64_t{y + i} * OW + x + 2 * q) * 4, acc[i][q]);
    }
  }
}
#endif

template <int S, int TR, int K = 3>
void depthwise_kernel(const float* padded, int OH, int OW, const float* weights, const float* bias,
            float* output) {
#if MVR_DIRECT_AVX2
  depthwise_kernel_avx2<S, TR, K>(padded, OH, OW, weights, bias, output);
#else
  depthwise_kernel_neon<S, TR, K>(padded, OH, OW, weights, bias, output);
#endif
}

}  // namespace direct
}  // namespace conv2d
