/* Records and driver entry points shared by the tile convolutions of
 * algorithms 7 and 8 (F(4x4,3x3), F(4x4,5x5), F(6x6,3x3)); the thread-pool
 * and reflection-padded drivers use them too.
 *
 * A variant with m x m output tiles, a k x k kernel and a = m + k - 1 points
 * per side cuts the padded input into blocks of (12 m + k - 1) inputs per
 * side overlapping by k - 1; a block gives at most 12 x 12 tiles. A block's
 * transformed input of n channels holds a*a point planes of N tiles x
 * ceil4(n) channels in the micro-kernel's right-operand form; the products of
 * an output chunk of M channels hold a*a planes of M x N in its result form. */
#ifndef MVR_WINOGRAD_TILE_H
#define MVR_WINOGRAD_TILE_H

#include <stdint.h>

#include "mvr_status.h"
#include "mvr_thread_pool.h"
#include "mvr_winograd_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The block's work for output channels [k_start, k_end) with input chunks of
 * CC and output chunks of KC channels (the single-thread driver: all
 * channels, 384 and 144). weights: the converted sub-block row of k_start. */
typedef struct mvr_winograd_tile_job {
  int kind; /* 1 full, 2 full width, 3 any */
  int C, CC, k_start, k_end, KC, R, Q, OH, OW;
  const float* weights;
  const float* bias; /* of channel 0 */
  const float* V;    /* transformed input of all C channels */
  float* products;
  float* scratch; /* the worker's scratch */
  float* out;     /* block's first output of channel 0 */
} mvr_winograd_tile_job;

typedef struct mvr_winograd_tile_geometry {
  int OH, OW, TH, TW, HP, WP;
  int64_t CB;
  int64_t P;    /* tile capacity of a block */
  int64_t Bt;   /* floats of one block's transformed input */
  int64_t copy; /* floats of the one-thread input copy */
} mvr_winograd_tile_geometry;

/* Channel ranges of the channel-parallel plan from the thread rule: input
 * tasks take in_step channels, output tasks out_step, the last task of a
 * block the rest; ICmax and OCmax bound one task's channels. */
typedef struct mvr_winograd_tile_ranges {
  int CC, KC, in_step, out_step;
  int64_t ICmax, OCmax;
} mvr_winograd_tile_ranges;
mvr_winograd_tile_ranges mvr_conv2d_winograd_tile_ranges(int T, int C, int K);

/* One task record serves all three phases; the pads serve the mirror
 * gathers of the reflection-padded plans. The workspace sizes reserve
 * MVR_WINOGRAD_TILE_TASK_RECORD_BYTES per task. */
typedef struct mvr_winograd_tile_task {
  const float* input;    /* channel c_start's plane */
  const float* weights;  /* converted weights of channel k_start */
  const float* bias;     /* of channel 0 */
  float* V;              /* the block's transformed input (channel 0) */
  float* buffers;        /* worker buffers */
  float* scratch;        /* worker 0's scratch; the variant's stride */
  float* out;            /* block's first output of channel 0 */
  int64_t buffer_stride; /* floats per worker buffer */
  int32_t kind, refused;
  int32_t c_start, c_end, CC, k_start, k_end, KC;
  int32_t C, H, W, colEnd, rowEnd, row, col;
  int32_t BR, BQ, R, Q, OH, OW;
  int32_t pad_h, pad_w;
  /* 1: V is worker 0's transformed-input area and worker w takes the w-th
   * (more blocks than workers); 0: V is the block's own. */
  int32_t by_worker;
} mvr_winograd_tile_task;
#define MVR_WINOGRAD_TILE_TASK_RECORD_BYTES 160

/* add queues a task (dmtl_add_task in production); a task it refuses runs on
 * the calling thread, as worker 0, after the wait. */
typedef mvr_status (*mvr_winograd_add_task_fn)(dmtl_pool* pool, mvr_task_fn fn, void* argument);

