// Matrix-vector products. The plain product takes two rows at a time so one
// load of x serves both; the transposed one keeps 32 outputs in registers and
// streams the rows of A, prefetching the next.
#include "mvr_gemm.h"
#include "sgemm_dot.h"

namespace mvr_gemm_detail {

// Rows below m8 go in pairs and the last m mod 8 go singly through plain_dot: with m = 13, rows 0
// to 7 form four pairs and rows 8 to 12 follow alone.
void gemv_n_strided(int m, int n, const float* A, int64_t lda, const float* x, float* y,
                    float alpha, float beta) {
  if (m < 1) return;
  // With n clamped to 0 the sums stay zero, yet store_result still runs for each output.
  if (n < 0) n = 0;
  const int m8 = m & ~7;
  const int n16 = n & ~15;
  for (int i = 0; i < m8; i += 2) {
    const float* r0 = A + i * lda;
    const float* r1 = r0 + lda;
    float32x4_t s0 = vdupq_n_f32(0.0f), s1 = vdupq_n_f32(0.0f);
    for (int k = 0; k < n16; k += 16) {
      // All four groups feed the same accumulator in depth order; splitting them over several
      // would change the rounding.
      for (int g = 0; g < 16; g += 4) {
        const float32x4_t xv = vld1q_f32(x + k + g);
        s0 = mul_add(s0, vld1q_f32(r0 + k + g), xv);
        s1 = mul_add(s1, vld1q_f32(r1 + k + g), xv);
      }
    }
    // Leftover depths sum apart from the lanes: n = 37 gives n16 = 32, so 32 to 36 land here.
    float t0 = 0.0f, t1 = 0.0f;
    for (int k = n16; k < n; ++k) {
      t0 = t0 + r0[k] * x[k];
      t1 = t1 + r1[k] * x[k];
    }
    store_result(y + i, reduce_lanes(t0, s0), alpha, beta);
    store_result(y + i + 1, reduce_lanes(t1, s1), alpha, beta);
  }
  for (int i = m8; i < m; ++i) store_result(y + i, plain_dot(A + i * lda, x, n), alpha, beta);
}

}  // namespace mvr_gemm_detail

extern "C" {

// Rows lie n floats apart; the first argument is ignored.
void mvr_sgemv_n(int, int m, int n, const float* A, const float* x, float* y, float alpha,
                 float beta) {
  mvr_gemm_detail::gemv_n_strided(m, n, A, n < 0 ? 0 : n, x, y, alpha, beta);
}

// A holds n rows of m floats, so m counts outputs here too, and y[j] gathers A[i * m + j] * x[i]
// over i.
void mvr_sgemv_t(int, int m, int n, const float* A, const float* x, float* y, float alpha,
                 float beta) {
  using mvr_gemm_detail::mul_add;
  using mvr_gemm_detail::store_result;
  if (m < 1) return;
  if (n < 0) n = 0;
  const int m32 = m & ~31;
  for (int j0 = 0; j0 < m32; j0 += 32) {
    float32x4_t acc[8];
    for (int q = 0; q < 8; ++q) acc[q] = vdupq_n_f32(0.0f);
    for (int i = 0; i < n; ++i) {
      const float* row = A + static_cast<int64_t>(i) * m + j0;
      // The last row has no successor to prefetch.
      if (i + 1 < n) __builtin_prefetch(row + m);
      const float32x4_t xv = vdupq_n_f32(x[i]);
      for (int q = 0; q < 8; ++q) acc[q] = mul_add(acc[q], vld1q_f32(row + 4 * q), xv);
    }
    float v[32];
    for (int q = 0; q < 8; ++q) vst1q_f32(v + 4 * q, acc[q]);
    for (int j = 0; j < 32; ++j) store_result(y + j0 + j, v[j], alpha, beta);
  }
  // Columns past m32, such as 64 to 69 for m = 70, are summed one at a time with stride m.
  for (int j = m32; j < m; ++j) {
    float s = 0.0f;
    for (int i = 0; i < n; ++i) s = s + A[static_cast<int64_t>(i) * m + j] * x[i];
    store_result(y + j, s, alpha, beta);
  }
}

}  // extern "C"
