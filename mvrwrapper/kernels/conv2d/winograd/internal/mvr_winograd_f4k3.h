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

/* ---- Geometry shared by the drivers and the workspace size ------------- */

typedef struct mvr_f4k3_geometry {
  int OH, OW, TH, TW, HP, WP;
  int64_t CB;
  int64_t P;    /* tile capacity of a block */
  int64_t Bt;   /* floats of one block's transformed input */
  int64_t copy; /* floats of the one-thread input copy */
} mvr_f4k3_geometry;
mvr_f4k3_geometry mvr_conv2d_winograd_f4k3_geometry(int H, int W, int C, int ph, int pw);

/* Channel ranges of the channel-parallel plan from the thread rule: input
 * tasks take in_step channels, output tasks out_step, the last task of a
 * block the rest; ICmax and OCmax bound one task's channels. */
typedef struct mvr_f4k3_ranges {
  int CC, KC, in_step, out_step;
  int64_t ICmax, OCmax;
} mvr_f4k3_ranges;
mvr_f4k3_ranges mvr_conv2d_winograd_f4k3_ranges(int T, int C, int K);

/* ---- Thread-pool driver ------------------------------------------------ */

/* One task record serves all three phases; the pads serve the mirror
 * gathers of the reflection-padded plans. The workspace size reserves
 * MVR_F4K3_TASK_RECORD_BYTES per task. */
typedef struct mvr_f4k3_task {
  const float* input; /* channel c_start's plane */
  const float* weights; /* converted weights of channel k_start */
  const float* bias;  /* of channel 0 */
  float* V;           /* the block's transformed input (channel 0) */
  float* buffers;     /* worker buffers */
  float* scratch;     /* worker 0's scratch; stride 2448 */
  float* out;         /* block's first output of channel 0 */
  int64_t buffer_stride; /* floats per worker buffer */
  int32_t kind, refused;
  int32_t c_start, c_end, CC, k_start, k_end, KC;
  int32_t C, H, W, colEnd, rowEnd, row, col;
  int32_t BR, BQ, R, Q, OH, OW;
  int32_t pad_h, pad_w;
} mvr_f4k3_task;
#define MVR_F4K3_TASK_RECORD_BYTES 160

/* Task bodies (record, worker): transform phase, product phase, whole block.
 * Indexed by kind 1..3 (full, full width, any). */
void mvr_conv2d_winograd_f4k3_mt_transform_full_block(void* record, int worker);
void mvr_conv2d_winograd_f4k3_mt_transform_full_width_block(void* record, int worker);
void mvr_conv2d_winograd_f4k3_mt_transform_any_block(void* record, int worker);
void mvr_conv2d_winograd_f4k3_mt_full_block(void* record, int worker);
void mvr_conv2d_winograd_f4k3_mt_full_width_block(void* record, int worker);
void mvr_conv2d_winograd_f4k3_mt_any_block(void* record, int worker);
void mvr_conv2d_winograd_f4k3_mt_block_full(void* record, int worker);
void mvr_conv2d_winograd_f4k3_mt_block_full_width(void* record, int worker);
void mvr_conv2d_winograd_f4k3_mt_block_any(void* record, int worker);

/* The plans (T = the pool's workers, at least 2): 0, or 12 when a wait
 * failed. add queues a task (dmtl_add_task in production); a task it
 * refuses runs on the calling thread, as worker 0, after the wait. */
typedef mvr_status (*mvr_f4k3_add_task_fn)(dmtl_pool* pool, mvr_task_fn fn, void* argument);
mvr_status mvr_conv2d_winograd_f4k3_channel_parallel(dmtl_pool* pool, int S, const float* input,
                                                     int H, int W, int C, int ph, int pw,
                                                     const float* weights, const float* bias,
                                                     int K, void* workspace, float* output);
mvr_status mvr_conv2d_winograd_f4k3_block_parallel(dmtl_pool* pool, const float* input, int H,
                                                   int W, int C, int ph, int pw,
                                                   const float* weights, const float* bias, int K,
                                                   void* workspace, float* output);
mvr_status mvr_conv2d_winograd_f4k3_forward_mt_with(dmtl_pool* pool, mvr_f4k3_add_task_fn add,
                                                    const float* input, int H, int W, int C,
                                                    int ph, int pw, const float* weights,
                                                    const float* bias, int K, void* workspace,
                                                    float* output);

#ifdef __cplusplus
}
#endif

#endif
