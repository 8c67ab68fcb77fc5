// Product with a transposed B for at most 8 rows of A. Each element of C is a
// dot product of a row of A with a row of B; up to four rows of A are
// interleaved in 4-depth chunks so that one pass over a row of B serves every
// row of the group.
#include "mvr_gemm.h"
#include "mvr_gemm_kernels.h"
#include "sgemm_dot.h"

using mvr_gemm_detail::mul_add;
using mvr_gemm_detail::plain_dot;
using mvr_gemm_detail::reduce_lanes;
using mvr_gemm_detail::store_result;

namespace {

template <class T>
inline T* row_of(T* m, int ld, int i) {
  return m + static_cast<int64_t>(i) * ld;
}

// Chunk c holds, for row r of the group, depths 4c .. 4c+3 at place 4r; the
// last chunk holds the K mod 4 leftover depths at the start of each place.
void fill_buffer(int rows, int K, int lda, const float* A, int chunk_stride, float* buffer) {
  const int chunks = K / 4;
  for (int r = 0; r < rows; ++r) {
    const float* a = row_of(A, lda, r);
    for (int c = 0; c < chunks; ++c) {
      vst1q_f32(buffer + c * chunk_stride + 4 * r, vld1q_f32(a + 4 * c));
    }
    for (int d = 0; d < K % 4; ++d) buffer[chunks * chunk_stride + 4 * r + d] = a[4 * chunks + d];
  }
}

// Columns left over by a row kernel's passes: plain dots read from A directly.
void leftover_columns(int rows, int j0, int N, int K, int lda, const float* A, int ldb,
                      const float* B, int ldc, float* C, float alpha, float beta) {
  for (int r = 0; r < rows; ++r) {
    for (int j = j0; j < N; ++j) {
      store_result(row_of(C, ldc, r) + j, plain_dot(row_of(A, lda, r), row_of(B, ldb, j), K),
                   alpha, beta);
    }
  }
}

// Rows 3 and 2: kCols columns per pass, depth chunks of 4 from the buffer,
// then the K mod 4 leftover depths from the buffer's last chunk.
template <int kRows, int kCols>
void rows_from_buffer(int N, int K, int chunk_stride, const float* buffer, int lda,
                      const float* A, int ldb, const float* B, int ldc, float* C, float alpha,
                      float beta) {
  const int chunks = K / 4;
  const float* last = buffer + chunks * chunk_stride;
  int j = 0;
  for (; j + kCols <= N; j += kCols) {
    const float* b[kCols];
    for (int c = 0; c < kCols; ++c) b[c] = row_of(B, ldb, j + c);
    float32x4_t lanes[kRows][kCols];
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) lanes[r][c] = vdupq_n_f32(0.0f);
    }
    for (int ch = 0; ch < chunks; ++ch) {
      float32x4_t bv[kCols];
      for (int c = 0; c < kCols; ++c) bv[c] = vld1q_f32(b[c] + 4 * ch);
      for (int r = 0; r < kRows; ++r) {
        const float32x4_t av = vld1q_f32(buffer + ch * chunk_stride + 4 * r);
        for (int c = 0; c < kCols; ++c) lanes[r][c] = mul_add(lanes[r][c], av, bv[c]);
      }
    }
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        float s = 0.0f;
        for (int d = 0; d < K % 4; ++d) s = s + last[4 * r + d] * b[c][4 * chunks + d];
        store_result(row_of(C, ldc, r) + j + c, reduce_lanes(s, lanes[r][c]), alpha, beta);
      }
    }
  }
  leftover_columns(kRows, j, N, K, lda, A, ldb, B, ldc, C, alpha, beta);
}

}  // namespace