/* Driver-side entry points of one variant (tag f4k3, f4k5 or f6k3):
 *   block_products / block_inputs: a strategy's product and input phases;
 *   block_kind: 1 full, 2 full width, 3 any, 0 none for R x Q outputs;
 *   block_tiles: N of a kind;
 *   full_block, full_width_block, any_block: the block strategies;
 *   geometry, the nine pool task bodies (record, worker), the two plans
 *   (0, or 12 when a wait failed) and the pool forward with an injectable
 *   add. */
#define MVR_WINOGRAD_TILE_DRIVER_API(tag)                                                     \
  void mvr_conv2d_winograd_##tag##_block_products(const mvr_winograd_tile_job* job);          \
  void mvr_conv2d_winograd_##tag##_block_inputs(int kind, const float* copy, int BR, int BQ,  \
                                                int c_start, int c_end, int CC, int N,        \
                                                float* scratch, float* V);                    \
  int mvr_conv2d_winograd_##tag##_block_kind(int R, int Q);                                   \
  int mvr_conv2d_winograd_##tag##_block_tiles(int kind, int R, int Q);                        \
  void mvr_conv2d_winograd_##tag##_full_block(const float* copy, int C, float* scratch,       \
                                              const float* weights, const float* bias, int K, \
                                              float* V, float* products, int OH, int OW,      \
                                              float* out);                                    \
  void mvr_conv2d_winograd_##tag##_full_width_block(                                          \
      const float* copy, int C, float* scratch, const float* weights, const float* bias,      \
      int K, float* V, float* products, int R, int OH, int OW, float* out);                   \
  void mvr_conv2d_winograd_##tag##_any_block(const float* copy, int C, float* scratch,        \
                                             const float* weights, const float* bias, int K,  \
                                             float* V, float* products, int R, int Q, int OH, \
                                             int OW, float* out);                             \
  mvr_winograd_tile_geometry mvr_conv2d_winograd_##tag##_geometry(int H, int W, int C,        \
                                                                  int ph, int pw);            \
  void mvr_conv2d_winograd_##tag##_mt_transform_full_block(void* record, int worker);         \
  void mvr_conv2d_winograd_##tag##_mt_transform_full_width_block(void* record, int worker);   \
  void mvr_conv2d_winograd_##tag##_mt_transform_any_block(void* record, int worker);          \
  void mvr_conv2d_winograd_##tag##_mt_full_block(void* record, int worker);                   \
  void mvr_conv2d_winograd_##tag##_mt_full_width_block(void* record, int worker);             \
  void mvr_conv2d_winograd_##tag##_mt_any_block(void* record, int worker);                    \
  void mvr_conv2d_winograd_##tag##_mt_block_full(void* record, int worker);                   \
  void mvr_conv2d_winograd_##tag##_mt_block_full_width(void* record, int worker);             \
  void mvr_conv2d_winograd_##tag##_mt_block_any(void* record, int worker);                    \
  mvr_status mvr_conv2d_winograd_##tag##_channel_parallel(                                    \
      dmtl_pool* pool, int S, const float* input, int H, int W, int C, int ph, int pw,        \
      const float* weights, const float* bias, int K, void* workspace, float* output);        \
  mvr_status mvr_conv2d_winograd_##tag##_block_parallel(                                      \
      dmtl_pool* pool, const float* input, int H, int W, int C, int ph, int pw,               \
      const float* weights, const float* bias, int K, void* workspace, float* output);        \
  mvr_status mvr_conv2d_winograd_##tag##_forward_mt_with(                                     \
      dmtl_pool* pool, mvr_winograd_add_task_fn add, const float* input, int H, int W, int C, \
      int ph, int pw, const float* weights, const float* bias, int K, void* workspace,        \
      float* output);

