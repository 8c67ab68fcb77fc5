/* Pieces shared by every tile-transform variant and by the reflection-padded
 * drivers: tile strategies, channel blocking, block plans, block gathers,
 * whole-input padding copies and the kernel (weight) transforms. None checks
 * its arguments. */
#ifndef MVR_WINOGRAD_FRAME_H
#define MVR_WINOGRAD_FRAME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* (1 if Cin >= 16 and Cout >= 16) + (2 if OH or OW reaches the full output
 * block side: 24 for f2k3, 48 for f4k3 and f4k5, 72 for f6k3). */
int mvr_conv2d_winograd_f2k3_strategy(int Cin, int Cout, int OH, int OW);
int mvr_conv2d_winograd_f4k3_strategy(int Cin, int Cout, int OH, int OW);
int mvr_conv2d_winograd_f4k5_strategy(int Cin, int Cout, int OH, int OW);
int mvr_conv2d_winograd_f6k3_strategy(int Cin, int Cout, int OH, int OW);

/* Whether a pool forward of the strategy runs whole blocks on single
 * workers: strategy 2, or strategy 3 with at least two blocks per worker
 * (enough blocks to share out evenly; fewer go by channels). */
int mvr_conv2d_winograd_whole_blocks(int strategy, int64_t blocks, int threads);

/* Channel blocks of converted weights and of the channel-split forwards.
 * With threads < 2 or without the strategy's channel half (fewer than 16
 * inputs or outputs): 144 output and 384 input
 * channels, multipliers 1. Otherwise j is the least multiplier with
 * Cout / (j T) <= 144 and bCo = roundup4 of that quotient; k the least with
 * roundup4(Cin / (k T)) * bCo <= 55296 and bCi = that, raised to 16 (or to
 * roundup4(Cin) when smaller). Both blocks are at least 4 channels, so thread
 * counts above the channel counts still give whole blocks. */
typedef struct mvr_winograd_blocks {
  int bCo, j, bCi, k;
} mvr_winograd_blocks;
mvr_winograd_blocks mvr_conv2d_winograd_channel_blocks(int threads, int Cin, int Cout);

/* One block of a plan: 8 ints, the last two an address slot left to the
 * channel-split forwards. */
typedef struct mvr_winograd_block_record {
  int32_t row, col;         /* first input row and column (negative in padding) */
  int32_t out_row, out_col; /* first output row and column */
  int32_t bh, bw;           /* block height and width in inputs */
  int32_t slot[2];
} mvr_winograd_block_record;

/* Writes the block records of the region [row0, rowEnd) x [col0, colEnd):
 * blocks of at most bs x bs overlapping by k - 1, row by row. Returns the
 * number written. */
int mvr_conv2d_plan_input_blocks(int col0, int colEnd, int row0, int rowEnd, int bs, int OW,
                                 int OH, int k, mvr_winograd_block_record* records);
/* The plan one block at a time: start, then next() fills the next record
 * (address slot untouched) and returns 1, or returns 0 when the walk is over. */
typedef struct mvr_winograd_block_walk {
  int col0, colEnd, rowEnd, bs, k, OW, OH;
  int row, col, out_row, out_col;
} mvr_winograd_block_walk;
void mvr_winograd_block_walk_start(mvr_winograd_block_walk* walk, int col0, int colEnd, int row0,
                                   int rowEnd, int bs, int OW, int OH, int k);
int mvr_winograd_block_walk_next(mvr_winograd_block_walk* walk,
                                 mvr_winograd_block_record* record);
/* The number of records the plan writes for the same region (H and W are not
 * looked at). */
int mvr_conv2d_count_input_blocks(int H, int W, int col0, int colEnd, int row0, int rowEnd,
                                  int bs, int k);

/* Block gathers: channels [first, end) of the block at (row, col), planes of
 * bh x bw with bh = min(rowEnd - row, bs), bw = min(colEnd - col, bs). src is
 * channel first's H x W plane. Outside the input: zeros, or for the mirror
 * gather the input mirrored about its border (edge not repeated) within
 * pad_h / pad_w, zeros beyond. */
void mvr_conv2d_zero_pad_block(const float* src, int H, int W, int first, int end, int colEnd,
                               int rowEnd, int row, int col, int bs, float* dst);
void mvr_conv2d_reflect_pad_block(const float* src, int H, int W, int pad_h, int pad_w,
                                  int first, int end, int colEnd, int rowEnd, int row, int col,
                                  int bs, float* dst);

/* Whole-input copies into C planes of (top + H + bottom) x (left + W + right):
 * zeros around the input, or mirrored rows and columns (top and left of them
 * on each side, edge not repeated) with zeros beyond. A mirrored coordinate
 * that falls outside the input reads as zero. */
void mvr_conv2d_zero_pad_input(const float* src, int H, int W, int C, int left, int right,
                               int top, int bottom, float* dst);
void mvr_conv2d_reflect_pad_input(const float* src, int H, int W, int C, int left, int right,
                                  int top, int bottom, float* dst);

/* Packs an n x c block (n rows of 4-float vectors, c used lanes) into one
 * column group of a left-operand panel: 8-row panels for n > 4 (32 floats),
 * 4-row panels otherwise (16 floats); missing rows and columns are zero. */
void mvr_conv2d_winograd_pack_weight_panels(const float* rows, int c, int n, float* dst);

/* Chunk transforms: nco x nci kernels starting at src (kernels of one output
 * channel Cin apart) into P planes of roundup4(nco) x roundup4(nci) floats.
 * Scratch regions: kernel vectors, row-transformed values, transformed tiles. */
#define MVR_WINOGRAD_CHUNK_TRANSFORM_ARGS                                                  \
  const float *src, int Cin, int nci, int nco, float *vec, float *rowt, float *tiles, \
      float *dst
void mvr_conv2d_winograd_f2k3_transform_chunk(MVR_WINOGRAD_CHUNK_TRANSFORM_ARGS);
void mvr_conv2d_winograd_f4k3_transform_chunk(MVR_WINOGRAD_CHUNK_TRANSFORM_ARGS);
void mvr_conv2d_winograd_f4k5_transform_chunk(MVR_WINOGRAD_CHUNK_TRANSFORM_ARGS);
void mvr_conv2d_winograd_f6k3_transform_chunk(MVR_WINOGRAD_CHUNK_TRANSFORM_ARGS);

/* Chunk walks of one group: output blocks outer, input blocks inner. */
#define MVR_WINOGRAD_CHUNK_WALK_ARGS                                                     \
  const float *src, int Cin, int Cout, int bCo, int bCi, float *vec, float *rowt, \
      float *tiles, float *dst
void mvr_conv2d_winograd_f2k3_convert_chunks(MVR_WINOGRAD_CHUNK_WALK_ARGS);
void mvr_conv2d_winograd_f4k3_convert_chunks(MVR_WINOGRAD_CHUNK_WALK_ARGS);
void mvr_conv2d_winograd_f4k5_convert_chunks(MVR_WINOGRAD_CHUNK_WALK_ARGS);
void mvr_conv2d_winograd_f6k3_convert_chunks(MVR_WINOGRAD_CHUNK_WALK_ARGS);

#ifdef __cplusplus
}
#endif

#endif
