// The general packed-product variant's per-call plan and the tile steps its
// single-thread driver and its pool tasks share.
#pragma once

#include <algorithm>
#include <cstdint>

#include "conv2d_util.h"
#include "mvr_thread_pool.h"

namespace conv2d {

struct GeneralPlan {
  const float* input;
  int H_in, W_in, C_in, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w;
  const float* weights;
  const float* bias;
  int C_out;
  float* output;
  // Derived geometry.
  int E_h, E_w, H_out, W_out, R_t, C_t, KK;
  int A, full_blocks, tail;  // channel blocks: full_blocks of A, then tail channels
  int64_t K_total;
  int shift;  // the input tile starts 4 floats in when S_w > K_w
  // Per-worker slices (pool forms); the single-thread form uses slice 0.
  float* scratch;
  float* panels;
  float* shared;
  int64_t scratch_stride, panel_stride, shared_stride;
  // How the row form writes its outputs (direct::Activation): as they are,
  // or as a ReLU or a ReLU6 after the layer would write them.
  int activation;
  // Packers of a fixed kernel and stride (3x3, 5x5); null: the general ones.
  void (*pack_full)(const float* tile, int r, int channels, float* panels);
  void (*pack_edge)(const float* tile, int r, int c, int channels, float* scratch, float* panels);

  int blocks() const { return full_blocks + (tail > 0 ? 1 : 0); }
  int block_channels(int b) const { return b < full_blocks ? A : tail; }
  int block_depth(int b) const { return round_up4(block_channels(b) * KK); }
  int64_t plane_in() const { return int64_t{H_in} * W_in; }
  int64_t plane_out() const { return int64_t{H_out} * W_out; }
  int x_limit() const { return W_in + P_w; }
  int y_limit() const { return H_in + P_h; }
  int rows_of(int r) const { return (r + S_h - E_h) / S_h; }
  int columns_of(int c) const { return (c + S_w - E_w) / S_w; }
  float* output_at(int oy0, int ox0) const { return output + int64_t{oy0} * W_out + ox0; }
};

GeneralPlan make_general_plan(const float* input, int H_in, int W_in, int C_in, int K_h, int K_w,
                              int S_h, int S_w, int P_h, int P_w, int D_h, int D_w,
                              const float* weights, const float* bias, int C_out);

// Floats of one scratch slice and one single-tile panel area.
inline int64_t scratch_floats(const GeneralPlan& p) { return 144 * int64_t{std::max(p.KK, 8)}; }
inline int64_t panel_floats(const GeneralPlan& p) { return 144 * p.K_total; }

// GEMM width of a tile with N output rows and Q output columns.
inline int tile_width(int N, int Q) { return Q == 12 ? 12 * N : round_up4(N * Q); }

// Packs channels [first, end) of the zero-padded input tile (those channels'
// r x c planes) into right panels: the blocks from `first_block` on, one
// block per A channels.
void pack_blocks(const GeneralPlan& p, const float* tile, int r, int c, int N, int Q,
                 int first_block, int block_count, float* scratch, float* panels);

// Output channels [lo, hi) of one tile in row blocks of M (the last
// round_up(rest, 4)): clear, one product per channel block, store with bias.
// weights points at channel lo's row block.
void multiply_rows(const GeneralPlan& p, const float* weights, int lo, int hi, int M,
                   const float* panels, int N, int Q, int oy0, int ox0, float* accumulator,
                   float* scratch);

// The whole tile on one worker's slices: copy, pack, all output channels.
void compute_tile(const GeneralPlan& p, int worker, int y0, int x0, int oy0, int ox0, int r, int c);

// The single-thread form: scratch, panel area and shared area in that order.
void forward_tiles(GeneralPlan& p, void* workspace);

// The row form (conv2d_gemm_general_rows.cpp) of a layer whose converted
// weights are one panel and whose phase rows fit the single-thread scratch
// and panel areas; the same bits as the tile form. The _neon form is the
// 4-float reference. Only the row form takes p.activation.
bool general_rows_fit(const GeneralPlan& p);
void general_rows(const GeneralPlan& p, void* workspace);
void general_rows_neon(const GeneralPlan& p, void* workspace);
// The row form on a pool: ranges of output rows, each task with a ring of
// its own in the tile form's per-thread scratch and panel areas (the
// workspace of the tile-parallel strategy, T of each, side by side).
mvr_status general_rows_pool(dmtl_pool* pool, int T, const GeneralPlan& p, void* workspace);

// One pool task per tile with output, each computing all output channels.
// 12 when the pool failed.
mvr_status forward_tile_parallel(dmtl_pool* pool, int T, GeneralPlan& p, void* workspace);

// Two phases per tile: packing tasks over channel-block ranges, then T
// product tasks over output-channel ranges. Each tile gets `packers` packing
// tasks of `group` blocks (the last one up to the final block; ranges past
// the end are empty); Z is the largest channel count one of them copies.
// 12 when the pool failed.
mvr_status forward_channel_parallel(dmtl_pool* pool, int T, int s, GeneralPlan& p,
                                    void* workspace, int64_t Z, int group, int packers);

}  // namespace conv2d