extern "C" {

int64_t mvr_sgemm_nt_small_buffer_size(int K) {
  return 64 * (static_cast<int64_t>(K < 0 ? 0 : K) / 4 + 1);
}

void mvr_sgemm_nt_rows4(int N, int K, int chunk_stride, const float* buffer, int lda,
                        const float* A, int ldb, const float* B, int ldc, float* C, float alpha,
                        float beta) {
  constexpr int kRows = 4;
  const int K12 = K / 12 * 12;
  int j = 0;
  for (; j + 2 <= N; j += 2) {
    const float* b0 = row_of(B, ldb, j);
    const float* b1 = row_of(B, ldb, j + 1);
    float32x4_t l0[kRows], l1[kRows];
    for (int r = 0; r < kRows; ++r) l0[r] = l1[r] = vdupq_n_f32(0.0f);
    for (int k = 0; k < K12; k += 12) {
      for (int part = 0; part < 12; part += 4) {
        const float32x4_t bv0 = vld1q_f32(b0 + k + part);
        const float32x4_t bv1 = vld1q_f32(b1 + k + part);
        const float* chunk = buffer + (k + part) / 4 * chunk_stride;
        for (int r = 0; r < kRows; ++r) {
          const float32x4_t av = vld1q_f32(chunk + 4 * r);
          l0[r] = mul_add(l0[r], av, bv0);
          l1[r] = mul_add(l1[r], av, bv1);
        }
      }
    }
    for (int r = 0; r < kRows; ++r) {
      const float* a = row_of(A, lda, r);
      float s0 = 0.0f, s1 = 0.0f;
      for (int k = K12; k < K; ++k) {
        s0 = s0 + a[k] * b0[k];
        s1 = s1 + a[k] * b1[k];
      }
      float* c = row_of(C, ldc, r);
      store_result(c + j, reduce_lanes(s0, l0[r]), alpha, beta);
      store_result(c + j + 1, reduce_lanes(s1, l1[r]), alpha, beta);
    }
  }
  leftover_columns(kRows, j, N, K, lda, A, ldb, B, ldc, C, alpha, beta);
}

void mvr_sgemm_nt_rows3(int N, int K, int chunk_stride, const float* buffer, int lda,
                        const float* A, int ldb, const float* B, int ldc, float* C, float alpha,
                        float beta) {
  rows_from_buffer<3, 3>(N, K, chunk_stride, buffer, lda, A, ldb, B, ldc, C, alpha, beta);
}

void mvr_sgemm_nt_rows2(int N, int K, int chunk_stride, const float* buffer, int lda,
                        const float* A, int ldb, const float* B, int ldc, float* C, float alpha,
                        float beta) {
  rows_from_buffer<2, 4>(N, K, chunk_stride, buffer, lda, A, ldb, B, ldc, C, alpha, beta);
}

void mvr_sgemm_nt_rows1(int N, int K, const float* B, int ldb, const float* A, float* C,
                        float alpha, float beta) {
  mvr_gemm_detail::gemv_n_strided(N, K, B, ldb, A, C, alpha, beta);
}

void mvr_sgemm_nt_small(int M, int N, int K, int lda, const float* A, int chunk_stride,
                        float* buffer, int ldb, const float* B, int ldc, float* C, float alpha,
                        float beta) {
  if (M < 1 || N < 1) return;
  if (K < 0) K = 0;
  int i = 0;
  for (; i + 4 <= M; i += 4) {
    const float* a = row_of(A, lda, i);
    fill_buffer(4, K, lda, a, chunk_stride, buffer);
    mvr_sgemm_nt_rows4(N, K, chunk_stride, buffer, lda, a, ldb, B, ldc, row_of(C, ldc, i), alpha,
                       beta);
  }
  const float* a = row_of(A, lda, i);
  float* c = row_of(C, ldc, i);
  switch (M - i) {
    case 3:
      fill_buffer(3, K, lda, a, chunk_stride, buffer);
      mvr_sgemm_nt_rows3(N, K, chunk_stride, buffer, lda, a, ldb, B, ldc, c, alpha, beta);
      break;
    case 2:
      fill_buffer(2, K, lda, a, chunk_stride, buffer);
      mvr_sgemm_nt_rows2(N, K, chunk_stride, buffer, lda, a, ldb, B, ldc, c, alpha, beta);
      break;
    case 1:
      mvr_sgemm_nt_rows1(N, K, B, ldb, a, c, alpha, beta);
      break;
    default:
      break;
  }
}

}  // extern "C"
