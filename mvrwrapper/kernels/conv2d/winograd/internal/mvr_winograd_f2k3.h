/* F(2x2,3x3) tile convolution (algorithm 6): tile stages, block kernels,
 * drivers and pool task records. Shared with the reflection-padded drivers.
 *
 * Tiles: tile (i, j) of a block reads rows 2i..2i+3 and columns 2j..2j+3 and
 * yields the outputs at block rows 2i, 2i+1 and columns 2j, 2j+1. Position
 * p = 4a + b, a along the height.
 * Transformed input of nc channels (K = roundup4(nc)) and N tiles: 16 planes
 * of K x N in the micro-kernel's right-operand form (panels of 12 tiles, the
 * last 4 or 8 wide; a panel of width w holds, channel by channel, its w tile
 * values); channels nc..K-1 are zero. Plane p starts at p * K * N.
 * Accumulator of M channels: 16 planes of M x N in the micro-kernel's result
 * form (row panels of 8, the last 4; in a row panel of height h the tile
 * panels follow each other, h rows of w values each).
 * Arithmetic: the transforms are single-rounded adds and subtracts in a fixed
 * order, the bias added last; every product element is +0 followed by one
 * fused multiply-add per input channel in ascending order, so the result does
 * not depend on channel chunks, thread counts or task order. */
#ifndef MVR_WINOGRAD_F2K3_H
#define MVR_WINOGRAD_F2K3_H

#include <stdint.h>

#include "mvr_thread_pool.h"
#include "mvr_winograd_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Tile stages ------------------------------------------------------- */

/* The 144 tiles of a 26 x 26 block (planes of 676 floats), nc channels. */
void mvr_conv2d_winograd_f2k3_input_transform_block(const float* block, int nc, float* V);
/* The 12 tiles of one tile row of a block of R x 26 planes, starting at the
 * row's first input row; point stride S = 24 (R - 2) ceil(nc/4). */
void mvr_conv2d_winograd_f2k3_input_transform_row(const float* row, int R, int nc, float* V);
/* The four-lane formulations of the row transforms, the reference any
 * host-specific form matches bit for bit; callable on every host. */
void mvr_conv2d_winograd_f2k3_input_transform_row_neon(const float* row, int R, int nc,
                                                      float* V);
/* Every tile of an R x C block (nothing when R or C is below 4); a last group
 * of 1..11 tiles becomes a 4, 8 or 12 wide panel by repeating its last tile. */
void mvr_conv2d_winograd_f2k3_input_transform_tiles(const float* block, int R, int C, int nc,
                                                    float* V);
/* 12 tiles at the given origins (channel 0) into one 12-wide panel with point
 * stride S; each origin is moved on one R x C plane per channel. */
void mvr_conv2d_winograd_f2k3_input_transform_12(const float** origins, int R, int C, int nc,
                                                 int64_t S, float* V);
/* acc(p) += weights(p) x V(p) for the 16 positions; M, N, K rounded up to 4;
 * weight plane p at weights + p * weight_stride. */
void mvr_conv2d_winograd_f2k3_batch_products(const float* weights, int64_t weight_stride,
                                             const float* V, int M, int N, int K, float* acc);
/* Output of nch (1..8) channels from the accumulator row panel that starts at
 * their first channel, tiles in whole rows of 12: rows x 24 values per plane,
 * bias added. S is the accumulator's position stride. */
void mvr_conv2d_winograd_f2k3_output_transform_rows(const float* panel, int nch, int64_t S,
                                                    const float* bias, int rows, int OHp,
                                                    int OWp, float* out);
void mvr_conv2d_winograd_f2k3_output_transform_rows_neon(const float* panel, int nch, int64_t S,
                                                         const float* bias, int rows, int OHp,
                                                         int OWp, float* out);
/* The same for a block of rows x cols outputs with ceil(rows/2) x ceil(cols/2)
 * tiles, staged through 576 floats of scratch. */
