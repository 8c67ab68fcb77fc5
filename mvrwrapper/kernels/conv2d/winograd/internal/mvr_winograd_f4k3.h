/* F(4x4,3x3) tile convolution (algorithm 7 with a 3x3 kernel): tile stages,
 * block strategies and the single-thread driver. Shared with the thread-pool
 * and reflection-padded drivers.
 *
 * Tiles: tile (i, j) of a block reads rows 4i..4i+5 and columns 4j..4j+5 and
 * yields block outputs 4i..4i+3 x 4j..4j+3. Point p = 6a + b, a vertical.
 * Transformed input of n channels (Cp = ceil4(n)): 36 planes, point stride PS,
 * in the micro-kernel's right-operand form (panels of 12 tiles, the last 4 or
 * 8 wide with the block's last tile repeated); channels n..Cp-1 are zero.
 * Product buffer of M4 channels and N4 tiles: 36 planes of M4 x N4 in the
 * micro-kernel's result form.
 * Arithmetic: single-rounded adds, subtracts and multiplies by constants in a
 * fixed order, columns first, no fused multiply-add; the bias is the first
 * term of the second output pass. Each product element is +0 followed by one
 * fused multiply-add per input channel in ascending order, so results do not
 * depend on channel chunks or thread counts. */
#ifndef MVR_WINOGRAD_F4K3_H
#define MVR_WINOGRAD_F4K3_H

#include <stdint.h>

#include "mvr_status.h"
#include "mvr_thread_pool.h"
#include "mvr_winograd_frame.h"
#include "mvr_winograd_tile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Tile stages (A and B: two scratch areas of 144 floats) ------------- */

/* The 144 tiles of a 50 x 50 block; PS = 576 ceil(n/4). */
void mvr_winograd_f4k3_input_transform_full_block(const float* block, int n, float* A, float* B,
                                                  float* region);
/* The 12 tiles of one tile row of an R x 50 block (row starts at the tile
 * row's first input row); PS = 12 (R - 2) ceil(n/4). */
void mvr_winograd_f4k3_input_transform_tile_row(const float* row, int R, int n, float* A,
                                                float* B, float* panel);
/* Every tile of a rows x cols block; nothing when rows or cols is below 6. */
void mvr_winograd_f4k3_input_transform_any_block(const float* block, int rows, int cols, int n,
                                                 float* A, float* B, float* region);
/* 12 tiles at the given origins (channel 0) into one 12-wide panel; the
 * origins move one rows x cols plane per channel. */
void mvr_winograd_f4k3_input_transform_tile_batch(const float** origins, int rows, int cols,
                                                  int n, float* A, float* B, int64_t PS,
                                                  float* panel);
/* product(p) += weights(p) x V(p) for the 36 points; M, N, K rounded up to 4;
 * weight point p at weights + p * WS. */
void mvr_winograd_f4k3_point_products(const float* weights, int64_t WS, const float* V, int M,
                                      int N, int K, float* products);
/* count (1..8) channels of one row group: a block 48 outputs wide and rows
 * high, tile rows of 12 tiles; bias added, rows x 48 values per plane. */
void mvr_winograd_f4k3_output_transform_full_width(const float* products, int count, int64_t PS,
                                                   const float* bias, int rows, int out_h,
                                                   int out_w, float* out);
/* The same for a rows x cols block, staged through 16 N4 floats. */
void mvr_winograd_f4k3_output_transform_any_block(const float* products, int count, int64_t PS,
                                                  float* staging, const float* bias, int rows,
                                                  int cols, int out_h, int out_w, float* out);

/* ---- Block strategies, drivers and pool tasks ------------------------- */

/* Scratch per worker: area A (144 floats) then B (2304). */
#define MVR_F4K3_SCRATCH_FLOATS 2448

typedef mvr_winograd_tile_job mvr_f4k3_block_job;
typedef mvr_winograd_tile_geometry mvr_f4k3_geometry;
typedef mvr_winograd_tile_ranges mvr_f4k3_ranges;
typedef mvr_winograd_tile_task mvr_f4k3_task;
typedef mvr_winograd_add_task_fn mvr_f4k3_add_task_fn;
#define MVR_F4K3_TASK_RECORD_BYTES MVR_WINOGRAD_TILE_TASK_RECORD_BYTES
/* The thread rule's channel ranges (shared by every variant). */
mvr_f4k3_ranges mvr_conv2d_winograd_f4k3_ranges(int T, int C, int K);

MVR_WINOGRAD_TILE_DRIVER_API(f4k3)

#ifdef __cplusplus
}
#endif

#endif
