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

#include "mvr_winograd_frame.h"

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

/* ---- Block strategies and driver --------------------------------------- */

/* The block's work for output channels [k_start, k_end) with input chunks of
 * CC and output chunks of KC channels (the single-thread driver: all
 * channels, 384 and 144). weights: the converted sub-block row of k_start. */
typedef struct mvr_f4k3_block_job {
  int kind; /* 1 full, 2 full width, 3 any */
  int C, CC, k_start, k_end, KC, R, Q, OH, OW;
  const float* weights;
  const float* bias; /* of channel 0 */
  const float* V;    /* transformed input of all C channels */
  float* products;
  float* scratch; /* 2448 floats */
  float* out;     /* block's first output of channel 0 */
} mvr_f4k3_block_job;
void mvr_conv2d_winograd_f4k3_block_products(const mvr_f4k3_block_job* job);
/* Input transform of channels [c_start, c_end) of the block copy (planes of
 * BR x BQ, channel c_start's plane first) in chunks of CC into V (the region
 * of channel 0; chunk c0 at V + 36 N c0). */
void mvr_conv2d_winograd_f4k3_block_inputs(int kind, const float* copy, int BR, int BQ,
                                           int c_start, int c_end, int CC, int N, float* scratch,
                                           float* V);
/* N of a block kind with R x Q outputs (0 for none). */
int mvr_conv2d_winograd_f4k3_block_kind(int R, int Q);
int mvr_conv2d_winograd_f4k3_block_tiles(int kind, int R, int Q);

void mvr_conv2d_winograd_f4k3_full_block(const float* copy, int C, float* scratch,
                                         const float* weights, const float* bias, int K,
                                         float* V, float* products, int OH, int OW, float* out);
void mvr_conv2d_winograd_f4k3_full_width_block(const float* copy, int C, float* scratch,
                                               const float* weights, const float* bias, int K,
                                               float* V, float* products, int R, int OH, int OW,
                                               float* out);
void mvr_conv2d_winograd_f4k3_any_block(const float* copy, int C, float* scratch,
                                        const float* weights, const float* bias, int K, float* V,
                                        float* products, int R, int Q, int OH, int OW,
                                        float* out);

/* Bytes a plan reserves per task record (the pool drivers' record types must
 * fit it). */
#define MVR_F4K3_TASK_RECORD_BYTES 160

#ifdef __cplusplus
}
#endif

#endif