void mvr_conv2d_winograd_f2k3_output_transform_tiles(const float* panel, int nch, int64_t S,
                                                     float* scratch, const float* bias,
                                                     int rows, int cols, int OHp, int OWp,
                                                     float* out);

/* ---- Block kernels ----------------------------------------------------- */

enum { MVR_F2K3_NO_BLOCK = 0, MVR_F2K3_FULL = 1, MVR_F2K3_STRIP = 2, MVR_F2K3_PARTIAL = 3 };

/* Kind of a block with r output rows and c output columns, and its tile
 * count N (columns of the products). */
int mvr_conv2d_winograd_f2k3_block_kind(int r, int c);
int mvr_conv2d_winograd_f2k3_block_tiles(int kind, int r, int c);

/* Input transform of channels [0, nc) of a gathered block (planes R x Q) in
 * chunks of Kc channels into X (chunk at channel c starts at X + 16 c N). */
void mvr_conv2d_winograd_f2k3_block_inputs(int kind, const float* block, int R, int Q, int nc,
                                           int Kc, int N, float* X);
/* Products and output transforms of output channels [first, end) in chunks of
 * Mc, input chunks of Kc over all Cin channels. weights point at the chunk
 * row of channel first; out at the block's first output of channel 0. */
typedef struct mvr_f2k3_outputs {
  int kind, first, end, Mc, Kc, Cin, N, rows, cols, OH, OW;
  const float* weights;
  const float* X;
  const float* bias;
  float* acc;
  float* scratch;
  float* out;
} mvr_f2k3_outputs;
void mvr_conv2d_winograd_f2k3_block_outputs(const mvr_f2k3_outputs* job);

/* Whole blocks with the fixed 144 x 384 channel chunks: 24 x 24 outputs from
 * 26 x 26; r x 24 from (2 ceil(r/2) + 2) x 26; r x c from
 * (2 ceil(r/2) + 2) x (2 ceil(c/2) + 2). out addresses the block's first
 * output of channel 0 in planes of OH x OW. */
void mvr_conv2d_winograd_f2k3_full_block(const float* block, int Cin, const float* weights,
                                         const float* bias, int Cout, float* X, float* acc,
                                         int OH, int OW, float* out);
void mvr_conv2d_winograd_f2k3_strip_block(const float* block, int Cin, const float* weights,
                                          const float* bias, int Cout, float* X, float* acc,
                                          int rows, int OH, int OW, float* out);
void mvr_conv2d_winograd_f2k3_partial_block(const float* block, int Cin, const float* weights,
                                            const float* bias, int Cout, float* X, float* acc,
                                            float* scratch, int rows, int cols, int OH, int OW,
                                            float* out);

/* ---- Geometry shared by the drivers and the workspace size ------------- */

typedef struct mvr_f2k3_geometry {
  int OH, OW, tH, tW, rowEnd, colEnd, Kb, M144;
  int64_t V;   /* transformed-input bytes of one block */
  int64_t IN;  /* gathered-input bytes (one thread) */
  int64_t ACC; /* accumulator bytes (one thread) */
  int64_t tiles; /* tiles of the largest block */
  int64_t plane; /* floats per channel of the largest block's input copy */
} mvr_f2k3_geometry;
mvr_f2k3_geometry mvr_conv2d_winograd_f2k3_geometry(int H, int W, int Cin, int pad_h, int pad_w,
                                                    int Cout);

/* Input (Kc) and output (Mc) channel chunks of a whole-block pool task: up to
 * 384 inputs and 144 outputs, or with the strategy's channel half the blocks
 * the weights were converted in for T threads. */
typedef struct mvr_f2k3_chunks {
  int Kc, Mc;
} mvr_f2k3_chunks;
mvr_f2k3_chunks mvr_conv2d_winograd_f2k3_whole_block_chunks(int strategy, int T, int Cin, int Cout);

/* ---- Thread-pool forward ----------------------------------------------- */