/* Tile stages of the eight-point variants (tag f4k5 or f6k3), A and B the
 * two scratch areas of the worker (B 256 floats after A):
 *   input_transform_full_block: the 144 tiles of a full block;
 *   input_transform_tile_row: the 12 tiles of one tile row of a BR-row block
 *     a full block wide (row = the tile row's first input row);
 *   input_transform_any_block: every tile of a BR x BQ block, panels of 12,
 *     a short last panel repeating the block's last tile;
 *   input_transform_tile_batch: 12 tiles at the origins (channel 0) into one
 *     12-wide panel at point stride PS;
 *   output_transform_full_width: count (1..8) channels of one row group of a
 *     block a full block wide and rows high, bias added;
 *   output_transform_any_block: the same for rows x cols, staged in B. */
#define MVR_WINOGRAD_TILE8_STAGES_API(tag)                                                     \
  void mvr_winograd_##tag##_input_transform_full_block(const float* block, int n, float* A,    \
                                                       float* B, float* region);               \
  void mvr_winograd_##tag##_input_transform_tile_row(const float* row, int BR, int n,          \
                                                     float* A, float* B, float* panel);        \
  void mvr_winograd_##tag##_input_transform_any_block(const float* block, int BR, int BQ,      \
                                                      int n, float* A, float* B,               \
                                                      float* region);                          \
  void mvr_winograd_##tag##_input_transform_tile_batch(const float** origins, int BR, int BQ,  \
                                                       int n, float* A, float* B, int64_t PS,  \
                                                       float* panel);                          \
  void mvr_winograd_##tag##_output_transform_full_width(const float* products, int count,      \
                                                        int64_t PS, float* A,                  \
                                                        const float* bias, int rows, int OH,   \
                                                        int OW, float* out);                   \
  void mvr_winograd_##tag##_output_transform_any_block(                                        \
      const float* products, int count, int64_t PS, float* A, float* B, const float* bias,     \
      int rows, int cols, int OH, int OW, float* out);

/* Stage wrappers of an eight-point variant over TileStages<Traits>. */
#define MVR_WINOGRAD_TILE8_STAGES(tag, Stages)                                                 \
  void mvr_winograd_##tag##_input_transform_full_block(const float* block, int n, float* A,    \
                                                       float* B, float* region) {              \
    Stages::full_block(block, n, A, B, region);                                                \
  }                                                                                            \
  void mvr_winograd_##tag##_input_transform_tile_row(const float* row, int BR, int n,          \
                                                     float* A, float* B, float* panel) {       \
    Stages::tile_row(row, BR, n, A, B, panel);                                                 \
  }                                                                                            \
  void mvr_winograd_##tag##_input_transform_any_block(const float* block, int BR, int BQ,      \
                                                      int n, float* A, float* B,               \
                                                      float* region) {                         \
    Stages::any_block(block, BR, BQ, n, A, B, region);                                         \
  }                                                                                            \
  void mvr_winograd_##tag##_input_transform_tile_batch(const float** origins, int BR, int BQ,  \
                                                       int n, float* A, float* B, int64_t PS,  \
                                                       float* panel) {                         \
    Stages::tile_batch(origins, BR, BQ, n, A, B, PS, panel);                                   \
  }                                                                                            \
  void mvr_winograd_##tag##_output_transform_full_width(const float* products, int count,      \
                                                        int64_t PS, float* A,                  \
                                                        const float* bias, int rows, int OH,   \
                                                        int OW, float* out) {                  \
    (void)A; /* the first pass stays in registers */                                           \
    Stages::output_full_width(products, count, PS, bias, rows, OH, OW, out);                   \
  }                                                                                            \
  void mvr_winograd_##tag##_output_transform_any_block(                                        \
      const float* products, int count, int64_t PS, float* A, float* B, const float* bias,     \
      int rows, int cols, int OH, int OW, float* out) {                                        \
    (void)A;                                                                                   \
    Stages::output_any_block(products, count, PS, B, bias, rows, cols, OH, OW, out);           \
  }

#ifdef __cplusplus
}
#endif

#endif
