/* Single-precision matrix products of the kernel library.
 *
 * C = alpha * op(A) * op(B) + beta * C over row-major float matrices, in the
 * four transposition cases, plus two matrix-vector products. Callers ask for
 * the workspace size of a shape once, allocate it, and pass it to every
 * product of that shape.
 *
 * Every element of C is the sum over k = 0 .. K-1, in increasing order, of
 * op(A)(i, k) * op(B)(k, j), each term added with one fused multiply-add and
 * starting from +0, whatever the blocking. The store then applies:
 *   alpha = 1, beta = 0: C = sum (copy);
 *   beta = 0:            C = alpha * sum (C is not read, so NaN in C is harmless);
 *   otherwise:           C = beta * C + alpha * sum (two rounded products, one add).
 * The nt entry with M <= 8 takes the small-row path instead, whose sums follow
 * a lane order of their own (see mvr_sgemm_nt_small).
 *
 * Zero sizes: M <= 0 or N <= 0 (or K < 0) leave C untouched; K = 0 stores a
 * zero sum, i.e. C becomes beta * C (or 0 when beta is 0).
 */
#ifndef MVR_GEMM_H
#define MVR_GEMM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Workspace bytes for a product of this shape; identical for the four cases.
 * layout, lda, ldb and ldc are accepted and ignored. 0 when M, N or K is not
 * positive (no workspace is used then). */
int64_t mvr_sgemm_nn_workspace_size(int layout, int M, int N, int K, int lda, int ldb, int ldc);
int64_t mvr_sgemm_tn_workspace_size(int layout, int M, int N, int K, int lda, int ldb, int ldc);
int64_t mvr_sgemm_nt_workspace_size(int layout, int M, int N, int K, int lda, int ldb, int ldc);
int64_t mvr_sgemm_tt_workspace_size(int layout, int M, int N, int K, int lda, int ldb, int ldc);

/* Entry points; layout is accepted and ignored. */
void mvr_sgemm_nn_api(int layout, int M, int N, int K, int lda, const float* A, int ldb,
                      const float* B, float alpha, float beta, void* workspace, int ldc,
                      float* C);
void mvr_sgemm_tn_api(int layout, int M, int N, int K, int lda, const float* A, int ldb,
                      const float* B, float alpha, float beta, void* workspace, int ldc,
                      float* C);
/* M <= 8 runs the small-row product on a heap scratch buffer (the workspace is
 * not used); if that buffer cannot be obtained the blocked path runs instead. */
void mvr_sgemm_nt(int layout, int M, int N, int K, int lda, const float* A, int ldb,
                  const float* B, float alpha, float beta, void* workspace, int ldc, float* C);
void mvr_sgemm_tt_api(int layout, int M, int N, int K, int lda, const float* A, int ldb,
                      const float* B, float alpha, float beta, void* workspace, int ldc,
                      float* C);

/* Blocked drivers (the entries' bodies). */
void mvr_sgemm_nn(int M, int N, int K, const float* A, int lda, const float* B, int ldb,
                  void* workspace, float alpha, float beta, float* C, int ldc);
void mvr_sgemm_tn(int M, int N, int K, const float* A, int lda, const float* B, int ldb,
                  void* workspace, float alpha, float beta, float* C, int ldc);
void mvr_sgemm_nt_blocked(int M, int N, int K, const float* A, int lda, const float* B,
                          int ldb, void* workspace, float alpha, float beta, float* C, int ldc);
void mvr_sgemm_tt(int M, int N, int K, const float* A, int lda, const float* B, int ldb,
                  void* workspace, float alpha, float beta, float* C, int ldc);

/* Matrix-vector products; products and sums round separately.
 * mvr_sgemv_n: y (m) = alpha * A * x + beta * y, A m x n with row stride n.
 * mvr_sgemv_t: y (m) = alpha * A^T * x + beta * y, A n x m with row stride m.
 * With beta = 0, y is written without being read. */
void mvr_sgemv_n(int layout, int m, int n, const float* A, const float* x, float* y,
                 float alpha, float beta);
void mvr_sgemv_t(int layout, int m, int n, const float* A, const float* x, float* y,
                 float alpha, float beta);

/* Bytes of the interleaved row buffer mvr_sgemm_nt_small needs: 64 * (K/4 + 1). */
int64_t mvr_sgemm_nt_small_buffer_size(int K);

/* C (M x N) = alpha * A * B^T + beta * C for M <= 8, A M x K, B N x K; each
 * element is a dot product with four-lane partial sums (separate rounding).
 * chunk_stride is 16; buffer holds mvr_sgemm_nt_small_buffer_size(K) bytes. */
void mvr_sgemm_nt_small(int M, int N, int K, int lda, const float* A, int chunk_stride,
                        float* buffer, int ldb, const float* B, int ldc, float* C,
                        float alpha, float beta);

#ifdef __cplusplus
}
#endif

#endif
