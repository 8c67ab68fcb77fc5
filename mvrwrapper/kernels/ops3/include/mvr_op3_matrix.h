/* Small dense and sparse matrix routines: blocked transpose, row-bias
 * epilogue, sparse matrix-vector product, scaled matrix sums, per-row root
 * mean square and single-box centre-size decoding. Row-major matrices with
 * their own leading dimensions; no statuses, nothing checked. */
#ifndef MVR_OP3_MATRIX_H
#define MVR_OP3_MATRIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* dst[j * ldd + i] = src[i * lds + j] for i < rows, j < cols, bit for bit. */
void mvr_transpose_f32(int rows, int cols, int lds, const float* src, int ldd, float* dst);
void mvr_transpose_f32_api(int ignored, int rows, int cols, int lds, const float* src, int ldd,
                           float* dst);

/* Row i: b = bias[i] * alpha; C = b + C * beta, or C = b + 0 (C not read)
 * when beta is 0. */
void mvr_scale_add_row_bias(int ignored, uint64_t rows, uint64_t cols, uint64_t ld,
                            const float* bias, float* c, float alpha, float beta);

/* y = alpha * S * x + beta * y for a CSR matrix S (rows x n), or with a
 * non-zero transposed flag y (n entries) = beta * y + alpha * S^T * x. */
void mvr_csr_gemv_f32(uint64_t rows, uint64_t n, int transposed, const int* row_ptr,
                      const int* col_idx, const float* values, const float* x, float* y,
                      float alpha, float beta);

/* C (M x N) = op(A) * alpha + op(B) * beta; B is not read when beta is 0. */
void mvr_geam_nn_f32(int ignored, uint64_t m, uint64_t n, uint64_t lda, const float* a,
                     uint64_t ldb, const float* b, uint64_t ldc, float alpha, float beta,
                     float* c);
void mvr_geam_tn_f32(int ignored, uint64_t m, uint64_t n, uint64_t lda, const float* a,
                     uint64_t ldb, const float* b, uint64_t ldc, float alpha, float beta,
                     float* c);
void mvr_geam_nt_f32(int ignored, uint64_t m, uint64_t n, uint64_t lda, const float* a,
                     uint64_t ldb, const float* b, uint64_t ldc, float alpha, float beta,
                     float* c);
void mvr_geam_tt_f32(int ignored, uint64_t m, uint64_t n, uint64_t lda, const float* a,
                     uint64_t ldb, const float* b, uint64_t ldc, float alpha, float beta,
                     float* c);

/* out[i] = sqrt((sum of squares of row i) * (float)(1.0 / n)) + eps. */
void mvr_row_rms_f32(uint64_t rows, uint64_t n, uint64_t ld, const float* a, float* out,
                     float eps);

/* Centre-size decoding of one box: prior (x1, y1, x2, y2), *offsets (dx, dy,
 * dw, dh), variances (vx, vy, vw, vh) -> out (x1, y1, x2, y2). */
void mvr_decode_center_size_box(const float* prior, const float* const* offsets,
                                const float* variances, float* out);

/* Row broadcasts of a vector v (cols values) into every row of Y:
 * axpby:       Y = b * Y + a * v[j]   (b = 0: a * v[j] + 0)
 * by_minus_ax: Y = b * Y - a * v[j]   (b = 0: 0 - a * v[j])
 * by_over_ax:  Y = b * Y / (a * v[j]) (b = 0: 0 / (a * v[j]))
 * Y is not read when b is 0. */
void mvr_rows_axpby_f32(int ignored, uint64_t rows, uint64_t cols, uint64_t stride,
                        const float* v, float* y, float a, float b);
void mvr_rows_by_minus_ax_f32(int ignored, uint64_t rows, uint64_t cols, uint64_t stride,
                              const float* v, float* y, float a, float b);
void mvr_rows_by_over_ax_f32(int ignored, uint64_t rows, uint64_t cols, uint64_t stride,
                             const float* v, float* y, float a, float b);

#ifdef __cplusplus
}
#endif

#endif
