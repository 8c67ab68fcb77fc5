/*
 * Supplies the operands, expected values and comparison for the matrix-product tests. Results are
 * compared by bit pattern, so each reference reproduces one exact order of rounding:
 * reference_gemm chains std::fma, while small_row_value picks between lane_dot and plain_dot by
 * position in the matrix.
 */
#include "gemm_test_util.h"

#include <cmath>
#include <cstdio>

namespace gemm_test {

std::vector<float> random_floats(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  // Adding 1 keeps seed 0 from starting at state 0, which the xor shifts could never leave.
  uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& x : v) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    x = static_cast<float>(static_cast<int32_t>(s >> 32)) * (1.0f / 2147483648.0f);
  }
  return v;
}

void reference_gemm(bool trans_a, bool trans_b, int M, int N, int K, const float* A, int lda,
                    const float* B, int ldb, float alpha, float beta, float* C, int ldc) {
  for (int i = 0; i < M; ++i) {
    for (int j = 0; j < N; ++j) {
      float acc = 0.0f;
      for (int k = 0; k < K; ++k) {
        // Widening to int64_t keeps the row offset from overflowing int on large operands.
        const float a = trans_a ? A[int64_t(k) * lda + i] : A[int64_t(i) * lda + k];
        const float b = trans_b ? B[int64_t(j) * ldb + k] : B[int64_t(k) * ldb + j];
        acc = std::fma(a, b, acc);
      }
      float& c = C[int64_t(i) * ldc + j];
      c = gemm_store(acc, c, alpha, beta);
    }
  }
}

float lane_dot(const float* a, const float* b, int K, int n_vec) {
  float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int k = 0; k < n_vec; ++k) lanes[k % 4] = lanes[k % 4] + a[k] * b[k];
  float s = 0.0f;
  for (int k = n_vec; k < K; ++k) s = s + a[k] * b[k];
  // The scalar tail comes first, then the paired lanes. For K = 37 and n_vec = 36 each lane sums 9
  // products and depth 36 alone forms s.
  return s + ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3]));
}

float plain_dot(const float* a, const float* b, int K) {
  float s = 0.0f;
  for (int k = 0; k < K; ++k) s = s + a[k] * b[k];
  return s;
}

float small_row_value(int M, int N, int K, int i, int j, const float* a, const float* b) {
  // Rows are grouped by 4 from the top, so with M = 7 row 5 belongs to a group of 3. With 4 rows
  // and N = 23, columns 0 to 21 use lanes and column 22 is a plain dot.
  const int group_start = i / 4 * 4;
  const int rows = group_start + 4 <= M ? 4 : M - group_start;
  switch (rows) {
    case 4: return j < N / 2 * 2 ? lane_dot(a, b, K, K / 12 * 12) : plain_dot(a, b, K);
    case 3: return j < N / 3 * 3 ? lane_dot(a, b, K, K / 4 * 4) : plain_dot(a, b, K);
    case 2: return j < N / 4 * 4 ? lane_dot(a, b, K, K / 4 * 4) : plain_dot(a, b, K);
    default: return j < N / 8 * 8 ? lane_dot(a, b, K, K / 16 * 16) : plain_dot(a, b, K);
  }
}

std::string first_bit_difference(const float* got, const float* want, size_t n) {
  size_t count = 0, first = n;
  for (size_t i = 0; i < n; ++i) {
    // Comparing bits tells +0 from -0 and lets identical NaNs match, which == would not.
    if (bits(got[i]) != bits(want[i])) {
      if (first == n) first = i;
      ++count;
    }
  }
  if (count == 0) return "";
  char buf[160];
  std::snprintf(buf, sizeof buf, "%zu of %zu differ; first at %zu: got %.9g (0x%08x) want %.9g (0x%08x)",
                count, n, first, got[first], bits(got[first]), want[first], bits(want[first]));
  return buf;
}

}  // namespace gemm_test
