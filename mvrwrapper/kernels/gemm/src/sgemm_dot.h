// Dot-product pieces shared by the matrix-vector and small-row products, whose
// rounding is fixed by a lane order: four-lane partial sums (lane l collects
// the products at positions = l mod 4, chunk after chunk), a scalar sum of the
// leftover products in increasing order, and v = s + ((l0 + l1) + (l2 + l3)).
// Products and sums round separately throughout.
#pragma once

#include <cstdint>

#include "dz/simd.h"

namespace mvr_gemm_detail {

inline float reduce_lanes(float scalar, float32x4_t lanes) {
  const float l0 = vgetq_lane_f32(lanes, 0), l1 = vgetq_lane_f32(lanes, 1);
  const float l2 = vgetq_lane_f32(lanes, 2), l3 = vgetq_lane_f32(lanes, 3);
  return scalar + ((l0 + l1) + (l2 + l3));
}

inline float32x4_t mul_add(float32x4_t acc, float32x4_t a, float32x4_t b) {
  return vaddq_f32(acc, vmulq_f32(a, b));
}

// Plain dot product in increasing order from 0.
inline float plain_dot(const float* a, const float* b, int n) {
  float s = 0.0f;
  for (int k = 0; k < n; ++k) s = s + a[k] * b[k];
  return s;
}

// v * alpha + beta * old, or v * alpha without reading old when beta is 0.
inline void store_result(float* out, float v, float alpha, float beta) {
  *out = beta == 0.0f ? v * alpha : v * alpha + beta * *out;
}

// y (m) = alpha * A x + beta * y with A's rows `lda` apart: rows of the first
// multiple of 8 in pairs with 16-element chunks, the rest as plain dots.
void gemv_n_strided(int m, int n, const float* A, int64_t lda, const float* x, float* y,
                    float alpha, float beta);

}  // namespace mvr_gemm_detail
