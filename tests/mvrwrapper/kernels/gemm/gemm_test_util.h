// Shared pieces of the matrix-product tests: deterministic operands, the
// reference results (a fused multiply-add chain in depth order, and the lane
// order of the dot-product paths), and bit-exact comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gemm_test {

// Values in [-1, 1) with full mantissas, so a different rounding shows.
std::vector<float> random_floats(size_t n, uint32_t seed);

inline uint32_t bits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

// The store of one result: copy, alpha * v (old not read), or
// beta * old + alpha * v with separately rounded products.
inline float gemm_store(float v, float old, float alpha, float beta) {
  if (alpha == 1.0f && beta == 0.0f) return v;
  if (beta == 0.0f) return alpha * v;
  return old * beta + v * alpha;
}

// Reference product C = alpha * op(A) op(B) + beta * C, every element a chain
// of std::fma over k = 0 .. K-1 from +0.
void reference_gemm(bool trans_a, bool trans_b, int M, int N, int K, const float* A, int lda,
                    const float* B, int ldb, float alpha, float beta, float* C, int ldc);

// Lane-order dot product: four lanes over the first n_vec depths (n_vec a
// multiple of 4), a scalar over the rest, v = s + ((l0 + l1) + (l2 + l3)).
float lane_dot(const float* a, const float* b, int K, int n_vec);
float plain_dot(const float* a, const float* b, int K);

// Dot product of element (i, j) of the small-row product with M rows:
// groups of 4 rows (pairs of columns, 12-depth chunks), then 3 rows (3
// columns, 4-depth chunks), 2 rows (4 columns), or one row through the paired
// matrix-vector product; left-over columns are plain dots.
float small_row_value(int M, int N, int K, int i, int j, const float* a, const float* b);

// Result rule of the dot-product paths.
inline float dot_store(float v, float old, float alpha, float beta) {
  return beta == 0.0f ? v * alpha : v * alpha + beta * old;
}

// First differing element of two float arrays, bit for bit ("" if equal).
std::string first_bit_difference(const float* got, const float* want, size_t n);

}  // namespace gemm_test
