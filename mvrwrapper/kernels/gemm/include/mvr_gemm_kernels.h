/* Inner operations of the blocked single-precision product: blocking rule,
 * panel packers, micro-kernels, slot store, block-level operations, and the
 * row kernels of the small-row product. Only the drivers (and tests) call
 * these; they check nothing.
 *
 * Packed A panel (r rows, depth Kc, D = Kc rounded up to 4): groups of 8 rows
 * (a 5..7 row remainder padded to 8), then one 4-row group for a 1..4 row
 * remainder; inside a group of h rows, row i at depth k sits at k*h + i.
 * Packed B panel (c columns): tiles of 12 columns, then one 4- or 8-wide tile
 * (9..11 remaining columns pad to 12, 5..8 to 8, 1..4 to 4); inside a tile of
 * width w, column j at depth k sits at k*w + j. Padding holds +0.
 * Accumulator slot: one h x w row-major tile per (row group, column tile),
 * row groups top to bottom, tiles left to right, no gaps.
 */
#ifndef MVR_GEMM_KERNELS_H
#define MVR_GEMM_KERNELS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_sgemm_blocking {
  int Kb; /* depth step, multiple of 32, at most 384 */
  int Ms; /* row step, multiple of 8 */
  int Ns; /* column step, multiple of 12 */
  int Mb; /* row block, multiple of Ms */
  int Nb; /* column block, multiple of Ns */
} mvr_sgemm_blocking;

/* Blocking for M, N, K >= 1; returns 0 (and zeroes *out) otherwise. */
int mvr_sgemm_get_blocking(int M, int N, int K, mvr_sgemm_blocking* out);

/* Panel packers. */
void mvr_sgemm_pack_a_panel(const float* src, int lda, int r, int Kc, float* dst);
void mvr_sgemm_pack_at_panel(const float* src, int lda, int r, int Kc, float* dst);
void mvr_sgemm_pack_b_panel(const float* src, int ldb, int Kc, int c, float* dst);
void mvr_sgemm_pack_bt_panel(const float* src, int ldb, int Kc, int c, float* dst);

/* Micro-kernels: add packed A (rows x depth) times packed B (depth x columns)
 * into the slot. rows and columns are multiples of 4 (>= 4), depth is even and
 * >= 2. Each accumulator gets one fused multiply-add per depth, in depth order. */
void mvr_sgemm_microkernel(const float* a, const float* b, float* slot, int rows, int columns,
                           int depth);
void mvr_sgemm_kernel_m8_n12(const float* a, const float* b, float* slot, int rows,
                             int columns, int depth);
void mvr_sgemm_kernel_m8_n12p8(const float* a, const float* b, float* slot, int rows,
                               int columns, int depth);
void mvr_sgemm_kernel_m8_n12p4(const float* a, const float* b, float* slot, int rows,
                               int columns, int depth);
void mvr_sgemm_kernel_m8p4_n12(const float* a, const float* b, float* slot, int rows,
                               int columns, int depth);
void mvr_sgemm_kernel_m8p4_n12p8(const float* a, const float* b, float* slot, int rows,
                                 int columns, int depth);
void mvr_sgemm_kernel_m8p4_n12p4(const float* a, const float* b, float* slot, int rows,
                                 int columns, int depth);
/* The NEON formulation of the dispatcher, kept callable on every host: it is
 * the reference any host-specific kernel must match bit for bit. */
void mvr_sgemm_microkernel_neon(const float* a, const float* b, float* slot, int rows,
                                int columns, int depth);

/* Writes a finished slot (rows x columns actual counts) into C. */
void mvr_sgemm_store_slot(const float* slot, int rows, int columns, float* C, int ldc,
                          float alpha, float beta);

/* Block-level operations of the drivers. */
void mvr_sgemm_pack_a_block(const float* A, int lda, int R, int Kc, float* packed_a, int Ms,
                            int Kb);
void mvr_sgemm_pack_at_block(const float* A, int lda, int R, int Kc, float* packed_a, int Ms,
                             int Kb);
void mvr_sgemm_pack_b_block(const float* B, int ldb, int Kc, int V, float* packed_b, int Kb,
                            int Ns);
void mvr_sgemm_pack_bt_block(const float* B, int ldb, int Kc, int V, float* packed_b, int Kb,
                             int Ns);
void mvr_sgemm_compute_block(int R, int V, int Kc, const float* packed_a, const float* packed_b,
                             float* acc, int Ms, int Ns, int Kb);
void mvr_sgemm_store_block(const float* acc, int R, int V, float* C, int ldc, int Ms, int Ns,
                           float alpha, float beta);

/* Row kernels of the small-row product (rows 4, 3, 2 read the interleaved
 * buffer filled from the group's rows; rows 1 reads A directly). */
void mvr_sgemm_nt_rows4(int N, int K, int chunk_stride, const float* buffer, int lda,
                        const float* A, int ldb, const float* B, int ldc, float* C,
                        float alpha, float beta);
void mvr_sgemm_nt_rows3(int N, int K, int chunk_stride, const float* buffer, int lda,
                        const float* A, int ldb, const float* B, int ldc, float* C,
                        float alpha, float beta);
void mvr_sgemm_nt_rows2(int N, int K, int chunk_stride, const float* buffer, int lda,
                        const float* A, int ldb, const float* B, int ldc, float* C,
                        float alpha, float beta);
void mvr_sgemm_nt_rows1(int N, int K, const float* B, int ldb, const float* A, float* C,
                        float alpha, float beta);

/* Body of mvr_sgemm_nt once its scratch buffer has been requested: M <= 8
 * with a buffer runs the small-row product; without one (allocation failed)
 * it falls back to the blocked path on the caller's workspace. The blocked
 * drivers never write through a null workspace or operand: with one missing
 * only the zero-size cases (which need none) are carried out. */
void mvr_sgemm_nt_with_scratch(int M, int N, int K, int lda, const float* A, int ldb,
                               const float* B, float alpha, float beta, void* workspace,
                               int ldc, float* C, float* scratch);

/* Shapes the blocked drivers do not run: M or N not positive or K negative
 * (C untouched), and K = 0 (C = beta * C by the store rules of a zero sum).
 * Returns 1 when the call is fully handled. */
int mvr_sgemm_degenerate(int M, int N, int K, float alpha, float beta, float* C, int ldc);

#ifdef __cplusplus
}
#endif

#endif