/* Task records, in the workspace's record area. The size reserves 144 bytes
 * per block task and 104 per channel task; the pad fields serve the mirror
 * gathers of the reflection-padded drivers. */
typedef struct mvr_f2k3_block_task {
  const float* input;
  const float* weights;
  const float* bias;
  float* X;
  float* buffers;
  float* scratch;
  float* out;
  int32_t H, W, row, col, colEnd, rowEnd;
  int32_t Cin, Cout, Kc, Mc, OH, OW;
  int32_t rows, cols, N, buffer_stride;
  int32_t pad_h, pad_w, kind, refused;
  /* Floats between the transformed-input areas of workers w and w + 1: X is
   * worker 0's when blocks outnumber workers, else the block's own (0). */
  int64_t x_stride;
} mvr_f2k3_block_task;

typedef struct mvr_f2k3_input_task {
  const float* input; /* channel first's plane */
  float* X;           /* block area + 16 N first */
  float* buffers;
  int32_t H, W, row, col, colEnd, rowEnd;
  int32_t first, end, Kc, R, Q, N, buffer_stride;
  int32_t pad_h, pad_w, kind, refused;
} mvr_f2k3_input_task;

typedef struct mvr_f2k3_output_task {
  const float* weights; /* converted weights advanced to channel first */
  const float* X;
  const float* bias;
  float* buffers;
  float* scratch;
  float* out;
  int32_t first, end, Mc, Kc, Cin, OH, OW;
  int32_t rows, cols, N, buffer_stride, kind, refused;
} mvr_f2k3_output_task;

#define MVR_F2K3_BLOCK_TASK_BYTES 144
#define MVR_F2K3_CHANNEL_TASK_BYTES 104

/* Task bodies: (record, worker). Worker w uses worker buffer w and scratch
 * slice w (576 floats). */
void mvr_conv2d_winograd_f2k3_block_task_full(void* record, int worker);
void mvr_conv2d_winograd_f2k3_block_task_strip(void* record, int worker);
void mvr_conv2d_winograd_f2k3_block_task_partial(void* record, int worker);
void mvr_conv2d_winograd_f2k3_input_task_full(void* record, int worker);
void mvr_conv2d_winograd_f2k3_input_task_strip(void* record, int worker);
void mvr_conv2d_winograd_f2k3_input_task_partial(void* record, int worker);
void mvr_conv2d_winograd_f2k3_output_task_full(void* record, int worker);
void mvr_conv2d_winograd_f2k3_output_task_strip(void* record, int worker);
void mvr_conv2d_winograd_f2k3_output_task_partial(void* record, int worker);

/* The two pool plans (T = the pool's workers, at least 2). Return 0, or 12
 * when a wait failed. */
mvr_status mvr_conv2d_winograd_f2k3_forward_spatial(dmtl_pool* pool, const float* input, int H,
                                                    int W, int Cin, int pad_h, int pad_w,
                                                    const float* weights, const float* bias,
                                                    int Cout, void* workspace, float* output);
mvr_status mvr_conv2d_winograd_f2k3_forward_channels(dmtl_pool* pool, int strategy,
                                                     const float* input, int H, int W, int Cin,
                                                     int pad_h, int pad_w, const float* weights,
                                                     const float* bias, int Cout,
                                                     void* workspace, float* output);

/* The pool forward with the way tasks are queued given (dmtl_add_task in
 * production): a task it refuses runs on the calling thread after the wait. */
typedef mvr_status (*mvr_f2k3_add_task_fn)(dmtl_pool* pool, mvr_task_fn fn, void* argument);
mvr_status mvr_conv2d_winograd_f2k3_forward_pool_with(dmtl_pool* dynamic_pool,
                                                      mvr_f2k3_add_task_fn add,
                                                      const float* input, int H, int W, int Cin,
                                                      int pad_h, int pad_w, const float* weights,
                                                      const float* bias, int Cout,
                                                      void* workspace, float* output);

#ifdef __cplusplus
}
#endif

#endif
